#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

/** Whether a page's audio callback is added to the device manager. set()
    adds or removes it only when that changes something, so a page may call
    it from every start and stop. The destructor removes a callback still
    added; a page whose callback reads its other members calls set (false)
    first thing in its own destructor, before those members go. Message
    thread only. */
class CallbackRegistration
{
public:
    CallbackRegistration (juce::AudioDeviceManager& deviceManager, juce::AudioIODeviceCallback& audioCallback) noexcept
        : manager (deviceManager), callback (audioCallback) {}
    ~CallbackRegistration() { set (false); }

    /** Adds the callback when wanted and not added, removes it when added and
        not wanted. */
    void set (bool wanted);

    bool isAdded() const noexcept { return added; }

private:
    juce::AudioDeviceManager& manager;
    juce::AudioIODeviceCallback& callback;
    bool added = false;

    JUCE_DECLARE_NON_COPYABLE (CallbackRegistration)
};
