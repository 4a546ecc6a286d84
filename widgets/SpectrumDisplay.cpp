/*
 * Draws level curves, a target and a peak-hold curve over a logarithmic frequency axis, and lets
 * the pointer pan, zoom and read out values. The setters store data, a 16 ms timer asks for
 * repaints, and paint() turns the stored data into pixels. Curves and grid are placed by the view
 * limits minHz, maxHz, minDb and maxDb through frequencyToX() and dbToY(), whose inverses serve
 * the mouse. A trace without frequencies of its own is read as evenly spaced bins from zero to
 * half of binRate(). Several paths and point lists are members reused as scratch space, so the
 * order of steps within a paint matters.
 */
#include "widgets/SpectrumDisplay.h"

#include "widgets/AxisTicks.h"
#include "widgets/ChartPixel.h"
#include "widgets/CurveColumns.h"
#include "widgets/TightPaths.h"
#include "widgets/VYRLookAndFeel.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
constexpr float minorLines[] = { 30, 40, 60, 70, 80, 150, 300, 400, 700, 800,
                                 1500, 3000, 4000, 7000, 8000, 15000 };
constexpr float majorLines[] = { 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000 };

// Bin curves are only drawn inside the band a spectrum can carry.
constexpr double binLowHz = 20.0;
constexpr double binHighHz = 24000.0;

constexpr int linePoints = 600;
constexpr int peakPoints = 400;
constexpr int barBands = 60;

// Cuts to whole kilohertz, which suits the values in majorLines: 2000 gives "2k", but 1500 would
// give "1k".
juce::String frequencyLabel (float f)
{
    return f >= 1000.0f ? juce::String ((int) (f / 1000.0f)) + "k"
                        : juce::String ((int) f);
}

// Adds the chart's curve segment from (px, py) to (x, y): a cubic with control
// points (m, py) and (m, y), m = (px + x) / 2, so the curve leaves and enters
// every point horizontally. Where that cubic stays within 0.3 px of its chord
// the chord is added instead (its largest distance from the chord is
// 0.1406 |dx dy| / sqrt(dx^2 + dy^2), so this holds for every segment up to
// about 2 px wide: the 600 points of a spectrum on a chart up to ~1300 px
// wide). The stroke differs by less than a third of a pixel, and stroking
// plain segments takes about a third of the time of flattening as many cubics.
void addSmoothSegment (juce::Path& path, float px, float py, float x, float y)
{
    const float dx = x - px;
    const float dy = y - py;
    const float length = std::sqrt (dx * dx + dy * dy);

    // Both sides are multiplied by the length, so coincident points cause no division by zero and
    // take the line. For dx = 2 and dy = 100 it compares 28.1 with 30.0 and adds a line; for 10
    // and 10 it compares 14.1 with 4.2 and adds the cubic.
    if (length <= 0.0f || 0.1406f * std::abs (dx * dy) <= 0.3f * length)
    {
        path.lineTo (x, y);
        return;
    }

    const float m = (px + x) / 2.0f;
    path.cubicTo (m, py, m, y, x, y);
}

// Index of a frequency in a spectrum of bin width d, limited to [0, last].
int binIndex (double f, double d, int last)
{
    // Limiting before the cast keeps the value within the range of int. The cast then picks the
    // bin at or below f: 1000 Hz at a bin width of 23.4375 Hz is 42.67, so bin 42.
    const double p = juce::jlimit (0.0, (double) last, f / d);
    return (int) p;
}
} // namespace

SpectrumDisplay::SpectrumDisplay()
{
    setMouseCursor (juce::MouseCursor::CrosshairCursor);
    zoom.attachTo (*this, ChartZoom::XY);
    zoom.onZoomX = [this] (float k) { zoomX (k); };
    zoom.onZoomY = [this] (float k) { zoomY (k); };
    // setTrace(), setTarget() and their clearing counterparts do not ask for a repaint; this timer
    // is what brings their changes to the screen.
    startTimer (16);
}

SpectrumDisplay::~SpectrumDisplay()
{
    stopTimer();
}

//==============================================================================
void SpectrumDisplay::setTrace (int slot, const std::vector<float>& dB, std::uint32_t colour,
                                const std::string& label, bool fill, bool lineInBars)
{
    if (slot < 0 || slot >= numTraces)
        return;

    auto& t = traces[(size_t) slot];
    t.values = dB;
    // Empty freqs mark the values as evenly spaced bins; the drawing methods choose their branch
    // by this. Left-over frequencies from setTraceXY() would turn the spectrum into a curve of
    // separate points.
    t.freqs.clear();
    t.colour = colour;
    t.label = label;
    t.fill = fill;
    t.lineInBars = lineInBars;
    t.visible = true;

    if (peakHold && slot == 0)
    {
        // With another bin count the same index stands for another frequency, so the held peaks
        // start again from lowestDb.
        if (peakCurve.size() != dB.size())
            peakCurve.assign (dB.size(), lowestDb);

        for (size_t i = 0; i < dB.size(); ++i)
            peakCurve[i] = std::max (peakCurve[i], dB[i]);
    }
}

