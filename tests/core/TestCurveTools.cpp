#include <gtest/gtest.h>

#include "core/CurveTools.h"

#include <cmath>
#include <complex>
#include <limits>

namespace
{
constexpr double pi = 3.14159265358979323846;
const float nanF = std::numeric_limits<float>::quiet_NaN();
const float infF = std::numeric_limits<float>::infinity();

/** Frequency of bin k of an n-bin spectrum. */
double binFrequency (size_t k, size_t n, double fs) { return (double) k * (fs / 2.0) / (double) (n - 1); }

/** Response of a known minimum-phase filter: a first-order shelf
    (1 - 0.5 z^-1) / (1 - 0.9 z^-1) in cascade with a resonance with poles at
    radius 0.95 and zeros at radius 0.7. All poles and zeros lie inside the
    unit circle, so its phase is the minimum phase of its magnitude. */
std::complex<double> minimumPhaseFilter (double w)
{
    const auto z1 = std::polar (1.0, -w);
    const auto z2 = std::polar (1.0, -2.0 * w);
    const double theta = 0.3;
    const auto shelf = (1.0 - 0.5 * z1) / (1.0 - 0.9 * z1);
    const auto resonance = (1.0 - 2.0 * 0.7 * std::cos (1.1) * z1 + 0.49 * z2)
                         / (1.0 - 2.0 * 0.95 * std::cos (theta) * z1 + 0.9025 * z2);
    return shelf * resonance;
}

double angleDifferenceDeg (double a, double b)
{
    double d = std::fmod (a - b, 360.0);
    if (d > 180.0) d -= 360.0;
    if (d < -180.0) d += 360.0;
    return d;
}
} // namespace

TEST (CurveTools, WrapPhaseLandsInHalfOpenRange)
{
    struct Case { float in, out; };
    for (auto c : { Case { 0.0f, 0.0f }, Case { 180.0f, -180.0f }, Case { -180.0f, -180.0f },
                    Case { 540.0f, -180.0f }, Case { 190.0f, -170.0f }, Case { -190.0f, 170.0f },
                    Case { 359.5f, -0.5f }, Case { -720.25f, -0.25f }, Case { 3600.0f + 45.0f, 45.0f } })
        EXPECT_NEAR (wrapPhaseDeg (c.in), c.out, 1e-3) << c.in;

    // Values just below 180 and just below -180 must not escape the range by rounding.
    for (float x : { std::nextafter (180.0f, 0.0f), std::nextafter (-180.0f, -360.0f), -1e-7f, 1e9f, -1e9f,
                     std::nextafter (540.0f, 0.0f) })
    {
        const float w = wrapPhaseDeg (x);
        EXPECT_GE (w, -180.0f) << x;
        EXPECT_LT (w, 180.0f) << x;
    }
}

TEST (CurveTools, InterpolationRules)
{
    const std::vector<float> xs { 100.0f, 200.0f, 200.0f, 400.0f };
    const std::vector<float> ys { 1.0f, 3.0f, 7.0f, 11.0f };

    EXPECT_FLOAT_EQ (interpolateCurve (xs, ys, 50.0f), 1.0f);      // held below
    EXPECT_FLOAT_EQ (interpolateCurve (xs, ys, 1000.0f), 11.0f);   // held above
    EXPECT_FLOAT_EQ (interpolateCurve (xs, ys, 150.0f), 2.0f);     // linear
    EXPECT_FLOAT_EQ (interpolateCurve (xs, ys, 300.0f), 9.0f);
    EXPECT_FLOAT_EQ (interpolateCurve (xs, ys, 200.0f), 3.0f);     // first index with xs >= x
    EXPECT_FLOAT_EQ (curveValueAt (xs, ys, 150.0f), 2.0f);

    // Equal neighbours: t = 0 gives the left value.
    const std::vector<float> flatXs { 100.0f, 300.0f, 300.0f, 500.0f };
    EXPECT_FLOAT_EQ (interpolateCurve (flatXs, { 0.0f, 4.0f, 9.0f, 9.0f }, 300.0f), 4.0f);

    EXPECT_FLOAT_EQ (interpolateCurve ({ 5.0f }, { 2.5f }, -1.0f), 2.5f);
    EXPECT_FLOAT_EQ (interpolateCurve ({ 5.0f }, { 2.5f }, 99.0f), 2.5f);
    EXPECT_FLOAT_EQ (interpolateCurve ({}, {}, 1.0f), 0.0f);
    EXPECT_FLOAT_EQ (interpolateCurve ({ 1.0f, 2.0f }, { 1.0f }, 1.5f), 0.0f);
    EXPECT_FLOAT_EQ (interpolateCurve (xs, ys, nanF), 0.0f);
}

