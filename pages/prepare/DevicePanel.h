#pragma once

#include "core/DeviceManager.h"
#include "widgets/CallbackRegistration.h"
#include "widgets/DeviceNotice.h"
#include "widgets/InputLevelMeter.h"
#include "widgets/InputWatchdog.h"
#include "widgets/PanelActivity.h"
#include "widgets/RunToggle.h"

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>
#include <vector>

class AudioEngine;

/** The page "device": audio device, microphone input channel and loopback
    monitor. The first page shown after start.

    The device settings are the framework's selector on the engine's device
    manager. The microphone choice is a device input number (from 0), kept in
    ReferenceLevels "micInputChannel" and the engine's micInputChannel; the
    box lists the switched-on inputs by their numbers and names, and an
    input chosen before that is now switched off or missing stays chosen,
    marked, with the hint saying so (no other input takes its place). The
    loopback monitor meters one input over a one-second window, either of the
    main device (callback on the engine's manager) or of a second device
    opened on loopbackDeviceManager while the monitor runs. A monitor on the
    main device starts only while a device runs; one whose input stops
    arriving for a second stops and says so on the readout. */
class DevicePanel : public juce::Component,
                    private juce::Timer,
                    public juce::AudioIODeviceCallback,
                    private juce::ChangeListener,
                    public PanelActivity
{
public:
    explicit DevicePanel (AudioEngine& engine);
    ~DevicePanel() override;

    /** Saves the chosen microphone channel as "micInputChannel" and gives it
        to the engine. */
    void storeMicChannel();

    /** The microphone-channel choice: the selected id of micChannelBox
        (its position in the list, from 1); 0 when nothing is selected. */
    int micChannelChoice = 0;

    /** The device input (from 0) of each entry of micChannelBox, by id − 1. */
    std::vector<int> micInputs;

    /** Rebuilds the microphone list from the open device's active inputs. */
    void refreshInputChannels();

    /** Shows on the hint why the chosen input records nothing (empty: the
        hint's own text). */
    void showMicProblem (const juce::String& problem);

    void setLoopbackEnabled (bool enabled);
    void setLoopbackChannel();
    void toggleLoopbackMonitor();
    void startLoopbackMonitor();
    void stopLoopbackMonitor();
    void restartLoopbackMonitor();

    bool isMonitoring() const noexcept { return loopbackRun.isRunning(); }
    bool isUsingLoopbackDevice() const noexcept { return loopbackDeviceCallback.isAdded(); }

    /** Colour and filled fraction of the loopback level bar for a level. */
    static juce::Colour meterColour (float levelDb);
    static float meterFraction (float levelDb);

    /** The microphone list's entry texts for a device's input names and
        active inputs ("2: 입력 2", ...), in device order. */
    static juce::StringArray inputEntries (const juce::StringArray& names, const juce::BigInteger& active);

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
    void audioDeviceError (const juce::String& message) override;

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    AudioEngine& engine;

public:
    std::unique_ptr<juce::AudioDeviceSelectorComponent> deviceSelector;
    /** Scrolls the device selector when its rows need more height than the
        page leaves above the cards. */
    juce::Viewport selectorViewport;
    /** What to do when no audio device is open (start a JACK server), shown
        above the device selector exactly while none is. */
    juce::Label noDeviceNotice;
    juce::ComboBox micChannelBox;
    juce::Label micChannelLabel, micHint;
    juce::Rectangle<int> micCard, noticeCard;

    juce::ToggleButton loopbackToggle;
    juce::ComboBox loopbackDeviceBox, loopbackChannelBox;
    juce::TextButton loopbackButton;
    juce::Label loopbackHint, loopbackReadout;

    bool loopbackEnabled = false;
    std::atomic<int> loopbackChannel { 0 };

private:
    RunToggle loopbackRun;

public:
    DeviceManager loopbackDeviceManager;
    InputLevelMeter loopbackMeter { 1.0 };

private:
    /** The monitor's callback on the main device or on the loopback device. */
    CallbackRegistration mainDeviceCallback, loopbackDeviceCallback;
    InputWatchdog inputWatchdog;

public:
    /** Why the monitor could not start or stopped, on the readout. */
    DeviceNotice deviceNotice;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DevicePanel)
};
