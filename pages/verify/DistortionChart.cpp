/*
 * Draws distortion in percent over frequency, both axes logarithmic, with a noise floor line, a
 * legend and mouse zoom. setResult and clear replace the stored result, and paint reads it through
 * frequencyToX and percentToY. The visible range is fmin to fmax and pmin to pmax; zooming,
 * dragging and the wheel change it through setFrequencyView and setPercentView, which keep the
 * limits but leave the repaint to the caller. Since the axes are logarithmic, a zoom is a power
 * and a pan is a multiplication.
 */
#include "pages/verify/DistortionChart.h"

#include "core/DistortionResult.h"
#include "core/Utf8.h"
#include "widgets/VYRLookAndFeel.h"

#include <cmath>
#include <cstring>

DistortionChart::DistortionChart()
{
    zoom.attachTo (*this, ChartZoom::XY);
    zoom.onZoomX = [this] (float k) { zoomX (k); };
    zoom.onZoomY = [this] (float k) { zoomY (k); };
}

void DistortionChart::clear()
{
    shown = DistortionResult();
    repaint();
}

// Keeps a copy and leaves the view alone, so a new result appears at the zoom the user had chosen.
void DistortionChart::setResult (const DistortionResult& result)
{
    shown = result;
    repaint();
}

// Leaves 46 pixels at each side, 14 above and 34 below for the frequency labels: a component of
// 592 by 348 has a plot of 500 by 300. The sizes stop at zero when the component is smaller than
// its margins.
juce::Rectangle<float> DistortionChart::getPlotArea() const
{
    const float W = (float) getWidth(), H = (float) getHeight();
    return { 46.0f, 14.0f, std::max (0.0f, W - 92.0f), std::max (0.0f, std::max (0.0f, H - 28.0f) - 20.0f) };
}

// Equal ratios take equal widths: between 100 and 10000 Hz, 1000 Hz lies in the middle. Values
// below 1 Hz are raised to 1, as zero has no logarithm.
float DistortionChart::frequencyToX (float f) const
{
    const auto plot = getPlotArea();
    return plot.getX() + (std::log10 (std::max (f, 1.0f)) - std::log10 (fmin)) / (std::log10 (fmax) - std::log10 (fmin)) * plot.getWidth();
}

float DistortionChart::percentToY (float p) const
{
    const auto plot = getPlotArea();
    // The floor of 1e-5 lies below the smallest pmin that setPercentView allows, so a value of
    // zero lands under the plot and not on its lower edge.
    return plot.getY() + plot.getHeight()
           - (std::log10 (std::max (p, 1e-5f)) - std::log10 (pmin)) / (std::log10 (pmax) - std::log10 (pmin)) * plot.getHeight();
}

// The low end is limited first because the high end depends on it. Even at 19000 Hz the factor
// 1.05 asks for only 19950, below the 24000 limit, so fmax stays above fmin and the logarithms in
// frequencyToX never divide by zero.
void DistortionChart::setFrequencyView (float low, float high)
{
    fmin = juce::jlimit (5.0f, 19000.0f, low);
    fmax = std::max (fmin * 1.05f, std::min (high, 24000.0f));
}

// Works like setFrequencyView, with pmax at least 1.2 times pmin; at the highest pmin of 50 that
// is 60, still under 200.
void DistortionChart::setPercentView (float low, float high)
{
    pmin = juce::jlimit (0.0001f, 50.0f, low);
    pmax = std::max (pmin * 1.2f, std::min (high, 200.0f));
}

// Zooms about the geometric mean, the middle of a logarithmic axis; k below 1 zooms in. From 100
// to 10000 Hz with k at 0.5, c is 1000 and the view becomes about 316 to 3162 Hz.
void DistortionChart::zoomX (float k)
{
    const float c = std::sqrt (fmin * fmax);
    setFrequencyView (c / std::pow (c / fmin, k), c * std::pow (fmax / c, k));
    repaint();
}

void DistortionChart::zoomY (float k)
{
    const float c = std::sqrt (pmin * pmax);
    setPercentView (c / std::pow (c / pmin, k), c * std::pow (pmax / c, k));
    repaint();
}

// Smaller values get more decimals, so that 0.5, 0.05 and 0.005 each keep their digit; from 1 up
// the grid has whole numbers.
juce::String DistortionChart::percentLabel (float p)
{
    if (p >= 1.0f)
        return juce::String ((int) p) + "%";
    return juce::String (p, p >= 0.1f ? 1 : (p >= 0.01f ? 2 : 3)) + "%";
}

