#pragma once

#include "guide/AutoContext.h"
#include "guide/AutoFlow.h"

#include <vector>

namespace AutoFlow
{
/** Judges one step against a snapshot by the step's check kind: a state, a
    one-line summary and detail lines with the values to enter in the car's
    processor. Reads nothing but its arguments and the channel catalogue,
    never fails (a kind outside 0 … 12 gives the default verdict). Message
    thread. */
Verdict judge (const Step& step, const Context& context);

/** One scored channel of the channel-target check. */
struct TargetEntry
{
    juce::String name;     // display name
    float score = 0.0f;    // 0 … 100
    juce::String firstFix; // "" when the score has no fixes
};

/** The channel-target verdict from the scored channels (in measurement
    order) and the number of channels left out as too quiet. */
Verdict channelTargetVerdict (std::vector<TargetEntry> entries, int tooQuiet);

/** The first fix as the channel-target lines show it: "2.50 kHz -3.5 dB",
    "160 Hz +2.0 dB". */
juce::String fixText (float hz, float gainDb);
} // namespace AutoFlow
