// The sound meter's chart: view limits, wheel and drag, curves kept by name,
// the spectrogram history and colour scale, and the seven types rendered into
// PNG files under VYR_TEST_OUTPUT_DIR/verify to be looked at.
#include <gtest/gtest.h>

#include "pages/verify/SMChart.h"
#include "tests/support/ChartTestHelpers.h"
#include "tests/support/UiTestSupport.h"
#include "widgets/Fonts.h"
#include "widgets/VYRLookAndFeel.h"

#include <cmath>

namespace
{
// Korean literals go through fromUTF8 because juce::String takes a plain char pointer as ASCII.
juce::String u (const char* s) { return juce::String::fromUTF8 (s); }

// Puts VYRLookAndFeel in place before a test body builds its charts. As a member, lnf exists
// before the constructor body runs and is destroyed after the destructor body, so the default
// pointer is cleared while the object it names is still alive.
struct SMChartTest : ::testing::Test
{
    SMChartTest() { juce::LookAndFeel::setDefaultLookAndFeel (&lnf); }
    ~SMChartTest() override { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }
    VYRLookAndFeel lnf;
};

/** The x pixel of a frequency on a 20 Hz … 20 kHz axis. */
float pixelOf (const SMChart& chart, float hz)
{
    const auto plot = chart.getPlotArea();
    // The plot starts 44 pixels from the left, and 20 Hz to 20 kHz is three decades, hence the
    // division by 3. On a 552 pixel plot 1 kHz gives log10 (50) / 3 = 0.566, so x is about 356.6.
    // The result holds only for the home view, not for a zoomed one.
    return 44.0f + plot.getWidth() * std::log10 (hz / 20.0f) / 3.0f;
}

// Leaves timeTrace at its default, which the chart treats as a frequency curve; impulse curves set
// the flag themselves.
SMChart::Trace frequencyTrace (std::vector<float> values, juce::uint32 colour = 0xffff0000)
{
    SMChart::Trace t;
    t.values = std::move (values);
    t.colour = colour;
    return t;
}
} // namespace

TEST_F (SMChartTest, TypesAndHomeViews)
{
    SMChart chart (SMChartType::Phase);
    EXPECT_EQ (chart.typeBox.getNumItems(), 7);
    // Combo box ids start at 1 and the enum at 0, so Phase, value 2, is id 3. getItemText counts
    // from 0 again, so index 6 is the seventh entry.
    EXPECT_EQ (chart.typeBox.getSelectedId(), 3);
    EXPECT_EQ (chart.typeBox.getItemText (6), u ("스펙트로그램"));

    chart.setTrace ("a", frequencyTrace ({ 1, 2, 3 }));
    // The synchronous notification makes the type change happen inside this call; an asynchronous
    // one would leave the old type in place for the checks below.
    chart.typeBox.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (chart.getType(), SMChartType::Impulse);
    const auto v = chart.getView();
    EXPECT_FLOAT_EQ (v.x0, -5.0f);
    EXPECT_FLOAT_EQ (v.x1, 80.0f);
    EXPECT_FLOAT_EQ (v.y0, -1.2f);
    EXPECT_EQ (chart.getTraces().size(), 1u) << "a type change keeps the curves";

    EXPECT_FLOAT_EQ (SMChart::defaultView (SMChartType::Spectrogram).y0, -90.0f);
    EXPECT_FLOAT_EQ (SMChart::defaultView (SMChartType::GroupDelay).y1, 20.0f);
}

