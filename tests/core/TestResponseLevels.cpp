// Level helpers of the response pages, the Harman score and the live EQ's
// spectrum and gain arithmetic, against closed forms.
#include <gtest/gtest.h>

#include "core/HarmanScore.h"
#include "core/LiveEqMath.h"
#include "core/ResponseLevels.h"

#include <cmath>

namespace
{
juce::String u (const char* s) { return juce::String::fromUTF8 (s); }

// A flat spectrum of n bins at level dB.
std::vector<float> flat (int n, float dB) { return std::vector<float> ((size_t) n, dB); }
} // namespace

TEST (VolumeTaper, LevelsLabelsAndInverse)
{
    const struct { double percent; float dB; } levels[] = {
        { 100.0, 0.0f }, { 50.0, -12.0412f }, { 10.0, -40.0f }, { 1.0, -80.0f },
        { 0.0, -100.0f }, { -5.0, -100.0f }, { 150.0, 0.0f }, { std::nan (""), -100.0f },
    };
    for (auto& c : levels)
        EXPECT_NEAR (volumePercentToDb (c.percent), c.dB, 1e-3) << c.percent;

    const struct { double percent; const char* label; } labels[] = {
        { 0.0, "0%  mute" }, { 25.0, "25%  -24.1 dB" }, { 50.0, "50%  -12.0 dB" },
        { 0.5, "0%  -92.0 dB" }, { 0.3, "0%  mute" }, { 100.0, "100%  0.0 dB" },
    };
    for (auto& c : labels)
        EXPECT_EQ (volumeLabel (c.percent), u (c.label)) << c.percent;

    // −99 dB: the label says mute, the gain is still 10^(−99/20).
    const double percent99 = 100.0 * std::sqrt (std::pow (10.0, -99.0 / 20.0));
    EXPECT_NEAR (volumePercentToDb (percent99), -99.0f, 1e-4);
    EXPECT_TRUE (volumeLabel (percent99 - 1e-9).endsWith ("mute"));
    EXPECT_NEAR (volumeDbToGain (-99.0f), 1.122018e-5, 1e-10);
    EXPECT_EQ (volumeDbToGain (-100.0f), 0.0f);
    EXPECT_EQ (volumeDbToGain (-150.0f), 0.0f);
    EXPECT_FLOAT_EQ (volumeDbToGain (volumePercentToDb (25.0)), 0.0625f);

    EXPECT_EQ (gainToVolumePercent (-1.0), 0.0);
    EXPECT_NEAR (gainToVolumePercent (0.064), 25.2982, 1e-4);
    EXPECT_EQ (gainToVolumePercent (0.25), 50.0);
    EXPECT_EQ (gainToVolumePercent (4.0), 100.0);
}

TEST (AlignCurveLevel, OneConstantShiftFromTheMidrange)
{
    // Too short or no rate: unchanged.
    std::vector<float> shortCurve (7, -3.0f), reference = flat (8193, 0.0f);
    alignCurveLevel (shortCurve, 48000.0, reference, 48000.0);
    EXPECT_EQ (shortCurve, std::vector<float> (7, -3.0f));
    auto curve = flat (8193, -3.0f);
    alignCurveLevel (curve, 0.0, reference, 48000.0);
    EXPECT_EQ (curve[100], -3.0f);

    // A shaped curve 6 dB below its reference becomes the reference, even on
    // another grid and rate (the transfer function's 4097 bins at 44.1 kHz).
    std::vector<float> shaped (8193), shapedReference (4097);
    auto shape = [] (double f) { return (float) (-4.0 * std::log2 (std::max (f, 10.0) / 1000.0)); };
    for (size_t k = 0; k < shaped.size(); ++k)
        shaped[k] = shape ((double) k * 24000.0 / 8192.0) - 6.0f;
    for (size_t k = 0; k < shapedReference.size(); ++k)
        shapedReference[k] = shape ((double) k * 24000.0 / 4096.0);
    auto expected = shaped;
    alignCurveLevel (shaped, 48000.0, shapedReference, 48000.0);
    for (size_t k = 1; k < shaped.size(); k += 97)
        EXPECT_NEAR (shaped[k], expected[k] + 6.0f, 0.05f) << k;

    // Midrange 10 dB low, bass as loud as the reference: raised by 10 dB everywhere.
    std::vector<float> lowMid (8193);
    for (size_t k = 0; k < lowMid.size(); ++k)
        lowMid[k] = (double) k * 24000.0 / 8192.0 < 120.0 ? 0.0f : -10.0f;
    alignCurveLevel (lowMid, 48000.0, reference, 48000.0);
    EXPECT_NEAR (lowMid[3], 10.0f, 1e-3);     // 8.8 Hz, bass included
    EXPECT_NEAR (lowMid[1000], 0.0f, 1e-3);
}