TEST (CurveTools, SpectrumBandAverage)
{
    // 0 dB and 10 dB bins alternate: power mean 10*log10(5.5) = 7.4036 dB.
    std::vector<float> spectrum (1025);
    for (size_t k = 0; k < spectrum.size(); ++k)
        spectrum[k] = (k % 2) ? 10.0f : 0.0f;
    const double binHz = 48000.0 * 0.5 / 1024.0;

    EXPECT_NEAR (bandAverageDb (spectrum, binHz, 4000.0f, 1.0f / 3.0f), 7.4036, 0.15); // odd count of bins
    spectrum.assign (1025, -20.0f);
    spectrum.back() = 6.0f;
    EXPECT_NEAR (bandAverageDb (spectrum, binHz, 30000.0f, 1.0f / 3.0f), 6.0, 1e-5);   // only the last bin
    spectrum[100] = 3.0f;
    EXPECT_NEAR (bandAverageDb (spectrum, binHz, (float) (100.4 * binHz), 0.001f), 3.0, 1e-5); // one bin

    EXPECT_EQ (bandAverageDb ({}, binHz, 1000.0f, 1.0f), 0.0f);
    for (double badBin : { 0.0, -1.0, (double) nanF, (double) infF })
        EXPECT_EQ (bandAverageDb (spectrum, badBin, 1000.0f, 1.0f), 0.0f);
    EXPECT_EQ (bandAverageDb (spectrum, binHz, nanF, 1.0f), 0.0f);
    EXPECT_EQ (bandAverageDb (spectrum, binHz, 1000.0f, infF), 0.0f);
}

TEST (CurveTools, CurveBandAverage)
{
    const std::vector<float> freqs { 100.0f, 900.0f, 1000.0f, 1100.0f, 5000.0f };
    const std::vector<float> dB { 50.0f, 0.0f, 10.0f, 0.0f, 50.0f };
    // ±1/6 octave around 1 kHz holds 900, 1000, 1100: 10*log10((1 + 10 + 1) / 3) = 6.0206.
    EXPECT_NEAR (curveBandAverageDb (freqs, dB, 1000.0f, 1.0f / 6.0f), 6.0206, 1e-4);
    // Only 1000 Hz inside ±1/48 octave: falls back to the value at the centre.
    EXPECT_NEAR (curveBandAverageDb (freqs, dB, 1005.0f, 1.0f / 48.0f), 9.5, 1e-4);
    EXPECT_EQ (curveBandAverageDb (freqs, { 1.0f }, 1000.0f, 0.1f), 0.0f);
    EXPECT_EQ (curveBandAverageDb (freqs, dB, nanF, 0.1f), 0.0f);
}

TEST (CurveTools, DeviationFromTarget)
{
    // Points half a step off a 1/96-octave grid, so every 1/6-octave band holds
    // the same 16 points around its centre.
    std::vector<float> freqs, flat, tilt;
    for (int j = -96; j < 192; ++j)
    {
        const double octaves = (j + 0.5) / 96.0;
        freqs.push_back ((float) (1000.0 * std::pow (2.0, octaves)));
        flat.push_back (4.0f);
        tilt.push_back ((float) (12.0 * octaves));
    }

    const std::vector<float> targetFreqs { 20.0f, 20000.0f }, targetDb { 0.0f, 0.0f };
    const auto offset = deviationFromTarget (freqs, flat, targetFreqs, targetDb, 1000.0f, 2000.0f);
    EXPECT_NEAR (offset.offsetDb, 4.0f, 1e-4);
    EXPECT_NEAR (offset.rmsDb, 0.0f, 1e-4);

    // 12 dB/oct tilt on the 25-point grid 1000 ... 2000 Hz: deviations 12 * i / 24 + C,
    // the upper median is i = 12. numpy: rms = sqrt(mean((d - d[12])^2)) = 3.605551,
    // C = 10*log10(mean(10^(1.2 * x))) over x = ±(m + 0.5)/96, m = 0..7 -> offset 6.038159.
    const auto sloped = deviationFromTarget (freqs, tilt, {}, {}, 1000.0f, 2000.0f);
    EXPECT_NEAR (sloped.rmsDb, 3.605551, 1e-3);
    EXPECT_NEAR (sloped.offsetDb, 6.038159, 1e-3);

    // The same tilt against a target with the same tilt deviates by a constant.
    const auto matched = deviationFromTarget (freqs, tilt, freqs, tilt, 1000.0f, 2000.0f);
    EXPECT_NEAR (matched.rmsDb, 0.0f, 1e-3);

    // Unusable input is {0, 0} and returns at once (a start of 0 Hz would never leave the grid).
    for (auto range : { std::pair<float, float> { 0.0f, 2000.0f }, { -5.0f, 2000.0f }, { nanF, 2000.0f },
                        { infF, infF }, { 100.0f, infF }, { 100.0f, nanF }, { 2000.0f, 1000.0f } })
    {
        const auto r = deviationFromTarget (freqs, tilt, {}, {}, range.first, range.second);
        EXPECT_EQ (r.rmsDb, 0.0f);
        EXPECT_EQ (r.offsetDb, 0.0f);
    }
    const auto tooFew = deviationFromTarget ({ 1.0f, 2.0f, 3.0f }, { 1.0f, 2.0f, 3.0f }, {}, {}, 1.0f, 3.0f);
    EXPECT_EQ (tooFew.offsetDb, 0.0f);
}

