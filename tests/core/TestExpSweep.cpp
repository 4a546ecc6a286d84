#include <gtest/gtest.h>

#include "core/ExpSweep.h"

#include <cmath>
#include <limits>
#include <vector>

// Reference numbers in this file were computed with /usr/bin/python3 and
// numpy: the sweep and inverse filter from their closed-form expressions in
// double precision, stored as float32; the deconvolution as
// irfft(rfft(rec, M) * rfft(inv, M)) in double with the Nyquist bin zeroed.

namespace
{
constexpr double nanValue = std::numeric_limits<double>::quiet_NaN();
constexpr double infValue = std::numeric_limits<double>::infinity();

std::vector<float> zeros (std::size_t n) { return std::vector<float> (n, 0.0f); }

void append (std::vector<float>& to, const std::vector<float>& from, float gain = 1.0f)
{
    for (float x : from)
        to.push_back (gain * x);
}
} // namespace

TEST (ExpSweep, OneSecondSweepAndItsInverseFilter)
{
    const auto s = makeExpSweep (48000.0, 1000, 20.0, 20000.0);

    ASSERT_EQ (s.sweep.size(), 48000u);
    ASSERT_EQ (s.inverseFilter.size(), 48000u);
    EXPECT_EQ (s.sampleRate, 48000.0);
    EXPECT_EQ (s.lengthSec, 1.0);
    EXPECT_EQ (s.startHz, 20.0);
    EXPECT_EQ (s.endHz, 20000.0);

    // Starts at phase 0; the inverse filter ends with the sweep's first sample.
    EXPECT_EQ (s.sweep[0], 0.0f);
    EXPECT_EQ (s.inverseFilter[47999], 0.0f);

    // Raised-cosine fades: in over one period of 20 Hz (2400 samples), out
    // over the last 5 ms (240 samples), the last sample faded to 0. Values
    // from numpy with the same design (sin(2 pi f1 L (e^(j / (fs L)) - 1))
    // times the fades; the inverse filter reversed, times e^(j / (fs L)) / N).
    EXPECT_EQ (sweepFadeInSamples (s), 2400);
    EXPECT_EQ (sweepFadeOutSamples (s), 240);
    struct Sample { std::size_t index; float sweep, inverse; };
    const Sample expected[] = {
        { 1,     1.1215447e-09f, -3.6987504e-07f },
        { 1000,  0.11863042f,    -0.0036662281f },
        { 24000, -0.85105824f,   -0.0005300841f },
        { 47999, 0.0f,            0.0f },
        { 0,     0.0f,            0.0f },
    };
    for (const auto& e : expected)
    {
        EXPECT_NEAR (s.sweep[e.index], e.sweep, 1e-6f) << e.index;
        EXPECT_NEAR (s.inverseFilter[e.index], e.inverse, 1e-9f) << e.index;
    }

    float peak = 0.0f;
    for (float x : s.sweep)
        peak = std::max (peak, std::abs (x));
    EXPECT_LE (peak, 1.0f);
    EXPECT_GT (peak, 0.9999f);
}

TEST (ExpSweep, VeryShortOrSlowSweepsStillHaveSixteenSamples)
{
    for (const auto& s : { makeExpSweep (48000.0, 1, 20.0, 20000.0),   // 48 samples
                           makeExpSweep (8000.0, 1, 20.0, 20000.0),    // 8 -> 16
                           makeExpSweep (10.0, 1000, 20.0, 20000.0) }) // 10 -> 16
    {
        EXPECT_GE (s.sweep.size(), 16u);
        EXPECT_EQ (s.sweep.size(), s.inverseFilter.size());
        for (std::size_t i = 0; i < s.sweep.size(); ++i)
            ASSERT_TRUE (std::isfinite (s.sweep[i]) && std::isfinite (s.inverseFilter[i])) << i;
    }
    EXPECT_EQ (makeExpSweep (8000.0, 1, 20.0, 20000.0).sweep.size(), 16u);
}

TEST (ExpSweep, UnusableArgumentsGiveAnEmptySweepNeverNaN)
{
    struct Case { const char* what; double rate; int ms; double f1, f2; };
    const Case cases[] = {
        { "zero length",          48000, 0,    20, 20000 },
        { "negative length",      48000, -100, 20, 20000 },
        { "zero start",           48000, 1000, 0, 20000 },
        { "negative start",       48000, 1000, -20, 20000 },
        { "start equals end",     48000, 1000, 1000, 1000 },
        { "start above end",      48000, 1000, 20000, 20 },
        { "zero rate",            0,     1000, 20, 20000 },
        { "negative rate",        -48000, 1000, 20, 20000 },
        { "NaN rate",             nanValue,   1000, 20, 20000 },
        { "infinite rate",        infValue,   1000, 20, 20000 },
        { "NaN start",            48000, 1000, nanValue, 20000 },
        { "NaN end",              48000, 1000, 20, nanValue },
        { "infinite end",         48000, 1000, 20, infValue },
        { "ratio overflows",      48000, 1000, 1e-300, 1e300 },
        { "huge rate",            1e300, 1000, 20, 20000 },
        { "envelope beyond float", 1.0,  1000, 20, 20000 },
        { "too long to index",    48000, std::numeric_limits<int>::max(), 20, 20000 },
    };

    for (const auto& c : cases)
    {
        const auto s = makeExpSweep (c.rate, c.ms, c.f1, c.f2);
        EXPECT_TRUE (s.sweep.empty()) << c.what;
        EXPECT_TRUE (s.inverseFilter.empty()) << c.what;
        EXPECT_TRUE (std::isfinite (s.sampleRate)) << c.what;

        const auto ir = deconvolveSweep (zeros (1000), s);
        EXPECT_FALSE (ir.valid) << c.what;
        EXPECT_TRUE (ir.samples.empty()) << c.what;
    }
}

