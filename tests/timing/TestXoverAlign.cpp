// The crossover alignment page with a fake provider: its states, the search on
// an analog Linkwitz-Riley 24 pair, bad sample rates, the chart's zoom limits,
// and a rendering at the main window's page size.
#include <gtest/gtest.h>

#include "pages/timing/XoverAlignChart.h"
#include "pages/timing/XoverAlignPanel.h"
#include "tests/support/ChartTestHelpers.h"
#include "tests/support/UiTestSupport.h"
#include "widgets/VYRLookAndFeel.h"

#include <cmath>
#include <complex>
#include <tuple>

namespace
{
juce::String u (const char* s) { return juce::String::fromUTF8 (s); }

using Measured = XoverAlignPanel::Measured;

// Analog LR4 at fc (low-pass or high-pass), B optionally delayed, on a linear
// grid of n points from 0 Hz to half of 48 kHz.
Measured lr4 (const char* name, bool highPass, double fc, double delayMs, int n = 32769, double gainDb = 0.0)
{
    Measured m;
    m.id = name;
    m.name = name;
    m.sampleRate = 48000.0;
    m.levelDb = 0.0f;   // the curve is the channel's own level
    for (int k = 0; k < n; ++k)
    {
        const double f = k * 24000.0 / (n - 1);
        const std::complex<double> s (0.0, f / fc);
        const auto bw = 1.0 / (1.0 + std::sqrt (2.0) * s + s * s);
        auto h = highPass ? (s * s * bw) * (s * s * bw) : bw * bw;
        h *= std::polar (std::pow (10.0, gainDb / 20.0), -2.0 * juce::MathConstants<double>::pi * f * delayMs * 0.001);
        m.magDb.push_back ((float) (20.0 * std::log10 (std::abs (h) + 1e-30)));
        m.phaseDeg.push_back ((float) (std::arg (h) * 180.0 / juce::MathConstants<double>::pi));
    }
    return m;
}

struct XoverAlignTest : ::testing::Test
{
    XoverAlignTest()
    {
        page.measuredProvider = [this] { return list; };
        page.setBounds (0, 0, 1296, 682);
    }

    std::vector<Measured> list;
    XoverAlignPanel page;
};
} // namespace

TEST_F (XoverAlignTest, SelectionStates)
{
    EXPECT_TRUE (page.getChart().getTraces().empty());

    list = { lr4 ("Woofer", false, 2000, 0) };
    page.refreshMeasurements();
    EXPECT_EQ (page.getChannelA().getNumItems(), 1);
    EXPECT_EQ (page.getChannelA().getSelectedId(), 0);
    EXPECT_EQ (page.getResultLabel().getText(), u ("Time Alignment에서 두 개 이상의 채널을 측정하세요."));
    EXPECT_TRUE (page.getChart().getTraces().empty());

    list.push_back (lr4 ("Tweeter", true, 2000, 0));
    list.push_back (lr4 ("Mid", true, 300, 0));
    page.refreshMeasurements();
    EXPECT_EQ (page.getChart().getTraces().size(), 4u);
    page.getChannelB().setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (page.getResultLabel().getText(), u ("서로 다른 두 채널을 선택하세요."));
    EXPECT_TRUE (page.getChart().getTraces().empty());

    // A refresh keeps names that still exist; a vanished one falls back to item 2.
    page.getChannelA().setSelectedId (3, juce::sendNotificationSync);
    page.getChannelB().setSelectedId (2, juce::sendNotificationSync);
    list.erase (list.begin() + 1);
    page.refreshMeasurements();
    EXPECT_EQ (page.getChannelA().getText(), "Mid");
    EXPECT_EQ (page.getChannelB().getText(), "Mid");
    EXPECT_EQ (page.getResultLabel().getText(), u ("서로 다른 두 채널을 선택하세요."));

    // No provider counts as an empty list.
    page.measuredProvider = nullptr;
    page.refreshMeasurements();
    EXPECT_EQ (page.getChannelA().getNumItems(), 0);
    EXPECT_EQ (page.getResultLabel().getText(), u ("Time Alignment에서 두 개 이상의 채널을 측정하세요."));
}