TEST (HarmanScore, SpreadOfTheDifferencesOnly)
{
    const auto spectrum = flat (8193, -37.0f);

    // Population σ of target values c · i, i = −10 … 10, is c · sqrt(440 / 12).
    const double unitSigma = std::sqrt (440.0 / 12.0);
    const struct { double sigma; float score; float tolerance; } cases[] = {
        { 0.0, 100.0f, 1e-4f }, { 3.0, 75.0f, 1e-3f }, { 6.0, 50.0f, 1e-3f }, { 12.0, 0.0f, 1e-4f }, { 20.0, 0.0f, 0.0f },
    };
    for (auto& c : cases)
    {
        int point = 0;
        const double step = c.sigma / unitSigma;
        auto target = [&] (float) { return (float) (step * (double) (point++ - 10)); };
        EXPECT_NEAR (harmanScore (spectrum, 48000.0, target, false), c.score, c.tolerance) << c.sigma;
    }

    // The 21 calls, in ascending order, none for an empty spectrum.
    std::vector<float> asked;
    auto recorder = [&] (float f) { asked.push_back (f); return 0.0f; };
    EXPECT_EQ (harmanScore ({}, 48000.0, recorder, false), 0.0f);
    EXPECT_TRUE (asked.empty());
    EXPECT_EQ (harmanScore (spectrum, 48000.0, recorder, false), 100.0f);
    ASSERT_EQ (asked.size(), 21u);
    EXPECT_NEAR (asked.front(), 99.21f, 0.01f);
    EXPECT_NEAR (asked[10], 1000.0f, 1e-3f);
    EXPECT_NEAR (asked.back(), 10079.37f, 0.01f);
    for (size_t i = 1; i < asked.size(); ++i)
        EXPECT_GT (asked[i], asked[i - 1]);

    // An empty target function is a flat target; a single bin serves every point.
    EXPECT_EQ (harmanScore (spectrum, 48000.0, {}, false), 100.0f);
    EXPECT_EQ (harmanScore ({ -20.0f }, 48000.0, {}, false), 100.0f);

    // Tilt: a spectrum falling 3.01 dB per octave is flat.
    std::vector<float> pink (8193);
    for (size_t k = 0; k < pink.size(); ++k)
        pink[k] = 12.0f - 10.0f * std::log10 (std::max (1.0f, (float) k * 24000.0f / 8192.0f) / 1000.0f);
    EXPECT_GT (harmanScore (pink, 48000.0, {}, true), 99.5f);
    EXPECT_LT (harmanScore (pink, 48000.0, {}, false), 50.0f);
}

