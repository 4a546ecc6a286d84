#pragma once

#include "core/Utf8.h"
#include "guide/Assist.h"
#include "guide/ChannelDisplayName.h"

#include <cmath>

/*  The assistant's rules, reached only through Assist::rules(), which lists
    them in evaluation order. Each has the Assist::Rule signature. Grouped by
    what they judge: set-up (AssistRulesSetup.cpp), measurement quality
    (AssistRulesQuality.cpp), timing and polarity (AssistRulesTiming.cpp),
    response shape (AssistRulesShape.cpp), room acoustics and distortion
    (AssistRulesRoom.cpp). */
namespace Assist::Rules
{
using Items = std::vector<Item>;
using Context = AutoFlow::Context;

// Set-up
void deviceClosed (const Context&, Items&);
void xoverUnset (const Context&, Items&);
void notMeasured (const Context&, Items&);
void targetUnset (const Context&, Items&);
void micCurve (const Context&, Items&);
void micSpl (const Context&, Items&);
void noiseHigh (const Context&, Items&);

// Measurement quality
void overload (const Context&, Items&);
void polarityInverted (const Context&, Items&);
void polarityUncertain (const Context&, Items&);
void lowSnr (const Context&, Items&);
void qualityOk (const Context&, Items&);
void referenceChannel (const Context&, Items&);

// Timing and polarity
void lrArrival (const Context&, Items&);
void subLate (const Context&, Items&);
void delayOutlier (const Context&, Items&);
void xoverPolarity (const Context&, Items&);

// Response shape
void narrowDip (const Context&, Items&);
void broadPeak (const Context&, Items&);
void broadDip (const Context&, Items&);
void lrLevel (const Context&, Items&);

// Room acoustics and distortion
void reverbLong (const Context&, Items&);
void reverbLf (const Context&, Items&);
void clarityLow (const Context&, Items&);
void thdHigh (const Context&, Items&);
void rubBuzz (const Context&, Items&);
void distortionFloor (const Context&, Items&);

/** An arrival time to judge against the others: above 0 and finite (a value
    from a session file that is no number counts as none), and corrected as
    the delays of `group`, the delay group of the session's channels
    (delayGroup); one corrected otherwise waits for a new sweep. */
inline bool hasArrival (const ChannelMeasurement& m, const DelayCorrection& group)
{
    return m.delayMs > 0.0f && std::isfinite (m.delayMs) && m.correction.matches (group);
}

/** A value to judge: finite. */
inline bool isValue (float x) { return std::isfinite (x); }

/** The name under which the assistant shows a measured channel. */
inline juce::String nameOf (const ChannelMeasurement& m) { return channelDisplayName (m.id, m.name); }
} // namespace Assist::Rules
