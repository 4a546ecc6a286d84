#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <jack/jack.h>

#include <atomic>
#include <vector>

/** One JACK client of the program, seen as an audio device: its input ports
    take the capture ports of the client named inputName, its output ports
    feed the playback ports of the client named outputName (the server's own
    client is "system").

    The client is opened and its ports registered when the device is made; the
    active channels are the ones open() was asked for and stay so until
    close(), whatever is connected to the ports later (a changed connection
    never restarts the device).

    When the server goes away or the named client leaves it, libjack tells
    the device on one of its own threads. The device only notes it there and
    tells its callback on the message thread, with audioDeviceError(); from
    then on isOpen() is false and the owner closes it.

    When the server's buffer size changes, libjack tells the device on one of
    its threads too, and the device restarts itself on the message thread:
    its callback hears audioDeviceStopped() and then audioDeviceAboutToStart()
    with the new size, so everything sized by the block is sized again there.
    Until then the process callback hands its callback no block of a size it
    was not prepared for: such blocks are silent. The port latencies follow
    the buffer size, but the server does not work them out again by itself:
    the device asks it to and restarts once it has (a quarter of a second at
    most), so the callback reads the latencies of the new size. It asks for
    two passes: in a graph with a feedback loop (the program's outputs coming
    back to its inputs through another client) the first leaves the
    program's inputs with what that client said before it heard of the new
    size.

    libjack's threads reach the device only through two gates that the
    message thread shuts, and waits to be left, before it deactivates or
    closes the client, so no libjack thread is inside the device when it goes
    and none can enter it afterwards.

    libjack closes and frees, by itself, every client a process still holds
    of a server that went away as soon as the process opens its next client.
    So before the program opens one (a device or a scan), every client of
    ours whose server went away is closed here first
    (closeClientsOfLostServers), and the device never touches it again.

    A server that stops tells its clients so first, and only then removes
    its own client ("system") and drops their connections; libjack hears
    all of it on the client's notification thread, taking a lock of its
    own for every client that leaves, and one of the C library as it words
    the error of the dropped connection. Closing a client cancels that
    thread wherever it is, and cancelled inside such a lock it keeps it for
    good: the close itself, every later close or open of a client, or the
    program's exit would wait for ever. So a client whose server went away
    is closed only once its notification thread (known from any callback
    it made) has ended, the connection being gone, or after
    lostServerWaitMs at most: a server that says nothing more leaves the
    thread waiting for it, where it may be cancelled.

    Threads: everything but the libjack callbacks runs on the message thread.
    The process callback takes the callback lock only with a try-lock (a block
    that meets the message thread swapping callbacks is silent). */
