#include "core/JackAudioDevice.h"

#include "core/Utf8.h"

#include <chrono>
#include <thread>

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{
int currentThreadId() noexcept
{
    return (int) ::syscall (SYS_gettid);
}

bool threadRuns (int threadId) noexcept
{
    return ::syscall (SYS_tgkill, ::getpid(), threadId, 0) == 0;
}

/** Every device of the program with a client (message thread). Never
    destroyed, so a device that outlives the statics still finds it. */
juce::Array<JackAudioDevice*>& devicesWithClients()
{
    static auto* devices = new juce::Array<JackAudioDevice*>();
    return *devices;
}
} // namespace

bool JackAudioDevice::Gate::enter() noexcept
{
    inside.fetch_add (1);
    if (! shut.load())
        return true;
    inside.fetch_sub (1);
    return false;
}

void JackAudioDevice::Gate::shutAndWait() noexcept
{
    shut.store (true);
    while (inside.load() != 0)
        std::this_thread::yield();
}

//==============================================================================
JackAudioDevice::JackAudioDevice (const juce::String& inputClientName, const juce::String& outputClientName,
                                  const juce::String& clientName)
    : juce::AudioIODevice (outputClientName.isNotEmpty() ? outputClientName : inputClientName, "JACK"),
      inputClient (inputClientName),
      outputClient (outputClientName),
      serverName (juce::SystemStats::getEnvironmentVariable ("JACK_DEFAULT_SERVER", "default"))
{
    closeClientsOfLostServers();
    jack_status_t status {};
    client = jack_client_open (clientName.toRawUTF8(), JackNoStartServer, &status);
    if (client == nullptr)
    {
        lastError = utf8 ("JACK 서버에 연결할 수 없습니다");
        return;
    }
    devicesWithClients().add (this);

    // The capture side of the input client feeds our inputs; our outputs go
    // to the playback side of the output client.
    inputChannelNames = portsOf (inputClient, JackPortIsOutput);
    outputChannelNames = portsOf (outputClient, JackPortIsInput);

    for (int i = 0; i < inputChannelNames.size(); ++i)
        if (auto* port = jack_port_register (client, ("in_" + juce::String (i + 1)).toRawUTF8(),
                                             JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0))
            inputPorts.push_back (port);

    for (int i = 0; i < outputChannelNames.size(); ++i)
        if (auto* port = jack_port_register (client, ("out_" + juce::String (i + 1)).toRawUTF8(),
                                             JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0))
            outputPorts.push_back (port);

    // A port that could not be registered is no channel.
    inputChannelNames.removeRange ((int) inputPorts.size(), inputChannelNames.size());
    outputChannelNames.removeRange ((int) outputPorts.size(), outputChannelNames.size());

    inputBuffers.assign (inputPorts.size() + 1, nullptr);
    outputBuffers.assign (outputPorts.size() + 1, nullptr);
    activeInputPorts.reserve (inputPorts.size());
    activeOutputPorts.reserve (outputPorts.size());

    cachedRate = (double) jack_get_sample_rate (client);
    deviceBlock.store ((int) jack_get_buffer_size (client));
    serverBlock.store (deviceBlock.load());

    // libjack calls these on its own threads for as long as the client is
    // open; the gates keep them out of a device that is going.
    jack_set_process_callback (client, processCallback, this);
    jack_on_info_shutdown (client, shutdownCallback, this);
    jack_set_client_registration_callback (client, clientRegistrationCallback, this);
    jack_set_xrun_callback (client, xrunCallback, this);
    jack_set_buffer_size_callback (client, bufferSizeCallback, this);
    jack_set_latency_callback (client, latencyCallback, this);
}

JackAudioDevice::~JackAudioDevice()
{
    close();
    dropClient();
    cancelPendingUpdate();
}

void JackAudioDevice::dropClient()
{
    // After this no libjack thread is in the device, and closing the client
    // ends libjack's threads, so none can come back.
    notifyGate.shutAndWait();
    processGate.shutAndWait();
    if (client != nullptr)
    {
        devicesWithClients().removeFirstMatchingValue (this);
        if (serverGone.load())
            waitForNotificationThread();
        jack_client_close (client);
    }
    client = nullptr;
    clientActive = false;
}

