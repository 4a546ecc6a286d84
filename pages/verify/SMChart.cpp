/*
 * Draws measurement curves or a scrolling spectrogram on one component and lets the user zoom and
 * pan the view. The setters store data or a view range and call repaint; paint then reads that
 * state and splits into curve drawing and spectrogram drawing. The wheel, drag and zoom handlers
 * change the four view limits, pass them through clampView and repaint, so the mapping from values
 * to pixels gets usable ranges. Nothing here takes a lock, so data must be handed over on the
 * message thread, where JUCE also paints.
 */
#include "pages/verify/SMChart.h"

#include "core/Utf8.h"
#include "widgets/AxisTicks.h"
#include "widgets/ChartPixel.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr juce::uint32 liveColour = 0xff4fc3f7;
constexpr juce::uint32 gridColour = 0x12ffffff;
constexpr juce::uint32 gridStrongColour = 0x35ffffff;
constexpr juce::uint32 axisTextColour = 0xff3d5978;

// Limits that clampView applies to the value axis: y0 stays within y0Low to y0High, y1 ends at
// y1High at most, and the two stay at least span apart. In each row y0High + span must not exceed
// y1High (35 + 5 = 40 in the default row), or the range given to jlimit for y1 would be upside
// down.
struct ValueLimits
{
    float y0Low, y0High, span, y1High;
};

ValueLimits valueLimits (SMChartType t) noexcept
{
    switch (t)
    {
        case SMChartType::Impulse:    return { -2.0f, 1.8f, 0.2f, 2.0f };
        case SMChartType::Phase:      return { -220.0f, 180.0f, 20.0f, 220.0f };
        case SMChartType::Coherence:  return { -0.05f, 0.9f, 0.1f, 1.05f };
        case SMChartType::GroupDelay: return { -100.0f, 98.0f, 2.0f, 100.0f };
        default:                      return { -100.0f, 35.0f, 5.0f, 40.0f };
    }
}

// Distance between two grid lines on the value axis, in the unit of the chart type. It does not
// change with the zoom, so a narrow view shows few lines.
float valueStep (SMChartType t) noexcept
{
    switch (t)
    {
        case SMChartType::Impulse:    return 0.5f;
        case SMChartType::Phase:      return 45.0f;
        case SMChartType::Coherence:  return 0.2f;
        case SMChartType::GroupDelay: return 5.0f;
        default:                      return 10.0f;
    }
}

/** Zooms a logarithmic range about a frequency by the factor (k < 1 zooms
    in), within 10 Hz … 25 kHz. */
void scaleLogAbout (float& lo, float& hi, float centre, float k)
{
    // Raising the ratio between centre and each end to the power k scales the distance on a log
    // axis and leaves centre where it is on screen. For 20 to 20000 about 632 with k = 0.5 the
    // ratio 31.6 becomes 5.62, giving about 112 to 3557. lo and centre must be above zero.
    const float newLo = std::max (10.0f, centre / std::pow (centre / lo, k));
    const float newHi = std::min (25000.0f, centre * std::pow (hi / centre, k));
    lo = newLo;
    hi = newHi;
}

/** Zooms a linear range about a value by the factor. */
void scaleLinearAbout (float& lo, float& hi, float centre, float k)
{
    // Sets no limits of its own, so callers run clampView afterwards. For -5 to 80 about 37.5 with
    // k = 0.82 the result is 2.65 to 72.35.
    hi = centre + (hi - centre) * k;
    lo = centre - (centre - lo) * k;
}

juce::String frequencyLabel (float f, const char* kiloSuffix)
{
    // Decimals are cut off, not rounded: 31.5 gives "31" and 16000 gives "16" plus the suffix.
    if (f >= 1000.0f)
        return juce::String ((int) (f / 1000.0f)) + kiloSuffix;
    return juce::String ((int) f);
}
} // namespace

