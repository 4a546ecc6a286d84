#include <gtest/gtest.h>

#include "core/PinkNoiseSource.h"
#include "core/RmsWindow.h"

#include <cmath>
#include <vector>

TEST (RmsWindow, AveragesOverWhatArrivedUntilTheWindowIsFull)
{
    RmsWindow meter;
    meter.prepare (24000);   // half a second at 48 kHz

    // 12000 samples of 0.5 in a 24000 window: the mean is over the 12000.
    const std::vector<float> half (12000, 0.5f);
    meter.push (half.data(), (int) half.size());
    EXPECT_NEAR (meter.getLevelDb(), -6.0206f, 0.001f);
    EXPECT_EQ (meter.filled, 12000);
    EXPECT_FALSE (meter.isFull());   // a level, not yet a reading of the whole window
    meter.push (half.data(), 11999);
    EXPECT_FALSE (meter.isFull());
    meter.push (half.data(), 1);
    EXPECT_TRUE (meter.isFull());

    // N samples of 1.0 then N of 0.0: digital silence reads -200.
    meter.prepare (1000);
    const std::vector<float> ones (1000, 1.0f), zeros (1000, 0.0f);
    meter.push (ones.data(), 1000);
    EXPECT_NEAR (meter.getLevelDb(), 0.0f, 1e-4f);
    for (int i = 0; i < 10; ++i)
        meter.push (zeros.data() + i * 100, 100);
    EXPECT_NEAR (meter.getLevelDb(), -200.0f, 1e-3f);

    // A full-scale sine over whole periods of a wrapping window.
    meter.prepare (4800);
    std::vector<float> sine (512);
    int n = 0;
    for (int block = 0; block < 40; ++block)
    {
        for (auto& x : sine)
            x = (float) std::sin (2.0 * M_PI * 1000.0 * n++ / 48000.0);
        meter.push (sine.data(), (int) sine.size());
    }
    EXPECT_NEAR (meter.getLevelDb(), -3.0103f, 0.005f);
}

TEST (RmsWindow, IgnoresEmptyPushesAndStartsOverOnPrepare)
{
    RmsWindow meter;
    const std::vector<float> loud (2048, 0.9f), quiet (2048, 0.1f);

    // Before the first prepare nothing changes.
    meter.push (loud.data(), 2048);
    EXPECT_EQ (meter.getLevelDb(), -120.0f);
    EXPECT_FALSE (meter.isFull());
    EXPECT_EQ (meter.getWindowSize(), 0);

    meter.prepare (0);
    EXPECT_EQ (meter.getWindowSize(), 1);   // never an empty ring once prepared

    meter.prepare (4096);
    meter.push (quiet.data(), 2048);
    const float level = meter.getLevelDb();
    meter.push (quiet.data(), 0);
    meter.push (nullptr, 512);
    meter.push (quiet.data(), -3);
    EXPECT_EQ (meter.getLevelDb(), level);

    // A second prepare of the same length drops the loud contents: later
    // quiet samples read as quiet, not as a mix with what came before.
    meter.push (loud.data(), 2048);
    meter.prepare (4096);
    EXPECT_EQ (meter.getLevelDb(), -120.0f);
    meter.push (quiet.data(), 1024);
    EXPECT_NEAR (meter.getLevelDb(), -20.0f, 0.001f);

    // clear keeps the length and starts the fill again.
    meter.push (loud.data(), 2048);
    meter.push (loud.data(), 2048);
    ASSERT_TRUE (meter.isFull());
    meter.clear();
    EXPECT_EQ (meter.getWindowSize(), 4096);
    EXPECT_EQ (meter.filled, 0);
    EXPECT_FALSE (meter.isFull());
    EXPECT_EQ (meter.getLevelDb(), -120.0f);
}

TEST (PinkNoiseSource, MatchesTheRecipeSampleForSample)
{
    // Independent reference (python3/numpy): the 48-bit LCG of juce::Random
    // seeded 12345, white = r / 2^32 · 2 − 1, the seven-memory filter in
    // double, output float(pink · 0.11 · 0.1).
    struct Sample { int index; float value; };
    const Sample reference[] = {
        { 0, -0.0142820962f },   { 1, 0.00239729532f },   { 2, -0.0168810841f },   { 3, -0.0049794307f },
        { 4, -0.0205324441f },   { 5, 0.00384567794f },   { 6, 0.0128161134f },    { 7, -0.00500227092f },
        { 4096, 0.00565125095f }, { 8192, 0.0135970311f }, { 12288, -0.0115367621f }, { 16384, 0.00880105793f },
        { 20480, 0.000732318731f }, { 24576, -0.00380953262f }, { 28672, 2.41755188e-05f },
        { 32768, -0.0227606036f }, { 36864, 0.0387308002f }, { 40960, -0.00814612303f },
        { 45056, 0.0121942852f }, { 47999, 0.0067669265f },
    };

    PinkNoiseSource source (12345);
    std::vector<float> out (48000);
    for (int start = 0; start < 48000; start += 512)   // the state runs on across blocks
        source.fill (out.data() + start, std::min (512, 48000 - start));

    for (const auto& s : reference)
        EXPECT_EQ (out[(size_t) s.index], s.value) << "sample " << s.index;

    double sum = 0.0;
    for (float x : out)
        sum += (double) x * (double) x;
    EXPECT_NEAR (sum, 17.280621404551038, 1e-9);

    // Two default sources are seeded on their own.
    PinkNoiseSource a, b;
    std::vector<float> x (64), y (64);
    a.fill (x.data(), 64);
    b.fill (y.data(), 64);
    EXPECT_NE (x, y);

    // The engine's level reference (scale 0.11 only) is the same filter.
    PinkNoiseSource engineScale (20240101);
    std::vector<float> e (96000);
    engineScale.fill (e.data(), 96000, 1.0);
    double se = 0.0;
    for (float v : e)
        se += (double) v * v;
    EXPECT_NEAR (20.0 * std::log10 (std::sqrt (se / 96000.0) + 1e-12), pinkNoiseRms(), 1e-4);
}
