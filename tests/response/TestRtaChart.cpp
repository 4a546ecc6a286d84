#include <gtest/gtest.h>

#include "pages/response/RtaChart.h"
#include "pages/response/SpectrogramStrip.h"
#include "widgets/VYRLookAndFeel.h"

#include <cmath>

namespace
{
struct ChartTest : ::testing::Test
{
    ChartTest() { juce::LookAndFeel::setDefaultLookAndFeel (&lnf); chart.setSize (818, 470); }
    ~ChartTest() override { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }

    juce::Image render()
    {
        juce::Image image (juce::Image::ARGB, chart.getWidth(), chart.getHeight(), true);
        juce::Graphics g (image);
        chart.paintEntireComponent (g, true);
        return image;
    }

    VYRLookAndFeel lnf;
    RtaChart chart;
};

bool isTraceBlue (juce::Colour c) { return c.getBlue() > 200 && c.getGreen() > 170 && c.getRed() < 140; }
} // namespace

TEST_F (ChartTest, ShiftWheelZoomsLevelsDownToSixDb)
{
    chart.setDbRange (-10.0f, 0.0f);
    const juce::Point<int> p (300, 200);
    const float expected[] = { 8.5f, 7.225f, 6.14125f };
    for (float span : expected)
    {
        chart.wheelAt (p, true, true);
        EXPECT_NEAR (chart.viewDbMax - chart.viewDbMin, span, 1.0e-4f);
    }
    const float mid = chart.dbAtY ((float) p.y);
    const float wouldMax = mid + (chart.viewDbMax - mid) * 0.85f, wouldMin = mid - (mid - chart.viewDbMin) * 0.85f;
    chart.wheelAt (p, true, true);
    EXPECT_FLOAT_EQ (chart.viewDbMax - chart.viewDbMin, 6.0f);
    EXPECT_NEAR ((chart.viewDbMax + chart.viewDbMin) * 0.5f, (wouldMax + wouldMin) * 0.5f, 1.0e-4f);

    // A delta of 0 or below zooms out.
    chart.wheelAt (p, false, true);
    EXPECT_NEAR (chart.viewDbMax - chart.viewDbMin, 6.0f / 0.85f, 1.0e-4f);
}

TEST_F (ChartTest, FrequencyZoomPanAndHome)
{
    // Zooming in stops before the view would shrink to 0.15 decade.
    const juce::Point<int> centre (400, 200);
    for (int i = 0; i < 40; ++i)
        chart.wheelAt (centre, true, false);
    const float decades = std::log10 (chart.viewFMax) - std::log10 (chart.viewFMin);
    EXPECT_GT (decades, 0.15f);
    EXPECT_LT (decades * 0.85f, 0.15f + 1.0e-4f);

    // Dragging far to the left stops at 20 kHz; the span stays.
    chart.pressAt();
    chart.dragBy (-100000, 0);
    EXPECT_NEAR (chart.viewFMax, 20000.0f, 1.0f);
    EXPECT_NEAR (std::log10 (chart.viewFMax) - std::log10 (chart.viewFMin), decades, 1.0e-4f);

    // A new dB range keeps the frequency view; the home view restores both.
    const float fMin = chart.viewFMin;
    chart.setDbRange (-60.0f, 10.0f);
    EXPECT_EQ (chart.viewFMin, fMin);
    chart.pressAt();
    chart.dragBy (0, 50);
    chart.resetView();
    EXPECT_EQ (chart.viewDbMin, -60.0f);
    EXPECT_EQ (chart.viewDbMax, 10.0f);
    EXPECT_EQ (chart.viewFMin, 20.0f);
    EXPECT_EQ (chart.viewFMax, 20000.0f);
}

TEST_F (ChartTest, MouseOnAPlotOfNoSizeLeavesTheViewAlone)
{
    // The chart is too small for a plot: the steps would divide by zero.
    for (auto size : { juce::Point<int> (60, 400), juce::Point<int> (600, 60), juce::Point<int> (0, 0) })
    {
        chart.setSize (size.x, size.y);
        chart.pressAt();
        chart.dragBy (-30, 25);
        chart.wheelAt ({ 10, 10 }, true, false);
        chart.wheelAt ({ 10, 10 }, true, true);
        EXPECT_EQ (chart.viewFMin, 20.0f);
        EXPECT_EQ (chart.viewFMax, 20000.0f);
        EXPECT_EQ (chart.viewDbMin, -90.0f);
        EXPECT_EQ (chart.viewDbMax, 15.0f);
        render();
    }
}

