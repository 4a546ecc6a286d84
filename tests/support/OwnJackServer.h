#pragma once

// A JACK server of a test's own (dummy back end, 48000 Hz, 512-frame
// periods, 2 in / 2 out unless asked for more), killed or stopped at will; clients reach it through
// JACK_DEFAULT_SERVER, which the constructor points at it. A killed server
// leaves its entry in JACK's machine-wide server table (a few entries only):
// the next server under the same name takes the entry over and frees it when
// stopped normally, so a killed server is always followed by one under its
// name. A server killed while it made JACK's metadata store (shared by every
// server and client of the user) can leave it unjoinable, which stalls every
// later server; such a store, when nobody holds it, is removed before a
// server starts and after one was killed (tests/support/jack_dead_store.py,
// under the lock the harness takes for its clean-ups). The caller restores
// JACK_DEFAULT_SERVER when it is done. It runs as tests/with_jack.sh runs
// its server (the reasons are there): real-time where the process may use
// it, else not; it keeps the core and the priority the harness gave the test.

#include <juce_core/juce_core.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace LoopTest
{
class OwnJackServer
{
public:
    /** captures and playbacks: the ports of its "system" device. */
    explicit OwnJackServer (const juce::String& serverName = {}, int captures = 2, int playbacks = 2)
        : name (serverName.isNotEmpty() ? serverName
                                        : "vyrvanish" + juce::String (getpid()) + "_" + juce::String (juce::Random::getSystemRandom().nextInt (1 << 30)))
    {
        removeDeadStore();
        const bool realtime = mayUseRealtime();
        const auto captureCount = juce::String (captures), playbackCount = juce::String (playbacks);
        pid = fork();
        if (pid == 0)
        {
            // A test that dies takes its server with it.
            prctl (PR_SET_PDEATHSIG, SIGTERM);
            std::freopen ("/dev/null", "w", stdout);
            std::freopen ("/dev/null", "w", stderr);
            execlp ("jackd", "jackd", realtime ? "-R" : "--no-realtime", "-n", name.toRawUTF8(), "-d", "dummy",
                    "-r", "48000", "-p", "512", "-C", captureCount.toRawUTF8(), "-P", playbackCount.toRawUTF8(),
                    (char*) nullptr);
            _exit (127);
        }
        setenv ("JACK_DEFAULT_SERVER", name.toRawUTF8(), 1);
        setenv ("JACK_NO_START_SERVER", "1", 1);
        running = pid > 0 && std::system ("jack_wait -w -t 10 >/dev/null 2>&1") == 0;
    }

    ~OwnJackServer() { stop (SIGTERM); }

    OwnJackServer (const OwnJackServer&) = delete;
    OwnJackServer& operator= (const OwnJackServer&) = delete;

    void stop (int signal)
    {
        if (pid <= 0)
            return;
        kill (pid, signal);
        int status = 0;
        pid_t ended = 0;
        for (int i = 0; i < 50 && (ended = waitpid (pid, &status, WNOHANG)) == 0; ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (100));
        if (ended == 0)
        {
            kill (pid, SIGKILL);
            waitpid (pid, &status, 0);
        }
        pid = -1;
        std::system (("rm -f /dev/shm/jack_" + name + "_* /dev/shm/jack_sem.*_" + name + "_* 2>/dev/null").toRawUTF8());
        if (ended <= 0 || ! WIFEXITED (status))
            removeDeadStore();
    }

    /** Whether this process may schedule a thread real-time (FIFO). */
    static bool mayUseRealtime()
    {
        sched_param param {};
        param.sched_priority = 1;
        pthread_attr_t attr;
        pthread_attr_init (&attr);
        pthread_attr_setinheritsched (&attr, PTHREAD_EXPLICIT_SCHED);
        pthread_attr_setschedpolicy (&attr, SCHED_FIFO);
        pthread_attr_setschedparam (&attr, &param);
        pthread_t probe {};
        const bool allowed = pthread_create (&probe, &attr, [] (void*) -> void* { return nullptr; }, nullptr) == 0;
        if (allowed)
            pthread_join (probe, nullptr);
        pthread_attr_destroy (&attr);
        return allowed;
    }

    /** Removes JACK's metadata store when it cannot be joined and no process
        holds it. */
    static void removeDeadStore()
    {
        std::system ("flock -w 30 /tmp/vyr-jack-stale.lock python3 '" VYR_SOURCE_DIR "/tests/support/jack_dead_store.py'");
    }

    const juce::String name;
    pid_t pid = -1;
    bool running = false;
};
} // namespace LoopTest
