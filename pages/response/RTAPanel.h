#pragma once

#include "pages/response/RtaChart.h"
#include "pages/response/SpectrogramStrip.h"
#include "widgets/DeviceNotice.h"
#include "widgets/InputWatchdog.h"
#include "widgets/PanelActivity.h"
#include "widgets/QualityGauge.h"
#include "widgets/RunToggle.h"
#include "widgets/Segmented.h"
#include "widgets/VYRLookAndFeel.h"
#include "widgets/VerticalScroller.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

class AudioEngine;
class PhaseCoherenceStrip;
class SpectrumDisplay;

/** The page "rta": real-time analyser of the measurement microphone.

    RTA mode listens only: 30 times a second it smooths the microphone
    spectrum, maps it onto the chart's 480-point grid, averages it, rates the
    background noise against the NC curves, compares it with the target and
    scrolls the spectrogram strip. Transfer-function mode plays the engine's
    pink noise and shows the H1 magnitude, the phase and the coherence.

    A run starts only while a device runs and stops once no microphone block
    has arrived for a second; the "다음 단계" card then says why (in both
    modes) until the page starts again or the device returns. The page's
    audio callback is registered while it runs, in both modes: it writes
    silence and counts the microphone's blocks.

    The members are defined by job: RTAPanel.cpp (construction, shell
    inputs, run state, controls), RTAPanelAnalysis.cpp (the spectrum, its
    rating and the comparison with the target) and RTAPanelViews.cpp
    (gauges, advice, layout, drawing). */
