#include <gtest/gtest.h>

#include "core/EngineFilters.h"
#include "core/EqDesign.h"
#include "tests/support/Slowdown.h"
#include "tests/support/ThreadCpuTime.h"

#include <cmath>
#include <functional>
#include <limits>

namespace
{
constexpr double fs = 48000.0;
const float nanF = std::numeric_limits<float>::quiet_NaN();
const float infF = std::numeric_limits<float>::infinity();

struct Curve
{
    std::vector<float> hz, dB;
};

/** A measured curve on a 1/48-octave grid from 10 Hz to 24 kHz. */
Curve makeCurve (const std::function<double (double)>& levelAt)
{
    Curve c;
    for (double f = 10.0; f <= 24000.0; f *= std::pow (2.0, 1.0 / 48.0))
    {
        c.hz.push_back ((float) f);
        c.dB.push_back ((float) levelAt (f));
    }
    return c;
}

GraphicEqGains gainsWith (std::initializer_list<std::pair<int, float>> entries)
{
    GraphicEqGains g {};
    for (auto [band, gain] : entries)
        g[(size_t) band] = gain;
    return g;
}

int bandsAtLeast (const GraphicEqGains& g, float minimum)
{
    int count = 0;
    for (auto v : g)
        count += std::abs (v) >= minimum ? 1 : 0;
    return count;
}

const std::vector<float> flatTargetHz { 20.0f, 20000.0f }, flatTargetDb { 0.0f, 0.0f };
} // namespace

TEST (EqDesign, EqualiserModelMatchesTheEngine)
{
    // python3/scipy.signal.freqz of RBJ peaking sections in double precision,
    // Q 1.41, centre clamped to 0.49 fs.
    const auto single = gainsWith ({ { 15, 6.0f } });
    const std::pair<double, double> singleRef[] { { 630, 6.0 }, { 300, 1.00305 }, { 1250, 1.15974 },
                                                  { 20, 0.00329 }, { 20000, 0.0004 } };
    for (auto [hz, dB] : singleRef)
        EXPECT_NEAR (graphicEqResponseDb (single, hz, fs), dB, 0.01) << hz;

    const auto several = gainsWith ({ { 5, -4.0f }, { 12, 3.0f }, { 20, -6.0f }, { 28, 2.5f }, { 30, 4.0f } });
    const std::pair<double, double> ref48[] { { 20, -0.237 }, { 63, -3.9379 }, { 100, -1.2549 }, { 315, 2.8295 },
                                              { 1000, -0.9544 }, { 2000, -5.9405 }, { 5000, -0.4299 },
                                              { 12500, 2.6418 }, { 20000, 4.1138 }, { 24000, 0.0 }, { 30000, 0.0 } };
    for (auto [hz, dB] : ref48)
        EXPECT_NEAR (graphicEqResponseDb (several, hz, fs), dB, 0.01) << hz;
    const std::pair<double, double> ref32[] { { 1000, -0.9428 }, { 12500, 2.4998 }, { 15680, 4.0098 }, { 16000, 0.0 } };
    for (auto [hz, dB] : ref32)
        EXPECT_NEAR (graphicEqResponseDb (several, hz, 32000.0), dB, 0.01) << hz;

    // The engine's own sections, run sample by sample over a steady tone.
    std::vector<Biquad> sections;
    for (int b = 0; b < 31; ++b)
        sections.push_back (designPeaking (eqBandCentres()[(size_t) b], several[(size_t) b], equaliserQ, fs));
    for (double hz : { 25.0, 63.0, 315.0, 1000.0, 2000.0, 12500.0 })
    {
        std::vector<float> x (96000);
        for (size_t k = 0; k < x.size(); ++k)
            x[k] = (float) std::sin (2.0 * M_PI * hz * (double) k / fs);
        auto run = sections;
        for (auto& s : run)
            if (! s.isIdentity())
                s.process (x.data(), (int) x.size());
        double re = 0.0, im = 0.0;
        for (size_t k = 48000; k < x.size(); ++k)
        {
            re += x[k] * std::cos (2.0 * M_PI * hz * (double) k / fs);
            im += x[k] * std::sin (2.0 * M_PI * hz * (double) k / fs);
        }
        const double played = 20.0 * std::log10 (2.0 * std::sqrt (re * re + im * im) / 48000.0);
        EXPECT_NEAR (graphicEqResponseDb (several, hz, fs), played, 0.01) << hz;
    }

    EXPECT_EQ (graphicEqBandResponseDb (3, 0.04f, 40.0, fs), 0.0);
    EXPECT_EQ (graphicEqBandResponseDb (31, 6.0f, 1000.0, fs), 0.0);
    EXPECT_EQ (graphicEqBandResponseDb (17, nanF, 1000.0, fs), 0.0);
    EXPECT_EQ (graphicEqBandResponseDb (17, 6.0f, 1000.0, std::nan ("")), 0.0);
}

