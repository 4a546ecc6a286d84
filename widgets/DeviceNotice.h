#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class AudioEngine;

/** What a page says about the audio device: that none runs when the page is
    asked to start, or why a run stopped (the device went, was restarted, or
    its input stopped arriving).

    The notice stays until the page starts again (deviceReady() or clear())
    or until a device runs again after none did while it was shown. On a
    status label it takes the caution colour, and when it goes the label
    shows what it showed before, unless the page has written something else
    there since. A page that shows the notice itself passes no label, reads
    getText() and redraws on onChange. Message thread only. */
class DeviceNotice : private juce::Timer
{
public:
    DeviceNotice (AudioEngine& engine, juce::Label* statusLabel) noexcept;
    ~DeviceNotice() override;

    /** For a start: true when a device runs (the engine first opens the
        device again when none does, AudioEngine::ensureDevice), and the
        notice goes. Otherwise it shows the engine's missing-device text and
        the page stays in its start state. */
    bool deviceReady();

    void show (const juce::String& text);
    void clear();

    bool isShown() const noexcept { return shown.isNotEmpty(); }
    const juce::String& getText() const noexcept { return shown; }

    /** Called after the notice was shown or went. */
    std::function<void()> onChange;

    /** A capture that received no input block for a second. */
    static juce::String noInputText();

private:
    void timerCallback() override;

    AudioEngine& engine;
    juce::Label* label;
    juce::String shown, previousText;
    juce::Colour previousColour;
    bool sawNoDevice = false;

    JUCE_DECLARE_NON_COPYABLE (DeviceNotice)
};
