#include <gtest/gtest.h>

#include "core/ChannelCatalogue.h"
#include "core/ChannelTarget.h"
#include "core/EngineFilters.h"
#include "tests/support/SyntheticUnit.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

using namespace ChannelTarget;

namespace
{
constexpr double fs = 48000.0;

/** n-bin spectrum (8193 unless given) at 48 kHz of analog Linkwitz-Riley 24 dB/oct filters
    (|H| = x^4 / (1 + x^4) and 1 / (1 + y^4)) plus an optional shape. The
    reference script builds the same spectrum. */
std::vector<float> lr24Spectrum (double hp, double lp, const std::function<double (double)>& shape = {},
                                 size_t n = 8193)
{
    std::vector<float> spectrum (n);
    for (size_t k = 0; k < n; ++k)
    {
        const double f = (double) k * (fs / 2.0) / (double) (n - 1);
        const double x4 = std::pow (f / hp, 4.0), y4 = std::pow (f / lp, 4.0);
        double dB = 20.0 * std::log10 (std::max (x4 / (1.0 + x4), 1e-30)) + 20.0 * std::log10 (1.0 / (1.0 + y4));
        if (shape)
            dB += shape (f);
        spectrum[k] = (float) dB;
    }
    return spectrum;
}
} // namespace

TEST (ChannelTarget, DefaultBandFollowsTheDriverType)
{
    // The test process starts from a fresh HOME: the 19 default channels.
    struct Case { const char* id; float hp, lp; };
    for (auto c : { Case { "fl_tw", 2500, 0 }, Case { "fr_mr", 300, 5000 }, Case { "fl_mw", 70, 3000 },
                    Case { "ce_wf", 50, 2000 }, Case { "sub_c", 0, 80 }, Case { "no_such", 0, 0 }, Case { "FL_TW", 0, 0 } })
    {
        const auto band = defaultBand (c.id);
        EXPECT_EQ (band.hpfHz, c.hp) << c.id;
        EXPECT_EQ (band.lpfHz, c.lp) << c.id;
        EXPECT_EQ (band.hpfSlope, 24);
        EXPECT_EQ (band.lpfSlope, 24);
        EXPECT_EQ (band.hpfType, 0);
        EXPECT_EQ (band.lpfType, 0);
    }

    // "Other" and unknown driver types have no filters.
    auto& catalogue = ChannelCatalogue::instance();
    ChannelDef odd;
    odd.id = "odd_one";
    odd.driverType = 9;
    catalogue.channels.push_back (odd);
    EXPECT_EQ (defaultBand ("odd_one").hpfHz, 0.0f);
    EXPECT_EQ (defaultBand ("odd_one").lpfHz, 0.0f);
    catalogue.channels.pop_back();
}

TEST (ChannelTarget, DetectsTheCrossoverBand)
{
    // python3 with the same grid, averages and slope rule: 80.316 Hz and 3088.23 Hz.
    Band band;
    EXPECT_TRUE (detectBand (lr24Spectrum (80.0, 3000.0), fs, band));
    EXPECT_NEAR (band.hpfHz, 80.316f, 0.01f);
    EXPECT_NEAR (band.lpfHz, 3088.23f, 0.05f);
    EXPECT_EQ (band.hpfSlope, 24);
    EXPECT_EQ (band.lpfType, 0);

    // Low-pass below twice the high-pass: implausible, values kept (reference 803.16 / 1475.55 Hz).
    EXPECT_FALSE (detectBand (lr24Spectrum (1000.0, 1200.0), fs, band));
    EXPECT_NEAR (band.hpfHz, 803.16f, 0.05f);
    EXPECT_NEAR (band.lpfHz, 1475.55f, 0.1f);

    // Flat: the maximum is at index 0, no slope reaches 12 dB/oct.
    EXPECT_TRUE (detectBand (std::vector<float> (8193, -20.0f), fs, band));
    EXPECT_EQ (band.hpfHz, 0.0f);
    EXPECT_EQ (band.lpfHz, 0.0f);

    band.hpfHz = 500.0f;
    band.hpfSlope = 48;
    EXPECT_FALSE (detectBand (std::vector<float> (15, 0.0f), fs, band));
    EXPECT_EQ (band.hpfHz, 0.0f);
    EXPECT_EQ (band.hpfSlope, 24);
    EXPECT_FALSE (detectBand (std::vector<float> (100, 0.0f), 0.0, band));
    EXPECT_FALSE (detectBand (std::vector<float> (100, 0.0f), std::nan (""), band));

    // A NaN level used to pass as a plausible band without filters.
    auto withNaN = lr24Spectrum (80.0, 3000.0);
    withNaN[2000] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE (detectBand (withNaN, fs, band));
    EXPECT_EQ (band.hpfHz, 0.0f);
}

