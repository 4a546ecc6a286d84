#include <gtest/gtest.h>

#include "core/EngineFilters.h"

#include <cmath>
#include <limits>
#include <vector>

namespace
{
constexpr double fs = 48000.0;

double sectionDb (const Biquad& s, double hz, double rate = fs)
{
    return 20.0 * std::log10 (s.magnitudeAt (hz, rate));
}

/** Steady-state RMS gain of a cascade for a sine, measured by running the
    sections' own process() over a long tone (checks the time-domain code,
    not just the coefficients). */
double measuredGainDb (CrossoverCascade cascade, double hz)
{
    const int n = 48000;
    std::vector<float> x ((size_t) n);
    for (int i = 0; i < n; ++i)
        x[(size_t) i] = (float) std::sin (2.0 * M_PI * hz * i / fs);
    for (int s = 0; s < cascade.count; ++s)
        cascade.sections[(size_t) s].process (x.data(), n);

    double sum = 0.0;
    for (int i = n / 2; i < n; ++i)
        sum += (double) x[(size_t) i] * x[(size_t) i];
    const double rms = std::sqrt (sum / (n / 2));
    return 20.0 * std::log10 (rms * std::sqrt (2.0));
}
} // namespace

// Reference levels computed independently in python3 with scipy.signal.freqz
// of RBJ cookbook sections designed in double precision (Linkwitz-Riley as the
// square of the half-order Butterworth filter, Butterworth pole Q values
// 1/(2 sin((2k−1)π/2n)), Bessel from the Q table). Cut-off 1 kHz at 48 kHz.
struct CornerCase
{
    int type, slope;
    double cornerDb, lowPassAt2k, highPassAt500;
};

TEST (EngineFilters, CrossoverLevelsForEveryTypeAndSlope)
{
    const CornerCase cases[] = {
        { 0, 6, -3.0103, -7.0196, -6.9972 },
        { 0, 12, -6.0206, -14.0393, -13.9943 },
        { 0, 18, -6.0206, -19.3946, -19.3192 },
        { 0, 24, -6.0206, -24.7498, -24.6440 },
        { 0, 30, -9.0309, -31.7695, -31.6412 },
        { 0, 36, -6.0206, -36.4792, -36.3133 },
        { 0, 42, -12.0412, -44.1444, -43.9632 },
        { 0, 48, -6.0206, -48.4967, -48.2729 },
        { 1, 6, -3.0103, -7.0196, -6.9972 },
        { 1, 12, -3.0103, -12.3749, -12.3220 },
        { 1, 18, -3.0103, -18.2396, -18.1566 },
        { 1, 24, -3.0103, -24.2483, -24.1364 },
        { 1, 30, -3.0103, -30.2940, -30.1538 },
        { 1, 36, -3.0103, -36.3490, -36.1805 },
        { 1, 42, -3.0103, -42.4062, -42.2097 },
        { 1, 48, -3.0103, -48.4640, -48.2394 },
        { 2, 6, -3.0103, -7.0196, -6.9972 },
        { 2, 12, -4.7705, -13.2859, -13.2377 },
        { 2, 18, -6.2207, -19.4892, -19.4143 },
        { 2, 24, -7.5269, -25.6887, -25.5870 },
        { 2, 30, -8.7498, -31.8920, -31.7632 },
        { 2, 36, -9.9198, -38.0996, -37.9437 },
        { 2, 42, -11.0518, -44.3099, -44.1271 },
        { 2, 48, -12.1549, -50.5226, -50.3127 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "type " << c.type << ", " << c.slope << " dB/oct");
        EXPECT_NEAR (crossoverMagnitudeDb (1000.0, fs, 1000.0f, c.slope, c.type, false), c.cornerDb, 0.01);
        EXPECT_NEAR (crossoverMagnitudeDb (1000.0, fs, 1000.0f, c.slope, c.type, true), c.cornerDb, 0.01);
        EXPECT_NEAR (crossoverMagnitudeDb (2000.0, fs, 1000.0f, c.slope, c.type, false), c.lowPassAt2k, 0.01);
        EXPECT_NEAR (crossoverMagnitudeDb (500.0, fs, 1000.0f, c.slope, c.type, true), c.highPassAt500, 0.01);
        // The analog prototype of the same layout meets the digital one at the corner.
        EXPECT_NEAR (crossoverAnalogMagnitudeDb (1000.0, 1000.0f, c.slope, c.type, true), c.cornerDb, 0.01);
    }
}