void SpectrumDisplay::setTraceXY (int slot, const std::vector<float>& freqs, const std::vector<float>& dB,
                                  std::uint32_t colour, const std::string& label, bool fill, bool lineInBars)
{
    if (slot < 0 || slot >= numTraces)
        return;

    auto& t = traces[(size_t) slot];
    // The two lengths may differ, since drawing stops at the shorter one, but with empty freqs the
    // values would be read as evenly spaced bins. The peak hold is not fed from here, not even for
    // slot 0.
    t.freqs = freqs;
    t.values = dB;
    t.colour = colour;
    t.label = label;
    t.fill = fill;
    t.lineInBars = lineInBars;
    t.visible = true;
}

void SpectrumDisplay::clearTrace (int slot)
{
    if (slot < 0 || slot >= numTraces)
        return;

    auto& t = traces[(size_t) slot];
    t.values.clear();
    t.freqs.clear();
    t.visible = false;
}

void SpectrumDisplay::clearAllTraces()
{
    for (int i = 0; i < numTraces; ++i)
        clearTrace (i);
}

void SpectrumDisplay::setTarget (const std::vector<float>& freqs, const std::vector<float>& dB)
{
    // No outline is made here: paint() compares these lists with the ones it last used and
    // rebuilds when they differ.
    targetHz = freqs;
    targetDb = dB;
    hasTarget = true;
}

void SpectrumDisplay::clearTarget()
{
    targetHz.clear();
    targetDb.clear();
    hasTarget = false;
}

void SpectrumDisplay::resetPeakHold()
{
    // The length is kept, so setTrace() goes on with the same curve and the next levels of slot 0
    // replace the lowestDb entries.
    std::fill (peakCurve.begin(), peakCurve.end(), lowestDb);
}

void SpectrumDisplay::setDbRange (float bottom, float top)
{
    // The given range is also the one a double-click returns to; a level zoom in progress is lost.
    homeMinDb = minDb = bottom;
    homeMaxDb = maxDb = top;
    // Upper limit for panning and zooming: a top of 0 dB still leaves 30 dB of headroom, while a
    // top of 40 dB leaves none.
    dbCeiling = std::max (top, 30.0f);
    repaint();
}

void SpectrumDisplay::setFftSize (int size)
{
    fftSize = size;
    repaint();
}

void SpectrumDisplay::zoomX (float k)
{
    // The geometric mean is the middle of a logarithmic axis, so both ends move by equal distances
    // on screen. A view of 20 to 20000 Hz has c = 632; k = 0.5 narrows it to about 112 to 3557 Hz.
    // Each end is limited on its own, so when zooming out one end can rest at its limit while the
    // other still moves.
    const float c = std::sqrt (minHz * maxHz);
    const float lo = c / std::pow (c / minHz, k);
    const float hi = c * std::pow (maxHz / c, k);
    minHz = std::max (lowestHz, lo);
    maxHz = std::min (highestHz, hi);
    repaint();
}

void SpectrumDisplay::zoomY (float k)
{
    // The level axis is linear, so the plain mean is its middle: -100 to 0 dB with k = 0.5 becomes
    // -75 to -25 dB before the limits apply.
    const float m = (maxDb + minDb) / 2.0f;
    const float half = (maxDb - minDb) / 2.0f * k;
    minDb = std::max (lowestDb, m - half);
    maxDb = std::min (dbCeiling, m + half);
    repaint();
}

//==============================================================================
float SpectrumDisplay::levelLabelStep (float dbSpan, float plotHeight) noexcept
{
    // The candidate steps are multiples of the 10 dB grid, so that numbers fall on drawn lines.
    // The 16 equals the height of a number's text box in drawGrid().
    return (float) AxisTicks::spacedStep ({ 10.0, 20.0, 30.0, 50.0, 100.0 }, 10.0, dbSpan, plotHeight, 16.0);
}

juce::Rectangle<int> SpectrumDisplay::getPlotArea() const
{
    // Leaves 52 px on the left and right, 10 px above and 38 px below for the axis texts. A
    // component up to 104 px wide or 48 px high gets an empty plot. The 52 and 10 have to agree
    // with plotLeft and plotTop, which the drawing code uses directly.
    return { 52, 10, std::max (0, getWidth() - 104), std::max (0, getHeight() - 48) };
}

