/*
 * Draws phase and coherence curves over one logarithmic frequency range and lets the mouse and
 * buttons move that range. The visible range, minHz to maxHz, is the shared state: dragging, wheel
 * and button zoom change it through setView(), which keeps it valid, and painting maps bins to
 * pixels from it. Both panes take their rectangles from the same size functions, so grid, curves
 * and labels line up. The arrays hold the whole spectrum, and bins outside the view are skipped
 * while drawing.
 */
#include "widgets/PhaseCoherenceStrip.h"

#include "widgets/VYRLookAndFeel.h"

#include <algorithm>
#include <cmath>

namespace
{
// 20 Hz is listed twice on purpose: its line and label are drawn twice.
constexpr float gridFrequencies[] = { 10, 20, 50, 100, 200, 500, 1000, 2000, 5000,
                                      10000, 20000, 50000, 20 };

juce::Font axisFont()
{
    return juce::Font ("Consolas", "Regular", 8.5f);
}

juce::Font titleFont()
{
    return juce::Font (9.5f, juce::Font::bold);
}
} // namespace

PhaseCoherenceStrip::PhaseCoherenceStrip()
{
    zoom.attachTo (*this, ChartZoom::X);
    zoom.onZoomX = [this] (float k) { zoomX (k); };
}

PhaseCoherenceStrip::~PhaseCoherenceStrip() = default;

void PhaseCoherenceStrip::setData (const std::vector<float>& phase, const std::vector<float>& coh, double rate)
{
    phaseDeg = phase;
    coherence = coh;
    sampleRate = rate > 0.0 ? rate : 48000.0;
    repaint();
}

void PhaseCoherenceStrip::clear()
{
    phaseDeg.clear();
    coherence.clear();
    repaint();
}

void PhaseCoherenceStrip::setShowCoherence (bool show)
{
    showCoherence = show;
    // The phase pane changes height with this switch, and the zoom buttons are laid out inside it.
    resized();
    repaint();
}

//==============================================================================
int PhaseCoherenceStrip::plotWidth() const
{
    // 46 is the 42 pixels of paneLeft plus a 4 pixel margin on the right.
    return std::max (0, getWidth() - 46);
}

juce::Rectangle<int> PhaseCoherenceStrip::getPhaseArea() const
{
    const int h = getHeight();
    // At a height of 200 with both panes shown, the phase pane spans 2 to 98 and the coherence
    // pane 112 to 198. The 14 pixels between them hold the frequency labels, which start 2 below
    // the phase pane and are 12 high. Alone, the phase pane is 182 high and leaves room for the
    // labels below it.
    const int hp = showCoherence ? std::min (std::max (0, h - 4), h / 2 - 4)
                                 : std::max (0, h - 18);
    return { paneLeft, 2, plotWidth(), std::max (0, hp) };
}

juce::Rectangle<int> PhaseCoherenceStrip::getCoherenceArea() const
{
    if (! showCoherence)
        return {};

    const int h = getHeight();
    const int hc = std::max (0, std::min (std::max (0, h - 4), h / 2 - 14));
    return { paneLeft, h - 2 - hc, plotWidth(), hc };
}

float PhaseCoherenceStrip::frequencyToX (float f, juce::Rectangle<int> area) const
{
    // Zero has no logarithm, and bin 0 lies at 0 Hz.
    if (f <= 0.0f)
        return (float) area.getX();

    // In a view of 20 Hz to 20 kHz, 200 Hz is one decade of three and lands a third of the way
    // across. Frequencies outside the view are held at the pane's edge, so callers that must not
    // draw them have to skip them first.
    const float t = (std::log10 (f) - std::log10 (minHz)) / (std::log10 (maxHz) - std::log10 (minHz));
    return (float) area.getX() + (float) area.getWidth() * juce::jlimit (0.0f, 1.0f, t);
}

float PhaseCoherenceStrip::binFrequency (size_t k, size_t n) const
{
    // Dividing by n - 1 puts the last bin exactly at half the sample rate: with 1025 bins at
    // 48000, bin 512 is 12000 Hz. The lower limit of 1 avoids dividing by zero for a single bin.
    return (float) ((double) k * sampleRate / 2.0 / (double) std::max<size_t> (n - 1, 1));
}

void PhaseCoherenceStrip::setView (float low, float high)
{
    // The low end is settled first because the high end depends on it: it stays at least 5 %
    // above, so the logarithmic span that frequencyToX() divides by cannot become zero.
    minHz = juce::jlimit (10.0f, 19000.0f, low);
    maxHz = std::max (1.05f * minHz, std::min (24000.0f, high));
}

