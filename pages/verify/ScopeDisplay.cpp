/*
 * Keeps short histories of sample frames and draws them as traces over a graticule. pushFrames
 * copies incoming frames into the channel histories, derives the math frame at that moment and
 * asks for a repaint; paint turns the frames of the shown rows into pixels through tracePoints,
 * valueToY and strokeTrace. The geometry rests on getPlotArea, whose left and top edges, 40 and 8,
 * are repeated as literals elsewhere. Scales are read at each paint, so a changed volts per
 * division also redraws frames already held. Dragging moves the cursors here, while zoom steps are
 * handed to callbacks.
 */
#include "pages/verify/ScopeDisplay.h"

#include "widgets/ChartPixel.h"
#include "widgets/VYRLookAndFeel.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
constexpr int maxFrames = 4;

// A full history gives its oldest frame's storage to the new one: frames
// come 40 times a second and run to 96000 samples, and buffers that size
// made and freed at that pace leave the heap in pieces it does not give back.
void appendFrame (std::deque<std::vector<float>>& history, const std::vector<float>& frame)
{
    std::vector<float> storage;
    // The frame must not be an element of this history: its front is moved out and popped before
    // the samples are copied.
    while (history.size() >= (size_t) maxFrames)
    {
        storage = std::move (history.front());
        history.pop_front();
    }
    // assign reuses the capacity taken over from the oldest frame and allocates only when the new
    // frame is longer than that.
    storage.assign (frame.begin(), frame.end());
    history.push_back (std::move (storage));
}

juce::Path triangle (float x1, float y1, float x2, float y2, float x3, float y3)
{
    juce::Path p;
    p.addTriangle (x1, y1, x2, y2, x3, y3);
    return p;
}
} // namespace

ScopeDisplay::ScopeDisplay()
{
    // Zoom factors are passed on and change no scale here. The callbacks are tested at each step,
    // so they may be set later, and a step without one does nothing.
    zoom.attachTo (*this, ChartZoom::XY);
    zoom.onZoomX = [this] (float k) { if (onTimeStep) onTimeStep (k); };
    zoom.onZoomY = [this] (float k) { if (onScaleStep) onScaleStep (k); };
}

// An empty frame leaves its channel's history as it was, so one channel can be fed alone.
void ScopeDisplay::pushFrames (const std::vector<float>& frame1, const std::vector<float>& frame2)
{
    if (! frame1.empty())
        appendFrame (history1, frame1);
    if (! frame2.empty())
        appendFrame (history2, frame2);

    // Math works sample by sample and needs two frames of equal length; otherwise the math history
    // keeps its earlier frames. Operation 0 is the difference, 1 the sum and any other value the
    // product.
    if (mathOn && ! frame1.empty() && frame1.size() == frame2.size())
    {
        mathFrame.resize (frame1.size());
        for (size_t i = 0; i < mathFrame.size(); ++i)
            mathFrame[i] = mathOperation == 0 ? frame1[i] - frame2[i]
                         : mathOperation == 1 ? frame1[i] + frame2[i]
                                              : frame1[i] * frame2[i];
        appendFrame (mathHistory, mathFrame);
    }
    repaint();
}

void ScopeDisplay::clearHistory()
{
    history1.clear();
    history2.clear();
    mathHistory.clear();
    repaint();
}

void ScopeDisplay::setPersistence (bool on)
{
    persistence = on;
    if (! on)
        clearHistory();
}

void ScopeDisplay::setSnapshots (const std::vector<ScopeSnapshot>& list)
{
    snapshots = list;
    repaint();
}

juce::Rectangle<int> ScopeDisplay::getPlotArea() const
{
    // Margins are 40 px left and right, 8 above and 28 below: 480 × 316 gives a plot of 400 × 280.
    // The limit at 0 keeps a tiny component from yielding negative sizes.
    return { 40, 8, std::max (0, getWidth() - 80), std::max (0, getHeight() - 36) };
}