float SpectrumDisplay::frequencyToX (float hz) const
{
    // Zero and negative frequencies have no logarithm and go to the left edge. Positive ones
    // outside the view give an x outside the plot, which callers have to skip or limit.
    if (hz <= 0.0f)
        return plotLeft;

    const float width = (float) getPlotArea().getWidth();
    // In a view of 20 to 20000 Hz on a plot 600 px wide, 200 Hz is one of three decades in, so it
    // lies 200 px right of plotLeft.
    return plotLeft + (std::log10 (hz) - std::log10 (minHz))
                          / (std::log10 (maxHz) - std::log10 (minHz)) * width;
}

float SpectrumDisplay::xToFrequency (float x) const
{
    // The width is a divisor here, as the height is in yToDb(). The callers first check that the
    // plot contains the pointer, which is false for an empty plot.
    const float width = (float) getPlotArea().getWidth();
    return minHz * std::pow (maxHz / minHz, (x - plotLeft) / width);
}

float SpectrumDisplay::dbToY (float db) const
{
    const auto plot = getPlotArea();
    // Pixels grow downwards and levels upwards, hence the subtraction. With the bottom at 410, a
    // height of 400 and a view of -100 to 0 dB, -25 dB lies at 410 - 0.75 * 400 = 110. The result
    // is not limited to the plot.
    return (float) plot.getBottom() - (db - minDb) / (maxDb - minDb) * (float) plot.getHeight();
}

float SpectrumDisplay::yToDb (float y) const
{
    const auto plot = getPlotArea();
    return ((float) plot.getBottom() - y) / (float) plot.getHeight() * (maxDb - minDb) + minDb;
}

double SpectrumDisplay::binRate() const
{
    // A page that has not learned its rate yet must not turn every bin into
    // an infinite frequency.
    return sampleRate > 0.0 ? sampleRate : 48000.0;
}

//==============================================================================
void SpectrumDisplay::mouseDown (const juce::MouseEvent& e)
{
    // mouseDrag() works from this snapshot and not from the previous drag step, so moving the
    // pointer back restores the view even after a limit has cut it.
    pressX = e.position.x;
    pressY = e.position.y;
    pressMinHz = minHz;
    pressMaxHz = maxHz;
    pressMinDb = minDb;
    pressMaxDb = maxDb;
    hoverVisible = false;
}

void SpectrumDisplay::mouseDrag (const juce::MouseEvent& e)
{
    const auto plot = getPlotArea();
    hoverVisible = false;

    if (plot.getWidth() <= 0 || plot.getHeight() <= 0)
        return;

    const float dx = e.position.x - pressX;
    const float dy = e.position.y - pressY;

    // Panning on a logarithmic axis multiplies both ends by the same factor, which keeps the
    // frequency grabbed at the press under the pointer. In a view of 20 to 20000 Hz, a drag to the
    // right by a tenth of the width gives g = 0.5 and halves both ends. When one end meets its
    // limit, the other goes on and the span changes.
    const float g = std::pow (pressMaxHz / pressMinHz, -dx / (float) plot.getWidth());
    minHz = std::max (lowestHz, pressMinHz * g);
    maxHz = std::min (highestHz, pressMaxHz * g);

    // Dragging down 40 px on a 400 px plot showing 100 dB raises both ends by 10 dB, so the curves
    // move down with the pointer.
    const float s = (pressMaxDb - pressMinDb) / (float) plot.getHeight() * dy;
    minDb = std::max (lowestDb, pressMinDb + s);
    maxDb = std::min (dbCeiling, pressMaxDb + s);
    repaint();
}

void SpectrumDisplay::mouseDoubleClick (const juce::MouseEvent&)
{
    minHz = homeMinHz;
    maxHz = homeMaxHz;
    minDb = homeMinDb;
    maxDb = homeMaxDb;
    repaint();
}

void SpectrumDisplay::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const auto plot = getPlotArea();
    const int px = (int) e.position.x;
    const int py = (int) e.position.y;

    if (! plot.contains (px, py))
        return;

    const bool in = wheel.deltaY > 0.0f;

    if (e.mods.isCtrlDown())
    {
        // The level under the pointer keeps its place. With the pointer at -20 dB in a view of
        // -100 to 0 dB, one step in gives -88 to -3 dB. The two factors are nearly inverse (0.85 *
        // 1.18 = 1.003), so a step in and a step out almost cancel.
        const float c = yToDb (e.position.y);
        const float k = in ? 0.85f : 1.18f;
        maxDb = std::min (dbCeiling, c + (maxDb - c) * k);
        minDb = std::max (lowestDb, c - (c - minDb) * k);
    }
    else
    {
        // The same around the frequency under the pointer, with the distances taken as ratios: 200
        // Hz in a view of 20 to 20000 Hz gives about 32 to 7962 Hz for one step in. Here the
        // factors are exact inverses. If a limit cuts an end, the frequency under the pointer
        // shifts.
        const float c = xToFrequency (e.position.x);
        const float k = in ? 0.8f : 1.25f;
        const float lo = c / std::pow (c / minHz, k);
        const float hi = c * std::pow (maxHz / c, k);
        minHz = std::max (lowestHz, lo);
        maxHz = std::min (highestHz, hi);
    }

    repaint();
}