TEST_F (XoverAlignTest, IdenticalCurvesNeedNothing)
{
    list = { lr4 ("Left", false, 2000, 0), lr4 ("Right", false, 2000, 0) };
    page.refreshMeasurements();
    page.autoAlign();
    const auto label = page.getResultLabel().getText();
    EXPECT_TRUE (label.startsWith (u ("권장: Right 에 지연 0.00 ms (극성 그대로)   →  겹침 대역 20~"))) << label;
    EXPECT_TRUE (label.endsWith (u (" Hz 합산 +0.0 dB"))) << label;
    EXPECT_DOUBLE_EQ (page.getDelaySlider().getValue(), 0.0);
    EXPECT_FALSE (page.isBInverted());
}

TEST_F (XoverAlignTest, SearchUndoesTheDelayOfALinkwitzRileyPair)
{
    for (double d : { 1.37, -0.62, 2.55 })
    {
        list = { lr4 ("Woofer", false, 2000, 0), lr4 ("Tweeter", true, 2000, d) };
        page.getDelaySlider().setValue (4.0, juce::dontSendNotification);
        page.refreshMeasurements();
        page.autoAlign();
        EXPECT_NEAR (page.getDelaySlider().getValue(), -d, 0.0100001) << d;
        EXPECT_FALSE (page.isBInverted()) << d;
        EXPECT_FALSE (page.getInvertButton().getToggleState());
        // The recommendation is always a delay a processor can take: a late
        // tweeter (B) makes the woofer (A) wait, never B negative.
        const auto label = page.getResultLabel().getText();
        const auto expected = u ("권장: ") + (d > 0.0 ? "Woofer" : "Tweeter") + u (" 에 지연 ")
                            + juce::String (std::abs (page.getDelaySlider().getValue()), 2) + u (" ms (극성 그대로)");
        EXPECT_TRUE (label.startsWith (expected)) << label;
        EXPECT_FALSE (label.contains ("-")) << label;
        EXPECT_GT (page.getChart().getOverlapHigh(), 2000.0f);
        EXPECT_LT (page.getChart().getOverlapLow(), 2000.0f);
    }

    // An inverted tweeter comes back inverted; the gain text says so after a manual toggle.
    list[1] = lr4 ("Tweeter", true, 2000, 0);
    for (auto& v : list[1].phaseDeg)
        v += 180.0f;
    page.refreshMeasurements();
    page.autoAlign();
    EXPECT_TRUE (page.isBInverted());
    EXPECT_NEAR (page.getDelaySlider().getValue(), 0.0, 0.0100001);
    EXPECT_TRUE (page.getResultLabel().getText().startsWith (u ("권장: Tweeter 에 지연 0.00 ms + 극성 반전   →")));

    // Late and inverted: the delay goes to A, the inversion stays with B.
    list[1] = lr4 ("Tweeter", true, 2000, 1.0);
    for (auto& v : list[1].phaseDeg)
        v += 180.0f;
    page.refreshMeasurements();
    page.autoAlign();
    EXPECT_TRUE (page.isBInverted());
    EXPECT_NEAR (page.getDelaySlider().getValue(), -1.0, 0.0100001);
    EXPECT_TRUE (page.getResultLabel().getText().startsWith (u ("권장: Woofer 에 지연 ")
                                                             + juce::String (-page.getDelaySlider().getValue(), 2)
                                                             + u (" ms + Tweeter 극성 반전   →")))
        << page.getResultLabel().getText();
    UiTest::click (page.getInvertButton());
    EXPECT_FALSE (page.getResultLabel().getText().contains (u ("(B 극성 반전)")));
    UiTest::click (page.getInvertButton());
    EXPECT_TRUE (page.getResultLabel().getText().endsWith (u ("  (B 극성 반전)")));
}

