#pragma once

#include "core/EqDesign.h"
#include "core/GraphicEqGains.h"
#include "core/SessionData.h"
#include "widgets/SpectrumDisplay.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class AudioEngine;

/** The page "eq_recommend": averages a source of measured channels, designs
    the 31 live-EQ gains against the target, shows curves and a table, copies
    the table as CSV and hands the gains to the live EQ. Per source it keeps
    the gains last handed over, so a re-measurement with them loaded continues
    from them (numbered correction passes). Message thread only. */
class EQRecommendPanel : public juce::Component
{
public:
    /** One measured channel as the page averages it. */
    struct Measured
    {
        juce::String id;
        juce::String name;
        std::vector<float> magDb;   // dB on even bins from 0 to sampleRate / 2
        double sampleRate = 48000.0;
        bool switchedOff = false;   // its channel is switched off on the channels page
    };

    /** One entry of the source box; no channel ids = all measured channels
        that are switched on. */
    struct Source
    {
        juce::String label;
        juce::StringArray channelIds;
    };

    /** The gains last handed to the live EQ for one source key. */
    struct Recommendation
    {
        juce::String key;
        GraphicEqGains gains {};
        int round = 0;

        /** From the session's record: the first 31 gains, missing ones 0. */
        static Recommendation fromSession (const Session::RecommendEntry& entry);
        Session::RecommendEntry toSession() const;
    };

    enum class Side { none, left, right };

    /** Splits a channel name into its base and a trailing left/right mark
        ("Sub Left" → "Sub", left; "Door-L" → "Door", left; "FL" → "FL", none). */
    static Side splitChannelSide (const juce::String& name, juce::String& base);

    /** Band-centre text of the table: 31.5, 40, 250, 1k, 1.25k, 12.5k, 16k. */
    static juce::String formatFrequency (float hz);

    /** Key of a source: its ids joined with "+", or "*" for all channels. */
    static juce::String sourceKey (const Source& source);

    explicit EQRecommendPanel (AudioEngine& engine);
    ~EQRecommendPanel() override;

    std::function<bool (std::vector<float>& freqs, std::vector<float>& dB)> targetProvider;
    std::function<std::vector<Measured>()> measuredProvider;
    /** "라이브 EQ에 적용": the result's channel ids (empty = all) and the gains. */
    std::function<void (const juce::StringArray& channelIds, const std::array<float, 31>& gains)> onApply;

    void refreshMeasurements();
    void computeRecommendation();
    void applyToLiveEq();
    void copyTable();
    void sourceChanged();
    void setTarget (const std::vector<float>& freqs, const std::vector<float>& dB);

    /** Every stored entry in ascending key order. */
    std::vector<Recommendation> exportRecommendations() const;
    /** Replaces the stored entries (a repeated key keeps the later one);
        gains that are not finite become 0, all are held within ±12 dB. */
    void restoreRecommendations (const std::vector<Recommendation>& records);

    /** The chosen source's average on the 1/48-octave grid from 20 Hz. */
    bool averageChannelResponse (const Source& source, std::vector<float>& freqs, std::vector<float>& levels) const;
    /** The target of the target box (with its fallbacks). */
    void targetCurve (std::vector<float>& freqs, std::vector<float>& dB) const;
    /** The CSV text of the shown result. */
    juce::String tableText() const;

    void paint (juce::Graphics&) override;
    void resized() override;
    void visibilityChanged() override;

    // Controls (public for the tests and the screenshot mode).
    juce::ComboBox sourceBox, bandBox, targetBox;
    juce::Slider cutSlider, boostSlider, minSlider;
    juce::Label cutLabel, boostLabel, minLabel;
    juce::ToggleButton continueToggle;
    juce::TextButton computeButton, copyButton, applyButton;
    juce::Label statusLabel;
    std::unique_ptr<SpectrumDisplay> chart;

    // State.
    std::vector<Measured> measured;
    std::vector<Source> sources;
    std::vector<float> targetFreqs, targetDb;
    std::map<juce::String, Recommendation> history;
    bool hasResult = false;
    EqRecommendation result;
    juce::String resultKey;
    Source resultSource;   // the source the shown result was computed for
    int round = 0;
    float maxChange = 0.0f;
    juce::Rectangle<int> tableBounds;

private:
    void addSliderRow (juce::Slider& slider, juce::Label& label, double minimum, double maximum,
                       double value, const juce::String& caption);
    const Source* selectedSource() const;
    EqRecommendSettings currentSettings() const;

    AudioEngine& engine;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EQRecommendPanel)
};
