#include <gtest/gtest.h>

#include "core/AudioEngine.h"
#include "tests/support/LoopClient.h"
#include "tests/support/Slowdown.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>

// Runs under tests/with_jack.sh: the engine's pink noise leaves through out_1,
// crosses a loop client path of known delay and gain and comes back on in_1.

namespace
{
bool waitFor (const std::function<bool()>& condition, int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
    while (! condition())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
    return true;
}
} // namespace

TEST (TransferFunctionJack, DelayAndPolarityOfALoopedPathOnEveryRun)
{
    if (std::getenv ("JACK_DEFAULT_SERVER") == nullptr)
        GTEST_SKIP() << "needs the private JACK server of tests/with_jack.sh";

    LoopTest::LoopClient loop;
    ASSERT_TRUE (loop.isOpen());
    auto engine = std::make_unique<AudioEngine>();
    engine->initialiseDevice();
    ASSERT_NE (engine->deviceManager.getCurrentAudioDevice(), nullptr);
    ASSERT_GE (loop.connectProgram(), 2);

    auto& tf = *engine->transferFunction;
    tf.minFrames = 2;
    engine->acquireTransferFunction();
    ASSERT_TRUE (engine->startOutput (1));

    // The graph adds one period to the path's own delay.
    const int period = loop.blockSize();
    auto* device = engine->deviceManager.getCurrentAudioDevice();
    auto overruns = [&] { return loop.xruns() + (std::uint64_t) device->getXRunCount(); };

    // The analyser lines the reference up with the measured frame, so the
    // first `delay` samples of each measured frame have no reference: with
    // only two frames averaged, that part scatters coherence and phase at
    // single bins. A path of 1512 samples in frames of 2^14 gave, on runs
    // without overrun, coherence down to 0.991 and phase errors up to 6.9
    // degrees (71 runs); frames of 2^15 gave 0.9997 and 1.0 degree (19 runs).
    struct Case { float gain; int delay; int fftOrder; };
    const Case cases[] = { { 1.0f, 37, 14 }, { -0.5f, 0, 14 }, { -1.0f, 1000, 15 } };
    for (const auto& c : cases)
    {
        tf.fftOrder = c.fftOrder;
        const double binsPerHz = (double) (1 << c.fftOrder) / 48000.0;
        LoopTest::Path p;
        p.gain = c.gain;
        p.delaySamples = c.delay;
        p.noiseRms = 1.0e-5f;
        loop.setPath (0, p);
        LoopTest::Path off;
        off.muted = true;
        loop.setPath (1, off);
        std::this_thread::sleep_for (std::chrono::milliseconds (60));   // the old path leaves the ring

        // Ten runs, each a fresh estimate after a reset. Delay, phase and
        // coherence are checked on every run no overrun of the test server
        // touched, as the loop client or the program saw them: an overrun
        // loses a block of the loop (the delay moves by about a period),
        // which no analyser can see through. A loaded machine gets more
        // attempts, within a time budget (a run of 2^15 frames takes 1.2 s;
        // at a load of 45 on 8 cores one in 33 was clean). A sanitized build,
        // whose every cycle is several times slower, may have no clean run
        // at all (under the thread sanitizer none of 46 runs of 2^15 in 60 s
        // was, nor of 178 in 240 s); its figures are left to the plain build.
        int runs = 0, clean = 0;
        const auto start = std::chrono::steady_clock::now();
        const auto budgetEnd = start + std::chrono::seconds (8), lastChance = start + std::chrono::seconds (60);
        while (runs < 10 || (clean < 10 && std::chrono::steady_clock::now() < budgetEnd)
               || (clean == 0 && std::chrono::steady_clock::now() < lastChance))
        {
            SCOPED_TRACE (testing::Message() << "gain " << c.gain << ", delay " << c.delay << ", run " << runs);
            const auto xrunsBefore = overruns();
            tf.reset();
            ASSERT_TRUE (waitFor ([&] { return tf.newResult.load(); }, 10000));
            const auto snap = tf.getSnapshot();
            ++runs;
            ASSERT_TRUE (snap.valid);

            std::this_thread::sleep_for (std::chrono::milliseconds (20));   // late overrun reports
            if (overruns() != xrunsBefore)
                continue;
            ++clean;
            EXPECT_NEAR (snap.delayMs * 48000.0 / 1000.0, (double) (period + c.delay), 1.0);
            const double wanted = c.gain < 0.0f ? 180.0 : 0.0;
            for (double hz = 200.0; hz <= 10000.0; hz *= 1.25)
            {
                const auto k = (size_t) std::lround (hz * binsPerHz);
                EXPECT_LT (std::abs (std::remainder ((double) snap.phaseDeg[k] - wanted, 360.0)), 5.0) << hz << " Hz";
                EXPECT_GE (snap.coherence[k], 0.99f) << hz << " Hz";
            }
        }
        EXPECT_TRUE (clean >= 1 || TestTiming::sanitized()) << "the test server overran in every run";
        std::printf ("gain %.1f: %d runs, %d without overrun\n", c.gain, runs, clean);
    }

    engine->stopOutput();
    engine->releaseTransferFunction();
    engine->shutdown();
}