void SpectrumDisplay::mouseMove (const juce::MouseEvent& e)
{
    // The readout follows the pointer while it moves over the chart with no
    // button held; the 16 ms repaint shows it.
    hoverX = e.position.x;
    hoverY = e.position.y;
    hoverVisible = true;
}

void SpectrumDisplay::mouseExit (const juce::MouseEvent&)
{
    hoverVisible = false;
}

void SpectrumDisplay::resized()
{
    zoom.layoutButtons (getPlotArea());
}

void SpectrumDisplay::timerCallback()
{
    repaint();
}

//==============================================================================
void SpectrumDisplay::paint (juce::Graphics& g)
{
    const auto plot = getPlotArea();

    // The target's band and dashes change only with the size, the view and
    // the target: their outlines are made once for each of those.
    const bool same = targetState.width == getWidth() && targetState.height == getHeight()
                      && targetState.minHz == minHz && targetState.maxHz == maxHz && targetState.minDb == minDb
                      && targetState.maxDb == maxDb && targetState.hasTarget == hasTarget
                      && targetState.targetTolerance == targetTolerance && targetState.targetHz == targetHz
                      && targetState.targetDb == targetDb;
    // This has to come before drawGrid(), which ends by drawing the outlines. A new input of
    // makeTargetOutlines() must be added both to the comparison and to the stored state, or a
    // stale outline stays on screen.
    if (! same)
    {
        targetState = { getWidth(), getHeight(), minHz, maxHz, minDb, maxDb, hasTarget, targetTolerance,
                        targetHz, targetDb };
        makeTargetOutlines (plot);
    }

    drawGrid (g);
    drawPeakHold (g, plot);

    // Fills lineHz and lineX, which drawTraceAsLine() reads for traces without frequencies of
    // their own.
    sampleView (linePoints, lineHz, lineX);
    // Runs downwards so that slot 0 is painted last and lies on top of the other traces.
    for (int slot = numTraces - 1; slot >= 0; --slot)
    {
        const auto& t = traces[(size_t) slot];
        if (! t.visible || t.values.empty())
            continue;

        if (barMode && ! t.lineInBars)
            drawTraceAsBars (g, t, plot);
        else
            drawTraceAsLine (g, t, plot);
    }

    drawHover (g, plot);

    g.setColour (juce::Colour (VYRLookAndFeel::frame));
    g.drawRect (plot.toFloat(), 1.0f);

    const float labelStep = levelLabelStep (maxDb - minDb, (float) plot.getHeight());
    g.setFont (juce::Font (12.0f));
    g.setColour (juce::Colour (VYRLookAndFeel::secondaryText));
    // Puts the unit level with the highest numbered line: a top of 5 dB with a label step of 20
    // gives 0 dB.
    g.drawText ("dB", juce::Rectangle<int> (4, ChartPixel::of (dbToY (std::floor (maxDb / labelStep) * labelStep)) - 7, 22, 14),
                juce::Justification::centredLeft, true);
}