class JackAudioDevice : public juce::AudioIODevice,
                        private juce::AsyncUpdater
{
public:
    JackAudioDevice (const juce::String& inputClient, const juce::String& outputClient, const juce::String& clientName);
    ~JackAudioDevice() override;

    juce::StringArray getOutputChannelNames() override  { return outputChannelNames; }
    juce::StringArray getInputChannelNames() override   { return inputChannelNames; }
    juce::Array<double> getAvailableSampleRates() override;
    juce::Array<int> getAvailableBufferSizes() override;
    int getDefaultBufferSize() override                 { return getCurrentBufferSizeSamples(); }

    juce::String open (const juce::BigInteger& inputChannels, const juce::BigInteger& outputChannels,
                       double sampleRate, int bufferSizeSamples) override;
    void close() override;
    bool isOpen() override                              { return deviceIsOpen && ! vanished.load(); }
    void start (juce::AudioIODeviceCallback* callback) override;
    void stop() override;
    bool isPlaying() override                           { return callback != nullptr; }
    juce::String getLastError() override                { return lastError; }

    /** The block size the device runs with and its callback was prepared
        for; after a change of the server's buffer size, the new one once the
        device restarted. */
    int getCurrentBufferSizeSamples() override;
    double getCurrentSampleRate() override;
    int getCurrentBitDepth() override                   { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return activeOutputs; }
    juce::BigInteger getActiveInputChannels() const override  { return activeInputs; }
    int getOutputLatencyInSamples() override;
    int getInputLatencyInSamples() override;
    int getXRunCount() const noexcept override          { return xruns.load(); }

    /** The server went away or the client named as input or output left it
        (set on a libjack thread). */

    /** Closes the client of every device whose server went away, and of
        every other device on that server. Called before any client is
        opened. Message thread. */
    static void closeClientsOfLostServers();

    const juce::String inputClient, outputClient;

private:
    /** Lets libjack's threads into the device until shut. enter() and
        shutAndWait() are sequentially consistent, so after shutAndWait()
        returns no thread is inside and every later enter() fails. */
    struct Gate
    {
        bool enter() noexcept;
        void leave() noexcept               { inside.fetch_sub (1); }
        void shutAndWait() noexcept;
        void reopen() noexcept              { shut.store (false); }

        std::atomic<int> inside { 0 };
        std::atomic<bool> shut { false };
    };

    /** How long closing a client of a server that went away waits for
        libjack's notification thread of that client to end. */
    static constexpr int lostServerWaitMs = 2000;

    static int processCallback (jack_nframes_t frames, void* device);
    static void shutdownCallback (jack_status_t code, const char* reason, void* device);
    static void clientRegistrationCallback (const char* name, int registered, void* device);
    static int xrunCallback (void* device);
    static int bufferSizeCallback (jack_nframes_t frames, void* device);
    static void latencyCallback (jack_latency_callback_mode_t mode, void* device);

    void process (int numSamples);
    void noteNotificationThread();      // called on libjack's notification thread
    void waitForNotificationThread();
    void dropClient();
    void handleAsyncUpdate() override;
    void restartForBlockSize (int frames);
    juce::StringArray portsOf (const juce::String& client, unsigned long flags) const;
    int latencyOf (const std::vector<jack_port_t*>& ports, jack_latency_callback_mode_t mode) const;

    jack_client_t* client = nullptr;
    juce::StringArray inputChannelNames, outputChannelNames;
    std::vector<jack_port_t*> inputPorts, outputPorts;

    // Set by open() while the client is inactive; the process callback reads
    // them only while it is active.
    std::vector<jack_port_t*> activeInputPorts, activeOutputPorts;
    std::vector<float*> inputBuffers, outputBuffers;
    juce::BigInteger activeInputs, activeOutputs;

    juce::String lastError;
    bool deviceIsOpen = false;      // open() succeeded and close() has not run
    bool clientActive = false;      // jack_activate() succeeded and jack_deactivate() has not run
    double cachedRate = 0.0;

    juce::AudioIODeviceCallback* callback = nullptr;   // written on the message thread under callbackLock
    juce::CriticalSection callbackLock;

    const juce::String serverName;  // the server the client was opened on

    Gate processGate, notifyGate;
    std::atomic<bool> vanished { false }, serverGone { false };
    std::atomic<int> notificationThread { 0 };   // kernel id of libjack's notification thread, once it called
    std::atomic<int> xruns { 0 };

    // The block size the callback was prepared for (written on the message
    // thread; the process callback delivers only blocks of this size), and
    // the one the server last announced (written on a libjack thread).
    std::atomic<int> deviceBlock { 0 }, serverBlock { 0 };
    // Latency passes the device took part in, and the count at which the
    // latencies of the last new size are current (both written on libjack's
    // notification thread, which also calls the buffer-size callback).
    std::atomic<int> latencyPasses { 0 }, latencyPassesWanted { 0 };
    int passesAtRequest = -1;   // passes when the device last asked for one (message thread)

    // How long a restart waits for the latencies of the new size.
    struct LatencyWait : juce::Timer
    {
        explicit LatencyWait (JackAudioDevice& d) : device (d) {}
        void timerCallback() override { stopTimer(); over = true; device.handleAsyncUpdate(); }
        JackAudioDevice& device;
        bool over = false;
    };
    LatencyWait latencyWait { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JackAudioDevice)
};
