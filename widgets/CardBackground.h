#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A page card: a rounded rectangle filled VYRLookAndFeel::cardBackground
    with a 1 px outline in 0x8c253a4f, stroked half a pixel inside (the area
    moved by 0.5 px right and down, 1 px smaller, never below 0), both with the
    same corner radius. */
void drawCardBackground (juce::Graphics& g, juce::Rectangle<float> area, float cornerRadius);
