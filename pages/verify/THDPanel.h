#pragma once

#include "core/HarmonicAverage.h"
#include "pages/verify/THDBarDisplay.h"
#include "pages/verify/THDResult.h"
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

/** The page "thd": a steady sine (THD) or SMPTE two-tone (IMD) on every
    output; twice a second the last half second of the microphone is analysed
    into harmonic or sideband bars and a readout line.

    Each start (and each restart of the device) first records half a second
    of the microphone with the outputs silent: the background. A tone counts
    only where it stands above what its band held there, so the car's mains
    hum at the tone's frequency gives no figure. */
class THDPanel : public DeviceToolPage
{
public:
    explicit THDPanel (AudioEngine& engine);
    ~THDPanel() override;

    void resized() override;
    void timerCallback() override;
    void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs,
                                           float* const* outputs, int numOutputs, int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void stopActivity() override;
    bool deviceInterrupted (const juce::String& reason) override;

    /** Harmonics 2 … 10 of f1 in one block, judged against the noise around
        them and against `background` (the microphone with nothing played, as
        long as `block`; another length: no figure; empty: none) by
        HarmonicAverage: a harmonic that does not stand out of the noise, or
        lies on a partial of the car's hum, is under the noise (0 %, not
        counted), and the reading says what the figure is worth (a figure, a
        range, a bound, or why there is none). No reference when the tone does
        not stand clearly above the noise around it and clear of the
        background. The page itself averages its blocks (HarmonicAverage). */
    static THDResult analyseTHD (const std::vector<float>& block, float f1, double sampleRate,
                                 const std::vector<float>& background = {});

    /** The page's result for a THD reading: one product per harmonic (one
        that does not count is under the noise, 0 %), the total of those
        that count, and the reading itself. */
    static THDResult resultOf (const ThdReading& reading);

    /** SMPTE sidebands f1 ± k·f2, k = 1 … 4, relative to the high tone f1. A
        sideband whose band overlaps the band of the low tone or of the high
        tone counts 0: it would measure the tone itself. The high tone and
        each sideband are judged against the background as in analyseTHD (a
        pair none of whose measured sidebands stands clear of it is under the
        noise). No reference when the high tone does not stand clearly above
        the noise around it and the background. */
    static THDResult analyseIMD (const std::vector<float>& block, float f1, float f2, double sampleRate,
                                 const std::vector<float>& background = {});

    /** The readout line for a result. THD: the reading's own line
        (ThdReading::text; a result made by hand: "THD = 0.123%  |  -58.2 dB"
        from its total). IMD: "IMD(SMPTE) = 0.123%  |  -58.2 dB" (and
        "  |  잡음 이하 2개 제외" when products were under the noise) or, with
        no reference, no figure and "신호가 없습니다 — 출력 연결을
        확인하세요". */
    static juce::String readoutText (const THDResult& result, bool imd);

    /** Peak amplitude of the level box's id (clamped to 1 … 4). */
    static float levelForId (int id) noexcept;

    // Controls, visible to tests.
    juce::ComboBox modeBox, levelBox;
    juce::Slider firstSlider, secondSlider;
    juce::Label firstLabel, secondLabel, readoutLabel;
    juce::TextButton startButton;

    THDBarDisplay& getBars() noexcept { return *bars; }
    bool isRunning() const noexcept { return run.isRunning(); }
    double getSampleRate() const noexcept { return sampleRate.load(); }

private:
    /** Starts the tone and the capture; without a device the button stays
        "시작" and the readout line names what is missing. */
    void start();

    AudioEngine& engine;
    std::unique_ptr<THDBarDisplay> bars;

    RunToggle run;
    DeviceNotice notice { engine, &readoutLabel, juce::String() };
    InputWatchdog inputWatchdog;
    std::atomic<int> mode { 0 };
    std::atomic<float> f1 { 1000.0f }, f2 { 60.0f };
    std::atomic<float> level { 0.25f };
    float phase1 = 0.0f, phase2 = 0.0f;
    std::atomic<double> sampleRate { 48000.0 };

    std::vector<float> ring;
    int writePos = 0, filled = 0;
    std::mutex captureLock;

    // While set the outputs stay silent and the capture is the background;
    // the timer takes it once half a second is in (message thread only
    // reads `background`).
    std::atomic<bool> recordingBackground { true };
    std::vector<float> background;

    // The THD's average over the blocks since the background, or since the
    // tone's frequency or level last changed (message thread only).
    std::unique_ptr<HarmonicAverage> average;
    float averageLevel = 0.0f;
    double averageRate = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (THDPanel)
};
