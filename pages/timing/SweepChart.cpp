/*
 * Plots traces in time, frequency or phase mode, with zoom by wheel and buttons and pan by drag.
 * The view is the range xMin to xMax and yMin to yMax; the zoom and drag methods pass it through
 * clampView before they repaint. paint keeps the drawn traces in a picture and rebuilds it when
 * the plot, view, mode, scale or set of traces changes. drawTraces picks drawPoints for sparse
 * traces and drawColumns for dense ones, whose columns and pixel cover are kept per trace until
 * setTrace replaces it.
 */
#include "pages/timing/SweepChart.h"

#include "widgets/AxisTicks.h"
#include "widgets/ChartPixel.h"
#include "widgets/CurveColumns.h"
#include "widgets/VYRLookAndFeel.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
struct DefaultView { float x0, x1, y0, y1; };

// In the two logarithmic modes x0 has to be above zero, as xToScreen divides by it and takes a
// logarithm.
DefaultView defaultView (int mode)
{
    if (mode == SweepChart::frequencyMode) return { 20.0f, 20000.0f, -40.0f, 20.0f };
    if (mode == SweepChart::phaseMode)     return { 20.0f, 20000.0f, -180.0f, 180.0f };
    return { -5.0f, 80.0f, -1.2f, 1.2f };
}

juce::Font monoFont (float height)
{
    return juce::Font (juce::Font::getDefaultMonospacedFontName(), height, juce::Font::plain);
}

/** The spans of one curve's pen (the halos at 0.45 of the colour's alpha,
    the cores at its alpha) over an image's pixels: the cover all spans over
    a pixel give it together, with which the pixel is blended once: spans of one colour laid one
    on another leave 1 - (1 - a1)(1 - a2)… of it, whatever their order. Their
    edges cover their pixels in part, at 1/256 of a pixel, as the renderer
    fills a rectangle. A wrapped phase curve lays tens of spans over one
    pixel column; filled one by one they cost the renderer tens of ms a
    paint. */
class SpanPainter
{
public:
    SpanPainter (int imageWidth, int imageHeight, float colourAlpha, SweepChart::Cover& into)
        : width (imageWidth), height (imageHeight), alpha (colourAlpha), cover (into)
    {
        // One entry more than there are rows, because a run that reaches the last row puts its end
        // mark at index height.
        left.assign ((size_t) height + 1, 1.0f);
        opaqueRuns.assign ((size_t) height + 1, 0);
        logRuns.assign ((size_t) height + 1, 0.0);
    }

    /** A span, r in pixels of the image. */
    void add (juce::Rectangle<float> r, bool core)
    {
        // Written as a negated test so that a size of NaN is dropped too.
        if (! (r.getWidth() > 0.0f && r.getHeight() > 0.0f))
            return;
        // Edges become whole 256ths of a pixel, held within the image; what lies outside ends up
        // without extent and is dropped below.
        auto sub = [] (float v, int size) { return (int) std::clamp (std::round (v * 256.0f), 0.0f, (float) size * 256.0f); };
        const int x1 = sub (r.getX(), width), x2 = sub (r.getRight(), width);
        const int y1 = sub (r.getY(), height), y2 = sub (r.getBottom(), height);
        if (x2 <= x1 || y2 <= y1)
            return;
        // The span is split by pixel column: from 2.5 to 4.25 it gives columns 2, 3 and 4 covers
        // of 128, 256 and 64.
        for (int px = x1 >> 8; px <= (x2 - 1) >> 8; ++px)
            spans.push_back ({ px, std::min (x2, (px + 1) << 8) - std::max (x1, px << 8), y1, y2, core });
    }

