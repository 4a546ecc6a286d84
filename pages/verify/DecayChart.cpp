/*
 * Draws a level curve in dB over milliseconds with its grid and regression lines, and lets the
 * mouse zoom and pan it. setDecay and setLine store the data, and paint turns it into pixels
 * through getPlotArea, timeToX and levelToY. What is visible is held in four numbers, the start
 * and end in ms and the lowest and highest dB. Zooming, dragging and the wheel change these, pass
 * them through clampView and then repaint. setDecay and a double click put the window back to its
 * full length.
 */
#include "pages/verify/DecayChart.h"

#include "widgets/AxisTicks.h"
#include "widgets/NumberText.h"
#include "widgets/VYRLookAndFeel.h"

#include <cmath>

DecayChart::DecayChart()
{
    zoom.attachTo (*this, ChartZoom::XY);
    zoom.onZoomX = [this] (float k) { zoomX (k); };
    zoom.onZoomY = [this] (float k) { zoomY (k); };
}

// Replaces the curve and discards the zoom, so a new curve starts in full view. The regression
// lines stay as they were until setLine changes them.
void DecayChart::setDecay (const std::vector<float>& curve, double rate)
{
    decayDb = curve;
    // Zero, negative, NaN and infinite rates fall back to 48000, because the rate is a divisor
    // here and in paint.
    sampleRate = rate > 0.0 && std::isfinite (rate) ? rate : 48000.0;
    // An empty curve keeps the previous length, so the time axis does not collapse. A very short
    // one is shown over at least 50 ms: 480 values at 48000 Hz last 10 ms, but totalMs becomes 50.
    if (! decayDb.empty())
        totalMs = std::max (50.0f, (float) ((double) decayDb.size() * 1000.0 / sampleRate));
    viewStartMs = 0.0f;
    viewEndMs = totalMs;
    viewMinDb = -80.0f;
    viewMaxDb = 5.0f;
    repaint();
}

// Stores a copy in one of the three slots; an index outside 0 to 2 is ignored. A line is hidden by
// setting it again with visible false.
void DecayChart::setLine (int index, const Line& line)
{
    if (index < 0 || index > 2)
        return;
    lines[(size_t) index] = line;
    repaint();
}

// Brings the window back within its limits after a change. With totalMs at 1000 the start stays
// within -250 to 1000 ms and the end reaches 1260 ms at most; the lowest level stays within -160
// to 0 dB and the highest reaches 40 dB at most. Spans of at least 2 ms and 5 dB keep the mappings
// from dividing by almost nothing.
void DecayChart::clampView()
{
    if (viewEndMs - viewStartMs < 2.0f)
        viewEndMs = viewStartMs + 2.0f;
    viewStartMs = viewStartMs < -0.25f * totalMs ? -0.25f * totalMs : std::min (viewStartMs, totalMs);
    // The start is limited first because the end is measured from it. Even with the start at
    // totalMs there is room for the 2 ms, as the end may go to 1.25 times totalMs plus 10.
    viewEndMs = viewEndMs < viewStartMs + 2.0f ? viewStartMs + 2.0f : std::min (viewEndMs, 1.25f * totalMs + 10.0f);
    if (viewMaxDb - viewMinDb < 5.0f)
        viewMaxDb = viewMinDb + 5.0f;
    viewMinDb = juce::jlimit (-160.0f, 0.0f, viewMinDb);
    viewMaxDb = viewMaxDb < viewMinDb + 5.0f ? viewMinDb + 5.0f : std::min (viewMaxDb, 40.0f);
}

// Scales the time span about its centre; a factor below 1 zooms in. From 0 to 1000 ms, a factor of
// 0.5 gives 250 to 750 ms.
void DecayChart::zoomX (float factor)
{
    const float centre = (viewStartMs + viewEndMs) / 2.0f, half = (viewEndMs - viewStartMs) / 2.0f * factor;
    viewStartMs = centre - half;
    viewEndMs = centre + half;
    clampView();
    repaint();
}

void DecayChart::zoomY (float factor)
{
    const float centre = (viewMinDb + viewMaxDb) / 2.0f, half = (viewMaxDb - viewMinDb) / 2.0f * factor;
    viewMinDb = centre - half;
    viewMaxDb = centre + half;
    clampView();
    repaint();
}

// Picks a grid step of 1, 2, 5 or 10 times a power of ten that cuts the range into roughly the
// wanted number of parts. For 85 dB and 7 parts, s is 12.14, m is 10 and q is 1.21, so the step is
// 10 dB. A range of 2 ms in 8 parts gives 0.25, then q is 2.5 and the step 0.2 ms.
float DecayChart::niceStep (float range, int wanted)
{
    if (range <= 0.0f)
        return 1.0f;
    const float s = range / (float) wanted;
    const float m = std::pow (10.0f, std::floor (std::log10 (s)));
    const float q = s / m;
    return m * (q < 1.5f ? 1.0f : q < 3.5f ? 2.0f : q < 7.5f ? 5.0f : 10.0f);
}