TEST (EqDesign, FitErrorCountsOnlyWeightedPoints)
{
    EqGrid grid { { 100, 200, 300, 400 }, { 1, 0, 1, 0 } };
    EXPECT_DOUBLE_EQ (eqFitError (grid, { 3, 100, 4, 100 }), std::sqrt (12.5));
    grid.weight = { 0, 0, 0, 0 };
    EXPECT_EQ (eqFitError (grid, { 3, 100, 4, 100 }), 0.0);
}

TEST (EqDesign, FlatResponseNeedsNoCorrection)
{
    const auto flat = makeCurve ([] (double) { return 75.0; });
    const auto r = designEqRecommendation (flat.hz, flat.dB, flatTargetHz, flatTargetDb, {}, nullptr);
    EXPECT_EQ (r.gains, GraphicEqGains {});
    EXPECT_EQ (r.activeBands, 0);
    EXPECT_NEAR (r.errorBeforeDb, 0.0f, 1e-4);
    EXPECT_NEAR (r.errorAfterDb, 0.0f, 1e-4);
    EXPECT_TRUE (r.notches.empty());
    EXPECT_NEAR (r.levelOffsetDb, 75.0f, 1e-3);
    EXPECT_NEAR (r.bandLowHz, 40.0f, 1e-3);
    EXPECT_NEAR (r.bandHighHz, 40.0 * std::pow (2.0, 207.0 / 24.0), 0.1); // 208 grid points
    EXPECT_FALSE (r.boostLimited);
}

TEST (EqDesign, UnusableRangesGiveTheZeroResult)
{
    const auto shaped = makeCurve ([] (double f) { return 5.0 * std::sin (std::log2 (f)); });
    auto expectZero = [&] (const EqRecommendSettings& s, const float* previous = nullptr)
    {
        // Processor time of this thread: a loop that never ends shows,
        // a busy machine does not.
        const auto start = TestTiming::threadCpuMs();
        const auto r = designEqRecommendation (shaped.hz, shaped.dB, {}, {}, s, previous);
        EXPECT_LT (TestTiming::threadCpuMs() - start, 2000.0 * TestTiming::slowdown());
        EXPECT_EQ (r.gains, GraphicEqGains {});
        EXPECT_EQ (r.bandLowHz, 0.0f);
        EXPECT_EQ (r.bandHighHz, 0.0f);
        EXPECT_EQ (r.errorBeforeDb, 0.0f);
        EXPECT_EQ (r.levelOffsetDb, 0.0f);
        EXPECT_EQ (r.activeBands, 0);
    };

    EqRecommendSettings s;
    s.lowHz = 1000.0f;
    s.highHz = 1200.0f; // 7 grid points
    expectZero (s);

    // A start at or below 0 Hz used to never leave the grid loop.
    for (auto [low, high] : { std::pair<float, float> { 0.0f, 16000.0f }, { -40.0f, 16000.0f }, { nanF, 16000.0f },
                              { 40.0f, infF }, { 40.0f, nanF }, { infF, infF } })
    {
        s.lowHz = low;
        s.highHz = high;
        expectZero (s);
    }

    s = {};
    s.sampleRate = std::nan ("");
    expectZero (s);
    s = {};
    s.maxBoostDb = nanF;
    expectZero (s);

    auto badPrevious = GraphicEqGains {};
    badPrevious[4] = nanF;
    expectZero ({}, badPrevious.data());

    const auto tooFew = designEqRecommendation ({ 1, 2, 3 }, { 1, 2, 3 }, {}, {}, {}, nullptr);
    EXPECT_EQ (tooFew.gains, GraphicEqGains {});

    // One non-finite level in the measurement or the target (a damaged session
    // file) used to turn the errors into NaN; now it is unusable input.
    auto withNaN = shaped;
    withNaN.dB[300] = nanF;
    auto withInf = shaped;
    withInf.dB[300] = infF;
    const std::vector<float> badTargetDb { 0.0f, infF };
    for (const auto& r : { designEqRecommendation (withNaN.hz, withNaN.dB, {}, {}, {}, nullptr),
                           designEqRecommendation (withInf.hz, withInf.dB, {}, {}, {}, nullptr),
                           designEqRecommendation (shaped.hz, shaped.dB, flatTargetHz, badTargetDb, {}, nullptr) })
    {
        EXPECT_EQ (r.gains, GraphicEqGains {});
        EXPECT_EQ (r.errorBeforeDb, 0.0f);
        EXPECT_EQ (r.errorAfterDb, 0.0f);
        EXPECT_EQ (r.levelOffsetDb, 0.0f);
    }
}