// The plot is eight divisions high and the offset is added in the value's own unit. With H = 280
// and 0.5 per division, value 1 at offset 0 lands at 148 − 70 = 78, two divisions above the
// middle. voltsPerDiv must not be 0.
float ScopeDisplay::valueToY (float value, float voltsPerDiv, float offset) const
{
    const int H = getPlotArea().getHeight();
    const float C = (float) (8 + H / 2);
    return C - (value + offset) * (float) H / (8.0f * voltsPerDiv);
}

std::vector<juce::Point<float>> ScopeDisplay::tracePoints (const std::vector<float>& frame, float voltsPerDiv, float offset) const
{
    std::vector<juce::Point<float>> points;
    const auto n = frame.size();
    if (n == 0)
        return points;
    const auto plot = getPlotArea();
    const auto W = (float) plot.getWidth(), H = (float) plot.getHeight();
    // The division rounds down: 96000 samples give step 80 and 1200 points, while 2399 samples
    // still give step 1 and 2399 points. Samples between steps are skipped, so a peak there is not
    // drawn.
    const size_t step = std::max ((size_t) 1, n / 1200);
    points.reserve (n / step + 1);
    for (size_t i = 0; i < n; i += step)
    {
        const float x = 40.0f + (float) i / (float) n * W;
        // A NaN would pass through the limit below and spoil the path, so non-finite samples are
        // drawn as 0.
        const float v = std::isfinite (frame[i]) ? frame[i] : 0.0f;
        const float y = juce::jlimit (8.0f - 2.0f, 8.0f + H + 2.0f, valueToY (v, voltsPerDiv, offset));
        points.push_back ({ x, y });
    }
    return points;
}

juce::Path ScopeDisplay::buildTracePath (const std::vector<float>& frame, float voltsPerDiv, float offset) const
{
    return pathThrough (tracePoints (frame, voltsPerDiv, offset), 0, std::numeric_limits<size_t>::max());
}

// Takes the half-open range from … to, with to cut to the number of points; an empty range gives
// an empty path.
juce::Path ScopeDisplay::pathThrough (const std::vector<juce::Point<float>>& points, size_t from, size_t to)
{
    juce::Path path;
    to = std::min (to, points.size());
    for (size_t i = from; i < to; ++i)
    {
        if (i == from)
            path.startNewSubPath (points[i]);
        else
            path.lineTo (points[i]);
    }
    return path;
}

void ScopeDisplay::strokeTrace (juce::Graphics& g, const std::vector<juce::Point<float>>& points,
                                const juce::PathStrokeType& stroke) const
{
    // A noisy trace crosses each row of the plot hundreds of times. Stroked
    // as one path, the renderer's table of row crossings runs to tens of
    // megabytes on every repaint, and the allocator keeps the heap those
    // tables grew, repaint after repaint. Stroked strip by strip, each strip
    // clipped to its own columns, the tables stay small and the picture is
    // the same: a strip's path takes every point whose stroke can reach its
    // columns (the trace runs left to right), so its joins and ends there are
    // those of the whole trace, and no pixel is drawn twice.
    const size_t n = points.size();
    if (n < 2)
        return;

    // More than half the stroke's width, so joins just outside a strip are still included. At
    // thickness 2 the strip 32 … 64 looks at points from 28 to 68.
    const float reach = stroke.getStrokeThickness() + 2.0f;
    size_t from = 0;
    for (int x0 = 0; x0 < getWidth(); x0 += traceStripWidth)
    {
        const int x1 = x0 + traceStripWidth;
        const float left = (float) x0 - reach, right = (float) x1 + reach;
        // Stops at the last point left of the strip's reach, which keeps the segment entering the
        // strip. from can carry over between strips because left only grows and x ascends.
        while (from + 1 < n && points[from + 1].x < left)
            ++from;
        size_t to = from;
        while (to < n && points[to].x <= right)
            ++to;
        // One point beyond the reach is added so that the segment leaving the strip is drawn too.
        to = std::min (n, to + 1);
        if (to - from < 2 || points[from].x > right)
            continue;

        // The clip must be restored after each strip: clips intersect, so the next strip's would
        // otherwise come out empty.
        juce::Graphics::ScopedSaveState save (g);
        if (g.reduceClipRegion (x0, 0, traceStripWidth, getHeight()))
            g.strokePath (pathThrough (points, from, to), stroke);
    }
}

