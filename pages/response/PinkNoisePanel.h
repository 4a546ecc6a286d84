#pragma once

#include "core/PinkNoiseSource.h"
#include "widgets/DeviceNotice.h"
#include "widgets/InputWatchdog.h"
#include "widgets/PanelActivity.h"
#include "widgets/RunToggle.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <deque>
#include <memory>
#include <vector>

class AudioEngine;
class SpectrumDisplay;

/** The page "pinknoise": a simple analyser driven by the page's own pink
    noise. While running it writes pink noise at its own volume to every
    output and shows the engine's microphone spectrum, live and averaged
    over the last 3, 5 or 10 ticks, with frozen snapshots. It does not touch
    the engine's output, gain, equaliser or crossover. It starts only while
    a device runs and stops once no microphone block has arrived for a
    second, saying why on its status line. */
class PinkNoisePanel : public juce::Component,
                       public juce::Timer,
                       public juce::AudioIODeviceCallback,
                       public PanelActivity
{
public:
    explicit PinkNoisePanel (AudioEngine& engine);
    ~PinkNoisePanel() override;

    void start();
    void toggleRunning();
    void stopActivity() override;
    bool deviceInterrupted (const juce::String& reason) override;
    bool isRunning() const noexcept { return run.isRunning(); }

    /** Stores the last live spectrum as a snapshot and draws it. */
    void takeSnapshot();

    /** One tick on a microphone spectrum (calibrated inside), as the timer
        does with the analyser's latest one. */
    void processSpectrum (std::vector<float> spectrum);

    /** Ticks averaged for an averaging choice id (1 … 4, clamped). */
    static int averageCount (int id) noexcept;

    /** Chart slot and palette index of snapshot n (from 1): the four slots
        2 … 5 in turn, so every snapshot is drawn. */
    static int snapshotSlot (int n) noexcept { return 2 + (n - 1) % 4; }

    void timerCallback() override;
    void audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                           float* const* outputChannelData, int numOutputChannels,
                                           int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override {}

    void paint (juce::Graphics& g) override;
    void resized() override;

    double sampleRate = 48000.0;
    std::atomic<float> gain { 0.1f };
    std::vector<float> average;
    std::deque<std::vector<float>> frames;
    int frameCount = 0;
    std::vector<float> lastLive;
    std::vector<std::vector<float>> snapshots;

    std::unique_ptr<SpectrumDisplay> chart;
    juce::TextButton startButton, snapshotButton;
    juce::Slider volumeSlider;
    juce::Label volumeLabel, statusLabel;
    juce::ComboBox averagingBox;

private:
    AudioEngine& engine;
    PinkNoiseSource pink;
    RunToggle run;
    InputWatchdog inputWatchdog;

public:
    DeviceNotice deviceNotice { engine, &statusLabel };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PinkNoisePanel)
};
