#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <limits>

/** Number texts the reports and the CSV table share. */
namespace ReportText
{
/** A value shown as an integer: the fraction cut off toward zero; a value
    that is not finite shows as 0 and a huge one stops at the int64 range. */
inline juce::String wholeNumber (double value)
{
    if (! std::isfinite (value))
        return "0";
    const double cut = std::trunc (value);
    if (cut >= 9.2e18)  return juce::String (std::numeric_limits<juce::int64>::max());
    if (cut <= -9.2e18) return juce::String (std::numeric_limits<juce::int64>::min());
    return juce::String ((juce::int64) cut);
}

/** A value with exactly `decimals` digits after the point, rounded. */
inline juce::String fixed (double value, int decimals) { return juce::String (value, decimals); }

/** A reverberation time in ms as seconds with two decimals and " s"; times
    of 0 or less come from a failed fit and show "-". */
inline juce::String seconds (float ms)
{
    return ms > 0.0f ? fixed (ms / 1000.0f, 2) + " s" : juce::String ("-");
}

/** The delay a channel needs to line up with the latest one: "+d.dd ms", or
    "기준 (0)" for the reference (within 0.005 ms of the latest). */
inline juce::String delayToAdd (float latestMs, float delayMs)
{
    const float d = latestMs - delayMs;
    return d > 0.005f ? "+" + fixed (d, 2) + " ms" : juce::String::fromUTF8 ("기준 (0)");
}

/** The largest arrival time of the channels (0 without channels). */
template <typename Channels>
float latestArrival (const Channels& channels)
{
    float latest = -1.0e9f;
    for (const auto& c : channels)
        latest = std::max (latest, c.delayMs);
    return channels.empty() ? 0.0f : latest;
}
} // namespace ReportText
