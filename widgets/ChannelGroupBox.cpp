/*
 * Stacks channel buttons in one column under a title. The buttons are kept as plain pointers that
 * every layout follows, so each must stay alive while the box can still be resized or added to.
 */
#include "widgets/ChannelGroupBox.h"

#include "widgets/ChannelBtn.h"
#include "widgets/VYRLookAndFeel.h"

ChannelGroupBox::ChannelGroupBox (const juce::String& boxTitle)
    : title (boxTitle)
{
}

void ChannelGroupBox::addButton (ChannelBtn* button)
{
    if (button == nullptr)
        return;
    buttons.push_back (button);
    addAndMakeVisible (button);
    // Adding a child leaves the box's size unchanged, so the layout is run by hand.
    resized();
}

int ChannelGroupBox::preferredHeight() const
{
    // Three buttons ask for 168 px, while resized() ends the last row at 28 + 84 + 38 = 150; the
    // slack grows 2 px per button.
    return 44 * (int) buttons.size() + 36;
}

void ChannelGroupBox::resized()
{
    const int w = juce::jmax (0, getWidth() - 12);
    for (size_t i = 0; i < buttons.size(); ++i)
        buttons[i]->setBounds (6, 28 + 42 * (int) i, w, 38);
}

void ChannelGroupBox::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    g.setColour (juce::Colour (0xff0d1520u));
    g.fillRoundedRectangle (0.0f, 0.0f, (float) w, (float) h, 16.0f);
    g.setColour (juce::Colour (VYRLookAndFeel::frame));
    g.drawRoundedRectangle (0.5f, 0.5f, (float) juce::jmax (0, w - 1), (float) juce::jmax (0, h - 1), 16.0f, 1.0f);

    g.setColour (juce::Colour (VYRLookAndFeel::secondaryText));
    g.setFont (juce::Font (11.5f, juce::Font::bold));
    g.drawText (title, juce::Rectangle<int> (10, 6, w - 20, 18), juce::Justification::centredLeft, true);
}
