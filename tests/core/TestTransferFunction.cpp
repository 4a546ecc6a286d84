#include <gtest/gtest.h>

#include "core/TransferFunctionEngine.h"
#include "tests/support/LoopClient.h"

#include <juce_core/juce_core.h>

#include <chrono>
#include <ctime>
#include <cmath>
#include <thread>
#include <vector>

namespace
{
constexpr int frameLength = 16384;
constexpr int firstFrame = frameLength + frameLength / 4;   // samples before the first frame
constexpr int hop = frameLength / 2;                        // samples per further frame

std::vector<float> whiteNoise (int n, juce::int64 seed)
{
    juce::Random random (seed);
    std::vector<float> x ((size_t) n);
    for (auto& v : x)
        v = 2.0f * random.nextFloat() - 1.0f;
    return x;
}

std::vector<float> delayed (const std::vector<float>& x, int delay, float gain)
{
    std::vector<float> y (x.size(), 0.0f);
    for (size_t i = (size_t) delay; i < x.size(); ++i)
        y[i] = gain * x[i - (size_t) delay];
    return y;
}

bool waitFor (const std::function<bool()>& condition, int timeoutMs = 5000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
    while (! condition())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    return true;
}

/** Feeds the engine frame by frame: each push holds exactly the samples the
    next frame needs, and the next push waits until the worker has averaged
    it, so frame counts are deterministic. */
struct Feeder
{
    TransferFunctionEngine& engine;
    const std::vector<float>& reference;
    const std::vector<float>& measured;
    size_t position = 0;

    bool pushFrame()
    {
        const int before = engine.framesAveraged();
        const int n = before == 0 ? firstFrame : hop;
        if (position + (size_t) n > reference.size())
            return false;
        engine.push (reference.data() + position, measured.data() + position, n);
        position += (size_t) n;
        return waitFor ([&] { return engine.framesAveraged() == before + 1; });
    }
};
} // namespace

TEST (TransferFunction, DelayedHalvedNoise)
{
    // Reference: white noise; measured: the same noise 100 samples later at
    // half the amplitude. Expected by hand: 100 / 48000 s = 2.0833 ms and
    // 20·log10(0.5) = −6.02 dB with full coherence.
    auto engine = makeTransferFunctionEngine();
    engine->enabled = true;
    const auto reference = whiteNoise (firstFrame + 25 * hop, 7);
    const auto measured = delayed (reference, 100, 0.5f);
    Feeder feeder { *engine, reference, measured };

    for (int frame = 1; frame < 20; ++frame)
        ASSERT_TRUE (feeder.pushFrame()) << "frame " << frame;
    EXPECT_FALSE (engine->newResult.load());
    EXPECT_FALSE (engine->getSnapshot().valid);

    ASSERT_TRUE (feeder.pushFrame());
    ASSERT_TRUE (waitFor ([&] { return engine->newResult.load(); }));
    const auto snap = engine->getSnapshot();
    EXPECT_FALSE (engine->newResult.load());
    ASSERT_TRUE (snap.valid);
    EXPECT_EQ (snap.sampleRate, 48000.0);
    EXPECT_NEAR (snap.delayMs, 2.0833f, 0.03f);
    ASSERT_EQ (snap.magnitudeDb.size(), (size_t) frameLength / 2 + 1);

    const double binHz = 48000.0 / frameLength;
    for (int k = (int) std::ceil (100.0 / binHz); k <= (int) (10000.0 / binHz); ++k)
    {
        ASSERT_NEAR (snap.magnitudeDb[(size_t) k], -6.02f, 0.3f) << "bin " << k;
        ASSERT_GT (snap.coherence[(size_t) k], 0.95f) << "bin " << k;
        ASSERT_NEAR (snap.phaseDeg[(size_t) k], 0.0f, 2.0f) << "bin " << k;
        ASSERT_NEAR (snap.groupDelayMs[(size_t) k], 0.0f, 0.05f) << "bin " << k;
    }

    // The shift removes the delay exactly, so the peak sits at the very start
    // of the gated impulse and must survive the fade-in at full height.
    EXPECT_EQ (snap.impulsePeak, 0.0f);
    EXPECT_EQ (snap.peakMs, 0.0f);
    ASSERT_FALSE (snap.impulse.empty());
    EXPECT_FLOAT_EQ (snap.impulse[0], 1.0f);
    EXPECT_EQ (snap.impulse.size(), (size_t) (0.150 * 48000));   // 0 … peak + post
}