TEST_F (SMChartTest, WheelZoomsAboutThePointer)
{
    SMChart chart (SMChartType::Magnitude);
    chart.setSize (600, 300);
    const float x = pixelOf (chart, 1000.0f);

    // In the header the wheel and a double-click do nothing.
    chart.mouseWheelMove (ChartTest::mouseAt (chart, x, 20.0f), ChartTest::wheel (1.0f));
    EXPECT_FLOAT_EQ (chart.getView().x0, 20.0f);

    chart.mouseWheelMove (ChartTest::mouseAt (chart, x, 100.0f), ChartTest::wheel (1.0f));
    auto v = chart.getView();
    // On the log axis each side's distance from the pointer shrinks to about 0.82 of itself. To
    // the left ln (1000 / 20) = 3.912 becomes 3.208, which puts x0 at 1000 / e^3.208, about 40.4
    // Hz; to the right ln 20 = 2.996 becomes 2.456, about 11664 Hz.
    EXPECT_NEAR (v.x0, 40.4f, 0.1f);
    EXPECT_NEAR (v.x1, 11664.0f, 10.0f);
    // Turns the pointer's pixel back into a frequency through the new view: the fraction 0.566 of
    // the plot width is the exponent applied to x1 / x0.
    EXPECT_NEAR (v.x0 * std::pow (v.x1 / v.x0, (x - 44.0f) / 552.0f), 1000.0f, 0.5f) << "1 kHz stays under the pointer";

    chart.mouseDoubleClick (ChartTest::mouseAt (chart, x, 10.0f));
    EXPECT_NEAR (chart.getView().x0, 40.4f, 0.1f);
    chart.mouseDoubleClick (ChartTest::mouseAt (chart, x, 100.0f));
    EXPECT_FLOAT_EQ (chart.getView().x0, 20.0f);
    EXPECT_FLOAT_EQ (chart.getView().x1, 20000.0f);

    // Impulse: the time axis about the pointer, linear.
    SMChart impulse (SMChartType::Impulse);
    impulse.setSize (600, 300);
    impulse.mouseWheelMove (ChartTest::mouseAt (impulse, 44.0f + 552.0f * 0.5f, 100.0f), ChartTest::wheel (-1.0f));
    v = impulse.getView();
    // The pointer is at the middle of -5 to 80 ms, which is 37.5 with 42.5 on either side. One
    // step out stretches each side by 1.22 to 51.85, giving -14.35 and 89.35 ms.
    EXPECT_NEAR (v.x0, 37.5f - 42.5f * 1.22f, 1e-3f);
    EXPECT_NEAR (v.x1, 37.5f + 42.5f * 1.22f, 1e-3f);
}

TEST_F (SMChartTest, ViewLimitsHold)
{
    // Coherence: zooming in on the value axis never goes below a span of 0.1,
    // zooming out never above 1.05.
    SMChart chart (SMChartType::Coherence);
    chart.setSize (600, 300);
    // Thirty factors of 0.8 multiply to about 0.001, far past the limit, so the check below meets
    // the clamp and not merely a small zoom.
    for (int i = 0; i < 30; ++i)
        chart.zoomY (0.8f);
    auto v = chart.getView();
    // The slack of 1e-5 covers float rounding when the span is taken as the difference of two
    // stored ends.
    EXPECT_GE (v.y1 - v.y0, 0.1f - 1e-5f);
    for (int i = 0; i < 30; ++i)
        chart.mouseWheelMove (ChartTest::mouseAt (chart, 300.0f, 200.0f, juce::ModifierKeys::ctrlModifier),
                              ChartTest::wheel (-1.0f));
    v = chart.getView();
    EXPECT_LE (v.y1, 1.05f);
    EXPECT_GE (v.y0, -0.05f);

    // Frequency: never below 10 Hz or above 25 kHz, at least 5 % wide.
    for (int i = 0; i < 30; ++i)
        chart.zoomX (1.25f);
    v = chart.getView();
    EXPECT_GE (v.x0, 10.0f);
    EXPECT_LE (v.x1, 25000.0f);
    for (int i = 0; i < 60; ++i)
        chart.zoomX (0.8f);
    v = chart.getView();
    EXPECT_GE (v.x1 / v.x0, 1.05f * 0.9999f);

    // Dragging right by a whole plot width moves a log view by its ratio.
    chart.setView (SMChart::defaultView (SMChartType::Coherence));
    chart.mouseDown (ChartTest::mouseAt (chart, 100.0f, 100.0f));
    // The last argument repeats the press position, so the drag is 184 pixels, a third of the plot
    // and thus one decade. The upper end goes from 20 kHz to 2 kHz, while the lower end stops at
    // 10 Hz: the ends are limited separately, so the view's ratio shrinks here.
    chart.mouseDrag (ChartTest::mouseAt (chart, 100.0f + 552.0f / 3.0f, 100.0f, {}, { 100.0f, 100.0f }));
    v = chart.getView();
    EXPECT_NEAR (v.x0, 10.0f, 1e-3f) << "held at the lower limit";
    EXPECT_NEAR (v.x1, 2000.0f, 1.0f);
}