TEST (ChannelTarget, DetectionDropsCutOffsAtTheGridEnds)
{
    // Found by the reference script on 0.5 Hz bins: LR24 at 22.5 Hz is
    // detected at grid index 2 (21.8 Hz, dropped); at 23.5 Hz at index 3
    // (22.78 Hz, kept); a low-pass at 18 kHz is detected at index 158
    // (19150 Hz, dropped).
    Band band;
    EXPECT_TRUE (detectBand (lr24Spectrum (22.5, 18500.0, {}, 48001), fs, band));
    EXPECT_EQ (band.hpfHz, 0.0f);
    EXPECT_EQ (band.lpfHz, 0.0f);

    EXPECT_TRUE (detectBand (lr24Spectrum (23.5, 18000.0, {}, 48001), fs, band));
    EXPECT_NEAR (band.hpfHz, 22.784f, 0.001f);
    EXPECT_EQ (band.lpfHz, 0.0f);
}

TEST (ChannelTarget, ScoresAgainstTheTarget)
{
    const std::vector<float> flatHz { 20.0f, 20000.0f }, flatDb { 0.0f, 0.0f };

    const auto perfect = score (std::vector<float> (8193, 0.0f), fs, flatHz, flatDb, Band {});
    ASSERT_TRUE (perfect.valid);
    EXPECT_FLOAT_EQ (perfect.score, 100.0f);
    EXPECT_TRUE (perfect.fixes.empty());
    EXPECT_FLOAT_EQ (perfect.fromHz, 20.0f);
    EXPECT_FLOAT_EQ (perfect.toHz, 20000.0f);

    const auto loud = score (std::vector<float> (8193, 12.0f), fs, flatHz, flatDb, Band {});
    EXPECT_NEAR (loud.rmsDb, 12.0f, 1e-4);
    EXPECT_FLOAT_EQ (loud.score, 0.0f);
    ASSERT_EQ (loud.fixes.size(), 5u);
    for (const auto& fix : loud.fixes)
        EXPECT_FLOAT_EQ (fix.gainDb, -12.0f);

    // Gains are -2 * deviation rounded half away from zero, then halved.
    struct Case { float deviation, gain; size_t fixes; };
    for (auto c : { Case { 1.25f, -1.5f, 5 }, Case { 1.3f, -1.5f, 5 }, Case { 1.2f, -1.0f, 5 }, Case { -1.3f, 1.5f, 5 }, Case { -0.99f, 0.0f, 0 } })
    {
        const auto r = score (std::vector<float> (8193, c.deviation), fs, flatHz, flatDb, Band {});
        ASSERT_EQ (r.fixes.size(), c.fixes) << c.deviation;
        if (c.fixes > 0)
        {
            EXPECT_FLOAT_EQ (r.fixes[0].gainDb, c.gain) << c.deviation;
        }
    }

    // Judged, a curve at any level (a live spectrum in dBFS, a sweep at 0 dB
    // at 1 kHz) is moved onto the target and judged by its shape alone; a
    // level the user gives the target moves the curve with it.
    EXPECT_NEAR (alignmentDb (std::vector<float> (8193, -57.0f), fs, flatHz, flatDb, 20.0f, 20000.0f), 57.0f, 1e-4);
    const auto aligned = judgeCurve (std::vector<float> (8193, 12.0f), fs, flatHz, flatDb, Band {});
    EXPECT_FLOAT_EQ (aligned.score.score, 100.0f);
    EXPECT_TRUE (aligned.score.fixes.empty());
    const std::vector<float> raisedDb { 2.0f, 2.0f };
    const auto asked = judgeCurve (std::vector<float> (8193, -40.0f), fs, flatHz, raisedDb, Band {});
    EXPECT_FLOAT_EQ (asked.score.score, 100.0f);
    EXPECT_TRUE (asked.score.fixes.empty());
    EXPECT_NEAR (asked.aligned[4000], 2.0f, 1e-4);

    Band narrow;
    narrow.hpfHz = 1000.0f;
    narrow.lpfHz = 1500.0f;
    const auto invalid = score (std::vector<float> (8193, 0.0f), fs, flatHz, flatDb, narrow);
    EXPECT_FALSE (invalid.valid);
    EXPECT_NEAR (invalid.fromHz, 1259.9f, 0.05f);
    EXPECT_NEAR (invalid.toHz, 1190.6f, 0.05f);
    EXPECT_EQ (invalid.score, 0.0f);

    EXPECT_FALSE (score ({}, fs, flatHz, flatDb, Band {}).valid);
    EXPECT_FALSE (score (std::vector<float> (10), fs, {}, {}, Band {}).valid);
    EXPECT_FALSE (score (std::vector<float> (10), fs, flatHz, { 0.0f }, Band {}).valid);
    EXPECT_FALSE (score (std::vector<float> (10), 0.0, flatHz, flatDb, Band {}).valid);
    Band broken;
    broken.hpfHz = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE (score (std::vector<float> (10), fs, flatHz, flatDb, broken).valid);

    // A NaN level (a damaged session file) used to give a valid score of NaN.
    auto withNaN = std::vector<float> (8193, 0.0f);
    withNaN[500] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE (score (withNaN, fs, flatHz, flatDb, Band {}).valid);
    EXPECT_FALSE (score (std::vector<float> (8193, 0.0f), fs, flatHz,
                         { 0.0f, std::numeric_limits<float>::infinity() }, Band {}).valid);
}

