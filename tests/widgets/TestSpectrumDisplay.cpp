#include <gtest/gtest.h>

#include "widgets/SpectrumDisplay.h"
#include "widgets/VYRLookAndFeel.h"
#include "tests/support/ChartTestHelpers.h"

#include <cmath>
#include <cstring>
#include <functional>

using ChartTest::mouseAt;
using ChartTest::wheel;

namespace
{
// Reference numbers below were computed with /usr/bin/python3 from the
// chart's geometry for a 1296 x 682 chart: plot (52, 10, 1192, 634), bottom
// 644; x = 52 + (log10 f - log10 lo) / (log10 hi - log10 lo) * 1192 and
// y = 644 - (v - minDb) / (maxDb - minDb) * 634.
struct Chart : ::testing::Test
{
    Chart() { chart.setSize (1296, 682); }
    SpectrumDisplay chart;
};

constexpr float tol = 1.0e-3f;
} // namespace

TEST_F (Chart, HomeViewMapsFrequencyAndLevel)
{
    EXPECT_EQ (chart.getPlotArea(), juce::Rectangle<int> (52, 10, 1192, 634));
    EXPECT_FLOAT_EQ (chart.minHz, 20.0f);
    EXPECT_FLOAT_EQ (chart.maxHz, 20000.0f);
    EXPECT_FLOAT_EQ (chart.minDb, -90.0f);
    EXPECT_FLOAT_EQ (chart.maxDb, 15.0f);

    EXPECT_NEAR (chart.frequencyToX (20.0f), 52.0f, tol);
    EXPECT_NEAR (chart.frequencyToX (20000.0f), 1244.0f, 2.0e-3f);
    EXPECT_NEAR (chart.frequencyToX (1000.0f), 727.05742f, 2.0e-3f);
    EXPECT_NEAR (chart.frequencyToX (100.0f), 329.72408f, 2.0e-3f);
    EXPECT_FLOAT_EQ (chart.frequencyToX (0.0f), 52.0f);
    EXPECT_FLOAT_EQ (chart.frequencyToX (-5.0f), 52.0f);
    EXPECT_NEAR (chart.dbToY (0.0f), 100.571429f, tol);
    EXPECT_NEAR (chart.dbToY (-40.0f), 342.095238f, tol);
    EXPECT_NEAR (chart.dbToY (-90.0f), 644.0f, tol);
    EXPECT_NEAR (chart.dbToY (15.0f), 10.0f, tol);

    // The inverse mappings give back what went in.
    for (float f : { 20.0f, 63.0f, 1000.0f, 12500.0f })
        EXPECT_NEAR (chart.xToFrequency (chart.frequencyToX (f)) / f, 1.0f, 1.0e-4f);
    for (float v : { -90.0f, -33.3f, 0.0f, 15.0f })
        EXPECT_NEAR (chart.yToDb (chart.dbToY (v)), v, 1.0e-3f);
}

TEST_F (Chart, ZoomButtonsScaleTheViewAndStopAtTheLimits)
{
    chart.zoomX (0.8f);
    EXPECT_NEAR (chart.minHz, 39.905246f, 1.0e-3f);
    EXPECT_NEAR (chart.maxHz, 10023.7447f, 0.05f);
    EXPECT_NEAR (chart.frequencyToX (1000.0f), 746.82177f, 0.01f);

    chart.zoomY (0.8f); // around -37.5 dB: half span 52.5 * 0.8 = 42
    EXPECT_NEAR (chart.minDb, -79.5f, tol);
    EXPECT_NEAR (chart.maxDb, 4.5f, tol);

    // The buttons reach the same routines.
    chart.mouseDoubleClick (mouseAt (chart, 600, 300));
    chart.zoom.xMinus.onClick();
    EXPECT_FLOAT_EQ (chart.minHz, 15.0f); // 8.43 Hz would be asked for
    EXPECT_FLOAT_EQ (chart.maxHz, 25000.0f); // 47427 Hz would be asked for

    for (int i = 0; i < 30; ++i)
    {
        chart.zoom.xMinus.onClick();
        chart.zoom.yMinus.onClick();
    }
    EXPECT_FLOAT_EQ (chart.minHz, 15.0f);
    EXPECT_FLOAT_EQ (chart.maxHz, 25000.0f);
    EXPECT_FLOAT_EQ (chart.minDb, -200.0f);
    EXPECT_FLOAT_EQ (chart.maxDb, 30.0f);
}

