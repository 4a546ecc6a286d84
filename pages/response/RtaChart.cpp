/*
 * Draws level over frequency for curves sampled on a fixed logarithmic grid from 20 Hz to 20 kHz,
 * and lets the mouse pan and zoom the view. The setters store their data and ask for a repaint;
 * setCurrent() also restarts a ticker, whose advanceAnimation() eases the displayed curve towards
 * the new one and lets held peaks sink. Drawing goes through xForFrequency() and yForDb(), which
 * read the visible range, while the wheel uses their inverses to find the value under the cursor.
 * The mouse methods change the visible range and leave the data alone.
 */
#include "pages/response/RtaChart.h"

#include "core/Utf8.h"
#include "widgets/AxisTicks.h"
#include "widgets/CardFrame.h"
#include "widgets/StoppedReading.h"
#include "widgets/VYRLookAndFeel.h"

#include <algorithm>
#include <cmath>

namespace
{
const float logLow = std::log10 (20.0f);
const float logHigh = std::log10 (20000.0f);

juce::Font monoFont (float height)
{
    return juce::Font (juce::Font::getDefaultMonospacedFontName(), height, juce::Font::plain);
}
} // namespace

RtaChart::RtaChart()
    : ticker (*this, [this] (double dt) { return advanceAnimation (dt); })
{
    setMouseCursor (juce::MouseCursor::CrosshairCursor);
}

RtaChart::~RtaChart() = default;

float RtaChart::gridFrequency (int i)
{
    // i = 0 gives 20 Hz and i = 479 gives 20 kHz, with equal steps in log frequency; the middle
    // lies near 632 Hz. The curves carry no frequencies of their own, so whoever fills one has to
    // sample it at these points.
    return std::pow (10.0f, logLow + (logHigh - logLow) * (float) i / 479.0f);
}

float RtaChart::gridLogLow()  { return logLow; }
float RtaChart::gridLogHigh() { return logHigh; }

const std::array<float, 8>& RtaChart::octaveCentres()
{
    static const std::array<float, 8> centres { 63.0f, 125.0f, 250.0f, 500.0f, 1000.0f, 2000.0f, 4000.0f, 8000.0f };
    return centres;
}

// Data ------------------------------------------------------------------------

void RtaChart::setStale (const juce::String& text)
{
    if (text == staleText)
        return;
    staleText = text;
    repaint();
}

void RtaChart::setCurrent (const std::vector<float>& values)
{
    current = values;

    if (values.empty())
    {
        displayed.clear();
    }
    else
    {
        // The curve jumps instead of gliding when there is nothing to glide from (another size),
        // when the chart is not on screen, or when animations are off. Equal sizes also matter to
        // advanceAnimation(), which indexes both vectors together.
        if (displayed.size() != values.size() || ! isShowing() || ! Motion::animationsEnabled.load())
            displayed = values;

        if (peakHold)
        {
            // Peaks of another size cannot be compared, so they start over from the new values.
            // Raising them here rather than on the next tick means that a short burst is not
            // missed between ticks.
            if (peak.size() != values.size())
                peak = values;
            for (size_t i = 0; i < values.size(); ++i)
                peak[i] = std::max (values[i], peak[i]);
        }

        ticker.restart();
    }
    repaint();
}

void RtaChart::setAverage (const std::vector<float>& values)   { average = values; repaint(); }
void RtaChart::setTarget (const std::vector<float>& values)    { target = values; repaint(); }
void RtaChart::setShowTarget (bool show)                       { showTarget = show; repaint(); }
void RtaChart::clearPeak()                                     { peak.clear(); repaint(); }
void RtaChart::setUnitLabel (const juce::String& text)         { unitLabel = text; repaint(); }
void RtaChart::setEmptyText (const juce::String& text)         { emptyText = text; repaint(); }
void RtaChart::setMarker (const Marker& m)                     { marker = m; repaint(); }

void RtaChart::setSnapshot (int slot, const std::vector<float>& values)
{
    snapshots[(size_t) juce::jlimit (0, 1, slot)] = values;
    repaint();
}

void RtaChart::setPeakHold (bool on)
{
    peakHold = on;
    if (! on)
        peak.clear();
    repaint();
}