TEST (ChannelTarget, ScoresAShapedResponse)
{
    // A ripple of 3 dB * sin(2 log2(f / 100)) inside LR24 filters at 80 Hz and
    // 3 kHz, against a tilted target. python3 with the same averages:
    // score 77.234, rms 2.7319 dB over 100.79 ... 2381.10 Hz; fixes in order
    // (500, +4.0, -4.2003) (400, +3.5, -3.7299) (630, +3.5, -3.3531)
    // (125, +3.5, -3.2837) (1600, -2.5, +2.4742). Aligned first (numpy: the
    // mean of the 49 differences, +1.20298 dB): score 79.560, rms 2.45278 dB;
    // fixes (1600, -3.5, +3.6772) (1250, -3.5, +3.5501) (500, +3.0, -2.9973)
    // (400, +2.5, -2.5269) (1000, -2.0, +2.1914).
    const auto spectrum = lr24Spectrum (80.0, 3000.0, [] (double f) { return 3.0 * std::sin (2.0 * std::log2 (std::max (f, 1.0) / 100.0)); });
    const std::vector<float> targetHz { 20, 200, 1000, 10000, 20000 }, targetDb { 6, 2, 0, -4, -6 };
    Band band;
    band.hpfHz = 80.0f;
    band.lpfHz = 3000.0f;

    auto expectFixes = [] (const Score& r, std::initializer_list<Fix> expected)
    {
        ASSERT_EQ (r.fixes.size(), expected.size());
        size_t i = 0;
        for (const auto& e : expected)
        {
            EXPECT_FLOAT_EQ (r.fixes[i].hz, e.hz) << i;
            EXPECT_FLOAT_EQ (r.fixes[i].gainDb, e.gainDb) << i;
            EXPECT_NEAR (r.fixes[i].deviationDb, e.deviationDb, 0.001f) << i;
            ++i;
        }
    };

    const auto r = score (spectrum, fs, targetHz, targetDb, band);
    ASSERT_TRUE (r.valid);
    EXPECT_NEAR (r.score, 77.234f, 0.01f);
    EXPECT_NEAR (r.rmsDb, 2.7319f, 0.001f);
    EXPECT_NEAR (r.fromHz, 100.794f, 0.01f);
    EXPECT_NEAR (r.toHz, 2381.10f, 0.05f);
    expectFixes (r, { { 500, 4.0f, -4.2003f }, { 400, 3.5f, -3.7299f }, { 630, 3.5f, -3.3531f },
                      { 125, 3.5f, -3.2837f }, { 1600, -2.5f, 2.4742f } });

    const auto [from, to] = scoringRange (band);
    EXPECT_NEAR (alignmentDb (spectrum, fs, targetHz, targetDb, from, to), 1.20298f, 0.001f);
    const auto a = judgeCurve (spectrum, fs, targetHz, targetDb, band).score;
    ASSERT_TRUE (a.valid);
    EXPECT_NEAR (a.score, 79.560f, 0.01f);
    EXPECT_NEAR (a.rmsDb, 2.45278f, 0.001f);
    expectFixes (a, { { 1600, -3.5f, 3.6772f }, { 1250, -3.5f, 3.5501f }, { 500, 3.0f, -2.9973f },
                      { 400, 2.5f, -2.5269f }, { 1000, -2.0f, 2.1914f } });

    // A target raised or lowered at the user's asking takes the curve with
    // it: the same score and fixes.
    for (float level : { -20.0f, 3.0f, 20.0f })
    {
        auto moved = targetDb;
        for (auto& v : moved)
            v += level;
        const auto l = judgeCurve (spectrum, fs, targetHz, moved, band).score;
        EXPECT_NEAR (l.rmsDb, 2.45278f, 0.001f) << level;
        expectFixes (l, { { 1600, -3.5f, 3.6772f }, { 1250, -3.5f, 3.5501f }, { 500, 3.0f, -2.9973f },
                          { 400, 2.5f, -2.5269f }, { 1000, -2.0f, 2.1914f } });
    }
}

