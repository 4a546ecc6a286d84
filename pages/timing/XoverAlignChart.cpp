/*
 * Maps level curves from hertz and decibels to pixels and paints them inside a framed plot.
 * Everything drawn goes through xOf and yOf, which read the shared visible range in view; the
 * button and wheel zooms change that range through setFrequencyView and setLevelView, while
 * dragging shifts it directly. A drag depends on mouseDown having stored its starting point and
 * range first. Each change of data or range ends in repaint, and paint works everything out again
 * from the stored state.
 */
#include "pages/timing/XoverAlignChart.h"

#include "core/Utf8.h"
#include "widgets/AxisTicks.h"
#include "widgets/ChartPixel.h"
#include "widgets/VYRLookAndFeel.h"

#include <cmath>

namespace
{
    constexpr float plotLeft = 44.0f;
    constexpr float plotTop = 14.0f;
}

XoverAlignChart::XoverAlignChart()
{
    zoom.attachTo (*this, ChartZoom::XY);
    zoom.onZoomX = [this] (float k) { zoomX (k); };
    zoom.onZoomY = [this] (float k) { zoomY (k); };
}

void XoverAlignChart::setTraces (std::vector<Trace> newTraces)
{
    traces = std::move (newTraces);
    repaint();
}

// A pair such as 0 and 0 hides the band: paint shades it only when the upper limit exceeds the
// lower and the lower is above zero.
void XoverAlignChart::setOverlap (float lowHz, float highHz)
{
    overlapLo = lowHz;
    overlapHi = highHz;
    repaint();
}

// Leaves 44 px on the left and right, 14 px above and 34 px below for labels, so a 600 x 300
// component gets a plot of 512 x 252. The limits at zero keep a tiny component from producing a
// negative size.
juce::Rectangle<float> XoverAlignChart::plotArea() const
{
    const float w = (float) getWidth(), h = (float) getHeight();
    return { plotLeft, plotTop, std::max (0.0f, w - 88.0f), std::max (0.0f, std::max (0.0f, h - 28.0f) - 20.0f) };
}

// The position is the share of the visible decades: with 20 Hz to 20 kHz in view, 200 Hz is one
// decade of three and lands a third of the way across. Frequencies outside the view are held at
// its edge, which keeps the curves inside the plot.
float XoverAlignChart::xOf (float f, juce::Rectangle<float> plot) const
{
    const float fc = juce::jlimit (view.fLo, view.fHi, f);
    return plot.getX() + plot.getWidth() * (std::log10 (fc) - std::log10 (view.fLo)) / (std::log10 (view.fHi) - std::log10 (view.fLo));
}

// Level falls as y grows, hence the distance is taken from the top: with 10 to -50 dB in view, -20
// dB lies at half height.
float XoverAlignChart::yOf (float v, juce::Rectangle<float> plot) const
{
    const float vc = juce::jlimit (view.bottom, view.top, v);
    return plot.getY() + plot.getHeight() * (view.top - vc) / (view.top - view.bottom);
}

// Scales the distance of both edges from c on the logarithmic axis by k, so c keeps its place and
// k below 1 zooms in. With c = 200 and k = 0.8, a lower edge of 20 Hz moves to 200 / 10^0.8, about
// 32 Hz.
void XoverAlignChart::setFrequencyView (float c, float k)
{
    const float lo = juce::jlimit (10.0f, 19000.0f, c / std::pow (c / view.fLo, k));
    // The upper edge stays at least 5 % above the lower one, since xOf divides by the difference
    // of their logarithms.
    const float hi = juce::jlimit (lo * 1.05f, 25000.0f, c * std::pow (view.fHi / c, k));
    view.fLo = lo;
    view.fHi = hi;
    repaint();
}

void XoverAlignChart::setLevelView (float newTop, float newBottom)
{
    view.top = juce::jlimit (-40.0f, 40.0f, newTop);
    view.bottom = juce::jlimit (-140.0f, 0.0f, newBottom);
    // yOf divides by this span, so it is kept at 6 dB or more by raising the top: 2 and -1 dB
    // become 5 and -1 dB.
    if (view.top - view.bottom < 6.0f)
        view.top = view.bottom + 6.0f;
    repaint();
}