TEST_F (XoverAlignTest, AChannelToMeasureAgainGetsNoDelay)
{
    // The tweeter's delay was corrected otherwise than the woofer's: the
    // curves are drawn, but no delay is given until it is measured again.
    list = { lr4 ("Woofer", false, 2000, 0), lr4 ("Tweeter", true, 2000, 1.37) };
    list[1].needsRemeasure = true;
    page.getDelaySlider().setValue (0.5, juce::dontSendNotification);
    page.refreshMeasurements();
    EXPECT_EQ (page.getChart().getTraces().size(), 4u);
    const auto note = u ("Tweeter : 재측정 필요 (지연 보정 다름)");
    EXPECT_EQ (page.getResultLabel().getText(), note);
    page.autoAlign();
    EXPECT_EQ (page.getResultLabel().getText(), note);
    EXPECT_DOUBLE_EQ (page.getDelaySlider().getValue(), 0.5);
    EXPECT_FALSE (page.isBInverted());

    list[0].needsRemeasure = true;
    page.refreshMeasurements();
    EXPECT_EQ (page.getResultLabel().getText(), u ("Woofer, Tweeter : 재측정 필요 (지연 보정 다름)"));

    // Once both compare, the search runs again.
    list[0].needsRemeasure = list[1].needsRemeasure = false;
    page.refreshMeasurements();
    page.autoAlign();
    EXPECT_NEAR (page.getDelaySlider().getValue(), -1.37, 0.0100001);
}

// A sweep result arrives normalised (0 dB at 1 kHz) with the level it lost:
// the page draws, sums and searches as with the channel's own curve. A tweeter
// 20 dB down is not lifted to the woofer's level.
TEST_F (XoverAlignTest, ChannelsAreDrawnSummedAndSearchedAtTheirOwnLevels)
{
    auto normalised = [] (Measured m)
    {
        const float atOneK = m.magDb[(size_t) std::lround (1000.0 * (m.magDb.size() - 1) / 24000.0)];
        for (auto& v : m.magDb)
            v -= atOneK;
        m.levelDb = atOneK;
        return m;
    };
    const std::vector<Measured> own { lr4 ("Woofer", false, 2500, 0, 32769, -3.0), lr4 ("Tweeter", true, 2500, 0.4, 32769, -23.0) };

    auto shown = [this] (bool inverted)
    {
        page.refreshMeasurements();
        if (page.isBInverted() != inverted)
            UiTest::click (page.getInvertButton());
        const auto label = page.getResultLabel().getText();
        const auto traces = page.getChart().getTraces();
        page.autoAlign();
        return std::tuple (label, traces, page.getResultLabel().getText(), page.getDelaySlider().getValue(), page.isBInverted());
    };

    for (bool inverted : { false, true })
    {
        list = own;
        page.getDelaySlider().setValue (1.0, juce::dontSendNotification);
        const auto [ownLabel, ownTraces, ownAuto, ownDelay, ownInverted] = shown (inverted);

        list = { normalised (own[0]), normalised (own[1]) };
        ASSERT_NEAR (*list[1].levelDb, -23.0f + 20.0f * std::log10 (0.0256f / 1.0256f), 0.01f);   // 1 kHz on the high-pass
        page.getDelaySlider().setValue (1.0, juce::dontSendNotification);
        const auto [label, traces, autoLabel, delay, searchedInverted] = shown (inverted);

        EXPECT_EQ (label, ownLabel);
        EXPECT_EQ (autoLabel, ownAuto);
        EXPECT_EQ (delay, ownDelay);
        EXPECT_EQ (searchedInverted, ownInverted);
        ASSERT_EQ (traces.size(), 4u);
        for (size_t t = 0; t < traces.size(); ++t)
            for (size_t i = 0; i < traces[t].valueDb.size(); ++i)
                ASSERT_NEAR (traces[t].valueDb[i], ownTraces[t].valueDb[i], 1e-3f) << "trace " << t << " at " << traces[t].freqHz[i];
    }

    // The tweeter's passband 20 dB under the woofer's.
    const auto& traces = page.getChart().getTraces();
    EXPECT_NEAR (traces[1].valueDb[40] - traces[2].valueDb.back(), 20.0f, 0.1f);
}