// Leaves 52 pixels on the left for the dB labels, 28 below for the times and 8 at the top and
// right. The 52 and 8 are written out again in timeToX, levelToY, paint and mouseWheelMove, so
// they must change together.
juce::Rectangle<float> DecayChart::getPlotArea() const
{
    return { 52.0f, 8.0f, (float) std::max (0, getWidth() - 60), (float) std::max (0, getHeight() - 36) };
}

float DecayChart::timeToX (float t) const
{
    return 52.0f + (t - viewStartMs) / std::max (viewEndMs - viewStartMs, 0.001f) * getPlotArea().getWidth();
}

// Pixel rows grow downwards, so the level is subtracted from the bottom edge: viewMaxDb lands on
// row 8 and viewMinDb on the plot's lower edge.
float DecayChart::levelToY (float v) const
{
    const auto plotH = getPlotArea().getHeight();
    return 8.0f + plotH - (v - viewMinDb) / std::max (viewMaxDb - viewMinDb, 0.001f) * plotH;
}

void DecayChart::paint (juce::Graphics& g)
{
    const auto plot = getPlotArea();
    g.fillAll (juce::Colour (VYRLookAndFeel::windowColour));
    g.setColour (juce::Colour (VYRLookAndFeel::plotBackground));
    g.fillRect (plot);
    const juce::Font axisFont ("Consolas", 9.5f, juce::Font::plain);
    g.setFont (axisFont);

    const float levelStep = niceStep (viewMaxDb - viewMinDb, 7);
    // Rounding up to a multiple of the step puts the first grid line at or just inside the lower
    // edge, so lines stay on round values while the view is dragged.
    const double firstLevel = std::ceil (viewMinDb / levelStep) * levelStep;
    const int levelCount = AxisTicks::count (firstLevel, viewMaxDb, levelStep);
    for (int i = 0; i < levelCount; ++i)
    {
        const float v = (float) AxisTicks::at (firstLevel, levelStep, i);
        const float y = levelToY (v);
        g.setColour (juce::Colour (std::abs (v) < 0.001f ? 0x30ffffff : 0x18ffffff));
        g.fillRect (plot.getX(), y, plot.getWidth(), 1.0f);
        g.setColour (juce::Colour (VYRLookAndFeel::mutedText));
        // Rounding to a whole multiple of the step removes float residue from the label. Steps
        // below 1 need the one decimal instead.
        g.drawText ((levelStep < 1.0f ? juce::String (v, 1) : NumberText::general (std::round (v / levelStep) * levelStep)) + " dB",
                    juce::Rectangle<float> (0.0f, y - 7.0f, 48.0f, 14.0f), juce::Justification::centredRight);
    }

    const float timeStep = niceStep (viewEndMs - viewStartMs, 8);
    const double firstTime = std::ceil (viewStartMs / timeStep) * timeStep;
    const int timeCount = AxisTicks::count (firstTime, viewEndMs, timeStep);
    for (int i = 0; i < timeCount; ++i)
    {
        const float t = (float) AxisTicks::at (firstTime, timeStep, i);
        const float x = timeToX (t);
        g.setColour (juce::Colour (0x18ffffff));
        g.fillRect (x, plot.getY(), 1.0f, plot.getHeight());
        g.setColour (juce::Colour (VYRLookAndFeel::mutedText));
        g.drawText (timeStep < 1.0f ? juce::String (t, 1) : NumberText::general (std::round (t / timeStep) * timeStep),
                    juce::Rectangle<float> (x - 18.0f, 8.0f + plot.getHeight() + 2.0f, 36.0f, 14.0f), juce::Justification::centred);
    }

    {
        // Curve and lines may run beyond the plot; the clip keeps them off the axis labels and
        // ends with this block, before the outline is drawn.
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (plot.getSmallestIntegerContainer());

        const auto n = (int) decayDb.size();
        if (n >= 2)
        {
            // Thins long curves to about four points per pixel or somewhat more. With 48000 values
            // and a plot 500 pixels wide the stride is 24, and the margin below is then 0.5 ms.
            const int stride = std::max (1, n / std::max (1, 4 * (int) plot.getWidth()));
            const float msPerSample = (float) (1000.0 / sampleRate);
            const float margin = (float) stride * msPerSample;
            juce::Path path;
            int points = 0;
            for (int i = 0; i < n; i += stride)
            {
                const float t = (float) i * msPerSample;
                // One stride of margin keeps the last point before the left edge, so the curve
                // enters from outside instead of starting inside the plot.
                if (t < viewStartMs - margin)
                    continue;
                // NaN and infinity would spoil the path. At -300 dB they fall below the lowest
                // level clampView allows, so the curve drops out at the bottom.
                const juce::Point<float> p (timeToX (t), levelToY (std::isfinite (decayDb[(size_t) i]) ? decayDb[(size_t) i] : -300.0f));
                if (points++ == 0)
                    path.startNewSubPath (p);
                else
                    path.lineTo (p);
                if (t > viewEndMs + margin)
                    break;
            }
            if (points >= 2)
            {
                g.setColour (juce::Colour (VYRLookAndFeel::highlight));
                g.strokePath (path, juce::PathStrokeType (2.0f));
            }
        }

        for (const auto& line : lines)
        {
            if (! line.visible)
                continue;
            juce::Path path, dashed;
            path.startNewSubPath (timeToX (line.x0Ms), levelToY (line.y0Db));
            path.lineTo (timeToX (line.x1Ms), levelToY (line.y1Db));
            const float dashes[] = { 5.0f, 4.0f };
            // createDashedStroke yields the outlines of the dashes, 5 pixels long with gaps of 4,
            // which is why the result is filled and not stroked.
            juce::PathStrokeType (2.0f).createDashedStroke (dashed, path, dashes, 2);
            g.setColour (juce::Colour (line.colour));
            g.fillPath (dashed);
            g.setFont (juce::Font (10.5f, juce::Font::bold));
            g.drawText (line.label, juce::Rectangle<float> (timeToX (line.x1Ms) + 4.0f, levelToY (line.y1Db) - 7.0f, 60.0f, 14.0f),
                        juce::Justification::centredLeft);
        }
    }

    g.setColour (juce::Colour (VYRLookAndFeel::outline));
    g.drawRect (plot, 1.0f);
}

