#pragma once

#include "core/ChannelDef.h"

#include <vector>

/** One group of the channel catalogue as the pages list it: the group name
    and copies of its channels in catalogue order. */
struct ChannelGroupDef
{
    juce::String group;
    std::vector<ChannelDef> channels;
};
