/*
 * Draws a stack of level slices over time as a colour map, with frequency on a logarithmic x axis
 * and time running downwards. setData stores the slices and derives a home view from them; zoom
 * buttons, wheel and drag then change the current view (fmin … fmax, tmin … tmax), and a double
 * click restores the home view. Painting maps through frequencyToX and timeToY, which read that
 * view, so each handler changes it within its limits and then repaints.
 */
#include "pages/verify/WaterfallDisplay.h"

#include "core/Utf8.h"
#include "widgets/AxisTicks.h"
#include "widgets/ChartPixel.h"
#include "widgets/NumberText.h"
#include "widgets/VYRLookAndFeel.h"

#include <algorithm>
#include <cmath>

WaterfallDisplay::WaterfallDisplay()
{
    zoom.attachTo (*this, ChartZoom::XY);
    // k scales the span of the view: below 1 zooms in, above 1 zooms out.
    zoom.onZoomX = [this] (float k) { zoomX (k); };
    zoom.onZoomY = [this] (float k) { zoomY (k); };
}

void WaterfallDisplay::setData (const std::vector<std::vector<float>>& s, const std::vector<float>& f, float stepMs)
{
    slices = s;
    frequencies = f;
    step = stepMs;

    // The data's range is the home view, within the limits every zoom and pan
    // keeps: frequencies that are all equal still give a span of 5 %, never a
    // log axis of zero width.
    if (frequencies.size() >= 2 && std::isfinite (frequencies.front()) && std::isfinite (frequencies.back()))
    {
        // setFrequencyView serves as the clamp here, and its result is kept as the home range.
        // With fewer than two frequencies, or an end that is not finite, the previous home range
        // stays.
        setFrequencyView (frequencies.front(), frequencies.back());
        dataLowHz = fmin;
        dataHighHz = fmax;
    }
    // At least 1 ms, so that empty data or a step of 0 still leaves a time axis with some height.
    // Ten slices of 5 ms give 50 ms.
    dataSpanMs = std::max ((float) slices.size() * step, 1.0f);
    fmin = dataLowHz;
    fmax = dataHighHz;
    tmin = 0.0f;
    tmax = dataSpanMs;
    repaint();
}

juce::Colour WaterfallDisplay::levelColour (float db)
{
    const float v = std::isfinite (db) ? db : -60.0f;
    // Maps -60 … 0 dB to 0 … 1; a value that is not finite is drawn as the floor. The polynomials
    // run from (68, 1, 83) at -60 dB to (69, 243, 127) at 0 dB.
    const float t = juce::jlimit (0.0f, 1.0f, (v + 60.0f) / 60.0f);
    const float r = 255.0f * (((1.22f - 1.22f * t) * t + 0.004f) * t + 0.267f);
    const float g = 255.0f * ((1.398f - (0.725f - 0.277f * t) * t) * t + 0.005f);
    const float b = 255.0f * ((1.747f - (3.534f - 1.958f * t) * t) * t + 0.329f);
    auto channel = [] (float c) { return (juce::uint8) (int) juce::jlimit (0.0f, 255.0f, c); };
    return juce::Colour (channel (r), channel (g), channel (b));
}

float WaterfallDisplay::timeTick (float viewMs)
{
    // Aims at about eight steps per view and rounds to 1, 2, 5 or 10 times a power of ten. For 50
    // ms raw is 6.25, which gives 5 ms; for 100 ms it is 12.5, which gives 10 ms.
    const float raw = viewMs * 0.125f;
    const float base = std::pow (10.0f, std::floor (std::log10 (std::max (raw, 0.001f))));
    const float r = raw / base;
    return base * (r < 1.5f ? 1.0f : r < 3.5f ? 2.0f : r < 7.5f ? 5.0f : 10.0f);
}

juce::Rectangle<int> WaterfallDisplay::getPlotArea() const
{
    return { 50, 8, std::max (0, getWidth() - 100), std::max (0, getHeight() - 36) };
}

float WaterfallDisplay::frequencyToX (float f) const
{
    // The 50 is the plot's left margin from getPlotArea, and the two have to change together. In a
    // view of 20 … 20000 Hz and 600 px, 1000 Hz falls 0.566 of the way, at about x = 390.
    return 50.0f + std::log10 (std::max (f, 1.0f) / fmin) / std::log10 (fmax / fmin) * (float) getPlotArea().getWidth();
}

