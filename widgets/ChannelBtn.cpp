/*
 * Draws a card from its on flag and flips that flag on a press. Painting reads the flag afresh
 * each time, so a press only has to change it, ask for a repaint and tell the owner. The dot and
 * name are placed from the left edge, the band text and badge at fixed distances from the right.
 */
#include "widgets/ChannelBtn.h"

#include "core/Utf8.h"
#include "widgets/VYRLookAndFeel.h"

ChannelBtn::ChannelBtn (const juce::String& channelId, const juce::String& shownName, juce::Colour c,
                        const juce::String& band)
    : id (channelId), name (shownName), bandLabel (band), colour (c)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void ChannelBtn::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    // The 1 px inset leaves room for the 2 px stroke of the on state, half of which falls outside
    // the path.
    const juce::Rectangle<float> card (1.0f, 1.0f, (float) juce::jmax (0, w - 2), (float) juce::jmax (0, h - 2));

    g.setColour (juce::Colour (on ? 0xff091a16u : 0xff0f1319u));
    g.fillRoundedRectangle (card, 12.0f);
    g.setColour (on ? colour : juce::Colour (VYRLookAndFeel::frame));
    g.drawRoundedRectangle (card, 12.0f, on ? 2.0f : 1.0f);

    const juce::Rectangle<float> dot (8.0f, (float) h / 2.0f - 6.0f, 12.0f, 12.0f);
    if (on)
    {
        g.setColour (colour);
        g.fillEllipse (dot);
    }
    else
    {
        g.setColour (colour.withAlpha ((juce::uint8) 0x80));
        // Reduced to 10 px, the ring's 2 px stroke reaches out to the same 12 px as the filled
        // dot.
        g.drawEllipse (dot.reduced (1.0f), 2.0f);
    }

    g.setFont (juce::Font (13.0f, on ? juce::Font::bold : juce::Font::plain));
    g.setColour (juce::Colour (on ? 0xffe6e9f0u : 0xff9ba8bfu));
    g.drawText (name, juce::Rectangle<int> (28, 0, juce::jmax (0, w - 98), h), juce::Justification::centredLeft, true);

    g.setFont (juce::Font (10.0f));
    g.setColour (juce::Colour (0xff5a6580u));
    g.drawText (bandLabel, juce::Rectangle<int> (w - 68, 0, 62, h), juce::Justification::centredRight, true);

    if (on)
    {
        const juce::Rectangle<float> badge ((float) (w - 98), (float) ((h - 16) / 2), 26.0f, 16.0f);
        g.setColour (colour);
        g.fillRoundedRectangle (badge, 8.0f);
        g.setColour (juce::Colour (0xff000000u));
        g.setFont (juce::Font (9.0f, juce::Font::bold));
        g.drawText (utf8 ("켜짐"), badge, juce::Justification::centred, false);
    }
}

void ChannelBtn::mouseDown (const juce::MouseEvent&)
{
    // Flipped before the callback, which therefore gets the new state; repaint() only marks the
    // area, so drawing happens later.
    on = ! on;
    repaint();
    if (onToggle)
        onToggle (id, on);
}