TEST (EngineFilters, LinkwitzRileyHalvesSumFlatInPower)
{
    // −6 dB at the corner for both halves is what makes low-pass and
    // high-pass of an even Linkwitz-Riley pair add up to 0 dB there.
    for (int slope : { 12, 24, 36, 48 })
    {
        const double lp = crossoverMagnitudeDb (2500.0, fs, 2500.0f, slope, linkwitzRiley, false);
        const double hp = crossoverMagnitudeDb (2500.0, fs, 2500.0f, slope, linkwitzRiley, true);
        EXPECT_NEAR (std::pow (10.0, lp / 20.0) + std::pow (10.0, hp / 20.0), 1.0, 1e-3) << slope;
    }
}

TEST (EngineFilters, SectionLayouts)
{
    struct Case { int slope, type; std::vector<float> qs; bool firstOrder; };
    const Case cases[] = {
        { 12, 0, { 0.5f }, false },
        { 24, 0, { 0.70710677f, 0.70710677f }, false },
        { 36, 0, { 0.5f, 1.0f, 1.0f }, false },
        { 48, 0, { 0.5412f, 1.3066f, 0.5412f, 1.3066f }, false },
        { 18, 0, { 0.70710677f }, true },
        { 6, 2, {}, true },
        { 18, 1, { 1.0f }, true },
        { 24, 1, { 1.3066f, 0.5412f }, false },
        { 12, 2, { 0.5774f }, false },
        { 48, 2, { 0.506f, 0.5596f, 0.7109f, 1.2258f }, false },
        { 42, 2, { 0.5324f, 0.6608f, 1.1262f }, true },
        { 42, 7, { 0.5324f, 0.6608f, 1.1262f }, true },   // unknown type → Bessel
        { 0, 1, {}, true },                                // below 6 → first order
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.slope << " dB/oct type " << c.type);
        const auto layout = crossoverLayout (c.slope, c.type);
        ASSERT_EQ (layout.count, (int) c.qs.size() + (c.firstOrder ? 1 : 0));
        for (size_t k = 0; k < c.qs.size(); ++k)
        {
            EXPECT_EQ (layout.sections[k].order, 2);
            EXPECT_NEAR (layout.sections[k].q, c.qs[k], 1e-4);
        }
        if (c.firstOrder)
        {
            EXPECT_EQ (layout.sections[(size_t) layout.count - 1].order, 1);
        }
    }
}

TEST (EngineFilters, CascadeDesignAndTimeDomainAgree)
{
    // 80 Hz high-pass 24 dB/oct Linkwitz-Riley: two sections, −6 dB at 80 Hz.
    const auto hp = designCrossoverCascade (80.0f, 24, linkwitzRiley, true, fs);
    ASSERT_EQ (hp.count, 2);
    EXPECT_NEAR (measuredGainDb (hp, 80.0), -6.02, 0.05);

    // 2 kHz 18 dB/oct Butterworth low-pass: second-order plus first-order.
    const auto lp = designCrossoverCascade (2000.0f, 18, butterworth, false, fs);
    ASSERT_EQ (lp.count, 2);
    EXPECT_EQ (lp.sections[1].b2, 0.0f);
    EXPECT_EQ (lp.sections[1].a2, 0.0f);
    EXPECT_NEAR (measuredGainDb (lp, 2000.0), -3.01, 0.05);
    EXPECT_NEAR (measuredGainDb (lp, 4000.0), -18.5781, 0.05);   // scipy, as above

    // Off, and the frequency clamp at the bottom.
    EXPECT_EQ (designCrossoverCascade (0.0f, 24, 0, true, fs).count, 0);
    EXPECT_EQ (crossoverMagnitudeDb (100.0, fs, 0.0f, 24, 0, true), 0.0);
    const auto low = designCrossoverCascade (0.5f, 12, 1, true, fs);
    const auto one = designCrossoverCascade (1.0f, 12, 1, true, fs);
    EXPECT_EQ (low.sections[0].b0, one.sections[0].b0);
    EXPECT_EQ (low.sections[0].a1, one.sections[0].a1);
}

TEST (EngineFilters, AnalogPrototypeLevels)
{
    // Hand formulas of the analog sections, checked in python3.
    EXPECT_NEAR (crossoverAnalogMagnitudeDb (100.0, 100.0f, 24, 0, true), -6.0206, 0.001);
    EXPECT_NEAR (crossoverAnalogMagnitudeDb (10.0, 100.0f, 24, 0, true), -80.0009, 0.001);
    EXPECT_NEAR (crossoverAnalogMagnitudeDb (200.0, 100.0f, 24, 0, true), -0.5266, 0.001);
    EXPECT_NEAR (crossoverAnalogMagnitudeDb (200.0, 100.0f, 48, 0, false), -48.1987, 0.001);
    EXPECT_NEAR (crossoverAnalogMagnitudeDb (50.0, 100.0f, 36, 0, true), -36.2583, 0.001);
    EXPECT_EQ (crossoverAnalogMagnitudeDb (50.0, 0.0f, 36, 0, true), 0.0);
    EXPECT_LT (crossoverAnalogMagnitudeDb (0.0, 100.0f, 24, 0, true), -200.0);
    EXPECT_NEAR (crossoverAnalogMagnitudeDb (0.0, 100.0f, 24, 0, false), 0.0, 1e-9);
}