TEST_F (Chart, DragPansBothAxesAndDoubleClickGoesHome)
{
    chart.mouseDown (mouseAt (chart, 600, 300));
    chart.mouseDrag (mouseAt (chart, 580, 350, {}, { 600, 300 }));

    EXPECT_NEAR (chart.minHz, 22.457715f, 1.0e-3f);
    EXPECT_NEAR (chart.maxHz, 22457.715f, 0.5f);
    EXPECT_NEAR (chart.minDb, -81.719243f, tol);
    EXPECT_NEAR (chart.maxDb, 23.280757f, tol);
    EXPECT_NEAR (chart.frequencyToX (1000.0f), 707.05742f, 0.01f);
    EXPECT_NEAR (chart.dbToY (0.0f), 150.571429f, 0.01f);
    EXPECT_NEAR (chart.xToFrequency (600.0f), 537.72496f, 0.01f);
    EXPECT_NEAR (chart.yToDb (300.0f), -24.747634f, 1.0e-3f);

    // Dragging right past 15 Hz: the low edge stops, the high edge moves on.
    chart.mouseDown (mouseAt (chart, 600, 300));
    chart.mouseDoubleClick (mouseAt (chart, 600, 300));
    chart.mouseDown (mouseAt (chart, 600, 300));
    chart.mouseDrag (mouseAt (chart, 700, 300, {}, { 600, 300 }));
    EXPECT_FLOAT_EQ (chart.minHz, 15.0f);
    EXPECT_NEAR (chart.maxHz, 11203.459f, 0.5f);

    chart.setDbRange (-20.0f, 20.0f);
    chart.zoomX (0.8f);
    chart.zoomY (1.25f);
    chart.mouseDoubleClick (mouseAt (chart, 600, 300));
    EXPECT_FLOAT_EQ (chart.minHz, 20.0f);
    EXPECT_FLOAT_EQ (chart.maxHz, 20000.0f);
    EXPECT_FLOAT_EQ (chart.minDb, -20.0f);
    EXPECT_FLOAT_EQ (chart.maxDb, 20.0f);
}

TEST_F (Chart, WheelZoomsAboutThePointerOnlyInsideThePlot)
{
    // Over the level numbers: nothing changes.
    chart.mouseWheelMove (mouseAt (chart, 20, 300), wheel (1.0f));
    chart.mouseWheelMove (mouseAt (chart, 600, 660), wheel (1.0f));
    EXPECT_FLOAT_EQ (chart.minHz, 20.0f);
    EXPECT_FLOAT_EQ (chart.maxHz, 20000.0f);

    chart.mouseWheelMove (mouseAt (chart, 400, 300), wheel (1.0f));
    EXPECT_NEAR (chart.minHz, 29.936276f, 1.0e-3f);
    EXPECT_NEAR (chart.maxHz, 7519.6527f, 0.05f);
    EXPECT_NEAR (chart.frequencyToX (150.26884f), 400.0f, 0.01f); // the frequency under the pointer stays

    chart.mouseDoubleClick (mouseAt (chart, 600, 300));
    chart.mouseWheelMove (mouseAt (chart, 400, 200, juce::ModifierKeys::ctrlModifier), wheel (1.0f));
    EXPECT_NEAR (chart.minDb, -78.970032f, tol);
    EXPECT_NEAR (chart.maxDb, 10.279968f, tol);
    EXPECT_FLOAT_EQ (chart.minHz, 20.0f);

    // A purely horizontal scroll zooms out; repeated zooming ends at the limits.
    for (int i = 0; i < 40; ++i)
    {
        chart.mouseWheelMove (mouseAt (chart, 700, 300), wheel (0.0f, 1.0f));
        chart.mouseWheelMove (mouseAt (chart, 700, 300, juce::ModifierKeys::ctrlModifier), wheel (-1.0f));
    }
    EXPECT_FLOAT_EQ (chart.minHz, 15.0f);
    EXPECT_FLOAT_EQ (chart.maxHz, 25000.0f);
    EXPECT_FLOAT_EQ (chart.minDb, -200.0f);
    EXPECT_FLOAT_EQ (chart.maxDb, 30.0f);
}