void SpectrumDisplay::drawGrid (juce::Graphics& g)
{
    const auto plot = getPlotArea();
    const float right = (float) plot.getRight();
    const float b = (float) plot.getBottom();

    // Background: the margins, then the plot (each pixel filled once).
    g.setColour (juce::Colour (VYRLookAndFeel::windowColour));
    if (plot.isEmpty())
        g.fillAll();
    else
    {
        juce::RectangleList<int> margins (getLocalBounds());
        margins.subtract (plot);
        g.fillRectList (margins);
    }
    g.setColour (juce::Colour (VYRLookAndFeel::plotBackground));
    g.fillRect (plot);
    g.setFont (juce::Font (12.5f));

    // Level grid and its numbers; on a low chart only every second (or
    // further) line carries a number, so that the numbers never overlap.
    const float labelStep = levelLabelStep (maxDb - minDb, (float) plot.getHeight());
    // The first multiple of ten at or above the lower end: -95 gives -90.
    const double firstLevel = std::ceil (minDb / 10.0f) * 10.0f;
    const int levelCount = AxisTicks::count (firstLevel, maxDb, 10.0);
    for (int i = 0; i < levelCount; ++i)
    {
        const float v = (float) AxisTicks::at (firstLevel, 10.0, i);
        const float y = dbToY (v);
        g.setColour (juce::Colour (v == 0.0f ? 0x30ffffff : 0x18ffffff));
        if (plot.getWidth() > 0)
            g.fillRect (juce::Rectangle<float> (plotLeft, std::floor (y), right - plotLeft, 1.0f));
        // std::remainder gives the signed distance to the nearest multiple, so a small rounding
        // error to either side still counts as a hit. With a step of 20, -40 leaves 0 and gets its
        // number, while -30 leaves 10 and does not.
        if (std::abs (std::remainder (v, labelStep)) > 0.01f)
            continue;
        g.setColour (juce::Colour (VYRLookAndFeel::secondaryText));
        g.drawText (juce::String ((int) v), juce::Rectangle<int> (0, ChartPixel::of (y) - 8, 44, 16),
                    juce::Justification::centredRight, true);
    }

    // Frequency grid: labelled decades, then the unlabelled lines between.
    for (float f : majorLines)
    {
        if (f < minHz || f > maxHz)
            continue;

        const float x = frequencyToX (f);
        g.setColour (juce::Colour (0x20ffffff));
        g.fillRect (juce::Rectangle<float> (std::floor (x), plotTop, 1.0f, b - plotTop));

        auto text = frequencyLabel (f);
        // The unit goes on a label within 0.1 % of the right end: a view up to 20 kHz ends in "20k
        // Hz", while one up to 15 kHz shows no unit.
        if (f >= 0.999f * maxHz)
            text << " Hz";
        g.setColour (juce::Colour (VYRLookAndFeel::secondaryText));
        g.drawText (text, juce::Rectangle<int> (ChartPixel::of (x) - 30, ChartPixel::of (b) + 6, 60, 16),
                    juce::Justification::centred, true);
    }

    g.setColour (juce::Colour (0x0dffffff));
    for (float f : minorLines)
        if (f >= minHz && f <= maxHz)
            g.fillRect (juce::Rectangle<float> (std::floor (frequencyToX (f)), plotTop, 1.0f, b - plotTop));

    drawTarget (g);
}

void SpectrumDisplay::makeTargetOutlines (juce::Rectangle<int> plot)
{
    // The two columns belong together entry by entry; a shorter level column
    // limits the curve instead of being read past its end.
    targetBand.clear();
    targetDashes.clear();
    const size_t n = std::min (targetHz.size(), targetDb.size());
    // Both paths are already empty here, which drawTarget() takes as nothing to draw.
    if (! hasTarget || n == 0)
        return;

    const float b = (float) plot.getBottom();
    // Levels outside the view run along the border, at most 2 px beyond the plot, whose top is at
    // 10. The traces and the peak hold use the same limits. The bottom is at least 10 even for an
    // empty plot, so the lower limit stays below the upper one.
    auto clampY = [b] (float y) { return juce::jlimit (8.0f, b + 2.0f, y); };

    if (targetTolerance > 0.0f)
    {
        std::vector<juce::Point<float>> upper, lower;
        upper.reserve (n);
        lower.reserve (n);

        for (size_t i = 0; i < n; ++i)
        {
            const float f = targetHz[i];
            // Points outside the view are dropped, not cut at the edge, so the band ends at the
            // last point inside it.
            if (f < minHz || f > maxHz)
                continue;
            const float x = frequencyToX (f);
            upper.push_back ({ x, clampY (dbToY (targetDb[i] + targetTolerance)) });
            lower.push_back ({ x, clampY (dbToY (targetDb[i] - targetTolerance)) });
        }

        if (upper.size() >= 2)
        {
            targetBand.startNewSubPath (upper.front());
            for (size_t i = 1; i < upper.size(); ++i)
                targetBand.lineTo (upper[i]);
            // The lower edge is added from right to left, so the outline runs once around the
            // band; in forward order it would cross itself.
            for (auto it = lower.rbegin(); it != lower.rend(); ++it)
                targetBand.lineTo (*it);
            targetBand.closeSubPath();
        }
    }

    // linePath is only borrowed here; drawTraceAsLine() clears it before building its own curve.
    linePath.clear();
    int points = 0;
    for (size_t i = 0; i < n; ++i)
    {
        const float f = targetHz[i];
        if (f < minHz || f > maxHz)
            continue;
        const juce::Point<float> p (frequencyToX (f), clampY (dbToY (targetDb[i])));
        if (points++ == 0)
            linePath.startNewSubPath (p);
        else
            linePath.lineTo (p);
    }

    if (points >= 2)
    {
        const float dashes[] = { 6.0f, 4.0f };
        // The result is the outline of the dashes, 6 px long with 4 px gaps, and no longer a
        // centre line. That is why drawTarget() fills it instead of stroking it.
        juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded)
            .createDashedStroke (targetDashes, linePath, dashes, 2);
    }
}