void DistortionChart::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (VYRLookAndFeel::plotBackground));
    g.setFont (9.5f);
    const auto plot = getPlotArea();

    // Tries 1, 2, 3 and 5 times each decade from 1 Hz to 50 kHz, which covers the range
    // setFrequencyView allows, and skips what lies outside the view.
    for (int d = 0; d <= 4; ++d)
        for (int m : { 1, 2, 3, 5 })
        {
            const float f = std::pow (10.0f, (float) d) * (float) m;
            if (f < fmin || f > fmax)
                continue;
            const float x = std::floor (frequencyToX (f));
            g.setColour (juce::Colour (0x59253a4f));
            g.fillRect (x, plot.getY(), 1.0f, plot.getHeight());
            g.setColour (juce::Colour (VYRLookAndFeel::mutedText));
            const int fi = (int) std::round (f);
            // From 1000 up these grid values are whole thousands, so the integer division loses
            // nothing.
            g.drawText (fi < 1000 ? juce::String (fi) : juce::String (fi / 1000) + "k",
                        juce::Rectangle<float> (x - 18.0f, plot.getBottom() + 3.0f, 36.0f, 14.0f), juce::Justification::centred);
        }

    for (int d = -4; d <= 2; ++d)
        for (int m : { 1, 2, 3, 5 })
        {
            const float p = std::pow (10.0f, (float) d) * (float) m;
            if (p < pmin || p > pmax)
                continue;
            const float y = std::floor (percentToY (p));
            // The 1 % line is drawn stronger as a reference; the tolerance allows for rounding in
            // pow.
            g.setColour (std::abs (p - 1.0f) < 1e-4f ? juce::Colour (0xb2253a4f) : juce::Colour (0x4c253a4f));
            g.fillRect (plot.getX(), y, plot.getWidth(), 1.0f);
            g.setColour (juce::Colour (VYRLookAndFeel::mutedText));
            g.drawText (percentLabel (p), juce::Rectangle<float> (0.0f, y - 7.0f, plot.getX() - 5.0f, 14.0f),
                        juce::Justification::centredRight);
        }

    if (! shown.valid)
    {
        g.setColour (juce::Colour (VYRLookAndFeel::mutedText));
        g.setFont (13.0f);
        g.drawText (utf8 ("'스윕 시작'을 눌러 측정하세요 — 스윕 한 번으로 전 대역 왜율이 나옵니다."),
                    getLocalBounds(), juce::Justification::centred);
    }
    else
    {
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (plot.getSmallestIntegerContainer());

        struct Curve { const std::vector<float>& values; juce::uint32 colour; float thickness; };
        // Later curves cover earlier ones, so THD comes last and is the thickest. The entries
        // refer to the vectors in shown and copy nothing.
        const Curve curves[] = { { shown.h5Pct, 0x8cffd60a, 1.2f }, { shown.h4Pct, 0x8c8c6bff, 1.2f },
                                 { shown.h3Pct, VYRLookAndFeel::notice, 1.6f }, { shown.h2Pct, VYRLookAndFeel::highlight, 1.6f },
                                 { shown.rubBuzzPct, VYRLookAndFeel::alert, 2.0f }, { shown.thdPct, VYRLookAndFeel::good, 2.6f } };
        for (const auto& c : curves)
        {
            // Each value is paired with the frequency at the same index, so a curve of another
            // length is left out.
            if (c.values.size() != shown.freqs.size())
                continue;
            juce::Path path;
            bool started = false;
            for (size_t i = 0; i < c.values.size(); ++i)
            {
                // A skipped value does not break the path: if the middle one of 100, 200 and 400
                // Hz is dropped, the curve runs on from 100 to 400 Hz.
                if (! std::isfinite (c.values[i]) || ! distortionAboveNoise (c.values[i]))
                    continue;
                const juce::Point<float> p (frequencyToX (shown.freqs[i]), percentToY (c.values[i]));
                if (! started)
                    path.startNewSubPath (p);
                else
                    path.lineTo (p);
                started = true;
            }
            if (! started)
                continue;
            g.setColour (juce::Colour (c.colour));
            g.strokePath (path, juce::PathStrokeType (c.thickness, juce::PathStrokeType::curved));
        }

        // Zero or less has no place on a logarithmic axis, so no floor is drawn for it.
        if (shown.noiseFloorPct > 0.0f)
        {
            g.setColour (juce::Colour (0x806f8094));
            const float y = percentToY (shown.noiseFloorPct);
            // Dashes of 4 pixels every 8, the last one cut short at the right edge.
            for (float x = plot.getX(); x < plot.getRight(); x += 8.0f)
                g.fillRect (x, y, std::min (4.0f, plot.getRight() - x), 1.0f);
        }
    }

    if (shown.valid)
    {
        g.setFont (juce::Font (10.5f, juce::Font::bold));
        float x = plot.getX() + 50.0f;
        // H4 and H5 have the colours of their curves but fully opaque, so a colour changed in one
        // table must be changed in the other.
        const std::pair<const char*, juce::uint32> entries[] = { { "THD", VYRLookAndFeel::good }, { "H2", VYRLookAndFeel::highlight }, { "H3", VYRLookAndFeel::notice },
                                                                 { "H4", 0xff8c6bff }, { "H5", 0xffffd60a }, { "Rub&Buzz", VYRLookAndFeel::alert } };
        for (const auto& [name, colour] : entries)
        {
            g.setColour (juce::Colour (colour));
            g.fillRect (x, plot.getY() + 6.0f, 14.0f, 3.0f);
            g.drawText (name, juce::Rectangle<float> (x + 18.0f, plot.getY(), 70.0f, 14.0f), juce::Justification::centredLeft);
            // Advances by an estimated 9 pixels per character plus 32 for the swatch and gaps: 59
            // after THD, 50 after H2.
            x += 9.0f * (float) std::strlen (name) + 18.0f + 14.0f;
        }
    }

    g.setColour (juce::Colour (VYRLookAndFeel::frame));
    g.drawRect (plot, 1.0f);
}

