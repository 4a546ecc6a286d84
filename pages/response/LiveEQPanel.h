#pragma once

#include "core/GraphicEqGains.h"
#include "widgets/EQ31Display.h"
#include "widgets/PanelActivity.h"
#include "widgets/SpectrumDisplay.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <set>
#include <utility>
#include <vector>

class AudioEngine;

/** The page "liveeq": the 31-band live equaliser with per-channel gains. It is
    also the page shown for an id that no page carries. */
class LiveEQPanel : public juce::Component,
                    public PanelActivity,
                    public juce::Timer
{
public:
    explicit LiveEQPanel (AudioEngine& engine);

    /** The current channel's entry (created when missing) becomes the
        working gains. */
    void storeChannelGains();

    /** Stores first, then the per-channel gains without the channels whose
        bands are all below 0.05 dB in magnitude. */
    std::map<juce::String, GraphicEqGains> exportChannelGains();

    /** Replaces the per-channel gains and the EQ on state. */
    void restoreChannelGains (const std::map<juce::String, GraphicEqGains>& gains, bool on);

    /** Gives every listed id these gains, selects the first and switches the
        EQ on. */
    void applyGains (const juce::StringArray& channelIds, const GraphicEqGains& gains);

    /** Working gains from (frequency, gain) corrections, each added to the
        nearest band and clamped to ±12 dB; switches the EQ on. */
    void applyFrequencyGains (const std::vector<std::pair<float, float>>& pairs);

    /** Keeps the crossover page's filter response for the overlay. */
    void setCrossoverCurve (const std::vector<float>& freqs, const std::vector<float>& dB);

    void setEnabledChannels (const std::set<juce::String>& ids);

    /** Rebuilds the channel selector from the catalogue and the enabled set. */
    void refreshChannels();

    /** The display update from the engine's analysers. */
    void timerCallback() override;

    bool isEqOn() const noexcept                                 { return eqOn; }
    juce::String getEqButtonText() const                         { return eqOn ? juce::String::fromUTF8 ("EQ: 켬") : juce::String::fromUTF8 ("EQ: 끔"); }
    const juce::String& getCurrentChannel() const noexcept       { return currentChannel; }
    const GraphicEqGains& getWorkingGains() const noexcept       { return workingGains; }
    const juce::StringArray& getListedChannels() const noexcept  { return listedIds; }
    int getSelectedItemId() const noexcept                       { return selectedItemId; }
    const std::vector<float>& getCrossoverFreqs() const noexcept { return crossoverFreqs; }
    const std::vector<float>& getCrossoverDb() const noexcept    { return crossoverDb; }

    /** The applied target, overwritten by the shell without a refresh. */
    std::vector<float> targetFreqs, targetDb;

    /** The page's spectrum chart; the shell gives it the applied target. */
    SpectrumDisplay spectrum;

    /** The editor of the working gains. */
    EQ31Display editor { 31, 12.0f };

    void paint (juce::Graphics& g) override;
    void stopActivity() override;

private:
    void selectChannel (const juce::String& id);
    void showWorkingGains();
    void switchEqOn();

    AudioEngine& engine;
    std::map<juce::String, GraphicEqGains> channelGains;
    juce::String currentChannel;
    juce::StringArray listedIds;   // selector order; item id = position + 2
    int selectedItemId = 1;        // 1 is "(채널 없음)"
    GraphicEqGains workingGains {};
    bool eqOn = false;
    std::set<juce::String> enabled;
    std::vector<float> crossoverFreqs, crossoverDb;
    bool crossoverOverlay = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LiveEQPanel)
};
