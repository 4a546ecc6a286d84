#include <gtest/gtest.h>

#include "core/AudioEngine.h"
#include "tests/support/LoopClient.h"
#include "tests/support/OwnJackServer.h"
#include "tests/support/UiTestSupport.h"

#include <jack/jack.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

// Runs under tests/with_jack.sh: a private JACK server with the dummy back end,
// 48000 Hz, 512-frame periods, 2 capture and 2 playback ports.

namespace
{
bool waitFor (const std::function<bool()>& condition, int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
    while (! condition())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }
    return true;
}

/** Aborts the process when a step hangs, so a stuck device shutdown fails
    the test in seconds instead of hitting the runner's time-out. */
class Watchdog
{
public:
    explicit Watchdog (int seconds)
        : thread ([this, seconds] {
              std::unique_lock<std::mutex> lock (mutex);
              if (! cv.wait_for (lock, std::chrono::seconds (seconds), [this] { return done; }))
              {
                  std::fprintf (stderr, "watchdog: the engine test hung\n");
                  std::abort();
              }
          })
    {
    }

    ~Watchdog()
    {
        {
            std::lock_guard<std::mutex> lock (mutex);
            done = true;
        }
        cv.notify_all();
        thread.join();
    }

private:
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
    std::thread thread;
};

/** Connects every "…:out_N" port of the other clients to the matching
    "…:in_N" port: a cable from the engine's outputs to its inputs. */
int connectLoopback()
{
    jack_status_t status {};
    jack_client_t* client = jack_client_open ("vyr-loopback", JackNoStartServer, &status);
    if (client == nullptr)
        return 0;

    int connected = 0;
    const char** outs = jack_get_ports (client, ":out_[0-9]+$", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput);
    const char** ins = jack_get_ports (client, ":in_[0-9]+$", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput);
    for (int i = 0; outs != nullptr && ins != nullptr && outs[i] != nullptr && ins[i] != nullptr; ++i)
        if (jack_connect (client, outs[i], ins[i]) == 0)
            ++connected;

    jack_free (outs);
    jack_free (ins);
    jack_client_close (client);   // the connections stay after this client leaves
    return connected;
}
} // namespace

TEST (AudioEngineJack, PlaysIntoALoopbackAndShutsDownCleanly)
{
    if (std::getenv ("JACK_DEFAULT_SERVER") == nullptr)
        GTEST_SKIP() << "needs the private JACK server of tests/with_jack.sh";

    Watchdog watchdog (90);
    auto engine = std::make_unique<AudioEngine>();
    engine->initialiseDevice();

    auto* device = engine->deviceManager.getCurrentAudioDevice();
    ASSERT_NE (device, nullptr);
    EXPECT_EQ (device->getTypeName(), juce::String ("JACK"));
    EXPECT_EQ (engine->sampleRate.load(), 48000.0);
    EXPECT_EQ (device->getCurrentBufferSizeSamples(), 512);
    EXPECT_EQ (device->getActiveInputChannels().countNumberOfSetBits(), 2);
    EXPECT_EQ (device->getActiveOutputChannels().countNumberOfSetBits(), 2);

    ASSERT_EQ (connectLoopback(), 2);

    engine->acquireTransferFunction();
    ASSERT_TRUE (engine->startOutput (1));

    // The pink noise comes back through the cable into the microphone
    // analyser and the transfer function (20 frames ≈ 3.7 s of audio).
    std::vector<float> spectrum;
    ASSERT_TRUE (waitFor ([&] { return engine->micAnalyser->getLatest (spectrum) && spectrum[341] > -90.0f; }, 20000));
    ASSERT_TRUE (waitFor ([&] { return engine->transferFunction->newResult.load(); }, 40000));
    EXPECT_GT (engine->inputPeak.exchange (0.0f), 0.1f);

    const auto snap = engine->transferFunction->getSnapshot();
    ASSERT_TRUE (snap.valid);
    EXPECT_EQ (snap.sampleRate, 48000.0);
    // The cable returns every sample exactly one period later.
    EXPECT_NEAR (snap.delayMs, 512 * 1000.0 / 48000.0, 0.05);
    for (int k = 100; k < 3000; k += 50)
    {
        EXPECT_NEAR (snap.magnitudeDb[(size_t) k], 0.0f, 0.2f) << "bin " << k;
        EXPECT_GT (snap.coherence[(size_t) k], 0.98f) << "bin " << k;
    }

    // Output off: the cable falls silent, the microphone side keeps running.
    engine->stopOutput();
    engine->releaseTransferFunction();
    std::this_thread::sleep_for (std::chrono::milliseconds (200));
    engine->inputPeak.exchange (0.0f);
    std::this_thread::sleep_for (std::chrono::milliseconds (200));
    EXPECT_EQ (engine->inputPeak.exchange (0.0f), 0.0f);
    ASSERT_TRUE (waitFor ([&] { return engine->micAnalyser->getLatest (spectrum) && spectrum[341] < -150.0f; }, 5000));

    // Device first, then the engine; the wrapper stops the server afterwards.
    engine->shutdown();
    EXPECT_EQ (engine->deviceManager.getCurrentAudioDevice(), nullptr);
    engine.reset();
}

