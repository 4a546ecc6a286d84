#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

/** The program's own JACK device type ("JACK"), used in place of the
    framework's: its devices (JackAudioDevice) survive a server or client
    that goes away under them.

    A device is a JACK client that has ports: input devices are clients with
    capture (output) ports, output devices clients with playback (input)
    ports, the server's "system" first when it is there. The program's own
    clients are not listed. A scan opens a short-lived client of its own; with
    no server running the lists are empty. Message thread only. */
class JackDeviceType : public juce::AudioIODeviceType
{
public:
    JackDeviceType();

    void scanForDevices() override;
    juce::StringArray getDeviceNames (bool wantInputNames) const override;
    int getDefaultDeviceIndex (bool forInput) const override;
    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override;
    bool hasSeparateInputsAndOutputs() const override { return true; }
    juce::AudioIODevice* createDevice (const juce::String& outputDeviceName,
                                       const juce::String& inputDeviceName) override;

private:
    juce::StringArray inputNames, outputNames;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JackDeviceType)
};
