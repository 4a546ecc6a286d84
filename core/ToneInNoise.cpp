/*
 * Judges whether a band of spectrum bins holds a tone, by two tests that share no state.
 * aboveNoiseDb sets the band's power against the median power of the bins beside it, while
 * overBackground subtracts the power a second spectrum holds in the same bins. The four-argument
 * standsOut needs both, and reaches the background test only once the first has passed.
 */
#include "core/ToneInNoise.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ToneInNoise
{
double aboveNoiseDb (const std::vector<float>& magnitude, int lo, int hi)
{
    // An empty spectrum gives -1 here, so hi falls below lo and the function returns early.
    const int last = (int) magnitude.size() - 1;
    lo = std::max (lo, 0);
    hi = std::min (hi, last);
    if (lo > hi)
        return -std::numeric_limits<double>::infinity();

    double band = 0.0;
    for (int k = lo; k <= hi; ++k)
        band += (double) magnitude[(size_t) k] * (double) magnitude[(size_t) k];

    constexpr int guard = 6;
    // Bins 99 to 101 give 26, so the floor of 40 applies; bins 995 to 1006 give 261.
    const int span = std::max (40, (int) std::ceil (0.26 * 0.5 * (lo + hi)));   // 2^(1/3) - 1 of the centre
    std::vector<double> around;
    around.reserve ((size_t) (2 * span));
    for (int k = std::max (1, lo - guard - span); k < lo - guard; ++k)
        around.push_back ((double) magnitude[(size_t) k] * (double) magnitude[(size_t) k]);
    for (int k = hi + guard + 1; k <= std::min (last, hi + guard + span); ++k)
        around.push_back ((double) magnitude[(size_t) k] * (double) magnitude[(size_t) k]);
    if (around.empty())
        return std::numeric_limits<double>::infinity();

    const auto middle = around.begin() + (long) (around.size() / 2);
    std::nth_element (around.begin(), middle, around.end());
    const double noise = *middle / std::log (2.0) * (double) (hi - lo + 1);
    // The negated test also catches a NaN noise level.
    if (! (noise > 0.0))
        return band > 0.0 ? std::numeric_limits<double>::infinity() : -std::numeric_limits<double>::infinity();
    return 10.0 * std::log10 (band / noise);
}

bool standsOut (const std::vector<float>& magnitude, int lo, int hi)
{
    return aboveNoiseDb (magnitude, lo, hi) >= minAboveNoiseDb;
}

BandOverBackground overBackground (const std::vector<float>& magnitude, const std::vector<float>& background, int lo, int hi)
{
    BandOverBackground result;
    lo = std::max (lo, 0);
    hi = std::min (hi, (int) magnitude.size() - 1);
    if (lo > hi || (! background.empty() && background.size() != magnitude.size()))
        return result;

    double band = 0.0, held = 0.0;
    for (int k = lo; k <= hi; ++k)
    {
        band += (double) magnitude[(size_t) k] * (double) magnitude[(size_t) k];
        if (! background.empty())
            held += (double) background[(size_t) k] * (double) background[(size_t) k];
    }
    // One NaN or infinite bin spoils the sum, so the band stays not clear.
    if (! std::isfinite (band) || ! std::isfinite (held))
        return result;

    // Clamped so that the root below never sees a negative. With held at 1, left must reach about
    // 50.1, a band power of 51.1.
    const double left = std::max (0.0, band - held);
    result.amplitude = std::sqrt (left);
    if (background.empty())
        result.clear = true;
    else
        result.clear = held > 0.0 ? left >= std::pow (10.0, clearOfBackgroundDb / 10.0) * held : left > 0.0;
    return result;
}

bool standsOut (const std::vector<float>& magnitude, const std::vector<float>& background, int lo, int hi)
{
    return standsOut (magnitude, lo, hi) && overBackground (magnitude, background, lo, hi).clear;
}
} // namespace ToneInNoise