namespace
{
using LoopTest::OwnJackServer;

// Waits with the message loop running, as the program does.
bool waitWithMessages (const std::function<bool()>& condition, int timeoutMs)
{
    return UiTest::pumpUntil (condition, timeoutMs);
}
} // namespace

TEST (AudioEngineJack, ServerKilledMidPlaybackThenANewOneIsUsedAtTheNextStart)
{
    if (std::getenv ("JACK_DEFAULT_SERVER") == nullptr)
        GTEST_SKIP() << "runs under tests/with_jack.sh";
    const juce::String wrapperServer (std::getenv ("JACK_DEFAULT_SERVER"));

    Watchdog watchdog (90);
    std::vector<float> spectrum;
    auto first = std::make_unique<OwnJackServer>();
    ASSERT_TRUE (first->running);

    auto engine = std::make_unique<AudioEngine>();
    juce::StringArray told;
    engine->onInterrupted = [&] (const juce::String& reason) { told.add (reason); };
    engine->initialiseDevice();
    ASSERT_NE (engine->activeDevice(), nullptr);
    ASSERT_TRUE (engine->startOutput (1));
    ASSERT_TRUE (waitWithMessages ([&] { return engine->referenceAnalyser->getLatest (spectrum); }, 10000));

    // The server dies under the playing program: the engine says so once,
    // naming the device.
    first->stop (SIGKILL);
    ASSERT_TRUE (waitWithMessages ([&] { return engine->deviceManager.getCurrentAudioDevice() == nullptr; }, 10000));
    EXPECT_EQ (engine->activeDevice(), nullptr);
    EXPECT_FALSE (engine->outputEnabled.load());
    waitWithMessages ([] { return false; }, 300);
    EXPECT_EQ (told, juce::StringArray (AudioEngine::vanishedText ("system")));
    EXPECT_EQ (engine->getLostDeviceName(), juce::String ("system"));

    // No server: a start finds no device and says so.
    EXPECT_FALSE (engine->startOutput (1));
    EXPECT_FALSE (engine->outputEnabled.load());
    EXPECT_EQ (engine->activeDevice(), nullptr);

    // A new server: the next start opens it and plays again.
    auto second = std::make_unique<OwnJackServer> (first->name);
    ASSERT_TRUE (second->running);
    ASSERT_TRUE (engine->startOutput (1));
    auto* device = engine->activeDevice();
    ASSERT_NE (device, nullptr);
    EXPECT_EQ (device->getTypeName(), juce::String ("JACK"));
    EXPECT_EQ (device->getCurrentSampleRate(), 48000.0);
    EXPECT_TRUE (engine->outputEnabled.load());
    ASSERT_TRUE (waitWithMessages ([&] { return engine->referenceAnalyser->getLatest (spectrum); }, 10000));

    engine->shutdown();
    engine.reset();
    second.reset();
    setenv ("JACK_DEFAULT_SERVER", wrapperServer.toRawUTF8(), 1);
}