//==============================================================================
juce::Colour spectrogramColour (float x) noexcept
{
    // The stops must stay in rising order of at, because the search below walks them from the left
    // and the blend divides by the gap between neighbours.
    struct Stop { float at; juce::uint32 argb; };
    static constexpr Stop stops[] = {
        { 0.0f, 0xff000028 }, { 0.1f, 0xff0000b4 }, { 0.28f, 0xff00c8dc }, { 0.48f, 0xff00c800 },
        { 0.65f, 0xffdcdc00 }, { 0.8f, 0xffff6400 }, { 0.92f, 0xffff0000 }, { 1.0f, 0xffffffff },
    };

    // Written as a negated comparison because x <= 0 is false for NaN. A NaN let through would
    // survive std::min and reach the cast to int below, which is undefined.
    if (! (x > 0.0f))   // also NaN
        x = 0.0f;
    x = std::min (x, 1.0f);

    int i = 0;
    // Stopping at 6 keeps i + 1 on the last of the eight stops. For x = 0.5 the loop ends at i =
    // 3, t is 0.02 / 0.17 = 0.12, and the colour comes out as red 25, green 202, blue 0.
    while (i < 6 && x > stops[i + 1].at)
        ++i;

    const auto& a = stops[i];
    const auto& b = stops[i + 1];
    const float t = (x - a.at) / (b.at - a.at);
    auto channel = [t] (juce::uint32 ca, juce::uint32 cb, int shift)
    {
        const float va = (float) ((ca >> shift) & 0xff), vb = (float) ((cb >> shift) & 0xff);
        return (juce::uint8) (int) (va + (vb - va) * t);
    };
    return juce::Colour (channel (a.argb, b.argb, 16), channel (a.argb, b.argb, 8), channel (a.argb, b.argb, 0),
                         (juce::uint8) 0xff);
}

//==============================================================================
SMChart::SMChart (SMChartType t) : type (t)
{
    const auto v = defaultView (type);
    x0 = v.x0; x1 = v.x1; y0 = v.y0; y1 = v.y1;

    // The order must match the values of SMChartType, since item ids are the enum value plus one.
    // Id 0 is left out because a ComboBox uses it for "nothing selected".
    const char* names[] = { "임펄스", "크기", "위상", "코히런스", "군지연", "스펙트럼", "스펙트로그램" };
    for (int i = 0; i < 7; ++i)
        typeBox.addItem (utf8 (names[i]), i + 1);
    typeBox.setSelectedId ((int) type + 1, juce::dontSendNotification);
    typeBox.onChange = [this]
    {
        const int id = typeBox.getSelectedId();
        if (id >= 1 && id <= 7)
            setType ((SMChartType) (id - 1));
    };
    addAndMakeVisible (typeBox);

    zoom.attachTo (*this, ChartZoom::XY);
    zoom.onZoomX = [this] (float k) { zoomX (k); };
    zoom.onZoomY = [this] (float k) { zoomY (k); };

    setMouseCursor (juce::MouseCursor::CrosshairCursor);
}

SMChart::~SMChart()
{
    // The handler captures this, so it is dropped before the members are destroyed.
    typeBox.onChange = nullptr;
}

// The view a type starts with and returns to on a double click. x is in milliseconds for the
// impulse chart and in Hz for the others; on the spectrogram y0 and y1 are not an axis but the dB
// range spread over the colours.
SMChart::View SMChart::defaultView (SMChartType t) noexcept
{
    switch (t)
    {
        case SMChartType::Impulse:     return { -5.0f, 80.0f, -1.2f, 1.2f };
        case SMChartType::Phase:       return { 20.0f, 20000.0f, -180.0f, 180.0f };
        case SMChartType::Coherence:   return { 20.0f, 20000.0f, 0.0f, 1.0f };
        case SMChartType::GroupDelay:  return { 20.0f, 20000.0f, -20.0f, 20.0f };
        case SMChartType::Spectrogram: return { 20.0f, 20000.0f, -90.0f, 0.0f };
        default:                       return { 20.0f, 20000.0f, -80.0f, 15.0f };
    }
}

juce::Rectangle<int> SMChart::getPlotArea() const noexcept
{
    // The margins hold the value labels on the left, the frequency or time labels below and the
    // colour bar on the right. A component smaller than the margins gives an empty plot instead of
    // a negative size.
    return { plotLeft, plotTop, std::max (0, getWidth() - 48), std::max (0, getHeight() - 44) };
}

void SMChart::setType (SMChartType newType)
{
    type = newType;
    // Sent without notification, because onChange calls this method. The view is reset even when
    // the type stays the same.
    typeBox.setSelectedId ((int) type + 1, juce::dontSendNotification);
    setView (defaultView (type));
}

void SMChart::setView (View v)
{
    // Stored as given, without clampView. The caller must pass x1 above x0 and y1 above y0, and on
    // a frequency chart x0 above zero, because the pixel mapping divides by these spans and takes
    // logarithms of the ratios.
    x0 = v.x0; x1 = v.x1; y0 = v.y0; y1 = v.y1;
    repaint();
}

