#pragma once

#include "core/ChannelMeasurement.h"
#include "widgets/PanelActivity.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <set>
#include <vector>

class AudioEngine;

/** The page "sweep": arrival time, polarity and level of each channel from a
    sweep measurement. */
class SweepPanel : public juce::Component,
                   public PanelActivity
{
public:
    explicit SweepPanel (AudioEngine& engine);

    /** One result per channel with an impulse response and a magnitude, in
        ascending channel id. */
    std::vector<ChannelMeasurement> exportResults() const;

    /** The before-correction baseline in ascending id. */
    std::vector<ChannelMeasurement> getBaseline() const;

    /** The current results that did not clip become the baseline. */
    void captureBaseline();

    /** Replaces the baseline, keyed by id. */
    void setBaseline (const std::vector<ChannelMeasurement>& measurements);

    /** Replaces the stored results (an empty list clears them). */
    void restoreResults (const std::vector<ChannelMeasurement>& measurements);

    void setEnabledChannels (const std::set<juce::String>& ids);
    void reloadChannels();
    void refreshChannelChoice();
    void refreshViews();

    /** Called once per finished measurement, after the result was stored. */
    std::function<void (const std::vector<float>& ir, double sampleRate,
                        const std::vector<float>& magDb, const std::vector<float>& phaseDeg)> onResult;

    const std::set<juce::String>& getEnabledChannels() const noexcept { return enabled; }

    void paint (juce::Graphics& g) override;
    void stopActivity() override;

private:
    struct ChannelEntry
    {
        juce::String id, name;
        int driverType = 5;
    };

    AudioEngine& engine;
    std::map<juce::String, ChannelMeasurement> results;
    std::map<juce::String, ChannelMeasurement> baseline;
    std::set<juce::String> enabled;
    std::vector<ChannelEntry> channelList;
    juce::StringArray channelChoice;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SweepPanel)
};