TEST_F (SMChartTest, CurvesAreKeptByName)
{
    SMChart chart (SMChartType::Magnitude);
    chart.setTrace ("a", frequencyTrace ({ 1, 2 }));
    chart.setTrace ("b", frequencyTrace ({ 3, 4 }));

    chart.renameTrace ("a", "b");   // the new name is taken: nothing moves
    EXPECT_EQ (chart.getTraces().at ("a").values[0], 1.0f);
    chart.renameTrace ("a", "c");
    ASSERT_EQ (chart.getTraces().count ("c"), 1u);
    // The name is held twice, as the map key and inside the trace, and a rename has to change
    // both.
    EXPECT_EQ (chart.getTraces().at ("c").name, "c");
    EXPECT_EQ (chart.getTraces().count ("a"), 0u);

    chart.setTraceColour ("c", 0xff00ff00);
    chart.setTraceVisible ("c", false);
    // An unknown name must not create a curve. The final count would show it: with "c" removed,
    // only "b" may be left.
    chart.setTraceColour ("missing", 0xff00ff00);
    EXPECT_EQ (chart.getTraces().at ("c").colour, 0xff00ff00u);
    EXPECT_FALSE (chart.getTraces().at ("c").visible);
    chart.removeTrace ("c");
    EXPECT_EQ (chart.getTraces().size(), 1u);
}

TEST_F (SMChartTest, SpectrogramColourScale)
{
    struct Case { float x; juce::uint32 argb; };
    // Inputs outside 0 to 1 are held at the ends, so -1 gives the colour of 0. Between 0.48 and
    // 0.5 red goes from 0 to 25 and green from 200 to 202. The comparison is exact, so a change in
    // how the blend is rounded shows up here.
    for (auto c : { Case { 0.5f, 0xff19ca00 }, Case { 0.05f, 0xff00006e }, Case { 0.9f, 0xffff1000 },
                    Case { -1.0f, 0xff000028 }, Case { 0.0f, 0xff000028 }, Case { 2.0f, 0xffffffff },
                    Case { 0.48f, 0xff00c800 } })
        EXPECT_EQ (spectrogramColour (c.x).getARGB(), c.argb) << c.x;
}

TEST_F (SMChartTest, SpectrogramHistoryAndBins)
{
    SMChart chart (SMChartType::Spectrogram);
    for (int i = 0; i < 600; ++i)
        chart.pushSpectrogramColumn (std::vector<float> (8193, (float) -i), 48000.0);
    const auto& history = chart.getSpectrogramHistory();
    ASSERT_EQ (history.size(), 512u);
    // The front is the oldest column. Of 600 pushed, 512 stay, so columns 0 to 87 are gone and the
    // first one left holds -88.
    EXPECT_EQ (history.front()[0], -88.0f);
    // Levels are floored at -120 on the way in, so the last column's -599 is stored as -120.
    EXPECT_EQ (history.back()[0], -599.0f < -120.0f ? -120.0f : -599.0f);
    EXPECT_EQ (history.back().size(), 239u);

    // The bins follow the real rate: a peak in the bin of 1 kHz at 96 kHz
    // lands on the point that covers 1 kHz.
    SMChart fast (SMChartType::Spectrogram);
    std::vector<float> spectrum (8193, -100.0f);
    // At 96 kHz the 8192 steps cover 48 kHz, 5.86 Hz each, so 1 kHz falls in bin 171. Read as a 48
    // kHz spectrum, that bin would mean about 501 Hz and land near point 111 instead of 135.
    spectrum[(size_t) std::lround (1000.0 / (48000.0 / 8192))] = -3.0f;
    fast.pushSpectrogramColumn (spectrum, 96000.0);
    const int point = (int) (239 * std::log (1000.0 / 20.0) / std::log (1000.0));
    const auto& column = fast.getSpectrogramHistory().back();
    // The peak keeps its full level when bins are gathered into points; averaging it with its -100
    // neighbours would lower it.
    EXPECT_EQ (*std::max_element (column.begin(), column.end()), -3.0f);
    // Bin and point edges do not coincide, so the peak may fall one point to either side.
    EXPECT_TRUE (column[(size_t) point] == -3.0f || column[(size_t) point - 1] == -3.0f
                 || column[(size_t) point + 1] == -3.0f);
}