void DistortionChart::resized()
{
    zoom.layoutButtons (getPlotArea().toNearestInt());
}

// Saves the pointer and the view; mouseDrag works from these, so repeated moves do not accumulate
// rounding.
void DistortionChart::mouseDown (const juce::MouseEvent& e)
{
    downX = e.position.x;
    downY = e.position.y;
    fmin0 = fmin;
    fmax0 = fmax;
    pmin0 = pmin;
    pmax0 = pmax;
}

void DistortionChart::mouseDrag (const juce::MouseEvent& e)
{
    const auto plot = getPlotArea();
    if (plot.getWidth() < 2.0f || plot.getHeight() < 2.0f)
        return;
    const float dx = e.position.x - downX, dy = e.position.y - downY;
    // Both ends are multiplied by the same ratio, which shifts a logarithmic axis without
    // stretching it. From 100 to 10000 Hz over 500 pixels, dragging 125 to the right gives a ratio
    // of 0.316 and a view of about 32 to 3162 Hz.
    const float rf = std::pow (10.0f, -std::log10 (fmax0 / fmin0) * dx / plot.getWidth());
    const float rp = std::pow (10.0f, std::log10 (pmax0 / pmin0) * dy / plot.getHeight());
    setFrequencyView (fmin0 * rf, fmax0 * rf);
    setPercentView (pmin0 * rp, pmax0 * rp);
    repaint();
}

// Zooms the frequency about the pointer, or the percentage with Ctrl held. The 46 and 14 repeat
// the margins of getPlotArea and must change with them.
void DistortionChart::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const auto plot = getPlotArea();
    const float x = e.position.x, y = e.position.y;
    if (x < 46.0f || y < 14.0f || x >= 46.0f + plot.getWidth() || y >= 14.0f + plot.getHeight())
        return;
    // The two factors are inverses, so a step in and a step out cancel unless a limit was reached.
    const float k = wheel.deltaY > 0.0f ? 0.8f : 1.25f;
    if (e.mods.isCtrlDown())
    {
        const float a = pmin * std::pow (pmax / pmin, (plot.getBottom() - y) / std::max (plot.getHeight(), 1.0f));
        setPercentView (a / std::pow (a / pmin, k), a * std::pow (pmax / a, k));
    }
    else
    {
        // The share of the width left of the pointer becomes an exponent: a quarter of the way
        // from 100 to 10000 Hz is about 316 Hz. Raising the ratios on both sides to k keeps that
        // frequency under the pointer.
        const float a = fmin * std::pow (fmax / fmin, (x - 46.0f) / std::max (plot.getWidth(), 1.0f));
        setFrequencyView (a / std::pow (a / fmin, k), a * std::pow (fmax / a, k));
    }
    repaint();
}

// Returns to 20 to 5000 Hz and 0.01 to 100 %, values already within the limits of the two setters.
void DistortionChart::mouseDoubleClick (const juce::MouseEvent&)
{
    fmin = 20.0f;
    fmax = 5000.0f;
    pmin = 0.01f;
    pmax = 100.0f;
    repaint();
}
