/*
 * Draws a magnitude curve in ohms and an optional phase curve over log frequency, or a prompt
 * while there is no data. The view is four limits, fMin to fMax and zMin to zMax: new data and a
 * double click reset them, while zooming, dragging and the wheel change them through two limiting
 * helpers. paint() maps data to pixels with xOf() and yOf(), and the mouse handlers invert the
 * same mapping. setData() clears the earlier mark, so setEarlier (true) has to come after it.
 */
#include "pages/verify/ImpedanceDisplay.h"

#include "core/Utf8.h"
#include "widgets/AxisTicks.h"
#include "widgets/ChartPixel.h"
#include "widgets/VYRLookAndFeel.h"

#include <algorithm>
#include <cmath>

namespace
{
// Each end is limited on its own, so a pan that meets a limit narrows the span instead of
// stopping. fMax stays at least 5 % above fMin, which keeps the logarithm xOf() divides by above
// zero; even at fMin = 19000 that gives 19950, below the 24000 ceiling.
void setFrequencyView (float& fMin, float& fMax, float newMin, float newMax)
{
    fMin = juce::jlimit (10.0f, 19000.0f, newMin);
    fMax = std::max (1.05f * fMin, std::min (24000.0f, newMax));
}

// At least 1 ohm of range remains, so yOf() never divides by zero after a zoom or pan. The 3999
// limit on zMin leaves room for that ohm below 4000.
void setImpedanceView (float& zMin, float& zMax, float newMin, float newMax)
{
    zMin = juce::jlimit (0.0f, 3999.0f, newMin);
    zMax = std::max (zMin + 1.0f, std::min (4000.0f, newMax));
}
} // namespace

ImpedanceDisplay::ImpedanceDisplay()
{
    zoom.attachTo (*this, ChartZoom::XY);
    zoom.onZoomX = [this] (float k) { zoomX (k); };
    zoom.onZoomY = [this] (float k) { zoomY (k); };
}

// m needs at least as many values as f, because paint() reads it by the index of f; p may be
// shorter or empty.
void ImpedanceDisplay::setData (const std::vector<float>& f, const std::vector<float>& m, const std::vector<float>& p)
{
    freqs = f;
    mags = m;
    phases = p;
    float largest = 0.0f;
    for (auto v : mags)
        if (std::isfinite (v))
            largest = std::max (largest, v);
    // The peak gets 10 % headroom and the range never starts below 32: a peak of 50 gives 55, a
    // peak of 20 gives 32. Infinite and NaN values were left out above, as one would spoil the
    // scale.
    autoZMax = mags.empty() ? 32.0f : std::max (32.0f, 1.1f * largest);
    earlier = false;
    resetView();
    repaint();
}

void ImpedanceDisplay::setEarlier (bool isEarlier)
{
    earlier = isEarlier && ! freqs.empty();
    repaint();
}

juce::String ImpedanceDisplay::ohmSign()
{
    // The Greek capital omega (U+03A9): every face the charts use has it,
    // where some lack the separate ohm sign's code point.
    return juce::String::charToString ((juce::juce_wchar) 0x03a9);
}

juce::String ImpedanceDisplay::axisLabel (float ohms, float step)
{
    return (step < 1.0f ? juce::String (ohms, 1) : juce::String (ohms)) + ohmSign();
}

juce::String ImpedanceDisplay::earlierCaption()
{
    return utf8 ("이전 측정 결과 — 이번 측정에는 결과가 없습니다");
}

void ImpedanceDisplay::resetView()
{
    fMin = 20.0f;
    fMax = 20000.0f;
    zMin = 0.0f;
    zMax = autoZMax;
}

// Zooms about the geometric mean, the middle of a log axis. A factor below 1 zooms in: 0.5 on 20
// to 20000 halves three decades to one and a half, about 112 to 3557 Hz.
void ImpedanceDisplay::zoomX (float factor)
{
    const float c = std::sqrt (fMin * fMax);
    setFrequencyView (fMin, fMax, c / std::pow (c / fMin, factor), c * std::pow (fMax / c, factor));
    repaint();
}

void ImpedanceDisplay::zoomY (float factor)
{
    // A factor of 2 on 0 to 32 asks for -16 to 48, which the helper limits to 0 to 48.
    const float m = (zMin + zMax) / 2.0f, h = (zMax - zMin) / 2.0f * factor;
    setImpedanceView (zMin, zMax, m - h, m + h);
    repaint();
}