TEST (CurveTools, RemoveArrivalPhaseOfAPureDelay)
{
    const size_t n = 4801; // bin spacing 5 Hz at 48 kHz: 1000 Hz is bin 200
    const double fs = 48000.0, delayMs = 1.0;
    std::vector<float> phase (n);
    for (size_t k = 0; k < n; ++k)
        phase[k] = wrapPhaseDeg ((float) (-360.0 * binFrequency (k, n, fs) * delayMs / 1000.0 + 30.0));

    auto shifted = phase;
    removeArrivalPhase (shifted, fs, delayMs);
    for (size_t k = 0; k < n; k += 97)
        EXPECT_NEAR (angleDifferenceDeg (shifted[k], 30.0), 0.0, 0.01) << k;

    // At 1 kHz a 1 ms delay is exactly one turn: that bin is unchanged.
    std::vector<float> ramp (n, 12.5f);
    removeArrivalPhase (ramp, fs, delayMs);
    EXPECT_NEAR (ramp[200], 12.5f, 1e-3);

    auto untouched = phase;
    removeArrivalPhase (untouched, std::nan (""), 1.0);
    removeArrivalPhase (untouched, fs, std::numeric_limits<double>::infinity());
    removeArrivalPhase (untouched, 0.0, 1.0);
    EXPECT_EQ (untouched, phase);
}

TEST (CurveTools, SmoothPhaseAveragesPhasors)
{
    const size_t n = 2049;
    // Alternating 170 and -170 degrees: the phasor mean points at 180 (an
    // arithmetic mean would give 0).
    std::vector<float> phase (n);
    for (size_t k = 0; k < n; ++k)
        phase[k] = (k % 2) ? 170.0f : -170.0f;
    smoothPhase (phase, 48000.0, 1.0f / 3.0f, nullptr);
    for (size_t k = 64; k < n; k += 31)
        EXPECT_LE (std::abs (angleDifferenceDeg (phase[k], 180.0)), 10.01) << k;
    for (auto p : phase)
    {
        EXPECT_GE (p, -180.0f);
        EXPECT_LT (p, 180.0f);
    }

    // A constant phase stays where it is; bin 0 is never touched.
    std::vector<float> constant (n, 40.0f);
    constant[0] = -90.0f;
    smoothPhase (constant, 48000.0, 1.0f / 6.0f, nullptr);
    EXPECT_EQ (constant[0], -90.0f);
    for (size_t k = 1; k < n; k += 17)
        EXPECT_NEAR (constant[k], 40.0f, 1e-3);

    // Zero coherence weights every phasor to nothing: nothing changes.
    std::vector<float> noisy (n);
    for (size_t k = 0; k < n; ++k)
        noisy[k] = (float) ((int) (k * 7919 % 360) - 180);
    auto copy = noisy;
    const std::vector<float> zeroCoherence (n, 0.0f);
    smoothPhase (copy, 48000.0, 1.0f / 3.0f, &zeroCoherence);
    EXPECT_EQ (copy, noisy);

    for (float badFraction : { 0.0f, -1.0f, nanF, infF, 1e-12f })
    {
        smoothPhase (copy, 48000.0, badFraction, nullptr);
        EXPECT_EQ (copy, noisy);
    }
    smoothPhase (copy, nanF, 0.3f, nullptr);
    EXPECT_EQ (copy, noisy);
}

