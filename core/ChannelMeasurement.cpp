#include "core/ChannelMeasurement.h"

#include <algorithm>
#include <cmath>

namespace
{
    // The correction shared by the most of `corrections`; among equally many
    // a known one before an unknown one, then the first. Unknown for none.
    DelayCorrection mostCommonCorrection (const std::vector<DelayCorrection>& corrections)
    {
        DelayCorrection best;
        size_t bestCount = 0;
        for (const auto& c : corrections)
        {
            const auto count = (size_t) std::count_if (corrections.begin(), corrections.end(),
                                                       [&c] (const DelayCorrection& d) { return d.matches (c); });
            if (count > bestCount || (count == bestCount && c.known && ! best.known))
            {
                best = c;
                bestCount = count;
            }
        }
        return best;
    }
}

bool DelayCorrection::matches (const DelayCorrection& other) const noexcept
{
    if (known != other.known)
        return false;
    return ! known || std::abs (latencyMs - other.latencyMs) < 0.001f;
}

DelayCorrection delayGroup (const std::vector<DelayCorrection>& corrections, int newest)
{
    if (newest >= 0 && (size_t) newest < corrections.size())
        return corrections[(size_t) newest];
    return mostCommonCorrection (corrections);
}

DelayCorrection delayGroup (const std::vector<ChannelMeasurement>& measurements)
{
    std::vector<DelayCorrection> corrections;
    int newest = -1;
    for (const auto& m : measurements)
    {
        if (m.newest && newest < 0)
            newest = (int) corrections.size();
        corrections.push_back (m.correction);
    }
    return delayGroup (corrections, newest);
}

std::vector<std::optional<float>> delaysToAdd (const std::vector<ChannelMeasurement>& measurements)
{
    const auto group = delayGroup (measurements);
    float latest = -1.0e9f;
    for (const auto& m : measurements)
        if (m.correction.matches (group))
            latest = std::max (latest, m.delayMs);

    std::vector<std::optional<float>> out;
    for (const auto& m : measurements)
        out.push_back (m.correction.matches (group) ? std::optional<float> (latest - m.delayMs) : std::nullopt);
    return out;
}

bool ChannelMeasurement::bandLevel (float& out) const
{
    // A curve without its level says only how the channel's response is
    // shaped, not how loud it is.
    if (! levelDb.has_value() || ! std::isfinite (*levelDb))
        return false;

    const size_t n = magDb.size();
    if (n < 8 || ! std::isfinite (sampleRate) || sampleRate < 1000.0 || sampleRate > 1.0e6)
        return false;

    const double w = (sampleRate * 0.5) / (double) std::max<size_t> (n - 1, 1);
    const double last = (double) (n - 1);

    // Truncated toward zero, kept within 1 … n − 1 before it becomes an index.
    auto index = [&] (double hz)
    {
        const double i = std::trunc (hz / w);
        return (size_t) std::clamp (i, 1.0, last);
    };

    const size_t a = index (200.0);
    const size_t b = index (4000.0);
    if (b <= a)
        return false;

    double sum = 0.0;
    for (size_t i = a; i <= b; ++i)
        sum += std::pow (10.0, 0.1 * (double) magDb[i]);

    const double level = 10.0 * std::log10 (sum / (double) (b - a + 1) + 1e-30) + (double) *levelDb;
    if (! std::isfinite (level))
        return false;

    out = (float) level;
    return true;
}
