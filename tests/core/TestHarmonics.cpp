#include <gtest/gtest.h>

#include "core/ExpSweep.h"
#include "core/Fft.h"
#include "core/FftOrder.h"
#include "core/HarmonicAnalysis.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <random>
#include <vector>

// Expected values are analytic (the harmonic amplitudes of a polynomial),
// worked out by hand (window sums, grid, layouts), or computed with
// /usr/bin/python3 and numpy where noted.

namespace
{
constexpr double pi = 3.14159265358979323846;

/** The sweep's own recording through y = x + a2 x^2 + a3 x^3 with
    x = A w sin(theta) (w the sweep's raised-cosine fades), written as its
    harmonics: a2 A^2 w^2 / 2 (1 - cos 2theta) + a3 A^3 w^3 / 4 (3 sin theta
    - sin 3theta). A recorder band-limits what it records: each harmonic fades
    out (raised cosine) while its instantaneous frequency passes
    0.40 ... 0.45 fs, as behind an anti-aliasing filter. Applying the
    polynomial sample by sample would instead fold the harmonics above fs / 2
    back as descending sweeps. As the distortion page records it: after
    harmonicBackgroundSec of silence and followed by 0.5 s of silence, plus
    Gaussian noise over all of it when sigma > 0. */
/** Samples the distortion page records before the sweep. */
std::size_t backgroundSamples (const ExpSweep& s)
{
    return (std::size_t) (harmonicBackgroundSec * s.sampleRate);
}

/** The analysis as the distortion page runs it on a recording that starts
    with the background. */
DistortionResult analyseRecording (const std::vector<float>& recording, const ExpSweep& s)
{
    const std::vector<float> background (recording.begin(), recording.begin() + (std::ptrdiff_t) backgroundSamples (s));
    return analyseHarmonics (deconvolveSweep (recording, s), s, background);
}

std::vector<float> polynomialRecording (const ExpSweep& s, double A, double a2, double a3, float sigma = 0.0f)
{
    const double fs = s.sampleRate;
    const double L = s.lengthSec / std::log (s.endHz / s.startHz);
    const auto n = s.sweep.size();
    const int fadeIn = sweepFadeInSamples (s), fadeOut = sweepFadeOutSamples (s);

    auto band = [fs] (double hz)
    {
        const double lo = 0.40 * fs, hi = 0.45 * fs;
        return hz <= lo ? 1.0 : hz >= hi ? 0.0 : 0.5 * (1.0 + std::cos (pi * (hz - lo) / (hi - lo)));
    };
    auto fades = [&] (std::size_t i)
    {
        if ((int) i < fadeIn)
            return 0.5 * (1.0 - std::cos (pi * (double) i / fadeIn));
        const auto fromEnd = (std::ptrdiff_t) i - (std::ptrdiff_t) (n - (std::size_t) fadeOut);
        if (fromEnd >= 0)
            return 0.5 * (1.0 + std::cos (pi * (double) (fromEnd + 1) / fadeOut));
        return 1.0;
    };

    const auto lead = backgroundSamples (s);
    std::vector<float> y (lead + n + (std::size_t) (0.5 * fs), 0.0f);
    for (std::size_t i = 0; i < n; ++i)
    {
        const double e = std::exp ((double) i / (fs * L));
        const double theta = 2.0 * pi * s.startHz * L * (e - 1.0);
        const double f = s.startHz * e;
        const double a = A * fades (i);
        y[lead + i] = (float) (a * std::sin (theta)
                        + a2 * a * a / 2.0 * (1.0 - band (2.0 * f) * std::cos (2.0 * theta))
                        + a3 * a * a * a / 4.0 * (3.0 * std::sin (theta) - band (3.0 * f) * std::sin (3.0 * theta)));
    }

    if (sigma > 0.0f)
    {
        std::mt19937 random (11);
        std::normal_distribution<float> gauss (0.0f, sigma);
        for (auto& x : y)
            x += gauss (random);
    }
    return y;
}

/** Mains hum of 50 Hz with its 2nd and 3rd harmonics (amplitudes 1, 1/2 and
    1/3 of the first), about -34 dBFS (RMS 0.02) in all, added to a recording. */
void addHum (std::vector<float>& y, double fs)
{
    const double a = 0.02 * std::sqrt (2.0 / (1.0 + 1.0 / 4.0 + 1.0 / 9.0));
    for (std::size_t i = 0; i < y.size(); ++i)
    {
        const double t = (double) i / fs;
        y[i] += (float) (a * (std::sin (2.0 * pi * 50.0 * t + 0.3) + 0.5 * std::sin (2.0 * pi * 100.0 * t + 1.1)
                              + std::sin (2.0 * pi * 150.0 * t + 2.0) / 3.0));
    }
}

/** A recording as a microphone in a room hears it: convolved with the room's
    response, a unit direct sound followed by seeded noise decaying by 60 dB
    in t60 seconds, whose energy equals the direct sound's (over 1.5 t60, to
    90 dB down), and cut to the recording's length. */
std::vector<float> inRoom (const std::vector<float>& dry, double t60, double fs, unsigned seed, double gapSec = 0.0)
{
    std::mt19937 random (seed);
    std::normal_distribution<double> gauss;
    std::vector<double> room ((std::size_t) (1.5 * t60 * fs), 0.0);
    double energy = 0.0;
    for (std::size_t k = std::max<std::size_t> (1, (std::size_t) (gapSec * fs)); k < room.size(); ++k)
    {
        room[k] = gauss (random) * std::exp (-6.9078 * (double) k / (t60 * fs));
        energy += room[k] * room[k];
    }
    for (auto& r : room)
        r /= std::sqrt (energy);
    room[0] = 1.0;

    const int order = fftOrderFor (dry.size() + room.size());
    const std::size_t size = std::size_t (1) << order;
    std::vector<float> x (2 * size, 0.0f), h (2 * size, 0.0f);
    std::copy (dry.begin(), dry.end(), x.begin());
    std::copy (room.begin(), room.end(), h.begin());
    Fft fft (order);
    fft.performRealOnlyForwardTransform (x.data());
    fft.performRealOnlyForwardTransform (h.data());
    for (std::size_t k = 0; k < size; ++k)
    {
        const std::complex<float> product = std::complex<float> (x[2 * k], x[2 * k + 1]) * std::complex<float> (h[2 * k], h[2 * k + 1]);
        x[2 * k] = product.real();
        x[2 * k + 1] = product.imag();
    }
    fft.performRealOnlyInverseTransform (x.data());
    return { x.begin(), x.begin() + (std::ptrdiff_t) dry.size() };
}

/** A response of unit impulses: the fundamental at `peak` and harmonic k
    with amplitude level[k] at peak - round(ln(k) L fs). For the 1 s,
    20 Hz - 20 kHz sweep at 48 kHz those offsets are (numpy): */
constexpr int harmonicOffset[11] = { 0, 0, 4816, 7634, 9633, 11184, 12450, 13522, 14449, 15268, 16000 };

ImpulseResponse impulses (int peak, const double (&level)[11])
{
    ImpulseResponse ir;
    ir.samples.assign (65536, 0.0f);
    ir.peakIndex = peak;
    ir.peakPosition = (float) peak;
    ir.valid = true;
    ir.samples[(std::size_t) peak] = 1.0f;
    for (int k = 2; k <= 10; ++k)
        if (peak - harmonicOffset[k] >= 0)
            ir.samples[(std::size_t) (peak - harmonicOffset[k])] = (float) level[k];
    return ir;
}
} // namespace