juce::Rectangle<int> ImpedanceDisplay::getPlotArea() const
{
    // The margins of 50 at the sides and 10 at the top are also written as numbers in xOf(),
    // yOf(), paint() and mouseWheelMove(), so they must change together.
    return { 50, 10, std::max (0, getWidth() - 100), std::max (0, getHeight() - 44) };
}

float ImpedanceDisplay::xOf (float f) const
{
    // Frequencies below 1 Hz count as 1, since zero has no logarithm. On 20 to 20000, 200 Hz lies
    // a third of the way across.
    return 50.0f + std::log10 (std::max (1.0f, f) / fMin) / std::log10 (fMax / fMin) * (float) getPlotArea().getWidth();
}

float ImpedanceDisplay::yOf (float z) const
{
    const auto ph = (float) getPlotArea().getHeight();
    return 10.0f + ph - (z - zMin) / (zMax - zMin) * ph;
}

float ImpedanceDisplay::gridStep() const
{
    const float quarter = (zMax - zMin) / 4.0f;
    // About an eighth of the range, in multiples of 0.5: 0 to 32 gives 4, 0 to 55 gives 7. The
    // lower bound keeps the step from rounding to 0 on a narrow range.
    return std::max (0.5f, 0.5f * (float) std::round (quarter));   // std::round: halves away from zero
}

