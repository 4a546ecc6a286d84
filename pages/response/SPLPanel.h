#pragma once

#include "widgets/CallbackRegistration.h"
#include "widgets/DeviceNotice.h"
#include "widgets/FlatNoisePlayback.h"
#include "widgets/InputLevelMeter.h"
#include "widgets/InputWatchdog.h"
#include "widgets/PanelActivity.h"
#include "widgets/RunToggle.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>
#include <vector>

class AudioEngine;
class SpectrumDisplay;
class HarmanGaugeComponent;

/** The page "spl": plays the engine's pink noise, shows the broadband level
    in dB SPL, the averaged spectrum against the applied target and its
    Harman score (from the microphone, or from the engine's transfer function
    in transfer mode).

    The microphone level is a rectangular one-second RMS kept in a ring that
    is sized when the device starts; the audio callback only writes silence
    and pushes into that ring. A run starts only while a device runs and
    stops once no microphone block has arrived for a second; the status line
    says why.

    A score is given only while the microphone hears the noise played: the
    engine's transfer function (noise played against microphone) runs for
    the whole run, averaged as checkPlayedNoise expects, and each of its
    results is judged by that check. Until the first judgement, and while
    the noise is not heard (an output that reaches no loudspeaker, an
    amplifier that is off), the gauge, the score and the target curve show
    nothing and the status line says why: a microphone that hears only the
    car's noise, hum or a voice would otherwise score those. A unit that
    plays only a part of the band (a subwoofer, a tweeter) is heard by the
    coherence in the band where it plays. */
class SPLPanel : public juce::Component,
                 public juce::Timer,
                 public juce::AudioIODeviceCallback,
                 public PanelActivity
{
public:
    explicit SPLPanel (AudioEngine& engine);
    ~SPLPanel() override;

    /** The microphone offset that turns dBFS into dB SPL, and whether it is
        calibrated (offset first). */
    void setCalibration (float offsetDb, bool calibrated);

    bool isCalibrated() const noexcept          { return calibrated; }
    float getCalibrationOffset() const noexcept { return calOffsetDb; }

    /** Copies the applied target curve (Hz, dB); the next tick uses it. */
    void setTarget (const std::vector<float>& freqs, const std::vector<float>& dB);

    /** The applied target curve, overwritten by the shell on every apply. */
    std::vector<float> targetFreqs, targetDb;

    void start();
    void toggleRunning();
    void stopActivity() override;
    bool deviceInterrupted (const juce::String& reason) override;
    bool isRunning() const noexcept { return run.isRunning(); }

    /** Stores a calibration offset from the current level; refused (with a
        hint, nothing changed) unless running with at least -80 dBFS. */
    void calibrate();
    void fitTargetLevel();
    void setTransferMode (bool on);
    void setSmoothingId (int id);

    /** Score of a spectrum on the device's bin grid against the applied
        target (or the default one when none is applied). */
    float calcHarmanScore (const std::vector<float>& spectrum) const;

    /** The default target: 0 dB up to 2 kHz, then -3 dB per octave. */
    static float defaultTargetDb (float hz);

    /** Whether the microphone hears the noise the page plays, by the latest
        result of the engine's transfer function (checkPlayedNoise). */
    enum class NoiseHeard
    {
        notYetJudged,   // no result since the start
        heard,
        notHeard
    };

    /** The status line while the noise is not heard, and before the first
        judgement of a run. */
    static juce::String noiseUnheardText();
    static juce::String judgingNoiseText();

    /** One tick on a given level and spectrum, exactly as the timer does it
        after reading the device and judging the noise into playedNoise
        (tests drive this with synthetic data). */
    void processTick (float levelDbfs, std::vector<float> spectrum);

    void timerCallback() override;
    void audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                           float* const* outputChannelData, int numOutputChannels,
                                           int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override {}

    void paint (juce::Graphics& g) override;
    void resized() override;

    bool transferMode = false;
    float smoothingOctaves = 1.0f / 6.0f;
    float calOffsetDb = 0.0f;
    float micDbfs = -120.0f;
    float score = 0.0f;
    NoiseHeard playedNoise = NoiseHeard::notYetJudged;
    /** When the latest level or spectrum was read (none before the first).
        readingsStale: the run stopped with them on screen; the readout, the
        gauge and the spectrum stay, grey, and the status line says when
        they were read, until a new reading comes. */
    juce::Time lastReadingAt;
    bool readingsStale = false;

    /** The readout of a level: in dB SPL with the dBFS beside it when
        calibrated, in dBFS alone otherwise. */
    static juce::String readoutText (float levelDbfs, float offsetDb, bool calibrated);

    /** Lowest and highest target level: the chart's whole dB range, so that
        the automatic fit and "맞춤" land on the measured 1 kHz level. */
    static constexpr double targetLevelMin = -90.0, targetLevelMax = 15.0;
    double sampleRate = 48000.0;
    std::vector<float> displayDb;
    bool targetLevelTouched = false;

    std::unique_ptr<SpectrumDisplay> chart;
    std::unique_ptr<HarmanGaugeComponent> gauge;

    juce::TextButton startButton, calibrateButton, fitButton, barsButton, transferButton;
    juce::Slider volumeSlider, refSplSlider, targetLevelSlider;
    juce::Label volumeLabel, refSplLabel, calibrationLabel, readoutLabel, targetLevelLabel, statusLabel;
    juce::ComboBox smoothingBox;

private:
    AudioEngine& engine;
    bool calibrated = false;
    RunToggle run;
    FlatNoisePlayback noise;
    InputLevelMeter capture { 1.0 };            // last second of the microphone
    std::atomic<bool> captureHasData { false };
    CallbackRegistration callback;
    InputWatchdog inputWatchdog;
    std::vector<double> smoothScratch;
    float savedTransferAveraging = 0.0f;   // the engine's transfer-function averaging before the run

public:
    DeviceNotice deviceNotice { engine, &statusLabel };

private:

    void setStatus (const juce::String& text, juce::uint32 colour);
    void markReadingsCurrent();
    void markReadingsStale();
    /** The engine's gain for the volume slider's value, and setting it. */
    float volumeGain() const;
    void applyVolume();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SPLPanel)
};
