#pragma once

#include "core/Utf8.h"
#include "guide/Assist.h"
#include "guide/ChannelDisplayName.h"

#include <cmath>
#include <set>
#include <utility>
#include <vector>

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
void loopbackNeeded (const Context&, Items&);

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

/** What the delays to add (delaysToAdd, the computation every page, report
    and verdict shares) give each measured channel taking part (isMeasured of
    channelsTakingPart), in the session's order. */
inline std::vector<std::pair<const ChannelMeasurement*, DelayToAdd>> delaysOf (const Context& context)
{
    std::vector<const ChannelMeasurement*> measured;
    std::vector<DelayInput> inputs;
    for (const auto* m : channelsTakingPart (context))
        if (isMeasured (context, *m))
        {
            measured.push_back (m);
            inputs.push_back (delayInputOf (*m));
        }

    const auto toAdd = delaysToAdd (inputs);
    std::vector<std::pair<const ChannelMeasurement*, DelayToAdd>> out;
    for (size_t i = 0; i < measured.size(); ++i)
        out.emplace_back (measured[i], toAdd[i]);
    return out;
}

/** The channels whose arrival times are judged against each other: those
    delaysOf gives a value (corrected as the delays of their delay group,
    with a finite arrival not too early to be measured: 0 and -1 ms are
    arrivals). One corrected otherwise waits for a new sweep, one that
    arrived too early for a loopback calibration. Pointers into
    context.session.channels. */
inline std::set<const ChannelMeasurement*> timedChannels (const Context& context)
{
    std::set<const ChannelMeasurement*> timed;
    for (const auto& [m, toAdd] : delaysOf (context))
        if (toAdd.hasValue())
            timed.insert (m);
    return timed;
}

/** The channels whose arrival came out too early to be measured
    (delaysOf: needsLoopback), in the session's order: their delays wait for
    a loopback calibration, as the time-alignment page and the reports say. */
inline std::vector<const ChannelMeasurement*> awaitingLoopback (const Context& context)
{
    std::vector<const ChannelMeasurement*> waiting;
    for (const auto& [m, toAdd] : delaysOf (context))
        if (toAdd.kind == DelayToAdd::Kind::needsLoopback)
            waiting.push_back (m);
    return waiting;
}

/** A value to judge: finite. */
inline bool isValue (float x) { return std::isfinite (x); }

/** The name under which the assistant shows a measured channel. */
inline juce::String nameOf (const ChannelMeasurement& m) { return channelDisplayName (m.id, m.name); }
} // namespace Assist::Rules
