#include <gtest/gtest.h>

#include "core/SpectrumAnalyser.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

namespace
{
std::vector<float> sine (int n, double cyclesPerSample, float amplitude)
{
    std::vector<float> x ((size_t) n);
    for (int i = 0; i < n; ++i)
        x[(size_t) i] = amplitude * (float) std::sin (2.0 * M_PI * cyclesPerSample * i);
    return x;
}
} // namespace

TEST (SpectrumAnalyser, SizeAndFirstPublication)
{
    SpectrumAnalyser a (1000, 0.0f);
    EXPECT_EQ (a.getFftSize(), 1024);
    EXPECT_EQ (a.getNumBins(), 513);
    EXPECT_EQ (SpectrumAnalyser (16384, 0.0f).getFftSize(), 16384);

    std::vector<float> out { 42.0f };
    EXPECT_FALSE (a.getLatest (out));
    EXPECT_EQ (out, std::vector<float> { 42.0f });   // untouched

    const std::vector<float> silence (1024, 0.0f);
    a.push (silence.data(), 1023);
    EXPECT_FALSE (a.getLatest (out));
    a.push (silence.data(), 1);                      // completes the ring
    ASSERT_TRUE (a.getLatest (out));
    ASSERT_EQ (out.size(), 513u);
    for (float v : out)
        ASSERT_FLOAT_EQ (v, -200.0f);                // level floor of silence

    // After a reset nothing is reported until a full ring of new samples.
    a.reset();
    EXPECT_FALSE (a.getLatest (out));
    a.push (silence.data(), 1000);
    EXPECT_FALSE (a.getLatest (out));
    a.push (silence.data(), 24);
    EXPECT_TRUE (a.getLatest (out));
}

TEST (SpectrumAnalyser, SineLevelAndLongBlocks)
{
    // A full-scale 1 kHz sine at 48 kHz in 16384 points peaks at bin 341.
    // Reference: numpy rfft with the same symmetric Hann window and scaling,
    // −5.3983 dB at bin 341 and −7.3363 dB at bin 342.
    SpectrumAnalyser a (16384, 0.0f);
    const auto tone = sine (16384, 1000.0 / 48000.0, 1.0f);
    for (int i = 0; i < 16384; i += 512)
        a.push (tone.data() + i, 512);

    std::vector<float> out;
    ASSERT_TRUE (a.getLatest (out));
    const auto peak = std::max_element (out.begin(), out.end()) - out.begin();
    EXPECT_EQ (peak, 341);
    EXPECT_NEAR (out[341], -5.3983f, 0.01f);
    EXPECT_NEAR (out[342], -7.3363f, 0.01f);

    // A block longer than the ring publishes at once and keeps only its last
    // N samples: a loud start followed by 16384 zeros reads as silence.
    SpectrumAnalyser b (16384, 0.0f);
    std::vector<float> longBlock (20000, 0.0f);
    std::fill (longBlock.begin(), longBlock.begin() + 3616, 1.0f);
    b.push (longBlock.data(), (int) longBlock.size());
    ASSERT_TRUE (b.getLatest (out));
    EXPECT_FLOAT_EQ (*std::max_element (out.begin(), out.end()), -200.0f);
}

TEST (SpectrumAnalyser, SmoothingMovesHalfWayPerSpectrum)
{
    // Bin 256 of 1024 points, amplitude 0.5: −10.7961 dB (numpy, as above).
    const float toneDb = -10.7961f;
    SpectrumAnalyser a (1024, 0.5f);
    const std::vector<float> silence (1024, 0.0f);
    const auto tone = sine (1024, 256.0 / 1024.0, 0.5f);

    std::vector<float> out;
    a.push (silence.data(), 1024);
    ASSERT_TRUE (a.getLatest (out));
    EXPECT_FLOAT_EQ (out[256], -200.0f);

    a.push (tone.data(), 1024);
    ASSERT_TRUE (a.getLatest (out));
    EXPECT_NEAR (out[256], 0.5f * -200.0f + 0.5f * toneDb, 0.01f);

    a.push (tone.data(), 1024);
    ASSERT_TRUE (a.getLatest (out));
    EXPECT_NEAR (out[256], 0.5f * (0.5f * -200.0f + 0.5f * toneDb) + 0.5f * toneDb, 0.01f);

    // A reset forgets the history: the first spectrum after it is unsmoothed.
    a.reset();
    a.push (tone.data(), 1024);
    ASSERT_TRUE (a.getLatest (out));
    EXPECT_NEAR (out[256], toneDb, 0.01f);
}