TEST (LiveEqMath, DisplayGridBandLevelsAndSteps)
{
    // The grid and the band means of a flat spectrum.
    const auto& grid = liveEqDisplayGrid();
    ASSERT_EQ (grid.size(), 100u);
    EXPECT_NEAR (grid.front(), 20.0f, 1e-3f);
    EXPECT_NEAR (grid.back(), 20000.0f, 0.1f);
    EXPECT_EQ (spectrumToDisplayGrid ({}, 48000.0), std::vector<float> (100, -200.0f));
    for (float v : spectrumToDisplayGrid (flat (8193, -42.0f), 48000.0))
        EXPECT_NEAR (v, -42.0f, 1e-3f);

    // Power mean, not dB mean: two bins at 0 and −100 dB near 1 kHz in a
    // quiet spectrum: the band carries the loud one.
    auto spiky = flat (8193, -200.0f);
    spiky[341] = 0.0f;   // 999 Hz
    const auto onGrid = spectrumToDisplayGrid (spiky, 48000.0);
    const int at1k = 56; // 20 · 1000^(56/99) ≈ 995 Hz
    EXPECT_NEAR (grid[at1k], 1000.0f, 40.0f);
    EXPECT_GT (onGrid[at1k], -20.0f);

    EXPECT_EQ (bandLevelDb ({}, 2.93, 1000.0f), -200.0f);
    EXPECT_EQ (bandLevelDb (flat (10, 0.0f), 0.0, 1000.0f), -200.0f);
    EXPECT_NEAR (bandLevelDb (flat (8193, -6.0f), 48000.0 / 16384.0, 1000.0f), -6.0f, 1e-4f);
    // ±1/6 octave: bins floor(0.8909·f/Δ) … ceil(1.1225·f/Δ); a bin just outside does not count.
    auto edge = flat (8193, -100.0f);
    const double binHz = 48000.0 / 16384.0;
    edge[(size_t) std::floor (0.8909 * 1000.0 / binHz) - 1] = 0.0f;
    EXPECT_NEAR (bandLevelDb (edge, binHz, 1000.0f), -100.0f, 1e-3f);
    edge[(size_t) std::floor (0.8909 * 1000.0 / binHz)] = 0.0f;
    EXPECT_GT (bandLevelDb (edge, binHz, 1000.0f), -30.0f);

    const struct { float gain, step, result; } steps[] = {
        { 0.0f, 1.5f, 1.5f }, { 1.5f, 1.5f, 3.0f }, { 3.0f, 1.5f, 3.0f }, { 2.5f, 1.5f, 3.0f },
        { 4.0f, 1.5f, 4.0f }, { 4.0f, -1.5f, 2.5f }, { -11.0f, -1.5f, -12.0f }, { 0.0f, -0.56f, -0.56f },
    };
    for (auto& c : steps)
        EXPECT_FLOAT_EQ (stepGain (c.gain, c.step), c.result) << c.gain << " " << c.step;

    const struct { double seconds; const char* text; } times[] = {
        { 0.0, "0:00" }, { 187.9, "3:07" }, { 3665.0, "61:05" }, { std::nan (""), "0:00" },
        { -3.0, "0:00" }, { HUGE_VAL, "0:00" }, { 59.99, "0:59" },
    };
    for (auto& c : times)
        EXPECT_EQ (formatMinutesSeconds (c.seconds), juce::String (c.text)) << c.seconds;
}

TEST (LiveEqMath, SmoothingUsesTheSharedSmoother)
{
    std::vector<float> x (64);
    for (size_t k = 0; k < x.size(); ++k)
        x[k] = (float) ((k * 7) % 11) - 5.0f;
    auto unsmoothed = x;
    smoothSpectrumOctaves (x, 48000.0, 0.0f);
    EXPECT_EQ (x, unsmoothed);

    // One octave at bin 20: power mean of bins trunc(20/√2) = 14 … trunc(20·√2) = 28.
    smoothSpectrumOctaves (x, 48000.0, 1.0f);
    double power = 0.0;
    for (int k = 14; k <= 28; ++k)
        power += std::pow (10.0, unsmoothed[(size_t) k] / 10.0);
    EXPECT_NEAR (x[20], 10.0 * std::log10 (power / 15.0), 1e-4);
    EXPECT_EQ (x[0], unsmoothed[0]);
}