void PhaseCoherenceStrip::zoomX (float k)
{
    // Zooms about the geometric mean, the middle of a logarithmic axis. From 20 Hz to 20 kHz the
    // centre is about 632 Hz, and k = 0.8 leaves about 40 Hz to 10 kHz.
    const float c = std::sqrt (minHz * maxHz);
    setView (c / std::pow (c / minHz, k), c * std::pow (maxHz / c, k));
    repaint();
}

//==============================================================================
void PhaseCoherenceStrip::mouseDown (const juce::MouseEvent& e)
{
    pressX = e.position.x;
    pressY = e.position.y;
    // mouseDrag() works from this range, not the current one, so steps do not add up and returning
    // to the press point restores the view.
    pressMinHz = minHz;
    pressMaxHz = maxHz;
}

void PhaseCoherenceStrip::mouseDrag (const juce::MouseEvent& e)
{
    const int w = plotWidth();
    if (w < 2)
        return;

    const float dx = e.position.x - pressX;
    // A shift on a logarithmic axis is a factor on both ends. With 200 Hz to 20 kHz at the press,
    // dragging right by half the width gives s = 0.1 and a view of 20 Hz to 2 kHz, so the curve
    // follows the pointer.
    const float s = std::pow (10.0f, -std::log10 (pressMaxHz / pressMinHz) * dx / (float) w);
    setView (pressMinHz * s, pressMaxHz * s);
    repaint();
}

void PhaseCoherenceStrip::mouseDoubleClick (const juce::MouseEvent&)
{
    minHz = 20.0f;
    maxHz = 20000.0f;
    repaint();
}

void PhaseCoherenceStrip::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const int w = plotWidth();
    if (w < 2)
        return;

    // Only the direction of the wheel counts, not how far it turned.
    const float k = wheel.deltaY > 0.0f ? 0.8f : 1.25f;
    const float t = juce::jlimit (0.0f, 1.0f, (e.position.x - (float) paneLeft) / (float) w);
    // The frequency under the pointer is the fixed point. Both logarithmic distances from it
    // shrink or grow by k, so it stays under the pointer unless setView() limits an end.
    const float c = minHz * std::pow (maxHz / minHz, t);
    setView (c / std::pow (c / minHz, k), c * std::pow (maxHz / c, k));
    repaint();
}

void PhaseCoherenceStrip::resized()
{
    zoom.layoutButtons (getPhaseArea());
}

//==============================================================================
void PhaseCoherenceStrip::drawFrequencyGrid (juce::Graphics& g, juce::Rectangle<int> area, bool labels)
{
    g.setFont (axisFont());

    for (float f : gridFrequencies)
    {
        // Without this skip, lines beyond the view would pile up at the pane's edge, where
        // frequencyToX() holds them.
        if (f < minHz || f > maxHz)
            continue;

        const float x = frequencyToX (f, area);
        g.setColour (juce::Colour (0x14ffffff));
        // Rounding down to a whole pixel keeps the line one sharp pixel wide.
        g.fillRect (juce::Rectangle<float> (std::floor (x), (float) area.getY(), 1.0f, (float) area.getHeight()));

        if (labels)
        {
            const auto text = f >= 1000.0f ? juce::String ((int) (f / 1000.0f)) + "k" : juce::String ((int) f);
            g.setColour (juce::Colour (VYRLookAndFeel::mutedText));
            g.drawText (text, juce::Rectangle<int> ((int) x - 16, area.getBottom() + 2, 32, 12),
                        juce::Justification::centred, true);
        }
    }

    g.setColour (juce::Colour (VYRLookAndFeel::frame));
    g.drawRect (area.toFloat(), 1.0f);
}