//==============================================================================
void SMChart::setLiveTrace (const Trace& trace)
{
    live = trace;
    hasLive = true;
    repaint();
}

void SMChart::setTrace (const juce::String& name, const Trace& trace)
{
    // Replaces the whole entry, so a colour or visibility set earlier under this name gives way to
    // what the new trace carries.
    traces[name] = trace;
    repaint();
}

void SMChart::removeTrace (const juce::String& name)
{
    if (traces.erase (name) > 0)
        repaint();
}

void SMChart::setTraceColour (const juce::String& name, juce::uint32 colour)
{
    auto it = traces.find (name);
    if (it == traces.end())
        return;
    it->second.colour = colour;
    repaint();
}

void SMChart::setTraceVisible (const juce::String& name, bool visible)
{
    auto it = traces.find (name);
    if (it == traces.end())
        return;
    it->second.visible = visible;
    repaint();
}

void SMChart::renameTrace (const juce::String& oldName, const juce::String& newName)
{
    auto it = traces.find (oldName);
    // A name already in use is refused, so a rename cannot overwrite another curve. Renaming to
    // the same name ends here too.
    if (it == traces.end() || traces.count (newName) > 0)
        return;
    // The trace is moved out before erase destroys the entry; a map key cannot be changed in
    // place, so it goes back in under the new name.
    auto trace = std::move (it->second);
    traces.erase (it);
    trace.name = newName;
    traces[newName] = std::move (trace);
    repaint();
}

void SMChart::setShowLive (bool show)
{
    showLive = show;
    repaint();
}

void SMChart::setReferenceTime (float ms)
{
    // A value of zero or more becomes the time shown at 0 on the impulse chart; a negative one
    // means no reference, and each curve is then placed by its own delay.
    referenceTime = ms;
    repaint();
}

void SMChart::pushSpectrogramColumn (const std::vector<float>& spectrumDb, double sampleRate)
{
    const int m = (int) spectrumDb.size();
    if (m < 1)
        return;

    // The points divide 20 Hz to 20 kHz, a ratio of 1000 or about 9.97 octaves, evenly on a log
    // scale. With 12 points per octave that would be 119. paintSpectrogram repeats this formula to
    // find the point for a row, so both must change together.
    const int n = juce::jlimit (16, 512, (int) (std::log2 (1000.0) * spectrogramPointsPerOctave));
    const double rate = sampleRate > 0.0 ? sampleRate : 48000.0;
    const double width = (rate / 2.0) / m;

    std::vector<float> column ((size_t) n);
    for (int j = 0; j < n; ++j)
    {
        const double fLow = 20.0 * std::pow (1000.0, (double) j / n);
        const double fHigh = 20.0 * std::pow (1000.0, (double) (j + 1) / n);
        // Each point takes the highest bin between its two edges, both included, so a narrow peak
        // survives where many bins share a point. At the low end several points can fall into one
        // bin and repeat its value. The limits keep the index valid when the spectrum ends below
        // 20 kHz.
        const int lo = juce::jlimit (0, m - 1, (int) (fLow / width));
        const int hi = juce::jlimit (0, m - 1, (int) (fHigh / width));
        // Floor for a point whose bins are all infinite or NaN; it also raises quieter values to
        // -120.
        float v = -120.0f;
        for (int k = lo; k <= hi; ++k)
            if (std::isfinite (spectrumDb[(size_t) k]))
                v = std::max (v, spectrumDb[(size_t) k]);
        column[(size_t) j] = v;
    }

    history.push_back (std::move (column));
    // The oldest column goes first, so the history holds at most maxSpectrogramColumns and its
    // front is the left edge of the picture.
    while ((int) history.size() > maxSpectrogramColumns)
        history.pop_front();
    repaint();
}

//==============================================================================
void SMChart::clampView()
{
    // On a frequency chart x0 ends at 10 Hz or above, which the logarithms in xToPixel and the
    // drawing code rely on.
    if (isFrequencyType())
    {
        const float oldX0 = x0;
        x0 = juce::jlimit (10.0f, 24000.0f, x0);
        x1 = juce::jlimit (x0 * 1.05f, 25000.0f, std::max (x1, oldX0 * 1.05f));
    }
    else
    {
        // The width is secured before x0 is limited and again afterwards, since moving x0 can
        // change it. The ends are limited one by one, so a pan against a limit alters the width:
        // 9500 to 9585 becomes 9000 to 9585.
        x1 = std::max (x1, x0 + 2.0f);
        x0 = juce::jlimit (-2000.0f, 9000.0f, x0);
        x1 = juce::jlimit (x0 + 2.0f, 10000.0f, x1);
    }

    const auto lim = valueLimits (type);
    if (y1 - y0 < lim.span)
        y1 = y0 + lim.span;
    // y0 is settled first because the lower limit of y1 is built on it. With the default limits,
    // -30 to 65 becomes -30 to 40.
    y0 = juce::jlimit (lim.y0Low, lim.y0High, y0);
    y1 = juce::jlimit (y0 + lim.span, lim.y1High, y1);
}