void RtaChart::setNcOverlay (const std::vector<float>& curve, const std::vector<float>& bandLevels)
{
    // Both vectors need eight values in the order of octaveCentres(); with any other size
    // paintNcOverlay() draws nothing.
    ncCurve = curve;
    ncBands = bandLevels;
    repaint();
}

void RtaChart::setDbRange (float minDb, float maxDb)
{
    // The home range is what resetView() returns to. Setting it also replaces the visible levels,
    // so a vertical zoom or pan is lost, while the frequency view stays. The two limits must
    // differ, since yForDb() divides by their distance.
    homeDbMin = viewDbMin = minDb;
    homeDbMax = viewDbMax = maxDb;
    repaint();
}

void RtaChart::resetView()
{
    viewDbMin = homeDbMin;
    viewDbMax = homeDbMax;
    viewFMin = 20.0f;
    viewFMax = 20000.0f;
    repaint();
}

bool RtaChart::advanceAnimation (double dt)
{
    bool moving = false;

    if (! current.empty() && displayed.size() == current.size())
    {
        // An exponential approach with a time constant of 70 ms, so the speed does not depend on
        // the tick rate: a 16 ms tick closes about 20 % of the gap. With animations off k is 1 and
        // the curve arrives in one tick.
        const float k = Motion::animationsEnabled.load() ? (float) (1.0 - std::exp (-dt / 0.07)) : 1.0f;
        for (size_t i = 0; i < current.size(); ++i)
        {
            // Measured before the step. Gaps of 0.05 dB or less no longer count as movement;
            // otherwise the approach, which only ever closes part of the gap, would go on for
            // long.
            moving |= std::abs (current[i] - displayed[i]) > 0.05f;
            displayed[i] += (current[i] - displayed[i]) * k;
        }
    }

    if (peakHold && ! peak.empty() && ! current.empty())
    {
        const size_t n = std::min (peak.size(), current.size());
        for (size_t i = 0; i < n; ++i)
        {
            // Peaks sink by 3 dB per second and rest on the current value: one 12 dB above it
            // takes 4 s to come down. A falling peak counts as movement, so the animation can
            // outlast the curve's own glide.
            peak[i] = std::max (current[i], peak[i] - 3.0f * (float) dt);
            moving |= peak[i] > current[i] + 0.05f;
        }
    }

    repaint();
    return moving;
}

// Geometry --------------------------------------------------------------------

float RtaChart::plotWidth() const  { return (float) std::max (0, std::max (0, getWidth() - 58) - 18); }
// The width loses 58 and 18 px to margins, the height 40 and 30, so a 600 by 300 chart plots on
// 524 by 230. The clamps turn a chart smaller than its margins into size 0, which plotUsable()
// reports.
float RtaChart::plotHeight() const { return (float) std::max (0, std::max (0, getHeight() - 40) - 30); }

bool RtaChart::plotUsable() const { return plotWidth() > 0.0f && plotHeight() > 0.0f; }

float RtaChart::xForFrequency (float hz) const
{
    // Linear in log frequency: with 20 Hz to 20 kHz in view, 200 Hz lies a third of the way
    // across. The floor of 1 Hz keeps zero and negative input away from the logarithm. Results are
    // not limited to the plot; the clip region in paintTraces() cuts what falls outside.
    const float lo = std::log10 (viewFMin), hi = std::log10 (viewFMax);
    return plotLeft + plotWidth() * (std::log10 (std::max (hz, 1.0f)) - lo) / (hi - lo);
}

float RtaChart::yForDb (float dB) const
{
    const float ph = plotHeight();
    return plotTop + ph - ph * (dB - viewDbMin) / (viewDbMax - viewDbMin);
}

float RtaChart::frequencyAtX (float x) const
{
    // Inverse of xForFrequency(). Like dbAtY() it divides by the plot size, so wheelAt() checks
    // plotUsable() before it calls either.
    const float lo = std::log10 (viewFMin), hi = std::log10 (viewFMax);
    return std::pow (10.0f, lo + (hi - lo) * (x - plotLeft) / plotWidth());
}

float RtaChart::dbAtY (float y) const
{
    const float ph = plotHeight();
    return viewDbMin + (viewDbMax - viewDbMin) * (plotTop + ph - y) / ph;
}

// Mouse -----------------------------------------------------------------------
// The drag and wheel steps divide by the plot size: with a plot of no width
// or height they would leave a NaN view behind, so such input is ignored.

