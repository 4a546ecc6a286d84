#pragma once

#include "widgets/CallbackRegistration.h"
#include "widgets/DeviceNotice.h"
#include "widgets/InputWatchdog.h"
#include "widgets/PanelActivity.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

class AudioEngine;

/** The page "spectrogram": the microphone spectrum scrolling from right
    (now) to left, 20 Hz at the bottom to 20 kHz at the top, coloured
    relative to a reference that jumps up to the loudest recent level and
    falls by 1 dB per second. Reads the engine's microphone analyser on a
    50 ms timer; its button plays the engine's pink noise.

    Neither starts without a running device. While the picture runs, the
    page's audio callback writes silence and counts the microphone's blocks:
    a second without one stops it, and the status line says why. */
class SpectrogramPanel : public juce::Component,
                         public juce::Timer,
                         public juce::AudioIODeviceCallback,
                         public PanelActivity
{
public:
    static constexpr int imageWidth = 480, imageHeight = 200;

    explicit SpectrogramPanel (AudioEngine& engine);
    ~SpectrogramPanel() override;

    void start();
    void stopActivity() override;
    bool deviceInterrupted (const juce::String& reason) override;
    void togglePink();
    bool isRunning() const noexcept { return isTimerRunning(); }

    /** Dark picture, reference back to −60 dB. */
    void clearImage();

    /** Adds one column from the analyser's latest spectrum, if there is one. */
    void pushColumn();
    /** Adds one column from a spectrum of bins 0 … n − 1 at k · fs / (2 (n − 1)). */
    void pushColumn (const std::vector<float>& spectrum, double fs);

    /** The open device's rate, 48000 without a device. */
    double deviceSampleRate() const;

    /** Frequency of image row i: 20 · 1000^(1 − i/199) Hz. */
    static float spectrogramRowFrequency (int row) noexcept;
    /** The five-stop colour scale: v < 0 stop 0, v ≥ 1 stop 4. */
    static juce::Colour spectrogramColour (float v) noexcept;

    void timerCallback() override;
    void audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                           float* const* outputChannelData, int numOutputChannels,
                                           int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice*) override {}
    void audioDeviceStopped() override {}
    void paint (juce::Graphics& g) override;
    void resized() override;

    juce::Image image;
    float peakDb = -60.0f;
    bool pinkPlaying = false;
    int columnCount = 0;      // columns added since construction

    juce::TextButton startButton, stopButton, clearButton, pinkButton;
    juce::Label statusLabel, noteLabel;

private:
    AudioEngine& engine;
    std::vector<float> latest;
    CallbackRegistration callback;
    InputWatchdog inputWatchdog;

public:
    DeviceNotice deviceNotice { engine, &statusLabel };

private:

    juce::Rectangle<int> chartArea() const;
    void stopPink();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpectrogramPanel)
};