// A result from a file written before the level was kept: its curve shows the
// shape only, so the page draws both curves as stored, says why there is no
// sum, and neither sums nor searches.
TEST_F (XoverAlignTest, AChannelWithoutItsLevelGetsNoSum)
{
    list = { lr4 ("Woofer", false, 2500, 0, 8193, -3.0), lr4 ("Tweeter", true, 2500, 0.4, 8193, -23.0) };
    list[0].levelDb = 7.0f;
    list[1].levelDb.reset();
    page.getDelaySlider().setValue (0.5, juce::dontSendNotification);
    page.refreshMeasurements();

    const auto note = u ("Tweeter : 레벨 정보가 없어 합산을 그리지 않습니다 — 다시 측정하세요.");
    EXPECT_EQ (page.getResultLabel().getText(), note);
    const auto& traces = page.getChart().getTraces();
    ASSERT_EQ (traces.size(), 2u);
    EXPECT_EQ (traces[0].label, "Woofer");
    EXPECT_EQ (traces[1].label, "Tweeter");
    EXPECT_EQ (page.getChart().getOverlapHigh(), 0.0f);
    // Both as stored: the woofer's curve without the level it still has.
    EXPECT_NEAR (traces[0].valueDb[40], -3.0f, 0.1f);

    page.autoAlign();
    EXPECT_EQ (page.getResultLabel().getText(), note);
    EXPECT_DOUBLE_EQ (page.getDelaySlider().getValue(), 0.5);
    EXPECT_FALSE (page.isBInverted());

    list[0].levelDb.reset();
    page.refreshMeasurements();
    EXPECT_EQ (page.getResultLabel().getText(), u ("Woofer, Tweeter : 레벨 정보가 없어 합산을 그리지 않습니다 — 다시 측정하세요."));

    // Measured again, the sum is back.
    list[0].levelDb = list[1].levelDb = 0.0f;
    page.refreshMeasurements();
    EXPECT_EQ (page.getChart().getTraces().size(), 4u);
    EXPECT_TRUE (page.getResultLabel().getText().startsWith (u ("겹침 대역 "))) << page.getResultLabel().getText();
}

TEST_F (XoverAlignTest, FarApartResponsesHaveNoBand)
{
    list = { lr4 ("Sub", false, 40, 0), lr4 ("Tweeter", true, 8000, 0) };
    page.refreshMeasurements();
    EXPECT_EQ (page.getChart().getTraces().size(), 4u);
    EXPECT_EQ (page.getResultLabel().getText(),
               u ("두 채널이 겹치는 대역이 없습니다 — 크로스오버가 서로 떨어져 있으면 정합할 것이 없습니다."));
    page.getDelaySlider().setValue (1.5, juce::dontSendNotification);
    page.autoAlign();
    EXPECT_EQ (page.getResultLabel().getText(), u ("겹치는 대역이 없어 자동 정합을 할 수 없습니다."));
    EXPECT_DOUBLE_EQ (page.getDelaySlider().getValue(), 1.5);
    EXPECT_FALSE (page.isBInverted());
}

