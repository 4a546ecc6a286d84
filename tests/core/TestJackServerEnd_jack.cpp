// A JACK server that stops while libjack is still handing the program its
// last notices. The server tells its clients that it stops, then removes its
// own client ("system") and drops their connections; libjack hears each of
// these on a notification thread of the client, and takes a lock of its own
// while it forgets a client that left. Closing the client cancels that
// thread; cancelled inside that lock it keeps the lock for good, and the
// close, and every later close or open of a client, waits for ever.
//
// On a quiet machine the thread is inside the lock for microseconds; here it
// is held there for a second, at the point where the server's "system"
// leaves, so a close that comes too early meets it every time.
#include <gtest/gtest.h>

#include "core/AudioEngine.h"
#include "tests/support/OwnJackServer.h"
#include "tests/support/UiTestSupport.h"

#include <atomic>
#include <chrono>
#include <thread>

#include <dlfcn.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

namespace
{
// libjack unmaps one record of this size (a client's futex) when it forgets
// a client that left, inside the lock.
constexpr size_t futexRecordSize = 12;

std::atomic<bool> holdNextForget { false };
std::atomic<int> forgetsHeld { 0 };
pthread_t messageThread {};   // set before holdNextForget is raised

// A hang fails the test in seconds, with a sentence, instead of running into
// the runner's time-out.
void hung (int)
{
    const char text[] = "the program hung when its JACK server stopped\n";
    [[maybe_unused]] const auto written = write (2, text, sizeof (text) - 1);
    _exit (1);
}
} // namespace

// Every call of munmap from libjack (and the rest of the program) passes
// here on its way to the next one; once armed, the first that forgets a
// client on a thread of libjack's is held for a second.
extern "C" int munmap (void* address, size_t length)
{
    using Munmap = int (*) (void*, size_t);
    static const auto next = reinterpret_cast<Munmap> (dlsym (RTLD_NEXT, "munmap"));

    if (length == futexRecordSize && holdNextForget.load() && ! pthread_equal (pthread_self(), messageThread)
        && holdNextForget.exchange (false))
    {
        forgetsHeld.fetch_add (1);
        std::this_thread::sleep_for (std::chrono::seconds (1));
    }
    return next (address, length);
}

TEST (JackServerEnd, ClosingWhileTheLastNoticesArriveLeavesJackUsable)
{
    if (std::getenv ("JACK_DEFAULT_SERVER") == nullptr)
        GTEST_SKIP() << "runs under tests/with_jack.sh";
    const juce::String wrapperServer (std::getenv ("JACK_DEFAULT_SERVER"));
    signal (SIGALRM, hung);
    alarm (120);

    auto server = std::make_unique<LoopTest::OwnJackServer>();
    ASSERT_TRUE (server->running);
    AudioEngine engine;
    juce::StringArray told;
    engine.onInterrupted = [&] (const juce::String& reason) { told.add (reason); };
    engine.initialiseDevice();
    ASSERT_TRUE (engine.startOutput (1));
    UiTest::pump (300);

    // The server stops while the program plays. The program's message loop
    // waits until libjack is inside its lock as "system" leaves; the
    // program then hears of the stop and closes its device.
    messageThread = pthread_self();
    holdNextForget.store (true);
    kill (server->pid, SIGTERM);
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds (10);
    while (forgetsHeld.load() == 0 && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    ASSERT_EQ (forgetsHeld.load(), 1) << "libjack did not forget the server's own client as this test expects";
    ASSERT_TRUE (UiTest::pumpUntil ([&] { return engine.deviceManager.getCurrentAudioDevice() == nullptr; }, 15000));
    server->stop (0);   // reaps it
    EXPECT_EQ (told, juce::StringArray (AudioEngine::vanishedText ("system")));
    EXPECT_FALSE (engine.outputEnabled.load());

    // JACK is still usable: a server started under the name opens and plays.
    server = std::make_unique<LoopTest::OwnJackServer> (server->name);
    ASSERT_TRUE (server->running);
    ASSERT_TRUE (engine.startOutput (1));
    EXPECT_NE (engine.activeDevice(), nullptr);

    engine.shutdown();
    server.reset();
    alarm (0);
    setenv ("JACK_DEFAULT_SERVER", wrapperServer.toRawUTF8(), 1);
}