void ImpedanceDisplay::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (VYRLookAndFeel::plotBackground));

    if (freqs.empty())
    {
        g.setColour (juce::Colour (VYRLookAndFeel::mutedText));
        g.drawText (utf8 ("R_ref를 연결한 뒤 측정을 누르세요"), getLocalBounds(), juce::Justification::centred);
        g.setColour (juce::Colour (VYRLookAndFeel::frame));
        g.drawRect (juce::Rectangle<int> (1, 1, getWidth() - 2, getHeight() - 2), 1);
        return;
    }

    const auto plot = getPlotArea();
    const int ph = plot.getHeight();
    g.setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), 8.5f, juce::Font::plain));

    const float step = gridStep();
    // The first multiple of the step inside the view: 4 for zMin = 3 and a step of 4.
    const double first = std::ceil (zMin / step) * step;
    const int count = AxisTicks::count (first, zMax, step);
    for (int i = 0; i < count; ++i)
    {
        const float v = (float) AxisTicks::at (first, step, i);
        const float y = yOf (v);
        // Values rise, so once one lies above the plot the rest do too. The clip is not set yet
        // and would not catch them.
        if (y < 10.0f)
            break;
        if (getWidth() > 100)
        {
            g.setColour (juce::Colour (0x15ffffff));
            g.fillRect (50, ChartPixel::of (y), getWidth() - 100, 1);
        }
        g.setColour (juce::Colour (VYRLookAndFeel::mutedText));
        g.drawText (axisLabel (v, step),
                    juce::Rectangle<int> (0, ChartPixel::of (y) - 7, 48, 14), juce::Justification::centredRight);
    }

    for (float decade = 1.0f; decade <= 10000.0f; decade *= 10.0f)
    {
        for (float m : { 1.0f, 2.0f, 5.0f })
        {
            const float f = m * decade;
            if (f < fMin || f > fMax)
                continue;
            const float x = xOf (f);
            if (ph > 0)
            {
                g.setColour (juce::Colour (0x15ffffff));
                g.fillRect (ChartPixel::of (x), 10, 1, ph);
            }
            g.setColour (juce::Colour (VYRLookAndFeel::mutedText));
            g.drawText (f >= 1000.0f ? juce::String ((int) (f / 1000.0f)) + "k" : juce::String ((int) f),
                        juce::Rectangle<int> (ChartPixel::of (x) - 14, ph + 12, 28, 14), juce::Justification::centred);
        }
    }

    // The axis labels lie outside the plot, so clipping starts only after them.
    g.saveState();
    g.reduceClipRegion (plot);

    for (float ref : { 4.0f, 8.0f, 16.0f })
        if (zMin < ref && ref < zMax && getWidth() > 100)
        {
            g.setColour (juce::Colour (0x40ffffff));
            g.fillRect (50, ChartPixel::of (yOf (ref)), getWidth() - 100, 1);
        }

    juce::Path curve;
    for (size_t i = 0; i < freqs.size(); ++i)
    {
        const juce::Point<float> p (ChartPixel::held (xOf (freqs[i])), ChartPixel::held (yOf (mags[i])));
        if (i == 0)
            curve.startNewSubPath (p);
        else
            curve.lineTo (p);
    }
    // An earlier curve is drawn dimmed.
    const float alpha = earlier ? 0.4f : 1.0f;
    g.setColour (juce::Colour (VYRLookAndFeel::highlight).withMultipliedAlpha (alpha));
    g.strokePath (curve, juce::PathStrokeType (2.0f));

    if (! phases.empty())
    {
        juce::Path phase;
        const auto middle = (float) (ph / 2);
        for (size_t i = 0; i < freqs.size() && i < phases.size(); ++i)
        {
            // Phase has a fixed scale that ignores the ohm range: 0 degrees at mid-height, 90
            // degrees 45 % of the height away. With ph = 200, +45 degrees lands at y = 65. Values
            // past about 100 degrees are held just outside the plot, where the clip hides them.
            const float y = juce::jlimit (8.0f, (float) ph + 12.0f, middle + 10.0f - phases[i] / 90.0f * 0.45f * (float) ph);
            const juce::Point<float> p (ChartPixel::held (xOf (freqs[i])), y);
            if (i == 0)
                phase.startNewSubPath (p);
            else
                phase.lineTo (p);
        }
        g.setColour (juce::Colour (0xb2ffd60a).withMultipliedAlpha (alpha));
        g.strokePath (phase, juce::PathStrokeType (1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    if (earlier)
    {
        g.setColour (juce::Colour (VYRLookAndFeel::caution));
        g.setFont (juce::Font (13.0f, juce::Font::bold));
        // Right of the Y zoom buttons in the plot's top left corner.
        const juce::Rectangle<int> caption (plot.getX() + 52, plot.getY() + 2, std::max (0, plot.getWidth() - 60), 18);
        g.drawFittedText (earlierCaption(), caption, juce::Justification::centredLeft, 1, 0.8f);
    }

    g.setColour (juce::Colour (VYRLookAndFeel::frame));
    g.drawRect (plot, 1);
    g.restoreState();
}

void ImpedanceDisplay::resized()
{
    zoom.layoutButtons (getPlotArea());
}

// Dragging works from this saved view and not from the last step, so dragging back restores the
// view even after a limit was met.
void ImpedanceDisplay::mouseDown (const juce::MouseEvent& e)
{
    downPos = e.position;
    fMin0 = fMin;
    fMax0 = fMax;
    zMin0 = zMin;
    zMax0 = zMax;
}

void ImpedanceDisplay::mouseDrag (const juce::MouseEvent& e)
{
    const auto plot = getPlotArea();
    const auto pw = (float) plot.getWidth(), ph = (float) plot.getHeight();
    if (pw < 2.0f || ph < 2.0f)
        return;
    const float dx = e.position.x - downPos.x, dy = e.position.y - downPos.y;
    // Panning a log axis multiplies both ends. Dragging right by a third of the width on 20 to
    // 20000 gives r = 0.1, so 2 to 2000, limited to 10 to 2000.
    const float r = std::pow (10.0f, -std::log10 (fMax0 / fMin0) * dx / pw);
    setFrequencyView (fMin, fMax, fMin0 * r, fMax0 * r);
    const float d = (zMax0 - zMin0) / ph * dy;
    setImpedanceView (zMin, zMax, zMin0 + d, zMax0 + d);
    repaint();
}

void ImpedanceDisplay::mouseDoubleClick (const juce::MouseEvent&)
{
    resetView();
    repaint();
}

void ImpedanceDisplay::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const auto plot = getPlotArea();
    const int x = (int) e.position.x, y = (int) e.position.y;
    const int pw = plot.getWidth(), ph = plot.getHeight();
    if (x < 50 || y < 10 || x >= getWidth() - 50 || y >= ph + 10 || pw <= 0 || ph <= 0)
        return;
    // The two factors are reciprocal, so a notch in and a notch out cancel unless a limit was met.
    const float k = wheel.deltaY > 0.0f ? 0.8f : 1.25f;
    if (e.mods.isCtrlDown())
    {
        // Inverts yOf() to find the value under the pointer, which then stays in place: at 8 ohms,
        // 0.8 turns 0 to 32 into 1.6 to 27.2.
        const float zc = ((float) ph + 10.0f - e.position.y) / (float) ph * (zMax - zMin) + zMin;
        setImpedanceView (zMin, zMax, zc - (zc - zMin) * k, zc + (zMax - zc) * k);
    }
    else
    {
        // Inverts xOf(); scaling both log distances from fc keeps that frequency under the
        // pointer.
        const float fc = fMin * std::pow (fMax / fMin, (e.position.x - 50.0f) / (float) pw);
        setFrequencyView (fMin, fMax, fc / std::pow (fc / fMin, k), fc * std::pow (fMax / fc, k));
    }
    repaint();
}