TEST (Harmonics, LayoutOfOneAndFourSecondSweeps)
{
    // 1 s: L = 1 / ln(1000) = 0.144765 s; 0.45 ln(1.5) L = 0.026414 s -> N = 1267,
    // 4N = 5068 -> F = 8192. The window of 2N samples holds 2.5 periods from
    // f0 = 2.5 fs / 2N = 47.356 Hz on; upper = 4000 Hz,
    // P = (int) (12 log2(4000 / 47.356)) = 76.
    const auto one = harmonicLayout (makeExpSweep (48000.0, 1000, 20.0, 20000.0));
    ASSERT_TRUE (one.valid);
    EXPECT_NEAR (one.rateConstant, 0.14476483, 1e-8);
    EXPECT_EQ (one.halfLength, 1267);
    EXPECT_EQ (one.fftSize, 8192);
    EXPECT_DOUBLE_EQ (one.binHz, 5.859375);
    EXPECT_NEAR (one.lowestHz, 47.355959, 1e-5);
    EXPECT_DOUBLE_EQ (one.upperHz, 4000.0);
    EXPECT_EQ (one.gridSteps, 76);

    // 4 s: 0.45 ln(1.5) L = 0.10565 s, clamped to 0.03 s -> N = 1440, F = 8192;
    // f0 = 41.667 Hz, P = (int) (12 log2(96)) = 79.
    const auto four = harmonicLayout (makeExpSweep (48000.0, 4000, 20.0, 20000.0));
    ASSERT_TRUE (four.valid);
    EXPECT_EQ (four.halfLength, 1440);
    EXPECT_EQ (four.fftSize, 8192);
    EXPECT_NEAR (four.lowestHz, 41.666667, 1e-5);
    EXPECT_EQ (four.gridSteps, 79);

    // 2 ms floor: a 50 ms sweep over 3 decades gives 0.45 ln(1.5) L = 1.3 ms -> 96 samples, F = 2048,
    // and a window that resolves nothing below 625 Hz.
    const auto shortOne = harmonicLayout (makeExpSweep (48000.0, 50, 20.0, 20000.0));
    EXPECT_EQ (shortOne.halfLength, 96);
    EXPECT_EQ (shortOne.fftSize, 2048);
    EXPECT_DOUBLE_EQ (shortOne.lowestHz, 625.0);

    // 192 kHz, 4 s: N = 5760, 4N = 23040 -> F = 32768.
    EXPECT_EQ (harmonicLayout (makeExpSweep (192000.0, 4000, 20.0, 20000.0)).fftSize, 32768);

    // A start above the resolution limit: f0 = 1.2 × 100 Hz.
    EXPECT_DOUBLE_EQ (harmonicLayout (makeExpSweep (48000.0, 4000, 100.0, 20000.0)).lowestHz, 120.0);

    // 20 Hz - 200 Hz: upper = 40 Hz, the minimum of 8 steps.
    const auto bass = harmonicLayout (makeExpSweep (48000.0, 1000, 20.0, 200.0));
    EXPECT_DOUBLE_EQ (bass.upperHz, 40.0);
    EXPECT_EQ (bass.gridSteps, 8);

    EXPECT_FALSE (harmonicLayout (ExpSweep {}).valid);
}