void ScopeDisplay::drawZeroMarker (juce::Graphics& g, float offset, float voltsPerDiv, juce::Colour colour) const
{
    const auto plot = getPlotArea();
    const int H = plot.getHeight();
    const float C = (float) (8 + H / 2);
    // This is valueToY for the value 0, held at the plot's edge when the offset pushes zero out of
    // view.
    const float y = juce::jlimit (8.0f, 8.0f + (float) H, C - offset * (float) H / (8.0f * voltsPerDiv));
    const float R = 40.0f + (float) plot.getWidth();
    g.setColour (colour);
    g.fillPath (triangle (R + 2.0f, y - 5.0f, R + 2.0f, y + 5.0f, R - 8.0f, y));
}

void ScopeDisplay::paint (juce::Graphics& g)
{
    const auto plot = getPlotArea();
    const int W = plot.getWidth(), H = plot.getHeight();
    g.fillAll (juce::Colour (VYRLookAndFeel::windowColour));
    g.setColour (juce::Colour (VYRLookAndFeel::plotBackground));
    g.fillRect (plot);

    if (W > 0 && H > 0)
    {
        g.setColour (juce::Colour (0x10ffffff));
        // Fifty columns and forty rows make five fine steps per division; the stronger division
        // lines then fall on every fifth one.
        for (int i = 1; i <= 49; ++i)
            g.fillRect ((int) (40.0f + (float) i * (float) W / 50.0f), 8, 1, H);
        for (int i = 1; i <= 39; ++i)
            g.fillRect (40, (int) (8.0f + (float) i * (float) H / 40.0f), W, 1);

        g.setColour (juce::Colour (0x20ffffff));
        for (int i = 1; i <= 9; ++i)
            g.fillRect ((int) (40.0f + (float) i * (float) W / 10.0f), 8, 1, H);
        for (int i = 1; i <= 7; ++i)
            g.fillRect (40, (int) (8.0f + (float) i * (float) H / 8.0f), W, 1);

        g.setColour (juce::Colour (0x40ffffff));
        g.fillRect (40, 8 + H / 2, W, 1);
        g.fillRect (40 + W / 2, 8, 1, H);

        g.setColour (juce::Colour (VYRLookAndFeel::frame));
        g.drawRect (plot, 1);
    }

    struct TraceRow { const std::deque<std::vector<float>>& history; juce::uint32 colour; float volts; float offset; bool shown; };
    // Later rows are painted over earlier ones, so the math trace lies on top.
    const TraceRow rows[] = {
        { history1, VYRLookAndFeel::highlight, channel1VoltsPerDiv, channel1Offset, channel1Visible },
        { history2, 0xffffd60a, channel2VoltsPerDiv, channel2Offset, channel2Visible },
        { mathHistory, 0xffa78bfa, mathVoltsPerDiv, 0.0f, mathOn },
    };
    for (const auto& row : rows)
    {
        if (! row.shown)
            continue;
        const auto n = row.history.size();
        for (size_t i = 0; i < n; ++i)
        {
            const bool newest = i + 1 == n;
            // With persistence and four frames held, the opacities from oldest to newest are
            // 0.125, 0.25, 0.375 and 1.
            const float opacity = persistence && ! newest ? (float) (i + 1) / (float) n * 0.5f : 1.0f;
            g.setColour (juce::Colour (row.colour).withAlpha ((juce::uint8) juce::roundToInt (opacity * 255.0f)));
            strokeTrace (g, tracePoints (row.history[i], row.volts, row.offset),
                         juce::PathStrokeType (newest ? 2.0f : 1.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        }
    }

    // Snapshots use channel 1's present scale and offset, so they move and stretch with its live
    // trace.
    for (const auto& s : snapshots)
    {
        g.setColour (juce::Colour (s.colour).withAlpha ((juce::uint8) 0xbf));
        strokeTrace (g, tracePoints (s.samples, channel1VoltsPerDiv, channel1Offset),
                     juce::PathStrokeType (1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
    }

    // The level is read on channel 1's scale, and the marker waits at the plot's edge when the
    // level lies outside the view.
    const float ty = juce::jlimit (8.0f, 8.0f + (float) H, valueToY (triggerLevel, channel1VoltsPerDiv, channel1Offset));
    g.setColour (juce::Colour (0xaaf59e0b));
    g.fillRect (40, ChartPixel::of (ty), W, 1);
    g.setColour (juce::Colour (VYRLookAndFeel::caution));
    g.fillPath (triangle (38.0f, ty - 5.0f, 38.0f, ty + 5.0f, 48.0f, ty));

    if (channel1Visible)
        drawZeroMarker (g, channel1Offset, channel1VoltsPerDiv, juce::Colour (VYRLookAndFeel::highlight));
    if (channel2Visible)
        drawZeroMarker (g, channel2Offset, channel2VoltsPerDiv, juce::Colour (0xffffd60a));

    if (cursorsOn)
    {
        g.setColour (juce::Colour (0x80ffffff));
        for (float c : { cursorA, cursorB })
            g.fillRect (ChartPixel::of (40.0f + c * (float) W), 8, 1, H);
    }

    g.setColour (juce::Colour (VYRLookAndFeel::mutedText));
    g.setFont (8.5f);
    // Labels sit at whole multiples of the volts per division and shift with the offset; those
    // pushed off the plot are dropped. With H = 280, 0.5 per division and offset 0.5, the label
    // 2.00 would fall at −27 and is left out.
    for (int i = -4; i <= 4; ++i)
    {
        const float v = (float) i * channel1VoltsPerDiv;
        const float y = valueToY (v, channel1VoltsPerDiv, channel1Offset);
        if (y >= 8.0f && y <= 8.0f + (float) H)
            g.drawText (juce::String (v, 2), juce::Rectangle<int> (0, ChartPixel::of (y) - 7, 38, 14), juce::Justification::centredRight, true);
    }
}

void ScopeDisplay::resized()
{
    zoom.layoutButtons (getPlotArea());
}

void ScopeDisplay::mouseDown (const juce::MouseEvent& e)
{
    if (! cursorsOn)
        return;
    const auto W = (float) getPlotArea().getWidth();
    const float xa = 40.0f + cursorA * W, xb = 40.0f + cursorB * W;
    // The nearer cursor is taken and a tie goes to B, so of two cursors at the same place B is the
    // one that moves.
    activeCursor = std::abs (e.position.x - xb) <= std::abs (e.position.x - xa) ? 1 : 0;
}

// The cursor chosen in mouseDown is kept as a fraction of the plot's width, so it holds its
// relative place on resizing. With a width of 400, a drag to x = 240 gives 0.5 and one to 500 is
// limited to 1. The cursors may cross.
void ScopeDisplay::mouseDrag (const juce::MouseEvent& e)
{
    const auto W = (float) getPlotArea().getWidth();
    if (! cursorsOn || activeCursor < 0 || W <= 0.0f)
        return;   // no position on a plot without width: the cursor stays
    (activeCursor == 0 ? cursorA : cursorB) = juce::jlimit (0.0f, 1.0f, (e.position.x - 40.0f) / W);
    repaint();
}

void ScopeDisplay::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    // Each step starts from triggerLevel, so with a callback set the page must write the new level
    // back for wheel steps to add up. A deltaY of 0.5 moves the level by 0.025.
    const float level = juce::jlimit (-1.0f, 1.0f, triggerLevel + wheel.deltaY * 0.05f);
    if (onTriggerLevel)
        onTriggerLevel (level);
    else
    {
        triggerLevel = level;
        repaint();
    }
}
