#include <gtest/gtest.h>

#include "core/BandPassBiquad.h"
#include "core/OctaveBandFilter.h"
#include "core/RoomAcoustics.h"

#include <array>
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
struct Times
{
    DecayFit edt, t20, t30;
};

/** EDT, T20 and T30 of a response as the room-acoustics page takes them. */
Times decayTimesOf (const std::vector<float>& ir)
{
    const int n = (int) ir.size();
    const auto noise = decayNoise (ir.data(), n, fs);
    const auto edc = truncatedDecay (ir.data(), n, noise);
    return { decayTime (edc, fs, 0.0f, -10.0f, n, noise.noiseDb), decayTime (edc, fs, -5.0f, -25.0f, n, noise.noiseDb),
             decayTime (edc, fs, -5.0f, -35.0f, n, noise.noiseDb) };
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
    steep[14] = -27.0f;
    EXPECT_TRUE (decayTime (steep, fs, -5.0f, -25.0f, 20).valid);

    // A curve that leaps past the start of the range (an impulse with 90 %
    // of the energy, then a floor decaying 50 dB over a second) never passes
    // -5 dB: no T20, however straight the rest. A leap of 2 dB is a step of
    // the curve, not a missing level.
    for (const float leap : { -10.0f, -7.0f })
    {
        std::vector<float> floorCurve (48000);
        floorCurve[0] = 0.0f;
        for (size_t k = 1; k < floorCurve.size(); ++k)
            floorCurve[k] = leap - 50.0f * (float) k / 48000.0f;
        EXPECT_EQ (decayTime (floorCurve, fs, -5.0f, -25.0f, 48000).valid, leap > -8.0f) << leap;
    }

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

    // scipy.signal.sosfilt with butter(3, [fm 10^-0.15, fm 10^0.15], 'bandpass')
    // on the same samples, then the same Schroeder integration and line fits
    // (T20, T30 in ms). The low bands stray from 500 ms because 1 s of noise
    // holds few cycles there; the 100-seed test below shows they are unbiased.
    const float t20[] { 702.8f, 637.8f, 501.8f, 515.6f, 485.3f, 495.4f, 501.2f, 506.6f };
    const float t30[] { 594.6f, 550.1f, 437.5f, 506.2f, 472.1f, 513.4f, 503.6f, 502.2f };
    for (size_t b = 0; b < bands.size(); ++b)
    {
        EXPECT_EQ (bands[b].centreHz, octaveBandCentres[b]);
        ASSERT_TRUE (bands[b].t20Valid && bands[b].t30Valid) << b;
        EXPECT_NEAR (bands[b].t20Ms, t20[b], 0.01f * t20[b]) << bands[b].centreHz;
        EXPECT_NEAR (bands[b].t30Ms, t30[b], 0.01f * t30[b]) << bands[b].centreHz;
        EXPECT_NEAR (bands[b].t20Ms, 500.0f, 250.0f);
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

TEST (RoomAcoustics, BandDecayShorterThanItsFilterIsNoFigure)
{
    // 16 / B with B = fm (10^0.15 - 10^-0.15), fm the base-10 midband.
    struct Limit { float centre, ms; };
    for (const auto l : { Limit { 63.0f, 359.900f }, Limit { 125.0f, 180.378f }, Limit { 1000.0f, 22.7082f },
                          Limit { 8000.0f, 2.85879f } })
    {
        EXPECT_NEAR (shortestBandDecayMs (l.centre), l.ms, 1e-3f) << l.centre;
        EXPECT_FALSE (isBandDecayFigure (l.centre, l.ms * 0.999f)) << l.centre;
        EXPECT_TRUE (isBandDecayFigure (l.centre, l.ms * 1.001f)) << l.centre;
    }
    for (const float centre : { 0.0f, -63.0f, (float) nanD, std::numeric_limits<float>::infinity() })
        EXPECT_FALSE (isBandDecayFigure (centre, 500.0f)) << centre;
    for (const float ms : { 0.0f, -500.0f, (float) nanD, std::numeric_limits<float>::infinity() })
        EXPECT_FALSE (isBandDecayFigure (1000.0f, ms)) << ms;

    // 1.14 s responses on a -80 dB floor. A lone spike read the filters'
    // ring-down as T20 of 123, 60, 30, 15, 7.5, 3.8, 1.9 and 0.9 ms; the
    // direct sound with four reflections within 5 ms read 125, 64, 28, 10
    // and 16 ms up to 1 kHz. Neither has a band figure there; a decay of
    // 100 ms is a figure where the filter is fast enough (within 15 %) and
    // none at 63 and 125 Hz.
    const int n = 54744;
    auto onFloor = [&] (uint64_t seed) {
        const auto floorNoise = gaussianNoise (seed, n);
        std::vector<float> ir ((size_t) n);
        for (int k = 0; k < n; ++k)
            ir[(size_t) k] = (float) (1e-4 * floorNoise[(size_t) k]);
        return ir;
    };
    auto spike = onFloor (31);
    spike[0] = 1.0f;
    auto dry = onFloor (32);
    dry[0] = 1.0f;
    for (const auto& [ms, gain] : { std::pair { 1.1, 0.6 }, std::pair { 2.3, -0.5 }, std::pair { 3.4, 0.4 }, std::pair { 4.7, 0.3 } })
        dry[(size_t) std::lround (ms * 48.0)] += (float) gain;
    auto shortDecay = onFloor (33);
    const auto decayNoise = gaussianNoise (34, n);
    for (int k = 0; k < n; ++k)
        shortDecay[(size_t) k] += (float) (decayNoise[(size_t) k] * std::exp (-6.908 * (k / fs) / 0.1));

    // (The 250 Hz band, whose limit is 90 ms, may go either way at 100 ms.)
    struct Case { const char* name; const std::vector<float>* ir; float noFigureBelowHz, figureFromHz, expectedMs; };
    for (const auto& c : { Case { "spike", &spike, 1.0e9f, 1.0e9f, 0.0f }, Case { "dry", &dry, 2000.0f, 1.0e9f, 0.0f },
                           Case { "100 ms", &shortDecay, 250.0f, 500.0f, 100.0f } })
    {
        SCOPED_TRACE (c.name);
        const auto bands = octaveBandDecay (c.ir->data(), n, fs, n);
        ASSERT_EQ (bands.size(), 8u);
        for (const auto& b : bands)
        {
            if (b.centreHz < c.noFigureBelowHz)
            {
                EXPECT_FALSE (b.t20Valid) << b.centreHz << " Hz: " << b.t20Ms;
                EXPECT_FALSE (b.t30Valid) << b.centreHz << " Hz: " << b.t30Ms;
            }
            if (b.centreHz >= c.figureFromHz)
            {
                ASSERT_TRUE (b.t20Valid) << b.centreHz;
                EXPECT_NEAR (b.t20Ms, c.expectedMs, 0.15f * c.expectedMs) << b.centreHz;
            }
        }
    }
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

TEST (RoomAcoustics, OctaveFiltersMatchTheButterworthDesign)
{
    // scipy.signal.butter(3, [fm 10^-0.15, fm 10^0.15], 'bandpass', fs=48000,
    // output='sos') and sosfreqz at fm/4, fm/2, the lower edge, fm, the upper
    // edge, 2 fm, 4 fm and 2 Hz.
    struct Case { double nominal, midband; double magnitude[8]; };
    const Case cases[] = {
        { 63.0, 63.095734, { 0.00663309, 0.103092, 0.707107, 1.0, 0.707107, 0.103086, 0.00663135, 1.11743e-05 } },
        { 125.0, 125.89254, { 0.0066334, 0.103095, 0.707107, 1.0, 0.707107, 0.103074, 0.00662648, 1.40366e-06 } },
        { 1000.0, 1000.0, { 0.00665874, 0.103346, 0.707107, 1.0, 0.707107, 0.102069, 0.00622777, 2.8104e-09 } },
        { 8000.0, 7943.2823, { 0.00851348, 0.12101, 0.707107, 1.0, 0.707107, 0.0410939, 0.0338252, 7.35305e-12 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.nominal);
        EXPECT_NEAR (OctaveBandFilter::exactMidband (c.nominal), c.midband, 1e-3);
        const OctaveBandFilter filter (c.nominal, fs);
        ASSERT_TRUE (filter.isUsable());
        const double fm = c.midband;
        const double at[] = { fm / 4, fm / 2, fm * std::pow (10.0, -0.15), fm, fm * std::pow (10.0, 0.15), fm * 2, fm * 4, 2.0 };
        for (int i = 0; i < 8; ++i)
            EXPECT_NEAR (filter.magnitudeAt (at[i]), c.magnitude[i], 2e-3 * c.magnitude[i] + 1e-12) << at[i];
    }

    // A steady sine at the midband comes out at its own amplitude.
    OctaveBandFilter band (1000.0, fs);
    double peak = 0.0;
    for (int k = 0; k < 48000; ++k)
    {
        const double y = band.process (std::sin (2.0 * M_PI * 1000.0 * k / fs));
        if (k > 24000)
            peak = std::max (peak, std::abs (y));
    }
    EXPECT_NEAR (peak, 1.0, 1e-3);

    // Unusable: silence out, never NaN.
    for (auto bad : { OctaveBandFilter (8000.0, 16000.0), OctaveBandFilter (1000.0, nanD), OctaveBandFilter (0.0, fs),
                      OctaveBandFilter (-63.0, fs), OctaveBandFilter (1000.0, 0.0) })
    {
        EXPECT_FALSE (bad.isUsable());
        EXPECT_EQ (bad.process (1.0), 0.0);
    }
}

TEST (RoomAcoustics, DecayFitsNeedALineAndRoomAboveTheNoiseFloor)
{
    // A straight 60 dB / 0.5 s curve: valid down to 10 dB above the floor.
    std::vector<float> line (48000);
    for (size_t k = 0; k < line.size(); ++k)
        line[k] = -120.0f * (float) k / 48000.0f;
    struct Case { float endDb, floorDb; bool valid; };
    const Case floors[] = { { -35.0f, -45.0f, true }, { -35.0f, -44.9f, false }, { -25.0f, -35.0f, true },
                            { -25.0f, -25.0f, false }, { -10.0f, -30.0f, true }, { -35.0f, (float) nanD, false } };
    for (const auto& c : floors)
        EXPECT_EQ (decayTime (line, fs, -5.0f, c.endDb, 48000, c.floorDb).valid, c.valid) << c.endDb << " " << c.floorDb;

    // A bent curve (−5 to −10 dB over 0.5 s, then to −35 dB in 10 ms) is no
    // decay: r² about 0.4.
    std::vector<float> bent (48000, -40.0f);
    bent[0] = 0.0f;
    for (size_t k = 1; k < 24000; ++k)
        bent[k] = -5.0f - 5.0f * (float) k / 24000.0f;
    for (size_t k = 24000; k <= 24480; ++k)
        bent[k] = -10.0f - 25.0f * (float) (k - 24000) / 480.0f;
    const auto fit = decayTime (bent, fs, -5.0f, -35.0f, 48000, -100.0f);
    EXPECT_LT (fit.r2, minimumDecayR2);
    EXPECT_FALSE (fit.valid);
    EXPECT_LT (fit.r2, 0.6f);
    // EDT's 10 dB range is not held to the line criterion.
    EXPECT_TRUE (decayTime (bent, fs, 0.0f, -10.0f, 48000, -100.0f).valid);

    // Noise of a response: its last tenth against its strongest 10 ms. A
    // response that drops into the noise within one interval ends there.
    std::vector<float> ir (48000, 0.001f);
    std::fill (ir.begin(), ir.begin() + 480, 1.0f);
    const auto noise = decayNoise (ir.data(), (int) ir.size(), fs);
    EXPECT_NEAR (noise.noiseDb, -60.0f, 1e-3f);
    EXPECT_EQ (noise.endIndex, 480);
    EXPECT_EQ (noise.tailEnergy, 0.0);
    EXPECT_EQ (truncatedDecay (ir.data(), (int) ir.size(), noise).size(), 480u);
    EXPECT_EQ (decayNoise (ir.data(), 500, fs).noiseDb, 0.0f);                 // shorter than two tails
    std::vector<float> silent (48000, 0.0f);
    EXPECT_EQ (decayNoise (silent.data(), 48000, fs).noiseDb, 0.0f);
    EXPECT_EQ (decayNoise (ir.data(), 48000, nanD).noiseDb, 0.0f);
    EXPECT_TRUE (truncatedDecay (nullptr, 48000, noise).empty());
    ir[47000] = std::numeric_limits<float>::infinity();
    EXPECT_EQ (decayNoise (ir.data(), 48000, fs).noiseDb, 0.0f);
}

TEST (RoomAcoustics, OctaveDecayOfManyNoiseDecaysWithSubAudioDrift)
{
    // Seeded noise × exp(−6.908 t / 0.5 s), 2 s, plus a 2 Hz sine at 1 % of
    // the peak: every octave 63 Hz … 8 kHz gives T20 and T30 of 500 ms within
    // 5 %, averaging the decay rate 60 / T over 100 seeds (a plain mean of T
    // is biased upward). A single 2nd-order band-pass let the drift and the
    // neighbouring bands through: about 7.3 s at 63 Hz and 2.1 s at 125 Hz.
    // Broadband: EDT within 10 %; the drift (−31 dB) leaves no valid T30.
    const int n = 96000, seeds = 100;
    std::array<double, 8> rate20 {}, rate30 {};
    std::array<int, 8> valid20 {}, valid30 {};
    double edtRate = 0.0;
    int edtValid = 0, broadbandT30Valid = 0;
    std::vector<float> ir ((size_t) n);
    for (int seed = 1; seed <= seeds; ++seed)
    {
        const auto noise = gaussianNoise ((uint64_t) seed * 7919u, n);
        double peak = 0.0;
        for (int k = 0; k < n; ++k)
        {
            ir[(size_t) k] = (float) (noise[(size_t) k] * std::exp (-6.908 * (k / fs) / 0.5));
            peak = std::max (peak, (double) std::abs (ir[(size_t) k]));
        }
        // EDT of the plain decay (the drift holds about 5 % of the broadband
        // energy and lifts its decay curve, a real property of that response).
        {
            const auto edt = decayTimesOf (ir).edt;
            if (edt.valid) { edtRate += 60.0 / edt.timeMs; ++edtValid; }
        }
        for (int k = 0; k < n; ++k)
            ir[(size_t) k] += (float) (0.01 * peak * std::sin (2.0 * M_PI * 2.0 * k / fs));

        const auto bands = octaveBandDecay (ir.data(), n, fs, n);
        EXPECT_EQ (bands.size(), 8u);
        for (size_t b = 0; b < std::min<size_t> (bands.size(), 8); ++b)
        {
            if (bands[b].t20Valid) { rate20[b] += 60.0 / bands[b].t20Ms; ++valid20[b]; }
            if (bands[b].t30Valid) { rate30[b] += 60.0 / bands[b].t30Ms; ++valid30[b]; }
        }

        broadbandT30Valid += decayTimesOf (ir).t30.valid ? 1 : 0;
    }

    for (size_t b = 0; b < 8; ++b)
    {
        SCOPED_TRACE (octaveBandCentres[b]);
        EXPECT_GE (valid20[b], 95);
        EXPECT_GE (valid30[b], 95);
        EXPECT_NEAR (60.0 / (rate20[b] / valid20[b]), 500.0, 25.0);
        EXPECT_NEAR (60.0 / (rate30[b] / valid30[b]), 500.0, 25.0);
    }
    EXPECT_EQ (edtValid, seeds);
    EXPECT_NEAR (60.0 / (edtRate / edtValid), 500.0, 50.0);
    EXPECT_EQ (broadbandT30Valid, 0);
}

TEST (RoomAcoustics, DecayBuriedInNoiseIsNotValid)
{
    // The decay with steady noise 25 dB below its start: no 45 dB of range
    // for T30 (nor 35 dB for T20) in any band or broadband.
    const int n = 96000;
    const auto decayNoise = gaussianNoise (4242, n);
    const auto floorNoise = gaussianNoise (777, n);
    std::vector<float> ir ((size_t) n);
    for (int k = 0; k < n; ++k)
        ir[(size_t) k] = (float) (decayNoise[(size_t) k] * std::exp (-6.908 * (k / fs) / 0.5)
                                  + std::pow (10.0, -25.0 / 20.0) * floorNoise[(size_t) k]);

    for (const auto& band : octaveBandDecay (ir.data(), n, fs, n))
    {
        EXPECT_FALSE (band.t30Valid) << band.centreHz;
        EXPECT_FALSE (band.t20Valid) << band.centreHz;
    }
    EXPECT_NEAR (::decayNoise (ir.data(), n, fs).noiseDb, -25.0f, 1.5f);
    const auto t = decayTimesOf (ir);
    EXPECT_FALSE (t.t30.valid);
    EXPECT_FALSE (t.t20.valid);
    EXPECT_TRUE (t.edt.valid);
}

TEST (RoomAcoustics, DecayTimesReadThroughNoise)
{
    // Seeded noise decaying 60 dB in 500 ms (2 s), with steady noise at a
    // floor below the decay's start. Without noise numpy fits this decay's
    // Schroeder curve to EDT 488.11, T20 501.18, T30 501.98 ms. The curve
    // ends where the decay meets the noise, so every fit whose range ends
    // 10 dB above the noise reads the same decay; the others are invalid.
    const int n = 96000;
    const auto decayNoiseSamples = gaussianNoise (2024, n);
    const auto floorNoise = gaussianNoise (99, n);
    struct Case { float floorDb; bool edt, t20, t30; };
    for (const auto& c : { Case { -200.0f, true, true, true }, Case { -70.0f, true, true, true },
                           Case { -40.0f, true, true, false }, Case { -28.0f, true, false, false },
                           Case { -15.0f, false, false, false } })
    {
        SCOPED_TRACE (c.floorDb);
        std::vector<float> ir ((size_t) n);
        for (int k = 0; k < n; ++k)
            ir[(size_t) k] = (float) (decayNoiseSamples[(size_t) k] * std::exp (-6.908 * (k / fs) / 0.5)
                                      + std::pow (10.0, c.floorDb / 20.0) * floorNoise[(size_t) k]);
        const auto t = decayTimesOf (ir);
        EXPECT_EQ (t.edt.valid, c.edt);
        EXPECT_EQ (t.t20.valid, c.t20);
        EXPECT_EQ (t.t30.valid, c.t30);
        if (t.edt.valid)
        {
            EXPECT_NEAR (t.edt.timeMs, 488.11f, 0.03f * 488.11f);
        }
        if (t.t20.valid)
        {
            EXPECT_NEAR (t.t20.timeMs, 501.18f, 0.03f * 501.18f);
        }
        if (t.t30.valid)
        {
            EXPECT_NEAR (t.t30.timeMs, 501.98f, 0.03f * 501.98f);
        }
    }
}

TEST (RoomAcoustics, NoDecayTimeFromANoiseTail)
{
    // 1.14 s responses (the page's default gate). A lone spike on a noise
    // floor has no decay: its integral used to fall through the noise and
    // read EDT 9.4 s (floor −50 dB) or T30 12.3 s (floor −80 dB).
    const int n = 54744;
    const auto floorNoise = gaussianNoise (31, n);
    for (double floorDb : { -50.0, -80.0 })
    {
        SCOPED_TRACE (floorDb);
        std::vector<float> spike ((size_t) n);
        for (int k = 0; k < n; ++k)
            spike[(size_t) k] = (float) (std::pow (10.0, floorDb / 20.0) * floorNoise[(size_t) k]);
        spike[0] = 1.0f;
        const auto t = decayTimesOf (spike);
        EXPECT_FALSE (t.edt.valid) << t.edt.timeMs;
        EXPECT_FALSE (t.t20.valid) << t.t20.timeMs;
        EXPECT_FALSE (t.t30.valid) << t.t30.timeMs;
    }

    // A decay of 80 ms (noise, scaled to a peak of 1) on a floor 40 dB below
    // that peak, about 27 dB below the decay's strongest 10 ms: EDT used to
    // read 7–9 s. Its 10 dB range ends 17 dB above the noise, so it reads the
    // decay itself (numpy without the floor: EDT 78.68 ms); T20 and T30 would
    // end in the noise. With the floor 30 dB below the peak not even EDT is
    // left.
    const auto decay = gaussianNoise (8, n);
    double peak = 0.0;
    for (int k = 0; k < n; ++k)
        peak = std::max (peak, std::abs (decay[(size_t) k] * std::exp (-6.908 * (k / fs) / 0.08)));
    for (double floorDb : { -40.0, -30.0 })
    {
        SCOPED_TRACE (floorDb);
        std::vector<float> ir ((size_t) n);
        for (int k = 0; k < n; ++k)
            ir[(size_t) k] = (float) (decay[(size_t) k] * std::exp (-6.908 * (k / fs) / 0.08) / peak
                                      + std::pow (10.0, floorDb / 20.0) * floorNoise[(size_t) k]);
        const auto t = decayTimesOf (ir);
        EXPECT_EQ (t.edt.valid, floorDb < -35.0) << t.edt.timeMs;
        if (t.edt.valid)
        {
            EXPECT_NEAR (t.edt.timeMs, 78.68f, 0.05f * 78.68f);
        }
        EXPECT_FALSE (t.t20.valid) << t.t20.timeMs;
        EXPECT_FALSE (t.t30.valid) << t.t30.timeMs;
    }
}

TEST (RoomAcoustics, EarlyDecayIsTheStartOfADecay)
{
    // The decay curve of a path without reverberation as the room-acoustics
    // page read it in noise: the impulse carries nine tenths of the energy
    // and its floor, with the late decay fitted to it, the rest; the curve
    // leaps to −9.5 dB and creeps over −10 dB to −10.7 dB at the end of the
    // response. Its line from 0 to −10 dB read an EDT of 9.4 s (on the page,
    // 0.1 to 9 s in about one result of 600).
    std::vector<float> creep (9725);
    creep[0] = 0.0f;
    for (size_t k = 1; k < creep.size(); ++k)
        creep[k] = k < 5 ? -2.0f * (float) k : -9.5f - 1.2f * (float) (k - 5) / (float) (creep.size() - 6);
    const auto early = decayTime (creep, fs, 0.0f, -10.0f, (int) creep.size(), -34.5f);
    EXPECT_FALSE (early.valid) << early.timeMs;

    // A room whose direct sound carries half or four fifths of the energy
    // (the curve steps 3 or 7 dB at once), then a decay of 300 ms: EDT is
    // still read. numpy on the same samples (the Schroeder curve's line from
    // 0 dB to its first point at −10 dB): 297.06 and 317.51 ms.
    const auto decay = gaussianNoise (606, 28800);
    struct Case { double direct; float edtMs; };
    for (const auto& c : { Case { 0.5, 297.06f }, Case { 0.8, 317.51f } })
    {
        SCOPED_TRACE (c.direct);
        std::vector<double> d (decay.size());
        double energy = 0.0;
        for (size_t k = 1; k < d.size(); ++k)
        {
            d[k] = decay[k] * std::exp (-6.908 * ((double) k / fs) / 0.3);
            energy += d[k] * d[k];
        }
        const double scale = std::sqrt ((1.0 - c.direct) / c.direct / energy);
        std::vector<float> room (d.size());
        for (size_t k = 0; k < d.size(); ++k)
            room[k] = (float) (d[k] * scale);
        room[0] = 1.0f;
        const auto r = decayTimesOf (room);
        ASSERT_TRUE (r.edt.valid);
        EXPECT_NEAR (r.edt.timeMs, c.edtMs, 0.02f * c.edtMs);
    }
}