float WaterfallDisplay::timeToY (float t) const
{
    return 8.0f + (t - tmin) / std::max (tmax - tmin, 0.001f) * (float) getPlotArea().getHeight();
}

void WaterfallDisplay::setFrequencyView (float low, float high)
{
    fmin = juce::jlimit (10.0f, 19000.0f, low);
    // The low end stops at 19000, and 5 % above that is 19950, still below 24000, so the minimum
    // width and the upper limit cannot conflict.
    fmax = std::max (fmin * 1.05f, std::min (high, 24000.0f));
}

void WaterfallDisplay::setTimeView (float low, float high)
{
    // A quarter of the data span before the first slice to half a span
    // after the last, at least 1 ms wide.
    if (! std::isfinite (low) || ! std::isfinite (high))
        return;
    const float lowest = -0.25f * dataSpanMs, highest = 1.5f * dataSpanMs;
    // Stopping 1 ms short of the upper limit leaves room for the minimum width that the next line
    // enforces.
    tmin = juce::jlimit (lowest, highest - 1.0f, low);
    tmax = juce::jlimit (tmin + 1.0f, highest, high);
}

void WaterfallDisplay::zoomX (float k)
{
    // The geometric mean is the middle of a log axis. With 100 … 10000 Hz and k = 0.5 the centre
    // is 1000 and the view becomes about 316 … 3162 Hz.
    const float c = std::sqrt (fmin * fmax);
    setFrequencyView (c / std::pow (c / fmin, k), c * std::pow (fmax / c, k));
    repaint();
}

void WaterfallDisplay::zoomY (float k)
{
    const float m = (tmin + tmax) / 2.0f, h = (tmax - tmin) / 2.0f * k;
    tmin = std::max (m - h, -0.25f * dataSpanMs);
    tmax = std::max (tmin + 1.0f, std::min (m + h, 1.5f * dataSpanMs));
    repaint();
}

void WaterfallDisplay::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (VYRLookAndFeel::plotBackground));
    const int W = getWidth(), H = getHeight();

    if (slices.empty())
    {
        g.setColour (juce::Colour (VYRLookAndFeel::mutedText));
        g.drawText (utf8 ("타임 얼라인먼트 측정 후 새로고침을 누르세요"), getLocalBounds(), juce::Justification::centred);
        g.setColour (juce::Colour (VYRLookAndFeel::frame));
        g.drawRect (juce::Rectangle<int> (1, 1, std::max (0, W - 2), std::max (0, H - 2)), 1);
        return;
    }

    const auto plot = getPlotArea();
    const float plotRight = (float) plot.getRight(), plotBottom = 8.0f + (float) plot.getHeight();
    {
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (plot);

        // Column edges are the same for every row.
        std::vector<float> xs (frequencies.size());
        // A frequency that is not finite gets an edge left of the plot, so the cell that ends
        // there is skipped below.
        for (size_t i = 0; i < frequencies.size(); ++i)
            xs[i] = std::isfinite (frequencies[i]) ? frequencyToX (frequencies[i]) : -1.0f;

        for (size_t s = 0; s < slices.size(); ++s)
        {
            const float y0 = timeToY ((float) s * step), y1 = timeToY ((float) (s + 1) * step);
            if (y1 < 8.0f || y0 > plotBottom)
                continue;
            const auto& row = slices[s];
            // Each cell spans two neighbouring frequencies, so the last one serves just as a right
            // edge. A row shorter than the frequency list ends early.
            for (size_t i = 0; i + 1 < frequencies.size() && i < row.size(); ++i)
            {
                if (xs[i + 1] < 50.0f || xs[i] > plotRight)
                    continue;
                g.setColour (levelColour (row[i]));
                // The extra pixel in both directions overlaps the next cell and hides seams at
                // fractional edges.
                g.fillRect (juce::Rectangle<float> (xs[i], y0, std::max (1.0f, xs[i + 1] - xs[i] + 1.0f),
                                                    std::max (1.0f, y1 - y0 + 1.0f)));
            }
        }
    }

    g.setColour (juce::Colour (VYRLookAndFeel::mutedText));
    g.setFont (8.5f);
    for (int d = 1; d <= 4; ++d)
        for (int m : { 1, 2, 5 })
        {
            const float f = std::pow (10.0f, (float) d) * (float) m;
            if (f < fmin || f > fmax)
                continue;
            const int fi = (int) f;
            g.drawText (fi < 1000 ? juce::String (fi) : juce::String (fi / 1000) + "k",
                        juce::Rectangle<int> (ChartPixel::of (frequencyToX (f)) - 14, 8 + plot.getHeight() + 2, 28, 14),
                        juce::Justification::centred);
        }

    const float tick = timeTick (tmax - tmin);
    // The first multiple of the step inside the view: tmin = -12 with a step of 5 starts at -10.
    const double firstTick = std::ceil (tmin / tick) * tick;
    const int tickCount = AxisTicks::count (firstTick, tmax, tick);
    for (int i = 0; i < tickCount; ++i)
    {
        const float t = (float) AxisTicks::at (firstTick, tick, i);
        g.drawText ((tick < 1.0f ? juce::String (t, 1) : NumberText::general (t)) + "ms",
                    juce::Rectangle<int> (2, ChartPixel::of (timeToY (t)) - 7, 46, 14), juce::Justification::centredRight);
    }

    g.setColour (juce::Colour (VYRLookAndFeel::frame));
    g.drawRect (plot, 1);
}