TEST_F (SMChartTest, ImpulseMarkerAgainstAReference)
{
    // A curve whose delay is 2 ms above the reference time: its peak is drawn
    // at +2 ms with an amber marker.
    SMChart chart (SMChartType::Impulse);
    chart.setSize (600, 300);
    SMChart::Trace t;
    t.values.assign (4800, 0.0f);
    t.values[240] = 1.0f;
    t.peakIndex = 240.0f;
    t.delayMs = 12.0f;
    t.timeTrace = true;
    t.colour = 0xff34d399;
    chart.setTrace ("s", t);
    chart.setReferenceTime (10.0f);

    const auto image = ChartTest::render (chart);
    // The delay of 12 ms less the reference of 10 ms is 2 ms, which is 7 ms into a view 85 ms
    // wide: x is about 89. The peak of 1.0 lies 2.2 above the bottom of a 2.4 high view, so y is
    // about 47.
    const float markerX = 44.0f + 552.0f * (2.0f + 5.0f) / 85.0f;
    const float markerY = 26.0f + 256.0f - 256.0f * (1.0f + 1.2f) / 2.4f;
    EXPECT_TRUE (ChartTest::near (image.getPixelAt ((int) markerX, (int) markerY), juce::Colour (0xfffbbf24), 30));
}

TEST_F (SMChartTest, RendersTheSevenTypes)
{
    const int bins = 8193;
    std::vector<float> mag ((size_t) bins), phase ((size_t) bins), coh ((size_t) bins), gd ((size_t) bins),
        spec ((size_t) bins);
    for (int k = 0; k < bins; ++k)
    {
        // Bin 0 would be 0 Hz, whose logarithm is not finite, so it is raised to 1 Hz.
        const double f = std::max (1.0, k * 24000.0 / (bins - 1));
        mag[(size_t) k] = (float) (-6.0 * std::exp (-std::pow (std::log2 (f / 80.0), 2.0)) + 3.0 * std::sin (std::log (f)));
        // The phase of a 0.4 ms delay, wrapped to within 180 degrees either way: 2 kHz gives -288,
        // stored as 72.
        phase[(size_t) k] = (float) std::remainder (-360.0 * f * 0.0004, 360.0);
        coh[(size_t) k] = (float) (0.97 - 0.4 * std::exp (-f / 60.0));
        gd[(size_t) k] = (float) (0.4 + 6.0 * std::exp (-f / 200.0));
        spec[(size_t) k] = (float) (-35.0 - 10.0 * std::log10 (f / 1000.0));
    }
    std::vector<float> imp (720, 0.0f);
    for (size_t i = 0; i < imp.size(); ++i)
        imp[i] = i < 240 ? 0.0f : (float) (std::exp (-(double) (i - 240) / 40.0) * std::cos ((double) (i - 240) * 0.7));

    // The order must follow SMChartType, because the loop index is cast to the type and also picks
    // the file name.
    const char* names[] = { "impulse", "magnitude", "phase", "coherence", "groupdelay", "spectrum", "spectrogram" };
    for (int type = 0; type < 7; ++type)
    {
        SMChart chart ((SMChartType) type);
        chart.setBounds (0, 0, 1126, 208);
        SMChart::Trace live;
        live.timeTrace = type == 0;
        live.values = type == 0 ? imp : type == 2 ? phase : type == 3 ? coh : type == 4 ? gd : type == 5 ? spec : mag;
        live.delayMs = 4.2f;
        live.peakIndex = 240.0f;
        chart.setLiveTrace (live);
        SMChart::Trace saved = live;
        saved.colour = 0xfffbbf24;
        // Moves the saved curve off the live one so that both can be seen. Phase is wrapped again
        // after the shift, and coherence is scaled, not lowered, so it stays between 0 and 1.
        for (auto& v : saved.values)
            v = type == 0 ? v * 0.8f : type == 2 ? (float) std::remainder (v + 30.0f, 360.0f) : type == 3 ? v * 0.9f : v - 3.0f;
        saved.delayMs = 5.0f;
        chart.setTrace (u ("저장 1"), saved);
        if (type == 6)
            for (int c = 0; c < 300; ++c)
            {
                std::vector<float> col (spec);
                for (auto& v : col)
                    v += (float) (8.0 * std::sin (c * 0.05));
                chart.pushSpectrogramColumn (col, 48000.0);
            }

        const auto image = ChartTest::render (chart);
        ASSERT_TRUE (UiTest::writePng (image, juce::File (VYR_TEST_OUTPUT_DIR), "verify",
                                       juce::String ("smchart-") + names[type] + ".png"));
        const auto plot = chart.getPlotArea().reduced (2);
        const int liveCount = ChartTest::countPixels (image, [] (juce::Colour c) {
            return ChartTest::near (c, juce::Colour (0xff4fc3f7), 20); }, plot);
        // Curves are not drawn over a spectrogram, so there are no live pixels to count.
        if (type != 6)
        {
            EXPECT_GT (liveCount, 300) << names[type];
        }
    }

    for (auto* s : { "임펄스", "스펙트로그램  --  측정을 시작하세요", "휠: 확대  Ctrl+휠: Y  끌기: 이동  더블클릭: 초기화" })
        for (auto c : u (s))
            EXPECT_TRUE (Fonts::canDraw (juce::Font (12.0f), c)) << s;
}