TEST (EqDesign, RecoversAKnownCorrection)
{
    // The car is the target plus an equaliser curve of +4 dB at 80 Hz and
    // -2 dB at 8 kHz (outside 200 ... 4000 Hz, so the level offset stays 0).
    const auto car = gainsWith ({ { 6, 4.0f }, { 26, -2.0f } });
    const auto measured = makeCurve ([&] (double f) { return graphicEqResponseDb (car, f, fs); });

    const auto r = designEqRecommendation (measured.hz, measured.dB, flatTargetHz, flatTargetDb, {}, nullptr);
    EXPECT_NEAR (r.levelOffsetDb, 0.0f, 0.05f);
    EXPECT_NEAR (r.gains[6], -4.0f, 0.3f);
    EXPECT_NEAR (r.gains[26], 2.0f, 0.3f);
    EXPECT_EQ (r.activeBands, 2);
    EXPECT_EQ (bandsAtLeast (r.gains, 0.05f), 2);
    EXPECT_GT (r.errorBeforeDb, 1.0f);
    EXPECT_LT (r.errorAfterDb, 0.25f);
    for (auto g : r.gains)
        EXPECT_NEAR (g * 10.0f, std::round (g * 10.0f), 1e-3); // multiples of 0.1 dB

    // Measured again with a first correction already in the car's processor:
    // the design continues from it and lands on the same gains.
    const auto first = gainsWith ({ { 6, -2.5f }, { 20, 1.0f } });
    const auto remeasured = makeCurve ([&] (double f)
                                       { return graphicEqResponseDb (car, f, fs) + graphicEqResponseDb (first, f, fs); });
    const auto again = designEqRecommendation (remeasured.hz, remeasured.dB, flatTargetHz, flatTargetDb, {}, first.data());
    for (size_t b = 0; b < 31; ++b)
        EXPECT_NEAR (again.gains[b], r.gains[b], 0.15f) << b;
}

TEST (EqDesign, NarrowDipBecomesANotchNotABoost)
{
    // -10 dB over 1/12 octave centred on 1 kHz.
    const auto measured = makeCurve ([] (double f) { return std::abs (std::log2 (f / 1000.0)) < 1.0 / 24.0 ? -10.0 : 0.0; });
    const auto r = designEqRecommendation (measured.hz, measured.dB, flatTargetHz, flatTargetDb, {}, nullptr);

    ASSERT_EQ (r.notches.size(), 1u);
    EXPECT_LT (std::abs (std::log2 (r.notches[0].hz / 1000.0)), 1.0 / 24.0);
    EXPECT_NEAR (r.notches[0].depthDb, 10.0f, 0.5f);
    EXPECT_NEAR (r.notches[0].widthOct, 1.0f / 12.0f, 0.01f);
    EXPECT_LE (r.gains[17], 0.0f); // 1 kHz is never boosted
    EXPECT_EQ (r.gains, GraphicEqGains {});
    // The dip and two points either side carry no weight, so nothing is left to correct.
    EXPECT_NEAR (r.errorBeforeDb, 0.0f, 0.01f);
}

