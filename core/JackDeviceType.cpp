/*
 * Lists the clients of a running JACK server as audio devices and creates devices from chosen
 * names. A scan fills two name lists through a temporary client; the name, index and creation
 * calls then read those lists without asking the server, so a scan has to come first. Until one
 * succeeds, no device can be created.
 */
#include "core/JackDeviceType.h"

#include "core/JackAudioDevice.h"

#include <jack/jack.h>

namespace
{
// libjack reports a missing server on stderr at every scan; the device
// lists say it already.
void quiet (const char*) {}

const char* const scanClientName = "VYR-scan";

// Name under which the program's devices register with the server (the
// server adds "-01", "-02" … to a second one).
const char* const clientName = "VYR";

// True for a client name the program's own devices or scans register under.
bool isOwnClient (const juce::String& name)
{
    const juce::String own (clientName);
    // The dash keeps a foreign client such as "VYRUS" listed, while "VYR-01" and the scan's own
    // "VYR-scan" are left out.
    return name == own || name.startsWith (own + "-");
}
} // namespace

JackDeviceType::JackDeviceType() : juce::AudioIODeviceType ("JACK")
{
    jack_set_error_function (quiet);
    jack_set_info_function (quiet);
}

void JackDeviceType::scanForDevices()
{
    inputNames.clear();
    outputNames.clear();

    JackAudioDevice::closeClientsOfLostServers();
    jack_status_t status {};
    jack_client_t* client = jack_client_open (scanClientName, JackNoStartServer, &status);
    if (client == nullptr)
        return;

    auto collect = [client] (unsigned long flags, juce::StringArray& names)
    {
        if (const char** ports = jack_get_ports (client, nullptr, JACK_DEFAULT_AUDIO_TYPE, flags))
        {
            for (int i = 0; ports[i] != nullptr; ++i)
            {
                // "system:capture_1" and "system:capture_2" both give "system", which is then
                // added once.
                const auto owner = juce::String::fromUTF8 (ports[i]).upToFirstOccurrenceOf (":", false, false);
                if (! isOwnClient (owner))
                    names.addIfNotAlreadyThere (owner);
            }
            jack_free (ports);
        }
    };
    // The directions cross over: a port that is an output of its client is one to record from.
    collect (JackPortIsOutput, inputNames);
    collect (JackPortIsInput, outputNames);
    jack_client_close (client);
}

juce::StringArray JackDeviceType::getDeviceNames (bool wantInputNames) const
{
    return wantInputNames ? inputNames : outputNames;
}

int JackDeviceType::getDefaultDeviceIndex (bool forInput) const
{
    const auto& names = forInput ? inputNames : outputNames;
    // Without a "system" client indexOf gives -1, which becomes 0, even for an empty list.
    return std::max (0, names.indexOf ("system"));
}

int JackDeviceType::getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const
{
    if (auto* jack = dynamic_cast<JackAudioDevice*> (device))
        return asInput ? inputNames.indexOf (jack->inputClient) : outputNames.indexOf (jack->outputClient);
    return -1;
}

juce::AudioIODevice* JackDeviceType::createDevice (const juce::String& outputDeviceName,
                                                   const juce::String& inputDeviceName)
{
    // One listed name is enough; the other is passed on unchecked.
    if (! inputNames.contains (inputDeviceName) && ! outputNames.contains (outputDeviceName))
        return nullptr;
    return new JackAudioDevice (inputDeviceName, outputDeviceName, clientName);
}
