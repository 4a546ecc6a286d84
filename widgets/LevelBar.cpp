/*
 * Paints a level bar in three layers, track, then level, then tick, so that the tick stays visible
 * over the bar.
 */
#include "widgets/LevelBar.h"

#include "widgets/VYRLookAndFeel.h"

#include <algorithm>

void drawLevelBar (juce::Graphics& g, juce::Rectangle<float> area, float levelDb,
                   juce::Colour colour, float trackHeight, bool gradient, juce::uint8 tickAlpha)
{
    const float w = std::max (0.0f, area.getWidth());
    const float h = std::min (area.getHeight(), trackHeight);
    const juce::Rectangle<float> track (area.getX(), area.getCentreY() - h * 0.5f, w, h);

    g.setColour (juce::Colour (VYRLookAndFeel::sliderTrack));
    g.fillRoundedRectangle (track, h * 0.5f);

    // -60 dB maps to 0 and 0 dB to 1; -20 dB gives 40 / 60 = 0.667, where the tick stands.
    const float f = juce::jlimit (0.0f, 1.0f, (levelDb + 60.0f) / 60.0f);
    // Without this cut-off the minimum width below would show a dot even at silence.
    if (f > 0.001f && w > 0.0f)
    {
        // With w 200 and h 8, f 0.01 gives 8 px instead of 2, which keeps the ends round.
        const auto bar = track.withWidth (std::max (f * w, h));
        if (gradient)
        {
            const auto dark = colour.withBrightness (colour.getBrightness() * 0.85f);
            const auto light = colour.withBrightness (std::min (1.0f, colour.getBrightness() * 1.15f));
            g.setGradientFill (juce::ColourGradient (dark, bar.getX(), bar.getCentreY(),
                                                     light, bar.getRight(), bar.getCentreY(), false));
        }
        else
        {
            g.setColour (colour);
        }
        g.fillRoundedRectangle (bar, h * 0.5f);
    }

    g.setColour (juce::Colours::white.withAlpha (tickAlpha));
    g.fillRect (juce::Rectangle<float> (track.getX() + w * 2.0f / 3.0f, track.getY() - 3.0f, 1.0f, h + 6.0f));
}
