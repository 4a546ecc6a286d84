#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class AudioEngine;

/** A page's line about its audio device: that none is there to start with,
    that it went away or restarted under the page, or that no input arrives.

    show() puts the sentence on the page's status line. It goes again when
    the page calls clear() (as it does on every start) or, for a sentence
    said while no device ran, as soon as a device runs again: a page never
    keeps blaming a device that is back. The notice also hears every change
    of the engine's device (opened, closed, other channels) and passes it on
    through onDeviceChange. Message thread only. */
class DeviceNotice : private juce::ChangeListener
{
public:
    /** The notice is written into line; when it goes, line shows idleText. */
    DeviceNotice (AudioEngine& engine, juce::Label& line, const juce::String& idleText = {});

    /** A page whose status is not one label: put (text) shows the notice,
        take (text) removes the notice text shown before. */
    DeviceNotice (AudioEngine& engine, std::function<void (const juce::String&)> put,
                  std::function<void (const juce::String&)> take);

    ~DeviceNotice() override;

    /** Shows text (AudioEngine::missingDeviceText(), an interruption's
        reason, noInputText()). */
    void show (const juce::String& text);

    /** Removes the notice when one is shown; nothing otherwise. */
    void clear();

    bool isShown() const noexcept { return shown.isNotEmpty(); }

    /** The sentence of a page whose capture got no input for a while. */
    static juce::String noInputText();

    /** Called after every change of the engine's device. */
    std::function<void()> onDeviceChange;

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    AudioEngine& engine;
    std::function<void (const juce::String&)> put, take;
    juce::String shown;
    bool untilDeviceRuns = false;

    JUCE_DECLARE_NON_COPYABLE (DeviceNotice)
};