TEST (TransferFunction, ResetAndDisabledPushes)
{
    auto engine = makeTransferFunctionEngine();
    engine->minFrames = 2;
    const auto reference = whiteNoise (firstFrame + 10 * hop, 11);
    const auto measured = delayed (reference, 30, 1.0f);

    // Disabled: pushes are ignored.
    engine->push (reference.data(), measured.data(), 4096);
    EXPECT_EQ (engine->samplesSinceReset(), 0u);

    engine->enabled = true;
    Feeder feeder { *engine, reference, measured };
    ASSERT_TRUE (feeder.pushFrame());
    ASSERT_TRUE (feeder.pushFrame());
    ASSERT_TRUE (waitFor ([&] { return engine->newResult.load(); }));
    EXPECT_NEAR (engine->getSnapshot().delayMs, 30 * 1000.0f / 48000.0f, 1e-3f);

    // A reset forgets averages and the counters but keeps the last snapshot.
    ASSERT_TRUE (feeder.pushFrame());
    ASSERT_TRUE (waitFor ([&] { return engine->newResult.load(); }));
    engine->reset();
    EXPECT_FALSE (engine->newResult.load());
    EXPECT_EQ (engine->samplesSinceReset(), 0u);
    EXPECT_TRUE (engine->getSnapshot().valid);
    ASSERT_TRUE (waitFor ([&] { return engine->framesAveraged() == 0; }));

    // A frame after the reset needs a full first-frame worth of new samples.
    engine->push (reference.data() + feeder.position, measured.data() + feeder.position, hop);
    std::this_thread::sleep_for (std::chrono::milliseconds (150));
    EXPECT_EQ (engine->framesAveraged(), 0);
    EXPECT_EQ (engine->samplesSinceReset(), (std::uint64_t) hop);
}

TEST (TransferFunction, SilentAndUncorrelatedReferences)
{
    // All-zero reference: H = 0 → −200 dB, coherence 0, an all-zero impulse.
    {
        auto engine = makeTransferFunctionEngine();
        engine->minFrames = 1;
        engine->enabled = true;
        const std::vector<float> zeros ((size_t) firstFrame, 0.0f);
        const auto noise = whiteNoise (firstFrame, 3);
        engine->push (zeros.data(), noise.data(), firstFrame);
        ASSERT_TRUE (waitFor ([&] { return engine->newResult.load(); }));
        const auto snap = engine->getSnapshot();
        EXPECT_FLOAT_EQ (snap.magnitudeDb[100], -200.0f);
        EXPECT_EQ (snap.coherence[100], 0.0f);
        EXPECT_EQ (snap.impulsePeak, 0.0f);
        for (float v : snap.impulse)
            ASSERT_EQ (v, 0.0f);
    }

    // Independent noises: low coherence after 20 frames.
    {
        auto engine = makeTransferFunctionEngine();
        engine->enabled = true;
        const auto a = whiteNoise (firstFrame + 20 * hop, 5);
        const auto b = whiteNoise (firstFrame + 20 * hop, 6);
        Feeder feeder { *engine, a, b };
        for (int frame = 0; frame < 20; ++frame)
            ASSERT_TRUE (feeder.pushFrame());
        ASSERT_TRUE (waitFor ([&] { return engine->newResult.load(); }));
        const auto snap = engine->getSnapshot();
        double sum = 0.0;
        for (int k = 100; k < 4000; ++k)
            sum += snap.coherence[(size_t) k];
        EXPECT_LT (sum / 3900.0, 0.15);
    }
}

TEST (TransferFunction, DisabledWorkerStaysIdle)
{
    // Data that arrives just before the engine is disabled must not leave
    // the worker spinning on its wake-up flag while nothing is analysed.
    auto engine = makeTransferFunctionEngine();
    const auto noise = whiteNoise (512, 1);
    for (int i = 0; i < 20; ++i)
    {
        engine->enabled = true;
        engine->push (noise.data(), noise.data(), 512);
        engine->enabled = false;
    }

    const std::clock_t cpuBefore = std::clock();
    std::this_thread::sleep_for (std::chrono::milliseconds (300));
    const double cpuSeconds = (double) (std::clock() - cpuBefore) / CLOCKS_PER_SEC;
    EXPECT_LT (cpuSeconds, 0.1);
}

TEST (TransferFunction, WholeSettingsAndANewFrameLengthRestartsTheAverages)
{
    auto engine = makeTransferFunctionEngine();
    TransferFunctionConfig config;
    config.fftOrder = 12;
    config.averaging = 0.5f;
    config.minFrames = 2;
    config.impulsePreMs = 1.0f;
    config.impulsePostMs = 20.0f;
    config.window = 3;
    config.sampleRate = 44100.0;
    engine->setSettings (config);

    const auto read = engine->getSettings();
    EXPECT_EQ (read.fftOrder, 12);
    EXPECT_EQ (read.window, 3);
    EXPECT_EQ (read.sampleRate, 44100.0);
    EXPECT_EQ (engine->minFrames.load(), 2) << "the atomic members follow the whole set";

    const auto reference = whiteNoise (1 << 16, 21);
    const auto measured = delayed (reference, 30, 1.0f);
    size_t position = 0;
    auto push = [&] (int n) {
        engine->push (reference.data() + position, measured.data() + position, n);
        position += (size_t) n;
    };

    engine->enabled = true;
    push (4096 + 1024);
    ASSERT_TRUE (waitFor ([&] { return engine->framesAveraged() == 1; }));
    push (2048);
    ASSERT_TRUE (waitFor ([&] { return engine->newResult.load(); }));
    auto snap = engine->getSnapshot();
    EXPECT_EQ (snap.magnitudeDb.size(), 2049u);
    EXPECT_EQ (snap.sampleRate, 44100.0);
    EXPECT_EQ (snap.impulse.size(), (size_t) (0.020 * 44100));
    EXPECT_NEAR (snap.delayMs, 30 * 1000.0f / 44100.0f, 1e-3f);

    // A longer frame: the averages start over, so one frame gives no result.
    config.fftOrder = 13;
    engine->setSettings (config);
    push (8192 + 2048);
    ASSERT_TRUE (waitFor ([&] { return engine->framesAveraged() == 1; }));
    std::this_thread::sleep_for (std::chrono::milliseconds (50));
    EXPECT_FALSE (engine->newResult.load());
    push (4096);
    ASSERT_TRUE (waitFor ([&] { return engine->newResult.load(); }));
    snap = engine->getSnapshot();
    EXPECT_EQ (snap.magnitudeDb.size(), 4097u);
    EXPECT_EQ (engine->framesAveraged(), 2);
}

