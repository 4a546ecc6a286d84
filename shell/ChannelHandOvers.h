#pragma once

#include <juce_core/juce_core.h>

#include <set>

class Pages;

/** Channels: the channels page's switched-on set handed to every page that
    lists channels (crossover, level matching, time alignment, live EQ,
    per-unit target), and a change of the channel catalogue to every page
    that shows its channels; and each channel's output, once fixed on a
    time-alignment card, to the pages that play one channel at a time
    (level matching, per-unit target). The catalogue outlives the pages: its
    change callback goes with this piece. */
class ChannelHandOvers
{
public:
    explicit ChannelHandOvers (Pages& pages);
    ~ChannelHandOvers();

private:
    void passEnabledChannels (const std::set<juce::String>& ids);
    void wireOutputs();

    Pages& pages;

    JUCE_DECLARE_NON_COPYABLE (ChannelHandOvers)
};
