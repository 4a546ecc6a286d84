#pragma once

// A JACK client that stands in for the car: every output port of the program
// under test ("…:out_N") feeds one path of this client, and the paths are
// summed into the program's input ports ("…:in_N", the microphone). Each path
// has its own delay in samples, gain, sign, added white noise, a chain of
// biquad filters and a memoryless polynomial, so a test can build a cabin with
// known arrival times, levels, polarities and responses and check that the
// pages read them back; a cabin source adds the car's own sound (hum,
// rumble, a voice) to the microphone whatever the program plays. It can also
// record what arrives from each output, and stall in its process callback so
// that the server drops a cycle (an xrun, reported to every client) as it
// does when a client misses its deadline. A sound log counts, per output,
// the cycles in which that output carried sound.
//
// Use against the private server of tests/with_jack.sh:
//     LoopTest::LoopClient loop;            // opens the client, 8 paths, 2 returns
//     engine.initialiseDevice();            // the program's ports now exist
//     loop.connectProgram();                // out_k -> path k, returns -> in_r
//     LoopTest::Path p; p.delaySamples = 240; p.gain = -0.5f;
//     loop.setPath (0, p);                  // 5 ms late, inverted, -6 dB
//
// A JACK graph with a client in between still adds exactly one period (the
// program's output of cycle n is heard in cycle n + 1); tests that need the
// absolute arrival calibrate with a path of delay 0 first, or open the client
// as an interface (reportsLatency): it then tells the server that period as
// its returns' capture latency, and connectProgram takes the program's
// outputs off every other port, so the latency the program reads from its
// ports is the loop's own, at any buffer size.

#include "tests/support/Biquad.h"

#include <jack/jack.h>

#include <algorithm>
#include <cstdlib>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#if defined(__SANITIZE_THREAD__)
extern "C" void AnnotateBenignRaceSized (const char* file, int line, const volatile void* address,
                                         unsigned long size, const char* description);
#endif

namespace LoopTest
{
/** The long-term level (dBFS) of the engine's pink noise at gain 1: uniform
    white noise on ±1 (power 1/3) through the pink filter, whose power gain
    is the sum of its impulse response squared (scipy). The level reference
    pinkNoiseRms() is one seed's first two seconds, 0.1 dB above it; what a
    meter reads over many windows centres here. */
inline constexpr float pinkNoiseLongTermDb = -14.250f;

/** A port's buffer for this cycle. Two JACK clients of one process hand each
    other these buffers in the server's graph order, which libjack enforces
    with its own futexes and shared memory: ThreadSanitizer cannot see that
    order and would report every buffer a client writes and the next one
    reads. In a ThreadSanitizer build the buffer is named to it as one whose
    order lies outside the program; nothing else changes. */
template <typename Sample = float>
Sample* portBuffer (jack_port_t* port, jack_nframes_t n)
{
    auto* buffer = static_cast<Sample*> (jack_port_get_buffer (port, n));
   #if defined(__SANITIZE_THREAD__)
    if (buffer != nullptr)
        AnnotateBenignRaceSized (__FILE__, __LINE__, buffer, (unsigned long) n * sizeof (float),
                                 "JACK port buffer, ordered by the server's graph");
   #endif
    return buffer;
}
/** What one path does to the program's output k on its way to the inputs. */
struct Path
{
    int delaySamples = 0;          // 0 … LoopClient::maxDelay - 1
    float gain = 1.0f;             // negative inverts the polarity
    float noiseRms = 0.0f;         // white noise added after the gain
    std::vector<Biquad> filters;   // applied in order, before the gain
    float square = 0.0f;           // y = x + square·x² + cube·x³ (before the gain)
    float cube = 0.0f;
    unsigned returns = 1u;         // bit r set: summed into the program's in_(r+1)
    bool muted = false;            // nothing from this path (noise included)
};

class LoopClient
{
public:
    static constexpr int maxDelay = 1 << 18;   // 5.4 s at 48 kHz
    static constexpr int maxFilters = 8;

