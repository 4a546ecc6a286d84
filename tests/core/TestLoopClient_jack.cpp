/*
 * Runs the loop client against a live JACK server and checks the delay, gain and routing of each
 * path, the report of a stalled cycle, and the repeating of runs spoilt by a dropout. The test
 * thread never works inside a JACK cycle: it sets paths, stalls or impulses and then polls
 * counters until enough cycles have passed. Those tests skip themselves when JACK_DEFAULT_SERVER
 * is not set, while the filter test is plain arithmetic and needs no server.
 */
#include <gtest/gtest.h>

#include "core/AudioEngine.h"
#include "core/DropoutCheck.h"
#include "tests/support/LoopClient.h"
#include "tests/support/WholeCapture.h"

#include <array>
#include <atomic>
#include <chrono>
#include <complex>
#include <functional>
#include <thread>

// The loop client is what every measuring page's JACK test trusts, so it is
// checked against a bare JACK client that plays the part of the program: one
// impulse out of out_1 and out_2, everything on in_1 and in_2 recorded.

namespace
{
// The test thread and the JACK callback meet in two atomics: firePending hands the heights to the
// callback, recordedCount hands samples back. Read recorded only once done() is true, as the
// callback then writes no more to it.
class FakeProgram
{
public:
    FakeProgram()
    {
        jack_status_t status {};
        client = jack_client_open ("fake-program", JackNoStartServer, &status);
        // A failed open leaves client null, which the test has to check and which makes the
        // destructor skip the closing calls.
        if (client == nullptr)
            return;
        for (int i = 0; i < 2; ++i)
        {
            outs[i] = jack_port_register (client, ("out_" + std::to_string (i + 1)).c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
            ins[i] = jack_port_register (client, ("in_" + std::to_string (i + 1)).c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
            // Sized before activation, so the callback never allocates. The size is also the count
            // done() waits for: one second at 48 kHz.
            recorded[i].assign (48000, 0.0f);
        }
        jack_set_process_callback (client, [] (jack_nframes_t n, void* self) { static_cast<FakeProgram*> (self)->process ((int) n); return 0; }, this);
        jack_activate (client);
    }

    ~FakeProgram()
    {
        if (client != nullptr)
        {
            // Deactivating first ends the callbacks, which use this object through the self
            // pointer.
            jack_deactivate (client);
            jack_client_close (client);
        }
    }

    void fire (std::array<float, 2> heights)
    {
        // Must come before the store: the callback reads height only after it has seen firePending
        // set.
        height = heights;
        firePending.store (true);
    }

    bool done() const { return recordedCount.load() >= (int) recorded[0].size(); }

    jack_client_t* client = nullptr;
    std::array<std::vector<float>, 2> recorded;

private:
    void process (int n)
    {
        float* o[2] = { LoopTest::portBuffer (outs[0], (jack_nframes_t) n),
                        LoopTest::portBuffer (outs[1], (jack_nframes_t) n) };
        // JACK does not clear output buffers, so silence is written every cycle; otherwise the
        // impulse could sound again from an old buffer.
        std::fill_n (o[0], n, 0.0f);
        std::fill_n (o[1], n, 0.0f);

        int done = recordedCount.load();
        if (firing)
        {
            for (int c = 0; c < 2; ++c)
            {
                const auto* in = LoopTest::portBuffer<const float> (ins[c], (jack_nframes_t) n);
                for (int i = 0; i < n && done + i < (int) recorded[(size_t) c].size(); ++i)
                    recorded[(size_t) c][(size_t) (done + i)] = in[i];
            }
            // Stored after both channels are copied, so the count never covers unwritten samples.
            // The last cycle is cut to fit: with 1024 frames, 47104 + 1024 = 48128 becomes 48000.
            recordedCount.store (std::min (done + n, (int) recorded[0].size()));
        }
        else if (firePending.exchange (false))
        {
            // Never reset, so one object fires once; a second fire() would stay pending.
            firing = true;
            o[0][0] = height[0];
            o[1][0] = height[1];
            const auto* in = LoopTest::portBuffer<const float> (ins[0], (jack_nframes_t) n);
            (void) in;
        }
    }

    jack_port_t* outs[2] {};
    jack_port_t* ins[2] {};
    std::array<float, 2> height {};
    std::atomic<bool> firePending { false };
    // Needs no atomic, since only the callback touches it.
    bool firing = false;
    std::atomic<int> recordedCount { 0 };
};

// Returns -1 for silence. The comparison with zero is exact, so even the faintest leak counts as a
// sound.
int firstNonZero (const std::vector<float>& v)
{
    for (size_t i = 0; i < v.size(); ++i)
        if (v[i] != 0.0f)
            return (int) i;
    return -1;
}

// Polls every 10 ms and tests the condition before the deadline, so a condition that already holds
// succeeds whatever the limit.
bool waitFor (const std::function<bool()>& condition, int ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (ms);
    while (! condition())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }
    return true;
}
} // namespace

TEST (LoopClient, DelaysScalesInvertsAndRoutesEachOutput)
{
    if (std::getenv ("JACK_DEFAULT_SERVER") == nullptr)
        GTEST_SKIP() << "needs the private JACK server of tests/with_jack.sh";

    FakeProgram program;
    ASSERT_NE (program.client, nullptr);
    LoopTest::LoopClient loop (2, 2);
    ASSERT_TRUE (loop.isOpen());
    ASSERT_EQ (loop.connectProgram(), 4);

    // out_1: 100 samples late, inverted half; out_2: 700 late, to in_2 only.
    LoopTest::Path first;
    first.delaySamples = 100;
    first.gain = -0.5f;
    loop.setPath (0, first);
    LoopTest::Path second;
    second.delaySamples = 700;
    second.gain = 0.25f;
    // A bit mask of inputs: 2 has only bit 1 set, which is in_2.
    second.returns = 2u;
    loop.setPath (1, second);

    const auto start = loop.cycles();
    // Lets at least five cycles go by between setting the paths and sending the impulse.
    ASSERT_TRUE (waitFor ([&] { return loop.cycles() > start + 4; }, 5000));
    program.fire ({ 1.0f, 1.0f });
    ASSERT_TRUE (waitFor ([&] { return program.done(); }, 10000));

    const int a = firstNonZero (program.recorded[0]);
    // Also proves the routing: had out_1 reached in_2 as well, its impulse would come first there
    // and b - a would be 0 instead of 600.
    const int b = firstNonZero (program.recorded[1]);
    ASSERT_GE (a, 0);
    ASSERT_GE (b, 0);
    // Recording starts the cycle after the impulse left; both paths share the
    // graph's latency, so only the difference of the set delays shows.
    EXPECT_EQ (b - a, 600);
    EXPECT_FLOAT_EQ (program.recorded[0][(size_t) a], -0.5f);
    EXPECT_FLOAT_EQ (program.recorded[1][(size_t) b], 0.25f);
    // The search starts one sample past the impulse, so -1 means in_1 got neither an echo nor
    // anything from out_2.
    EXPECT_EQ (firstNonZero (std::vector<float> (program.recorded[0].begin() + a + 1, program.recorded[0].end())), -1);
}

TEST (LoopClient, BiquadsMatchTheirClosedForms)
{
    // RBJ peaking filter: exactly the gain at its centre, 0 dB far away.
    const double fs = 48000.0;
    // Evaluates the transfer function on the unit circle; z here is the one-sample delay e^(-jω),
    // and a0 is taken as 1.
    auto magnitudeDb = [fs] (const LoopTest::Biquad& b, double f) {
        const std::complex<double> z = std::polar (1.0, -2.0 * M_PI * f / fs);
        const auto h = (b.b0 + b.b1 * z + b.b2 * z * z) / (1.0 + b.a1 * z + b.a2 * z * z);
        return 20.0 * std::log10 (std::abs (h));
    };
    EXPECT_NEAR (magnitudeDb (LoopTest::Biquad::peaking (fs, 1000, 1.41, 6.0), 1000), 6.0, 1e-9);
    EXPECT_NEAR (magnitudeDb (LoopTest::Biquad::peaking (fs, 1000, 1.41, 6.0), 20), 0.0, 0.01);
    // At the corner the amplitude is 1/√2, and 20·log10(1/√2) = -3.0103 dB.
    EXPECT_NEAR (magnitudeDb (LoopTest::Biquad::lowPass (fs, 1000), 1000), -3.0103, 1e-3);
    EXPECT_NEAR (magnitudeDb (LoopTest::Biquad::highPass (fs, 1000), 1000), -3.0103, 1e-3);
}

TEST (LoopClient, AStallIsADropoutEveryClientHearsOf)
{
    if (std::getenv ("JACK_DEFAULT_SERVER") == nullptr)
        GTEST_SKIP() << "needs the private JACK server of tests/with_jack.sh";
    AudioEngine engine;
    engine.initialiseDevice();
    auto* device = engine.deviceManager.getCurrentAudioDevice();
    ASSERT_NE (device, nullptr);
    LoopTest::LoopClient loop (2, 2);
    ASSERT_TRUE (loop.isOpen());
    ASSERT_TRUE (waitFor ([&] { return loop.cycles() > 10; }, 3000));

    // The program's device and the loop itself hear of the dropped cycle.
    DropoutCheck check;
    // Both baselines are taken before the stall, so dropouts during start-up do not count.
    check.begin (device);
    const auto loopXruns = loop.xruns();
    loop.stallNextCycle (60);
    EXPECT_TRUE (waitFor ([&] { return check.droppedSince (device); }, 3000));
    EXPECT_GT (loop.xruns(), loopXruns);
    engine.shutdown();
}

// What every page test measures through: a run during which the server
// dropped a cycle, or that the page refused, is made again; no whole run in
// the bounded number of runs, or a run that never ends, fails the test.
TEST (LoopClient, MeasureWholeRunsAgainOnlyAfterADropout)
{
    if (std::getenv ("JACK_DEFAULT_SERVER") == nullptr)
        GTEST_SKIP() << "needs the private JACK server of tests/with_jack.sh";
    LoopTest::LoopClient loop (1, 1);
    ASSERT_TRUE (loop.isOpen());
    ASSERT_TRUE (waitFor ([&] { return loop.cycles() > 10; }, 3000));

    const int attempts = LoopTest::wholeCaptureAttempts();
    // The first stalledRuns runs drop a cycle and the first refusedRuns are refused; runs is the
    // least count for a whole result, the exact count otherwise.
    struct Case { const char* what; int stalledRuns, refusedRuns; bool ends, whole; int runs; };
    const Case cases[] = {
        { "whole at once", 0, 0, true, true, 1 },
        { "a dropped cycle, then whole", 1, 0, true, true, 2 },
        { "refused by the page twice, then whole", 0, 2, true, true, 3 },
        { "a dropped cycle in every run", 1000, 0, true, false, attempts },
        { "a run that never ends", 0, 0, false, false, 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        int runs = 0;
        const auto result = LoopTest::measureWhole (loop, [&]
        {
            ++runs;
            // runs is already raised, so with stalledRuns at 1 the first run stalls and the second
            // does not.
            if (runs <= c.stalledRuns)
                loop.stallNextCycle (60);
            const auto target = loop.cycles() + 10;
            // With ends false this fails at once, standing in for a timeout without the wait.
            return c.ends && waitFor ([&] { return loop.cycles() >= target; }, 3000);
        }, [&] { return runs <= c.refusedRuns ? DropoutCheck::droppedText() : juce::String ("done"); });
        EXPECT_EQ ((bool) result, c.whole) << result.message();
        if (c.whole)
        {
            EXPECT_GE (runs, c.runs);   // a loaded machine may drop a cycle of its own
        }
        else
        {
            // Exact, because a failing case either uses up every attempt or, when a run never
            // ends, stops after the first.
            EXPECT_EQ (runs, c.runs);
        }
    }
}