TEST (ChannelTarget, PinkNoiseOfAUnitScoresAsItsSweep)
{
    // The microphone's spectrum of pink noise falls 10·log10(f) from bin to
    // bin; as a response it is flat.
    std::vector<float> pink (8193);
    for (size_t k = 0; k < pink.size(); ++k)
        pink[k] = -40.0f - 10.0f * (float) std::log10 (std::max<double> ((double) k, 1.0) * 24000.0 / 8192.0);
    const auto flat = pinkNoiseResponse (pink, fs);
    ASSERT_EQ (flat.size(), pink.size());
    for (size_t k : { 1u, 341u, 3000u, 8192u })
        EXPECT_NEAR (flat[k], -70.0f, 1e-4) << k;
    EXPECT_TRUE (pinkNoiseResponse (pink, 0.0).empty());

    // Units of 60 Hz ... 8 kHz: Linkwitz-Riley slopes and a peak, a dip or
    // a tilt in their band. Each scored from its sweep and from two seconds
    // of the page's pink noise at the microphone (-55 dBFS and lower).
    using LoopTest::Biquad;
    struct Case { const char* name; float hp, lp; std::vector<Biquad> shape; };
    const Case cases[] {
        { "woofer with a peak", 60.0f, 2000.0f, { Biquad::peaking (fs, 250.0, 1.4, 6.0) } },
        { "midrange with a dip", 300.0f, 5000.0f, { Biquad::peaking (fs, 1500.0, 2.0, -5.0), Biquad::peaking (fs, 600.0, 1.0, 3.0) } },
        { "tweeter", 2500.0f, 0.0f, { Biquad::peaking (fs, 6000.0, 1.0, 4.0) } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        LoopTest::SyntheticUnit unit;
        unit.filters = c.shape;
        for (int i = 0; i < 2; ++i)
        {
            if (c.hp > 0.0f)
                unit.filters.push_back (Biquad::highPass (fs, c.hp));
            if (c.lp > 0.0f)
                unit.filters.push_back (Biquad::lowPass (fs, c.lp));
        }
        Band band;
        band.hpfHz = c.hp;
        band.lpfHz = c.lp;

        std::vector<float> targetHz, targetDb;
        estimateChannelResponse ({}, {}, band, { 0.0f, 0.0f }, fs, targetHz, targetDb);
        auto scored = [&] (const std::vector<float>& response)
        {
            return judgeCurve (response, fs, targetHz, targetDb, band).score;
        };
        const auto swept = scored (unit.sweepMagnitude());
        const auto live = scored (pinkNoiseResponse (unit.liveSpectrum (60, 0.5f), fs));
        ASSERT_TRUE (swept.valid && live.valid);
        EXPECT_LT (swept.score, 95.0f) << "a unit with something to fix";
        EXPECT_NEAR (live.score, swept.score, 3.0f);
        ASSERT_FALSE (swept.fixes.empty());
        ASSERT_FALSE (live.fixes.empty());
        EXPECT_EQ (live.fixes[0].hz, swept.fixes[0].hz);
        EXPECT_NEAR (live.fixes[0].gainDb, swept.fixes[0].gainDb, 1.0f);
    }
}

TEST (ChannelTarget, JudgesOnlyWhereTheUnitStandsClearOfTheNoise)
{
    // The judgement: a band level 10 dB or more over the noise's counts;
    // without a noise of the spectrum's size everything counts.
    struct Clear { float spectrumDb; size_t noiseBins; bool clear; };
    for (auto c : { Clear { 10.0f, 8193, true }, Clear { 9.9f, 8193, false }, Clear { -3.0f, 8193, false },
                    Clear { -3.0f, 0, true }, Clear { -3.0f, 100, true } })
        EXPECT_EQ (standsClearOfNoise (std::vector<float> (8193, c.spectrumDb), std::vector<float> (c.noiseBins, 0.0f),
                                       fs, 1000.0f, 1.0f / 3.0f), c.clear)
            << c.spectrumDb << " " << c.noiseBins;

    // A woofer of 35 Hz ... 2 kHz, flat but for a 6 dB peak at 500 Hz, in a
    // cabin whose noise lies 40 dB under it but for mains hum at 50, 100
    // and 150 Hz louder than the woofer. The microphone hears both.
    const double bin = fs / 2.0 / 8192.0;
    auto peak = [] (double f) { const double o = std::log2 (std::max (f, 1.0) / 500.0); return 6.0 * std::exp (-o * o * 8.0); };
    const auto unit = lr24Spectrum (35.0, 2000.0, peak);
    std::vector<float> noise (8193), heard (8193);
    for (size_t k = 0; k < noise.size(); ++k)
    {
        const double f = (double) k * bin;
        noise[k] = unit[k] - 40.0f;
        for (double hum : { 50.0, 100.0, 150.0 })
            if (std::abs (f - hum) < 1.5 * bin)
                noise[k] = 12.0f;
        heard[k] = (float) (10.0 * std::log10 (std::pow (10.0, unit[k] / 10.0) + std::pow (10.0, noise[k] / 10.0)));
    }
    Band band;
    band.hpfHz = 35.0f;
    band.lpfHz = 2000.0f;
    std::vector<float> targetHz, targetDb;
    estimateChannelResponse ({ 20.0f, 20000.0f }, { 0.0f, 0.0f }, band, { 0.0f, 0.0f }, fs, targetHz, targetDb);

    auto fixAt = [] (const Score& s, float hz) -> const Fix*
    {
        for (const auto& f : s.fixes)
            if (f.hz == hz)
                return &f;
        return nullptr;
    };
    const auto alone = judgeCurve (unit, fs, targetHz, targetDb, band).score;
    const auto blind = judgeCurve (heard, fs, targetHz, targetDb, band).score;
    const auto judged = judgeCurve (heard, fs, targetHz, targetDb, band, noise).score;
    ASSERT_TRUE (alone.valid && blind.valid && judged.valid);
    ASSERT_NE (fixAt (alone, 500.0f), nullptr);
    ASSERT_NE (fixAt (blind, 50.0f), nullptr) << "the hum, judged as the woofer, is cut";

    // Judged against the noise: no fix at the hum, the peak's fix as the
    // woofer alone gets it, and a score the hum does not pull down.
    for (float hum : { 50.0f, 100.0f, 160.0f })
        EXPECT_EQ (fixAt (judged, hum), nullptr) << hum;
    ASSERT_NE (fixAt (judged, 500.0f), nullptr);
    EXPECT_NEAR (fixAt (judged, 500.0f)->gainDb, fixAt (alone, 500.0f)->gainDb, 0.5f);
    EXPECT_NEAR (judged.score, alone.score, 2.0f);
    EXPECT_LT (blind.score, alone.score - 10.0f);

    // Nothing stands clear: no score, and it says why.
    const auto drowned = judgeCurve (noise, fs, targetHz, targetDb, band, noise).score;
    EXPECT_FALSE (drowned.valid);
    EXPECT_TRUE (drowned.allInNoise);
    EXPECT_TRUE (drowned.fixes.empty());
    EXPECT_FALSE (blind.allInNoise);
}

TEST (ChannelTarget, CrossoverLevelAtTheCutOff)
{
    // The engine's cascades: Linkwitz-Riley corners at -6.02 dB for every even
    // slope, Butterworth and first order at -3.01 dB.
    struct Case { int slope, type; double dB; };
    for (auto c : { Case { 12, 0, -6.0206 }, Case { 24, 0, -6.0206 }, Case { 36, 0, -6.0206 }, Case { 48, 0, -6.0206 },
                    Case { 12, 1, -3.0103 }, Case { 6, 0, -3.0103 } })
    {
        EXPECT_NEAR (crossoverMagnitudeDb (1000.0, fs, 1000.0f, c.slope, c.type, true), c.dB, 0.01) << c.slope;
        EXPECT_NEAR (crossoverMagnitudeDb (1000.0, fs, 1000.0f, c.slope, c.type, false), c.dB, 0.01) << c.slope;
    }
    EXPECT_EQ (crossoverMagnitudeDb (1000.0, fs, 0.0f, 24, 0, true), 0.0);
}

TEST (ChannelTarget, EstimatesAChannelAndASum)
{
    Band band;
    band.hpfHz = 80.0f;
    band.lpfHz = 3000.0f;

    // No base curve: -3 dB/oct above 2 kHz. Tilt 1 dB/oct about 1 kHz, offset 2 dB.
    // scipy.signal.freqz of RBJ sections (Q 0.7071 twice each side) at the grid
    // points 20, 989.898 and 20000 Hz: -51.8428, 1.8872, -105.5068 dB.
    std::vector<float> hz, dB;
    estimateChannelResponse ({}, {}, band, { 1.0f, 2.0f }, fs, hz, dB);
    ASSERT_EQ (hz.size(), 240u);
    ASSERT_EQ (dB.size(), 240u);
    EXPECT_FLOAT_EQ (hz[0], 20.0f);
    EXPECT_NEAR (hz[239], 20000.0f, 0.01f);
    EXPECT_NEAR (hz[135], 989.898f, 0.01f);
    EXPECT_NEAR (dB[0], -51.8428f, 0.01f);
    EXPECT_NEAR (dB[135], 1.8872f, 0.01f);
    EXPECT_NEAR (dB[239], -105.5068f, 0.05f);

    // A base curve replaces the roll-off; a rate of 0 counts as 48 kHz.
    std::vector<float> hz2, dB2;
    estimateChannelResponse ({ 20.0f, 20000.0f }, { 5.0f, 5.0f }, Band {}, { 0.0f, 0.0f }, 0.0, hz2, dB2);
    ASSERT_EQ (dB2.size(), 240u);
    for (auto v : dB2)
        EXPECT_NEAR (v, 5.0f, 1e-4);

    // Two identical channels sum 10*log10(2) = 3.0103 dB above one.
    std::vector<float> sumHz, sumDb;
    estimateSum ({}, {}, { band, band }, { 1.0f, 2.0f }, fs, sumHz, sumDb);
    ASSERT_EQ (sumDb.size(), 240u);
    EXPECT_EQ (sumHz, hz);
    for (size_t i = 0; i < 240; i += 7)
        EXPECT_NEAR (sumDb[i] - dB[i], 3.0103f, 1e-3) << i;

    estimateSum ({}, {}, { band }, { 1.0f, 2.0f }, fs, sumHz, sumDb);
    EXPECT_EQ (sumDb, dB);
    estimateSum ({}, {}, {}, { 0.0f, 0.0f }, fs, sumHz, sumDb);
    EXPECT_TRUE (sumHz.empty());
    EXPECT_TRUE (sumDb.empty());

    Band broken;
    broken.lpfHz = std::numeric_limits<float>::infinity();
    estimateChannelResponse ({}, {}, broken, { 0.0f, 0.0f }, fs, hz2, dB2);
    EXPECT_TRUE (dB2.empty());
    estimateChannelResponse ({ 20.0f, 20000.0f }, { 0.0f, std::numeric_limits<float>::quiet_NaN() }, Band {},
                             { 0.0f, 0.0f }, fs, hz2, dB2);
    EXPECT_TRUE (dB2.empty());
    estimateSum ({}, {}, { band, broken }, { 0.0f, 0.0f }, fs, sumHz, sumDb);
    EXPECT_TRUE (sumHz.empty());
    EXPECT_TRUE (sumDb.empty());
}

TEST (ChannelTarget, AUnitsBandIsNotTheSweepsEdge)
{
    // Cut-offs within a third of an octave of 20 Hz or 20 kHz are the
    // sweep's fades; a response without any other tells nothing of the unit.
    struct Case { double hp, lp; bool hpKept, lpKept; };
    for (auto c : { Case { 80.0, 3000.0, true, true }, Case { 23.5, 3000.0, false, true }, Case { 80.0, 17000.0, true, false },
                    Case { 23.5, 17000.0, false, false } })
    {
        SCOPED_TRACE (juce::String (c.hp) + " ... " + juce::String (c.lp));
        const auto spectrum = lr24Spectrum (c.hp, c.lp, {}, 48001);
        Band plain, unit;
        ASSERT_TRUE (detectBand (spectrum, fs, plain));
        ASSERT_GT (plain.hpfHz, 0.0f);
        ASSERT_GT (plain.lpfHz, 0.0f);
        EXPECT_EQ (detectUnitBand (spectrum, fs, unit), c.hpKept || c.lpKept);
        EXPECT_EQ (unit.hpfHz, c.hpKept ? plain.hpfHz : 0.0f);
        EXPECT_EQ (unit.lpfHz, c.lpKept ? plain.lpfHz : 0.0f);
    }
    Band band;
    EXPECT_FALSE (detectUnitBand (std::vector<float> (8193, -20.0f), fs, band));   // flat
    EXPECT_FALSE (detectUnitBand (std::vector<float> (15, 0.0f), fs, band));

    // Block sums give the band detection of the spectrum itself.
    const auto spectrum = lr24Spectrum (120.0, 5000.0, {}, 48001);
    const SpectrumPowers powers (spectrum);
    Band direct, summed;
    ASSERT_TRUE (detectBand (spectrum, fs, direct));
    ASSERT_TRUE (detectBand (spectrum, fs, summed, &powers));
    EXPECT_EQ (summed.hpfHz, direct.hpfHz);
    EXPECT_EQ (summed.lpfHz, direct.lpfHz);
}

TEST (ChannelTarget, AUnitsFixesStayWhereTheLiveEqCanCarryThemOut)
{
    // A flat target; units judged within a band, their fixes against what
    // judgeCurve proposes: boosts at most +3 dB (the live EQ's limit), none
    // where the unit stands further than 6 dB below the target unless the
    // band is the unit's crossover setting, none in a band reaching past
    // 20 Hz or 20 kHz. Cuts stay as they were.
    const std::vector<float> flatHz { 20.0f, 20000.0f }, flatDb { 0.0f, 0.0f };
    auto bump = [] (double centre, double dB, double widthOct)
    {
        return [=] (double f)
        {
            const double o = std::log2 (std::max (f, 1.0) / centre) / widthOct;
            return dB * std::exp (-o * o);
        };
    };
    auto fullRange = [] (const std::function<double (double)>& shape)
    {
        std::vector<float> s (8193);
        for (size_t k = 0; k < s.size(); ++k)
            s[k] = (float) shape ((double) k * 24000.0 / 8192.0);
        return s;
    };
    // A sweep's fade below 40 Hz (down 9 dB at 20 Hz) on a flat unit.
    auto fade = [] (double f) { return f < 40.0 ? -9.0 * std::log2 (40.0 / std::max (f, 10.0)) : 0.0; };

    struct Case
    {
        const char* name;
        std::vector<float> spectrum;
        Band band;
        bool crossover;
        float boostFrom, boostTo;   // where judgeUnit may boost
        bool judgeCurveBoostsMore;  // judgeCurve proposes a boost judgeUnit does not
    };
    Band none, tweeter;
    tweeter.hpfHz = 3000.0f;
    const Case cases[] {
        { "broad dip of 7 dB", fullRange (bump (500.0, -7.0, 1.0)), none, false, 25.0f, 16000.0f, true },
        { "a sweep's fade at the low end", fullRange (fade), none, false, 25.0f, 16000.0f, true },
        { "crossover band, dip at 8 kHz", lr24Spectrum (3000.0, 40000.0, bump (8000.0, -8.0, 0.7)), tweeter, true, 3780.0f, 16000.0f, true },
        { "peak only: cuts as before", fullRange (bump (1000.0, 6.0, 0.7)), none, false, 25.0f, 16000.0f, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto judged = judgeCurve (c.spectrum, fs, flatHz, flatDb, c.band);
        const auto unit = judgeUnit (c.spectrum, fs, flatHz, flatDb, c.band, c.crossover);
        ASSERT_TRUE (unit.score.valid);
        EXPECT_EQ (unit.score.score, judged.score.score);
        EXPECT_EQ (unit.aligned, judged.aligned);
        bool moreBoost = false;
        for (const auto& fix : judged.score.fixes)
            moreBoost = moreBoost || fix.gainDb > 3.0f || (fix.gainDb > 0.0f && (fix.hz < c.boostFrom || fix.hz > c.boostTo));
        EXPECT_EQ (moreBoost, c.judgeCurveBoostsMore);
        LoopTest::expectFixesWithin (unit.score.fixes, c.boostFrom, c.boostTo);
        // The cuts judgeCurve proposes stay.
        for (const auto& fix : judged.score.fixes)
            if (fix.gainDb < 0.0f && fix.hz >= 25.0f && fix.hz <= 16000.0f)
            {
                EXPECT_TRUE (std::any_of (unit.score.fixes.begin(), unit.score.fixes.end(),
                                          [&] (const Fix& f) { return f.hz == fix.hz && f.gainDb == fix.gainDb; }))
                    << fix.hz;
            }
    }
}