    explicit LoopClient (int numPaths = 8, int numReturns = 2, const char* name = "vyr-loop",
                         bool reportsLatency = false)
        : asInterface (reportsLatency), paths ((size_t) numPaths), live ((size_t) numPaths)
    {
        jack_status_t status {};
        client = jack_client_open (name, JackNoStartServer, &status);
        if (client == nullptr)
            return;

        for (int k = 0; k < numPaths; ++k)
        {
            inPorts.push_back (jack_port_register (client, ("from_" + std::to_string (k + 1)).c_str(),
                                                   JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0));
            live[(size_t) k].ring.assign ((size_t) maxDelay, 0.0f);
        }
        for (int r = 0; r < numReturns; ++r)
            outPorts.push_back (jack_port_register (client, ("to_" + std::to_string (r + 1)).c_str(),
                                                    JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0));

        jack_set_process_callback (client, &LoopClient::processThunk, this);
        jack_set_xrun_callback (client, [] (void* self) { static_cast<LoopClient*> (self)->xrunCount.fetch_add (1); return 0; }, this);
        jack_on_info_shutdown (client, &LoopClient::shutdownThunk, this);
        if (asInterface)
            jack_set_latency_callback (client, &LoopClient::latencyThunk, this);
        active = jack_activate (client) == 0;
        if (active)
            processThread = jack_client_thread_id (client);
    }

    ~LoopClient()
    {
        if (client != nullptr)
        {
            jack_deactivate (client);
            jack_client_close (client);
        }
    }

    LoopClient (const LoopClient&) = delete;
    LoopClient& operator= (const LoopClient&) = delete;

    bool isOpen() const { return client != nullptr && active; }

    /** Paths: the program's outputs it takes. */
    size_t numPaths() const { return paths.size(); }