void JackAudioDevice::noteNotificationThread()
{
    notificationThread.store (currentThreadId());
}

void JackAudioDevice::waitForNotificationThread()
{
    // The server's last notices may still be on their way through the
    // thread; it ends once the server has dropped the connection.
    const int threadId = notificationThread.load();
    if (threadId == 0)
        return;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds (lostServerWaitMs);
    while (threadRuns (threadId) && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
}

void JackAudioDevice::closeClientsOfLostServers()
{
    juce::StringArray lost;
    for (auto* device : devicesWithClients())
        if (device->serverGone.load())
            lost.addIfNotAlreadyThere (device->serverName);

    for (auto* device : juce::Array<JackAudioDevice*> (devicesWithClients()))
    {
        if (! lost.contains (device->serverName))
            continue;
        // A device on that server whose own notice is still on its way
        // hears it here.
        if (! device->vanished.exchange (true))
            device->triggerAsyncUpdate();
        device->serverGone.store (true);
        device->dropClient();
    }
}

juce::StringArray JackAudioDevice::portsOf (const juce::String& clientName, unsigned long flags) const
{
    juce::StringArray names;
    if (client == nullptr || clientName.isEmpty())
        return names;

    if (const char** ports = jack_get_ports (client, nullptr, JACK_DEFAULT_AUDIO_TYPE, flags))
    {
        for (int i = 0; ports[i] != nullptr; ++i)
        {
            const auto full = juce::String::fromUTF8 (ports[i]);
            if (full.upToFirstOccurrenceOf (":", false, false) == clientName)
                names.add (full.fromFirstOccurrenceOf (":", false, false));
        }
        jack_free (ports);
    }
    return names;
}

//==============================================================================
juce::Array<double> JackAudioDevice::getAvailableSampleRates()
{
    juce::Array<double> rates;
    if (client != nullptr && cachedRate > 0.0)
        rates.add (getCurrentSampleRate());
    return rates;
}

juce::Array<int> JackAudioDevice::getAvailableBufferSizes()
{
    juce::Array<int> sizes;
    if (client != nullptr && deviceBlock.load() > 0)
        sizes.add (getCurrentBufferSizeSamples());
    return sizes;
}

int JackAudioDevice::getCurrentBufferSizeSamples()
{
    return deviceBlock.load();
}

double JackAudioDevice::getCurrentSampleRate()
{
    if (client != nullptr && ! vanished.load())
        cachedRate = (double) jack_get_sample_rate (client);
    return cachedRate;
}

int JackAudioDevice::latencyOf (const std::vector<jack_port_t*>& ports, jack_latency_callback_mode_t mode) const
{
    if (client == nullptr || vanished.load())
        return 0;
    jack_nframes_t latency = 0;
    for (auto* port : ports)
    {
        jack_latency_range_t range {};
        jack_port_get_latency_range (port, mode, &range);
        latency = std::max (latency, range.max);
    }
    return (int) latency;
}

int JackAudioDevice::getOutputLatencyInSamples() { return latencyOf (outputPorts, JackPlaybackLatency); }
int JackAudioDevice::getInputLatencyInSamples()  { return latencyOf (inputPorts, JackCaptureLatency); }

//==============================================================================
juce::String JackAudioDevice::open (const juce::BigInteger& inputChannels, const juce::BigInteger& outputChannels,
                                    double, int)
{
    if (client == nullptr && lastError.isNotEmpty())
        return lastError;

    close();
    lastError.clear();

    if (client == nullptr || vanished.load())
    {
        lastError = utf8 ("JACK 장치가 사라졌습니다");
        return lastError;
    }

    activeInputs.clear();
    activeOutputs.clear();
    activeInputPorts.clear();
    activeOutputPorts.clear();
    for (int i = 0; i < (int) inputPorts.size(); ++i)
        if (inputChannels[i])
        {
            activeInputs.setBit (i);
            activeInputPorts.push_back (inputPorts[(size_t) i]);
        }
    for (int i = 0; i < (int) outputPorts.size(); ++i)
        if (outputChannels[i])
        {
            activeOutputs.setBit (i);
            activeOutputPorts.push_back (outputPorts[(size_t) i]);
        }

    // The size the server has now; a change from here on restarts the device.
    deviceBlock.store ((int) jack_get_buffer_size (client));
    serverBlock.store (deviceBlock.load());

    processGate.reopen();
    if (jack_activate (client) != 0)
    {
        lastError = utf8 ("JACK 클라이언트를 시작할 수 없습니다");
        return lastError;
    }
    clientActive = true;
    deviceIsOpen = true;

    // A connection that cannot be made leaves the channel silent; the device
    // still opens, as the ports may be connected by hand.
    for (int i = 0; i < (int) inputPorts.size(); ++i)
        if (activeInputs[i])
            jack_connect (client, (inputClient + ":" + inputChannelNames[i]).toRawUTF8(),
                          jack_port_name (inputPorts[(size_t) i]));
    for (int i = 0; i < (int) outputPorts.size(); ++i)
        if (activeOutputs[i])
            jack_connect (client, jack_port_name (outputPorts[(size_t) i]),
                          (outputClient + ":" + outputChannelNames[i]).toRawUTF8());

    return lastError;
}

void JackAudioDevice::close()
{
    stop();

    if (clientActive && client != nullptr)
    {
        // The process callback is left before libjack stops its thread.
        processGate.shutAndWait();
        if (! vanished.load())
            jack_deactivate (client);
        clientActive = false;
    }
    deviceIsOpen = false;
}

void JackAudioDevice::start (juce::AudioIODeviceCallback* newCallback)
{
    if (! deviceIsOpen || newCallback == callback)
        return;

    if (newCallback != nullptr)
        newCallback->audioDeviceAboutToStart (this);

    auto* oldCallback = callback;
    {
        const juce::ScopedLock sl (callbackLock);
        callback = newCallback;
    }

    if (oldCallback != nullptr)
        oldCallback->audioDeviceStopped();
}

void JackAudioDevice::stop()
{
    if (callback == nullptr)
        return;

    auto* oldCallback = callback;
    {
        const juce::ScopedLock sl (callbackLock);
        callback = nullptr;
    }
    oldCallback->audioDeviceStopped();
}

//==============================================================================
int JackAudioDevice::processCallback (jack_nframes_t frames, void* device)
{
    static_cast<JackAudioDevice*> (device)->process ((int) frames);
    return 0;
}

void JackAudioDevice::process (int numSamples)
{
    if (! processGate.enter())
        return;

    int numIns = 0, numOuts = 0;
    for (auto* port : activeInputPorts)
        if (auto* buffer = static_cast<float*> (jack_port_get_buffer (port, (jack_nframes_t) numSamples)))
            inputBuffers[(size_t) numIns++] = buffer;
    for (auto* port : activeOutputPorts)
        if (auto* buffer = static_cast<float*> (jack_port_get_buffer (port, (jack_nframes_t) numSamples)))
            outputBuffers[(size_t) numOuts++] = buffer;

    // A block of another size than the callback was prepared for comes
    // between a change of the server's buffer size and the restart that
    // follows it: the callback does not see it.
    bool delivered = false;
    if (numSamples == deviceBlock.load())
    {
        const juce::ScopedTryLock sl (callbackLock);
        if (sl.isLocked() && callback != nullptr && numIns + numOuts > 0)
        {
            callback->audioDeviceIOCallbackWithContext (inputBuffers.data(), numIns, outputBuffers.data(), numOuts,
                                                        numSamples, {});
            delivered = true;
        }
    }

    if (! delivered)
        for (int i = 0; i < numOuts; ++i)
            juce::FloatVectorOperations::clear (outputBuffers[(size_t) i], numSamples);

    processGate.leave();
}

void JackAudioDevice::shutdownCallback (jack_status_t, const char*, void* device)
{
    auto& self = *static_cast<JackAudioDevice*> (device);
    if (! self.notifyGate.enter())
        return;
    // Told on the notification thread, unless a cycle that failed tells it
    // on the process thread.
    if (! pthread_equal (pthread_self(), jack_client_thread_id (self.client)))
        self.noteNotificationThread();
    self.serverGone.store (true);
    self.vanished.store (true);
    self.triggerAsyncUpdate();
    self.notifyGate.leave();
}

void JackAudioDevice::clientRegistrationCallback (const char* name, int registered, void* device)
{
    auto& self = *static_cast<JackAudioDevice*> (device);
    if (registered != 0 || name == nullptr || ! self.notifyGate.enter())
        return;
    self.noteNotificationThread();

    const auto leaving = juce::String::fromUTF8 (name);
    if (leaving == self.inputClient || leaving == self.outputClient)
    {
        self.vanished.store (true);
        self.triggerAsyncUpdate();
    }
    self.notifyGate.leave();
}

int JackAudioDevice::xrunCallback (void* device)
{
    auto& self = *static_cast<JackAudioDevice*> (device);
    if (self.notifyGate.enter())
    {
        self.noteNotificationThread();
        self.xruns.fetch_add (1);
        self.notifyGate.leave();
    }
    return 0;
}

int JackAudioDevice::bufferSizeCallback (jack_nframes_t frames, void* device)
{
    // libjack also calls this when the client is activated, with the size
    // the device already has: only a change is news.
    auto& self = *static_cast<JackAudioDevice*> (device);
    if (self.notifyGate.enter())
    {
        self.noteNotificationThread();
        self.serverBlock.store ((int) frames);
        if ((int) frames != self.deviceBlock.load())
        {
            self.latencyPassesWanted.store (self.latencyPasses.load() + 2);
            self.triggerAsyncUpdate();
        }
        self.notifyGate.leave();
    }
    return 0;
}

void JackAudioDevice::latencyCallback (jack_latency_callback_mode_t mode, void* device)
{
    // What libjack does for a client without this callback: every input
    // reaches every output. Capture latencies are worked out before playback
    // latencies, so a pass ends with the playback one.
    auto& self = *static_cast<JackAudioDevice*> (device);
    if (! self.notifyGate.enter())
        return;
    self.noteNotificationThread();

    const bool capture = mode == JackCaptureLatency;
    const auto& from = capture ? self.inputPorts : self.outputPorts;
    const auto& to = capture ? self.outputPorts : self.inputPorts;
    jack_latency_range_t range { ~0u, 0u };
    for (auto* port : from)
    {
        jack_latency_range_t r {};
        jack_port_get_latency_range (port, mode, &r);
        range.min = std::min (range.min, r.min);
        range.max = std::max (range.max, r.max);
    }
    if (from.empty())
        range = {};
    for (auto* port : to)
        jack_port_set_latency_range (port, mode, &range);

    if (! capture && self.latencyPasses.fetch_add (1) < self.latencyPassesWanted.load())
        self.triggerAsyncUpdate();
    self.notifyGate.leave();
}

void JackAudioDevice::handleAsyncUpdate()
{
    // A client of a server that went away is closed at once; the owner
    // hears of it on the message thread and closes the device.
    if (serverGone.load())
        closeClientsOfLostServers();
    if (vanished.load())
    {
        if (callback != nullptr)
            callback->audioDeviceError (utf8 ("JACK 장치가 사라졌습니다"));
        return;
    }

    const int frames = serverBlock.load();
    if (frames <= 0 || frames == deviceBlock.load() || ! deviceIsOpen)
    {
        latencyWait.stopTimer();
        latencyWait.over = false;
        passesAtRequest = -1;
        return;
    }

    // Restarted once the server has worked the latencies out for the new
    // size, twice; the passes are asked for here one after the other.
    const int passes = latencyPasses.load();
    if (passes < latencyPassesWanted.load() && ! latencyWait.over)
    {
        if (! latencyWait.isTimerRunning())
            latencyWait.startTimer (250);
        if (passes != passesAtRequest)
        {
            passesAtRequest = passes;
            jack_recompute_total_latencies (client);
        }
        return;
    }
    latencyWait.stopTimer();
    latencyWait.over = false;
    passesAtRequest = -1;
    restartForBlockSize (frames);
}

void JackAudioDevice::restartForBlockSize (int frames)
{
    // Stopped first, so the process callback has left the callback (stop()
    // takes the callback lock) and sizes nothing it may be using; started
    // again with the new size, which the callback reads in
    // audioDeviceAboutToStart. Blocks of the new size that come before are
    // silent, as those of the old size would be after.
    auto* restarting = callback;
    stop();
    deviceBlock.store (frames);
    if (restarting != nullptr)
        start (restarting);
}