class RTAPanel : public juce::Component,
                 public juce::Timer,
                 public juce::AudioIODeviceCallback,
                 public PanelActivity
{
public:
    explicit RTAPanel (AudioEngine& engine);
    ~RTAPanel() override;

    // Shell ----------------------------------------------------------------
    std::function<bool (std::vector<float>& freqs, std::vector<float>& dB)> targetProvider;
    std::function<void (const juce::String& pageId)> onOpenPanel;

    void setTarget (const std::vector<float>& freqs, const std::vector<float>& dB);
    /** Flag first: the offset counts only when calibrated. */
    void setCalibration (bool calibrated, float offsetDb);
    bool isCalibrated() const noexcept          { return calibrated; }
    float getCalibrationOffset() const noexcept { return calOffsetDb; }
    void stopActivity() override;
    bool deviceInterrupted (const juce::String& reason) override;
    bool isRunning() const noexcept             { return run.isRunning(); }

    // Controls -------------------------------------------------------------
    void startMeasurement();
    void modeChanged();
    void smoothingChanged (int index);
    void averagingChanged (int index);
    void rangeChanged();
    void togglePeakHold();
    void clearPeaks();
    void toggleTarget();
    void takeSnapshot (int slot);
    void resetView();
    void calibrateFromInput();
    void referenceSplChanged();
    void ncCurveChanged();
    void openAdviceLink();
    void pullTarget();
    void classifyDeviation (const std::vector<float>& curve);
    /** Classifies the curve the page analyses now (the average while
        averaging), but only while signalAboveNoise: a spectrum that does not
        stand above the noise gives no deviation, rating or advice. */
    void compareWithTarget();
    void clearDeviation();
    void updateAdvice();
    /** Adds a grid curve to the average and recomputes averageCurve. */
    void addToAverage (const std::vector<float>& curve);
    void clearAverage();

    // Spectrum processing (pure) ----------------------------------------------
    /** Fractional-octave power smoothing in place (see smoothOctaveFraction). */
    static void smoothSpectrum (std::vector<float>& spectrumDb, double sampleRate, float fraction);
    /** Power sums of the eight octave bands 63 … 8000 Hz; −120 where a band
        holds no bins. */
    static std::array<float, 8> octaveBandLevels (const std::vector<float>& spectrumDb, double sampleRate);
    /** The spectrum on the 480-point grid; empty for fewer than 4 bins or no rate. */
    static std::vector<float> binsToGrid (const std::vector<float>& spectrumDb, double sampleRate);
    /** A curve resampled onto the grid, linear in log frequency; empty for
        fewer than two points. */
    static std::vector<float> curveToGrid (const std::vector<float>& freqs, const std::vector<float>& dB);

    // Rating ----------------------------------------------------------------
    struct NcRow { int number; std::array<float, 8> levels; };
    static const std::array<NcRow, 11>& ncCurveTable();
    /** First NC row (15 … 65) at or above every band; 99 above NC-65. */
    static int rateNoiseCriterion (const std::array<float, 8>& bands);
    static juce::String signedDbText (float x);
    static juce::String frequencyText (float hz);
    /** The input gauge's colour for a mean input level in dBFS. */
    static juce::uint32 inputLevelColour (float levelDb);
    /** The colours of a rating: good, doubtful, bad. */
    static constexpr juce::uint32 green = VYRLookAndFeel::switchOn, orange = VYRLookAndFeel::caution, red = VYRLookAndFeel::alert;

    // Framework -------------------------------------------------------------
    void timerCallback() override;
    void audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                           float* const* outputChannelData, int numOutputChannels,
                                           int numSamples, const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override;
    void visibilityChanged() override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    // State -----------------------------------------------------------------
    struct Deviation
    {
        bool hasDeviation = false;
        float rmsDeviationDb = 0.0f;
        bool hasLargest = false;
        float largestFreqHz = 0.0f;
        float largestDeviationDb = 0.0f;
        float largestWidthOct = 0.0f;
        juce::String deviationLabel;
    };
    struct Advice
    {
        juce::String adviceText;
        juce::String advicePageId;
    };

    AudioEngine& engine;
    bool transferMode = false, peakHold = false, showTarget = true;
    double sampleRate = 48000.0;
    float smoothingFraction = 1.0f / 6.0f;
    bool averagingOn = false;
    int maxAverageFrames = 150;
    /** "5초" keeps its last maxAverageFrames curves and a running sum; "누적"
        keeps only the running sum of every curve since the last clear. */
    std::deque<std::vector<float>> averageFrames;
    std::vector<double> averageSum;
    long long averageCount = 0;
    std::vector<float> averageCurve;
    bool calibrated = false;
    float calOffsetDb = 0.0f;
    float inputLevelDb = -120.0f;
    std::deque<float> levelHistory;
    float meanLevelDb = -120.0f;
    float quietestLevelDb = -120.0f;
    bool haveQuietest = false;
    /** The page's own signal-to-noise reading (meanLevelDb − quietestLevelDb)
        is at least minSignalToNoiseDb, where its gauge leaves the red zone.
        Room noise alone reads about 0 dB; below the limit the spectrum is
        not compared with the target, so no deviation is taken for the car's. */
    bool signalAboveNoise = false;
    static constexpr float minSignalToNoiseDb = 15.0f;
    std::vector<float> spectrumBins, currentCurve, targetCurve;
    std::array<float, 8> bandLevels {};
    int ncRating = -1;
    Deviation deviation;
    Advice advice;
    /** When the latest spectrum (or transfer function) came; none before
        the first. readingsStale: the run stopped with its readings on screen
        (the chart, the result card, the target gauge); they stay, grey and
        labelled with that time, until a new reading comes. */
    juce::Time lastReadingAt;
    bool readingsStale = false;

    RtaChart chart;
    SpectrogramStrip strip;
    QualityGauge snrGauge, inputGauge, targetGauge;
    juce::TextButton adviceLink;
    juce::Label hint;
    juce::ComboBox modeBox;
    juce::TextButton startButton;
    RunToggle run;
    Segmented smoothing, averaging;
    juce::ComboBox rangeBox;
    juce::TextButton peakButton, targetButton, snapshotA, snapshotB, resetButton, clearPeaksButton;
    juce::Slider referenceSlider;
    juce::Label referenceLabel, calibrationStatus;
    juce::TextButton calibrateButton;
    juce::ComboBox ncBox;
    juce::Label ncStatus;
    std::unique_ptr<SpectrumDisplay> transferChart;
    std::unique_ptr<PhaseCoherenceStrip> phaseStrip;

    juce::Rectangle<int> firstRow, qualityCard, resultCard, nextCard;   // the cards in cardsScroller's content
    std::vector<int> separators;
    /** The column of cards, which scrolls where the page is too short for
        all of it; it holds the gauges, the hint and the advice link. */
    VerticalScroller cardsScroller;

private:
    void drawCard (juce::Graphics&, juce::Rectangle<int> card, const juce::String& title) const;
    void paintCards (juce::Graphics& g);
    /** Whether the result card shows its note on the largest difference. */
    bool showsNote() const;
    /** The column's height for all three cards, the note's room included
        while there is one. */
    int cardsHeight() const;
    bool noteLaidOut = false;   // the layout gave the result card room for a note
    void drawTile (juce::Graphics&, juce::Rectangle<int> tile, const juce::String& value, juce::uint32 valueColour,
                   const juce::String& caption) const;
    void drawResultRow (juce::Graphics&, juce::Rectangle<int> row, const juce::String& label, const juce::String& value,
                        juce::uint32 valueColour) const;
    void tickRta();
    void tickTransfer();
    /** A new reading came: it is current. */
    void markReadingsCurrent();
    /** The run stopped: what it read stays, marked as an earlier reading. */
    void markReadingsStale();
    std::vector<juce::Component*> rtaOnlyComponents();

    std::vector<float> scratchSpectrum;
    std::vector<double> scratchPrefix;
    InputWatchdog inputWatchdog;

public:
    /** Why the page could not start or stopped, shown as the next step. */
    DeviceNotice deviceNotice { engine, nullptr };

private:

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RTAPanel)
};
