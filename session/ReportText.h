#pragma once

#include <juce_core/juce_core.h>

#include <cmath>
#include <limits>
#include "core/ChannelMeasurement.h"
#include "core/Utf8.h"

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

/** What a channel shows in place of its delay to add when its delay was
    corrected otherwise than the others' (delaysToAdd gives it none), or when
    its recording overloaded (its delay counts for the others, its own value
    is not to be entered). */
inline juce::String remeasure() { return utf8 ("재측정 필요"); }

/** What a channel shows in place of its delay to add when its arrival came
    out too early to be measured (delaysToAdd: needsLoopback). */
inline juce::String needsLoopback() { return utf8 ("루프백 보정 필요"); }

/** The colour of that text in the drawn reports (the one of a doubtful polarity). */
constexpr juce::uint32 remeasureColour = 0xff8a6100;

/** What a switched-off channel shows in place of its delay to add: its result
    is listed but takes no part in the delays. */
inline juce::String switchedOff() { return utf8 ("채널 꺼짐"); }

/** The colour of that text in the drawn reports (grey, as the report's notes). */
constexpr juce::uint32 switchedOffColour = 0xff86868b;

/** Whether a report writes a channel's polarity (given its entry of
    delaysToAdd): a switched-off channel's is left out, as its delay to add
    is; nothing is to be set on a channel that does not play. */
inline bool writesPolarity (const DelayToAdd& d) { return d.kind != DelayToAdd::Kind::switchedOff; }

/** What a report writes in a cell it leaves out. */
inline juce::String leftOut() { return "-"; }

/** What a report writes in place of a delay to add that is not written as
    a number (DelayToAdd::writable): switchedOff(), needsLoopback(), or
    remeasure() for a delay corrected otherwise and for an overloaded
    recording. */
inline juce::String notWritable (const DelayToAdd& d)
{
    switch (d.kind)
    {
        case DelayToAdd::Kind::switchedOff:   return switchedOff();
        case DelayToAdd::Kind::needsLoopback: return needsLoopback();
        case DelayToAdd::Kind::remeasure:
        case DelayToAdd::Kind::value:         break;
    }
    return remeasure();
}

/** The delay a channel needs to line up with the latest one (an entry of
    delaysToAdd): "+d.dd ms", "기준 (0)" for the reference (within 0.005 ms of
    the latest), or notWritable(). */
inline juce::String delayToAdd (const DelayToAdd& d)
{
    if (! d.writable())
        return notWritable (d);
    return d.ms > 0.005f ? "+" + fixed (d.ms, 2) + " ms" : utf8 ("기준 (0)");
}

/** The drawn reports' colour of that text: `ink` for a number. */
inline juce::uint32 delayToAddColour (const DelayToAdd& d, juce::uint32 ink)
{
    if (d.writable())
        return ink;
    return d.kind == DelayToAdd::Kind::switchedOff ? switchedOffColour : remeasureColour;
}
} // namespace ReportText