    /** The cover of every pixel the spans reach, into the cover given. */
    void paint()
    {
        cover.top.assign ((size_t) width, 0);
        cover.start.assign ((size_t) width + 1, 0);
        cover.levels.clear();
        // Grouped by pixel column (a counting sort: a curve has tens of
        // thousands of spans).
        starts.assign ((size_t) width + 1, 0);
        // Counts go one place further on, so that the running sum below turns them into start
        // offsets: 2, 0 and 3 spans give 0, 2, 2, 5.
        for (const auto& s : spans)
            ++starts[(size_t) s.px + 1];
        for (size_t px = 1; px < starts.size(); ++px)
            starts[px] += starts[px - 1];
        sorted.resize (spans.size());
        auto next = starts;
        for (const auto& s : spans)
            sorted[(size_t) next[(size_t) s.px]++] = s;
        spans.swap (sorted);

        for (size_t px = 0; px + 1 < starts.size(); ++px)
        {
            if (starts[px + 1] > starts[px])
                paintColumn ((size_t) starts[px], (size_t) starts[px + 1]);
            // Also set for a column without spans, whose range of levels is then empty.
            cover.start[px + 1] = (int) cover.levels.size();
        }
        spans.clear();
    }

private:
    struct Span
    {
        int px, xCover, y1, y2;   // x cover and rows in 1/256 of a pixel
        bool core;
    };

    // Works out the cover of one pixel column. What the spans leave through is multiplied row by
    // row at their part-covered ends, while their whole rows are marked at start and end, so that
    // a tall span costs as little as a short one; a running sum from top to bottom then joins the
    // two.
    void paintColumn (size_t from, size_t to)
    {
        int top = height, bottom = 0;
        for (size_t i = from; i < to; ++i)
        {
            top = std::min (top, spans[i].y1 >> 8);
            bottom = std::max (bottom, ((spans[i].y2 - 1) >> 8) + 1);
        }
        // Just the rows this column touches are reset, up to and including the place of the last
        // end mark.
        std::fill (left.begin() + top, left.begin() + bottom + 1, 1.0f);
        std::fill (opaqueRuns.begin() + top, opaqueRuns.begin() + bottom + 1, 0);
        std::fill (logRuns.begin() + top, logRuns.begin() + bottom + 1, 0.0);

        for (size_t i = from; i < to; ++i)
        {
            const auto& s = spans[i];
            // The width covered scales the opacity: an opaque core over half the column counts as
            // 0.5.
            const float a = (s.core ? alpha : 0.45f * alpha) * (float) s.xCover / 256.0f;
            const int firstRow = s.y1 >> 8, lastRow = (s.y2 - 1) >> 8;
            // The rows it covers in part take their share one by one; the
            // rows it covers whole, in a run: counted where it leaves
            // nothing through, else summed as the logarithm of what it does.
            int wholeFrom = firstRow, wholeTo = lastRow + 1;
            auto edge = [&] (int py)
            {
                const int rowCover = std::min (s.y2, (py + 1) << 8) - std::max (s.y1, py << 8);
                left[(size_t) py] *= 1.0f - a * (float) rowCover / 256.0f;
            };
            // A span from 2.5 to 5.25 takes rows 2 and 5 as edges and rows 3 and 4 as a run. One
            // inside a single row is handled here once; wholeFrom has then passed lastRow, so the
            // next test does not take the row again.
            if ((s.y1 & 255) != 0 || firstRow == lastRow)
                edge (wholeFrom++);
            if ((s.y2 & 255) != 0 && lastRow >= wholeFrom)
                edge (--wholeTo);
            if (wholeFrom >= wholeTo)
                continue;
            // The logarithm of 0 is minus infinity, and infinity taken from itself gives NaN, so
            // opaque runs are counted instead of summed.
            if (a >= 1.0f)
            {
                ++opaqueRuns[(size_t) wholeFrom];
                --opaqueRuns[(size_t) wholeTo];
            }
            else
            {
                // Two whole spans at 0.5 sum to log 0.25: a quarter is left through, and the level
                // becomes 192 of 256.
                const double l = std::log (1.0 - (double) a);
                logRuns[(size_t) wholeFrom] += l;
                logRuns[(size_t) wholeTo] -= l;
            }
        }

        int opaque = 0;
        double logRun = 0.0;
        for (int py = top; py < bottom; ++py)
        {
            opaque += opaqueRuns[(size_t) py];
            logRun += logRuns[(size_t) py];
            float kept = 0.0f;
            // Sums that should return to 0 after a run can keep a rounding residue; the threshold
            // treats it as no cover.
            if (opaque <= 0)
                kept = left[(size_t) py] * (logRun < -1.0e-9 ? (float) std::exp (logRun) : 1.0f);
            // Rows between two spans get their level of 0 as well, since a level's row is known
            // just by its place after top.
            cover.levels.push_back ((juce::uint16) std::clamp (juce::roundToInt (256.0f * (1.0f - kept)), 0, 256));
        }
        cover.top[(size_t) spans[from].px] = top;
    }