void RtaChart::pressAt()
{
    // dragBy() works from this copy with the whole offset since the press, so rounding does not
    // add up over a drag. A press therefore has to come before the first drag step.
    dragStartView = { viewFMin, viewFMax, viewDbMin, viewDbMax };
}

void RtaChart::dragBy (int dx, int dy)
{
    if (! plotUsable())
        return;

    const float pw = plotWidth(), ph = plotHeight();
    const float startLo = std::log10 (dragStartView[0]), startHi = std::log10 (dragStartView[1]);

    // Dragging right moves towards lower frequencies. A view of 200 Hz to 2 kHz on a 500 px plot,
    // dragged 100 px, gives s = -0.2 and shows about 126 Hz to 1.26 kHz. The limits clamp the
    // shift, not the ends, so the view keeps its width at the edges; the full view cannot move
    // sideways at all.
    float s = -(float) dx / pw * (startHi - startLo);
    if (logLow - startLo > s)
        s = logLow - startLo;
    else
        s = std::min (logHigh - startHi, s);
    viewFMin = std::pow (10.0f, startLo + s);
    viewFMax = std::pow (10.0f, startHi + s);

    // Dragging down raises both limits, so the curve follows the hand. Unlike frequency, the level
    // view has no outer limit.
    const float d = (float) dy / ph * (dragStartView[3] - dragStartView[2]);
    viewDbMin = dragStartView[2] + d;
    viewDbMax = dragStartView[3] + d;
    repaint();
}

void RtaChart::wheelAt (juce::Point<int> position, bool zoomIn, bool shift)
{
    if (! plotUsable())
        return;

    const float k = zoomIn ? 0.85f : 1.0f / 0.85f;

    if (shift)
    {
        const float a = dbAtY ((float) position.y);
        // Both ends move relative to the level a under the cursor, which keeps its place: zooming
        // in on -80 to -20 with a = -40 gives -74 to -23. A span under 6 dB is widened to 6 around
        // its middle.
        viewDbMax = a + (viewDbMax - a) * k;
        viewDbMin = a - (a - viewDbMin) * k;
        if (viewDbMax - viewDbMin < 6.0f)
        {
            const float mid = (viewDbMax + viewDbMin) * 0.5f;
            viewDbMin = mid - 3.0f;
            viewDbMax = mid + 3.0f;
        }
    }
    else
    {
        const float lo = std::log10 (viewFMin), hi = std::log10 (viewFMax);
        const float a = std::log10 (frequencyAtX ((float) position.x));
        const float newHi = std::min (a + (hi - a) * k, logHigh);
        const float newLo = std::max (a - (a - lo) * k, logLow);
        // A view of 0.15 decade or less, a ratio of about 1.4, is refused and the old one kept;
        // xForFrequency() divides by this width.
        if (newHi - newLo > 0.15f)
        {
            viewFMin = std::pow (10.0f, newLo);
            viewFMax = std::pow (10.0f, newHi);
        }
    }
    repaint();
}

void RtaChart::mouseDown (const juce::MouseEvent&)
{
    pressAt();
    repaint();
}

void RtaChart::mouseDrag (const juce::MouseEvent& e)
{
    const auto offset = e.getOffsetFromDragStart();
    dragBy (offset.x, offset.y);
    repaint();
}

void RtaChart::mouseDoubleClick (const juce::MouseEvent&)
{
    resetView();
}

void RtaChart::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    wheelAt (e.getPosition(), wheel.deltaY > 0.0f, e.mods.isShiftDown());
    repaint();
}

// Drawing ---------------------------------------------------------------------

void RtaChart::tracePath (juce::Path& path, const std::vector<float>& values) const
{
    // values must hold gridSize entries, which the callers check beforehand. They share one
    // scratch path, so each has to finish with it before the next trace is built.
    path.clear();
    path.preallocateSpace (3 * gridSize + 8);
    for (int i = 0; i < gridSize; ++i)
    {
        const juce::Point<float> p (xForFrequency (gridFrequency (i)), yForDb (values[(size_t) i]));
        if (i == 0)
            path.startNewSubPath (p);
        else
            path.lineTo (p);
    }
}

