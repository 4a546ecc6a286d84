// Renders the distortion, room-acoustics, comparison and waterfall pages with
// realistic data into PNG files under VYR_TEST_OUTPUT_DIR/verify.
#include <gtest/gtest.h>

#include "tests/support/ChartTestHelpers.h"

#include "core/AudioEngine.h"
#include "pages/verify/AcousticsPanel.h"
#include "pages/verify/ComparePanel.h"
#include "pages/verify/DistortionPanel.h"
#include "pages/verify/WaterfallPanel.h"
#include "widgets/SpectrumDisplay.h"
#include "widgets/VYRLookAndFeel.h"

#include <algorithm>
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
// Checks the band strip drawn at `area` of the image: every band with a T20
// has its bar in the colour of its T20, standing on the bar row, as high
// against the row as its T20 against the largest (at least 0.1 s); a band
// without one has none. Returns the number of bars.
int barsShown (const juce::Image& image, juce::Rectangle<int> area, const std::vector<BandDecay>& bands)
{
    float scale = 0.1f;
    for (auto& b : bands)
        if (b.t20Valid)
            scale = std::max (scale, b.t20Ms / 1000.0f);
    const auto inner = area.reduced (6);
    const float column = (float) inner.getWidth() / (float) bands.size();
    const int barRoom = inner.getHeight() - 15 - 26;   // title, value row and frequency row
    int bars = 0;
    for (size_t i = 0; i < bands.size(); ++i)
    {
        const auto room = juce::Rectangle<int> (inner.getX() + (int) ((float) i * column), inner.getY() + 15 + 13,
                                                (int) column - 3, barRoom);
        const float s = bands[i].t20Ms / 1000.0f;
        const auto colour = juce::Colour (s < 0.35f ? 0xff3ddc97 : s < 0.6f ? 0xffffb547 : 0xffff5d6c);
        const auto bar = ChartTest::boundsOf (image, colour, room, 8);
        if (! bands[i].t20Valid)
        {
            EXPECT_TRUE (bar.isEmpty()) << bands[i].centreHz << " Hz: " << bar.toString();
            continue;
        }
        ++bars;
        EXPECT_NEAR (bar.getHeight(), std::max (2.0f, (float) barRoom * std::min (1.0f, s / scale)), 2.0f) << bands[i].centreHz;
        EXPECT_EQ (bar.getBottom(), room.getBottom()) << bands[i].centreHz;
    }
    return bars;
}
} // namespace

TEST_F (VerifyPagesRender, Distortion)
{
    DistortionPanel page (engine);
    auto image = render (page);
    writePng (image, "distortion-empty.png");
    auto& chart = page.getChart();
    const auto plot = ChartTest::areaIn (page, chart, chart.getPlotArea().toNearestInt());
    const auto thdColour = juce::Colour (0xff3ddc97);
    {
        // No result: the prompt centred on the chart and no curve.
        const auto prompt = ChartTest::boundsOf (image, juce::Colour (0xff6f8094), plot.reduced (10), 20);
        EXPECT_NEAR (prompt.getCentreX(), ChartTest::areaIn (page, chart).getCentreX(), 6) << prompt.toString();
        EXPECT_GT (prompt.getWidth(), 250);
        EXPECT_TRUE (ChartTest::boundsOf (image, thdColour, plot, 12).isEmpty());
    }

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
    image = render (page);
    writePng (image, "distortion.png");

    // THD across the measured 24 Hz … 4 kHz of the 20 Hz … 5 kHz view, and at
    // 63 Hz at its value: rise 1 + 30 / (1 + (63/40)^2), THD = sqrt(H2² + H3²).
    auto xOf = [&] (float hz) { return plot.getX() + (int) ((float) plot.getWidth() * std::log10 (hz / 20.0f) / std::log10 (250.0f)); };
    auto yOf = [&] (float pct) { return (float) plot.getBottom() - (float) plot.getHeight() * std::log10 (pct / 0.01f) / 4.0f; };
    EXPECT_TRUE (ChartTest::curveAcross (image, thdColour, plot.withX (xOf (24.0f)).withRight (xOf (4000.0f)), 0.95f));
    const float f = r.freqs[20], rise = 1.0f + 30.0f / (1.0f + std::pow (f / 40.0f, 2.0f));
    const float thd = std::hypot (0.3f * rise, 0.15f * rise + 0.05f);
    const auto at = ChartTest::boundsOf (image, thdColour, plot.withX (xOf (f)).withWidth (1), 12);
    EXPECT_NEAR ((float) at.getCentreY(), yOf (thd), 3.0f) << f << " Hz, " << thd << " %";
    // The noise floor dashed across at its level (4 px in 8 drawn; the zoom
    // buttons cover the right end): half the columns of its row carry it.
    const auto row = plot.withY ((int) yOf (0.012f) - 2).withHeight (5).withTrimmedRight (60);
    std::vector<char> dashed ((size_t) row.getWidth(), 0);
    ChartTest::forEachPixel (image, row, [&] (int x, int, juce::Colour c) {
        if (! ChartTest::near (c, juce::Colour (0xff09131d), 22))
            dashed[(size_t) (x - row.getX())] = 1;
    });
    const float share = (float) std::count (dashed.begin(), dashed.end(), 1) / (float) dashed.size();
    EXPECT_NEAR (share, 0.5f, 0.15f);
}