    const int width, height;
    const float alpha;
    SweepChart::Cover& cover;
    std::vector<float> left;        // of each row: what the spans covering it in part leave
    std::vector<int> opaqueRuns;    // runs of whole rows leaving nothing, starting (+1) and ending (-1)
    std::vector<double> logRuns;    // runs of whole rows: the logarithm of what they leave, starting and ending
    std::vector<Span> spans, sorted;
    std::vector<int> starts;   // of each pixel column's spans
};

/** The colour, made opaque, blended into the image at each pixel's cover. */
void blendCover (juce::Image::BitmapData& bits, const SweepChart::Cover& cover, juce::Colour colour)
{
    // The colour's alpha is already part of the cover, so it must not be applied a second time.
    const auto opaque = colour.withAlpha (1.0f).getPixelARGB();
    const int w = std::min (bits.width, (int) cover.top.size());
    for (int px = 0; px < w; ++px)
        for (int k = cover.start[(size_t) px], py = cover.top[(size_t) px]; k < cover.start[(size_t) px + 1]; ++k, ++py)
        {
            const int level = cover.levels[(size_t) k];
            if (level <= 0 || py >= bits.height)
                continue;
            auto* p = reinterpret_cast<juce::PixelARGB*> (bits.getPixelPointer (px, py));
            if (level >= 256)
                p->set (opaque);
            else
                p->blend (opaque, (juce::uint32) level);
        }
}
} // namespace

SweepChart::SweepChart()
{
    zoom.onZoomX = [this] (float k) { zoomX (k); };
    zoom.onZoomY = [this] (float k) { zoomY (k); };
    zoom.attachTo (*this, ChartZoom::XY);
}

SweepChart::~SweepChart() = default;

// The new mode starts from its default view, as a time range means nothing on a frequency axis.
// The kept picture needs no mark, because paint compares mode and view.
void SweepChart::setMode (int newMode)
{
    mode = newMode;
    resetView();
}

void SweepChart::resetView()
{
    const auto v = defaultView (mode);
    xMin = v.x0; xMax = v.x1; yMin = v.y0; yMax = v.y1;
    repaint();
}

// The range is taken as given, without clampView: each minimum has to lie below its maximum, and
// in the logarithmic modes x0 above zero.
void SweepChart::setView (float x0, float x1, float y0, float y1)
{
    xMin = x0; xMax = x1; yMin = y0; yMax = y1;
    repaint();
}

void SweepChart::setTrace (const juce::String& id, Trace trace)
{
    // Checked before the trace is moved away. drawTraces uses its binary searches and drawColumns
    // for ascending x, while other traces are drawn point by point in full.
    if (std::is_sorted (trace.x.begin(), trace.x.end()))
        ascending.insert (id);
    else
        ascending.erase (id);
    traces[id] = std::move (trace);
    // The columns and the picture are compared by view and size, which tell nothing of new data or
    // a new colour, so both have to be dropped by hand.
    columns.erase (id);
    picture.valid = false;
    repaint();
}

void SweepChart::setTraceVisible (const juce::String& id, bool visible)
{
    auto it = traces.find (id);
    if (it == traces.end())
        return;
    it->second.visible = visible;
    // The columns stay, so that showing the trace again in an unchanged view does not measure it
    // anew.
    picture.valid = false;
    repaint();
}

void SweepChart::removeTrace (const juce::String& id)
{
    if (traces.erase (id) == 0)
        return;
    ascending.erase (id);
    columns.erase (id);
    picture.valid = false;
    repaint();
}

void SweepChart::clearTraces()
{
    traces.clear();
    ascending.clear();
    columns.clear();
    picture.valid = false;
    repaint();
}

juce::Rectangle<int> SweepChart::plotArea() const
{
    // 44 px on the left hold the value labels and 18 below the x labels, with 4 px above and on
    // the right.
    return { 44, 4, std::max (0, getWidth() - 48), std::max (0, getHeight() - 22) };
}

bool SweepChart::plotUsable() const
{
    const auto p = plotArea();
    return p.getWidth() >= 1 && p.getHeight() >= 1;
}

