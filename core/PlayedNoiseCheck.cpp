#include "core/PlayedNoiseCheck.h"

#include "core/RobustLevel.h"

#include <algorithm>
#include <cmath>
#include <vector>

PlayedNoiseCheck checkPlayedNoise (const TransferFunctionSnapshot& s)
{
    PlayedNoiseCheck check;
    const double fs = s.sampleRate;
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

    const int n = (int) s.impulse.size();
    if (! std::isfinite (s.impulsePeak))
        return check;
    const int peak = std::clamp ((int) s.impulsePeak, 0, n - 1);
    const int judged = (n - peak) * 3 / 4;
    check.onsetJudged = judged >= (int) std::ceil (minimumOnsetMs * fs / 1000.0);
    if (check.onsetJudged)
    {
        for (int i = 0; i < judged; ++i)
            if (! std::isfinite (s.impulse[(size_t) (peak + i)]))
                return check;
        std::vector<float> scratch;
        const double spread = robustLevel (s.impulse, (size_t) peak, (size_t) (peak + judged), scratch);
        const double height = std::abs ((double) s.impulse[(size_t) peak]);
        check.onsetOverNoise = spread > 0.0 ? (float) std::min (height / spread, 1e9) : (height > 0.0 ? 1e9f : 0.0f);
    }

    check.heard = check.meanCoherence >= playedNoiseCoherence || (check.onsetJudged && check.onsetOverNoise >= playedNoiseOnset);
    return check;
}