TEST (EngineFilters, GraphicEqBand)
{
    // +6 dB at band 15 (630 Hz), Q 1.41; reference from scipy.signal.freqz of
    // the RBJ peaking section in double precision.
    ASSERT_EQ (eqBandCentres().size(), 31u);
    EXPECT_EQ (eqBandCentres()[15], 630.0f);
    const auto s = designPeaking (eqBandCentres()[15], 6.0f, equaliserQ, fs);
    EXPECT_NEAR (sectionDb (s, 630.0), 6.0, 0.005);
    EXPECT_NEAR (sectionDb (s, 300.0), 1.0031, 0.005);
    EXPECT_NEAR (sectionDb (s, 1250.0), 1.1597, 0.005);
    EXPECT_NEAR (sectionDb (s, 20.0), 0.0, 0.01);
    EXPECT_NEAR (sectionDb (s, 20000.0), 0.0, 0.01);

    // Bypass below 0.05 dB.
    EXPECT_TRUE (designPeaking (1000.0f, 0.049f, equaliserQ, fs).isIdentity());
    EXPECT_TRUE (designPeaking (1000.0f, -0.049f, equaliserQ, fs).isIdentity());
    EXPECT_FALSE (designPeaking (1000.0f, 0.05f, equaliserQ, fs).isIdentity());

    // Unusable numbers give the identity (never NaN coefficients), and an
    // unusable crossover frequency switches that filter off.
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE (designPeaking (1000.0f, inf, equaliserQ, fs).isIdentity());
    EXPECT_TRUE (designPeaking (1000.0f, nan, equaliserQ, fs).isIdentity());
    EXPECT_TRUE (designPeaking (1000.0f, 1.0e30f, equaliserQ, fs).isIdentity());
    EXPECT_TRUE (designPeaking (nan, 3.0f, equaliserQ, fs).isIdentity());
    EXPECT_TRUE (designPeaking (1000.0f, 3.0f, 0.0f, fs).isIdentity());
    EXPECT_TRUE (designPeaking (1000.0f, 3.0f, equaliserQ, std::nan ("")).isIdentity());
    EXPECT_EQ (designCrossoverCascade (nan, 24, 0, true, fs).count, 0);
    EXPECT_EQ (designCrossoverCascade (inf, 24, 0, false, fs).count, 0);

    // Centres above 0.49 fs are designed at 0.49 fs: at 32 kHz the 16 kHz and
    // 20 kHz bands are the same 15680 Hz section.
    const auto a = designPeaking (16000.0f, 3.0f, equaliserQ, 32000.0);
    const auto b = designPeaking (20000.0f, 3.0f, equaliserQ, 32000.0);
    const auto c = designPeaking (15680.0f, 3.0f, equaliserQ, 32000.0);
    EXPECT_EQ (a.b0, b.b0); EXPECT_EQ (a.b1, b.b1); EXPECT_EQ (a.a2, b.a2);
    EXPECT_EQ (a.b0, c.b0); EXPECT_EQ (a.a1, c.a1);
}

TEST (EngineFilters, BandFrequencies)
{
    EXPECT_EQ (eqBandFrequencies (31), eqBandCentres());
    const auto f = eqBandFrequencies (100);
    ASSERT_EQ (f.size(), 100u);
    EXPECT_FLOAT_EQ (f.front(), 20.0f);
    EXPECT_NEAR (f.back(), 20000.0f, 0.01f);
    const double step = std::pow (1000.0, 1.0 / 99.0);
    for (size_t i = 1; i < f.size(); ++i)
        EXPECT_NEAR (f[i] / f[i - 1], step, 1e-5);
    EXPECT_TRUE (eqBandFrequencies (0).empty());
    EXPECT_EQ (eqBandFrequencies (1).size(), 1u);
}

TEST (EngineFilters, PinkNoiseReferenceLevel)
{
    // 96000 samples of the filter fed by JUCE's 48-bit LCG seeded 20240101,
    // re-implemented in python3: −14.1464 dB.
    EXPECT_NEAR (pinkNoiseRms(), -14.1464f, 0.005f);
    EXPECT_EQ (pinkNoiseRms(), pinkNoiseRms());
}