float SweepChart::xToScreen (float x, juce::Rectangle<float> p) const
{
    if (mode == timeMode)
        return p.getX() + p.getWidth() * (x - xMin) / (xMax - xMin);
    // On 20 to 20000, 200 lands a third of the way across: log 10 / log 1000. screenToX is the
    // inverse.
    return p.getX() + p.getWidth() * std::log10 (x / xMin) / std::log10 (xMax / xMin);
}

float SweepChart::screenToX (float px, juce::Rectangle<float> p) const
{
    const float t = (px - p.getX()) / p.getWidth();
    if (mode == timeMode)
        return xMin + t * (xMax - xMin);
    return xMin * std::pow (xMax / xMin, t);
}

float SweepChart::yToScreen (float y, juce::Rectangle<float> p) const
{
    return p.getY() + p.getHeight() - (y - yMin) / (yMax - yMin) * p.getHeight();
}

void SweepChart::clampView()
{
    if (mode == timeMode)
    {
        // The order matters: the least span first, then xMin, then xMax against the xMin just
        // limited. A view of 9500 to 9600 becomes 9000 to 9600, and xMin at 9000 at most leaves
        // room for the least span of 2 below 10000.
        if (xMax - xMin < 2.0f) xMax = xMin + 2.0f;
        xMin = std::clamp (xMin, -2000.0f, 9000.0f);
        xMax = std::clamp (xMax, xMin + 2.0f, 10000.0f);
        if (yMax - yMin < 0.2f) yMax = yMin + 0.2f;
        yMin = std::clamp (yMin, -2.0f, 1.8f);
        yMax = std::clamp (yMax, yMin + 0.2f, 2.0f);
    }
    else
    {
        xMax = std::max (xMax, 1.05f * xMin);
        xMin = std::clamp (xMin, 10.0f, 24000.0f);
        xMax = std::clamp (xMax, 1.05f * xMin, 25000.0f);

        if (mode == phaseMode)
        {
            if (yMax - yMin < 20.0f) yMax = yMin + 20.0f;
            yMin = std::clamp (yMin, -220.0f, 180.0f);
            yMax = std::clamp (yMax, yMin + 20.0f, 220.0f);
        }
        else
        {
            if (yMax - yMin < 5.0f) yMax = yMin + 5.0f;
            yMin = std::clamp (yMin, -100.0f, 35.0f);
            yMax = std::clamp (yMax, yMin + 5.0f, 40.0f);
        }
    }

    // Zero always stays in view.
    const float height = yMax - yMin;
    // The view is shifted and keeps its height: 5 to 25 becomes 0 to 20.
    if (yMin > 0.0f)      { yMin = 0.0f; yMax = height; }
    else if (yMax < 0.0f) { yMin = -height; yMax = 0.0f; }
}

// Scales the distances from c to both edges by k in logarithmic terms, so that c stays where it is
// on the screen. With 20 to 20000, c = 200 and k = 0.5 the view becomes about 63 to 2000, and 200
// is still a third of the way across; reaching a limit of 10 or 25000 moves it.
void SweepChart::zoomLogAbout (float c, float k)
{
    const float lo = std::max (c / std::pow (c / xMin, k), 10.0f);
    const float hi = std::min (c * std::pow (xMax / c, k), 25000.0f);
    xMin = lo;
    xMax = hi;
}

void SweepChart::zoomX (float k)
{
    if (mode == timeMode)
    {
        const float mid = 0.5f * (xMin + xMax), half = 0.5f * (xMax - xMin) * k;
        xMin = mid - half;
        xMax = mid + half;
    }
    else
    {
        zoomLogAbout (std::sqrt (xMin * xMax), k);
    }
    clampView();
    repaint();
}

void SweepChart::zoomY (float k)
{
    const float mid = 0.5f * (yMin + yMax), half = 0.5f * (yMax - yMin) * k;
    yMin = mid - half;
    yMax = mid + half;
    clampView();
    repaint();
}

void SweepChart::setNote (const juce::String& text)
{
    if (text == note)
        return;
    note = text;
    repaint();
}

void SweepChart::showTimeRange (float lo, float hi)
{
    if (mode != timeMode || (lo >= xMin && hi <= xMax))
        return;

    const float m = 0.5f * (lo + hi);
    // A range of 100 to 120 is shown as 57.5 to 162.5, with 42.5 of margin on either side. The
    // maximum keeps that half-width if hi lies below lo.
    const float h = std::max ((hi - lo) / 2.0f + 42.5f, 42.5f);
    xMin = m - h;
    xMax = m + h;
    clampView();
    repaint();
}