void XoverAlignChart::zoomX (float k)
{
    // The geometric mean is the middle of a logarithmic axis, about 632 Hz for 20 Hz to 20 kHz.
    setFrequencyView (std::sqrt (view.fLo * view.fHi), k);
}

void XoverAlignChart::zoomY (float k)
{
    const float mid = (view.top + view.bottom) * 0.5f;
    const float half = (view.top - view.bottom) * 0.5f * k;
    setLevelView (mid + half, mid - half);
}

void XoverAlignChart::mouseDown (const juce::MouseEvent& e)
{
    // mouseDrag works from this snapshot rather than from the last event, so rounding and limits
    // do not add up, and moving the pointer back restores the range.
    dragStart = e.position;
    dragView = view;
}

void XoverAlignChart::mouseDrag (const juce::MouseEvent& e)
{
    const auto plot = plotArea();
    if (plot.getWidth() < 2.0f || plot.getHeight() < 2.0f)
        return;

    const float dx = e.position.x - dragStart.x;
    const float dy = e.position.y - dragStart.y;
    // A shift on a logarithmic axis is a multiplication. With 100 Hz to 10 kHz in view, dragging
    // right by half the plot gives a factor of 0.1 and shows 10 Hz to 1 kHz, so the curves follow
    // the pointer.
    const float factor = std::pow (10.0f, -std::log10 (dragView.fHi / dragView.fLo) * dx / plot.getWidth());
    view.fLo = juce::jlimit (10.0f, 19000.0f, dragView.fLo * factor);
    view.fHi = juce::jlimit (view.fLo * 1.05f, 25000.0f, dragView.fHi * factor);

    // Dragging down raises both edges by the same amount, which moves the curves down and keeps
    // the span.
    const float shift = dy / plot.getHeight() * (dragView.top - dragView.bottom);
    view.top = dragView.top + shift;
    view.bottom = dragView.bottom + shift;
    repaint();
}

void XoverAlignChart::mouseDoubleClick (const juce::MouseEvent&)
{
    view = View();
    repaint();
}

void XoverAlignChart::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const auto plot = plotArea();
    const auto p = e.position;
    if (! (p.x >= plot.getX() && p.x < plot.getRight() && p.y >= plot.getY() && p.y < plot.getBottom()))
        return;

    if (e.mods.isCtrlDown())
    {
        // The level under the pointer stays where it is. A quarter of the way down 10 to -50 dB it
        // is -5 dB, and a factor of 0.85 gives 7.75 to -43.25 dB.
        const float fraction = (p.y - plot.getY()) / std::max (plot.getHeight(), 1.0f);
        const float level = view.top - fraction * (view.top - view.bottom);
        const float k = wheel.deltaY > 0.0f ? 0.85f : 1.18f;
        setLevelView (level + (view.top - level) * k, level - (level - view.bottom) * k);
    }
    else
    {
        const float fraction = (p.x - plot.getX()) / std::max (plot.getWidth(), 1.0f);
        const float c = view.fLo * std::pow (view.fHi / view.fLo, fraction);
        setFrequencyView (c, wheel.deltaY > 0.0f ? 0.8f : 1.25f);
    }
}