void SpectrumDisplay::drawTarget (juce::Graphics& g)
{
    if (! targetBand.isEmpty())
    {
        g.setColour (juce::Colour (0x1affb547));
        TightPaths::fill (g, targetBand);
    }
    if (! targetDashes.isEmpty())
    {
        g.setColour (juce::Colour (0xe6ffb547));
        TightPaths::fill (g, targetDashes);
    }
}

void SpectrumDisplay::sampleView (int count, std::vector<double>& hz, std::vector<float>& x) const
{
    // The frequencies are the same for every curve of one paint: spaced
    // evenly in log frequency across the view, end points included.
    const double ratio = (double) maxHz / (double) minHz;
    hz.resize ((size_t) count);
    x.resize ((size_t) count);
    for (int i = 0; i < count; ++i)
    {
        // count must be at least 2, because count - 1 is a divisor. For 600 points from 20 to
        // 20000 Hz, each frequency is about 1.0116 times the one before.
        const double f = minHz * std::pow (ratio, i / (double) (count - 1));
        hz[(size_t) i] = f;
        x[(size_t) i] = frequencyToX ((float) f);
    }
}

void SpectrumDisplay::drawPeakHold (juce::Graphics& g, juce::Rectangle<int> plot)
{
    // The index rule needs two entries; a shorter curve is not drawn.
    const int n = (int) peakCurve.size();
    if (! peakHold || n < 2)
        return;

    const float b = (float) plot.getBottom();
    // The n bins span zero to half the rate: 1024 bins at 48000 Hz are 23.4375 Hz wide.
    const double d = binRate() / (2.0 * n);

    sampleView (peakPoints, peakHz, peakX);
    curvePoints.clear();
    for (size_t i = 0; i < peakHz.size(); ++i)
    {
        const double f = peakHz[i];
        if (f < binLowHz || f > binHighHz)
            continue;
        // Takes the bin at or below the frequency without interpolating, so neighbouring samples
        // can share a bin and the curve shows steps at low frequencies.
        const int index = binIndex (f, d, n - 2);
        curvePoints.push_back ({ peakX[i], juce::jlimit (8.0f, b + 2.0f, dbToY (peakCurve[(size_t) index])) });
    }

    // columns is shared with the line traces, so it is measured afresh directly before each draw.
    CurveColumns::measure (curvePoints, 1.2f, columns);
    CurveColumns::draw (g, columns, juce::Colour (0xccff5d6c));
}

void SpectrumDisplay::fillUnderColumns (juce::Graphics& g, juce::Colour colour, float b)
{
    // The area under a dense curve, column by column from the curve's mean
    // height in the column down to the bottom (a path fill of the same noisy
    // outline costs milliseconds for the same reason as its stroke).
    g.setColour (colour);
    // Columns and points both run from left to right, so k only moves forward and the whole fill
    // takes one pass over the points.
    size_t k = 0;
    for (float column = std::floor (curvePoints.front().x); column < curvePoints.back().x; column += 1.0f)
    {
        // The first and last columns are cut to the ends of the curve: one starting at 52.4 fills
        // 52.4 to 53 and takes its height at 52.7.
        const float left = std::max (column, curvePoints.front().x);
        const float right = std::min (column + 1.0f, curvePoints.back().x);
        const float x = 0.5f * (left + right);
        while (k + 2 < curvePoints.size() && curvePoints[k + 1].x <= x)
            ++k;
        const auto& p0 = curvePoints[k];
        const auto& p1 = curvePoints[k + 1];
        const float dx = p1.x - p0.x;
        // The height is interpolated between the two points around x. Two points at the same x
        // would divide by zero, so the later one's height is used.
        const float y = p0.y + (dx > 0.0f ? juce::jlimit (0.0f, 1.0f, (x - p0.x) / dx) : 1.0f) * (p1.y - p0.y);
        // The curve may be limited to 2 px below the bottom, where there is nothing to fill.
        if (b > y && right > left)
            g.fillRect (juce::Rectangle<float> (left, y, right - left, b - y));
    }
}

