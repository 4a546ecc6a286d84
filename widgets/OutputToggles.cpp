#include "widgets/OutputToggles.h"

#include "core/Utf8.h"
#include "widgets/VYRLookAndFeel.h"

#include <juce_audio_devices/juce_audio_devices.h>

OutputToggles::OutputToggles (const juce::String& text)
{
    caption.setText (text, juce::dontSendNotification);
    caption.setColour (juce::Label::textColourId, juce::Colour (VYRLookAndFeel::secondaryText));
    caption.setFont (juce::Font (13.0f, juce::Font::bold));
    viewport.setViewedComponent (&holder, false);
    viewport.setScrollBarsShown (true, false);
    addAndMakeVisible (caption);
    addAndMakeVisible (viewport);
}

int OutputToggles::outputCountOf (juce::AudioDeviceManager& manager)
{
    return std::max (2, activeOutputsOf (manager));
}

int OutputToggles::activeOutputsOf (juce::AudioDeviceManager& manager)
{
    if (auto* device = manager.getCurrentAudioDevice())
        return std::max (2, device->getActiveOutputChannels().countNumberOfSetBits());
    return 0;
}

void OutputToggles::addToggle (bool on)
{
    auto t = std::make_unique<juce::ToggleButton> (utf8 ("출력 ") + juce::String ((int) toggles.size() + 1));
    t->setColour (juce::ToggleButton::textColourId, juce::Colour (VYRLookAndFeel::secondaryText));
    t->setToggleState (on, juce::dontSendNotification);
    holder.addAndMakeVisible (*t);
    toggles.push_back (std::move (t));
}

void OutputToggles::build (int count, int initiallyOn)
{
    toggles.clear();
    holder.removeAllChildren();
    for (int k = 1; k <= std::max (2, count); ++k)
        addToggle (k == initiallyOn);
    resized();
}

bool OutputToggles::resize (int count)
{
    const auto wanted = (size_t) std::max (2, count);
    if (wanted == toggles.size())
        return false;
    while (toggles.size() > wanted)
    {
        holder.removeChildComponent (toggles.back().get());
        toggles.pop_back();
    }
    while (toggles.size() < wanted)
        addToggle (false);
    resized();
    return true;
}

std::vector<int> OutputToggles::selected() const
{
    std::vector<int> on;
    for (size_t i = 0; i < toggles.size(); ++i)
        if (toggles[i]->getToggleState())
            on.push_back ((int) i);
    return on;
}

juce::ToggleButton* OutputToggles::toggle (int index) const
{
    return index >= 0 && index < (int) toggles.size() ? toggles[(size_t) index].get() : nullptr;
}

void OutputToggles::resized()
{
    auto area = getLocalBounds();
    caption.setBounds (area.removeFromTop (std::min (area.getHeight(), 18)));
    area.removeFromTop (std::min (area.getHeight(), captionGap));
    viewport.setBounds (area);
    const int columns = std::max (1, area.getWidth() / 96);
    const int rows = ((int) toggles.size() + columns - 1) / columns;
    holder.setSize (area.getWidth(), std::max (area.getHeight(), rows * 24));
    for (size_t i = 0; i < toggles.size(); ++i)
        toggles[i]->setBounds ((int) (i % (size_t) columns) * 96, (int) (i / (size_t) columns) * 24, 92, 24);
}