void SMChart::zoomX (float k)
{
    // The geometric mean is the middle of a log axis: 632 Hz for 20 to 20000, where the arithmetic
    // mean would sit far to the right.
    if (isFrequencyType())
        scaleLogAbout (x0, x1, std::sqrt (x0 * x1), k);
    else
        scaleLinearAbout (x0, x1, (x0 + x1) * 0.5f, k);
    clampView();
    repaint();
}

void SMChart::zoomY (float k)
{
    scaleLinearAbout (y0, y1, (y0 + y1) * 0.5f, k);
    clampView();
    repaint();
}

void SMChart::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // The strip above the plot holds the type box, so the wheel, a press and a double click there
    // leave the view alone.
    if (e.position.y < (float) plotTop)
        return;

    const auto plot = getPlotArea();
    const float pw = (float) std::max (1, plot.getWidth());
    const float ph = (float) std::max (1, plot.getHeight());
    // The two factors multiply to about 1.0004, so a step in followed by a step out returns almost
    // to the same view.
    const float factor = wheel.deltaY > 0.0f ? 0.82f : 1.22f;
    const float across = (e.position.x - (float) plotLeft) / pw;

    if (e.mods.isCtrlDown())
    {
        // The value axis: about the pointer on frequency charts, about the
        // middle on the impulse chart.
        const float centre = isFrequencyType() ? y0 + (ph - e.position.y + (float) plotTop) / ph * (y1 - y0)
                                               : (y0 + y1) * 0.5f;
        scaleLinearAbout (y0, y1, centre, factor);
    }
    else if (isFrequencyType())
    {
        // The frequency under the pointer is the fixed point of the zoom. Halfway across 20 to
        // 20000 it is 20 * 1000^0.5, about 632 Hz.
        scaleLogAbout (x0, x1, x0 * std::pow (x1 / x0, across), factor);
    }
    else
    {
        scaleLinearAbout (x0, x1, x0 + across * (x1 - x0), factor);
    }

    clampView();
    repaint();
}

void SMChart::mouseDown (const juce::MouseEvent& e)
{
    if (e.position.y < (float) plotTop)
        return;
    dragging = true;
    pressPosition = e.position;
    // Each drag step starts from this view and the total distance moved, not from the step before.
    // Rounding therefore does not add up, and dragging back from a limit restores the range.
    pressView = getView();
}

void SMChart::mouseDrag (const juce::MouseEvent& e)
{
    if (! dragging)
        return;

    const auto plot = getPlotArea();
    const float pw = (float) std::max (1, plot.getWidth());
    const float ph = (float) std::max (1, plot.getHeight());
    const float dx = e.position.x - pressPosition.x;
    const float dy = e.position.y - pressPosition.y;

    if (isFrequencyType())
    {
        // A shift on a log axis is a multiplication. Dragging left by a third of the plot on 20 to
        // 20000 gives r = 10, so x0 becomes 200 and x1 is cut from 200000 to 25000.
        const float r = std::pow (pressView.x1 / pressView.x0, -dx / pw);
        x1 = std::min (pressView.x1 * r, 25000.0f);
        x0 = std::max (pressView.x0 * r, 10.0f);
    }
    else
    {
        const float shift = -(pressView.x1 - pressView.x0) * dx / pw;
        x0 = pressView.x0 + shift;
        x1 = pressView.x1 + shift;
    }

    // Pixel y grows downwards, so a drag down raises both ends and the curve follows the pointer.
    // Half the plot height on a 95 dB span moves the view by 47.5 dB.
    const float vShift = (pressView.y1 - pressView.y0) * dy / ph;
    y0 = pressView.y0 + vShift;
    y1 = pressView.y1 + vShift;

    clampView();
    repaint();
}

void SMChart::mouseUp (const juce::MouseEvent&)
{
    dragging = false;
}

void SMChart::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (e.position.y < (float) plotTop)
        return;
    setView (defaultView (type));
}

