#pragma once

#include "widgets/PanelActivity.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <set>
#include <vector>

class AudioEngine;

/** The page "levelmatch": channel levels matched with pink noise. */
class LevelMatchPanel : public juce::Component,
                        public PanelActivity
{
public:
    explicit LevelMatchPanel (AudioEngine& engine);

    /** Replaces the enabled set and rebuilds the channel rows. */
    void setEnabledChannels (const std::set<juce::String>& ids);

    /** Copies id, name and colour of every catalogue channel. */
    void reloadChannels();

    /** Rebuilds the rows of the enabled channels. */
    void rebuildChannelList();

    const std::set<juce::String>& getEnabledChannels() const noexcept { return enabled; }
    const juce::StringArray& getRowIds() const noexcept { return rowIds; }

    void paint (juce::Graphics& g) override;
    void stopActivity() override;

private:
    struct ChannelEntry
    {
        juce::String id, name;
        juce::uint32 colour = 0;
    };

    AudioEngine& engine;
    std::set<juce::String> enabled;
    std::vector<ChannelEntry> channelList;
    juce::StringArray rowIds;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LevelMatchPanel)
};