void SpectrumDisplay::drawTraceAsLine (juce::Graphics& g, const SpectrumTrace& t, juce::Rectangle<int> plot)
{
    const float b = (float) plot.getBottom();
    const auto colour = juce::Colour (t.colour);
    curvePoints.clear();

    if (t.freqs.empty())
    {
        // A spectrum: resampled at 600 log-spaced frequencies with linear
        // interpolation between neighbouring bins, drawn by columns (its
        // points lie about 2 px apart).
        const int n = (int) t.values.size();
        if (n < 2)
            return;

        const double d = binRate() / (2.0 * n);
        for (size_t i = 0; i < lineHz.size(); ++i)
        {
            const double f = lineHz[i];
            if (f < binLowHz || f > binHighHz)
                continue;
            const double p = f / d;
            // 1000 Hz at a bin width of 23.4375 Hz gives p = 42.67: index 42 and frac 0.67, so two
            // thirds of the level come from bin 43. The index stops at n - 2 because index + 1 is
            // read as well.
            const int index = (int) juce::jlimit (0.0, (double) (n - 2), p);
            const double frac = p - std::floor (p);
            const double v = (1.0 - frac) * t.values[(size_t) index] + frac * t.values[(size_t) index + 1];
            const float y = juce::jlimit (8.0f, b + 2.0f, dbToY (juce::jlimit (lowestDb, dbCeiling, (float) v)));
            curvePoints.push_back ({ lineX[i], y });
        }

        // The view may hold no sample inside the drawn band, and fillUnderColumns() reads the
        // first and last point.
        if (curvePoints.empty())
            return;

        if (t.fill)
            fillUnderColumns (g, colour.withAlpha ((juce::uint8) 0x2e), b);

        g.setColour (colour);
        CurveColumns::measure (curvePoints, t.thickness, columns);
        CurveColumns::draw (g, columns, colour);
        return;
    }

    // A curve of its own points (possibly far apart): a smoothed stroke.
    linePath.clear();
    fillPath.clear();
    bool any = false;
    float px = 0.0f, py = 0.0f;

    // Points are joined in the order given; nothing here sorts them by frequency.
    const size_t n = std::min (t.values.size(), t.freqs.size());
    for (size_t i = 0; i < n; ++i)
    {
        const float f = t.freqs[i];
        if (f < minHz || f > maxHz)
            continue;

        const float x = frequencyToX (f);
        const float y = juce::jlimit (8.0f, b + 2.0f, dbToY (juce::jlimit (lowestDb, dbCeiling, t.values[i])));
        if (! any)
        {
            linePath.startNewSubPath (x, y);
            // The fill outline starts on the bottom edge and is led back down to it after the last
            // point, so closing it runs along the bottom.
            fillPath.startNewSubPath (x, b);
            fillPath.lineTo (x, y);
            any = true;
        }
        else
        {
            addSmoothSegment (linePath, px, py, x, y);
            fillPath.lineTo (x, y);
        }
        px = x;
        py = y;
    }

    if (! any)
        return;

    if (t.fill)
    {
        fillPath.lineTo (px, b);
        fillPath.closeSubPath();
        g.setColour (colour.withAlpha ((juce::uint8) 0x2e));
        TightPaths::fill (g, fillPath);
    }

    g.setColour (colour);
    TightPaths::stroke (g, linePath, juce::PathStrokeType (t.thickness, juce::PathStrokeType::curved,
                                                     juce::PathStrokeType::rounded), strokePath);
}

