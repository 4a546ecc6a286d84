#include <gtest/gtest.h>

#include "core/BandPassBiquad.h"
#include "core/RoomAcoustics.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace
{
constexpr double fs = 48000.0;
const double nanD = std::numeric_limits<double>::quiet_NaN();

/** ir[k] = (-1)^k * 10^(-3k / (0.5 * 48000)): energy falls 60 dB in 0.5 s. */
std::vector<float> alternatingDecay (int n)
{
    std::vector<float> ir ((size_t) n);
    for (int k = 0; k < n; ++k)
        ir[(size_t) k] = (float) ((k % 2 ? -1.0 : 1.0) * std::pow (10.0, -3.0 * k / (0.5 * 48000.0)));
    return ir;
}

/** Gaussian noise from splitmix64 and Box-Muller, so the reference script
    can produce the very same samples: seed 12345 starts 0.149693, 0.513039. */
std::vector<double> gaussianNoise (uint64_t seed, int n)
{
    auto next = [&seed]
    {
        seed += 0x9E3779B97F4A7C15ull;
        uint64_t z = seed;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        return (double) (z >> 11) * (1.0 / 9007199254740992.0);
    };
    std::vector<double> out;
    while ((int) out.size() < n)
    {
        const double u1 = next(), u2 = next();
        const double r = std::sqrt (-2.0 * std::log (1.0 - u1));
        out.push_back (r * std::cos (2.0 * M_PI * u2));
        out.push_back (r * std::sin (2.0 * M_PI * u2));
    }
    out.resize ((size_t) n);
    return out;
}

/** One second of noise decaying 60 dB in 0.5 s: exp(-6.908 t / 0.5). */
std::vector<float> noiseDecay()
{
    const int n = 48000;
    const auto noise = gaussianNoise (12345, n);
    std::vector<float> ir ((size_t) n);
    for (int k = 0; k < n; ++k)
        ir[(size_t) k] = (float) (noise[(size_t) k] * std::exp (-6.908 * (k / fs) / 0.5));
    return ir;
}

std::vector<float> dirac (int n)
{
    std::vector<float> ir ((size_t) n, 0.0f);
    ir[0] = 1.0f;
    return ir;
}
} // namespace

TEST (RoomAcoustics, NoiseGeneratorMatchesTheReferenceScript)
{
    const auto g = gaussianNoise (12345, 4);
    EXPECT_NEAR (g[0], 0.14969265, 1e-7);
    EXPECT_NEAR (g[1], 0.5130385, 1e-7);
    EXPECT_NEAR (g[2], 0.22592303, 1e-7);
    EXPECT_NEAR (g[3], 0.45120529, 1e-7);
}

TEST (RoomAcoustics, DecayTimesOfAnExponentialDecay)
{
    const auto ir = alternatingDecay (48000);
    const auto edc = schroederDecay (ir.data(), (int) ir.size(), fs);
    ASSERT_EQ (edc.size(), ir.size());
    EXPECT_NEAR (edc[0], 0.0f, 1e-6);
    for (size_t k = 1; k < edc.size(); ++k)
        ASSERT_LE (edc[k], edc[k - 1]);

    // Energy falls 60 dB per 24000 samples: every fit gives 500 ms with r2 = 1.
    struct Case { float start, end; };
    for (auto c : { Case { 0.0f, -10.0f }, Case { -5.0f, -25.0f }, Case { -5.0f, -35.0f } })
    {
        const auto fit = decayTime (edc, fs, c.start, c.end, (int) edc.size());
        ASSERT_TRUE (fit.valid);
        EXPECT_NEAR (fit.timeMs, 500.0f, 1.0f) << c.end;
        EXPECT_NEAR (fit.r2, 1.0f, 1e-4);
    }

    // numpy on the same samples: C50 4.7437, C80 9.0956 dB, D50 74.881 %, Ts 36.181 ms.
    const auto ratios = energyRatios (ir.data(), (int) ir.size(), fs);
    EXPECT_NEAR (ratios.c50Db, 4.7437f, 0.005f);
    EXPECT_NEAR (ratios.c80Db, 9.0956f, 0.005f);
    EXPECT_NEAR (ratios.d50Pct, 74.881f, 0.01f);
    EXPECT_NEAR (ratios.tsMs, 36.181f, 0.01f);
}

