#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The horizontal level bar of the level pages: a track of trackHeight
    (at most the area's height) centred in area, VYRLookAndFeel::sliderTrack, fully rounded;
    a bar for clamp((levelDb + 60) / 60, 0, 1) of the width (at least one
    track height wide, none below 0.001) in colour, or with gradient from the
    colour's brightness ×0.85 to ×1.15 along the bar; and a white tick of
    tickAlpha at two thirds of the width (−20 dBFS), 3 px beyond the track. */
void drawLevelBar (juce::Graphics& g, juce::Rectangle<float> area, float levelDb,
                   juce::Colour colour, float trackHeight, bool gradient, juce::uint8 tickAlpha);