    /** For a client whose server went away: libjack closes and frees such a
        client itself when the process opens its next one (as the program
        under test does when it looks for its device again), so the client
        is only forgotten here, never closed. That close cancels libjack's
        notification thread of the client wherever it is; cancelled while it
        still takes in the server's last notices, it keeps a lock for good,
        and every later open or close of a client (or the process's exit)
        waits for ever. So the thread is first given up to 5 s to hear the
        end and finish: call this right after the server went away, before
        the program runs its message loop again.

        A server that was told to stop may still run a last cycle after its
        notice came, and libjack's process thread calls back into the client
        for it: so the client is not freed but kept for the life of the test
        process (the owner is emptied). */
    static void abandon (std::unique_ptr<LoopClient>& owner)
    {
        if (owner == nullptr)
            return;
        auto& loop = *owner;
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds (5);
        while (loop.client != nullptr && std::chrono::steady_clock::now() < giveUp)
        {
            const int thread = loop.notificationThread.load();
            if (thread != 0 && ::syscall (SYS_tgkill, ::getpid(), thread, 0) != 0)
                break;
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
        loop.client = nullptr;
        // Reachable from here to the end, never destroyed.
        static auto* kept = new std::vector<std::unique_ptr<LoopClient>>();
        kept->push_back (std::move (owner));
    }
    double sampleRate() const { return client != nullptr ? (double) jack_get_sample_rate (client) : 0.0; }
    int blockSize() const { return client != nullptr ? (int) jack_get_buffer_size (client) : 0; }

    /** Asks the server for another buffer size (as jack_bufsize does). */
    bool setServerBufferSize (int frames)
    {
        return client != nullptr && frames > 0 && jack_set_buffer_size (client, (jack_nframes_t) frames) == 0;
    }

    /** Connects the program's out_k to path k and return r to its in_(r+1),
        and takes the program's inputs off the server's capture ports (as an
        interface, its outputs off every port but the loop's too). Call it
        after the program opened its device (and again after it reopened it).
        Returns the number of connections made to the program. */
    int connectProgram()
    {
        if (client == nullptr)
            return 0;

        const std::string self = std::string (jack_get_client_name (client)) + ":";
        int made = 0;

        if (const char** outs = jack_get_ports (client, ":out_[0-9]+$", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput))
        {
            for (int i = 0; outs[i] != nullptr; ++i)
            {
                const std::string port = outs[i];
                if (port.rfind (self, 0) == 0)
                    continue;
                const int k = std::atoi (port.substr (port.rfind ('_') + 1).c_str()) - 1;

                if (asInterface)
                    if (const char** to = jack_port_get_all_connections (client, jack_port_by_name (client, outs[i])))
                    {
                        for (int j = 0; to[j] != nullptr; ++j)
                            jack_disconnect (client, outs[i], to[j]);
                        jack_free (to);
                    }

                if (k >= 0 && k < (int) inPorts.size()
                    && jack_connect (client, outs[i], jack_port_name (inPorts[(size_t) k])) == 0)
                    ++made;
            }
            jack_free (outs);
        }

        if (const char** ins = jack_get_ports (client, ":in_[0-9]+$", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput))
        {
            for (int i = 0; ins[i] != nullptr; ++i)
            {
                const std::string port = ins[i];
                if (port.rfind (self, 0) == 0)
                    continue;
                const int r = std::atoi (port.substr (port.rfind ('_') + 1).c_str()) - 1;

                if (const char** from = jack_port_get_all_connections (client, jack_port_by_name (client, ins[i])))
                {
                    for (int j = 0; from[j] != nullptr; ++j)
                        jack_disconnect (client, from[j], ins[i]);
                    jack_free (from);
                }

                if (r >= 0 && r < (int) outPorts.size()
                    && jack_connect (client, jack_port_name (outPorts[(size_t) r]), ins[i]) == 0)
                    ++made;
            }
            jack_free (ins);
        }
        return made;
    }

    /** Sets path k (0-based). Safe while running: the audio thread picks the
        new settings up at its next cycle. Delay lines and filter states are
        kept, so a changed delay is heard from its new position at once. */
    void setPath (int k, const Path& p)
    {
        if (k < 0 || k >= (int) paths.size())
            return;
        std::lock_guard<std::mutex> guard (settingsLock);
        paths[(size_t) k] = p;
        paths[(size_t) k].delaySamples = std::clamp (p.delaySamples, 0, maxDelay - 1);
        if (paths[(size_t) k].filters.size() > (size_t) maxFilters)
            paths[(size_t) k].filters.resize ((size_t) maxFilters);
        settingsChanged.store (true);
    }

    Path path (int k) const
    {
        std::lock_guard<std::mutex> guard (settingsLock);
        return paths[(size_t) k];
    }

    /** Every path silent, or back to its settings. */
    void muteAll (bool m)
    {
        std::lock_guard<std::mutex> guard (settingsLock);
        for (auto& p : paths)
            p.muted = m;
        settingsChanged.store (true);
    }

    /** The car's own sound at the microphone, whatever the program plays
        (mains hum, rumble, a voice): `next` gives one sample per call, summed
        into every return whose bit is set in `returns` (bit r: in_(r+1)). An
        empty one: none. It runs on the client's audio thread from its next
        cycle on, as a copy; setting a path afterwards starts that copy anew. */
    void setCabin (std::function<float()> next, unsigned returns = 1u)
    {
        setCabin (std::move (next), returns, {});
    }

    /** As above, each return r at its own level levels[r] (1 where levels
        has none): one source heard at a different level on every input, so
        that what a program reads tells which input it recorded. */
    void setCabin (std::function<float()> next, unsigned returns, std::vector<float> levels)
    {
        std::lock_guard<std::mutex> guard (settingsLock);
        cabin = std::move (next);
        cabinReturns = returns;
        cabinLevels = std::move (levels);
        settingsChanged.store (true);
    }

    /** Records the next `samples` samples arriving from each of the
        program's outputs (before the path's processing). */
    void startCapture (int samples)
    {
        std::lock_guard<std::mutex> guard (captureLock);
        for (auto& l : live)
        {
            l.capture.assign ((size_t) std::max (0, samples), 0.0f);
            l.captured = 0;
        }
        capturing.store (true);
    }

    bool captureDone() const
    {
        std::lock_guard<std::mutex> guard (captureLock);
        for (auto& l : live)
            if (l.captured < l.capture.size())
                return false;
        return true;
    }

    /** What arrived from the program's out_(k+1) since startCapture. */
    std::vector<float> captured (int k) const
    {
        std::lock_guard<std::mutex> guard (captureLock);
        const auto& l = live[(size_t) k];
        return std::vector<float> (l.capture.begin(), l.capture.begin() + (long) l.captured);
    }

    /** Starts the log of which of the program's outputs carry sound: from
        the next cycle on, every cycle in which what arrives from out_(k+1)
        has an RMS over `threshold` counts for output k + 1. */
    void startSoundLog (float threshold = 1.0e-4f)
    {
        soundThreshold.store (threshold);
        for (auto& c : soundingCycles)
            c.store (0);
        soundLogRun.fetch_add (1);
    }

    /** Cycles in which out_(k+1) carried sound since startSoundLog. */
    uint64_t cyclesWithSound (int k) const
    {
        return k >= 0 && k < (int) soundingCycles.size() ? soundingCycles[(size_t) k].load() : 0;
    }

    /** The outputs (from 1, in order) that carried sound in at least
        `minCycles` cycles since startSoundLog, as "13"; empty when none did. */
    std::string outputsWithSound (uint64_t minCycles = 1) const
    {
        std::string outputs;
        for (size_t k = 0; k < inPorts.size() && k < soundingCycles.size(); ++k)
            if (soundingCycles[k].load() >= minCycles)
                outputs += std::to_string (k + 1);
        return outputs;
    }

    /** Holds the next process callback for `ms` milliseconds, far past the
        period's deadline: the server reports an xrun to every client and the
        cycle's blocks are lost. */
    void stallNextCycle (int ms) { stallMs.store (std::max (0, ms)); }

    /** Cycles processed so far (to wait for the graph to settle). */
    uint64_t cycles() const { return cycleCount.load(); }

    /** Cycles the server reported as overrun (a client missed its deadline, so
        some block of the loop was lost). On a loaded machine without real-time
        scheduling these happen; a measurement that spans one is not clean. */
    uint64_t xruns() const { return xrunCount.load(); }

private:
    struct Live
    {
        std::vector<float> ring;
        int writePos = 0;
        std::array<double, 4 * maxFilters> state {};   // x1 x2 y1 y2 per filter
        std::vector<float> capture;
        size_t captured = 0;
    };

    // The server's end comes on libjack's notification thread, unless a
    // cycle that failed tells it on the process thread.
    static void shutdownThunk (jack_status_t, const char*, void* self)
    {
        auto& loop = *static_cast<LoopClient*> (self);
        if (! pthread_equal (pthread_self(), loop.processThread))
            loop.notificationThread.store ((int) ::syscall (SYS_gettid));
    }

    static int processThunk (jack_nframes_t n, void* self)
    {
        static_cast<LoopClient*> (self)->process ((int) n);
        return 0;
    }

    /** As an interface: what comes out of a return was played one period
        before (capture latency), and a path's input is heard at once
        (playback latency 0). */
    static void latencyThunk (jack_latency_callback_mode_t mode, void* self)
    {
        auto& loop = *static_cast<LoopClient*> (self);
        const jack_nframes_t period = jack_get_buffer_size (loop.client);
        jack_latency_range_t range {};
        if (mode == JackCaptureLatency)
        {
            range.min = range.max = period;
            for (auto* port : loop.outPorts)
                jack_port_set_latency_range (port, mode, &range);
        }
        else
        {
            for (auto* port : loop.inPorts)
                jack_port_set_latency_range (port, mode, &range);
        }
    }

    float nextNoise() noexcept
    {
        // xorshift32, uniform in [-1, 1): RMS 1/√3
        noiseState ^= noiseState << 13;
        noiseState ^= noiseState >> 17;
        noiseState ^= noiseState << 5;
        return (float) ((double) noiseState / 2147483648.0 - 1.0);
    }

    void process (int n)
    {
        if (const int ms = stallMs.exchange (0); ms > 0)
            std::this_thread::sleep_for (std::chrono::milliseconds (ms));

        if (settingsChanged.load() && settingsLock.try_lock())
        {
            active_ = paths;   // a test client may allocate here; the program under test may not
            activeCabin = cabin;
            activeCabinReturns = cabinReturns;
            activeCabinLevels = cabinLevels;
            settingsChanged.store (false);
            settingsLock.unlock();
        }

        for (size_t r = 0; r < outPorts.size(); ++r)
            std::fill_n (portBuffer (outPorts[r], (jack_nframes_t) n), n, 0.0f);

        const bool cap = capturing.load() && captureLock.try_lock();

        for (size_t k = 0; k < inPorts.size() && k < active_.size(); ++k)
        {
            const auto* in = portBuffer<const float> (inPorts[k], (jack_nframes_t) n);
            auto& l = live[k];
            const auto& p = active_[k];

            if (soundLogRun.load() != 0)
            {
                double sum = 0.0;
                for (int i = 0; i < n; ++i)
                    sum += (double) in[i] * in[i];
                if (n > 0 && k < soundingCycles.size() && std::sqrt (sum / n) > (double) soundThreshold.load())
                    soundingCycles[k].fetch_add (1);
            }

            if (cap && l.captured < l.capture.size())
            {
                const size_t take = std::min ((size_t) n, l.capture.size() - l.captured);
                std::copy (in, in + take, l.capture.begin() + (long) l.captured);
                l.captured += take;
            }

            for (int i = 0; i < n; ++i)
            {
                double x = in[i];
                for (size_t f = 0; f < p.filters.size(); ++f)
                    x = p.filters[f].process (x, &l.state[4 * f]);
                x = x + p.square * x * x + p.cube * x * x * x;
                l.ring[(size_t) l.writePos] = (float) (x * p.gain);
                l.writePos = (l.writePos + 1) & (maxDelay - 1);
            }

            if (p.muted)
                continue;

            int readPos = (l.writePos - n - p.delaySamples) & (maxDelay - 1);
            for (size_t r = 0; r < outPorts.size(); ++r)
            {
                if ((p.returns & (1u << r)) == 0)
                    continue;
                auto* out = portBuffer (outPorts[r], (jack_nframes_t) n);
                int pos = readPos;
                for (int i = 0; i < n; ++i)
                {
                    out[i] += l.ring[(size_t) pos];
                    pos = (pos + 1) & (maxDelay - 1);
                }
            }

            if (p.noiseRms > 0.0f)
            {
                const float scale = p.noiseRms * std::sqrt (3.0f);
                for (size_t r = 0; r < outPorts.size(); ++r)
                {
                    if ((p.returns & (1u << r)) == 0)
                        continue;
                    auto* out = portBuffer (outPorts[r], (jack_nframes_t) n);
                    for (int i = 0; i < n; ++i)
                        out[i] += scale * nextNoise();
                }
            }
        }

        if (activeCabin)
        {
            std::array<float*, 32> to {};
            std::array<float, 32> level {};
            size_t count = 0;
            for (size_t r = 0; r < outPorts.size() && r < to.size(); ++r)
                if ((activeCabinReturns & (1u << r)) != 0)
                {
                    level[count] = r < activeCabinLevels.size() ? activeCabinLevels[r] : 1.0f;
                    to[count++] = portBuffer (outPorts[r], (jack_nframes_t) n);
                }
            for (int i = 0; i < n; ++i)
            {
                const float v = activeCabin();
                for (size_t r = 0; r < count; ++r)
                    to[r][i] += level[r] * v;
            }
        }

        if (cap)
            captureLock.unlock();
        cycleCount.fetch_add (1);
    }

    jack_client_t* client = nullptr;
    bool active = false;
    bool asInterface = false;
    pthread_t processThread {};                    // libjack's process thread of the client, once active
    std::atomic<int> notificationThread { 0 };     // kernel id of the thread that told of the server's end
    std::vector<jack_port_t*> inPorts, outPorts;

    mutable std::mutex settingsLock;
    std::vector<Path> paths, active_;
    std::function<float()> cabin, activeCabin;
    unsigned cabinReturns = 1u, activeCabinReturns = 1u;
    std::vector<float> cabinLevels, activeCabinLevels;
    std::atomic<bool> settingsChanged { true };

    mutable std::mutex captureLock;
    std::vector<Live> live;
    std::atomic<bool> capturing { false };

    std::array<std::atomic<uint64_t>, 32> soundingCycles {};
    std::atomic<float> soundThreshold { 1.0e-4f };
    std::atomic<unsigned> soundLogRun { 0 };       // 0: no log started

    std::atomic<uint64_t> cycleCount { 0 };
    std::atomic<uint64_t> xrunCount { 0 };
    std::atomic<int> stallMs { 0 };
    uint32_t noiseState = 0x9E3779B9u;
};
} // namespace LoopTest
