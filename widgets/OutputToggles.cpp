/*
 * Shows a caption above a scrolling grid of output toggles and works out which outputs a device
 * offers. The static functions produce the ascending list of device numbers that build() or
 * resize() takes; the list object creates and drops the buttons inside holder, and resized() then
 * places them, so it runs after each change of the list.
 */
#include "widgets/OutputToggles.h"

#include "core/Utf8.h"
#include "widgets/VYRLookAndFeel.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <algorithm>

OutputToggles::OutputToggles (const juce::String& text)
{
    caption.setText (text, juce::dontSendNotification);
    caption.setColour (juce::Label::textColourId, juce::Colour (VYRLookAndFeel::secondaryText));
    caption.setFont (juce::Font (13.0f, juce::Font::bold));
    // The false keeps the viewport from deleting holder, which is a member here.
    viewport.setViewedComponent (&holder, false);
    viewport.setScrollBarsShown (true, false);
    addAndMakeVisible (caption);
    addAndMakeVisible (viewport);
}

namespace
{
/** At least two outputs: the lowest ones not listed are added. */
std::vector<int> atLeastTwo (std::vector<int> outputs)
{
    // Inserting at the upper bound keeps the list ascending: {3} becomes {0, 3}, {0} becomes {0,
    // 1}.
    for (int k = 0; outputs.size() < 2; ++k)
        if (std::find (outputs.begin(), outputs.end(), k) == outputs.end())
            outputs.insert (std::upper_bound (outputs.begin(), outputs.end(), k), k);
    return outputs;
}
} // namespace

std::vector<int> OutputToggles::outputsOf (juce::AudioDeviceManager& manager)
{
    return atLeastTwo (activeOutputsOf (manager));
}

std::vector<int> OutputToggles::activeOutputsOf (juce::AudioDeviceManager& manager)
{
    auto* device = manager.getCurrentAudioDevice();
    if (device == nullptr)
        return {};
    std::vector<int> outputs;
    const auto active = device->getActiveOutputChannels();
    // With no channel on, the highest bit is -1 and the loop does not run, so the result is {0,
    // 1}.
    for (int k = 0; k <= active.getHighestBit(); ++k)
        if (active[k])
            outputs.push_back (k);
    return atLeastTwo (std::move (outputs));
}

void OutputToggles::build (const std::vector<int>& outputs, int initiallyOn)
{
    // Emptying first makes every toggle a new one that is off; follow() alone would keep earlier
    // choices.
    list.clear (holder);
    list.follow (outputs, holder);
    if (auto* t = list.toggleOf (initiallyOn - 1))
        t->setToggleState (true, juce::dontSendNotification);
    resized();
}

bool OutputToggles::resize (const std::vector<int>& outputs)
{
    if (! list.follow (outputs, holder))
        return false;
    resized();
    return true;
}

std::vector<int> OutputToggles::selected() const
{
    return list.selected();
}

juce::ToggleButton* OutputToggles::toggle (int index) const
{
    return index >= 0 && index < (int) list.size() ? list[(size_t) index] : nullptr;
}

void OutputToggles::resized()
{
    auto area = getLocalBounds();
    caption.setBounds (area.removeFromTop (std::min (area.getHeight(), 18)));
    area.removeFromTop (std::min (area.getHeight(), captionGap));
    viewport.setBounds (area);
    // A width of 300 gives 3 columns, and 7 toggles then round up to 3 rows, 72 pixels high.
    const int columns = std::max (1, area.getWidth() / 96);
    const int rows = ((int) list.size() + columns - 1) / columns;
    holder.setSize (area.getWidth(), std::max (area.getHeight(), rows * 24));
    for (size_t i = 0; i < list.size(); ++i)
        list[i]->setBounds ((int) (i % (size_t) columns) * 96, (int) (i / (size_t) columns) * 24, 92, 24);
}