void SpectrumDisplay::drawTraceAsBars (juce::Graphics& g, const SpectrumTrace& t, juce::Rectangle<int> plot)
{
    const float right = (float) plot.getRight();
    const float b = (float) plot.getBottom();
    const auto colour = juce::Colour (t.colour);
    const auto barFill = colour.withAlpha ((juce::uint8) 0x8c);

    auto drawBar = [&] (float x1, float x2, float value)
    {
        // A level below the view puts the top on the bottom edge, which gives a height of zero and
        // no bar.
        const float top = juce::jlimit (plotTop, b, dbToY (value));
        const float height = b - top;
        // A negative frequency next to a point has no logarithm and makes that edge NaN; such a
        // bar is left out.
        if (height <= 0.0f || ! std::isfinite (x1) || ! std::isfinite (x2))
            return;
        // One pixel is left free as a gap to the next bar: bands 10 px wide give bars of 9 px.
        // Very narrow bands still get 1 px.
        const juce::Rectangle<float> bar (x1, top, std::max (1.0f, x2 - x1 - 1.0f), height);
        g.setColour (barFill);
        g.fillRect (bar);
        // The 1 px outline as the four strips drawRect would fill, filled one
        // by one (cheaper than drawRect's rectangle-list fill for many bars).
        g.setColour (colour);
        // Each removal shrinks strips, so the side strips leave out the corners already painted.
        // Painting them twice would show with a translucent colour.
        auto strips = bar;
        g.fillRect (strips.removeFromTop (1.0f));
        g.fillRect (strips.removeFromBottom (1.0f));
        g.fillRect (strips.removeFromLeft (1.0f));
        g.fillRect (strips.removeFromRight (1.0f));
    };

    if (t.freqs.empty())
    {
        const int n = (int) t.values.size();
        if (n < 2)
            return;

        const double d = binRate() / (2.0 * n);
        const double r = (double) maxHz / (double) minHz;

        for (int j = 0; j < barBands; ++j)
        {
            // The bands are equally wide on screen, and each shows the single bin at its geometric
            // centre, not a mean or maximum. In a view of 20 to 20000 Hz the first band runs from
            // 20 to 22.4 Hz with its centre at 21.2 Hz, which is bin 0 at a width of 23.4375 Hz.
            const double lo = minHz * std::pow (r, j / (double) barBands);
            const double hi = minHz * std::pow (r, (j + 1) / (double) barBands);
            const double c = std::sqrt (lo * hi);
            if (c < binLowHz || c > binHighHz)
                continue;
            // No neighbouring bin is read here, so the index may go up to n - 1.
            const float v = juce::jlimit (lowestDb, dbCeiling, t.values[(size_t) binIndex (c, d, n - 1)]);
            drawBar (frequencyToX ((float) lo), frequencyToX ((float) hi), v);
        }
    }
    else
    {
        const int n = (int) std::min (t.values.size(), t.freqs.size());
        const int last = n - 1;
        auto L = [&t] (int i) { return std::log ((double) t.freqs[(size_t) i]); };

        for (int i = 0; i < n; ++i)
        {
            const float f = t.freqs[(size_t) i];
            if (f < minHz || f > maxHz)
                continue;

            // Inner edges are the geometric mean of two neighbouring frequencies; the outer edges
            // lie a whole ratio beyond the end points. For 100, 200 and 400 Hz the edges are 50,
            // 141, 283 and 800 Hz. With a single point both edges fall on its own frequency, and
            // drawBar() widens the bar to 1 px.
            const double lower = i == 0 ? std::exp (2.0 * L (0) - L (std::min (1, last)))
                                        : std::exp ((L (i - 1) + L (i)) / 2.0);
            const double upper = i == last ? std::exp (2.0 * L (last) - L (std::max (last - 1, 0)))
                                           : std::exp ((L (i) + L (i + 1)) / 2.0);
            // The edges can lie outside the view even when the point is inside, so they are held
            // within the plot.
            const float x1 = juce::jlimit (plotLeft, right, frequencyToX ((float) lower));
            const float x2 = juce::jlimit (plotLeft, right, frequencyToX ((float) upper));
            drawBar (x1, x2, juce::jlimit (lowestDb, dbCeiling, t.values[(size_t) i]));
        }
    }
}

void SpectrumDisplay::drawHover (juce::Graphics& g, juce::Rectangle<int> plot)
{
    if (! hoverVisible || ! plot.contains ((int) hoverX, (int) hoverY))
        return;

    const float right = (float) plot.getRight();
    const float b = (float) plot.getBottom();
    const float f = xToFrequency (hoverX);
    const float v = yToDb (hoverY);

    g.setColour (juce::Colour (0x50ffffff));
    // Cutting the position to a whole pixel keeps each hair line one pixel wide and sharp.
    g.fillRect (juce::Rectangle<float> ((float) (int) hoverX, plotTop, 1.0f, b - plotTop));
    g.fillRect (juce::Rectangle<float> (plotLeft, (float) (int) hoverY, right - plotLeft, 1.0f));

    juce::String text = f >= 1000.0f ? juce::String (f / 1000.0f, 2) + " kHz"
                                     : juce::String ((int) f) + " Hz";
    text << "  /  " << juce::String (v, 1) << " dB";

    // The box is 160 px wide and stands 8 px right of the pointer, or 8 px left of it where it
    // would cross the plot's right edge. With that edge at 652 and the pointer at 500, 668 is too
    // far, so the box runs from 332 to 492.
    const float boxX = hoverX + 8.0f + 160.0f > right ? hoverX - 168.0f : hoverX + 8.0f;
    const juce::Rectangle<float> box (boxX, hoverY - 22.0f, 160.0f, 18.0f);
    g.setColour (juce::Colour (0xe60d1925));
    g.fillRoundedRectangle (box, 8.0f);
    g.setColour (juce::Colour (VYRLookAndFeel::mainText));
    g.setFont (juce::Font ("Consolas", 10.0f, juce::Font::plain));
    g.drawText (text, box.toNearestInt(), juce::Justification::centred, true);
}
