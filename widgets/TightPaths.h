#pragma once

#include <juce_graphics/juce_graphics.h>

/** Filling and stroking a path with the clip narrowed to the path first.

    JUCE's software renderer sizes its scan-line table by the current clip, so
    a small path drawn with a whole chart as clip pays for every line of the
    chart. Narrowing the clip to the path's own bounds first gives the same
    pixels with less work. */
namespace TightPaths
{
    inline void fill (juce::Graphics& g, const juce::Path& path)
    {
        const auto area = path.getBounds().getSmallestIntegerContainer().expanded (1);
        juce::Graphics::ScopedSaveState state (g);
        if (g.reduceClipRegion (area))
            g.fillPath (path);
    }

    /** As Graphics::strokePath; `scratch` holds the outline. */
    inline void stroke (juce::Graphics& g, const juce::Path& path, const juce::PathStrokeType& type, juce::Path& scratch)
    {
        scratch.clear();
        type.createStrokedPath (scratch, path, {}, g.getInternalContext().getPhysicalPixelScaleFactor());
        fill (g, scratch);
    }
}