TEST (RoomAcoustics, DecayFitRejections)
{
    std::vector<float> edc (100);
    for (size_t k = 0; k < edc.size(); ++k)
        edc[k] = -0.5f * (float) k;
    ASSERT_TRUE (decayTime (edc, fs, -5.0f, -25.0f, 100).valid);
    EXPECT_FALSE (decayTime (edc, fs, -5.0f, -25.0f, 45).valid);  // never reaches -25 dB in range
    EXPECT_FALSE (decayTime (edc, fs, -5.0f, -25.0f, 7).valid);   // fewer than 8 points
    EXPECT_FALSE (decayTime (edc, fs, -5.0f, -25.0f, -1).valid);
    EXPECT_FALSE (decayTime (edc, 0.0, -5.0f, -25.0f, 100).valid);
    EXPECT_FALSE (decayTime (edc, nanD, -5.0f, -25.0f, 100).valid);

    // -5 dB at index 10 and -25 dB at index 13: only 4 points.
    std::vector<float> steep (20, -40.0f);
    for (int k = 0; k < 10; ++k)
        steep[(size_t) k] = -0.1f * (float) k;
    steep[10] = -5.0f;
    steep[11] = -12.0f;
    steep[12] = -19.0f;
    steep[13] = -26.0f;
    EXPECT_FALSE (decayTime (steep, fs, -5.0f, -25.0f, 20).valid);
    steep[13] = -24.0f; // now five points, 10 ... 14
    EXPECT_TRUE (decayTime (steep, fs, -5.0f, -25.0f, 20).valid);

    // A curve whose fit rises between the two crossings (-5 dB at 0 ... 9,
    // +10 dB at 10 ... 19, -25 dB at 20) has no decay time.
    std::vector<float> rising (30, -30.0f);
    for (size_t k = 0; k < 20; ++k)
        rising[k] = k < 10 ? -5.0f : 10.0f;
    rising[20] = -25.0f;
    EXPECT_FALSE (decayTime (rising, fs, -5.0f, -25.0f, 30).valid);
    rising[15] = -20.0f; // the same shape with a low point is still rising overall
    EXPECT_FALSE (decayTime (rising, fs, -5.0f, -25.0f, 30).valid);
}

TEST (RoomAcoustics, EnergyRatiosEdges)
{
    const auto d = dirac (6000);
    const auto r = energyRatios (d.data(), 6000, fs);
    EXPECT_GT (r.c50Db, 250.0f);
    EXPECT_GT (r.c80Db, 250.0f);
    EXPECT_FLOAT_EQ (r.d50Pct, 100.0f);
    EXPECT_FLOAT_EQ (r.tsMs, 0.0f);

    // 1000 samples all lie before the 50 ms split (sample 2400): C50 = 10*log10(E / 1e-30).
    std::vector<float> flat (1000, 0.1f);
    EXPECT_NEAR (energyRatios (flat.data(), 1000, fs).c50Db, 10.0 * std::log10 (10.0 / 1e-30), 0.01);

    std::vector<float> silent (5000, 0.0f);
    const auto s = energyRatios (silent.data(), 5000, fs);
    EXPECT_EQ (s.c50Db, 0.0f);
    EXPECT_EQ (s.d50Pct, 0.0f);
    for (double rate : { 0.0, nanD, std::numeric_limits<double>::infinity() })
    {
        const auto bad = energyRatios (d.data(), 6000, rate);
        EXPECT_EQ (bad.c50Db, 0.0f);
        EXPECT_EQ (bad.tsMs, 0.0f);
    }
    auto broken = d;
    broken[100] = std::numeric_limits<float>::infinity();   // used to give NaN for all four
    const auto b = energyRatios (broken.data(), 6000, fs);
    EXPECT_EQ (b.c50Db, 0.0f);
    EXPECT_EQ (b.c80Db, 0.0f);
    EXPECT_EQ (b.d50Pct, 0.0f);
    EXPECT_EQ (b.tsMs, 0.0f);

    const auto silentEdc = schroederDecay (silent.data(), 5000, fs);
    ASSERT_EQ (silentEdc.size(), 5000u);
    EXPECT_FALSE (decayTime (silentEdc, fs, -5.0f, -25.0f, 5000).valid);
    EXPECT_TRUE (schroederDecay (silent.data(), 0, fs).empty());
    EXPECT_TRUE (schroederDecay (nullptr, 10, fs).empty());
}

TEST (RoomAcoustics, GoertzelIsTheTransformMagnitude)
{
    // A cosine of amplitude 1 on bin 10 of 480 samples: |X| = n/2 = 240.
    std::vector<double> x (480);
    for (size_t k = 0; k < x.size(); ++k)
        x[k] = std::cos (2.0 * M_PI * 10.0 * (double) k / 480.0 + 0.3);
    EXPECT_NEAR (goertzelMagnitude (x, 480, 1000.0, 48000.0), 240.0, 1e-6);
    EXPECT_NEAR (goertzelMagnitude (x, 480, 2000.0, 48000.0), 0.0, 1e-6);
    EXPECT_EQ (goertzelMagnitude (x, 0, 1000.0, 48000.0), 0.0);
}