TEST_F (VerifyPagesRender, AcousticsWithLinesAndBands)
{
    AcousticsPanel page (engine);
    writePng (render (page), "acoustics-empty.png");
    TransferFunctionSnapshot snap;
    snap.valid = true;
    snap.impulse = roomIr (48000);
    snap.coherence.assign (8193, 0.9f);   // the microphone hears the noise
    for (int i = 0; i < 15; ++i)
        page.processSnapshot (snap);
    ASSERT_FALSE (page.getBandStrip().getBands().empty());
    const auto image = render (page);
    writePng (image, "acoustics.png");

    // The decay curve of a 0.35 s room falls 60 dB per 350 ms: past the
    // regression lines that cover its first 60 dB it stands at -72 dB at
    // 420 ms. Every band with a T20 has its bar, as high against the tallest
    // as its T20.
    auto& decay = page.getDecayChart();
    const auto plot = ChartTest::areaIn (page, decay, decay.getPlotArea().toNearestInt());
    const auto curve = juce::Colour (0xff4fd1ff);
    const int x420 = plot.getX() + (int) ((float) plot.getWidth() * 420.0f / decay.viewEndMs);
    const auto at = ChartTest::boundsOf (image, curve, plot.withX (x420).withWidth (1), 12);
    const float dbPerPixel = 85.0f / (float) plot.getHeight();
    EXPECT_NEAR ((float) at.getCentreY(), (float) plot.getBottom() - 8.0f / dbPerPixel, 4.0f / dbPerPixel) << at.toString();

    EXPECT_GE (barsShown (image, ChartTest::areaIn (page, page.getBandStrip()), page.getBandStrip().getBands()), 4);

    BandRTStrip strip;
    strip.setBounds (0, 0, 600, 74);
    std::vector<BandDecay> bands;
    for (float c : { 63.0f, 125.0f, 250.0f, 500.0f, 1000.0f })
        bands.push_back ({ c, c < 100.0f ? 600.0f : (c < 300.0f ? 350.0f : 200.0f), 0.0f, c != 1000.0f, false });
    strip.setBands (bands);
    const auto stripImage = strip.createComponentSnapshot (strip.getLocalBounds());
    writePng (stripImage, "band-strip.png");
    EXPECT_EQ (barsShown (stripImage, strip.getLocalBounds(), bands), 4);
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
    auto image = render (compare);
    writePng (image, "compare.png");

    // Before in grey across the chart, after in blue below it where the
    // correction changed something (60 … 400 Hz; elsewhere the two lie on
    // each other and before is drawn on top); beside it, the rows: the front left
    // got better (green error text), the front right worse (orange) with its
    // polarity changed (amber delay text).
    auto& chart = compare.getChart();
    const auto plot = ChartTest::areaIn (compare, chart, chart.getPlotArea());
    EXPECT_TRUE (ChartTest::curveAcross (image, juce::Colour (0xff6f8094), plot, 0.9f, 8));
    auto xOf = [&] (float hz) { return plot.getX() + (int) ((float) plot.getWidth() * std::log10 (hz / 20.0f) / 3.0f); };
    EXPECT_TRUE (ChartTest::curveAcross (image, juce::Colour (0xff4fd1ff), plot.withX (xOf (60.0f)).withRight (xOf (400.0f)), 0.95f, 8));
    const auto panel = juce::Rectangle<int> (chart.getRight() + 12, chart.getY(), 1296 - 8 - chart.getRight() - 12, chart.getHeight());
    for (juce::uint32 c : { 0xff3ddc97u, 0xffff9f43u, 0xffffb547u, 0xff4fd1ffu })
        EXPECT_FALSE (ChartTest::boundsOf (image, juce::Colour (c), panel, 12).isEmpty()) << std::hex << c;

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
    image = render (waterfall);
    writePng (image, "waterfall.png");

    // The map from its loudest first slice (0 dB colour at the top) fading to
    // the -60 dB colour of the last one; the response across its chart.
    auto& map = waterfall.getWaterfall();
    const auto mapPlot = ChartTest::areaIn (waterfall, map, map.getPlotArea());
    ASSERT_FALSE (map.getSlices().empty());
    const auto top = ChartTest::areaIn (waterfall, map, map.getPlotArea().withHeight (4));
    const auto bottom = ChartTest::areaIn (waterfall, map, map.getPlotArea().withTrimmedTop (map.getPlotArea().getHeight() - 4));
    EXPECT_FALSE (ChartTest::boundsOf (image, WaterfallDisplay::levelColour (0.0f), top, 16).isEmpty());
    EXPECT_GT (ChartTest::boundsOf (image, WaterfallDisplay::levelColour (-60.0f), bottom, 4).getWidth(), mapPlot.getWidth() * 9 / 10);
    auto& response = waterfall.getResponse();
    EXPECT_TRUE (ChartTest::curveAcross (image, juce::Colour (0xff4fd1ff),
                                         ChartTest::areaIn (waterfall, response, response.getPlotArea()), 0.9f, 8));
}