TEST_F (SMChartTest, DrawsOnlyTheCurvesOfItsKindAfterEveryTypeChange)
{
    // A live frequency curve (the microphone spectrum), a saved frequency
    // curve in red and a saved impulse in green, held through every type
    // change: a frequency curve has no place on the time axis and an impulse
    // none on a frequency axis.
    SMChart chart (SMChartType::Spectrum);
    chart.setBounds (0, 0, 700, 260);
    // The trace asks for red, yet the live curve is looked for in 4fc3f7 below: the chart paints
    // it in its own colour, which keeps it apart from the red saved curve.
    chart.setLiveTrace (frequencyTrace (std::vector<float> (2049, 0.5f)));
    chart.setTrace ("freq", frequencyTrace (std::vector<float> (2049, 0.5f), 0xffff0000));
    SMChart::Trace impulse;
    impulse.values.assign (4800, 0.0f);
    // A plateau of 960 samples, 20 ms at 48 kHz, gives the green curve enough pixels to pass the
    // count of 50.
    for (size_t i = 240; i < 1200; ++i)
        impulse.values[i] = 0.5f;
    impulse.peakIndex = 240.0f;
    impulse.delayMs = 5.0f;
    impulse.timeTrace = true;
    impulse.colour = 0xff00ff00;
    chart.setTrace ("time", impulse);

    auto count = [] (const juce::Image& image, juce::Rectangle<int> area, auto match)
    {
        return ChartTest::countPixels (image, match, area);
    };
    auto red = [] (juce::Colour c) { return c.getRed() > 150 && c.getGreen() < 80 && c.getBlue() < 80; };
    auto green = [] (juce::Colour c) { return c.getGreen() > 150 && c.getRed() < 80 && c.getBlue() < 80; };
    auto live = [] (juce::Colour c) { return ChartTest::near (c, juce::Colour (0xff4fc3f7), 20); };

    // Every type after every other one (ids 1 … 7, then back down).
    for (int id : { 1, 2, 3, 4, 5, 6, 7, 1, 7, 2, 1, 6, 1, 3, 5, 4, 1 })
    {
        chart.typeBox.setSelectedId (id, juce::sendNotificationSync);
        const auto plot = chart.getPlotArea().reduced (2);
        const bool impulseChart = id == 1, spectrogram = id == 7;

        // The live curve lies on the saved one: each is looked for alone.
        chart.setShowLive (false);
        const auto saved = ChartTest::render (chart);
        // Comparing two booleans checks both directions: the curve has to appear on its own charts
        // and be absent from the others.
        EXPECT_EQ (count (saved, plot, red) > 50, ! impulseChart && ! spectrogram) << "type id " << id;
        EXPECT_EQ (count (saved, plot, green) > 50, impulseChart) << "type id " << id;

        chart.setShowLive (true);
        chart.setTraceVisible ("freq", false);
        EXPECT_EQ (count (ChartTest::render (chart), plot, live) > 50, ! impulseChart && ! spectrogram) << "type id " << id;
        // Shown again for the next pass, whose search for red depends on it.
        chart.setTraceVisible ("freq", true);
    }
}