TEST (RoomAcoustics, SpeechTransmissionIndex)
{
    // A Dirac scores about 0.99 whatever its length, power of two or not
    // (numpy with the same band filtering: 0.9948, 0.9927, 0.9941, 0.9919).
    struct Case { int n; float sti; };
    for (auto c : { Case { 3000, 0.9948f }, Case { 4096, 0.9927f }, Case { 4097, 0.9941f }, Case { 8192, 0.9919f } })
    {
        const auto d = dirac (c.n);
        const auto r = speechTransmissionIndex (d.data(), c.n, fs);
        EXPECT_NEAR (r.sti, c.sti, 0.002f) << c.n;
        EXPECT_STREQ (r.grade, "Excellent") << c.n;
    }

    // Exponential decay of 0.5 s: the ideal modulation transfer
    // 1/sqrt(1 + (2 pi F T / 13.8)^2) gives 0.736; numpy on these samples 0.7394.
    const auto decay = noiseDecay();
    const auto r = speechTransmissionIndex (decay.data(), (int) decay.size(), fs);
    EXPECT_NEAR (r.sti, 0.7394f, 0.003f);
    EXPECT_NEAR (r.sti, 0.74f, 0.03f);
    EXPECT_STREQ (r.grade, "Good");

    const auto shortOne = dirac (63);
    const auto na = speechTransmissionIndex (shortOne.data(), 63, fs);
    EXPECT_EQ (na.sti, 0.0f);
    EXPECT_STREQ (na.grade, "N/A");
    std::vector<float> silent (4000, 0.0f);
    EXPECT_STREQ (speechTransmissionIndex (silent.data(), 4000, fs).grade, "N/A");
    EXPECT_STREQ (speechTransmissionIndex (decay.data(), 4000, nanD).grade, "N/A");
    EXPECT_STREQ (speechTransmissionIndex (nullptr, 4000, fs).grade, "N/A");
}

TEST (RoomAcoustics, OctaveBandDecayOfNoise)
{
    const auto decay = noiseDecay();
    const auto bands = octaveBandDecay (decay.data(), (int) decay.size(), fs, (int) decay.size());
    ASSERT_EQ (bands.size(), 8u);

    // scipy.signal.lfilter with the same band-pass on the same samples, then the
    // same Schroeder integration and line fits (T20, T30 in ms). The low bands
    // stray from 500 ms because 1 s of noise holds few cycles there (over 20
    // seeds the 63 Hz T20 scatters by 63 ms around 495 ms).
    const float t20[] { 626.0f, 587.2f, 513.1f, 503.9f, 490.7f, 495.4f, 501.7f, 503.7f };
    const float t30[] { 553.1f, 530.4f, 474.1f, 494.5f, 485.6f, 507.3f, 502.7f, 500.5f };
    for (size_t b = 0; b < bands.size(); ++b)
    {
        EXPECT_EQ (bands[b].centreHz, octaveBandCentres[b]);
        ASSERT_TRUE (bands[b].t20Valid && bands[b].t30Valid) << b;
        EXPECT_NEAR (bands[b].t20Ms, t20[b], 0.01f * t20[b]) << bands[b].centreHz;
        EXPECT_NEAR (bands[b].t30Ms, t30[b], 0.01f * t30[b]) << bands[b].centreHz;
        EXPECT_NEAR (bands[b].t20Ms, 500.0f, 150.0f);
    }

    // At 16 kHz the bands stop before 8 kHz (above 0.45 * 16000).
    EXPECT_EQ (octaveBandDecay (decay.data(), 16000, 16000.0, 16000).size(), 7u);
    // Only the first 2000 points usable: the curve never reaches -25 dB there.
    const auto cut = octaveBandDecay (decay.data(), (int) decay.size(), fs, 2000);
    ASSERT_FALSE (cut.empty());
    EXPECT_FALSE (cut[3].t20Valid);

    EXPECT_TRUE (octaveBandDecay (decay.data(), 31, fs, 31).empty());
    EXPECT_TRUE (octaveBandDecay (nullptr, 1000, fs, 1000).empty());
    EXPECT_TRUE (octaveBandDecay (decay.data(), 1000, nanD, 1000).empty());
}

TEST (RoomAcoustics, BandPassHasUnityPeak)
{
    BandPassBiquad identity;
    EXPECT_EQ (identity.process (0.7), 0.7);

    // Steady sine at the centre comes out at the same amplitude.
    BandPassBiquad bp;
    bp.setBandPass (1000.0, fs, 1.4142);
    double peak = 0.0;
    for (int k = 0; k < 48000; ++k)
    {
        const double y = bp.process (std::sin (2.0 * M_PI * 1000.0 * k / fs));
        if (k > 24000)
            peak = std::max (peak, std::abs (y));
    }
    EXPECT_NEAR (peak, 1.0, 1e-3);
}