// A device whose capture side is another client of the server (playback on
// the server's own "system"): a changed connection leaves it running, the
// capture client leaving drops it and is named, and that client coming back
// under its name brings it back without a start.
TEST (AudioEngineJack, APeerDeviceThatLeavesAndComesBackIsOpenedAgain)
{
    if (std::getenv ("JACK_DEFAULT_SERVER") == nullptr)
        GTEST_SKIP() << "runs under tests/with_jack.sh";

    Watchdog watchdog (60);
    auto peer = std::make_unique<LoopTest::LoopClient> (2, 2, "vyr-peer");
    ASSERT_TRUE (peer->isOpen());

    AudioEngine engine;
    juce::StringArray told;
    engine.onInterrupted = [&] (const juce::String& reason) { told.add (reason); };
    engine.initialiseDevice();
    auto setup = engine.deviceManager.getAudioDeviceSetup();
    setup.inputDeviceName = "vyr-peer";
    setup.outputDeviceName = "system";
    ASSERT_TRUE (engine.deviceManager.setAudioDeviceSetup (setup, true).isEmpty());
    waitWithMessages ([] { return false; }, 200);
    told.clear();   // the change of device, from outside the engine
    auto* device = engine.activeDevice();
    ASSERT_NE (device, nullptr);
    EXPECT_EQ (engine.deviceManager.getAudioDeviceSetup().inputDeviceName, juce::String ("vyr-peer"));
    EXPECT_EQ (device->getActiveInputChannels().countNumberOfSetBits(), 2);
    EXPECT_EQ (device->getActiveOutputChannels().countNumberOfSetBits(), 2);
    ASSERT_TRUE (engine.startOutput (1));

    // Another client takes the program's ports over: nothing restarts.
    {
        LoopTest::LoopClient other (2, 2, "vyr-other");
        ASSERT_EQ (other.connectProgram(), 4);
        waitWithMessages ([] { return false; }, 500);
    }
    waitWithMessages ([] { return false; }, 300);
    EXPECT_TRUE (told.isEmpty()) << told.joinIntoString ("|");
    EXPECT_TRUE (engine.outputEnabled.load());
    EXPECT_EQ (engine.activeDevice(), device);

    // The peer leaves.
    peer.reset();
    ASSERT_TRUE (waitWithMessages ([&] { return engine.deviceManager.getCurrentAudioDevice() == nullptr; }, 5000));
    EXPECT_EQ (told, juce::StringArray (AudioEngine::vanishedText ("vyr-peer"))) << told.joinIntoString ("|");
    EXPECT_EQ (engine.getLostDeviceName(), juce::String ("vyr-peer"));
    EXPECT_FALSE (engine.outputEnabled.load());

    // It comes back: the same device opens again, by itself.
    peer = std::make_unique<LoopTest::LoopClient> (2, 2, "vyr-peer");
    ASSERT_TRUE (waitWithMessages ([&] { return engine.activeDevice() != nullptr; }, 5000));
    EXPECT_EQ (engine.deviceManager.getAudioDeviceSetup().inputDeviceName, juce::String ("vyr-peer"));
    EXPECT_EQ (engine.activeDevice()->getActiveInputChannels().countNumberOfSetBits(), 2);
    EXPECT_TRUE (engine.getLostDeviceName().isEmpty());
    EXPECT_EQ (told.size(), 1);

    // Restarted from outside the engine (the device page's reset): said as such.
    engine.deviceManager.closeAudioDevice();
    engine.deviceManager.restartLastAudioDevice();
    ASSERT_NE (engine.activeDevice(), nullptr);
    ASSERT_TRUE (waitWithMessages ([&] { return told.size() == 2; }, 2000));
    EXPECT_EQ (told[1], AudioEngine::restartedText());

    engine.shutdown();
}