TEST (Harmonics, PolynomialDistortionMatchesItsAnalyticHarmonics)
{
    // A = 0.5, a2 = 0.1, a3 = 0.1: H2 = a2 A / 2 = 2.5 %, H3 = a3 A^2 / 4 = 0.625 %
    // (the cubic also lifts the fundamental by 3 a3 A^2 / 4 = 1.9 %).
    const double A = 0.5, a2 = 0.1, a3 = 0.1;
    const double h2 = a2 * A / 2.0 * 100.0, h3 = a3 * A * A / 4.0 * 100.0;

    // Grids f0 (4000 / f0)^(l / P) (numpy): 1 s 77 points from 47.356 Hz,
    // 4 s 80 points from 41.667 Hz.
    struct Case { int ms; std::size_t points; float first, second, middle; std::size_t middleIndex; };
    const Case cases[] = { { 1000, 77, 47.355959f, 50.202548f, 435.22849f, 38 },
                           { 4000, 80, 41.666667f, 44.144927f, 396.62342f, 39 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.ms);
        const auto s = makeExpSweep (48000.0, c.ms, 20.0, 20000.0);
        const auto r = analyseRecording (polynomialRecording (s, A, a2, a3), s);

        ASSERT_TRUE (r.valid);
        EXPECT_FALSE (r.unusable);

        // Every point of the grid is kept.
        ASSERT_EQ (r.freqs.size(), c.points);
        for (const auto* curve : { &r.thdPct, &r.h2Pct, &r.h3Pct, &r.h4Pct, &r.h5Pct, &r.rubBuzzPct })
            EXPECT_EQ (curve->size(), c.points);
        EXPECT_NEAR (r.freqs[0], c.first, 1e-3f);
        EXPECT_NEAR (r.freqs[1], c.second, 1e-3f);
        EXPECT_NEAR (r.freqs[c.middleIndex], c.middle, 1e-2f);
        EXPECT_NEAR (r.freqs.back(), 4000.0f, 1e-2f);
        EXPECT_EQ (r.fromHz, r.freqs.front());
        EXPECT_EQ (r.toHz, r.freqs.back());
        EXPECT_NEAR (r.ratedFromHz, c.first, 1e-3f);

        // At every reported frequency: H2 and H3 within 10 %, nothing else.
        for (std::size_t i = 0; i < r.freqs.size(); ++i)
        {
            const double f = r.freqs[i];
            const double rss = std::sqrt (r.h2Pct[i] * r.h2Pct[i] + r.h3Pct[i] * r.h3Pct[i]
                                          + r.h4Pct[i] * r.h4Pct[i] + r.h5Pct[i] * r.h5Pct[i]);
            EXPECT_NEAR (r.thdPct[i], rss, rss * 1e-5 + 1e-7) << f;
            EXPECT_NEAR (r.h2Pct[i], h2, 0.1 * h2) << f;
            EXPECT_NEAR (r.h3Pct[i], h3, 0.1 * h3) << f;
            EXPECT_LT (r.h4Pct[i], 0.05f) << f;
            EXPECT_LT (r.h5Pct[i], 0.05f) << f;
            EXPECT_LT (r.rubBuzzPct[i], 0.05f) << f;
        }

        // Worst THD among rated points: sqrt(2.5^2 + 0.625^2) = 2.577 %.
        EXPECT_NEAR (r.worstThdPct, 2.577f, 0.26f);
        EXPECT_LT (r.worstRubPct, 0.05f);
    }
}