void XoverAlignChart::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (VYRLookAndFeel::plotBackground));
    const auto plot = plotArea();
    const float W = plot.getWidth(), H = plot.getHeight();

    // Painted before the grid and the curves, so that the band lies behind them.
    if (overlapHi > overlapLo && overlapLo > 0.0f)
    {
        const float xa = xOf (overlapLo, plot), xb = xOf (overlapHi, plot);
        g.setColour (juce::Colour (VYRLookAndFeel::accent).withAlpha ((juce::uint8) 26));
        g.fillRect (juce::Rectangle<float> (xa, plot.getY(), xb - xa, H));
    }

    g.setFont (juce::Font (9.5f));
    static const float gridF[] = { 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000 };
    static const char* gridL[] = { "20", "50", "100", "200", "500", "1k", "2k", "5k", "10k", "20k" };
    for (size_t i = 0; i < std::size (gridF); ++i)
    {
        const int x = ChartPixel::of (xOf (gridF[i], plot));
        if (H > 0.0f)
        {
            g.setColour (juce::Colour (VYRLookAndFeel::outline).withAlpha ((juce::uint8) 89));
            g.fillRect ((float) x, plot.getY(), 1.0f, H);
        }
        g.setColour (juce::Colour (VYRLookAndFeel::mutedText));
        g.drawText (gridL[i], juce::Rectangle<float> ((float) x - 18.0f, plot.getY() + H + 3.0f, 36.0f, 14.0f),
                    juce::Justification::centred, false);
    }

    const int levelCount = AxisTicks::count (view.bottom, view.top, 10.0);
    for (int i = 0; i < levelCount; ++i)
    {
        const float v = (float) AxisTicks::at (view.top, -10.0, i);
        const int y = ChartPixel::of (yOf (v, plot));
        if (W > 0.0f)
        {
            g.setColour (juce::Colour (VYRLookAndFeel::outline).withAlpha ((juce::uint8) (v == 0.0f ? 178 : 76)));
            g.fillRect (plot.getX(), (float) y, W, 1.0f);
        }
        g.setColour (juce::Colour (VYRLookAndFeel::mutedText));
        g.drawText (juce::String ((int) v), juce::Rectangle<float> (0.0f, (float) y - 7.0f, 39.0f, 14.0f),
                    juce::Justification::centredRight, false);
    }

    if (traces.empty())
    {
        g.setColour (juce::Colour (VYRLookAndFeel::mutedText));
        g.setFont (juce::Font (13.0f));
        g.drawText (utf8 ("Time Alignment에서 두 채널 이상 측정한 뒤 여기서 합산을 확인하세요."),
                    getLocalBounds(), juce::Justification::centred, false);
    }
    else
    {
        for (auto& t : traces)
        {
            // Too short or uneven data draws no curve, though the legend below still lists the
            // trace.
            if (t.freqHz.size() != t.valueDb.size() || t.freqHz.size() < 2)
                continue;
            juce::Path path;
            path.preallocateSpace ((int) t.freqHz.size() * 3 + 3);
            path.startNewSubPath (xOf (t.freqHz[0], plot), yOf (t.valueDb[0], plot));
            for (size_t i = 1; i < t.freqHz.size(); ++i)
                path.lineTo (xOf (t.freqHz[i], plot), yOf (t.valueDb[i], plot));
            g.setColour (juce::Colour (t.colour));
            g.strokePath (path, juce::PathStrokeType (t.thickness, juce::PathStrokeType::curved));
        }

        // The legend starts right of the "Y+" / "Y-" buttons in the plot's
        // top-left corner, so that they cover none of it.
        g.setFont (juce::Font (10.5f, juce::Font::bold));
        float x = plot.getX() + 44.0f + 8.0f;
        for (auto& t : traces)
        {
            g.setColour (juce::Colour (t.colour));
            g.fillRect (juce::Rectangle<float> (x, 20.0f, 14.0f, 3.0f));
            g.drawText (t.label, juce::Rectangle<float> ((float) (int) x + 18.0f, 14.0f, 130.0f, 14.0f),
                        juce::Justification::centredLeft, false);
            // The advance is estimated from the character count instead of measured: a label of 5
            // characters takes 74 px.
            x += 8.0f * (float) t.label.length() + 34.0f;
        }
    }

    g.setColour (juce::Colour (VYRLookAndFeel::outline).withAlpha ((juce::uint8) 153));
    g.drawRect (plot, 1.0f);
}

void XoverAlignChart::resized()
{
    zoom.layoutButtons (plotArea().toNearestInt());
}
