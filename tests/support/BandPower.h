#pragma once

// How much of a recording lies in a band: for setting a test's loudspeaker a
// given number of dB over a cabin's noise where that loudspeaker plays.

#include "core/Fft.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace bandPower
{
/** Power of x between lo and hi Hz (rate fs): the sum of |X|² over those
    bins, averaged over half-overlapping Hann frames of 2^14. Only its
    ratios mean something. */
inline double of (const std::vector<float>& x, double lo, double hi, double fs = 48000.0)
{
    constexpr int order = 14, size = 1 << order;
    Fft fft (order);
    std::vector<float> buffer (2 * (size_t) size);
    double sum = 0.0;
    int frames = 0;
    for (size_t start = 0; start + size <= x.size(); start += size / 2, ++frames)
    {
        std::fill (buffer.begin(), buffer.end(), 0.0f);
        for (int i = 0; i < size; ++i)
            buffer[(size_t) i] = x[start + (size_t) i] * (float) (0.5 - 0.5 * std::cos (2.0 * M_PI * i / size));
        fft.performRealOnlyForwardTransform (buffer.data(), true);
        const int first = std::max (1, (int) std::ceil (lo * size / fs)), last = std::min (size / 2, (int) std::floor (hi * size / fs));
        for (int k = first; k <= last; ++k)
        {
            const double re = buffer[2 * (size_t) k], im = buffer[2 * (size_t) k + 1];
            sum += re * re + im * im;
        }
    }
    return frames > 0 ? sum / frames : 0.0;
}
} // namespace bandPower