void RtaChart::paint (juce::Graphics& g)
{
    drawCardFrame (g, getLocalBounds().toFloat(), 16.0f, VYRLookAndFeel::plotBackground, VYRLookAndFeel::disabledOutline);

    const bool usable = plotUsable();

    {
        juce::Graphics::ScopedSaveState outer (g);
        // Keeps the grid and the traces off the outermost pixel of the card. The legend and the
        // empty text come after the scope and are drawn without this clip.
        g.reduceClipRegion (1, 1, getWidth() - 2, getHeight() - 2);

        const auto labelFont = monoFont (11.0f);
        g.setFont (labelFont);

        if (usable)
        {
            paintFrequencyGrid (g);
            paintLevelGrid (g);
        }

        g.setColour (juce::Colour (VYRLookAndFeel::mutedText));
        g.drawText (unitLabel, juce::Rectangle<float> (6.0f, 14.0f, 60.0f, 14.0f), juce::Justification::centredLeft, false);

        if (usable)
            paintTraces (g);
    }

    paintLegend (g);

    if (displayed.empty() && emptyText.isNotEmpty() && usable)
    {
        g.setColour (juce::Colour (VYRLookAndFeel::mutedText));
        g.setFont (juce::Font (15.0f));
        g.drawText (emptyText, juce::Rectangle<float> (plotLeft, plotTop, plotWidth(), plotHeight()),
                    juce::Justification::centred, true);
    }
}

void RtaChart::paintFrequencyGrid (juce::Graphics& g) const
{
    const float ph = plotHeight();
    const float bottom = plotTop + ph;
    for (float decade : { 10.0f, 100.0f, 1000.0f, 10000.0f })
    {
        for (int j = 1; j <= 9; ++j)
        {
            const float f = (float) j * decade;
            if (f < viewFMin || f > viewFMax)
                continue;
            // 1, 2 and 5 of a decade get a stronger line and a number, for example 200, 500, 1k
            // and 2k.
            const bool major = j == 1 || j == 2 || j == 5;
            const float x = std::round (xForFrequency (f));
            g.setColour (juce::Colour (major ? 0x1aa7b5c4u : 0x0aa7b5c4u));
            g.fillRect (x, plotTop, 1.0f, ph);
            if (major)
            {
                const juce::String text = f >= 1000.0f ? juce::String (juce::roundToInt (f / 1000.0f)) + "k"
                                                       : juce::String ((int) f);
                g.setColour (juce::Colour (VYRLookAndFeel::mutedText));
                g.drawText (text, juce::Rectangle<float> (x - 24.0f, bottom + 6.0f, 48.0f, 16.0f),
                            juce::Justification::centred, false);
            }
        }
    }
}

void RtaChart::paintLevelGrid (juce::Graphics& g) const
{
    const float pw = plotWidth(), ph = plotHeight();
    const float span = viewDbMax - viewDbMin;
    // The step by the span, made wider on a low chart so that the
    // numbers (16 px boxes) keep apart.
    const float least = span > 60.0f ? 10.0f : (span > 25.0f ? 5.0f : 2.0f);
    const float step = (float) AxisTicks::spacedStep ({ 2.0, 5.0, 10.0, 20.0, 30.0, 50.0, 100.0 }, least, span, ph, 16.0);
    // The first multiple of the step inside the view: -87 with a step of 10 gives -80. The 0.01
    // added to the top keeps a line that lies exactly on viewDbMax from being lost to rounding.
    const double first = std::ceil (viewDbMin / step) * step;
    const int count = AxisTicks::count (first, viewDbMax + 0.01, step);
    for (int i = 0; i < count; ++i)
    {
        const float v = (float) AxisTicks::at (first, step, i);
        const float y = std::round (yForDb (v));
        g.setColour (juce::Colour (0x14a7b5c4));
        g.fillRect (plotLeft, y, pw, 1.0f);
        g.setColour (juce::Colour (VYRLookAndFeel::mutedText));
        g.drawText (juce::String (juce::roundToInt (v)), juce::Rectangle<float> (6.0f, y - 8.0f, 44.0f, 16.0f),
                    juce::Justification::centredRight, false);
    }
}