TEST (Harmonics, LinearSystemReportsTheNoiseFloor)
{
    const auto s = makeExpSweep (48000.0, 1000, 20.0, 20000.0);

    // With noise (sigma 1e-3 on the whole recording) the harmonics of a
    // linear system are the noise itself: no point has a THD or Rub&Buzz
    // (they used to read the noise floor as distortion), and the noise
    // floor is still reported.
    const auto noisy = analyseRecording (polynomialRecording (s, 0.5, 0.0, 0.0, 1e-3f), s);
    ASSERT_TRUE (noisy.valid);
    EXPECT_GT (noisy.noiseFloorPct, 0.0f);
    EXPECT_LT (noisy.noiseFloorPct, 0.5f);
    for (std::size_t i = 0; i < noisy.freqs.size(); ++i)
    {
        EXPECT_EQ (noisy.thdPct[i], 0.0f) << noisy.freqs[i];
        EXPECT_EQ (noisy.rubBuzzPct[i], 0.0f) << noisy.freqs[i];
    }
    EXPECT_EQ (noisy.worstThdPct, 0.0f);
    EXPECT_EQ (noisy.worstThdHz, 0.0f);

    // Without noise a memoryless linear system shows no distortion at all:
    // the faded sweep leaves no end-edge images (an abrupt end gave up to
    // 0.9 %), and frequencies the window cannot resolve are not reported.
    for (int ms : { 1000, 4000 })
    {
        SCOPED_TRACE (ms);
        const auto sweep = makeExpSweep (48000.0, ms, 20.0, 20000.0);
        const auto clean = analyseRecording (polynomialRecording (sweep, 0.5, 0.0, 0.0), sweep);
        ASSERT_TRUE (clean.valid);
        EXPECT_GT (clean.freqs.size(), 70u);
        for (std::size_t i = 0; i < clean.freqs.size(); ++i)
            for (const auto* curve : { &clean.thdPct, &clean.h2Pct, &clean.h3Pct, &clean.h4Pct, &clean.h5Pct, &clean.rubBuzzPct })
                EXPECT_LT ((*curve)[i], 0.05f) << clean.freqs[i];
        EXPECT_LT (clean.worstThdPct, 0.05f);
        EXPECT_LT (clean.worstRubPct, 0.05f);
    }
}