TEST_F (ChartTest, OnlyTracesOfTheGridLengthAreDrawn)
{
    const juce::Point<int> probe ((int) chart.xForFrequency (1000.0f), (int) std::round (chart.yForDb (-20.0f)));
    for (size_t n : { 479u, 481u, 480u })
    {
        chart.setCurrent (std::vector<float> (n, -20.0f));
        EXPECT_EQ (chart.displayed.size(), n);
        EXPECT_EQ (isTraceBlue (render().getPixelAt (probe.x, probe.y)), n == 480) << n;
    }

    // An empty live trace drops the trace; the peak hold stays.
    chart.setPeakHold (true);
    chart.setCurrent (std::vector<float> (480, -20.0f));
    chart.setCurrent ({});
    EXPECT_TRUE (chart.displayed.empty());
    EXPECT_EQ (chart.peak.size(), 480u);
    EXPECT_FALSE (isTraceBlue (render().getPixelAt (probe.x, probe.y)));
}

TEST_F (ChartTest, LegendNamesTheLayersShown)
{
    // The legend's swatches lie on one row above the plot; each layer's
    // colour is there exactly while the layer is shown.
    auto swatches = [this]
    {
        const auto image = render();
        std::vector<juce::uint32> seen;
        for (juce::uint32 colour : { VYRLookAndFeel::highlight, VYRLookAndFeel::good, VYRLookAndFeel::notice, 0xff8c6bffu })
            for (int x = (int) RtaChart::plotLeft; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, 20).getARGB() == colour)
                {
                    seen.push_back (colour);
                    break;
                }
        return seen;
    };
    using V = std::vector<juce::uint32>;
    const std::vector<float> trace (RtaChart::gridSize, -30.0f);

    EXPECT_EQ (swatches(), V {});
    chart.setCurrent (trace);
    chart.setTarget (trace);
    EXPECT_EQ (swatches(), (V { VYRLookAndFeel::highlight, VYRLookAndFeel::notice }));
    chart.setAverage (trace);
    chart.setSnapshot (0, trace);
    EXPECT_EQ (swatches(), (V { VYRLookAndFeel::highlight, VYRLookAndFeel::good, VYRLookAndFeel::notice, 0xff8c6bffu }));
    chart.setShowTarget (false);
    chart.setCurrent ({});
    EXPECT_EQ (swatches(), (V { VYRLookAndFeel::good, 0xff8c6bffu }));
}

TEST_F (ChartTest, PeakHoldLiftsAtOnceAndFallsThreeDbPerSecond)
{
    chart.setPeakHold (true);
    chart.setCurrent (std::vector<float> (480, -20.0f));
    chart.setCurrent (std::vector<float> (480, -40.0f));
    EXPECT_EQ (chart.peak[5], -20.0f);
    EXPECT_EQ (chart.displayed[5], -40.0f);   // hidden chart: no easing

    EXPECT_TRUE (chart.advanceAnimation (1.0));
    EXPECT_FLOAT_EQ (chart.peak[5], -23.0f);
    for (int i = 0; i < 10; ++i)
        chart.advanceAnimation (1.0);
    EXPECT_EQ (chart.peak[5], -40.0f);
    EXPECT_FALSE (chart.advanceAnimation (1.0 / 60.0));

    chart.setCurrent (std::vector<float> (480, -10.0f));
    EXPECT_EQ (chart.peak[5], -10.0f);
    chart.setPeakHold (false);
    EXPECT_TRUE (chart.peak.empty());
}

