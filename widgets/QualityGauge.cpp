/*
 * Draws a ring gauge with a text in its middle and a caption below, and lets the arc glide to new
 * values. setValue() and clear() set the target and restart the ticker, whose callback advances
 * the current value and repaints; paint() reads only the current value. Text and colour change at
 * once, without gliding. Sizes are worked out afresh from the component's bounds at each paint.
 */
#include "widgets/QualityGauge.h"

#include "widgets/VYRLookAndFeel.h"

#include <algorithm>

namespace
{
// JUCE measures arc angles clockwise from the top, so the ring starts at the lower left and ends
// at 495, which is 135, the lower right. The open quarter faces down.
constexpr float startDegrees = 225.0f;
constexpr float sweepDegrees = 270.0f;

juce::Path arc (juce::Point<float> centre, float radius, float fromDegrees, float toDegrees)
{
    juce::Path p;
    p.addCentredArc (centre.x, centre.y, radius, radius, 0.0f,
                     juce::degreesToRadians (fromDegrees), juce::degreesToRadians (toDegrees), true);
    return p;
}
} // namespace

QualityGauge::QualityGauge()
    : ticker (*this, [this] (double dt)
              {
                  const bool moving = value.advance (dt);
                  // Repaints on the last step too, so the resting value is what stays on screen.
                  repaint();
                  return moving;
              })
{
    setInterceptsMouseClicks (false, false);
}

QualityGauge::~QualityGauge() = default;

void QualityGauge::jumpUnlessAnimated()
{
    // A gauge on a hidden page, or in screenshot mode, shows the new value at
    // once instead of gliding when it appears.
    if (! Motion::animationsEnabled.load() || ! isShowing())
        value.current = value.target;
}

void QualityGauge::setValue (float fraction, const juce::String& valueText, juce::uint32 argb)
{
    hasValue = true;
    text = valueText;
    colour = argb;
    value.target = juce::jlimit (0.0f, 1.0f, fraction);
    // Needs the new target in place, since it copies the target into the current value.
    jumpUnlessAnimated();
    ticker.restart();
    repaint();
}

void QualityGauge::clear()
{
    // Hides the arc at once, while the value behind it may still glide down to 0.
    hasValue = false;
    text = "-";
    value.target = 0.0f;
    jumpUnlessAnimated();
    ticker.restart();
    repaint();
}

void QualityGauge::setCaption (const juce::String& newCaption)
{
    caption = newCaption;
    repaint();
}

QualityGauge::Geometry QualityGauge::getGeometry() const
{
    Geometry geo;
    const int w = getWidth();
    const int h = getHeight();
    const int h1 = std::max (0, h - 18);
    // The 6 pixels leave 3 on each side for the glow, which paint() strokes 6 wider than the ring.
    const int d = std::min (h1, w) - 6;

    geo.captionBox = { 0, h - std::min (h, 18), w, std::min (h, 18) };
    // Too small for a ring: visible stays unset, and paint() then leaves out the caption as well.
    if (d <= 10)
        return geo;

    const float df = (float) d;
    const float left = (float) w / 2.0f - df / 2.0f;
    const float top = (float) h1 / 2.0f - df / 2.0f;

    geo.visible = true;
    geo.diameter = df;
    geo.centre = { left + df / 2.0f, top + df / 2.0f };
    geo.stroke = std::max (6.0f, 0.11f * df);
    // A stroke is centred on its path, so half of it is taken off to keep the outer edge at the
    // diameter. A diameter of 94 gives a stroke of 10.34 and a radius of 41.83.
    geo.radius = (df - geo.stroke) / 2.0f;
    geo.fontHeight = std::min (std::max (0.22f * df, 12.0f), 24.0f);

    const float inset = geo.stroke + 2.0f;
    const float side = std::max (0.0f, df - 2.0f * geo.stroke - 4.0f);
    geo.textBox = juce::Rectangle<float> (left + inset, top + inset, side, side).toNearestIntEdges();
    return geo;
}

void QualityGauge::paint (juce::Graphics& g)
{
    const auto geo = getGeometry();
    if (! geo.visible)
        return;

    const auto rounded = [] (float width)
    {
        return juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    };

    g.setColour (juce::Colour (VYRLookAndFeel::sliderTrack));
    g.strokePath (arc (geo.centre, geo.radius, startDegrees, startDegrees + sweepDegrees), rounded (geo.stroke));

    const float f = value.current;
    // Rounded ends would turn even an almost empty arc into a visible dot.
    if (hasValue && f > 0.002f)
    {
        const auto valueArc = arc (geo.centre, geo.radius, startDegrees, startDegrees + sweepDegrees * f);
        const auto c = juce::Colour (colour);
        // The wide translucent stroke goes first so that the solid one covers its middle and only
        // a rim shows.
        g.setColour (c.withAlpha ((juce::uint8) 0x38));
        g.strokePath (valueArc, rounded (geo.stroke + 6.0f));
        g.setColour (c);
        g.strokePath (valueArc, rounded (geo.stroke));
    }

    g.setColour (juce::Colour (hasValue ? VYRLookAndFeel::mainText : VYRLookAndFeel::mutedText));
    g.setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), geo.fontHeight, juce::Font::bold));
    g.drawFittedText (text, geo.textBox, juce::Justification::centred, 1);

    g.setColour (juce::Colour (VYRLookAndFeel::secondaryText));
    g.setFont (juce::Font (12.0f));
    g.drawFittedText (caption, geo.captionBox, juce::Justification::centred, 1);
}
