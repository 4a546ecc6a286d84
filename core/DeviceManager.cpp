/*
 * Fills the list of device types: ALSA where the platform offers it, then JACK.
 */
#include "core/DeviceManager.h"

#include "core/JackDeviceType.h"

void DeviceManager::createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& types)
{
    if (auto* alsa = juce::AudioIODeviceType::createAudioIODeviceType_ALSA())
        types.add (alsa);
    types.add (new JackDeviceType());
}
