// Renders the distortion, room-acoustics, comparison and waterfall pages with
// realistic data into PNG files under VYR_TEST_OUTPUT_DIR/verify.
#include <gtest/gtest.h>

#include "tests/support/ChartTestHelpers.h"

#include "core/AudioEngine.h"
#include "pages/verify/AcousticsPanel.h"
#include "pages/verify/ComparePanel.h"
#include "pages/verify/DistortionPanel.h"
#include "pages/verify/WaterfallPanel.h"
#include "widgets/VYRLookAndFeel.h"

#include <cmath>
#include <random>

namespace
{
void writePng (const juce::Image& image, const juce::String& name)
{
    ASSERT_TRUE (ChartTest::writePng (image, "verify", name));
}

struct VerifyPagesRender : ::testing::Test
{
    VerifyPagesRender() { juce::LookAndFeel::setDefaultLookAndFeel (&lnf); }
    ~VerifyPagesRender() override { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }

    juce::Image render (juce::Component& c)
    {
        c.setBounds (0, 0, 1296, 682);
        return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
    }

    VYRLookAndFeel lnf;
    AudioEngine engine;
};

std::vector<float> roomIr (int n, float t60 = 0.35f, unsigned seed = 5)
{
    std::mt19937 rng (seed);
    std::normal_distribution<float> gauss;
    std::vector<float> h ((size_t) n);
    for (int i = 0; i < n; ++i)
        h[(size_t) i] = (i == 0 ? 1.0f : 0.25f * gauss (rng)) * std::exp (-6.908f * (float) i / 48000.0f / t60);
    return h;
}
} // namespace

TEST_F (VerifyPagesRender, Distortion)
{
    DistortionPanel page (engine);
    writePng (render (page), "distortion-empty.png");

    DistortionResult r;
    r.valid = true;
    for (float f = 24.0f; f <= 4000.0f; f *= std::pow (2.0f, 1.0f / 12.0f))
    {
        const float rise = 1.0f + 30.0f / (1.0f + std::pow (f / 40.0f, 2.0f));
        r.freqs.push_back (f);
        r.h2Pct.push_back (0.3f * rise);
        r.h3Pct.push_back (0.15f * rise + 0.05f);
        r.h4Pct.push_back (0.03f * rise);
        r.h5Pct.push_back (0.02f * rise);
        r.rubBuzzPct.push_back (f > 1500.0f ? 0.08f : 0.02f);
        r.thdPct.push_back (std::sqrt (r.h2Pct.back() * r.h2Pct.back() + r.h3Pct.back() * r.h3Pct.back()));
    }
    r.noiseFloorPct = 0.012f;
    r.worstThdPct = 2.1f;
    r.worstThdHz = 63.0f;
    r.worstRubPct = 0.08f;
    r.worstRubHz = 2000.0f;
    r.fromHz = 24.0f;
    r.toHz = 4000.0f;
    r.ratedFromHz = 50.0f;
    page.lastResult = r;
    page.getChart().setResult (r);
    page.updateSummary();
    writePng (render (page), "distortion.png");
}

TEST_F (VerifyPagesRender, AcousticsWithLinesAndBands)
{
    AcousticsPanel page (engine);
    writePng (render (page), "acoustics-empty.png");
    TransferFunctionSnapshot snap;
    snap.valid = true;
    snap.impulse = roomIr (48000);
    for (int i = 0; i < 15; ++i)
        page.processSnapshot (snap);
    ASSERT_FALSE (page.getBandStrip().getBands().empty());
    writePng (render (page), "acoustics.png");

    BandRTStrip strip;
    strip.setBounds (0, 0, 600, 74);
    std::vector<BandDecay> bands;
    for (float c : { 63.0f, 125.0f, 250.0f, 500.0f, 1000.0f })
        bands.push_back ({ c, c < 100.0f ? 600.0f : (c < 300.0f ? 350.0f : 200.0f), 0.0f, c != 1000.0f, false });
    strip.setBands (bands);
    writePng (strip.createComponentSnapshot (strip.getLocalBounds()), "band-strip.png");
}

TEST_F (VerifyPagesRender, CompareAndWaterfall)
{
    ComparePanel compare;
    auto make = [] (const char* id, const char* name, juce::uint32 colour, float bump, bool positive, float delay) {
        ComparePanel::Take t;
        t.id = id;
        t.name = juce::String::fromUTF8 (name);
        t.colour = colour;
        t.delayMs = delay;
        t.polarityPositive = positive;
        for (int k = 0; k < 8193; ++k)
        {
            const float f = std::max (1.0f, k * 24000.0f / 8192.0f);
            t.magDb.push_back (bump * std::exp (-std::pow (std::log2 (f / 120.0f), 2.0f)) - 3.0f * std::log2 (f / 1000.0f) * 0.2f);
        }
        return t;
    };
    compare.beforeProvider = [&] { return std::vector<ComparePanel::Take> { make ("fl", "앞 왼쪽 미드", 0xff4fd1ff, 9.0f, true, 1.2f),
                                                                            make ("fr", "앞 오른쪽 미드", 0xffffb547, 6.0f, true, 0.8f) }; };
    compare.afterProvider = [&] { return std::vector<ComparePanel::Take> { make ("fl", "앞 왼쪽 미드", 0xff4fd1ff, 2.0f, true, 1.2f),
                                                                           make ("fr", "앞 오른쪽 미드", 0xffffb547, 7.5f, false, 1.2f) }; };
    compare.targetProvider = [] (std::vector<float>& f, std::vector<float>& db) {
        f = { 20.0f, 200.0f, 2000.0f, 20000.0f };
        db = { 4.0f, 1.0f, -1.0f, -4.0f };
        return true;
    };
    compare.setBounds (0, 0, 1296, 682);
    compare.refresh();
    writePng (render (compare), "compare.png");

    WaterfallPanel waterfall (engine);
    std::vector<float> mag (8193), phase (8193);
    for (int k = 0; k < 8193; ++k)
    {
        const double w = M_PI * k / 8192.0;
        const auto h = 1.0 / (1.0 - 0.6 * std::polar (1.0, -w)) * std::polar (1.0, -w * 48.0);
        mag[(size_t) k] = (float) (20.0 * std::log10 (std::abs (h)));
        phase[(size_t) k] = (float) (std::arg (h) * 180.0 / M_PI);
    }
    waterfall.setBounds (0, 0, 1296, 682);
    waterfall.setImpulse (roomIr (48000, 0.25f), 48000.0, mag, phase);
    waterfall.phaseBox.setSelectedId (3, juce::sendNotificationSync);
    writePng (render (waterfall), "waterfall.png");
}
