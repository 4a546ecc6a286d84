#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

/** Drawing a dense curve (x rising, points a few pixels apart at most) of
    some thickness column by column instead of stroking it.

    Each pixel column gets a core, the span of the curve inside the column
    widened by half the thickness above and below, and a halo, where the pen
    on points beside the column still reaches into it (drawn at 0.45 of the
    colour's alpha, standing in for a stroke's horizontal anti-aliasing). For
    a curve that is a function of x this covers what a stroke of that width
    covers, to a fraction of a pixel. Stroking a noisy curve instead builds an
    outline that crosses each line of the picture hundreds of times, which
    the renderer's edge tables take milliseconds to fill. */
namespace CurveColumns
{
    struct Column
    {
        juce::Rectangle<float> halo, core;
        bool hasHalo = false, hasCore = false;
    };

    /** The columns of a pen `thickness` wide drawn along the points. */
    void measure (const std::vector<juce::Point<float>>& points, float thickness, std::vector<Column>& columns);

    /** Draws the columns, each halo beneath its core. */
    void draw (juce::Graphics& g, const std::vector<Column>& columns, juce::Colour colour);
}
