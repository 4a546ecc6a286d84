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
