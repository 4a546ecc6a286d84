#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

/** The largest magnitude of the samples (0 for none). */
inline float absolutePeak (const std::vector<float>& x)
{
    float peak = 0.0f;
    for (float v : x)
        peak = std::max (peak, std::abs (v));
    return peak;
}
