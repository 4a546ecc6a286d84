#pragma once

#include "core/EngineFilters.h"
#include "core/Utf8.h"
#include "pages/verify/ScopeDisplay.h"
#include "pages/verify/ScopeRing.h"
#include "widgets/CallbackRegistration.h"
#include "widgets/DeviceNotice.h"
#include "widgets/DeviceToolPage.h"
#include "widgets/InputWatchdog.h"
#include "widgets/RunToggle.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class AudioEngine;

/** The page "scope": a two-channel oscilloscope on device inputs 1 and 2 by
    the device's numbers (1.0 full scale shown as 1 V) with AUTO, NORMAL and
    SINGLE triggering, persistence, a math trace, snapshots and cursors, and
    a ten-waveform signal generator on every output.

    A channel whose input is switched off on the device page shows nothing,
    and the readout line names that input; with channel 1 off, channel 2
    runs freely (there is nothing to trigger on). A channel whose input the
    device does not have shows the generator while it runs. */
class OscilloscopePanel : public DeviceToolPage
{
public:
    explicit OscilloscopePanel (AudioEngine& engine);
    ~OscilloscopePanel() override;

    void resized() override;
    void timerCallback() override;
    void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs,
                                           float* const* outputs, int numOutputs, int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void stopActivity() override;
    bool deviceInterrupted (const juce::String& reason) override;

    /** numSamples generator samples (times the level) into out; advances the
        oscillator, vibrato and noise states. Audio thread. */
    void generateBlock (float* out, int numSamples) noexcept;

    /** The newest rising crossing of level in a that still leaves length
        samples after it (searching from the newest start down), or −1. */
    static int findTriggerIndex (const std::vector<float>& a, int length, float level);

    /** "999Hz", "1.0kHz". */
    static juce::String frequencyText (double hz);

    void stepTimeBase (int step);
    void stepScales (int step);
    void takeSnapshot();
    void clearSnapshots();
    void updateAudioCallback();

    // Controls, in declaration order; visible to tests.
    juce::TextButton ch1Button { "CH1" }, ch2Button { "CH2" }, mathButton { utf8 ("연산") };
    juce::ComboBox mathBox, ch1VoltsBox, ch2VoltsBox;
    juce::Slider ch1Offset, ch2Offset;
    juce::ComboBox timeBox;
    juce::TextButton slowerButton { "<" }, fasterButton { ">" };
    juce::ComboBox triggerModeBox;
    juce::Slider triggerSlider;
    juce::Label triggerLabel;
    juce::TextButton cursorButton { utf8 ("커서") }, persistenceButton { utf8 ("잔상") }, snapButton { utf8 ("스냅") },
        clearSnapButton { utf8 ("스냅 지우기") }, startButton;
    juce::ComboBox waveformBox;
    juce::Slider frequencySlider;
    juce::Label frequencyLabel;
    juce::TextButton vibratoButton { utf8 ("비브라토") }, generatorButton { utf8 ("발생기: 끔") };
    juce::Label readoutLabel;

    ScopeDisplay& getDisplay() noexcept { return *display; }
    bool isRunning() const noexcept { return run.isRunning(); }
    bool isGeneratorOn() const noexcept { return generatorOn.load(); }
    bool isCallbackRegistered() const noexcept { return callback.isAdded(); }
    float getTimePerDivision() const noexcept { return timePerDivision; }
    double getSampleRate() const noexcept { return sampleRate.load(); }
    const std::vector<float>& getLastFrame1() const noexcept { return lastFrame1; }
    const std::vector<float>& getLastFrame2() const noexcept { return lastFrame2; }
    const std::vector<ScopeSnapshot>& getSnapshots() const noexcept { return snapshots; }

    std::atomic<int> waveform { 0 };
    std::atomic<float> level { 0.5f };
    std::atomic<bool> vibratoOn { false };
    std::atomic<float> frequency { 1000.0f };

private:
    /** Starts the capture (run toggle) or the generator; without a device
        either stays off and the readout line names what is missing. */
    void startCapture();
    void switchGenerator (bool on);

    AudioEngine& engine;
    std::unique_ptr<ScopeDisplay> display;

    RunToggle run;
    std::atomic<bool> generatorOn { false };
    float timePerDivision = 10.0f;
    int timeIndex = 5;
    float triggerLevel = 0.0f;
    int triggerMode = 0;
    bool singleTaken = false;

    // Audio-thread state of the generator.
    float vibratoPhase = 0.0f, phase = 0.0f;
    PinkNoiseFilter pink;
    juce::Random noise;
    std::atomic<double> sampleRate { 48000.0 };

    ScopeRing ring1, ring2;
    // Per channel: its input is on the device but switched off, so nothing
    // stands in for it (set where the device starts).
    std::atomic<bool> inputOff[2] { { false }, { false } };
    std::vector<float> generatorBlock;
    CallbackRegistration callback;
    std::mutex ringLock;
    std::vector<ScopeSnapshot> snapshots;
    std::vector<float> lastFrame1, lastFrame2;
    std::vector<float> copy1, copy2;   // the timer's copies, kept to avoid allocating under the lock
    int snapshotCount = 0;
    InputWatchdog inputWatchdog;      // armed while the capture runs
    DeviceNotice notice;              // on readoutLabel, blank when it goes

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OscilloscopePanel)
};
