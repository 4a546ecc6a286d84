#pragma once

#include "core/HarmonicAverage.h"

#include <vector>

/** One distortion product of the THD and IMD page: a harmonic (orders 2 … 10)
    or an IMD sideband pair (orders 1 … 4, recorded at the upper sideband). */
struct THDProduct
{
    int order = 0;
    float frequencyHz = 0.0f;
    float amplitude = 0.0f;   // band amplitude, same scale as the reference
    float levelDb = 0.0f;     // 20·log10(amplitude / reference + 1e-12)
    float percent = 0.0f;     // amplitude / reference · 100

    /** The product does not stand clear of what the car's noise (its hum,
        rumble) held at its frequency with nothing played: it is not counted
        in the total, and amplitude and percent are 0. */
    bool underNoise = false;
};

/** One analysis: the total in percent of the reference (the fundamental or
    the high tone) and the products in order. hasReference is false when the
    reference was below 1e-9 or did not stand clearly above the noise around
    it (no signal): then nothing was measured and the total means nothing. */
struct THDResult
{
    float totalPercent = 0.0f;
    std::vector<THDProduct> products;
    bool hasReference = false;

    /** THD only: what the figure is worth against the noise (a figure, a
        range, a bound, or the reason there is none). A result made by hand
        keeps the default: a figure, the total. */
    ThdReading reading;
};
