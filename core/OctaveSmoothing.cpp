/*
 * Replaces each level by a power mean read as the difference of two prefix sums; the four-argument
 * overload does the work, and the other lends it a temporary scratch vector.
 */
#include "core/OctaveSmoothing.h"

#include <cmath>

void smoothOctaveFraction (std::vector<float>& spectrumDb, double sampleRate, float fraction)
{
    std::vector<double> scratch;
    smoothOctaveFraction (spectrumDb, sampleRate, fraction, scratch);
}

void smoothOctaveFraction (std::vector<float>& spectrumDb, double sampleRate, float fraction,
                           std::vector<double>& prefix)
{
    const int n = (int) spectrumDb.size();
    if (! (fraction > 0.0f) || n < 4 || ! (sampleRate > 0.0) || ! std::isfinite (sampleRate))
        return;

    const int last = n - 1;
    prefix.resize ((size_t) n + 1);
    prefix[0] = 0.0;
    for (int k = 0; k < n; ++k)
        prefix[(size_t) k + 1] = prefix[(size_t) k] + std::pow (10.0, spectrumDb[(size_t) k] / 10.0);

    const double loFactor = std::pow (2.0, -(double) fraction / 2.0);
    const double hiFactor = std::pow (2.0, (double) fraction / 2.0);

    // The prefix sums hold the whole input, so each bin can be written as
    // soon as its mean is known.
    for (int i = 1; i < n; ++i)
    {
        // With fraction 1, bin 10 gives 7.07 and 14.14, cut to 7 and 14: eight bins averaged.
        int lo = (int) (loFactor * i);
        // Limited while still a double, because a large fraction could push the product beyond the
        // range of int, where the cast is undefined.
        int hi = (int) std::min (hiFactor * i, (double) last + 1.0);
        if (lo <= 0) lo = 1;
        if (lo > last) lo = last;
        if (hi <= 0) hi = 1;
        if (hi > last) hi = last;
        if (lo < hi)
            spectrumDb[(size_t) i] = (float) (10.0 * std::log10 ((prefix[(size_t) hi + 1] - prefix[(size_t) lo]) / (hi - lo + 1) + 1.0e-20));
    }
}