TEST (Harmonics, HumIsNoDistortion)
{
    // The sweep at -12 dBFS (A = 0.25) through a linear path, with mains hum
    // at -34 dBFS in the microphone: the hum at 100 and 150 Hz used to read
    // as 2nd and 3rd harmonics of 50 Hz (up to 5.7 % THD). With 3 % of 2nd
    // harmonic added (a2 = 2 · 0.03 / A), every frequency where H2 stands
    // over the hum still reads 3 %.
    const double A = 0.25;
    for (int ms : { 1000, 2000, 4000 })
    {
        SCOPED_TRACE (ms);
        const auto s = makeExpSweep (48000.0, ms, 20.0, 20000.0);

        auto linear = polynomialRecording (s, A, 0.0, 0.0);
        addHum (linear, s.sampleRate);
        const auto clean = analyseRecording (linear, s);
        ASSERT_TRUE (clean.valid);
        for (std::size_t i = 0; i < clean.freqs.size(); ++i)
            EXPECT_LT (clean.thdPct[i], 1.0f) << clean.freqs[i];
        EXPECT_LT (clean.worstThdPct, 1.0f) << clean.worstThdHz;

        auto distorted = polynomialRecording (s, A, 2.0 * 0.03 / A, 0.0);
        addHum (distorted, s.sampleRate);
        const auto r = analyseRecording (distorted, s);
        ASSERT_TRUE (r.valid);
        // Below 100 Hz the hum at 100 and 150 Hz lies within the window's
        // main lobe around 2f and could move H2 by more than its share: no
        // figure there. Above, every point reads its H2.
        for (std::size_t i = 0; i < r.freqs.size(); ++i)
        {
            if (r.h2Pct[i] > 0.0f)
            {
                EXPECT_NEAR (r.h2Pct[i], 3.0f, 0.5f) << r.freqs[i];
                EXPECT_NEAR (r.thdPct[i], 3.0f, 0.5f) << r.freqs[i];
            }
            else
            {
                EXPECT_LT (r.freqs[i], 100.0f);
            }
        }
        EXPECT_NEAR (r.worstThdPct, 3.0f, 0.5f) << r.worstThdHz;
    }
}

TEST (Harmonics, ReverberantRoomIsNoBackground)
{
    // The 2 s sweep at -12 dBFS (A = 0.25) through a loudspeaker with 3 % of
    // 2nd harmonic (a2 = 2 · 0.03 / A, H2 = a2·A/2) in a room whose
    // reverberation holds as much energy as the direct sound; mains hum at
    // -34 dBFS and a little noise in the microphone. The background used to
    // be read 0.18 ... 0.32 s after the linear impulse, where the room's
    // decay of the sweep still lies: some points lost their H2 at RT 0.3 s,
    // all of them at 0.6 s and 1 s, and the worst THD read 0. The same path
    // without distortion reads none.
    //
    // Where the reverberation starts after the analysis window (±30 ms),
    // every window holds the direct sound alone and every point reads 3 %.
    // Where it starts at once, each window also holds the room's early
    // decay, which differs at f and 2f: the points keep their H2, but its
    // value follows the room's response (about 1 ... 7 %).
    const double A = 0.25;
    const auto s = makeExpSweep (48000.0, 2000, 20.0, 20000.0);
    for (double gapSec : { 0.04, 0.0 })
        for (double t60 : { 0.3, 0.6, 1.0 })
            for (double h2 : { 0.03, 0.0 })
            {
                SCOPED_TRACE (testing::Message() << gapSec << " s gap, RT " << t60 << " s, H2 " << h2);
                auto recording = inRoom (polynomialRecording (s, A, 2.0 * h2 / A, 0.0, 1e-4f), t60, s.sampleRate, 7, gapSec);
                addHum (recording, s.sampleRate);
                const auto r = analyseRecording (recording, s);
                ASSERT_TRUE (r.valid);
                int measured = 0;
                for (std::size_t i = 0; i < r.freqs.size(); ++i)
                {
                    if (h2 == 0.0)
                    {
                        EXPECT_EQ (r.thdPct[i], 0.0f) << r.freqs[i];
                        continue;
                    }
                    // As in the test above, below 100 Hz the hum may withhold H2.
                    if (r.freqs[i] >= 100.0f)
                    {
                        EXPECT_GT (r.h2Pct[i], 0.0f) << r.freqs[i];
                        if (gapSec > 0.0)
                        {
                            EXPECT_NEAR (r.h2Pct[i], 3.0f, 0.5f) << r.freqs[i];
                        }
                    }
                    measured += r.h2Pct[i] > 0.0f ? 1 : 0;
                }
                if (h2 == 0.0)
                {
                    EXPECT_EQ (r.worstThdPct, 0.0f) << r.worstThdHz;
                    continue;
                }
                EXPECT_GT (measured, 60);
                if (gapSec > 0.0)
                {
                    EXPECT_NEAR (r.worstThdPct, 3.0f, 0.5f) << r.worstThdHz;
                }
            }
}

