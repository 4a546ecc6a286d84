// Renders the shared charts and editors at typical page sizes with realistic
// data into PNG files under VYR_TEST_OUTPUT_DIR/charts, to be looked at by
// eye, and checks what must hold whatever the fonts: the texts have glyphs,
// the axis numbers and the readout are drawn, the colours sit where they go.
#include <gtest/gtest.h>

#include "widgets/EQ31Display.h"
#include "widgets/Fonts.h"
#include "widgets/IconButton.h"
#include "widgets/PhaseCoherenceStrip.h"
#include "widgets/QualityGauge.h"
#include "widgets/SpectrumDisplay.h"
#include "widgets/VYRLookAndFeel.h"
#include "tests/support/ChartTestHelpers.h"

#include <cmath>
#include <random>

namespace
{
juce::String u (const char* s) { return juce::String::fromUTF8 (s); }

void writePng (const juce::Image& image, const juce::String& name)
{
    ASSERT_TRUE (ChartTest::writePng (image, "charts", name));
}

// Every character of the text has a real glyph in the font (no boxes).
void expectGlyphs (const juce::Font& font, const juce::String& text)
{
    for (auto c : text)
        EXPECT_TRUE (Fonts::canDraw (font, c)) << "no glyph for U+" << juce::String::toHexString ((int) c)
                                               << " in " << font.getTypefaceName();
}

// Pink-noise spectrum of n bins (48 kHz), averaged over a few frames and
// lightly smoothed, with a room-like bump and a high-frequency roll-off.
std::vector<float> pinkSpectrum (int n, float offset, unsigned seed, int frames)
{
    std::mt19937 rng (seed);
    std::exponential_distribution<double> power (1.0);
    std::vector<float> db ((size_t) n);
    for (int k = 0; k < n; ++k)
    {
        const double f = std::max (1.0, k * 24000.0 / (n - 1));
        double p = 0.0;
        for (int i = 0; i < frames; ++i)
            p += power (rng);
        p /= frames;
        const double room = 6.0 * std::exp (-std::pow (std::log2 (f / 60.0), 2.0));
        const double rolloff = -12.0 * std::pow (f / 20000.0, 2.0);
        db[(size_t) k] = (float) (offset - 10.0 * std::log10 (f / 1000.0) + 10.0 * std::log10 (p) + room + rolloff);
    }
    return db;
}

struct ChartsRender : ::testing::Test
{
    ChartsRender() { juce::LookAndFeel::setDefaultLookAndFeel (&lnf); }
    ~ChartsRender() override { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }

    juce::Image render (juce::Component& c)
    {
        c.setLookAndFeel (&lnf);
        auto image = c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
        c.setLookAndFeel (nullptr);
        return image;
    }

    VYRLookAndFeel lnf;
};

bool hasInk (const juce::Image& image, juce::Rectangle<int> area, juce::Colour background)
{
    return ChartTest::countPixels (image, [&] (juce::Colour c) { return ! ChartTest::near (c, background, 40); }, area) > 0;
}
} // namespace