TEST_F (XoverAlignTest, BadSampleRatesGiveNoCurves)
{
    for (double rate : { 0.0, -48000.0, std::nan (""), std::numeric_limits<double>::infinity() })
    {
        auto m = lr4 ("X", false, 2000, 0, 1025);
        m.sampleRate = rate;
        EXPECT_TRUE (XoverAlignPanel::resampleToLogGrid (m).freqHz.empty()) << rate;
    }
    auto shortOne = lr4 ("Short", false, 2000, 0, 3);
    EXPECT_TRUE (XoverAlignPanel::resampleToLogGrid (shortOne).freqHz.empty());

    // A bad channel leaves the chart and the text of the last good pair.
    list = { lr4 ("Woofer", false, 2000, 0, 1025), lr4 ("Tweeter", true, 2000, 0, 1025) };
    page.refreshMeasurements();
    const auto before = page.getResultLabel().getText();
    list[1].sampleRate = std::nan ("");
    page.refreshMeasurements();
    page.autoAlign();
    EXPECT_EQ (page.getResultLabel().getText(), before);
    EXPECT_EQ (page.getChart().getTraces().size(), 4u);
}

TEST (XoverAlignChartTest, ZoomLimits)
{
    XoverAlignChart chart;
    chart.setSize (800, 400);
    EXPECT_FLOAT_EQ (chart.getView().top, 10.0f);
    EXPECT_FLOAT_EQ (chart.getView().bottom, -50.0f);
    EXPECT_EQ (chart.plotArea(), juce::Rectangle<float> (44, 14, 712, 352));

    for (int i = 0; i < 100; ++i)
        chart.zoomX (0.8f);
    EXPECT_NEAR (chart.getView().fHi / chart.getView().fLo, 1.05f, 1e-4f);
    for (int i = 0; i < 100; ++i)
        chart.zoomX (1.25f);
    EXPECT_FLOAT_EQ (chart.getView().fLo, 10.0f);
    EXPECT_FLOAT_EQ (chart.getView().fHi, 25000.0f);

    for (int i = 0; i < 100; ++i)
        chart.zoomY (0.8f);
    EXPECT_NEAR (chart.getView().top - chart.getView().bottom, 6.0f, 1e-4f);
    for (int i = 0; i < 100; ++i)
        chart.zoomY (1.25f);
    EXPECT_FLOAT_EQ (chart.getView().top, 40.0f);
    EXPECT_FLOAT_EQ (chart.getView().bottom, -140.0f);

    // A wheel event without vertical movement zooms out about the pointer.
    chart.mouseDoubleClick (ChartTest::mouseAt (chart, 400, 200));
    EXPECT_FLOAT_EQ (chart.getView().top, 10.0f);
    chart.mouseWheelMove (ChartTest::mouseAt (chart, 400, 200), ChartTest::wheel (0.0f));
    EXPECT_LT (chart.getView().fLo, 20.0f);
    EXPECT_GT (chart.getView().fHi, 20000.0f);
}

