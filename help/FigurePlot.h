#pragma once

#include <juce_graphics/juce_graphics.h>

/** The plot of the drawn response figures: a logarithmic frequency axis of
    three decades (20 Hz at the left edge, 20 kHz at the right) and a dB axis
    from topDb at the top edge to bottomDb at the bottom edge. Levels outside
    the range stick to the edges. */
struct FigurePlot
{
    juce::Rectangle<float> area;
    float topDb = 0.0f;
    float bottomDb = 0.0f;

    float xForFrequency (float f) const;
    float yForDb (float d) const;
};

/** Grid lines and labels of the ten grid frequencies, and the 0 dB line. */
void drawFigurePlotGrid (juce::Graphics& g, const FigurePlot& p);

/** One panel of the before/after figure: title, plot, target and response. */
void paintResponsePanel (juce::Graphics& g, juce::Rectangle<int> panel, bool after);

/** The target curve of the before/after figure (dB at f Hz). */
float figureTargetDb (float f);

/** The drawn response of the before/after figure at point i of 0 … 120. */
float figureResponseDb (int i, bool after);
