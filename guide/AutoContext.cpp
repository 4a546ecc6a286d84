/*
 * Finds where a session measurement's impulse response and magnitude are kept, and derives small
 * figures from lists of measurements. The lookups share one rule: a measurement is recognised by
 * its address inside the context's own channel vector, so a copy of it falls back to the lists it
 * carries itself.
 */
#include "guide/AutoContext.h"

#include "guide/Assist.h"

#include <algorithm>
#include <functional>

namespace
{
/** The lists of m where the context says they are kept; nullptr when m is
    no element of the context's session channels or they carry their own. */
const AutoFlow::Context::Lists* keptListsOf (const AutoFlow::Context& context, const ChannelMeasurement& m)
{
    const auto& channels = context.session.channels;
    if (channels.empty() || context.sessionLists.size() != channels.size())
        return nullptr;
    // std::less gives a total order even for pointers into different arrays, which the built-in <
    // does not promise; m may lie outside the vector.
    const std::less<const ChannelMeasurement*> before;
    const auto* first = channels.data();
    if (before (&m, first) || ! before (&m, first + channels.size()))
        return nullptr;
    return &context.sessionLists[(size_t) (&m - first)];
}
} // namespace

juce::String noiseUnit (const AutoFlow::Context& context)
{
    switch (context.noiseWeighting)
    {
        case 0:  return " dB(Z)";
        case 1:  return " dB(A)";
        case 2:  return " dB(C)";
        default: return " dB SPL";
    }
}

const std::vector<float>& magnitudeOf (const AutoFlow::Context& context, const ChannelMeasurement& m)
{
    const auto* kept = keptListsOf (context, m);
    // Each list falls back on its own, so an entry may give one and leave the other null. The
    // reference lives only as long as the kept list or m.
    return kept != nullptr && kept->magDb != nullptr ? *kept->magDb : m.magDb;
}

const std::vector<float>& impulseOf (const AutoFlow::Context& context, const ChannelMeasurement& m)
{
    const auto* kept = keptListsOf (context, m);
    return kept != nullptr && kept->ir != nullptr ? *kept->ir : m.ir;
}

bool bandLevelOf (const AutoFlow::Context& context, const ChannelMeasurement& m, float& out)
{
    return m.bandLevel (magnitudeOf (context, m), out);
}

float meanOf (const std::vector<float>& values)
{
    if (values.empty())
        return 0.0f;

    double sum = 0.0;
    for (float v : values)
        sum += (double) v;
    return (float) (sum / (double) values.size());
}

float arrivalSpread (const std::vector<ChannelMeasurement>& measurements)
{
    if (measurements.size() < 2)
        return 0.0f;

    // Start values beyond real arrivals, so the first measurement replaces both: 2.5, 4 and 7.25
    // ms give 4.75.
    float lo = 1.0e9f, hi = -1.0e9f;
    for (const auto& m : measurements)
    {
        lo = std::min (lo, m.delayMs);
        hi = std::max (hi, m.delayMs);
    }
    return hi - lo;
}

std::vector<const ChannelMeasurement*> switchedOnChannels (const std::vector<ChannelMeasurement>& measurements)
{
    std::vector<const ChannelMeasurement*> on;
    for (const auto& m : measurements)
        if (! m.switchedOff)
            on.push_back (&m);
    return on;
}

bool inLeftRightLevels (const juce::String& id, bool switchedOn)
{
    return switchedOn && ! Assist::isSubChannel (id);
}