//==============================================================================
void SMChart::resized()
{
    typeBox.setBounds (getWidth() - 118, 3, 116, 20);
    zoom.layoutButtons (getPlotArea());
}

float SMChart::xToPixel (float x, juce::Rectangle<int> plot) const noexcept
{
    const float w = (float) plot.getWidth();
    // Equal ratios take equal widths: on 20 to 20000, 200 Hz lies a third of the way across. x
    // must be above zero here.
    if (isFrequencyType())
        return (float) plotLeft + w * std::log10 (x / x0) / std::log10 (x1 / x0);
    return (float) plotLeft + w * (x - x0) / (x1 - x0);
}

float SMChart::valueToPixel (float v, juce::Rectangle<int> plot) const noexcept
{
    const float h = (float) plot.getHeight();
    // Measured up from the bottom edge. With -80 to 15 on a plot 190 pixels high, 0 lies 160 above
    // the bottom, 30 below plotTop.
    return (float) plotTop + h - h * (v - y0) / (y1 - y0);
}

void SMChart::paint (juce::Graphics& g)
{
    const auto plot = getPlotArea();
    g.fillAll (juce::Colour (0xff07101c));

    if (type == SMChartType::Spectrogram)
    {
        paintSpectrogram (g, plot);
        return;
    }

    g.setColour (juce::Colour (0xff050d17));
    g.fillRect (plot);
    paintCurves (g, plot);
}

void SMChart::paintCurves (juce::Graphics& g, juce::Rectangle<int> plot)
{
    const float top = (float) plot.getY(), bottom = (float) plot.getBottom();
    g.setFont (juce::Font (8.0f));

    // Grid and labels along x.
    if (isFrequencyType())
    {
        for (float f : { 20.0f, 31.5f, 63.0f, 125.0f, 250.0f, 500.0f, 1000.0f, 2000.0f, 4000.0f, 8000.0f,
                         16000.0f, 20000.0f })
        {
            if (f < x0 || f > x1)
                continue;
            const float x = xToPixel (f, plot);
            g.setColour (juce::Colour (f == 1000.0f ? gridStrongColour : gridColour));
            g.drawVerticalLine (ChartPixel::of (x), top, bottom);
            g.setColour (juce::Colour (axisTextColour));
            g.drawText (frequencyLabel (f, "K"), juce::Rectangle<float> (x - 14.0f, bottom + 2.0f, 28.0f, 14.0f),
                        juce::Justification::centred, false);
        }
    }
    else
    {
        const float span = x1 - x0;
        // The step grows with the visible span, and first is the lowest multiple of it inside the
        // view. The default -5 to 80 spans 85, so the step is 10 and the first line is at 0.
        const float step = span > 200.0f ? 50.0f : span > 50.0f ? 10.0f : span > 20.0f ? 5.0f : 2.0f;
        const double first = std::ceil (x0 / step) * step;
        const int count = AxisTicks::count (first, x1 + 0.001, step);
        for (int i = 0; i < count; ++i)
        {
            const float t = (float) AxisTicks::at (first, step, i);
            const float x = xToPixel (t, plot);
            if (x < (float) plot.getX() || x > (float) plot.getRight())
                continue;
            // Compared with a tolerance, so a tick that misses zero by rounding still gets the
            // strong line.
            g.setColour (juce::Colour (std::abs (t) < 0.01f ? gridStrongColour : gridColour));
            g.drawVerticalLine (ChartPixel::of (x), top, bottom);
            g.setColour (juce::Colour (axisTextColour));
            g.drawText (juce::String ((int) t), juce::Rectangle<float> (x - 14.0f, bottom + 2.0f, 28.0f, 14.0f),
                        juce::Justification::centred, false);
        }
    }

    // Grid and labels along the value axis, from y0 itself.
    const float vStep = valueStep (type);
    const bool oneDecimal = type == SMChartType::Impulse || type == SMChartType::Coherence;
    const int valueCount = AxisTicks::count (y0, y1 + 0.001, vStep);
    for (int i = 0; i < valueCount; ++i)
    {
        const float v = (float) AxisTicks::at (y0, vStep, i);
        const float y = valueToPixel (v, plot);
        // Skips labels that would run up into the strip with the type box.
        if (y < 25.0f || y > bottom + 1.0f)
            continue;
        g.setColour (juce::Colour (std::abs (v) < 0.001f ? gridStrongColour : gridColour));
        g.drawHorizontalLine (ChartPixel::of (y), (float) plot.getX(), (float) plot.getRight());
        g.setColour (juce::Colour (axisTextColour));
        g.drawText (oneDecimal ? juce::String (v, 1) : juce::String ((int) v),
                    juce::Rectangle<float> (0.0f, y - 7.0f, 42.0f, 14.0f), juce::Justification::centredRight, false);
    }

    g.setColour (juce::Colour (0xff1a2e4a));
    g.drawRect (plot, 1);

    // A chart draws only the curves of its own kind: time curves on the
    // impulse chart, frequency curves on the others. A curve kept from an
    // earlier type stays held and shows again when the type comes back.
    for (const auto& [name, trace] : traces)
        if (trace.visible && fitsType (trace))
            drawTrace (g, trace, juce::Colour (trace.colour).withAlpha ((juce::uint8) 0xd1), 1.6f, plot);

    // Drawn after the stored curves so that it lies on top of them.
    if (hasLive && showLive && fitsType (live))
        drawTrace (g, live, juce::Colour (liveColour), 2.0f, plot);

    g.setColour (juce::Colour (0x4c3d5978));
    g.setFont (juce::Font (7.5f));
    g.drawText (utf8 ("휠: 확대  Ctrl+휠: Y  끌기: 이동  더블클릭: 초기화"), juce::Rectangle<int> (92, 29, 280, 11),
                juce::Justification::centredLeft, false);
}

