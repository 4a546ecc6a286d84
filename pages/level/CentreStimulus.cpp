/*
 * Generates the measuring burst and fades both of its ends. The generator starts from the same
 * constant on each call, so equal rates give equal samples.
 */
#include "pages/level/CentreStimulus.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

std::vector<float> makeCentreStimulus (double fs)
{
    // An unusable rate gives m = 0 and a result of one silent sample, never an empty vector. 48000
    // Hz gives 28800 samples.
    const int m = std::isfinite (fs) && fs > 0.0 ? (int) (0.6f * fs) : 0;
    std::vector<float> s ((size_t) std::max (m, 1), 0.0f);
    std::uint64_t x = 7700112233ull;
    for (int i = 0; i < m; ++i)
    {
        x = (x * 25214903917ull + 11ull) & ((1ull << 48) - 1);
        const double u = (double) (std::uint32_t) (x >> 16) * (1.0 / 4294967296.0);
        s[(size_t) i] = (float) ((2.0 * std::min (u, 0.9999999) - 1.0) * 0.85);
    }
    // At least 1, because the fade divides by it.
    const int f1 = std::max (1, (int) (0.004 * fs));
    for (int i = 0; i < std::min (f1, m); ++i)
        s[(size_t) i] *= (float) ((1.0 - std::cos (M_PI * i / f1)) / 2.0);
    const int f2 = std::max (1, (int) (0.02 * fs));
    for (int i = 0; i < std::min (f2, m); ++i)
        s[(size_t) (m - 1 - i)] *= (float) ((1.0 - std::cos (M_PI * i / f2)) / 2.0);
    return s;
}