void PhaseCoherenceStrip::paint (juce::Graphics& g)
{
    const auto phase = getPhaseArea();
    const auto coh = getCoherenceArea();
    const float hp = (float) phase.getHeight();
    const float phaseBottom = (float) phase.getBottom();

    g.fillAll (juce::Colour (VYRLookAndFeel::windowColour));
    g.setColour (juce::Colour (VYRLookAndFeel::plotBackground));
    g.fillRect (phase);
    if (showCoherence)
        g.fillRect (coh);

    g.setFont (axisFont());

    for (int d = -180; d <= 180; d += 90)
    {
        // -180 degrees lies on the pane's bottom edge, 0 in the middle and 180 at the top.
        const float y = phaseBottom - (float) (d + 180) / 360.0f * hp;
        g.setColour (juce::Colour (d == 0 ? 0x28ffffff : 0x14ffffff));
        g.fillRect (juce::Rectangle<float> ((float) phase.getX(), std::floor (y), (float) phase.getWidth(), 1.0f));
        g.setColour (juce::Colour (VYRLookAndFeel::mutedText));
        g.drawText (juce::String (d), juce::Rectangle<int> (0, (int) y - 6, 38, 12),
                    juce::Justification::centredRight, true);
    }

    // The frequency numbers go under the phase pane: with the coherence pane
    // shown they sit in the gap between the two panes (the coherence pane
    // reaches almost to the bottom edge and has no room below it).
    drawFrequencyGrid (g, phase, true);

    if (phaseDeg.size() >= 2)
    {
        juce::Path path;
        const size_t n = phaseDeg.size();
        bool started = false;

        for (size_t k = 0; k < n; ++k)
        {
            const float f = binFrequency (k, n);
            if (f < minHz || f > maxHz)
                continue;
            // Unlike coherence below, phase is not limited here, so values must already lie within
            // ±180 degrees to stay inside the pane.
            const juce::Point<float> p (frequencyToX (f, phase), phaseBottom - (phaseDeg[k] + 180.0f) / 360.0f * hp);
            // The first bin in view has to open the sub-path; a line added to an empty path would
            // start from the component's origin.
            if (! started)
                path.startNewSubPath (p);
            else
                path.lineTo (p);
            started = true;
        }

        if (started)
        {
            g.setColour (juce::Colour (0xffffd60a));
            g.strokePath (path, juce::PathStrokeType (1.5f, juce::PathStrokeType::mitered,
                                                      juce::PathStrokeType::butt));
        }
    }

    g.setFont (titleFont());
    g.setColour (juce::Colour (VYRLookAndFeel::secondaryText));
    g.drawText ("Phase", juce::Rectangle<int> (phase.getRight() - 44, phase.getY() + 2, 40, 12),
                juce::Justification::centredRight, true);

    if (! showCoherence)
        return;

    const float hc = (float) coh.getHeight();
    const float cohBottom = (float) coh.getBottom();

    g.setFont (axisFont());
    for (int i = 0; i <= 2; ++i)
    {
        const float v = (float) i * 0.5f;
        const float y = cohBottom - v * hc;
        g.setColour (juce::Colour (0x14ffffff));
        g.fillRect (juce::Rectangle<float> ((float) coh.getX(), std::floor (y), (float) coh.getWidth(), 1.0f));
        g.setColour (juce::Colour (VYRLookAndFeel::mutedText));
        g.drawText (juce::String (v, 1), juce::Rectangle<int> (0, (int) y - 6, 38, 12),
                    juce::Justification::centredRight, true);
    }

    {
        const float y = cohBottom - 0.7f * hc;
        juce::Path line, dashed;
        line.startNewSubPath ((float) coh.getX(), y);
        line.lineTo ((float) coh.getRight(), y);
        const float dashes[] = { 4.0f, 3.0f };
        // The dashed stroke comes back as an outline of the dashes, 4 pixels on and 3 off, so it
        // is filled and not stroked again.
        juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt)
            .createDashedStroke (dashed, line, dashes, 2);
        g.setColour (juce::Colour (0x80f87171));
        g.fillPath (dashed);
    }

    drawFrequencyGrid (g, coh, false);

    if (coherence.size() >= 2)
    {
        juce::Path area;
        const size_t n = coherence.size();
        float lastX = 0.0f;
        bool started = false;

        for (size_t k = 0; k < n; ++k)
        {
            const float f = binFrequency (k, n);
            if (f < minHz || f > maxHz)
                continue;
            const float x = frequencyToX (f, coh);
            const float y = cohBottom - juce::jlimit (0.0f, 1.0f, coherence[k]) * hc;
            if (! started)
            {
                // Starts on the baseline below the first visible bin; together with the closing
                // point below the last one, this gives the filled area vertical sides.
                area.startNewSubPath (x, cohBottom);
                started = true;
            }
            area.lineTo (x, y);
            lastX = x;
        }

        if (started)
        {
            area.lineTo (lastX, cohBottom);
            area.closeSubPath();
            g.setColour (juce::Colour (0x5934d399));
            g.fillPath (area);
        }
    }

    g.setFont (titleFont());
    g.setColour (juce::Colour (VYRLookAndFeel::secondaryText));
    g.drawText ("Coherence", juce::Rectangle<int> (coh.getRight() - 64, coh.getY() + 2, 60, 12),
                juce::Justification::centredRight, true);
}