TEST (SpectrumAnalyser, ResetWhileTheAudioThreadPushes)
{
    // The writer keeps pushing a tone while the reader resets and reads. Every
    // spectrum the reader gets must be a clean tone spectrum (peak at bin 64),
    // never a torn or half-reset buffer.
    SpectrumAnalyser a (1024, 0.0f);
    const auto tone = sine (4096, 64.0 / 1024.0, 0.5f);
    std::atomic<bool> run { true };
    std::thread writer ([&] {
        int offset = 0;
        while (run.load())
        {
            a.push (tone.data() + offset, 256);
            offset = (offset + 256) % 4096;
            std::this_thread::yield();
        }
    });

    std::vector<float> out;
    int seen = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0;; ++i)
    {
        const auto elapsed = std::chrono::steady_clock::now() - start;
        if ((elapsed > std::chrono::milliseconds (200) && seen > 0) || elapsed > std::chrono::seconds (5))
            break;
        if (i % 3 == 0)
            a.reset();
        if (a.getLatest (out))
        {
            ++seen;
            EXPECT_EQ (std::max_element (out.begin(), out.end()) - out.begin(), 64);
        }
        std::this_thread::sleep_for (std::chrono::microseconds (50));
    }
    run.store (false);
    writer.join();
    EXPECT_GT (seen, 0);
}

TEST (SpectrumAnalyser, ReaderNeverGetsATornSpectrum)
{
    // The writer publishes, as fast as it can, spectra of a few different
    // tones; the reader copies meanwhile. Every copy must equal one of those
    // spectra exactly: a slot rewritten during the copy would mix two.
    constexpr int n = 1024;
    std::vector<std::vector<float>> blocks, spectra;
    for (int bin : { 40, 100, 200, 300 })
    {
        blocks.push_back (sine (n, bin / (double) n, 0.5f));
        SpectrumAnalyser single (n, 0.0f);
        single.push (blocks.back().data(), n);
        spectra.emplace_back();
        ASSERT_TRUE (single.getLatest (spectra.back()));
    }

    SpectrumAnalyser a (n, 0.0f);
    std::atomic<bool> run { true };
    std::thread writer ([&] {
        for (size_t i = 0; run.load (std::memory_order_relaxed); ++i)
            a.push (blocks[i % blocks.size()].data(), n);
    });

    std::vector<float> out;
    int seen = 0, torn = 0;
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds (300) || seen == 0)
    {
        if (! a.getLatest (out))
            continue;
        ++seen;
        if (std::find (spectra.begin(), spectra.end(), out) == spectra.end())
            ++torn;
    }
    run.store (false);
    writer.join();
    EXPECT_GT (seen, 0);
    EXPECT_EQ (torn, 0) << "of " << seen << " copies";
}

TEST (SpectrumAnalyser, NonFiniteSamplesReadAsTheFloorUntilTheyLeave)
{
    // One bad sample spreads over every bin of the transform; those bins must
    // read as the floor, not +387 dB, with and without smoothing, and the
    // spectrum recovers once the sample has left the ring.
    const float bad[] = { std::nanf (""), INFINITY, -INFINITY, 3.0e38f };
    for (float smoothing : { 0.0f, 0.5f })
        for (float b : bad)
        {
            SCOPED_TRACE (testing::Message() << "sample " << b << ", smoothing " << smoothing);
            SpectrumAnalyser a (1024, smoothing);
            auto tone = sine (1024, 64.0 / 1024.0, 0.5f);
            tone[500] = b;
            a.push (tone.data(), 1024);
            std::vector<float> out;
            ASSERT_TRUE (a.getLatest (out));
            for (float v : out)
                ASSERT_TRUE (std::isfinite (v) && v <= 0.0f) << v;

            const auto clean = sine (1024, 64.0 / 1024.0, 0.5f);
            for (int i = 0; i < 6; ++i)
                a.push (clean.data(), 1024);
            ASSERT_TRUE (a.getLatest (out));
            EXPECT_EQ (std::max_element (out.begin(), out.end()) - out.begin(), 64);
            EXPECT_GT (out[64], -20.0f);
            for (float v : out)
                ASSERT_TRUE (std::isfinite (v) && v <= 0.0f) << v;
        }
}