void WaterfallDisplay::resized()
{
    zoom.layoutButtons (getPlotArea());
}

void WaterfallDisplay::mouseDown (const juce::MouseEvent& e)
{
    downX = e.position.x;
    downY = e.position.y;
    // The view at the press is kept, so each drag event works from the total distance and rounding
    // does not add up.
    fmin0 = fmin;
    fmax0 = fmax;
    tmin0 = tmin;
    tmax0 = tmax;
}

void WaterfallDisplay::mouseDrag (const juce::MouseEvent& e)
{
    const auto plot = getPlotArea();
    if (plot.getWidth() < 2 || plot.getHeight() < 2)
        return;
    const float dx = e.position.x - downX, dy = e.position.y - downY;
    // The content follows the pointer. Dragging right by half the width in 100 … 10000 Hz gives r
    // = 0.1, so the view moves to 10 … 1000 Hz.
    const float r = std::pow (10.0f, -std::log10 (fmax0 / fmin0) * dx / (float) plot.getWidth());
    setFrequencyView (fmin0 * r, fmax0 * r);
    // The time view moves whole and stops at its limits.
    const float shift = (tmax0 - tmin0) / (float) plot.getHeight() * dy;
    const float width = tmax0 - tmin0;
    // The inner max keeps the limits in order when the view is as wide as the whole allowed range.
    const float start = juce::jlimit (-0.25f * dataSpanMs, std::max (-0.25f * dataSpanMs, 1.5f * dataSpanMs - width),
                                      tmin0 - shift);
    setTimeView (start, start + width);
    repaint();
}

void WaterfallDisplay::mouseDoubleClick (const juce::MouseEvent&)
{
    fmin = dataLowHz;
    fmax = dataHighHz;
    tmin = 0.0f;
    tmax = dataSpanMs;
    repaint();
}

void WaterfallDisplay::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const auto plot = getPlotArea();
    const int x = (int) e.position.x, y = (int) e.position.y;
    if (x < 50 || y < 8 || x >= getWidth() - 50 || y >= 8 + plot.getHeight() || plot.getWidth() <= 0 || plot.getHeight() <= 0)
        return;
    // The factors are reciprocal, so one notch in and one out cancel unless a limit was reached.
    const float k = wheel.deltaY > 0.0f ? 0.8f : 1.25f;
    if (e.mods.isCtrlDown())
    {
        // The time under the pointer stays in place: 0 … 100 ms with the pointer at 25 and k = 0.8
        // becomes 5 … 85, where 25 is still a quarter of the way down.
        const float a = tmin + ((float) y - 8.0f) / (float) plot.getHeight() * (tmax - tmin);
        setTimeView (a - (a - tmin) * k, a + (tmax - a) * k);
    }
    else
    {
        // The same anchoring on the log axis, with ratios in place of differences.
        const float a = fmin * std::pow (fmax / fmin, ((float) x - 50.0f) / (float) plot.getWidth());
        setFrequencyView (a / std::pow (a / fmin, k), a * std::pow (fmax / a, k));
    }
    repaint();
}