TEST_F (Chart, DbRangeSetsHomeAndCeiling)
{
    chart.setDbRange (-20.0f, 20.0f);
    EXPECT_FLOAT_EQ (chart.homeMinDb, -20.0f);
    EXPECT_FLOAT_EQ (chart.homeMaxDb, 20.0f);
    EXPECT_FLOAT_EQ (chart.dbCeiling, 30.0f);

    chart.setDbRange (-60.0f, 40.0f);
    EXPECT_FLOAT_EQ (chart.dbCeiling, 40.0f);
    for (int i = 0; i < 20; ++i)
        chart.zoomY (1.25f);
    EXPECT_FLOAT_EQ (chart.maxDb, 40.0f);
}

TEST_F (Chart, PeakHoldRisesHoldsAndRestartsOnANewLength)
{
    chart.peakHold = true;
    chart.setTrace (0, { -50.0f, -20.0f, -70.0f }, 0xff00ff00, "live");
    EXPECT_EQ (chart.peakCurve, (std::vector<float> { -50.0f, -20.0f, -70.0f }));

    chart.setTrace (0, { -40.0f, -60.0f, -70.0f }, 0xff00ff00, "live");
    EXPECT_EQ (chart.peakCurve, (std::vector<float> { -40.0f, -20.0f, -70.0f }));

    // Other slots do not feed it.
    chart.setTrace (1, { 0.0f, 0.0f, 0.0f }, 0xff00ff00, "other");
    chart.setTraceXY (0, { 100.0f, 200.0f, 300.0f }, { 0.0f, 0.0f, 0.0f }, 0xff00ff00, "xy");
    EXPECT_EQ (chart.peakCurve, (std::vector<float> { -40.0f, -20.0f, -70.0f }));

    chart.resetPeakHold();
    EXPECT_EQ (chart.peakCurve, (std::vector<float> (3, -200.0f)));

    chart.setTrace (0, std::vector<float> (8193, -30.0f), 0xff00ff00, "live");
    ASSERT_EQ (chart.peakCurve.size(), 8193u);
    chart.setTrace (0, { -10.0f, -90.0f }, 0xff00ff00, "live");
    EXPECT_EQ (chart.peakCurve, (std::vector<float> { -10.0f, -90.0f }));

    // Switching peak hold off leaves the curve as it was.
    chart.peakHold = false;
    chart.setTrace (0, { 5.0f, 5.0f }, 0xff00ff00, "live");
    EXPECT_EQ (chart.peakCurve, (std::vector<float> { -10.0f, -90.0f }));
}