void SweepChart::mouseDown (const juce::MouseEvent& e)
{
    dragging = true;
    dragStart = e.position;
    // The drag works from the view at the press and not from the last event, so that limits met on
    // the way leave no offset when the pointer comes back.
    dragX0 = xMin; dragX1 = xMax; dragY0 = yMin; dragY1 = yMax;
}

void SweepChart::mouseDrag (const juce::MouseEvent& e)
{
    // A plot without width or height has no scale to drag along.
    if (! dragging || ! plotUsable())
        return;

    const auto plot = plotArea().toFloat();
    const float dx = e.position.x - dragStart.x, dy = e.position.y - dragStart.y;

    if (mode == timeMode)
    {
        // The content follows the pointer: 100 px to the right on a plot 500 px wide that shows 85
        // units moves the view back by 17.
        const float shift = -dx * (dragX1 - dragX0) / plot.getWidth();
        xMin = dragX0 + shift;
        xMax = dragX1 + shift;
    }
    else
    {
        // A shift on a logarithmic axis is a factor: a third of the width to the left over 20 to
        // 20000 gives f = 10.
        const float f = std::pow (dragX1 / dragX0, -dx / plot.getWidth());
        xMin = std::max (dragX0 * f, 10.0f);
        xMax = std::min (dragX1 * f, 25000.0f);
    }

    const float shiftY = dy * (dragY1 - dragY0) / plot.getHeight();
    yMin = dragY0 + shiftY;
    yMax = dragY1 + shiftY;
    clampView();
    repaint();
}

void SweepChart::mouseUp (const juce::MouseEvent&)
{
    dragging = false;
}

void SweepChart::mouseDoubleClick (const juce::MouseEvent&)
{
    resetView();
}

void SweepChart::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (! plotUsable())
        return;

    const float k = wheel.deltaY > 0.0f ? 0.82f : 1.22f;
    const float frac = (e.position.x - 44.0f) / (float) plotArea().getWidth();

    if (mode == timeMode)
    {
        const float s = xMax - xMin;
        // The value beneath the pointer stays put: in a view of 0 to 100 with frac 0.25 and k 0.82
        // this gives 4.5 to 86.5, where 25 is still a quarter across. The next line needs the new
        // xMin.
        xMin = xMin + s * frac - s * k * frac;
        xMax = xMin + s * k;
    }
    else
    {
        zoomLogAbout (xMin * std::pow (xMax / xMin, frac), k);
    }
    clampView();
    repaint();
}

void SweepChart::resized()
{
    zoom.layoutButtons (plotArea());
}

