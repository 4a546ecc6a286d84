#pragma once

#include "core/DistortionResult.h"
#include "core/DropoutCheck.h"
#include "core/ExpSweep.h"
#include "pages/verify/DistortionChart.h"
#include "widgets/DeviceNotice.h"
#include "widgets/DeviceToolPage.h"
#include "widgets/InputWatchdog.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class AudioEngine;

/** The page "distortion": one exponential sweep through all outputs or one,
    the microphone recorded for half a second of background before it, the
    sweep and half a second after it, and THD, H2–H5 and Rub&Buzz over
    frequency from the deconvolved response. */
class DistortionPanel : public DeviceToolPage,
                        private juce::AsyncUpdater
{
public:
    explicit DistortionPanel (AudioEngine& engine);
    ~DistortionPanel() override;

    /** The last valid result; it stays until a sweep gives a new one (a
        sweep stopped, refused or without figures leaves it, with the chart,
        summary and table). */
    DistortionResult lastResult;

    /** The output the sweep of lastResult was played on, as the output box
        named it when that sweep started ("출력: 전체", or "출력: " and the
        output number): the result's channel name. Kept with the result, so
        a later choice in the box never renames it. */
    juce::String lastResultChannelName;

    /** Called when a finished sweep has given a valid result (set by the shell). */
    std::function<void()> onResult;

    void startSweep();
    /** The recording is complete: finishSweep() once the device's count of
        lost blocks may be judged. */
    void recordingEnded();
    void finishSweep();
    void updateSummary();

    /** The three-line table of the result at 31.5 … 4000 Hz. */
    static juce::String tableText (const DistortionResult& result);
    static juce::String summaryText (const DistortionResult& result);
    static juce::String statusText (const DistortionResult& result);
    /** The status when a sweep's recording cannot be deconvolved, and when
        its analysis yields no figures. */
    static juce::String failedText();
    static juce::String noResultText();
    /** The status when the microphone's recording holds nothing of the sweep
        played on `output` (−1: all outputs). */
    static juce::String noSweepText (int output);

    static int sweepLengthMs (int durationId) noexcept;
    static float levelForId (int levelId) noexcept;

    void resized() override;
    void timerCallback() override;
    void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs,
                                           float* const* outputs, int numOutputs, int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void stopActivity() override;
    bool deviceInterrupted (const juce::String& reason) override;

    DistortionChart& getChart() noexcept { return *chart; }
    bool isRunning() const noexcept { return running; }
    int getRecordLength() const noexcept { return recordLength; }
    const ExpSweep& getSweep() const noexcept { return sweep; }

    juce::TextButton startButton;
    juce::ComboBox durationBox, levelBox, outputBox;
    juce::Label statusLabel, summaryLabel, tableLabel;

private:
    void handleAsyncUpdate() override { recordingEnded(); }
    /** The height the status line needs at `width` for the longest text it
        may show. */
    int statusHeightFor (int width) const;

    AudioEngine& engine;
    std::unique_ptr<DistortionChart> chart;
    ExpSweep sweep;
    std::vector<float> recording;
    std::atomic<bool> recordingOn { false }, playing { false };
    std::atomic<int> outputIndex { -1 };
    std::atomic<float> level { 0.25f };
    int playPosition = 0;             // negative while the background is recorded
    int backgroundLength = 0;         // samples recorded before the sweep
    int recordLength = 0;
    int sweepOutput = -1;             // the output chosen when the sweep started ...
    juce::String sweepOutputText;     // ... and the box's text for it
    std::mutex captureLock;
    std::atomic<double> sampleRate { 48000.0 };
    bool running = false;
    InputWatchdog inputWatchdog;
    DropoutCheck dropoutCheck;        // over the sweep's recording
    DeviceNotice notice;              // on statusLabel, its hint back when it goes

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DistortionPanel)
};
