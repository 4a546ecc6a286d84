#include <gtest/gtest.h>

#include "core/ExpSweep.h"
#include "core/ImpulseChecks.h"

#include <cmath>
#include <limits>
#include <random>
#include <vector>

// Reference numbers were computed with /usr/bin/python3 and numpy from the
// same pseudo-random sequences: the windowed periodogram, the filter spectrum
// and the band sums written out directly with numpy.fft.rfft in double
// precision, or, for the Gaussian noise, from the closed form
// sigma * sqrt(sum(inverse^2)).

namespace
{
constexpr double nanValue = std::numeric_limits<double>::quiet_NaN();

/** A linear congruential sequence that the Python reference repeats:
    state = (1103515245 * state + 12345) mod 2^31, value = state / 2^31 - 0.5. */
std::vector<float> lcg (std::size_t count, std::uint64_t state, float gain = 1.0f)
{
    std::vector<float> out (count);
    for (auto& x : out)
    {
        state = (1103515245u * state + 12345u) % 2147483648u;
        x = (float) ((double) state / 2147483648.0 - 0.5) * gain;
    }
    return out;
}

/** A decaying 535 Hz tone from sample 150, a spike of 3 at sample 200 and a
    little noise, 3000 samples. */
std::vector<float> syntheticResponse()
{
    const auto base = lcg (3000, 4242);
    std::vector<float> ir (3000);
    for (std::size_t i = 0; i < ir.size(); ++i)
        ir[i] = (float) (std::exp (-(double) i / 400.0) * std::sin (0.07 * (double) i) * (i >= 150 ? 1.0 : 0.0)
                         + 0.01 * (double) base[i]);
    ir[200] += 3.0f;
    return ir;
}
} // namespace