void RtaChart::paintTraces (juce::Graphics& g)
{
    const float pw = plotWidth(), ph = plotHeight();
    juce::Graphics::ScopedSaveState inner (g);
    // The 2 px more above and below let a line at the very edge of the range keep its thickness.
    g.reduceClipRegion (juce::Rectangle<float> (plotLeft, plotTop - 2.0f, pw, ph + 4.0f).getSmallestIntegerContainer());

    // Back to front: the noise-criterion overlay, the snapshots, the target,
    // the current spectrum, its average, the peak hold and the marker.
    paintNcOverlay (g);
    strokeTrace (g, snapshots[0], 1.4f, 0x998c6bff);
    strokeTrace (g, snapshots[1], 1.4f, 0x73a7b5c4);
    if (showTarget && target.size() == (size_t) gridSize)
        paintTarget (g);
    if (displayed.size() == (size_t) gridSize)
        paintCurrent (g);
    strokeTrace (g, average, 1.8f, isStale() ? StoppedReading::colour : VYRLookAndFeel::good);
    if (peakHold && peak.size() == (size_t) gridSize)
        paintPeakHold (g);
    if (marker.visible && viewFMin <= marker.freqHz && marker.freqHz <= viewFMax)
        paintMarker (g);
}

void RtaChart::strokeTrace (juce::Graphics& g, const std::vector<float>& values, float width, std::uint32_t colour)
{
    if (values.size() != (size_t) gridSize)
        return;
    tracePath (scratch, values);
    g.setColour (juce::Colour (colour));
    g.strokePath (scratch, juce::PathStrokeType (width, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

void RtaChart::paintNcOverlay (juce::Graphics& g) const
{
    if (ncCurve.size() != 8 || ncBands.size() != 8)
        return;
    const auto& centres = octaveCentres();
    juce::Path curve, bands;
    for (size_t i = 0; i < 8; ++i)
    {
        const juce::Point<float> c (xForFrequency (centres[i]), yForDb (ncCurve[i]));
        const juce::Point<float> b (xForFrequency (centres[i]), yForDb (ncBands[i]));
        if (i == 0) { curve.startNewSubPath (c); bands.startNewSubPath (b); }
        else        { curve.lineTo (c); bands.lineTo (b); }
    }
    juce::Path dashed;
    const float dashes[] = { 4.0f, 4.0f };
    // createDashedStroke() returns the outline of the dashes, so the result is filled, not
    // stroked.
    juce::PathStrokeType (1.5f).createDashedStroke (dashed, curve, dashes, 2);
    g.setColour (juce::Colour (0x99ff5d6c));
    g.fillPath (dashed);
    // The measured bands are a reading: grey once the run stopped.
    g.setColour (juce::Colour (isStale() ? StoppedReading::colour : 0xcc3ddc97u));
    g.strokePath (bands, juce::PathStrokeType (1.5f));
    for (size_t i = 0; i < 8; ++i)
        g.fillEllipse (xForFrequency (centres[i]) - 3.0f, yForDb (ncBands[i]) - 3.0f, 6.0f, 6.0f);
}

void RtaChart::paintTarget (juce::Graphics& g)
{
    tracePath (scratch, target);
    juce::Path dashed;
    const float dashes[] = { 7.0f, 5.0f };
    juce::PathStrokeType (2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt)
        .createDashedStroke (dashed, scratch, dashes, 2);
    g.setColour (juce::Colour (VYRLookAndFeel::notice));
    g.fillPath (dashed);
}

void RtaChart::paintCurrent (juce::Graphics& g)
{
    const float bottom = plotTop + plotHeight();
    tracePath (scratch, displayed);
    // A copy is closed along the plot's bottom for the fill; scratch stays open, or the strokes
    // below would also draw the sides and the base.
    juce::Path area (scratch);
    area.lineTo (plotLeft + plotWidth(), bottom);
    area.lineTo (plotLeft, bottom);
    area.closeSubPath();
    // A stopped run's spectrum is grey: it is not what the microphone hears now.
    const auto line = juce::Colour (isStale() ? StoppedReading::colour : VYRLookAndFeel::highlight);
    // The casts pick the 0 to 255 overload of withAlpha(); a plain int would be ambiguous with the
    // float one. 0x47 is about 28 % opacity.
    g.setGradientFill (juce::ColourGradient (line.withAlpha ((juce::uint8) 0x47), 0.0f, plotTop,
                                             line.withAlpha ((juce::uint8) 0), 0.0f, bottom, false));
    g.fillPath (area);

    // The two wide glow strokes are faint (alpha 0x12 and 0x24):
    // mitered joints look the same there and cost half as much
    // to fill as rounded ones; the bright line keeps its rounded joints.
    g.setColour (line.withAlpha ((juce::uint8) 0x12));
    g.strokePath (scratch, juce::PathStrokeType (8.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::rounded));
    g.setColour (line.withAlpha ((juce::uint8) 0x24));
    g.strokePath (scratch, juce::PathStrokeType (4.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::rounded));
    g.setColour (line);
    g.strokePath (scratch, juce::PathStrokeType (2.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void RtaChart::paintPeakHold (juce::Graphics& g) const
{
    g.setColour (juce::Colour (0x8cecf1f6));
    for (int i = 0; i < gridSize; i += 3)
        g.fillRect (xForFrequency (gridFrequency (i)) - 1.5f, yForDb (peak[(size_t) i]) - 1.0f, 3.0f, 2.0f);
}

void RtaChart::paintMarker (juce::Graphics& g) const
{
    const float pw = plotWidth(), ph = plotHeight();
    const float mx = xForFrequency (marker.freqHz), my = yForDb (marker.levelDb);
    g.setColour (juce::Colour (VYRLookAndFeel::plotBackground));
    g.fillEllipse (mx - 7.0f, my - 7.0f, 14.0f, 14.0f);
    g.setColour (juce::Colour (marker.colour));
    g.drawEllipse (mx - 7.0f, my - 7.0f, 14.0f, 14.0f, 2.0f);

    // The label beside the circle, on its left where the right has no room,
    // below it in the plot's upper half and above it in the lower.
    const juce::Font font (12.0f, juce::Font::bold);
    const float boxW = font.getStringWidthFloat (marker.text) + 4.0f;
    float left = mx + 12.0f;
    // With the plot's right edge at 582, mx = 520 and an 80 px box, 532 + 80 is too far, so the
    // label starts at 428 instead.
    if (left + boxW > plotLeft + pw)
        left = mx - 12.0f - boxW;
    const float top = my < plotTop + ph / 2.0f ? my + 14.0f : my - 30.0f;
    g.setFont (font);
    g.drawText (marker.text, juce::Rectangle<float> (left, top, boxW, 18.0f), juce::Justification::centredLeft, false);
}

void RtaChart::paintLegend (juce::Graphics& g) const
{
    const juce::Font legendFont (12.0f);
    g.setFont (legendFont);
    float x = plotLeft;
    const float y = 12.0f;
    // x is captured by reference: each entry moves it on by its text width plus 40, which covers
    // the 22 px up to the text and an 18 px gap.
    auto entry = [&] (const juce::String& text, std::uint32_t colour, bool dashed)
    {
        g.setColour (juce::Colour (colour));
        if (dashed)
        {
            g.fillRect (x, y + 7.0f, 6.0f, 2.5f);
            g.fillRect (x + 9.0f, y + 7.0f, 6.0f, 2.5f);
        }
        else
        {
            g.fillRoundedRectangle (x, y + 6.5f, 16.0f, 3.0f, 1.5f);
        }
        const float w = legendFont.getStringWidthFloat (text);
        g.setColour (juce::Colour (VYRLookAndFeel::secondaryText));
        g.drawText (text, juce::Rectangle<float> (x + 22.0f, y, w + 4.0f, 16.0f), juce::Justification::centredLeft, false);
        x += w + 40.0f;
    };
    if (! displayed.empty())                 entry (isStale() ? staleText : utf8 ("현재"), isStale() ? StoppedReading::colour : VYRLookAndFeel::highlight, false);
    if (! average.empty())                   entry (utf8 ("평균"), isStale() ? StoppedReading::colour : VYRLookAndFeel::good, false);
    if (showTarget && ! target.empty())      entry (utf8 ("목표 곡선"), VYRLookAndFeel::notice, true);
    if (! snapshots[0].empty())              entry (utf8 ("스냅샷 A"), 0xff8c6bff, false);
    if (! snapshots[1].empty())              entry (utf8 ("스냅샷 B"), VYRLookAndFeel::secondaryText, false);
    // Listed as soon as the hold is on, even before a peak has been recorded.
    if (peakHold)                            entry (utf8 ("피크 홀드"), 0x8cecf1f6, false);
}
