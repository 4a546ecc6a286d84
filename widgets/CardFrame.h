#pragma once

#include <juce_graphics/juce_graphics.h>

/** The dark rounded panel under the pages' charts and cards: the area filled
    with a rounded rectangle and outlined 1 px wide, inset by half a pixel so
    the outline lies on whole pixels. */
inline void drawCardFrame (juce::Graphics& g, juce::Rectangle<float> area, float cornerRadius,
                           juce::uint32 fillArgb, juce::uint32 outlineArgb)
{
    g.setColour (juce::Colour (fillArgb));
    g.fillRoundedRectangle (area, cornerRadius);
    g.setColour (juce::Colour (outlineArgb));
    g.drawRoundedRectangle (area.reduced (0.5f), cornerRadius, 1.0f);
}