TEST_F (Chart, SlotOperationsIgnoreBadSlotsAndKeepTheFlags)
{
    chart.setTrace (6, { 1.0f, 2.0f }, 0xffffffff, "x");
    chart.setTrace (-1, { 1.0f, 2.0f }, 0xffffffff, "x");
    chart.setTraceXY (6, { 1.0f }, { 1.0f }, 0xffffffff, "x");
    chart.clearTrace (7);
    for (const auto& t : chart.traces)
    {
        EXPECT_TRUE (t.values.empty());
        EXPECT_TRUE (t.visible);
        EXPECT_FLOAT_EQ (t.thickness, 2.0f);
    }

    chart.setTraceXY (2, { 100.0f, 200.0f }, { -3.0f, -4.0f }, 0xff112233, "B", true, true);
    chart.setTrace (2, { -1.0f, -2.0f, -3.0f }, 0xff445566, "A");
    const auto& t = chart.traces[2];
    EXPECT_TRUE (t.freqs.empty());
    EXPECT_EQ (t.colour, 0xff445566u);
    EXPECT_EQ (t.label, "A");
    EXPECT_FALSE (t.fill);
    EXPECT_FALSE (t.lineInBars);

    chart.clearAllTraces();
    for (const auto& s : chart.traces)
    {
        EXPECT_FALSE (s.visible);
        EXPECT_TRUE (s.values.empty());
    }
}

TEST_F (Chart, RepaintsEvery16msAndTracksTheHover)
{
    EXPECT_TRUE (chart.isTimerRunning());
    EXPECT_EQ (chart.getTimerInterval(), 16);

    chart.mouseMove (mouseAt (chart, 300, 200));
    EXPECT_TRUE (chart.hoverVisible);
    EXPECT_FLOAT_EQ (chart.hoverX, 300.0f);
    chart.mouseDown (mouseAt (chart, 300, 200));
    EXPECT_FALSE (chart.hoverVisible);
    chart.mouseMove (mouseAt (chart, 300, 200));
    chart.mouseExit (mouseAt (chart, 300, 200));
    EXPECT_FALSE (chart.hoverVisible);
}

//==============================================================================
// Drawing checks on the rendered chart, looking for a trace colour that no
// other part of the chart uses.
namespace
{
const juce::Colour green (0xff00ff40);
}

TEST_F (Chart, ShortLevelColumnLimitsTheTargetCurve)
{
    const std::vector<float> hz { 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000 };
    chart.setTarget (hz, { -30.0f, -30.0f, -30.0f });
    chart.targetTolerance = 3.0f;
    const auto image = ChartTest::render (chart);

    const auto cols = ChartTest::columnsWith (image, juce::Colour (0xffffb547), 40, chart.getPlotArea());
    ASSERT_GE (cols.getStart(), 0) << "the three target points are drawn";
    EXPECT_LE (cols.getEnd(), (int) chart.frequencyToX (100.0f) + 3);
}

TEST_F (Chart, CurvesDrawOnlyTheirUsablePart)
{
    // 10 frequencies, 8 levels: drawn up to the 8th frequency.
    const std::vector<float> hz { 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000 };
    chart.setTraceXY (0, hz, std::vector<float> (8, -30.0f), green.getARGB(), "xy");
    auto cols = ChartTest::columnsWith (ChartTest::render (chart), green, 12, chart.getPlotArea());
    EXPECT_NEAR (cols.getStart(), 52, 2);
    EXPECT_NEAR (cols.getEnd(), (int) chart.frequencyToX (5000.0f), 3);

    // A spectrum and a peak curve of one value cannot be interpolated: not drawn.
    chart.peakHold = true;
    chart.setTrace (0, { -30.0f }, green.getARGB(), "one");
    ASSERT_EQ (chart.peakCurve.size(), 1u);
    auto one = ChartTest::render (chart);
    EXPECT_EQ (ChartTest::columnsWith (one, green, 12, chart.getPlotArea()).getStart(), -1);
    EXPECT_EQ (ChartTest::columnsWith (one, juce::Colour (0xffff5d6c), 40, chart.getPlotArea()).getStart(), -1);

    // A spectrum never reaches below 20 Hz or above 24 kHz, even when the view does.
    chart.peakHold = false;
    chart.sampleRate = 96000.0;
    for (int i = 0; i < 10; ++i)
        chart.zoomX (1.25f);
    chart.setTrace (0, std::vector<float> (8193, -30.0f), green.getARGB(), "wide");
    cols = ChartTest::columnsWith (ChartTest::render (chart), green, 12, chart.getPlotArea());
    EXPECT_GE (cols.getStart(), (int) chart.frequencyToX (20.0f) - 2);
    EXPECT_LE (cols.getEnd(), (int) chart.frequencyToX (24000.0f) + 2);
    EXPECT_GT (cols.getEnd(), (int) chart.frequencyToX (20000.0f));
}

