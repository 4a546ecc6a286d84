#pragma once

#include <juce_core/juce_core.h>

/** Kind of driver: 0 tweeter, 1 midrange, 2 midwoofer, 3 woofer,
    4 subwoofer, 5 other. Stored and compared as a plain int; a value outside
    0 … 5 is kept as read and treated like 5. */
using DriverType = int;

/** Side of the car: 0 left, 1 right, 2 centre, 3 none. Stored and compared
    as a plain int; a value outside 0 … 3 is kept as read and takes no
    partner. */
using ChannelSide = int;

/** One loudspeaker channel of the channel catalogue. */
struct ChannelDef
{
    juce::String id;          // key the pages, sessions and crossover settings use
    juce::String name;        // display name
    juce::String group;       // group it is listed under ("Front Left")
    juce::String bandLabel;   // short pass-band label ("1k-20kHz")
    juce::uint32 colour = 0;  // ARGB
    DriverType driverType = 5;
    ChannelSide side = 3;
    juce::String pairId;      // id of the opposite-side partner, "" when none
};