TEST (Harmonics, SeparateImpulsesGiveExactPercentages)
{
    const auto s = makeExpSweep (48000.0, 1000, 20.0, 20000.0);

    // Flat spectra: H_k = 100 * level[k] at every frequency.
    // THD = sqrt(3^2 + 4^2 + 1^2 + 2^2) = sqrt(30) = 5.47723 %.
    // Harmonics 6 ... 10 lie closer together than the window: the 6th
    // harmonic's impulse also sits in the 7th's window, 2339 samples into
    // its 2534, where the Hann weight is 0.0567853 (against 0.9999996 at the
    // centre), so Rub&Buzz = 1 % * sqrt(1 + 0.0567853^2) = 1.00161 %.
    const double level[11] = { 0, 0, 0.03, 0.04, 0.01, 0.02, 0.01, 0, 0, 0, 0 };
    const auto r = analyseHarmonics (impulses (47999, level), s, {});

    ASSERT_TRUE (r.valid);
    ASSERT_EQ (r.freqs.size(), 77u);
    for (std::size_t i = 0; i < r.freqs.size(); ++i)
    {
        EXPECT_NEAR (r.h2Pct[i], 3.0f, 1e-3f);
        EXPECT_NEAR (r.h3Pct[i], 4.0f, 1e-3f);
        EXPECT_NEAR (r.h4Pct[i], 1.0f, 1e-3f);
        EXPECT_NEAR (r.h5Pct[i], 2.0f, 1e-3f);
        EXPECT_NEAR (r.thdPct[i], 5.47723f, 1e-3f);

        // A harmonic at or above the last bin (24 kHz) counts as 0: the 7th
        // drops out above 3428 Hz, the 6th at 4000 Hz.
        const double binHz = 48000.0 / 8192.0;
        const bool sixth = (int) (6.0 * r.freqs[i] / binHz) < 4096;
        const bool seventh = (int) (7.0 * r.freqs[i] / binHz) < 4096;
        const double rub = std::sqrt ((sixth ? 1.0 : 0.0) + (seventh ? 0.0567853 * 0.0567853 : 0.0));
        EXPECT_NEAR (r.rubBuzzPct[i], rub, 1e-4) << r.freqs[i];
    }
    EXPECT_NEAR (r.worstThdPct, 5.47723f, 1e-3f);
    EXPECT_NEAR (r.worstRubPct, 1.00161f, 1e-4f);
    EXPECT_EQ (r.noiseFloorPct, 0.0f);   // the noise segment is silent

    // A THD of 200 % stays in the curve but is never the worst value.
    const double loud[11] = { 0, 0, 2.0, 0, 0, 0, 0.01, 0, 0, 0, 0 };
    const auto big = analyseHarmonics (impulses (47999, loud), s, {});
    ASSERT_TRUE (big.valid);
    EXPECT_NEAR (big.thdPct[0], 200.0f, 0.05f);
    EXPECT_EQ (big.worstThdPct, 0.0f);
    EXPECT_EQ (big.worstThdHz, 0.0f);
    EXPECT_NEAR (big.worstRubPct, 1.00161f, 1e-4f);
    EXPECT_GT (big.worstRubHz, 0.0f);

    // Peak at 4000: the 2nd harmonic's window (4816 samples ahead) would
    // start before the response, so every harmonic stays empty.
    const auto early = analyseHarmonics (impulses (4000, level), s, {});
    ASSERT_TRUE (early.valid);
    for (std::size_t i = 0; i < early.freqs.size(); ++i)
    {
        EXPECT_EQ (early.thdPct[i], 0.0f);
        EXPECT_EQ (early.rubBuzzPct[i], 0.0f);
    }
}

