#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

class AudioEngine;

/** What a page says about the audio device: that none runs when the page is
    asked to start, or why a run stopped (the device went, was restarted, or
    its input stopped arriving).

    The notice stays until the page starts again (deviceReady() or clear())
    or until a device runs again after none did while it was shown: a page
    never keeps blaming a device that is back, and a restart's notice stays
    until the page is started again. The notice hears every change of the
    engine's device (opened, closed, restarted, other channels) from the
    device manager and passes it on through onDeviceChange.

    Where it is shown:
    - on a status label, in the caution colour. When it goes the label gets
      its colour back and, unless the page has written something else there
      since, shows idleText, or without one what it showed before;
    - through two functions of the page: put (text) shows it, take (text)
      removes the text put before;
    - nowhere (no label): the page reads getText() and redraws on onChange.

    Message thread only. */
class DeviceNotice : private juce::ChangeListener
{
public:
    DeviceNotice (AudioEngine& engine, juce::Label* statusLabel, std::optional<juce::String> idleText = std::nullopt);

    DeviceNotice (AudioEngine& engine, std::function<void (const juce::String&)> put,
                  std::function<void (const juce::String&)> take);

    ~DeviceNotice() override;

    /** For a start: true when a device runs (the engine first opens the
        device again when none does, AudioEngine::ensureDevice), and the
        notice goes. Otherwise it shows the engine's missing-device text and
        the page stays in its start state. */
    bool deviceReady();

    /** For a start that records the microphone: deviceReady(), and then the
        microphone's input must be there on the device. When it is switched
        off or the device has no such input the notice says so
        (AudioEngine::micProblem) and the page stays in its start state: no
        other input is recorded in its place. */
    bool micReady();

    /** Shows text (AudioEngine::missingDeviceText(), an interruption's
        reason, noInputText()) in place of any notice shown before. */
    void show (const juce::String& text);

    /** Removes the notice when one is shown; nothing otherwise. */
    void clear();

    bool isShown() const noexcept { return shown.isNotEmpty(); }
    const juce::String& getText() const noexcept { return shown; }

    /** Called after the notice was shown or went. */
    std::function<void()> onChange;

    /** Called after every change of the engine's device. */
    std::function<void()> onDeviceChange;

    /** A capture that received no input block for a second. */
    static juce::String noInputText();

    /** A capture refused because an event (a door, a knock, a click) lay on
        the measured loudspeaker's own sound (see sweepEvents::measureArrival). */
    static juce::String eventText();

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    AudioEngine& engine;
    juce::Label* label = nullptr;
    std::optional<juce::String> idleText;
    std::function<void (const juce::String&)> put, take;
    juce::String shown, previousText;
    juce::Colour previousColour;
    bool colourTaken = false;   // the label shows the caution colour set here
    bool sawNoDevice = false;   // no device ran at some time while the notice was shown

    JUCE_DECLARE_NON_COPYABLE (DeviceNotice)
};