TEST (EqDesign, WideDipIsBoostedOnlyToTheLimit)
{
    // -10 dB over half an octave: not a notch; the boost stops at 3 dB.
    const auto measured = makeCurve ([] (double f) { return std::abs (std::log2 (f / 1000.0)) < 0.25 ? -10.0 : 0.0; });
    const auto r = designEqRecommendation (measured.hz, measured.dB, flatTargetHz, flatTargetDb, {}, nullptr);
    EXPECT_TRUE (r.notches.empty());
    EXPECT_FLOAT_EQ (r.gains[17], 3.0f);
    EXPECT_TRUE (r.boostLimited);
    for (auto g : r.gains)
        EXPECT_LE (g, 3.0f);
}

TEST (EqDesign, PassBandIsTheLongestRunWithShortGapsBridged)
{
    // A loudspeaker playing 100 Hz ... 5 kHz at 0 dB and 30 dB lower outside.
    // The 1/6-octave power average crosses 12 dB below the band about 1/12
    // octave outside each wall; the pass band ends there, and no band more
    // than 1/6 octave beyond it is touched (the 80 Hz and 6.3 kHz bands and
    // those further out), however far below the target the curve lies.
    struct Case
    {
        const char* what;
        double holeLowHz, holeHighHz; // a further 30 dB lower inside the band
        double expectLowHz, expectHighHz;
    };
    const Case cases[] {
        { "no hole", 0.0, 0.0, 100.0, 5000.0 },
        // 0.3 octave wide, it falls below the threshold over about 0.15
        // octave: less than 8 grid points.
        { "a short gap at 1 kHz is bridged", 1000.0 / std::pow (2.0, 0.15), 1000.0 * std::pow (2.0, 0.15), 100.0, 5000.0 },
        { "700 Hz ... 2 kHz splits it, the longer part below wins", 700.0, 2000.0, 100.0, 700.0 },
        { "150 ... 300 Hz splits it, the longer part above wins", 150.0, 300.0, 300.0, 5000.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto measured = makeCurve ([&] (double f)
        {
            const bool inBand = f >= 100.0 && f <= 5000.0 && ! (f > c.holeLowHz && f < c.holeHighHz);
            return inBand ? 0.0 : -30.0;
        });
        const auto r = designEqRecommendation (measured.hz, measured.dB, flatTargetHz, flatTargetDb, {}, nullptr);
        EXPECT_LT (std::abs (std::log2 (r.bandLowHz / c.expectLowHz)), 1.0 / 8.0) << r.bandLowHz;
        EXPECT_LT (std::abs (std::log2 (r.bandHighHz / c.expectHighHz)), 1.0 / 8.0) << r.bandHighHz;
        EXPECT_NEAR (r.levelOffsetDb, 0.0f, 0.01f);
        for (size_t b = 0; b <= 6; ++b)
            EXPECT_EQ (r.gains[b], 0.0f) << b;
        for (size_t b = 25; b < 31; ++b)
            EXPECT_EQ (r.gains[b], 0.0f) << b;
    }
}

TEST (EqDesign, LimitsAndBandCountHold)
{
    // A rough response: ripples of several widths on a tilt, up to about ±7 dB.
    const auto rough = makeCurve ([] (double f)
    {
        const double x = std::log2 (f);
        return 3.0 * std::sin (2.1 * x) + 2.5 * std::sin (5.3 * x + 1.0) + 1.5 * std::sin (9.7 * x + 2.0)
               - 0.5 * (x - 10.0);
    });

    for (int bands : { 5, 7, 10, 15, 31 })
    {
        EqRecommendSettings s;
        s.bands = bands;
        s.maxCutDb = 6.0f;
        s.maxBoostDb = 3.0f;
        const auto r = designEqRecommendation (rough.hz, rough.dB, flatTargetHz, flatTargetDb, s, nullptr);
        SCOPED_TRACE (bands);
        EXPECT_LE (r.activeBands, bands);
        EXPECT_GE (r.activeBands, std::min (bands, 5)); // there is plenty to correct
        EXPECT_LE (bandsAtLeast (r.gains, s.minCorrectionDb), bands);
        EXPECT_GT (r.activeBands, 0);
        for (auto g : r.gains)
        {
            EXPECT_LE (g, s.maxBoostDb);
            EXPECT_GE (g, -s.maxCutDb);
        }
        // 20, 25 and 31.5 Hz lie below 40 Hz / 2^(1/6): never touched.
        EXPECT_EQ (r.gains[0], 0.0f);
        EXPECT_EQ (r.gains[1], 0.0f);
        EXPECT_EQ (r.gains[2], 0.0f);
        EXPECT_LT (r.errorAfterDb, r.errorBeforeDb);
    }

    // Limits that are not multiples of 0.1 dB are not exceeded by the rounding.
    EqRecommendSettings odd;
    odd.bands = 31;
    odd.maxCutDb = 2.96f;
    odd.maxBoostDb = 1.25f;
    const auto r = designEqRecommendation (rough.hz, rough.dB, flatTargetHz, flatTargetDb, odd, nullptr);
    for (auto g : r.gains)
    {
        EXPECT_LE (g, 1.25f);
        EXPECT_GE (g, -2.96f);
    }
}

TEST (EqDesign, FitLeavesAPerfectModelAlone)
{
    EqFitState st;
    for (double f = 40.0; f <= 16000.0; f *= std::pow (2.0, 1.0 / 24.0))
        st.grid.hz.push_back (f);
    st.grid.weight.assign (st.grid.hz.size(), 1.0);
    st.sampleRate = fs;
    st.lower.fill (-6.0f);
    st.upper.fill (3.0f);

    // All gains 0 and nothing to do: the step is 0.
    st.prepare();
    st.updateAll();
    st.desired = st.model;
    fitEqGains (st);
    EXPECT_EQ (st.gains, (std::array<float, 31> {}));

    // Non-zero gains already giving the desired response: nothing changes.
    st.gains[8] = -3.3f;
    st.gains[18] = 2.1f;
    st.updateAll();
    st.desired = st.model;
    const auto before = st.gains;
    fitEqGains (st);
    EXPECT_EQ (st.gains, before);
}

TEST (EqDesign, BoostsOnlyWithinTheBandTheUnitsPlay)
{
    // A unit measured flat with a wide dip at 63 Hz: without a boost range
    // the dip is boosted to the limit; a tweeter's range (from 3.15 kHz) or a
    // woofer's (to 1.6 kHz) leaves every band outside it without a boost,
    // and the dip inside a range that holds it is boosted as before.
    const auto measured = makeCurve ([] (double f)
    {
        const double o = std::log2 (f / 63.0);
        return -8.0 * std::exp (-o * o * 2.0);
    });
    struct Case { float from, to; bool boostsTheDip; };
    for (auto c : { Case { 0.0f, 0.0f, true }, Case { 3150.0f, 20000.0f, false }, Case { 20.0f, 1587.0f, true },
                    Case { 200.0f, 0.0f, false }, Case { nanF, infF, true } })
    {
        SCOPED_TRACE (juce::String (c.from) + " ... " + juce::String (c.to));
        EqRecommendSettings settings;
        settings.boostFromHz = c.from;
        settings.boostToHz = c.to;
        const auto r = designEqRecommendation (measured.hz, measured.dB, flatTargetHz, flatTargetDb, settings, nullptr);
        const auto& centres = eqBandCentres();
        float atDip = 0.0f;
        for (size_t b = 0; b < centres.size(); ++b)
        {
            if (centres[b] == 63.0f)
                atDip = r.gains[b];
            const bool outside = (c.from > 0.0f && centres[b] < c.from) || (c.to > 0.0f && centres[b] > c.to);
            if (outside)
            {
                EXPECT_LE (r.gains[b], 0.0f) << centres[b];
            }
        }
        EXPECT_EQ (atDip > 1.0f, c.boostsTheDip) << atDip;
    }
}