TEST (ExpSweep, DeconvolvingTheSweepItselfPeaksAtNMinusOne)
{
    const auto s = makeExpSweep (48000.0, 1000, 20.0, 20000.0);
    const auto ir = deconvolveSweep (s.sweep, s);   // exactly N samples are accepted

    ASSERT_TRUE (ir.valid);
    EXPECT_EQ (ir.sampleRate, 48000.0);
    EXPECT_EQ (ir.samples.size(), 131072u);          // >= 48000 + 48000 - 1
    EXPECT_EQ (ir.peakIndex, 47999);
    // numpy: the faded sweep linearly convolved with its inverse filter.
    EXPECT_NEAR (ir.samples[47999], 70.737761f, 70.7f * 1e-4f);
    EXPECT_NEAR (ir.samples[47998], 15.056977f, 2e-3f);
    EXPECT_NEAR (ir.samples[48000], 15.054811f, 2e-3f);
    EXPECT_NEAR (ir.peakPosition, 47999.0f, 0.01f);
}

TEST (ExpSweep, ArrivalAndInvertedPolarityAfterAPreRoll)
{
    const auto s = makeExpSweep (48000.0, 1000, 20.0, 20000.0);
    const int preRoll = (int) (0.3 * 48000);

    std::vector<float> recording = zeros ((std::size_t) preRoll + 137);
    append (recording, s.sweep, -0.5f);
    append (recording, zeros (24000));

    const auto ir = deconvolveSweep (recording, s);
    ASSERT_TRUE (ir.valid);
    EXPECT_EQ (ir.samples.size(), 262144u);
    EXPECT_EQ (ir.peakIndex, preRoll + 137 + 47999);
    EXPECT_NEAR (ir.samples[(std::size_t) ir.peakIndex], -35.368880f, 35.37f * 1e-4f);   // inverted: -0.5 × the numpy peak

    const double arrival = ir.peakPosition - (double) (s.sweep.size() - 1) - preRoll;
    EXPECT_NEAR (arrival, 137.0, 0.01);
}

TEST (ExpSweep, RecordingLengthAndContent)
{
    const auto s = makeExpSweep (48000.0, 500, 20.0, 20000.0);
    const auto n = s.sweep.size();

    const auto shortOne = deconvolveSweep (zeros (n - 1), s);
    EXPECT_FALSE (shortOne.valid);
    EXPECT_TRUE (shortOne.samples.empty());
    EXPECT_EQ (shortOne.peakIndex, 0);
    EXPECT_EQ (shortOne.peakPosition, 0.0f);

    const auto silent = deconvolveSweep (zeros (n), s);
    ASSERT_TRUE (silent.valid);
    EXPECT_EQ (silent.samples.size(), 65536u);
    for (float x : silent.samples)
        ASSERT_EQ (x, 0.0f);
    EXPECT_EQ (silent.peakIndex, 0);
    EXPECT_EQ (silent.peakPosition, 0.0f);

    // A broken sample poisons every output sample: refused, not passed on.
    auto broken = s.sweep;
    broken[100] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE (deconvolveSweep (broken, s).valid);
    broken[100] = std::numeric_limits<float>::infinity();
    EXPECT_FALSE (deconvolveSweep (broken, s).valid);

    // Finite but absurd levels overflow the transform.
    const auto huge = deconvolveSweep (std::vector<float> (n, 3.0e38f), s);
    EXPECT_FALSE (huge.valid);
    EXPECT_TRUE (huge.samples.empty());

    ExpSweep noFilter = s;
    noFilter.inverseFilter.clear();
    EXPECT_FALSE (deconvolveSweep (s.sweep, noFilter).valid);
}

TEST (ExpSweep, PeakAtTheLastIndexIsNotRefined)
{
    // An identity filter: the response is the recording minus its Nyquist
    // component, (-1)^i * 5/8 here, so the last sample stays the largest.
    ExpSweep identity;
    identity.sweep = { 0.0f };
    identity.inverseFilter = { 1.0f };

    std::vector<float> recording (8, 0.0f);
    recording[7] = 5.0f;

    const auto ir = deconvolveSweep (recording, identity);
    ASSERT_TRUE (ir.valid);
    ASSERT_EQ (ir.samples.size(), 8u);
    EXPECT_NEAR (ir.samples[7], 4.375f, 1e-5f);
    EXPECT_NEAR (ir.samples[0], 0.625f, 1e-5f);
    EXPECT_EQ (ir.peakIndex, 7);
    EXPECT_EQ (ir.peakPosition, 7.0f);
}