TEST (CurveTools, MinimumPhaseOfAKnownMinimumPhaseFilter)
{
    const size_t n = 4097;
    const double fs = 48000.0;
    std::vector<float> magnitude (n);
    for (size_t k = 0; k < n; ++k)
        magnitude[k] = (float) (20.0 * std::log10 (std::abs (minimumPhaseFilter (pi * (double) k / (double) (n - 1)))));

    const auto phase = minimumPhase (magnitude);
    ASSERT_EQ (phase.size(), n);
    double worst = 0.0;
    for (size_t k = 0; k < n; ++k)
    {
        if (binFrequency (k, n, fs) > 0.4 * fs)
            break;
        const double expected = std::arg (minimumPhaseFilter (pi * (double) k / (double) (n - 1))) * 180.0 / pi;
        worst = std::max (worst, std::abs (angleDifferenceDeg (phase[k] * 180.0 / pi, expected)));
    }
    EXPECT_LT (worst, 2.0);
}

TEST (CurveTools, MinimumPhaseEdgeCases)
{
    const auto flat = minimumPhase (std::vector<float> (513, -3.0f));
    ASSERT_EQ (flat.size(), 513u);
    for (auto p : flat)
        EXPECT_NEAR (p, 0.0f, 1e-5);

    // Silent bins count as top - 320 dB.
    std::vector<float> holes (257, 0.0f), floored (257, 0.0f);
    for (size_t k = 100; k < 110; ++k)
    {
        holes[k] = -infF;
        floored[k] = -320.0f;
    }
    holes[120] = nanF;
    floored[120] = -320.0f;
    EXPECT_EQ (minimumPhase (holes), minimumPhase (floored));

    EXPECT_TRUE (minimumPhase ({ 0.0f, 0.0f, 0.0f }).empty());
    EXPECT_TRUE (minimumPhase (std::vector<float> (16, -infF)).empty());
}

TEST (CurveTools, AnalysePhaseFindsAPureDelay)
{
    const size_t n = 8193;
    const double fs = 48000.0, delayMs = 2.5;
    std::vector<float> flat (n, 0.0f), phase (n);
    for (size_t k = 0; k < n; ++k)
        phase[k] = wrapPhaseDeg ((float) (-360.0 * binFrequency (k, n, fs) * delayMs / 1000.0));

    const auto result = analysePhase (flat, phase, fs);
    ASSERT_TRUE (result.valid);
    ASSERT_EQ (result.excessGroupDelayMs.size(), n);
    EXPECT_NEAR (result.medianDelayMs, 2.5f, 1e-3);
    for (size_t k = 50; k < n - 50; k += 401)
    {
        EXPECT_NEAR (result.excessGroupDelayMs[k], 2.5f, 1e-3) << k;
        EXPECT_NEAR (result.minimumPhaseDeg[k], 0.0f, 1e-3);
    }

    // A minimum-phase filter behind the same delay: the filter's own phase is
    // minimum phase, so only the delay is left in the excess.
    for (size_t k = 0; k < n; ++k)
    {
        const auto h = minimumPhaseFilter (pi * (double) k / (double) (n - 1));
        flat[k] = (float) (20.0 * std::log10 (std::abs (h)));
        phase[k] = wrapPhaseDeg ((float) (std::arg (h) * 180.0 / pi - 360.0 * binFrequency (k, n, fs) * delayMs / 1000.0));
    }
    EXPECT_NEAR (analysePhase (flat, phase, fs).medianDelayMs, 2.5f, 0.01);
}

TEST (CurveTools, AnalysePhaseRejectsUnusableInput)
{
    for (const auto& r : { analysePhase (std::vector<float> (7), std::vector<float> (7), 48000.0),
                           analysePhase (std::vector<float> (16), std::vector<float> (15), 48000.0),
                           analysePhase (std::vector<float> (16), std::vector<float> (16), 0.0),
                           analysePhase (std::vector<float> (16), std::vector<float> (16), std::nan ("")),
                           analysePhase (std::vector<float> (16, -infF), std::vector<float> (16), 48000.0) })
    {
        EXPECT_FALSE (r.valid);
        EXPECT_TRUE (r.minimumPhaseDeg.empty());
        EXPECT_TRUE (r.excessPhaseDeg.empty());
        EXPECT_TRUE (r.excessGroupDelayMs.empty());
        EXPECT_EQ (r.medianDelayMs, 0.0f);
    }
}