void SweepChart::drawGrid (juce::Graphics& g, juce::Rectangle<float> plot)
{
    g.setFont (monoFont (8.0f));

    auto xLabel = [&] (float px, const juce::String& text)
    {
        g.setColour (juce::Colour (VYRLookAndFeel::mutedText));
        g.drawText (text, juce::Rectangle<float> (px - 14.0f, plot.getBottom() + 2.0f, 28.0f, 14.0f),
                    juce::Justification::centred, true);
    };

    if (mode == timeMode)
    {
        const float span = xMax - xMin;
        const float step = span > 60.0f ? 20.0f : (span > 30.0f ? 10.0f : 5.0f);
        // The default view of -5 to 80 has a step of 20 and lines at 0, 20, 40, 60 and 80.
        const double first = std::ceil (xMin / step) * step;
        const int count = AxisTicks::count (first, xMax, step);
        for (int i = 0; i < count; ++i)
        {
            const float v = (float) AxisTicks::at (first, step, i);
            const float px = xToScreen (v, plot);
            g.setColour (juce::Colour (std::abs (v) < 0.01f ? 0x30ffffffu : 0x12ffffffu));
            g.fillRect (juce::Rectangle<float> (px, plot.getY(), 1.0f, plot.getHeight()));
            xLabel (px, juce::String ((int) v));
        }
    }
    else
    {
        for (float f : { 20.0f, 31.5f, 63.0f, 125.0f, 250.0f, 500.0f, 1000.0f, 2000.0f, 4000.0f,
                         8000.0f, 16000.0f, 20000.0f })
        {
            if (f < xMin || f > xMax)
                continue;
            const float px = xToScreen (f, plot);
            g.setColour (juce::Colour (f == 1000.0f ? 0x30ffffffu : 0x12ffffffu));
            g.drawVerticalLine (ChartPixel::of (px), plot.getY(), plot.getBottom());
            xLabel (px, f < 1000.0f ? juce::String ((int) f) : juce::String ((int) (f / 1000.0f)) + "K");
        }
    }

    const float step = mode == timeMode ? 0.5f : (mode == frequencyMode ? 10.0f : 45.0f);
    const int valueCount = AxisTicks::count (yMin, yMax + 0.001, step);
    for (int i = 0; i < valueCount; ++i)
    {
        const float v = (float) AxisTicks::at (yMin, step, i);
        const float py = yToScreen (v, plot);
        if (py < 3.0f || py > plot.getBottom() + 1.0f)
            continue;
        g.setColour (juce::Colour (std::abs (v) < 0.001f ? 0x30ffffffu : 0x12ffffffu));
        g.fillRect (juce::Rectangle<float> (plot.getX(), py, plot.getWidth(), 1.0f));
        g.setColour (juce::Colour (VYRLookAndFeel::mutedText));
        const auto text = mode == frequencyMode ? juce::String ((int) v) : juce::String (v, 1);
        g.drawText (text, juce::Rectangle<float> (0.0f, py - 7.0f, 42.0f, 14.0f),
                    juce::Justification::centredRight, true);
    }
}