TEST_F (XoverAlignTest, RendersTracesAndBand)
{
    VYRLookAndFeel lnf;
    page.setLookAndFeel (&lnf);
    const auto root = juce::File (VYR_TEST_OUTPUT_DIR);
    auto& chart = page.getChart();
    const auto plot = ChartTest::areaIn (page, chart, chart.plotArea().toNearestInt());
    const auto green = juce::Colour (0xff3ddc97);
    // Chart coordinates of the home view, as the page sees them.
    auto xOf = [&] (float hz) { return (float) plot.getX() + (float) plot.getWidth() * std::log10 (hz / 20.0f) / 3.0f; };
    auto yOf = [&] (float db) { return (float) plot.getY() + (float) plot.getHeight() * (10.0f - db) / 60.0f; };

    auto image = page.createComponentSnapshot (page.getLocalBounds());
    EXPECT_TRUE (UiTest::writePng (image, root, "timing", "xoveralign-empty.png"));
    // Without two channels: the prompt centred on the chart, no curve.
    const auto prompt = ChartTest::inkBounds (image, plot.reduced (2, 40), juce::Colour (0xff09131d));
    EXPECT_NEAR (prompt.getCentreX(), ChartTest::areaIn (page, chart).getCentreX(), 6) << prompt.toString();
    EXPECT_GT (prompt.getWidth(), 250);
    EXPECT_TRUE (ChartTest::boundsOf (image, green, plot, 12).isEmpty());

    list = { lr4 ("Woofer L", false, 2000, 0, 8193, -3.0), lr4 ("Tweeter L", true, 2000, 0.8, 8193) };
    page.refreshMeasurements();
    page.getDelaySlider().setValue (-0.3, juce::sendNotificationSync);
    image = page.createComponentSnapshot (page.getLocalBounds());
    EXPECT_TRUE (UiTest::writePng (image, root, "timing", "xoveralign.png"));

    // The overlap band shaded around the 2 kHz crossover over the whole plot
    // height; A, B and the sum drawn, the sum across the whole plot.
    const auto shade = juce::Colour (0xff09131d).overlaidWith (juce::Colour (0xff1592c8).withAlpha ((juce::uint8) 26));
    const auto band = ChartTest::boundsOf (image, shade, plot, 2);
    EXPECT_LT ((float) band.getX(), xOf (2000.0f)) << band.toString();
    EXPECT_GT ((float) band.getRight(), xOf (2000.0f)) << band.toString();
    EXPECT_GT (band.getHeight(), plot.getHeight() - 4) << band.toString();
    EXPECT_TRUE (ChartTest::curveAcross (image, green, plot, 0.95f));
    for (juce::uint32 c : { 0xff4fd1ffu, 0xffffb547u })
        EXPECT_FALSE (ChartTest::boundsOf (image, juce::Colour (c), plot, 12).isEmpty()) << std::hex << c;

    page.autoAlign();
    image = page.createComponentSnapshot (page.getLocalBounds());
    EXPECT_TRUE (UiTest::writePng (image, root, "timing", "xoveralign-auto.png"));

    // Aligned, the two Linkwitz-Riley halves add in phase: at 2 kHz the sum is
    // 10^(-9/20) + 10^(-6/20) = 0.856, -1.35 dB, where the curve must stand.
    const int x2k = (int) xOf (2000.0f);
    const auto sumAt2k = ChartTest::boundsOf (image, green, plot.withX (x2k).withWidth (1), 12);
    EXPECT_NEAR ((float) sumAt2k.getCentreY(), yOf (20.0f * std::log10 (std::pow (10.0f, -0.45f) + std::pow (10.0f, -0.3f))), 3.0f);
    page.setLookAndFeel (nullptr);
}

TEST (XoverAlignChartTest, ZoomButtonsLeaveTheLegendFree)
{
    // The legend drawn with the zoom buttons hidden: its first swatch and
    // label start right of "Y+" and "Y-".
    XoverAlignChart chart;
    chart.setSize (800, 400);
    XoverAlignChart::Trace a, b;
    a.freqHz = b.freqHz = { 20.0f, 20000.0f };
    a.valueDb = { -40.0f, -40.0f };
    b.valueDb = { -45.0f, -45.0f };
    a.colour = 0xffff00ff;
    b.colour = 0xff00ffff;
    a.label = "A";
    b.label = "B";
    chart.setTraces ({ a, b });

    juce::Rectangle<int> buttons;
    for (auto* child : chart.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child);
            button != nullptr && button->getButtonText().startsWith ("Y"))
        {
            buttons = buttons.isEmpty() ? button->getBounds() : buttons.getUnion (button->getBounds());
            button->setVisible (false);
        }
    ASSERT_FALSE (buttons.isEmpty());

    const auto image = ChartTest::render (chart);
    const auto legendBand = juce::Rectangle<int> (0, 12, 400, 18);
    const auto first = ChartTest::columnsWith (image, juce::Colour (a.colour), 30, legendBand);
    ASSERT_GE (first.getStart(), 0) << "the legend is drawn";
    EXPECT_GE (first.getStart(), buttons.getRight()) << "legend from x " << first.getStart() << ", buttons to " << buttons.getRight();
}