TEST_F (ChartsRender, SpectrumChartWithTargetToleranceAndPeakHold)
{
    SpectrumDisplay chart;
    chart.stopTimer();
    chart.setSize (1296, 682);
    chart.peakHold = true;
    chart.targetTolerance = 3.0f;

    // Live spectrum (cyan, filled), an older snapshot to raise the peak curve,
    // the long-term average (green) and a smoothed measured curve with its own
    // frequencies (orange).
    chart.setTrace (0, pinkSpectrum (8193, -32.0f, 7, 2), 0xff4fd1ff, "live", true);
    chart.setTrace (0, pinkSpectrum (8193, -35.0f, 1, 4), 0xff4fd1ff, u ("실시간").toStdString(), true);
    chart.setTrace (1, pinkSpectrum (8193, -38.0f, 2, 64), 0xff3ddc97, u ("평균").toStdString());

    std::vector<float> hz, db, targetHz, targetDb;
    for (int i = 0; i <= 120; ++i)
    {
        const float f = 20.0f * std::pow (1000.0f, (float) i / 120.0f);
        hz.push_back (f);
        db.push_back (-58.0f + 4.0f * std::sin ((float) i / 9.0f) - 2.0f * std::log2 (f / 1000.0f));
    }
    chart.setTraceXY (2, hz, db, 0xffff9f43, u ("측정").toStdString());

    for (float f : { 20.0f, 60.0f, 200.0f, 1000.0f, 5000.0f, 20000.0f })
    {
        targetHz.push_back (f);
        targetDb.push_back (-45.0f - 1.5f * std::log2 (f / 1000.0f) + (f <= 60.0f ? 4.0f : 0.0f));
    }
    chart.setTarget (targetHz, targetDb);

    chart.hoverX = 700.0f;
    chart.hoverY = 250.0f;
    chart.hoverVisible = true;

    const auto image = render (chart);
    writePng (image, "spectrum.png");

    expectGlyphs (juce::Font (12.5f), "-0123456789kHzdB ");
    expectGlyphs (juce::Font ("Consolas", 10.0f, juce::Font::plain), "0123456789.kHzdB/ -");

    const auto plot = chart.getPlotArea();
    const juce::Colour outside (0xff07101a), inside (0xff09131d);
    // Frequency numbers under the plot at 20 Hz and 20 kHz, level numbers at -90 and 10.
    EXPECT_TRUE (hasInk (image, { 40, plot.getBottom() + 6, 30, 16 }, outside));
    EXPECT_TRUE (hasInk (image, { plot.getRight() - 30, plot.getBottom() + 6, 60, 16 }, outside));
    EXPECT_TRUE (hasInk (image, { 0, (int) chart.dbToY (-90.0f) - 8, 44, 16 }, outside));
    EXPECT_TRUE (hasInk (image, { 0, (int) chart.dbToY (10.0f) - 8, 44, 16 }, outside));
    // The readout box holds text in the monospace face.
    const juce::Rectangle<int> readout (710, 230, 156, 16);
    EXPECT_GT (ChartTest::countPixels (image, [] (juce::Colour c) { return c.getBrightness() > 0.7f; }, readout), 40);
    // The tolerance band is shaded around the target at 1 kHz (target -45 dB, ±3 dB).
    const int x1k = (int) chart.frequencyToX (1000.0f);
    const auto bandPixel = image.getPixelAt (x1k + 30, (int) chart.dbToY (-43.5f));
    EXPECT_GT (bandPixel.getRed(), inside.getRed() + 4);
    EXPECT_LT (ChartTest::near (bandPixel, inside, 2), true);

    // The same chart in bar mode, zoomed in on the low end, with the measured
    // curve kept as a line.
    chart.setTraceXY (2, hz, db, 0xffff9f43, "m", false, true);
    chart.barMode = true;
    chart.hoverVisible = false;
    chart.zoomX (0.8f);
    chart.zoomX (0.8f);
    writePng (render (chart), "spectrum_bars.png");
}

TEST_F (ChartsRender, PhaseAndCoherenceOfADelayedSignal)
{
    // A signal delayed by 0.4 ms against its reference: the phase falls by
    // 360° every 2.5 kHz (wrapped into [-180, 180)); coherence is high in the
    // middle and drops at both ends, with some scatter.
    const int n = 8193;
    const double fs = 48000.0, delay = 0.0004;
    std::mt19937 rng (3);
    std::normal_distribution<float> scatter (0.0f, 0.04f);
    std::vector<float> phase ((size_t) n), coherence ((size_t) n);
    for (int k = 0; k < n; ++k)
    {
        const double f = k * fs / 2.0 / (n - 1);
        const double deg = -360.0 * f * delay;
        phase[(size_t) k] = (float) (std::fmod (std::fmod (deg + 180.0, 360.0) + 360.0, 360.0) - 180.0);
        const double c = 0.97 - 0.5 * std::exp (-f / 60.0) - 0.35 * std::pow (f / 24000.0, 2.0);
        coherence[(size_t) k] = juce::jlimit (0.0f, 1.0f, (float) c + scatter (rng));
    }

    PhaseCoherenceStrip strip;
    strip.setSize (1296, 220);
    strip.setData (phase, coherence, 0.0);
    const auto image = render (strip);
    writePng (image, "phase_coherence.png");
    expectGlyphs (juce::Font ("Consolas", "Regular", 8.5f), "-0123456789.k");
    expectGlyphs (juce::Font (9.5f, juce::Font::bold), "PhaseCoherence");

    // Degree numbers beside the phase pane and a frequency number in the gap.
    EXPECT_TRUE (hasInk (image, { 0, strip.getPhaseArea().getY(), 40, 12 }, juce::Colour (0xff07101a)));
    const int x1k = (int) strip.frequencyToX (1000.0f, strip.getPhaseArea());
    EXPECT_TRUE (hasInk (image, { x1k - 16, strip.getPhaseArea().getBottom() + 2, 32, 12 }, juce::Colour (0xff07101a)));

    strip.setShowCoherence (false);
    strip.setSize (1296, 200);
    writePng (render (strip), "phase_only.png");
}

