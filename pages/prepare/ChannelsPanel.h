#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <set>

class AudioEngine;

/** The page "channels": which of the catalogue's channels the car has. */
class ChannelsPanel : public juce::Component
{
public:
    explicit ChannelsPanel (AudioEngine& engine);

    /** A copy of the enabled channel ids (empty when none is switched on). */
    std::set<juce::String> getEnabledChannels() const { return enabled; }

    /** Switches exactly these channels on (ids that are no catalogue channel
        are dropped), updates the count and notifies. */
    void setEnabledChannels (const std::set<juce::String>& ids);

    /** Rebuilds the channel list from the catalogue, keeps only enabled ids
        that are still in it, updates the count and notifies. */
    void refreshChannels();

    /** Called with the enabled set after every change of it and after every
        refresh. */
    std::function<void (const std::set<juce::String>&)> onEnabledChanged;

    /** "사용 중: " n " / " total. */
    const juce::String& getCountText() const noexcept { return countText; }

    void paint (juce::Graphics& g) override;

private:
    void keepCatalogueIds();
    void updateCount();

    AudioEngine& engine;
    std::set<juce::String> enabled;
    juce::String countText;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChannelsPanel)
};