void SweepChart::paint (juce::Graphics& g)
{
    const auto plot = plotArea().toFloat();

    g.fillAll (juce::Colour (VYRLookAndFeel::cardBackground));
    g.setColour (juce::Colour (VYRLookAndFeel::plotBackground));
    g.fillRect (plot);

    // Without a plot there is nothing to map onto.
    if (plot.getWidth() < 1.0f || plot.getHeight() < 1.0f)
        return;

    drawGrid (g, plot);

    g.setColour (juce::Colour (VYRLookAndFeel::outline));
    g.drawRect (plot, 1.0f);

    g.setFont (juce::Font (10.0f));
    g.setColour (juce::Colour (0xb2a7b5c4));
    g.drawText (mode == timeMode ? "Impulse" : (mode == frequencyMode ? "Frequency" : "Phase"),
                juce::Rectangle<float> (plot.getWidth() - 36.0f, 7.0f, 78.0f, 12.0f),
                juce::Justification::centredRight, false);

    // The axis labels lie outside the plot and so have to be drawn before this clip.
    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (plot.toNearestInt());

    // The traces come from the picture kept of them, drawn anew at the
    // context's own pixel scale when anything it shows has changed.
    const float scale = std::max (1.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
    const auto view = getView();
    if (! (picture.valid && picture.plot == plot && picture.view == view && picture.mode == mode && picture.scale == scale))
    {
        const int w = juce::roundToInt (plot.getWidth() * scale), h = juce::roundToInt (plot.getHeight() * scale);
        // An image of the right size is reused; it has to be cleared, as the traces are blended
        // onto what it holds.
        if (! picture.image.isValid() || picture.image.getWidth() != w || picture.image.getHeight() != h)
            picture.image = juce::Image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
        else
            picture.image.clear (picture.image.getBounds());
        drawTraces (picture.image, plot, scale);
        picture = { picture.image, plot, view, mode, scale, true };
    }
    // drawImage uses the opacity of the current colour, which the mode label above has set to
    // about 0.7.
    g.setOpacity (1.0f);
    g.drawImage (picture.image, plot);

    if (note.isNotEmpty())
    {
        g.setFont (juce::Font (12.0f));
        g.setColour (juce::Colour (VYRLookAndFeel::caution));
        g.drawFittedText (note, juce::Rectangle<float> (plot.getX() + 8.0f, plot.getY() + 6.0f, plot.getWidth() - 16.0f, 16.0f)
                                    .toNearestInt(),
                          juce::Justification::centredLeft, 1);
    }

    g.setFont (juce::Font (7.5f));
    g.setColour (juce::Colour (0x4c6f8094));
    g.drawText ("Wheel:zoom  Drag:pan  DblClick:reset", juce::Rectangle<float> (92.0f, 7.0f, 240.0f, 11.0f),
                juce::Justification::centredLeft, false);
}

void SweepChart::drawTraces (juce::Image& image, juce::Rectangle<float> plot, float scale) const
{
    juce::Graphics g (image);
    // Maps component coordinates to image pixels: the plot's corner goes to 0, 0 and is then
    // enlarged by scale.
    g.addTransform (juce::AffineTransform::translation (-plot.getX(), -plot.getY()).scaled (scale));

    for (auto& [id, t] : traces)
    {
        const auto n = std::min (t.x.size(), t.y.size());
        if (! t.visible || n < 2)
            continue;

        // Where x ascends, only the points in view and one on either side
        // are drawn, and a trace with more of them than twice the pixels
        // across is drawn a pixel column at a time: a session's curves hold
        // hundreds of thousands of points each.
        size_t first = 0, last = n;
        if (ascending.count (id) > 0)
        {
            const auto end = t.x.begin() + (std::ptrdiff_t) n;
            // With the points in view from 10 to 49 the range becomes 9 to 51 (last excluded), so
            // that the line runs on to both edges of the plot.
            first = (size_t) (std::lower_bound (t.x.begin(), end, screenToX (plot.getX(), plot)) - t.x.begin());
            last = (size_t) (std::upper_bound (t.x.begin(), end, screenToX (plot.getRight(), plot)) - t.x.begin());
            first = first > 0 ? first - 1 : 0;
            last = std::min (last + 1, n);
        }
        if (last - first < 2)
            continue;

        if (ascending.count (id) > 0 && (float) (last - first) > 2.0f * plot.getWidth())
            drawColumns (image, plot.getPosition(), scale, id, t, first, last, plot);
        else
            drawPoints (g, t, first, last, plot);

        if (t.label.isNotEmpty())
        {
            const auto colour = juce::Colour (t.colour);
            // The label stands at the right edge at the height of the trace's middle point,
            // whatever part of it is in view.
            const float py = std::clamp (yToScreen (t.y[n / 2], plot), 2.0f, plot.getBottom() + 2.0f);
            g.setFont (juce::Font (9.0f));
            g.setColour (colour.withAlpha ((juce::uint8) 0xe6));
            g.drawText (t.label, juce::Rectangle<float> (plot.getWidth() - 38.0f, py - 6.0f, 80.0f, 12.0f),
                        juce::Justification::centredLeft, false);
        }
    }
}

void SweepChart::drawPoints (juce::Graphics& g, const Trace& t, size_t first, size_t last, juce::Rectangle<float> plot) const
{
    const auto colour = juce::Colour (t.colour);
    auto pointAt = [&] (size_t i)
    {
        const float py = std::clamp (yToScreen (t.y[i], plot), 2.0f, plot.getBottom() + 2.0f);
        return juce::Point<float> (xToScreen (t.x[i], plot), py);
    };

    juce::Path path;
    auto p0 = pointAt (first);
    path.startNewSubPath (p0);

    for (size_t i = first + 1; i < last; ++i)
    {
        const auto p = pointAt (i);
        // A jump of more than 160 between neighbours is taken for a phase wrap, as from 179 to
        // -179, and ends the path instead of drawing a line down the whole plot.
        if (mode == phaseMode && std::abs (t.y[i] - t.y[i - 1]) > 160.0f)
        {
            g.setColour (colour);
            g.strokePath (path, juce::PathStrokeType (1.8f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
            path.clear();
            path.startNewSubPath (p);
        }
        else
        {
            const float m = 0.5f * (p0.x + p.x);
            // Both control points lie halfway across at the heights of the two ends, so the curve
            // leaves and reaches each point level and does not overshoot between them.
            path.cubicTo (m, p0.y, m, p.y, p.x, p.y);
        }
        p0 = p;
    }

    g.setColour (colour);
    g.strokePath (path, juce::PathStrokeType (1.8f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void SweepChart::drawColumns (juce::Image& image, juce::Point<float> origin, float scale, const juce::String& id,
                              const Trace& t, size_t first, size_t last, juce::Rectangle<float> plot) const
{
    auto& kept = columns[id];
    const auto view = getView();
    if (! (kept.plot == plot && kept.view == view && kept.mode == mode && kept.first == first && kept.last == last))
    {
        // Each pixel column's points stand for the curve there by their
        // first value, their span and their last value, in that order across
        // the column; a phase wrapping round, or a column without a value
        // that is a number, breaks the line. The pieces are then drawn column
        // by column as the spectrum charts draw theirs.
        auto screenY = [&] (float y) { return ChartPixel::held (std::clamp (yToScreen (y, plot), 2.0f, plot.getBottom() + 2.0f)); };
        std::vector<std::vector<juce::Point<float>>> pieces (1);
        float columnLeft = 0.0f, columnEnd = 0.0f;
        float runFirst = 0.0f, runLast = 0.0f, low = 0.0f, high = 0.0f;
        bool inColumn = false;

        auto breakLine = [&]
        {
            if (! pieces.back().empty())
                pieces.emplace_back();
        };
        auto flush = [&]
        {
            if (! inColumn)
                return;
            inColumn = false;
            // True for a run of NaN values, where low is still infinity and high minus infinity.
            if (! (low <= high))
                return breakLine();
            // A run of 3, 7, 1, 4, 5 gives the points 3, 1, 7, 5 at 0.2, 0.4, 0.6 and 0.8 of the
            // column's width.
            const float ys[] { std::isfinite (runFirst) ? runFirst : low, low, high, std::isfinite (runLast) ? runLast : high };
            for (int k = 0; k < 4; ++k)
                pieces.back().push_back ({ columnLeft + 0.2f * (float) (k + 1), screenY (ys[k]) });
        };
        auto enterColumnOf = [&] (float x)
        {
            columnLeft = std::floor (ChartPixel::held (xToScreen (x, plot)));
            // The column's end in x units lets the loop compare x directly instead of taking a
            // logarithm per point; this relies on ascending x.
            columnEnd = screenToX (columnLeft + 1.0f, plot);
        };

        enterColumnOf (t.x[first]);
        for (size_t i = first; i < last; ++i)
        {
            const float x = t.x[i], y = t.y[i];
            if (x >= columnEnd)
            {
                flush();
                enterColumnOf (x);
            }
            // A wrap inside a column ends the run there, so one column can add points to two
            // pieces.
            if (mode == phaseMode && i > first && std::abs (y - t.y[i - 1]) > 160.0f)
            {
                flush();
                breakLine();
            }
            if (! inColumn)
            {
                inColumn = true;
                runFirst = y;
                low = std::numeric_limits<float>::infinity();
                high = -low;
            }
            runLast = y;
            low = std::min (low, y);   // a NaN leaves both as they are
            high = std::max (high, y);
        }
        flush();

        // The cover scale of 0 matches no real scale, which is at least 1, so the cover below is
        // worked out again.
        kept = { plot, view, mode, first, last, {}, {}, 0.0f, {} };
        for (auto& points : pieces)
        {
            kept.pieces.emplace_back();
            CurveColumns::measure (points, 1.8f, kept.pieces.back());
        }
    }

    // Drawn as CurveColumns::draw draws them, each halo beneath its core,
    // straight into the picture's pixels; the cover they give each pixel is
    // kept with the columns, so that a picture drawn anew (one more trace
    // in, one hidden) only blends it in.
    if (kept.coverScale != scale || kept.coverSize != image.getBounds().getBottomRight())
    {
        // The alpha is baked into the cover; a new colour arrives through setTrace, which drops
        // the kept columns.
        SpanPainter painter (image.getWidth(), image.getHeight(), juce::Colour (t.colour).getFloatAlpha(), kept.cover);
        auto toImage = [&] (juce::Rectangle<float> r)
        {
            return juce::Rectangle<float> ((r.getX() - origin.x) * scale, (r.getY() - origin.y) * scale,
                                           r.getWidth() * scale, r.getHeight() * scale);
        };
        for (auto& piece : kept.pieces)
            for (const auto& c : piece)
            {
                if (c.hasHalo)
                    painter.add (toImage (c.halo), false);
                if (c.hasCore)
                    painter.add (toImage (c.core), true);
            }
        painter.paint();
        kept.coverScale = scale;
        kept.coverSize = image.getBounds().getBottomRight();
    }
    juce::Image::BitmapData bits (image, juce::Image::BitmapData::readWrite);
    blendCover (bits, kept.cover, juce::Colour (t.colour));
}
