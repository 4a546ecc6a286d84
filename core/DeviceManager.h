#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

/** The framework's device manager with the program's own JACK device type
    (JackDeviceType) in place of the framework's, after ALSA as before. Every
    device manager of the program is one of these. */
class DeviceManager : public juce::AudioDeviceManager
{
public:
    void createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& types) override;
};
