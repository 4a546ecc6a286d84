/*
 * Judges from one snapshot's coherence and impulse response whether the played noise reached the
 * microphone. It takes the mean coherence over a wide band, then the best third-octave band, then
 * the impulse peak's height over the spread from robustLevel. Each stage fills its own result
 * fields, but the verdict is formed only at the end, so an early return leaves heard false beside
 * figures already stored.
 */
#include "core/PlayedNoiseCheck.h"

#include "core/RobustLevel.h"

#include <algorithm>
#include <cmath>
#include <vector>

PlayedNoiseCheck checkPlayedNoise (const TransferFunctionSnapshot& s)
{
    PlayedNoiseCheck check;
    const double fs = s.sampleRate;
    // At least two bins are needed: with one, the bin spacing below would divide by zero.
    if (! s.valid || s.coherence.size() < 2 || s.impulse.empty() || ! (std::isfinite (fs) && fs > 0.0))
        return check;

    // Bin k of a frame of N = 2 (bins - 1) samples lies at k fs / N.
    const double binHz = fs / (2.0 * (double) (s.coherence.size() - 1));
    const double top = std::min (10000.0, 0.45 * fs);
    double sum = 0.0;
    int count = 0;
    for (size_t k = (size_t) std::ceil (100.0 / binHz); k < s.coherence.size() && (double) k * binHz <= top; ++k)
    {
        if (! std::isfinite (s.coherence[k]))
            return check;
        sum += s.coherence[k];
        ++count;
    }
    if (count == 0)
        return check;
    check.meanCoherence = (float) (sum / count);

    // Third octaves on the preferred centres 1000 * 2^(k/3), from 20 Hz on;
    // a band narrower than playedNoiseBandBins bins takes that many about
    // its centre (bin 0, the microphone's DC, is never one of them).
    const double bandTop = std::min (20000.0, 0.45 * fs);
    const auto lastBin = (long) s.coherence.size() - 1;
    for (int k = -17; 1000.0 * std::pow (2.0, k / 3.0) <= bandTop * 1.0001; ++k)
    {
        const double centre = 1000.0 * std::pow (2.0, k / 3.0);
        long lo = (long) std::ceil (centre * std::pow (2.0, -1.0 / 6.0) / binHz);
        long hi = (long) std::floor (std::min (centre * std::pow (2.0, 1.0 / 6.0), bandTop) / binHz);
        if (hi - lo + 1 < playedNoiseBandBins)
        {
            lo = std::lround (centre / binHz) - playedNoiseBandBins / 2;
            hi = lo + playedNoiseBandBins - 1;
        }
        lo = std::max (lo, 1L);
        hi = std::min (hi, lastBin);
        // Clipping to bin 1 can cut a widened low band short; it is then skipped, not judged on
        // too few bins. With 11.72 Hz bins, the 49.6 Hz centre rounds to bin 4 and keeps only bins
        // 1 to 7, while 62.5 Hz gets 1 to 8.
        if (hi - lo + 1 < playedNoiseBandBins)
            continue;
        double bandSum = 0.0;
        for (long b = lo; b <= hi; ++b)
        {
            if (! std::isfinite (s.coherence[(size_t) b]))
                return check;
            bandSum += s.coherence[(size_t) b];
        }
        const auto mean = (float) (bandSum / (double) (hi - lo + 1));
        if (mean > check.bandCoherence)
        {
            check.bandCoherence = mean;
            check.bandHz = (float) centre;
        }
    }

    const int n = (int) s.impulse.size();
    if (! std::isfinite (s.impulsePeak))
        return check;
    const int peak = std::clamp ((int) s.impulsePeak, 0, n - 1);
    const int judged = (n - peak) * 3 / 4;
    check.onsetJudged = judged >= (int) std::ceil (minimumOnsetMs * fs / 1000.0);
    if (check.onsetJudged)
    {
        // std::nth_element inside robustLevel needs a consistent ordering, which a NaN would
        // break.
        for (int i = 0; i < judged; ++i)
            if (! std::isfinite (s.impulse[(size_t) (peak + i)]))
                return check;
        std::vector<float> scratch;
        const double spread = robustLevel (s.impulse, (size_t) peak, (size_t) (peak + judged), scratch);
        const double height = std::abs ((double) s.impulse[(size_t) peak]);
        // The spread is 0 when more than half the judged samples are 0; a nonzero peak then gets
        // the cap, and a zero peak gets 0.
        check.onsetOverNoise = spread > 0.0 ? (float) std::min (height / spread, 1e9) : (height > 0.0 ? 1e9f : 0.0f);
    }

    check.heard = check.meanCoherence >= playedNoiseCoherence || (check.onsetJudged && check.onsetOverNoise >= playedNoiseOnset)
                  || check.bandCoherence >= playedNoiseBandCoherence;
    return check;
}