TEST (ImpulseChecks, NoiseLevelFollowsTheFilteredPeriodogram)
{
    // Noise of 1000 samples uses its first 512; the filter grids are coarser,
    // equal and finer than the noise grid (bin index rounded half away from 0).
    const auto noise = lcg (1000, 12345);
    struct Case { std::vector<float> noise, filter; double expected; };
    const Case cases[] = {
        { noise, lcg (300, 777), 1.39361975 },
        { noise, lcg (3000, 778), 4.60701482 },
        { noise, lcg (100, 779), 0.820682325 },
        { lcg (256, 781), lcg (1, 780), 0.0886542192 },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (noiseLevel (c.noise, c.filter), c.expected, c.expected * 1e-5) << c.filter.size();

    EXPECT_EQ (noiseLevel (lcg (255, 1), lcg (300, 2)), 0.0);
    EXPECT_EQ (noiseLevel (lcg (1000, 1), {}), 0.0);

    auto broken = lcg (1000, 1);
    broken[3] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ (noiseLevel (broken, lcg (300, 2)), 0.0);
}

TEST (ImpulseChecks, PreRollNoisePredictsTheResponseNoiseAndSnr)
{
    // 0.3 s of Gaussian noise (sigma 0.01), then the 1 s sweep at full scale,
    // then 0.5 s of silence.
    const auto s = makeExpSweep (48000.0, 1000, 20.0, 20000.0);
    const std::size_t preRoll = 14400;

    std::mt19937 random (7);
    std::normal_distribution<float> gauss (0.0f, 0.01f);
    std::vector<float> recording;
    for (std::size_t i = 0; i < preRoll; ++i)
        recording.push_back (gauss (random));
    recording.insert (recording.end(), s.sweep.begin(), s.sweep.end());
    recording.resize (recording.size() + 24000, 0.0f);

    const std::vector<float> noise (recording.begin(), recording.begin() + (std::ptrdiff_t) preRoll);
    const auto ir = deconvolveSweep (recording, s);
    ASSERT_TRUE (ir.valid);
    ASSERT_EQ (ir.peakIndex, 62399);

    // sigma * sqrt(sum(inverse^2)) = 0.01 * 0.868177
    EXPECT_NEAR (noiseLevel (noise, s.inverseFilter), 0.00868177, 0.00868177 * 0.05);

    // Root-sum-square of the clean response over [peak - 24, peak + 97) is
    // 79.0724, so 20 log10(79.0724 / 0.00868177) = 79.19 dB.
    const float snr = signalToNoiseDb (ir.samples, ir.peakIndex, 48000.0, noise, s.inverseFilter);
    EXPECT_NEAR (snr, 79.19f, 0.5f);

    // The sweep at full scale peaks above 0.891: clipped, bring it to -12 dBFS.
    float peak = 0.0f;
    for (float x : recording)
        peak = std::max (peak, std::abs (x));
    const auto advice = checkInputLevel (peak, snr);
    EXPECT_EQ (advice.state, -1);
    EXPECT_NEAR (advice.changeDb, -12.0f, 0.01f);

    const auto bands = bandSnrFromImpulse (ir.samples, ir.peakIndex, 48000.0, noise, s.inverseFilter);
    ASSERT_EQ (bands.size(), 8u);
    for (float b : bands)
        EXPECT_GT (b, 40.0f);
}

TEST (ImpulseChecks, SignalToNoiseWindowAndLimits)
{
    const auto ir = syntheticResponse();
    const auto noise = lcg (2000, 98, 0.01f);
    const auto filter = lcg (5000, 99, 0.01f);

    struct Case { int peak; double rate; float expected; };
    const Case cases[] = {
        { 200, 48000.0, 79.202242f },
        { 0, 48000.0, 33.848434f },      // window starts at 0
        { 2950, 48000.0, 31.803452f },   // window cut at the end
        { 200, 16000.0, 77.297852f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (signalToNoiseDb (ir, c.peak, c.rate, noise, filter), c.expected, 1e-3f) << c.peak << " " << c.rate;

    EXPECT_EQ (signalToNoiseDb ({}, 0, 48000.0, noise, filter), -20.0f);
    EXPECT_EQ (signalToNoiseDb (std::vector<float> (3000, 0.0f), 200, 48000.0, noise, filter), -20.0f);
    EXPECT_EQ (signalToNoiseDb (ir, 200, 48000.0, lcg (255, 1), filter), 120.0f);   // no usable noise
    EXPECT_EQ (signalToNoiseDb (ir, 200, 48000.0, noise, {}), 120.0f);
    EXPECT_EQ (signalToNoiseDb (ir, 200, 48000.0, std::vector<float> (2000, 0.0f), filter), 120.0f);
    EXPECT_EQ (signalToNoiseDb (ir, 200, 48000.0, noise, lcg (5000, 99, 1000.0f)), -20.0f);   // noise far above
    EXPECT_EQ (signalToNoiseDb (ir, 200, nanValue, noise, filter), -20.0f);
    EXPECT_EQ (signalToNoiseDb (ir, 5000, 48000.0, noise, filter), -20.0f);   // peak beyond the response

    auto brokenNoise = noise;
    brokenNoise[10] = std::numeric_limits<float>::infinity();
    EXPECT_EQ (signalToNoiseDb (ir, 200, 48000.0, brokenNoise, filter), -20.0f);
}

TEST (ImpulseChecks, InputLevelAdvice)
{
    struct Case { float peak, snr; int state; float change; };
    const Case cases[] = {
        { 0.891f, 80.0f, 0, 0.0f },           // exactly at the limit: not clipped
        { 0.8911f, 80.0f, -1, -10.998f },     // -12 - 20 log10(0.8911)
        { 1.5f, 80.0f, -1, -15.5218f },       // -12 - 20 log10(1.5)
        { 0.01f, 25.0f, 1, 20.0f },           // 28 dB needed, capped at 20
        { 0.01f, 30.0f, 0, 0.0f },            // enough SNR
        { 0.05f, 10.0f, 1, 14.0206f },        // -12 - 20 log10(0.05)
        { 0.1f, 10.0f, 0, 0.0f },             // -20 dBFS is not under -24
        { 0.0f, 29.9f, 1, 20.0f },            // silence: -120 dBFS
        { 0.5f, -20.0f, 0, 0.0f },
    };
    for (const auto& c : cases)
    {
        const auto a = checkInputLevel (c.peak, c.snr);
        EXPECT_EQ (a.state, c.state) << c.peak << " " << c.snr;
        EXPECT_NEAR (a.changeDb, c.change, 1e-3f) << c.peak << " " << c.snr;
    }

    // Non-finite readings give no advice.
    for (const auto& a : { checkInputLevel (std::numeric_limits<float>::quiet_NaN(), 10.0f),
                           checkInputLevel (std::numeric_limits<float>::infinity(), 10.0f),
                           checkInputLevel (0.01f, std::numeric_limits<float>::quiet_NaN()) })
    {
        EXPECT_EQ (a.state, 0);
        EXPECT_EQ (a.changeDb, 0.0f);
    }
}

TEST (ImpulseChecks, BandSnrPerOctave)
{
    EXPECT_EQ (snrBandCentres(), (std::vector<float> { 63, 125, 250, 500, 1000, 2000, 4000, 8000 }));

    const auto ir = syntheticResponse();
    const auto noise = lcg (2000, 98, 0.01f);
    const auto filter = lcg (5000, 99, 0.01f);

    struct Case { int peak; double rate; std::vector<float> expected; };
    const Case cases[] = {
        { 200, 48000.0, { 53.08597f, 52.87398f, 46.25323f, 66.91533f, 49.51196f, 44.91344f, 40.50746f, 40.88824f } },
        { 0, 48000.0, { 53.15315f, 52.89210f, 46.23279f, 66.91535f, 49.51992f, 44.91367f, 40.50665f, 40.88825f } },
        // 146-sample window: the 63 and 125 Hz bands hold no bin of it.
        { 2950, 48000.0, { -20.0f, -20.0f, 2.97666f, 19.71040f, 13.14361f, 12.51636f, 12.42224f, 10.94470f } },
        // At 16 kHz the 8 kHz band is cut at the Nyquist bin, not skipped.
        { 200, 16000.0, { 49.53813f, 67.32709f, 68.89168f, 47.56821f, 46.48399f, 45.24971f, 44.77779f, 44.62655f } },
    };
    for (const auto& c : cases)
    {
        const auto bands = bandSnrFromImpulse (ir, c.peak, c.rate, noise, filter);
        ASSERT_EQ (bands.size(), 8u);
        for (std::size_t b = 0; b < 8; ++b)
            EXPECT_NEAR (bands[b], c.expected[b], 0.01f) << c.peak << " " << c.rate << " band " << b;
    }

    const std::vector<float> zeros (8, 0.0f);
    EXPECT_EQ (bandSnrFromImpulse ({}, 0, 48000.0, noise, filter), zeros);
    EXPECT_EQ (bandSnrFromImpulse (ir, 200, 48000.0, lcg (255, 1), filter), zeros);
    EXPECT_EQ (bandSnrFromImpulse (ir, 200, 48000.0, noise, {}), zeros);
    EXPECT_EQ (bandSnrFromImpulse (ir, 200, 0.0, noise, filter), zeros);
    EXPECT_EQ (bandSnrFromImpulse (ir, 200, -48000.0, noise, filter), zeros);
    EXPECT_EQ (bandSnrFromImpulse (ir, 200, nanValue, noise, filter), zeros);
    EXPECT_EQ (bandSnrFromImpulse (ir, 200, 1e300, noise, filter), zeros);      // absurd rate: no band holds a bin, 0 dB each, no overflow
    EXPECT_NE (bandSnrFromImpulse (ir, 3000 - 64 + 96, 48000.0, noise, filter), zeros);   // 64-sample window
    EXPECT_EQ (bandSnrFromImpulse (ir, 3000 - 63 + 96, 48000.0, noise, filter), zeros);   // 63-sample window
}