namespace
{
/** Runs 20 frames of reference/measured through a fresh engine and returns
    the published snapshot. */
TransferFunctionSnapshot measure (const std::vector<float>& reference, const std::vector<float>& measured, int window)
{
    auto engine = makeTransferFunctionEngine();
    engine->window = window;
    engine->enabled = true;
    Feeder feeder { *engine, reference, measured };
    for (int frame = 0; frame < 20; ++frame)
        if (! feeder.pushFrame())
            return {};
    if (! waitFor ([&] { return engine->newResult.load(); }))
        return {};
    return engine->getSnapshot();
}

std::vector<float> filtered (const std::vector<float>& x, std::initializer_list<LoopTest::Biquad> chain)
{
    std::vector<double> y (x.begin(), x.end());
    for (const auto& f : chain)
    {
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        for (auto& v : y)
        {
            const double out = f.b0 * v + f.b1 * x1 + f.b2 * x2 - f.a1 * y1 - f.a2 * y2;
            x2 = x1; x1 = v; y2 = y1; y1 = out;
            v = out;
        }
    }
    return { y.begin(), y.end() };
}
} // namespace

TEST (TransferFunction, EveryWindowAndDelaysOutsideTheSearchRange)
{
    // Delays inside the correlation search (0 … 2047 samples) are removed
    // before the transform; longer ones are not found by the search, but the
    // impulse peak still lands on them. Level −6.02 dB, phase 0 in every
    // window where the shift is exact; the rectangular frame leaks the
    // shifted-out samples as uncorrelated noise (coherence about 0.99), so its
    // 20-frame estimate scatters more.
    struct Case { int window; int delay; bool exactShift; float dbTolerance, degTolerance; };
    const Case cases[] = { { 1, 100, true, 0.3f, 2.0f }, { 2, 100, true, 0.3f, 2.0f }, { 3, 100, true, 0.7f, 5.0f },
                           { 0, 3000, false, 0, 0 }, { 0, 5000, false, 0, 0 } };
    const auto reference = whiteNoise (firstFrame + 21 * hop, 21);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "window " << c.window << ", delay " << c.delay);
        const auto snap = measure (reference, delayed (reference, c.delay, 0.5f), c.window);
        ASSERT_TRUE (snap.valid);
        EXPECT_NEAR (snap.delayMs * 48.0f, (float) c.delay, 1.0f);
        if (! c.exactShift)
            continue;
        const double binHz = 48000.0 / frameLength;
        for (int k = (int) (200.0 / binHz); k <= (int) (10000.0 / binHz); k += 7)
        {
            ASSERT_NEAR (snap.magnitudeDb[(size_t) k], -6.02f, c.dbTolerance) << "bin " << k;
            ASSERT_NEAR (snap.phaseDeg[(size_t) k], 0.0f, c.degTolerance) << "bin " << k;
        }
    }
}

TEST (TransferFunction, TwoWayPathGivesADelayInsideTheResponse)
{
    // A woofer whose low-pass hump is larger than a tweeter arriving 19
    // samples later: whichever part the delay search locks on, the other one
    // lies at a small negative or positive lag of the circular impulse, never
    // a transform length away.
    const auto reference = whiteNoise (firstFrame + 21 * hop, 33);
    const double fs = 48000.0;
    for (int start : { 200, 600 })
    {
        SCOPED_TRACE (testing::Message() << "woofer at " << start);
        const auto woofer = delayed (filtered (reference, { LoopTest::Biquad::lowPass (fs, 3000.0) }), start, 1.0f);
        const auto tweeter = delayed (filtered (reference, { LoopTest::Biquad::highPass (fs, 3000.0) }), start + 19, 0.15f);
        std::vector<float> measured (reference.size());
        for (size_t i = 0; i < measured.size(); ++i)
            measured[i] = woofer[i] + tweeter[i];

        const auto snap = measure (reference, measured, 0);
        ASSERT_TRUE (snap.valid);
        const float samples = snap.delayMs * 48.0f;
        EXPECT_GE (samples, (float) start - 1.0f);
        EXPECT_LE (samples, (float) start + 60.0f);
    }
}