void SMChart::drawTrace (juce::Graphics& g, const Trace& trace, juce::Colour colour, float thickness,
                         juce::Rectangle<int> plot)
{
    const auto& v = trace.values;
    const int count = (int) v.size();
    // Interpolation reads a value and its right neighbour, so a single value cannot be drawn.
    if (count < 2)
        return;

    if (! fitsType (trace))
        return;

    const int n = std::max (2, plot.getWidth());
    // Values outside the view are held two pixels beyond the plot, which keeps the path
    // coordinates bounded however far the view is zoomed in.
    const float yLow = (float) plot.getY() - 2.0f, yHigh = (float) plot.getBottom() + 2.0f;
    const double rate = trace.sampleRate > 0.0 ? trace.sampleRate : 48000.0;
    juce::Path path;
    bool started = false;
    float previous = 0.0f;

    if (trace.timeTrace)
    {
        // d is the time shown at 0, and e is the time of sample 0, chosen so that the sample at
        // peakIndex falls on delayMs. With a delay of 10 ms, peakIndex 480 and 48 kHz, e is 0;
        // under a reference of 8 ms, t = 2 gives s = (2 + 8 - 0) * 48 = 480, so the peak shows at
        // 2 ms.
        const float d = referenceTime >= 0.0f ? referenceTime : trace.delayMs;
        const double e = trace.delayMs - trace.peakIndex * 1000.0 / rate;
        for (int i = 0; i <= n; ++i)
        {
            const double t = x0 + (double) (x1 - x0) * i / n;
            const double s = (t + d - e) * rate / 1000.0;
            float value = 0.0f;
            // Times before the first or after the last sample keep the value 0, so the curve runs
            // on as a flat line.
            if (s >= 0.0 && s <= count - 1)
            {
                // At s = count - 1 the cap gives k = count - 2 and frac = 1, which reads the last
                // value without going past the end.
                const int k = std::min ((int) s, count - 2);
                const float frac = (float) (s - k);
                value = v[(size_t) k] + (v[(size_t) k + 1] - v[(size_t) k]) * frac;
            }
            const float y = juce::jlimit (yLow, yHigh, valueToPixel (value, plot));
            if (! started) { path.startNewSubPath ((float) (plotLeft + i), y); started = true; }
            else            path.lineTo ((float) (plotLeft + i), y);
        }
        g.setColour (colour);
        g.strokePath (path, juce::PathStrokeType (thickness));

        // Without a reference this is 0 and the label shows the delay itself. With one it is the
        // signed difference: green within 0.1 ms, amber when later, red when earlier.
        const float markerTime = trace.delayMs - d;
        if (markerTime >= x0 && markerTime <= x1)
        {
            const float mx = xToPixel (markerTime, plot), my = valueToPixel (1.0f, plot);
            g.setColour (juce::Colour (0xfffbbf24));
            g.fillEllipse (mx - 4.0f, my - 4.0f, 8.0f, 8.0f);

            juce::String label;
            juce::Colour labelColour (0xfffbbf24);
            if (referenceTime >= 0.0f)
            {
                const float diff = markerTime;
                label = (diff >= 0.0f ? "+" : "") + juce::String (diff, 2) + " ms";
                labelColour = juce::Colour (std::abs (diff) < 0.1f ? 0xff34d399 : diff > 0.0f ? 0xfffbbf24 : 0xfff87171);
            }
            else
            {
                label = juce::String (trace.delayMs, 2) + " ms";
            }
            g.setColour (labelColour);
            g.setFont (juce::Font (9.0f));
            g.drawText (label, juce::Rectangle<float> (mx + 6.0f, my - 10.0f, 80.0f, 14.0f),
                        juce::Justification::centredLeft, false);
        }

        if (x0 <= 0.0f && x1 >= 0.0f)
        {
            const float zx = xToPixel (0.0f, plot);
            juce::Path zero;
            zero.startNewSubPath (zx, (float) plot.getY());
            zero.lineTo (zx, (float) plot.getBottom());
            juce::Path dashed;
            const float dashes[] = { 4.0f, 3.0f };
            juce::PathStrokeType (1.0f).createDashedStroke (dashed, zero, dashes, 2);
            g.setColour (juce::Colour (0x665eead4));
            g.fillPath (dashed);
        }
        return;
    }

    const bool phase = type == SMChartType::Phase;
    // The values run from 0 Hz to half the sample rate with both ends included, hence count - 1
    // gaps. With 1025 values at 48 kHz a gap is 23.44 Hz, and 1000 Hz lies at p = 42.67, between
    // values 42 and 43.
    const double binHz = rate / 2.0 / std::max (1, count - 1);
    const double ratio = (double) x1 / x0;
    constexpr double degToRad = 3.14159265358979323846 / 180.0;
    for (int i = 0; i <= n; ++i)
    {
        const double f = x0 * std::pow (ratio, (double) i / n);
        const double p = f / binHz;
        float value;
        if (! (p > 0.0))   // also NaN
            value = v.front();
        else if (p >= count - 1)
            value = v.back();
        else
        {
            const int k = (int) p;
            const double frac = p - k;
            const float a = v[(size_t) k], b = v[(size_t) k + 1];
            if (phase)
            {
                // Phase is blended as a direction on the circle, because plain interpolation goes
                // the wrong way round at the ±180 wrap. A quarter of the way from 170 to -170 this
                // gives about 175, where the straight line would give 85.
                const double c = (1.0 - frac) * std::cos (a * degToRad) + frac * std::cos (b * degToRad);
                const double s = (1.0 - frac) * std::sin (a * degToRad) + frac * std::sin (b * degToRad);
                value = (float) (std::atan2 (s, c) / degToRad);
            }
            else
            {
                value = (float) (a + (b - a) * frac);
            }
        }

        const float y = juce::jlimit (yLow, yHigh, valueToPixel (value, plot));
        const float x = (float) (plotLeft + i);
        // A wrap, say from 179 to -179, begins a new piece of the path; otherwise a line would be
        // drawn across the full height of the chart. The test uses the values before they are
        // limited to the plot.
        if (! started || (phase && std::abs (value - previous) > 160.0f))
        {
            path.startNewSubPath (x, y);
            started = true;
        }
        else
        {
            path.lineTo (x, y);
        }
        previous = value;
    }

    g.setColour (colour);
    g.strokePath (path, juce::PathStrokeType (thickness));
}

