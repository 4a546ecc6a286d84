#pragma once

#include <cmath>
#include <vector>

/** True when every sample is a finite number: recordings and filters with a
    NaN or infinity in them give invalid results rather than spreading it. */
inline bool allFinite (const std::vector<float>& v)
{
    for (float x : v)
        if (! std::isfinite (x))
            return false;
    return true;
}
