#pragma once

#include "widgets/PanelActivity.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <set>
#include <utility>
#include <vector>

class AudioEngine;
namespace ChannelTarget { struct Band; }

/** The page "channel_target": per-unit score against the target curve. */
class ChannelTargetPanel : public juce::Component,
                           public PanelActivity
{
public:
    /** One measured channel as the page scores it. */
    struct Measured
    {
        juce::String id;
        juce::String name;
        juce::uint32 colour = 0xffffffff;
        std::vector<float> magDb;
        double sampleRate = 48000.0;
        float snrDb = 0.0f;
    };

    explicit ChannelTargetPanel (AudioEngine& engine);

    std::function<std::vector<Measured>()> measuredProvider;

    /** The channel's pass band; false makes the page derive a default band. */
    std::function<bool (const juce::String& channelId, ChannelTarget::Band& band)> bandProvider;

    /** Called with the (frequency Hz, gain dB) corrections when there are any. */
    std::function<void (const std::vector<std::pair<float, float>>&)> onApplyFixes;

    /** Asks the measured provider afresh and rebuilds the channel chips. */
    void refreshMeasurements();

    /** Rebuilds the channel chips from the catalogue, the enabled set and the
        measured list. */
    void rebuildChannels();

    /** Recomputes the per-unit score with the stored target. */
    void refreshScore();

    const std::vector<Measured>& getMeasurements() const noexcept { return measured; }

    /** Overwritten by the shell. */
    std::set<juce::String> enabledChannels;
    std::vector<float> targetFreqs, targetDb;

    void paint (juce::Graphics& g) override;
    void stopActivity() override;

private:
    AudioEngine& engine;
    std::vector<Measured> measured;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChannelTargetPanel)
};