void SMChart::paintSpectrogram (juce::Graphics& g, juce::Rectangle<int> plot)
{
    g.setColour (juce::Colour (0xff020810));
    g.fillRect (plot);

    const int pw = plot.getWidth(), ph = plot.getHeight();
    if (history.empty())
    {
        g.setColour (juce::Colour (0x801a3060));
        g.setFont (juce::Font (12.0f));
        g.drawText (utf8 ("스펙트로그램  --  측정을 시작하세요"), plot, juce::Justification::centred, false);
    }
    else if (pw > 0 && ph > 0)
    {
        // Rows follow the frequency view: row r shows the frequency whose label
        // would sit there, so the picture and the labels agree after a zoom.
        const int m = (int) history.size();
        const int p = (int) history.front().size();
        const int n = juce::jlimit (16, 512, (int) (std::log2 (1000.0) * spectrogramPointsPerOctave));
        const double logRange = std::log (x1 / x0);
        std::vector<int> rowPoint ((size_t) ph);
        for (int r = 0; r < ph; ++r)
        {
            const double f = x0 * std::exp (logRange * (double) (ph - r) / ph);
            // Inverse of the point spacing in pushSpectrogramColumn. With n = 119, 1000 Hz gives
            // 119 * 0.566 = 67.4, so point 67.
            const double j = std::floor (n * std::log (f / 20.0) / std::log (1000.0));
            int point = (int) j;
            // Rows outside the 20 Hz to 20 kHz grid get -1 and show the background. The small
            // tolerances keep a row that lies on the edge, but rounds just past it, on the
            // outermost point.
            if (j >= p)
                point = f <= 20000.5 ? p - 1 : -1;   // the top edge of the grid itself
            else if (j < 0.0)
                point = f >= 19.999 ? 0 : -1;
            rowPoint[(size_t) r] = point;
        }

        // Maps y0 to 0 and y1 to 1 for the colour scale; with -90 to 0, a value of -45 lands at
        // 0.5. Zooming the value axis therefore changes the contrast, not the rows.
        const float scale = y1 > y0 ? 1.0f / (y1 - y0) : 1.0f;
        // The image is created without being cleared, which works because the loops below write
        // every pixel. Its RGB format must match the PixelRGB cast.
        juce::Image image (juce::Image::RGB, pw, ph, false);
        {
            juce::Image::BitmapData bits (image, juce::Image::BitmapData::writeOnly);
            std::vector<juce::PixelARGB> columnColours ((size_t) p);
            int lastColumn = -1;
            const juce::PixelARGB background (0xff, 0x02, 0x08, 0x10);
            for (int c = 0; c < pw; ++c)
            {
                // The history is stretched over the full width, oldest at the left: 100 columns on
                // 400 pixels are four pixels wide each. With more columns than pixels some are
                // passed over.
                const int h = juce::jlimit (0, m - 1, (int) ((float) c / pw * m));
                // Neighbouring pixel columns often show the same history column, so its colours
                // are worked out once and reused.
                if (h != lastColumn)
                {
                    const auto& col = history[(size_t) h];
                    for (int j = 0; j < p; ++j)
                    {
                        // The row table is sized by the first history column; a shorter one is
                        // filled up with the floor value.
                        const float value = j < (int) col.size() ? col[(size_t) j] : -120.0f;
                        columnColours[(size_t) j] = spectrogramColour ((value - y0) * scale).getPixelARGB();
                    }
                    lastColumn = h;
                }
                for (int r = 0; r < ph; ++r)
                {
                    const int j = rowPoint[(size_t) r];
                    auto* pixel = reinterpret_cast<juce::PixelRGB*> (bits.getPixelPointer (c, r));
                    pixel->set (j < 0 ? background : columnColours[(size_t) j]);
                }
            }
        }
        g.drawImageAt (image, plot.getX(), plot.getY());
    }

    // Frequency labels on the rows.
    g.setFont (juce::Font (8.5f));
    for (float f : { 31.5f, 63.0f, 125.0f, 250.0f, 500.0f, 1000.0f, 2000.0f, 4000.0f, 8000.0f, 16000.0f })
    {
        if (f < x0 || f > x1)
            continue;
        // Uses the same log mapping as the row table, counted up from the bottom, so each line
        // lies on the row of its frequency.
        const int y = plot.getBottom() - ChartPixel::of (ph * std::log (f / x0) / std::log (x1 / x0));
        g.setColour (juce::Colour (0x22ffffff));
        g.fillRect (plot.getX(), y, pw, 1);
        g.setColour (juce::Colour (0xff5a8aaa));
        g.drawText (frequencyLabel (f, "k"), juce::Rectangle<int> (0, y - 7, 42, 14),
                    juce::Justification::centredRight, false);
    }

    // Colour bar right of the plot.
    const int barX = plot.getRight() + 2;
    for (int r = 0; r < ph; ++r)
    {
        // Runs from 1 at the top down to just above 0, matching the y1 and y0 labels beside the
        // bar.
        g.setColour (spectrogramColour (1.0f - (float) r / (float) ph));
        g.fillRect (barX, plot.getY() + r, 6, 1);
    }
    g.setColour (juce::Colour (0xff6090b0));
    g.setFont (juce::Font (7.5f));
    g.drawText (juce::String ((int) y1) + "dB", juce::Rectangle<int> (barX, 26, 24, 10),
                juce::Justification::centredLeft, false);
    g.drawText (juce::String ((int) y0) + "dB", juce::Rectangle<int> (barX, plot.getBottom() - 10, 24, 10),
                juce::Justification::centredLeft, false);
}
