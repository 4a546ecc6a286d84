#pragma once

#include "core/EngineFilters.h"

#include <juce_core/juce_core.h>

/** The pink noise a page generates on its own, apart from the engine's
    output: the engine's pink filter (PinkNoiseFilter) driven by white values
    2 · juce::Random::nextDouble() − 1 and scaled once more by the page's
    level, 0.1 unless a page asks for another.

    The filter memories start at zero and are never reset, so the noise runs
    on where it stopped across plays and device restarts. The default
    generator is seeded randomly, so two sources give different sequences;
    tests pass a seed. fill() runs on the audio thread and allocates nothing. */
class PinkNoiseSource
{
public:
    /** The level pages' scale on top of the filter's own 0.11. */
    static constexpr double pageLevel = 0.1;

    PinkNoiseSource() = default;
    explicit PinkNoiseSource (juce::int64 seed) : random (seed) {}

    /** Writes count samples: float (filter output · scale), the filter output
        already carrying its 0.11. Nothing for a null pointer or count <= 0. */
    void fill (float* out, int count, double scale = pageLevel) noexcept
    {
        if (out == nullptr)
            return;
        for (int i = 0; i < count; ++i)
            out[i] = (float) (filter.next (random.nextDouble() * 2.0 - 1.0) * scale);
    }

private:
    PinkNoiseFilter filter;
    juce::Random random;
};
