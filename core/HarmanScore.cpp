/*
 * Condenses a spectrum into one score in a single pass: band powers become 21 differences from the
 * target, and their spread about their own mean sets the result, so a constant level offset
 * cancels out.
 */
#include "core/HarmanScore.h"

#include <algorithm>
#include <cmath>

float harmanScore (const std::vector<float>& spectrumDb, double sampleRate,
                   const std::function<float (float)>& target, bool tilt)
{
    if (spectrumDb.empty())
        return 0.0f;

    const int n = (int) spectrumDb.size();
    // The divisor is kept at 1 or more, so a one-bin spectrum does not divide by zero.
    const double binHz = sampleRate * 0.5 / (double) std::max (n - 1, 1);
    const float lowFactor = std::pow (2.0f, -1.0f / 6.0f);
    const float highFactor = std::pow (2.0f, 1.0f / 6.0f);

    auto binIndex = [&] (float hz)
    {
        const double position = (double) hz / binHz;
        if (! (position > 0.0))
            return 0;   // NaN (an unusable rate) included
        // Clamping before the cast keeps the conversion in int range; bands beyond the last bin
        // all read that bin.
        return (int) std::min (position, (double) (n - 1));
    };

    float differences[21];
    for (int i = -10; i <= 10; ++i)
    {
        const float f = 1000.0f * std::pow (2.0f, (float) i / 3.0f);
        int lo = binIndex (lowFactor * f);
        int hi = binIndex (highFactor * f);
        if (hi < lo)
            std::swap (lo, hi);

        // Both ends are inclusive, so a band holds at least one bin: at 48 kHz with 4097 bins, the
        // 1000 Hz band averages bins 152 to 191.
        double power = 0.0;
        for (int k = lo; k <= hi; ++k)
            power += std::pow (10.0, 0.1 * (double) spectrumDb[(size_t) k]);

        // The 1e-20 term keeps the logarithm finite at zero power, giving -200 dB.
        float level = (float) (10.0 * std::log10 (power / (double) (hi - lo + 1) + 1e-20));
        if (tilt)
            level += 10.0f * std::log10 (f / 1000.0f);

        const float reference = target ? target (f) : 0.0f;
        differences[i + 10] = level - reference;
    }

    double mean = 0.0;
    for (float d : differences)
        mean += (double) d;
    mean /= 21.0;

    double variance = 0.0;
    for (float d : differences)
        variance += ((double) d - mean) * ((double) d - mean);
    variance /= 21.0;

    const float sigma = std::sqrt ((float) variance);
    const float score = 100.0f - 8.333333f * sigma;
    if (! (score > 0.0f))
        return 0.0f;   // NaN (a non-finite level) scores 0
    return std::min (score, 100.0f);
}