TEST_F (Chart, BarModeKeepsLineSlotsAsLines)
{
    // A flat spectrum at -30 dB: as bars it fills down to the bottom of the
    // plot, as a line it does not.
    chart.barMode = true;
    chart.setTrace (0, std::vector<float> (8193, -30.0f), green.getARGB(), "bars");
    const int belowLevel = (int) chart.dbToY (-60.0f);
    const juce::Rectangle<int> lowBand (52, belowLevel, 1192, 20);
    auto isBar = [] (juce::Colour c) { return c.getGreen() > 0x60 && c.getRed() < 0x30; };
    EXPECT_GT (ChartTest::countPixels (ChartTest::render (chart), isBar, lowBand), 1000);

    chart.setTrace (0, std::vector<float> (8193, -30.0f), green.getARGB(), "line", false, true);
    EXPECT_EQ (ChartTest::countPixels (ChartTest::render (chart), isBar, lowBand), 0);
}

TEST_F (Chart, ZeroSampleRateDoesNotBreakTheDrawing)
{
    chart.sampleRate = 0.0;
    chart.setTrace (0, std::vector<float> (8193, -30.0f), green.getARGB(), "live");
    const auto cols = ChartTest::columnsWith (ChartTest::render (chart), green, 12, chart.getPlotArea());
    EXPECT_NEAR (cols.getStart(), 52, 2);
}

TEST_F (Chart, WidelySpacedPointsAreJoinedBySmoothSteps)
{
    // Two points 100 Hz, -60 dB and 1 kHz, -20 dB: the curve leaves and enters
    // them horizontally. Reference (scipy, on the cubic with control points
    // (m, y0) and (m, y1)): a tenth of the way across it has risen 1.46 % of
    // the step, a quarter of the way 10.59 %, half way 50 %.
    chart.setTraceXY (0, { 100.0f, 1000.0f }, { -60.0f, -20.0f }, green.getARGB(), "two");
    const auto image = ChartTest::render (chart);

    const float x0 = chart.frequencyToX (100.0f), x1 = chart.frequencyToX (1000.0f);
    const float y0 = chart.dbToY (-60.0f), y1 = chart.dbToY (-20.0f);

    for (auto [across, risen] : { std::pair { 0.1f, 0.014622f }, { 0.25f, 0.105893f }, { 0.5f, 0.5f } })
    {
        const int x = (int) (x0 + across * (x1 - x0));
        float sum = 0.0f, weight = 0.0f;
        for (int y = 0; y < image.getHeight(); ++y)
        {
            const auto c = image.getPixelAt (x, y);
            if (c.getGreen() > 0x80 && c.getRed() < 0x40)
            {
                sum += (float) y * c.getGreen();
                weight += c.getGreen();
            }
        }
        ASSERT_GT (weight, 0.0f);
        EXPECT_NEAR (sum / weight, y0 + risen * (y1 - y0), 2.0f) << "at " << across << " of the way";
    }
}

