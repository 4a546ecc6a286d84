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
#include <functional>
#include <memory>

class AudioEngine;
class ReferenceLevels;

/** The page "reflevel": output reference level and microphone calibration.

    It plays the engine's pink noise at the output reference (flat: the
    engine's EQ and crossover preview are off while it plays), meters the
    microphone over half a second, advises on the head-unit volume and the
    interface's input gain, turns a calibrator reading into the microphone's
    dBFS-to-SPL offset and announces that offset to the shell. It also loads
    and removes the microphone's frequency-response file (MicCalibration).
    Every value lives in ReferenceLevels and is saved on each change.

    Its audio callback is registered with the engine's device manager exactly
    while the reference or the microphone monitor runs. Neither starts
    without a running device, and both stop when the device delivers no
    block for a second; the status line says why. */
class ReferenceLevelPanel : public juce::Component,
                            public juce::Timer,
                            public juce::AudioIODeviceCallback,
                            public PanelActivity
{
public:
    explicit ReferenceLevelPanel (AudioEngine& engine);
    ~ReferenceLevelPanel() override;

    /** Called with the reference levels' calibration offset and flag after
        the page changed them. */
    std::function<void (float offsetDb, bool calibrated)> onCalibrationChanged;

    /** Plays pink noise at the output reference level, with the engine's EQ
        and crossover preview off until it stops. */
    void startReference();
    void startMonitor();
    void stopReference();
    void toggleReference();
    void toggleMonitor();

    bool isRunning() const noexcept { return referenceRun.isRunning(); }
    bool isMonitorRunning() const noexcept { return monitorRun.isRunning(); }
    bool isAudioActive() const noexcept { return callback.isAdded(); }

    void calibrate();
    void clearCalibration();
    void restoreDefaults();

    /** Loads a microphone calibration file; a file without a path (a
        cancelled dialog) changes nothing. */
    void loadCalibrationFile (const juce::File& file);
    void loadCalibrationFile (const juce::FileChooser& chooser);
    void chooseCalibrationFile();
    void removeCalibrationFile();

    /** Says on the status line that a changed value could not be saved and
        lasts only for this run. */
    void showSettingsNotSaved();

    /** Says on the status line that the stored calibration file could not
        be read at start (reason: the reader's text), that this run measures
        without it and that the next start reads it again. The file line
        names the file while it stays unread. */
    void showStoredCalibrationUnread (const juce::String& reason);

    /** Linear engine gain that plays the engine's pink noise at levelDbfs RMS
        (0 more than 100 dB below the noise's own level). */
    static float referenceGain (float levelDbfs);

    /** The page's four areas: header, output card, microphone card, bottom bar. */
    struct Layout
    {
        juce::Rectangle<int> header, outputCard, micCard, bottomBar;
    };
    static Layout computeLayout (int width, int height);

    /** The output reference is high enough for the noise's peaks to clip. */
    bool showsHeadroomWarning() const { return outputRefSlider.getValue() > -12.0; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void stopActivity() override;
    bool deviceInterrupted (const juce::String& reason) override;

    void timerCallback() override;
    void audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                           float* const* outputChannelData, int numOutputChannels,
                                           int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override {}

    // Controls and the labels the page writes.
    juce::Label intro;
    juce::Label outputHeading, targetHeading, calibratorHeading, fileHeading, inputTargetHeading;
    juce::Slider outputRefSlider, targetSplSlider, calibratorSlider, inputTargetSlider;
    juce::TextButton referenceButton, monitorButton, calibrateButton, clearButton;
    juce::TextButton loadButton, removeButton, defaultsButton;
    juce::ComboBox calibratorPresetBox;
    juce::Label referenceStatus, usage, inputReadout, calibrationStatus, fileInfo, inputAdvice, statusLine;
    std::unique_ptr<juce::FileChooser> fileChooser;
    juce::Rectangle<int> meterBounds;

    // Meter values shared with the audio thread.
    std::atomic<float> inputRmsDb { -120.0f };
    std::atomic<float> inputPeakDb { -120.0f };
    std::atomic<bool> inputClipped { false };

private:
    /** Saves the reference levels; a failed write is said on the status line. */
    void saveLevels();
    void setOutputReference();
    void setTargetSpl();
    void selectCalibratorPreset();
    void setCalibratorLevel();
    void setInputTarget();
    void updateAudioState();
    void notifyCalibrationChanged();
    /** Saves the reference levels after the calibration changed, shows it
        and announces it, and says doneText on the status line (or that it
        could not be saved). */
    void saveCalibration (const juce::String& doneText);
    void refreshCalibrationStatus();
    void refreshCalibrationFile();
    void paintCard (juce::Graphics& g, juce::Rectangle<int> card, const juce::String& title,
                    const juce::String& subtitle);

    AudioEngine& engine;
    ReferenceLevels* levels;

    RunToggle referenceRun;
    bool referenceHasPlayed = false;   // the status says "stopped" only after a stop
    FlatNoisePlayback referenceNoise;
    RunToggle monitorRun;
    InputLevelMeter inputMeter { 0.5 };
    CallbackRegistration callback;
    InputWatchdog inputWatchdog;

public:
    DeviceNotice deviceNotice { engine, &statusLine };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReferenceLevelPanel)
};