namespace
{
/** A callback beside the engine's that notes the block size it was prepared
    for, the device's latency read then, and every block of another size. */
struct BlockProbe : juce::AudioIODeviceCallback
{
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override
    {
        prepared.store (device->getCurrentBufferSizeSamples());
        latency.store (device->getInputLatencyInSamples() + device->getOutputLatencyInSamples());
        starts.fetch_add (1);
    }

    void audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputs, int numOutputs,
                                           int numSamples, const juce::AudioIODeviceCallbackContext&) override
    {
        for (int c = 0; c < numOutputs; ++c)
            if (outputs[c] != nullptr)
                juce::FloatVectorOperations::clear (outputs[c], numSamples);
        if (numSamples != prepared.load())
            unprepared.fetch_add (1);
        blocks.fetch_add (1);
    }

    void audioDeviceStopped() override {}

    std::atomic<int> prepared { 0 }, latency { -1 }, starts { 0 }, unprepared { 0 }, blocks { 0 };
};
} // namespace

// The server's buffer size changes under the running program (jack_bufsize):
// the device restarts with the new size, which every callback is prepared
// for on the message thread before it gets a block of it, with the port
// latencies of the new size; the engine tells it as a restart, once each time.
TEST (AudioEngineJack, AServerBufferSizeChangeRestartsTheDevice)
{
    if (std::getenv ("JACK_DEFAULT_SERVER") == nullptr)
        GTEST_SKIP() << "runs under tests/with_jack.sh";

    Watchdog watchdog (60);
    LoopTest::LoopClient loop (2, 2, "vyr-loop", true);   // reports the loop's period as its latency
    ASSERT_TRUE (loop.isOpen());

    AudioEngine engine;
    juce::StringArray told;
    engine.onInterrupted = [&] (const juce::String& reason) { told.add (reason); };
    engine.initialiseDevice();
    auto* device = engine.activeDevice();
    ASSERT_NE (device, nullptr);
    ASSERT_EQ (loop.connectProgram(), 4);
    waitWithMessages ([] { return false; }, 300);

    BlockProbe probe;
    engine.deviceManager.addAudioCallback (&probe);
    EXPECT_EQ (probe.prepared.load(), 512);
    EXPECT_EQ (probe.latency.load(), 512);

    // The server is the harness's, shared with the other tests: back to 512.
    struct Restore
    {
        LoopTest::LoopClient& loop;
        AudioEngine& engine;
        BlockProbe& probe;
        ~Restore()
        {
            loop.setServerBufferSize (512);
            waitWithMessages ([] { return false; }, 500);
            engine.deviceManager.removeAudioCallback (&probe);
            engine.shutdown();
            engine.onInterrupted = nullptr;
        }
    } restore { loop, engine, probe };

    // Smaller, then larger than the device ever had.
    int expectedStarts = 1;
    for (const int frames : { 256, 1024 })
    {
        SCOPED_TRACE (frames);
        ASSERT_TRUE (engine.startOutput (1));
        ASSERT_TRUE (loop.setServerBufferSize (frames));
        ASSERT_TRUE (waitWithMessages ([&] { return told.size() == expectedStarts; }, 5000));
        EXPECT_EQ (told[expectedStarts - 1], AudioEngine::restartedText());
        ++expectedStarts;

        EXPECT_EQ (engine.activeDevice(), device);
        EXPECT_FALSE (engine.outputEnabled.load());
        EXPECT_EQ (device->getCurrentBufferSizeSamples(), frames);
        EXPECT_EQ (engine.deviceManager.getAudioDeviceSetup().bufferSize, frames);
        EXPECT_EQ (probe.starts.load(), expectedStarts);
        EXPECT_EQ (probe.prepared.load(), frames);
        EXPECT_EQ (probe.latency.load(), frames);

        // Blocks of the new size flow again, and no callback ever saw one it
        // was not prepared for.
        const int before = probe.blocks.load();
        ASSERT_TRUE (waitWithMessages ([&] { return probe.blocks.load() > before + 10; }, 5000));
        EXPECT_EQ (probe.unprepared.load(), 0);
    }

    waitWithMessages ([] { return false; }, 300);
    EXPECT_EQ (told.size(), 2);
}
