#pragma once

#include "core/PeqBand.h"

#include <vector>

/** One channel's crossover settings. A frequency of 0 or less means that
    filter is off; slopes are dB/oct in multiples of 6 up to 48; types are
    0 Linkwitz-Riley, 1 Butterworth, 2 Bessel. */
struct CrossoverFilter
{
    float hpfHz = 0.0f;
    int hpfSlope = 12;
    int hpfType = 0;
    float lpfHz = 0.0f;
    int lpfSlope = 12;
    int lpfType = 0;
    std::vector<PeqBand> peqs;
};
