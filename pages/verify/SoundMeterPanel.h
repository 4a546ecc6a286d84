#pragma once

#include "core/TransferFunctionEngine.h"
#include "core/WeightingFilter.h"
#include "pages/verify/SMChart.h"
#include "widgets/DeviceNotice.h"
#include "widgets/InputWatchdog.h"
#include "widgets/PanelActivity.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

class AudioEngine;

/** The page "soundmeter": a Z, A or C weighted sound level meter (RMS of the
    last 50 ms) that runs from start-up in the background, and a dual-channel
    response analysis: its own pink noise drives the amplifier, its own
    TransferFunctionEngine compares the microphone with the generated signal
    (or a loopback input), and up to three charts show impulse, magnitude,
    phase, coherence, group delay, the microphone spectrum or a spectrogram,
    with named, coloured saved traces listed in the right column.

    Threads: the audio callback runs the generator, the weighting into the
    level ring and the analyser feed; everything else runs on the message
    thread (66 ms timer). Values the two share are atomics.

    The members are defined in SoundMeterPanel.cpp (construction, controls,
    layout), SoundMeterPanelAudio.cpp (the audio callback),
    SoundMeterPanelAnalysis.cpp (level, spectrum and analysis result) and
    SoundMeterPanelTraces.cpp (the charts' traces and the source list). */
