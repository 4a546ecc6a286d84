/*
 * Turns the arrivals of a set of sweep results into the delays to add, and gives the level and the
 * texts that go with a result. Measurements are first reduced to DelayInput, so both forms run
 * through the same code. delayGroup picks one latency correction for the set; delaysToAdd then
 * finds the latest arrival among the usable results that match it and subtracts each one's own.
 * Its entries tell showsArrival and arrivalText whether an arrival may be written, so they are
 * computed first. Nothing is kept between calls.
 */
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
            // For an unknown, a 5 ms and a 7 ms correction the counts are all 1: 5 ms replaces the
            // unknown one, and 7 ms no longer replaces 5 ms.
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
    // Two unknown corrections match whatever their latencyMs holds; the loopback flag is left out
    // of the comparison.
    return ! known || std::abs (latencyMs - other.latencyMs) < 0.001f;
}

bool needsLoopbackCalibration (float delayMs) noexcept
{
    // NaN and infinity give false, so callers test for a finite delay themselves.
    return std::isfinite (delayMs) && delayMs < earliestArrivalMs;
}

juce::String delayMsText (float ms)
{
    // -0.004 rounds to a zero that keeps its sign ("-0.00").
    const juce::String text (ms, 2);
    return text.startsWithChar ('-') && text.containsOnly ("-0.") ? text.substring (1) : text;
}

DelayCorrection delayGroup (const std::vector<DelayCorrection>& corrections, int newest)
{
    if (newest >= 0 && (size_t) newest < corrections.size())
        return corrections[(size_t) newest];
    return mostCommonCorrection (corrections);
}

DelayInput delayInputOf (const ChannelMeasurement& m) noexcept
{
    return { m.delayMs, m.correction, m.newest, ! m.switchedOff, m.clipped };
}

namespace
{
    std::vector<DelayInput> inputsOf (const std::vector<ChannelMeasurement>& measurements)
    {
        std::vector<DelayInput> inputs;
        inputs.reserve (measurements.size());
        for (const auto& m : measurements)
            inputs.push_back (delayInputOf (m));
        return inputs;
    }
}

DelayCorrection delayGroup (const std::vector<DelayInput>& results)
{
    const bool anyOn = std::any_of (results.begin(), results.end(), [] (const DelayInput& r) { return r.switchedOn; });

    std::vector<DelayCorrection> corrections;
    int newest = -1;
    for (const auto& r : results)
    {
        if (anyOn && ! r.switchedOn)
            continue;
        // The index counts within the filtered list, not within results: with the first of three
        // results switched off and the third newest, it is 1, not 2. The first result marked
        // newest decides.
        if (r.newest && newest < 0)
            newest = (int) corrections.size();
        corrections.push_back (r.correction);
    }
    return delayGroup (corrections, newest);
}

DelayCorrection delayGroup (const std::vector<ChannelMeasurement>& measurements)
{
    return delayGroup (inputsOf (measurements));
}

std::vector<DelayToAdd> delaysToAdd (const std::vector<DelayInput>& results)
{
    const auto group = delayGroup (results);
    auto takesPart = [&group] (const DelayInput& r)
    {
        return r.switchedOn && std::isfinite (r.delayMs) && r.correction.matches (group)
            && ! needsLoopbackCalibration (r.delayMs);
    };

    float latest = 0.0f;
    bool any = false;
    for (const auto& r : results)
        if (takesPart (r))
        {
            // The first arrival replaces the starting 0 instead of being compared with it.
            // Arrivals of -0.5 and -0.2 ms thus give -0.2 as the latest, and 0.3 ms to add to the
            // first.
            latest = any ? std::max (latest, r.delayMs) : r.delayMs;
            any = true;
        }

    std::vector<DelayToAdd> out;
    out.reserve (results.size());
    for (const auto& r : results)
    {
        // The last branch is reached under the same conditions as takesPart, which keeps the
        // difference from falling below 0. Arrivals of 2.5, 4.0 and 3.1 ms give 1.5, 0 and 0.9.
        if (! r.switchedOn)
            out.push_back ({ DelayToAdd::Kind::switchedOff, 0.0f });
        else if (! std::isfinite (r.delayMs) || ! r.correction.matches (group))
            out.push_back ({ DelayToAdd::Kind::remeasure, 0.0f });
        else if (needsLoopbackCalibration (r.delayMs))
            out.push_back ({ DelayToAdd::Kind::needsLoopback, 0.0f });
        else
            out.push_back ({ DelayToAdd::Kind::value, latest - r.delayMs, r.clipped });
    }
    return out;
}

std::vector<DelayToAdd> delaysToAdd (const std::vector<ChannelMeasurement>& measurements)
{
    return delaysToAdd (inputsOf (measurements));
}

bool showsArrival (float delayMs, const DelayToAdd& add) noexcept
{
    return add.kind != DelayToAdd::Kind::needsLoopback && std::isfinite (delayMs);
}

juce::String listedChannelName (const juce::String& name, bool switchedOff)
{
    return switchedOff ? name + juce::String::fromUTF8 (" (채널 꺼짐)") : name;
}

juce::String arrivalText (float delayMs, const DelayToAdd& add, const juce::String& unit)
{
    if (! showsArrival (delayMs, add))
        return "--";
    return delayMsText (delayMs) + unit;
}

bool ChannelMeasurement::bandLevel (float& out) const
{
    return bandLevel (magDb, out);
}

bool ChannelMeasurement::bandLevel (const std::vector<float>& magnitude, float& out) const
{
    // A curve without its level says only how the channel's response is
    // shaped, not how loud it is.
    if (! levelDb.has_value() || ! std::isfinite (*levelDb))
        return false;

    const size_t n = magnitude.size();
    if (n < 8 || ! std::isfinite (sampleRate) || sampleRate < 1000.0 || sampleRate > 1.0e6)
        return false;

    const double w = (sampleRate * 0.5) / (double) std::max<size_t> (n - 1, 1);
    const double last = (double) (n - 1);

    // Truncated toward zero, kept within 1 … n − 1 before it becomes an index.
    auto index = [&] (double hz)
    {
        const double i = std::trunc (hz / w);
        // Clamping comes before the cast because a double too large for size_t has no defined
        // conversion. The lower limit of 1 keeps the DC bin out of the average.
        return (size_t) std::clamp (i, 1.0, last);
    };

    const size_t a = index (200.0);
    const size_t b = index (4000.0);
    // With 8 values at 48 kHz a bin is about 3429 Hz wide, so both limits land on bin 1 and there
    // is no range to average.
    if (b <= a)
        return false;

    double sum = 0.0;
    for (size_t i = a; i <= b; ++i)
        sum += std::pow (10.0, 0.1 * (double) magnitude[i]);

    // Adding levelDb after averaging equals adding it to each bin. The 1e-30 keeps the logarithm
    // finite when the powers underflow to zero.
    const double level = 10.0 * std::log10 (sum / (double) (b - a + 1) + 1e-30) + (double) *levelDb;
    if (! std::isfinite (level))
        return false;

    out = (float) level;
    return true;
}
