#pragma once

#include "core/GraphicEqGains.h"
#include "core/SessionData.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <map>
#include <vector>

class AudioEngine;

/** The page "eq_recommend": EQ recommendation from the measurements and the
    target curve. */
class EQRecommendPanel : public juce::Component
{
public:
    /** One measured channel as the page averages it. */
    struct Measured
    {
        juce::String id;
        juce::String name;
        std::vector<float> magDb;
        double sampleRate = 48000.0;
    };

    /** One stored recommendation. */
    struct Recommendation
    {
        GraphicEqGains gains {};
        int round = 0;
        float residualDb = 0.0f;
    };

    explicit EQRecommendPanel (AudioEngine& engine);

    std::function<bool (std::vector<float>& freqs, std::vector<float>& dB)> targetProvider;
    std::function<std::vector<Measured>()> measuredProvider;

    /** "라이브 EQ에 적용": the chosen source's channel ids and the gains. */
    std::function<void (const juce::StringArray& channelIds, const std::array<float, 31>& gains)> onApply;

    /** Asks the measured provider and rebuilds the source list. */
    void refreshMeasurements();

    /** Averages the chosen source and designs the recommended EQ. */
    void computeRecommendation();

    /** The stored recommendations in ascending key order; each carries 31 gains. */
    std::vector<Session::RecommendEntry> exportRecommendations() const;

    /** Replaces the stored recommendations; a repeated key replaces the
        earlier one. Clears the shown result. */
    void importRecommendations (const std::vector<Session::RecommendEntry>& entries);

    const std::vector<Measured>& getMeasurements() const noexcept { return measured; }
    const juce::StringArray& getSourceNames() const noexcept      { return sourceNames; }
    bool isShowingResult() const noexcept                         { return showingResult; }

    /** Overwritten by the shell without a refresh. */
    std::vector<float> targetFreqs, targetDb;

    void paint (juce::Graphics& g) override;

private:
    AudioEngine& engine;
    std::vector<Measured> measured;
    juce::StringArray sourceNames;
    std::map<juce::String, Recommendation> recommendations;
    bool showingResult = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EQRecommendPanel)
};