TEST (Harmonics, UnusableInputs)
{
    const auto s = makeExpSweep (48000.0, 1000, 20.0, 20000.0);
    const double level[11] = { 0, 0, 0.03, 0.04, 0, 0, 0, 0, 0, 0, 0 };
    const auto good = impulses (47999, level);

    auto expectEmpty = [] (const DistortionResult& r, bool unusable, const char* what)
    {
        EXPECT_FALSE (r.valid) << what;
        EXPECT_EQ (r.unusable, unusable) << what;
        EXPECT_TRUE (r.freqs.empty() && r.thdPct.empty() && r.rubBuzzPct.empty()) << what;
        EXPECT_EQ (r.worstThdPct, 0.0f) << what;
        EXPECT_EQ (r.noiseFloorPct, 0.0f) << what;
    };

    auto invalid = good;
    invalid.valid = false;
    expectEmpty (analyseHarmonics (invalid, s, {}), false, "invalid response");
    expectEmpty (analyseHarmonics (ImpulseResponse {}, s, {}), false, "empty response");

    auto broken = good;
    broken.samples[30000] = std::numeric_limits<float>::quiet_NaN();
    expectEmpty (analyseHarmonics (broken, s, {}), false, "NaN sample");

    std::vector<float> brokenBackground (24000, 0.0f);
    brokenBackground[100] = std::numeric_limits<float>::infinity();
    expectEmpty (analyseHarmonics (good, s, brokenBackground), false, "infinite background sample");

    auto late = good;
    late.peakIndex = 70000;   // beyond the response: no fundamental segment
    expectEmpty (analyseHarmonics (late, s, {}), false, "peak beyond the end");

    expectEmpty (analyseHarmonics (good, makeExpSweep (48000.0, 0, 20.0, 20000.0), {}), false, "unusable sweep");
    auto nanRate = s;
    nanRate.sampleRate = std::numeric_limits<double>::quiet_NaN();
    expectEmpty (analyseHarmonics (good, nanRate, {}), false, "NaN rate");
    auto hugeRate = s;
    hugeRate.sampleRate = 1e300;
    expectEmpty (analyseHarmonics (good, hugeRate, {}), false, "huge rate");

    // 20 Hz - 120 Hz: the 5th harmonic's limit 24 Hz lies below 1.05 f0. So
    // does 20 Hz - 200 Hz: its limit of 40 Hz lies below the 41.7 Hz from
    // which a 4 s sweep's window resolves anything.
    for (double endHz : { 120.0, 200.0 })
    {
        const auto narrow = makeExpSweep (48000.0, endHz < 150.0 ? 1000 : 4000, 20.0, endHz);
        std::vector<float> recording = narrow.sweep;
        recording.resize (recording.size() + 24000, 0.0f);
        expectEmpty (analyseHarmonics (deconvolveSweep (recording, narrow), narrow, {}), false, "band too narrow");
    }

    // 20 Hz - 500 Hz still runs: 16 points from 41.7 to 100 Hz.
    const auto bass = makeExpSweep (48000.0, 4000, 20.0, 500.0);
    std::vector<float> recording = bass.sweep;
    recording.resize (recording.size() + 24000, 0.0f);
    const auto bassResult = analyseHarmonics (deconvolveSweep (recording, bass), bass, {});
    EXPECT_TRUE (bassResult.valid);
    EXPECT_EQ (bassResult.freqs.size(), 16u);
    EXPECT_NEAR (bassResult.fromHz, 41.666667f, 1e-3f);
    EXPECT_NEAR (bassResult.toHz, 100.0f, 1e-3f);

    // Silence deconvolves to a valid all-zero response with nothing to rate.
    const auto silent = deconvolveSweep (std::vector<float> (60000, 0.0f), s);
    ASSERT_TRUE (silent.valid);
    expectEmpty (analyseHarmonics (silent, s, {}), true, "silence");
}

