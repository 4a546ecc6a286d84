/*
 * Paints a card's fill, then its outline on top.
 */
#include "widgets/CardBackground.h"

#include "widgets/VYRLookAndFeel.h"

void drawCardBackground (juce::Graphics& g, juce::Rectangle<float> area, float cornerRadius)
{
    g.setColour (juce::Colour (VYRLookAndFeel::cardBackground));
    g.fillRoundedRectangle (area, cornerRadius);

    // The stroke is centred on its path: for a 100 px wide area the path runs from 0.5 to 99.5 and
    // the line covers 0 to 100.
    const juce::Rectangle<float> outline (area.getX() + 0.5f, area.getY() + 0.5f,
                                          std::max (0.0f, area.getWidth() - 1.0f),
                                          std::max (0.0f, area.getHeight() - 1.0f));
    g.setColour (juce::Colour (0x8c253a4f));
    g.drawRoundedRectangle (outline, cornerRadius, 1.0f);
}