TEST_F (ChartsRender, EqEditorWithBandsSet)
{
    EQ31Display eq (31, 12.0f);
    eq.setSize (1296, 300);
    std::vector<float> gains (31, 0.0f);
    gains[2] = 4.5f;
    gains[3] = 6.0f;
    gains[8] = -3.5f;
    gains[16] = -6.2f;
    gains[22] = 2.0f;
    gains[27] = -9.0f;
    gains[30] = 11.0f;
    eq.setGains (gains);
    eq.selectedBand = 16;
    writePng (render (eq), "eq31.png");

    expectGlyphs (juce::Font (11.0f), u ("밴드 클릭 후 숫자 입력 · Enter 다음 밴드 · ↑↓ 0.5 dB (Shift 0.1) · Delete 0 dB"));

    // With the field open over band 22 (its value label hidden).
    eq.beginEdit (22, "1.5");
    writePng (render (eq), "eq31_editing.png");
    eq.endEdit (0);
    EXPECT_FLOAT_EQ (eq.gains[22], 1.5f);

    // The target page's ±15 dB editor, narrower.
    EQ31Display target (31, 15.0f);
    target.setSize (900, 240);
    target.setGains (gains);
    writePng (render (target), "eq31_target.png");
}

TEST_F (ChartsRender, GaugesAndIconButtons)
{
    struct Row : juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff0d1925)); }
    } row;
    row.setSize (820, 200);

    QualityGauge poor, fair, good;
    poor.setCaption (u ("신호 대 잡음"));
    poor.setValue (0.35f, "12 dB", 0xffff5d6c);
    fair.setCaption (u ("코히런스"));
    fair.setValue (0.65f, "65%", 0xffff9f43);
    good.setCaption (u ("측정 품질"));
    good.setValue (0.90f, "90", 0xff3ddc97);
    int x = 10;
    for (auto* gauge : { &poor, &fair, &good })
    {
        row.addAndMakeVisible (gauge);
        gauge->setBounds (x, 10, 120, 120);
        x += 130;
    }

    IconButton add (u ("EQ 밴드"), IconButton::plus), reset (u ("초기화"), IconButton::circularArrow),
               link (u ("L/R 연결"), IconButton::link), play (u ("미리듣기"), IconButton::play),
               stop (u ("미리듣기 중지"), IconButton::stop), disabled (u ("미리듣기"), IconButton::play),
               room (u ("빈 자리"), 7);
    stylePrimaryButton (play);
    disabled.setEnabled (false);
    x = 10;
    for (auto* b : { &add, &reset, &link, &play, &stop, &disabled, &room })
    {
        row.addAndMakeVisible (b);
        b->setBounds (x, 150, 108, 36);
        x += 114;
    }

    // The set-at-once values land where they were asked to, without a display.
    EXPECT_FLOAT_EQ (good.value.current, 0.9f);

    const auto image = render (row);
    writePng (image, "gauges_buttons.png");

    expectGlyphs (juce::Font (12.0f), u ("신호 대 잡음 코히런스 측정 품질"));
    expectGlyphs (juce::Font (15.0f, juce::Font::bold), u ("EQ 밴드 초기화 L/R 연결 미리듣기 중지"));
    expectGlyphs (juce::Font (juce::Font::getDefaultMonospacedFontName(), 21.0f, juce::Font::bold), "0123456789 dB%-");

    // The 35 % gauge's arc is red near its start, the 90 % gauge's green near its end.
    const auto redGeo = poor.getGeometry();
    const auto start = redGeo.centre.getPointOnCircumference (redGeo.radius, juce::degreesToRadians (235.0f));
    EXPECT_TRUE (ChartTest::near (image.getPixelAt (10 + (int) start.x, 10 + (int) start.y), juce::Colour (0xffff5d6c), 30));
    const auto end = redGeo.centre.getPointOnCircumference (redGeo.radius, juce::degreesToRadians (225.0f + 270.0f * 0.85f));
    EXPECT_TRUE (ChartTest::near (image.getPixelAt (270 + (int) end.x, 10 + (int) end.y), juce::Colour (0xff3ddc97), 30));
}