TEST (Harmonics, SpectrumOfAWindowedSegment)
{
    ImpulseResponse ones;
    ones.samples.assign (100, 1.0f);
    ones.valid = true;

    // The Hann window over len samples sums to (len - 1) / 2.
    auto spectrum = harmonicSpectrum (ones, 50, 10, 32);   // samples 40 ... 59
    ASSERT_EQ (spectrum.size(), 17u);
    EXPECT_NEAR (spectrum[0], 9.5f, 1e-4f);
    EXPECT_NEAR (spectrum[1], 7.5274239f, 1e-4f);          // numpy

    spectrum = harmonicSpectrum (ones, 50, 10, 16);        // 16 of the 20 windowed samples (numpy)
    ASSERT_EQ (spectrum.size(), 9u);
    EXPECT_NEAR (spectrum[0], 9.1409530f, 1e-4f);

    EXPECT_NEAR (harmonicSpectrum (ones, 5, 10, 32)[0], 7.0f, 1e-4f);    // cut at 0: 15 samples
    EXPECT_NEAR (harmonicSpectrum (ones, 95, 10, 32)[0], 7.0f, 1e-4f);   // cut at the end: 15
    EXPECT_NEAR (harmonicSpectrum (ones, 96, 5, 32)[0], 4.0f, 1e-4f);    // 9 samples
    EXPECT_TRUE (harmonicSpectrum (ones, 97, 5, 32).empty());            // 8 samples
    EXPECT_TRUE (harmonicSpectrum (ones, 500, 10, 32).empty());
    EXPECT_TRUE (harmonicSpectrum (ones, -50, 10, 32).empty());
    EXPECT_TRUE (harmonicSpectrum (ones, std::numeric_limits<int>::max(), 10, 32).empty());
    EXPECT_NEAR (harmonicSpectrum (ones, std::numeric_limits<int>::max(), std::numeric_limits<int>::max(), 32)[0],
                 8.5825619f, 1e-4f);   // 0 ... 99, no overflow: the first 32 of the 100-sample window (numpy)
    EXPECT_TRUE (harmonicSpectrum (ones, 50, 10, 3000).empty());         // not a power of two
    EXPECT_TRUE (harmonicSpectrum (ones, 50, 10, 0).empty());
    EXPECT_TRUE (harmonicSpectrum (ones, 50, 10, -32).empty());

    ones.samples[45] = std::numeric_limits<float>::infinity();
    EXPECT_TRUE (harmonicSpectrum (ones, 50, 10, 32).empty());
}

TEST (Harmonics, LevelAtAFrequency)
{
    const std::vector<float> spectrum { 1, 5, 3, 7, 2 };
    const double nanValue = std::numeric_limits<double>::quiet_NaN();
    const double infValue = std::numeric_limits<double>::infinity();

    struct Case { double hz, binHz; float expected; };
    const Case cases[] = {
        { 15.0, 10.0, 5.0f },      // bins 1 and 2
        { 10.0, 10.0, 5.0f },
        { 25.0, 10.0, 7.0f },      // bins 2 and 3
        { 39.9, 10.0, 7.0f },      // bins 3 and 4
        { 40.0, 10.0, 0.0f },      // bin 4 is the last
        { 9.99, 10.0, 0.0f },      // bin 0
        { -20.0, 10.0, 0.0f },
        { 1e300, 10.0, 0.0f },
        { nanValue, 10.0, 0.0f },
        { infValue, 10.0, 0.0f },
        { 15.0, 0.0, 0.0f },
        { 15.0, -10.0, 0.0f },
        { 15.0, nanValue, 0.0f },
    };
    for (const auto& c : cases)
        EXPECT_EQ (harmonicLevelAt (spectrum, c.hz, c.binHz), c.expected) << c.hz << " " << c.binHz;

    EXPECT_EQ (harmonicLevelAt ({ 4.0f }, 0.0, 10.0), 0.0f);
    EXPECT_EQ (harmonicLevelAt ({}, 15.0, 10.0), 0.0f);
}

