#pragma once

#include "core/AcousticsResult.h"
#include "core/DropoutCheck.h"
#include "core/PinkNoiseSource.h"
#include "core/TransferFunctionSnapshot.h"
#include "pages/verify/BandRTStrip.h"
#include "pages/verify/DecayChart.h"
#include "widgets/DeviceNotice.h"
#include "widgets/InputWatchdog.h"
#include "widgets/PanelActivity.h"
#include "widgets/RunToggle.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <memory>
#include <optional>
#include <vector>

class AudioEngine;
class TransferFunctionEngine;

/** The page "acoustics": how the cabin reverberates. The page plays its own
    pink noise on every output, analyses noise and microphone with its own
    transfer-function engine and derives EDT, T20, T30, C50, C80, D50, Ts, an
    approximate STI and octave-band T20 from the gated impulse response. */
class AcousticsPanel : public juce::Component,
                       public juce::Timer,
                       public juce::AudioIODeviceCallback,
                       public PanelActivity
{
public:
    explicit AcousticsPanel (AudioEngine& engine);
    ~AcousticsPanel() override;

    /** The last measurement's result; valid after the first analysed result
        that holds the played noise. A result that holds nothing of it (see
        checkPlayedNoise) leaves it as it was. Read by the shell. */
    AcousticsResult lastResult;

    /** The analysis settings the page last handed its analyser. */
    struct AnalysisSettings
    {
        int fftOrder = 14;
        float averaging = 0.95f;
        int minFrames = 20;
        float impulsePreMs = 5.0f;
        float impulsePostMs = 150.0f;
        int window = 0;
    };

    void applyAnalysisSettings();
    const AnalysisSettings& getAnalysisSettings() const noexcept { return settings; }

    /** The post-peak gate for an FFT order, an IR length box id and a rate. */
    static float postPeakGateMs (int fftOrder, int lengthId, double sampleRate);

    /** One analysed result (what the timer does with a new snapshot once
        the device has had time to report a dropout in its frames). A result
        that holds nothing of the played noise shows "--" for every value, an
        empty chart and strip and noiseUnheardText(), and keeps no result. */
    void processSnapshot (const TransferFunctionSnapshot& snapshot);

    /** What the page says while the microphone hears nothing of its noise,
        after a run stopped so (the values shown are the earlier result's
        again), and when a dropout restarted the averaging. */
    static juce::String noiseUnheardText();
    static juce::String earlierResultText();
    static juce::String averagingRestartedText();
    /** What the page says once a run stops (unless it says why, or that the
        values shown are an earlier result's). */
    static juce::String stoppedText();

    /** The STI value's text: the index with two decimals and its grade, or
        "--" while there is none (grade "N/A"). */
    static juce::String stiText (float sti, const char* grade);

    /** Index where the room response begins: the first sample whose square
        reaches 20 dB below the peak's. */
    static int onsetIndex (const std::vector<float>& ir);

    void start();
    void stopActivity() override;
    bool deviceInterrupted (const juce::String& reason) override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;
    void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs,
                                           float* const* outputs, int numOutputs, int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override {}

    DecayChart& getDecayChart() noexcept { return *decayChart; }
    BandRTStrip& getBandStrip() noexcept { return *bandStrip; }
    TransferFunctionEngine& getAnalyser() noexcept { return *analyser; }
    bool isRunning() const noexcept { return run.isRunning(); }
    float getNoiseAmplitude() const noexcept { return noiseAmplitude.load(); }

    juce::ComboBox powerBox, lengthBox;
    juce::TextButton startButton;
    juce::Slider levelSlider;
    juce::Label levelLabel, hintLabel;
    std::array<juce::Label, 8> valueLabels;

private:
    AudioEngine& engine;
    std::unique_ptr<TransferFunctionEngine> analyser;
    std::unique_ptr<DecayChart> decayChart;
    std::unique_ptr<BandRTStrip> bandStrip;
    AnalysisSettings settings;
    RunToggle run;
    std::atomic<double> sampleRate { 48000.0 };
    PinkNoiseSource pink;
    std::vector<float> noiseBlock;
    std::atomic<float> noiseAmplitude { 0.16f };
    int analysisCounter = 0;
    float stiValue = 0.0f;
    const char* stiGrade = "N/A";
    InputWatchdog inputWatchdog;      // armed while the page runs
    DeviceNotice notice;              // on hintLabel, the hint back when it goes

    // The device's dropouts since the averaging (re)started. A snapshot is
    // analysed only once the device would have reported a dropout in its
    // frames; until then it waits here.
    DropoutCheck dropoutCheck;
    std::optional<TransferFunctionSnapshot> waiting;
    double waitingSinceMs = 0.0;

    // What the page showed of its last result while a result that holds
    // nothing of the noise shows "--": shown again when the run stops.
    struct Shown
    {
        std::vector<float> decay;
        double sampleRate = 48000.0;
        std::array<DecayChart::Line, 3> lines;
        std::vector<BandDecay> bands;
        std::array<juce::String, 8> values;
    };
    std::optional<Shown> hidden;

    void showNothingHeard (double sampleRate);
    void showHiddenResult();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AcousticsPanel)
};