class SoundMeterPanel : public juce::Component,
                        public juce::Timer,
                        public juce::AudioIODeviceCallback,
                        public PanelActivity
{
public:
    /** One frozen analysis result. */
    struct SavedTrace
    {
        std::vector<float> impulse;      // gated impulse, peak 1
        std::vector<float> magnitude;    // dB per bin
        std::vector<float> phase;        // degrees per bin
        std::vector<float> coherence;    // 0 … 1 per bin
        std::vector<float> groupDelay;   // ms per bin
        float delayMs = 0.0f;
        float peakIndex = 0.0f;
        double sampleRate = 48000.0;
        juce::uint32 colour = 0;
        juce::String name;
        bool visible = true;
    };

    /** One row of the source list (the live measurement or a saved trace). */
    struct SourceRow : public juce::Component
    {
        juce::TextButton swatch, showToggle, deleteButton { "x" };
        juce::Label nameLabel, infoLabel;
        bool isLive = false;
        int index = -1;   // saved trace index, −1 for the live row
    };

    static constexpr int ringSize = 65536;
    static constexpr float calibratorDb = 94.0f;
    static constexpr float silenceThresholdDb = -80.0f;

    explicit SoundMeterPanel (AudioEngine& engine);
    ~SoundMeterPanel() override;

    /** The offset becomes offsetDb when calibrated, else 0: both the level
        offset and the magnitude offset. */
    void setCalibration (float offsetDb, bool calibrated);

    /** The level offset (dB added to every level reading). */
    float getCalibrationOffset() const noexcept { return levelOffset; }

    /** The level the meter last read, offset included (0 until the first
        reading); the shell reads it as the background-noise level. */
    float currentLevelDb = 0.0f;

    /** When the meter last read its level while running (none before).
        Once it stops, the reading stays on screen grey, and the status line
        says when it was read (unless it says why the meter stopped). */
    juce::Time lastReadingAt;
    bool isReadingStale() const noexcept { return readingStale; }

    /** Starts the meter; without a device it stays stopped ("시작") and the
        status line names what is missing. The start at construction that
        finds no device is made again when a device runs, unless the meter
        was stopped (or the page left) before. */
    void startMeasurement();
    void stopActivity() override;
    bool deviceInterrupted (const juce::String& reason) override;

    /** "보정...": with a 94 dB calibrator on the microphone, sets the offsets
        so that the reading becomes 94. Refused (offsets unchanged, a message
        box) when no input has arrived since the start or the reading without
        offset is below −80 dBFS; returns whether it calibrated. */
    bool calibrate();

    /** Freezes the current analysis result as a saved trace. */
    void saveTrace();
    void rebuildSourceRows();

    /** Fills the "M:" and "R:" boxes from the current device's inputs. */
    void refillInputBoxes();

    // Pure helpers ----------------------------------------------------------
    /** Power average over 1/p octave around every bin (bin 0 takes bin 1). */
    static void smoothMagnitude (std::vector<float>& dB, int pointsPerOctave);
    /** Impulse kept after the peak for a frame order at a rate (ms). */
    static float impulsePostMsFor (int fftOrder, double sampleRate);
    /** A typed dB field: one plain number (NumberEntry::parse), optionally
        followed by its unit "dB", clamped to ±40; nothing for other text. */
    static std::optional<float> parseDbText (const juce::String& typed);
    /** The engine settings the page's boxes ask for. */
    TransferFunctionConfig analyserSettings() const;

    // Component / Timer / audio --------------------------------------------
    void paint (juce::Graphics& g) override;
    void resized() override;
    void visibilityChanged() override;
    void parentSizeChanged() override;
    void timerCallback() override;
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override {}
    void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs,
                                           float* const* outputs, int numOutputs, int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override;

    // State, for the shell and tests ---------------------------------------
    bool isRunning() const noexcept { return running; }
    bool isGeneratorOn() const noexcept { return generatorOn.load (std::memory_order_relaxed); }
    double getSampleRate() const noexcept { return sampleRate.load(); }
    float getMagnitudeOffset() const noexcept { return magnitudeOffset; }
    float getReferenceGainDb() const noexcept { return referenceGainDb; }
    float getDelayReference() const noexcept { return delayReference; }
    int getWeighting() const noexcept { return weighting.load(); }
    int getVisibleChartCount() const noexcept { return visibleCharts; }
    SMChart& getChart (int i) noexcept { return *charts[(size_t) juce::jlimit (0, 2, i)]; }
    const std::vector<SavedTrace>& getSavedTraces() const noexcept { return savedTraces; }
    const std::vector<std::unique_ptr<SourceRow>>& getRows() const noexcept { return rows; }
    juce::Component& getRowsContent() noexcept { return rowsContent; }
    TransferFunctionEngine& getAnalyser() noexcept { return *analyser; }
    const std::vector<float>& getSpectrum() const noexcept { return spectrum; }
    const std::vector<float>& getMagnitude() const noexcept { return magnitude; }
    const std::vector<float>& getImpulse() const noexcept { return impulse; }
    const WeightingFilter& getFilter (int kind) const noexcept { return filters[juce::jlimit (0, 2, kind)]; }

    // Controls, visible to tests -------------------------------------------
    juce::ComboBox chartCountBox;
    juce::ToggleButton generatorToggle;
    juce::Label generatorCaption;
    juce::ComboBox outputBox;
    juce::Viewport rowsViewport;
    juce::ComboBox averagingModeBox, averagingAmountBox;
    juce::TextButton calibrateButton;
    juce::ComboBox weightingBox;
    juce::TextButton magnitudeMinus { "-" }, magnitudePlus { "+" };
    juce::Label magnitudeField;
    juce::TextButton referenceMinus { "-" }, referencePlus { "+" };
    juce::Label referenceField;
    juce::Label levelLabel;
    juce::TextButton delayButton;
    juce::Label driftLabel;
    juce::ComboBox fftSizeBox, windowBox, smoothingBox;
    juce::ComboBox measurementInputBox, referenceInputBox;
    juce::TextButton referenceToggle;
    juce::TextButton saveButton;
    juce::TextButton startButton;
    juce::Label statusLabel;          // why the meter does not run

private:
    // The constructor's steps, in the order it takes them.
    /** The three charts and the box that chooses how many of them show. */
    void buildCharts();
    /** The generator's switch, its level caption and the output it plays on. */
    void buildGeneratorControls();
    /** The scrolling list of sources beside the charts. */
    void buildSourceRowsView();
    /** How the spectrum is averaged: the mode and the amount. */
    void buildAveragingBoxes();
    /** The calibration button and the frequency weighting. */
    void buildCalibrationControls();
    /** The magnitude offset and the reference gain: a typed field between − and +. */
    void buildOffsetFields();
    /** The level, the delay (a button that takes the delay reference) and the drift. */
    void buildReadouts();
    /** The FFT size, the window and the smoothing. */
    void buildAnalysisBoxes();
    /** The measurement and reference inputs, and the loopback reference switch. */
    void buildInputBoxes();
    /** Saving the trace, starting and stopping, and the status line. */
    void buildRunControls();

    void layOut();
    void readLevel();
    float ringRmsDb() const;
    void averageSpectrum();
    void takeAnalysisResult();
    void feedCharts();
    void setMagnitudeOffset (float db);
    void setReferenceGain (float db);
    void toggleDelayReference();
    void addSourceRow (bool live, int index, const juce::String& name, juce::uint32 colour,
                       const juce::String& info, int y, int width);
    void fillPink (float* out, int n) noexcept;
    void showGeneratorOutput();

    AudioEngine& engine;
    std::unique_ptr<juce::LookAndFeel> compactLook;
    std::unique_ptr<SMChart> charts[3];
    int visibleCharts = 3;

    std::atomic<int> generatorOutput { -1 };
    juce::Component rowsContent;
    std::vector<std::unique_ptr<SourceRow>> rows;
    std::vector<SavedTrace> savedTraces;
    int nextColourIndex = 0;

    std::atomic<int> referenceInput { 1 };           // device input (from 0)
    std::vector<int> measurementInputs, referenceInputs;   // device input of each box entry, by id − 1
    std::atomic<bool> loopbackReference { false };

    bool running = false;
    std::atomic<bool> generatorOn { false };
    std::atomic<double> sampleRate { 48000.0 };

    juce::Random random;
    double pink[7] = {};
    float generatorLevel = 0.18f;

    static constexpr int ringMask = ringSize - 1;
    std::unique_ptr<std::atomic<float>[]> ring;
    std::atomic<int> writeIndex { 0 };
    std::atomic<bool> inputArrived { false };   // a microphone block since the start
    float levelOffset = 0.0f;

    WeightingFilter filters[3];
    std::atomic<int> weighting { 1 };
    bool showLive = true;
    std::vector<float> generatorBlock;

    float level = 0.0f;
    float magnitudeOffset = 0.0f;
    float referenceGainDb = 0.0f;
    std::atomic<float> referenceGain { 1.0f };
    std::vector<float> referenceScratch;

    std::unique_ptr<TransferFunctionEngine> analyser;
    float delayReference = -1.0f;

    std::vector<float> spectrum, magnitude, phase, coherence, groupDelay, impulse;
    float delayMs = 0.0f, impulsePeakIndex = 0.0f;
    std::vector<float> lowPassState;
    std::deque<std::vector<float>> fifoHistory;
    std::vector<float> micScratch;

    bool readingStale = false;        // the level shown is a stopped run's
    InputWatchdog inputWatchdog;      // armed while the meter runs
    DeviceNotice notice { engine, &statusLabel, juce::String() };
    bool startWithDevice = false;     // the start at construction found no device
    juce::String outputRefusal;       // the status line's word on an output the generator cannot play on

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SoundMeterPanel)
};