TEST_F (Chart, LevelNumbersKeepApartOnALowChart)
{
    struct Case { float span, height, step; };
    for (auto c : { Case { 105, 634, 10 }, Case { 105, 168, 10 }, Case { 105, 160, 20 }, Case { 105, 72, 30 }, Case { 105, 40, 50 },
                    Case { 105, 10, 100 }, Case { 40, 72, 10 }, Case { 0, 72, 10 } })
        EXPECT_FLOAT_EQ (SpectrumDisplay::levelLabelStep (c.span, c.height), c.step) << c.span << " dB in " << c.height;

    // The level page's chart, 120 px high (a 72 px plot for 105 dB): each
    // number stands apart from the next, the lowest -90, the highest 0.
    chart.setSize (956, 120);
    const auto image = ChartTest::render (chart);
    std::vector<juce::Range<int>> numbers;
    for (int y = 0; y < image.getHeight(); ++y)
    {
        bool ink = false;
        for (int x = 0; x < 45 && ! ink; ++x)
            ink = ChartTest::near (image.getPixelAt (x, y), juce::Colour (VYRLookAndFeel::secondaryText), 60);
        if (! ink)
            continue;
        if (! numbers.empty() && numbers.back().getEnd() == y)
            numbers.back().setEnd (y + 1);
        else
            numbers.push_back ({ y, y + 1 });
    }
    ASSERT_EQ (numbers.size(), 4u) << "-90, -60, -30 and 0 (with the unit beside the 0)";
    for (auto& n : numbers)
        EXPECT_LE (n.getLength(), 13) << "one line of digits: " << n.getStart() << " … " << n.getEnd();
}

//==============================================================================
// The chart keeps the outlines of the target and its band from one paint to
// the next. Every change of what they show reaches the picture: after each
// change the chart looks exactly as a new chart given the same state.
namespace
{
bool samePixels (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;
    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly), db (b, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < a.getHeight(); ++y)
        if (std::memcmp (da.getLinePointer (y), db.getLinePointer (y), (size_t) (a.getWidth() * da.pixelStride)) != 0)
            return false;
    return true;
}

void showTargetAndCurve (SpectrumDisplay& chart)
{
    chart.setSize (640, 300);
    chart.setTarget ({ 20.0f, 100.0f, 1000.0f, 10000.0f, 20000.0f }, { -30.0f, -34.0f, -40.0f, -44.0f, -48.0f });
    chart.targetTolerance = 3.0f;
    std::vector<float> db (2049);
    for (size_t k = 0; k < db.size(); ++k)
        db[k] = -45.0f + 8.0f * std::sin ((float) k * 0.05f);
    chart.setTrace (0, db, 0xff4fd1ff, "live", true);
}
} // namespace

TEST_F (Chart, KeptTargetOutlinesFollowWhatTheyShow)
{
    struct Change
    {
        const char* what;
        std::function<void (SpectrumDisplay&)> apply;
    };
    const Change changes[] {
        { "size", [] (SpectrumDisplay& c) { c.setSize (700, 260); } },
        { "frequency zoom", [] (SpectrumDisplay& c) { c.zoomX (0.8f); } },
        { "level zoom", [] (SpectrumDisplay& c) { c.zoomY (1.25f); } },
        { "level range", [] (SpectrumDisplay& c) { c.setDbRange (-60.0f, 20.0f); } },
        { "pan written directly", [] (SpectrumDisplay& c) { c.minHz = 40.0f; c.maxDb = 5.0f; } },
        { "new target", [] (SpectrumDisplay& c) { c.setTarget ({ 50.0f, 5000.0f }, { -20.0f, -60.0f }); } },
        { "target edited in place", [] (SpectrumDisplay& c) { c.targetDb[2] += 12.0f; } },
        { "tolerance", [] (SpectrumDisplay& c) { c.targetTolerance = 8.0f; } },
        { "target cleared", [] (SpectrumDisplay& c) { c.clearTarget(); } },
    };

    for (const auto& change : changes)
    {
        SCOPED_TRACE (change.what);
        SpectrumDisplay kept, fresh;
        showTargetAndCurve (kept);
        showTargetAndCurve (fresh);

        ChartTest::render (kept);   // outlines made for the first state
        change.apply (kept);
        change.apply (fresh);
        EXPECT_TRUE (samePixels (ChartTest::render (kept), ChartTest::render (fresh)));
    }
}