TEST (SpectrogramStripTest, ColumnsRowsAndReference)
{
    SpectrogramStrip strip;
    EXPECT_EQ (strip.image.getWidth(), 240);
    EXPECT_EQ (strip.image.getHeight(), 96);

    strip.pushColumn ({});
    strip.pushColumn ({ -3.0f });
    EXPECT_EQ (strip.columnCount, 0);
    EXPECT_EQ (strip.referenceDb, -200.0f);

    // Two values: rows 0 … 47 from the second, 48 … 95 from the first.
    for (int r = 0; r < 96; ++r)
        EXPECT_EQ (SpectrogramStrip::rowIndex (r, 2), r < 48 ? 1 : 0) << r;
    // 480 values: row r from round((1 − r/95) · 479).
    EXPECT_EQ (SpectrogramStrip::rowIndex (0, 480), 479);
    EXPECT_EQ (SpectrogramStrip::rowIndex (95, 480), 0);
    for (int r = 0; r < 96; ++r)
        EXPECT_EQ (SpectrogramStrip::rowIndex (r, 480), (int) std::lround ((1.0 - r / 95.0) * 479.0)) << r;

    // The first column sets the reference to its own maximum: its loudest value is t = 1.
    strip.pushColumn ({ -50.0f, -10.0f });
    EXPECT_EQ (strip.columnCount, 1);
    EXPECT_EQ (strip.referenceDb, -10.0f);
    EXPECT_EQ (strip.image.getPixelAt (239, 0), SpectrogramStrip::colourFor (1.0f));
    EXPECT_EQ (strip.image.getPixelAt (239, 95), SpectrogramStrip::colourFor (0.0f));   // 40 dB below

    // A quieter column is drawn against the falling reference.
    strip.pushColumn (std::vector<float> (480, -40.0f));
    EXPECT_FLOAT_EQ (strip.referenceDb, -10.2f);
    EXPECT_EQ (strip.image.getPixelAt (239, 30), SpectrogramStrip::colourFor ((-40.0f - (-10.2f - 40.0f)) / 40.0f));
    EXPECT_EQ (strip.image.getPixelAt (238, 0), SpectrogramStrip::colourFor (1.0f));   // scrolled left

    // The reference stops at the quieter column's maximum after 150 columns.
    for (int i = 1; i < 200; ++i)
        strip.pushColumn (std::vector<float> (480, -40.0f));
    EXPECT_EQ (strip.referenceDb, -40.0f);
    EXPECT_EQ (strip.image.getPixelAt (239, 50), SpectrogramStrip::colourFor (1.0f));

    // The colour map's ends.
    const auto low = SpectrogramStrip::colourFor (-1.0f), high = SpectrogramStrip::colourFor (2.0f);
    EXPECT_NEAR (low.getHue() * 360.0f, 200.0f, 3.0f);   // 8-bit channels at lightness 0.06
    EXPECT_NEAR (high.getHue() * 360.0f, 35.0f, 1.0f);
    EXPECT_LT (low.getBrightness(), 0.15f);
    EXPECT_EQ (low.getAlpha(), 255);

    // Resizing only stretches the picture.
    strip.setSize (900, 150);
    EXPECT_EQ (strip.image.getWidth(), 240);
}

TEST_F (ChartTest, MarkerLabelStaysInsideThePlotAndHidesOutsideTheView)
{
    auto orangeColumns = [] (const juce::Image& image, int y0, int y1)
    {
        juce::Range<int> found;
        bool any = false;
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto c = image.getPixelAt (x, y);
                if (c.getRed() > 200 && c.getGreen() > 120 && c.getGreen() < 190 && c.getBlue() < 110)
                {
                    found = any ? found.getUnionWith (juce::Range<int> (x, x + 1)) : juce::Range<int> (x, x + 1);
                    any = true;
                }
            }
        return found;
    };

    RtaChart::Marker m;
    m.visible = true;
    m.freqHz = 15000.0f;
    m.levelDb = -20.0f;
    m.text = "15 kHz +4.0 dB";
    m.colour = 0xffff9f43;
    chart.setMarker (m);
    const float mx = chart.xForFrequency (15000.0f);
    const auto near = orangeColumns (render(), 40, chart.getHeight() - 30);
    ASSERT_FALSE (near.isEmpty());
    EXPECT_LT (near.getStart(), (int) mx - 30);          // the label went to the left of the circle
    EXPECT_LE (near.getEnd(), (int) mx + 9);

    // Zoomed to 100 Hz … 1 kHz the marker is outside the view: not drawn.
    chart.viewFMin = 100.0f;
    chart.viewFMax = 1000.0f;
    EXPECT_TRUE (orangeColumns (render(), 40, chart.getHeight() - 30).isEmpty());
}

TEST_F (ChartTest, LevelNumbersKeepApartOnALowChart)
{
    // The chart of the RTA page at its smallest (page 956 x 418 in AUTO mode):
    // the level numbers are spaced by at least their 16 px boxes.
    chart.setSize (622, 110);
    const auto image = render();
    std::vector<juce::Range<int>> numbers;
    for (int y = 0; y < image.getHeight(); ++y)
    {
        bool ink = false;
        for (int x = 6; x < 50 && ! ink; ++x)
        {
            const auto c = image.getPixelAt (x, y);
            ink = std::abs ((int) c.getRed() - 0x6f) < 40 && std::abs ((int) c.getGreen() - 0x80) < 40
                  && std::abs ((int) c.getBlue() - 0x94) < 40 && c.getBlue() > 90;
        }
        if (! ink)
            continue;
        if (! numbers.empty() && numbers.back().getEnd() >= y - 1)
            numbers.back().setEnd (y + 1);
        else
            numbers.push_back ({ y, y + 1 });
    }
    ASSERT_GE (numbers.size(), 2u);
    for (size_t i = 0; i < numbers.size(); ++i)
    {
        EXPECT_LE (numbers[i].getLength(), 13) << "one line of digits at " << numbers[i].getStart();
        if (i > 0)
        {
            EXPECT_GE (numbers[i].getStart() - numbers[i - 1].getStart(), 16);
        }
    }
}