void DecayChart::resized()
{
    zoom.layoutButtons (getPlotArea().toNearestInt());
}

// Remembers the pointer and the window, so that each drag event is worked out from the start of
// the drag and rounding does not add up.
void DecayChart::mouseDown (const juce::MouseEvent& e)
{
    downX = e.position.x;
    downY = e.position.y;
    start0 = viewStartMs;
    end0 = viewEndMs;
    min0 = viewMinDb;
    max0 = viewMaxDb;
}

void DecayChart::mouseDrag (const juce::MouseEvent& e)
{
    const auto plot = getPlotArea();
    if (plot.getWidth() < 2.0f || plot.getHeight() < 2.0f)
        return;
    // Pixels become ms and dB by the scale at the start of the drag. With 1000 ms over 500 pixels,
    // moving 50 pixels right gives -100 to 900 ms, so the curve follows the pointer. The level has
    // the opposite sign because rows grow downwards.
    const float dx = (e.position.x - downX) * ((end0 - start0) / plot.getWidth());
    const float dy = (e.position.y - downY) * ((max0 - min0) / plot.getHeight());
    viewStartMs = start0 - dx;
    viewEndMs = end0 - dx;
    viewMinDb = min0 + dy;
    viewMaxDb = max0 + dy;
    clampView();
    repaint();
}

void DecayChart::mouseDoubleClick (const juce::MouseEvent&)
{
    viewStartMs = 0.0f;
    viewEndMs = totalMs;
    viewMinDb = -80.0f;
    viewMaxDb = 5.0f;
    repaint();
}

// Zooms about the value under the pointer, the time by default and the level with Ctrl held;
// outside the plot the wheel does nothing.
void DecayChart::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const auto plot = getPlotArea();
    const int x = (int) e.position.x, y = (int) e.position.y;
    if (x < 52 || x >= 52 + (int) plot.getWidth() || y < 8 || y >= 8 + (int) plot.getHeight())
        return;
    const float factor = wheel.deltaY > 0.0f ? 0.82f : 1.22f;
    if (e.mods.isCtrlDown())
    {
        const float a = viewMinDb + (8.0f + plot.getHeight() - e.position.y) / plot.getHeight() * (viewMaxDb - viewMinDb);
        viewMaxDb = a + (viewMaxDb - a) * factor;
        viewMinDb = a - (a - viewMinDb) * factor;
    }
    else
    {
        // The distances from a to both ends shrink by the same factor, so a keeps its place unless
        // clampView steps in. From 0 to 1000 ms with a at 250, a factor of 0.82 gives 45 to 865
        // ms, and 250 is still a quarter of the way along.
        const float a = viewStartMs + (e.position.x - 52.0f) / plot.getWidth() * (viewEndMs - viewStartMs);
        viewEndMs = a + (viewEndMs - a) * factor;
        viewStartMs = a - (a - viewStartMs) * factor;
    }
    clampView();
    repaint();
}
