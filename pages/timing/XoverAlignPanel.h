#pragma once

#include "core/ChannelMeasurement.h"
#include "widgets/PanelActivity.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class XoverAlignChart;

/** The page "xoveralign": sums two measured channels, lets the user delay and
    invert B, and searches the B delay and polarity that make the sum largest
    where the two responses overlap. Works on stored results only. */
class XoverAlignPanel : public juce::Component,
                        public PanelActivity
{
public:
    /** One measured channel as the page aligns it: magnitude and phase on a
        linear grid from 0 Hz to half the sample rate. The magnitude is
        stored normalised; magDb + levelDb is the channel's own level. */
    struct Measured
    {
        juce::String id;
        juce::String name;
        juce::uint32 colour = 0xffffffff;
        std::vector<float> magDb;
        std::vector<float> phaseDeg;
        double sampleRate = 48000.0;
        float delayMs = 0.0f;
        bool needsRemeasure = false;   // its delay was corrected otherwise than the others' (delayGroup)
        std::optional<float> levelDb;  // unknown for a result from an older file: no sum with it
    };

    /** The page's view of an exported time-alignment result (its curves
        moved over when the result is handed in). */
    static Measured measuredFrom (ChannelMeasurement m, bool needsRemeasure);

    /** One channel on the page's 320-point log grid (20 Hz … 20 kHz), or empty. */
    struct Curves
    {
        std::vector<float> freqHz;
        std::vector<float> magLin;
        std::vector<float> phaseRad;
    };

    XoverAlignPanel();
    ~XoverAlignPanel() override;

    /** Asked whenever the page refreshes its channel list. */
    std::function<std::vector<Measured>()> measuredProvider;
    /** Where set, the list comes without curves, and this fills in the
        magnitude and phase of a listed channel (found by its id; false when
        it has none now): asked only for the two channels the page sums, so
        that a refresh copies two channels' curves, not every channel's. */
    std::function<bool (Measured&)> curvesProvider;

    void refreshMeasurements();
    void recompute();
    void autoAlign();

    /** With ownLevel, at the channel's own level when it is known; otherwise
        as stored (0 dB at 1 kHz). */
    static Curves resampleToLogGrid (const Measured& m, bool ownLevel = true);
    /** The band where both normalised responses lie above −15 dB within 10 dB
        of each other; {0, 0} when nothing overlaps. */
    static std::pair<float, float> findOverlapBand (const Curves& a, const Curves& b);
    static float meanSumMagnitude (const Curves& a, const Curves& b, float delayMs, bool inverted, float lo, float hi);

    XoverAlignChart& getChart() noexcept { return *chart; }
    juce::ComboBox& getChannelA() noexcept { return channelA; }
    juce::ComboBox& getChannelB() noexcept { return channelB; }
    juce::Slider& getDelaySlider() noexcept { return delaySlider; }
    juce::TextButton& getInvertButton() noexcept { return invertButton; }
    juce::TextButton& getAutoButton() noexcept { return autoButton; }
    juce::TextButton& getRefreshButton() noexcept { return refreshButton; }
    juce::Label& getResultLabel() noexcept { return resultLabel; }
    bool isBInverted() const noexcept { return bInverted; }

    void visibilityChanged() override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void stopActivity() override {}

private:
    // The selected positions in the measured list, or {-1, -1} when the
    // choice is not two different valid channels.
    std::pair<int, int> validSelection() const;
    /** The curves of the entries ia and ib taken from curvesProvider where
        they lack them; those it filled in for any other entry let go. */
    void takeCurvesOf (int ia, int ib);

    std::unique_ptr<XoverAlignChart> chart;
    juce::ComboBox channelA, channelB;
    juce::Slider delaySlider;
    juce::TextButton invertButton, autoButton, refreshButton;
    juce::Label captionLabel, resultLabel, hintLabel;
    std::vector<Measured> measured;
    std::vector<bool> curvesTaken;   // by position in measured: filled in by curvesProvider
    bool bInverted = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (XoverAlignPanel)
};
