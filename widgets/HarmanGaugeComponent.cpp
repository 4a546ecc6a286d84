/*
 * Draws a dial from two pieces of state, the score and whether there is one, which setScore and
 * clear change before asking for a repaint. paint takes its measurements from getGeometry and
 * places bands, ticks and needle through angleOf and pointAt, so they share one scale. The score
 * is stored as given and limited only where it is used: 130 puts the needle at 100 but is still
 * written as "130".
 */
#include "widgets/HarmanGaugeComponent.h"

#include "core/Utf8.h"
#include "widgets/VYRLookAndFeel.h"

#include <cmath>

namespace
{
// Radians clockwise from twelve o'clock, the convention of addCentredArc: 0 gives 135°, 50 gives
// 270° (nine o'clock) and 100 gives 405°, which is 45° after a full turn. Values outside 0 … 100
// stop at the ends.
float angleOf (float value)
{
    const float fraction = juce::jlimit (0.0f, 1.0f, value / 100.0f);
    return juce::MathConstants<float>::pi * 0.75f + fraction * juce::MathConstants<float>::pi * 1.5f;
}

juce::Point<float> pointAt (float cx, float cy, float radius, float angle)
{
    // Screen y grows downward, so the cosine is subtracted to make angle 0 point up.
    return { cx + radius * std::sin (angle), cy - radius * std::cos (angle) };
}
} // namespace

HarmanGaugeComponent::HarmanGaugeComponent()
{
    setInterceptsMouseClicks (false, false);
    setOpaque (false);
}

HarmanGaugeComponent::~HarmanGaugeComponent() = default;

void HarmanGaugeComponent::setScore (float value)
{
    score = value;
    hasValue = true;
    repaint();
}

void HarmanGaugeComponent::clear()
{
    hasValue = false;
    repaint();
}

// The limits are exclusive: exactly 70 is caution and exactly 40 is alert. They must match the
// band edges in paint, or needle and band colours disagree.
juce::uint32 HarmanGaugeComponent::scoreColour (float value) noexcept
{
    if (value > 70.0f)
        return VYRLookAndFeel::good;
    if (value > 40.0f)
        return VYRLookAndFeel::caution;
    return VYRLookAndFeel::alert;
}

// At 200 × 200 the radius is 68, the number box starts at (32, 108) and measures 136 × 34, and the
// caption box starts at (32, 138) and measures 136 × 13.
HarmanGaugeComponent::Geometry HarmanGaugeComponent::getGeometry() const
{
    Geometry geo;
    geo.cx = (float) getWidth() * 0.5f;
    geo.cy = (float) getHeight() * 0.5f;
    geo.radius = 0.34f * (float) juce::jmin (getWidth(), getHeight());
    const float r = geo.radius;
    geo.numberBox = { (int) (geo.cx - r), (int) (geo.cy + 0.12f * r), (int) (2.0f * r), (int) (0.5f * r) };
    geo.captionBox = { (int) (geo.cx - r), (int) (geo.cy + 0.56f * r), (int) (2.0f * r), (int) (0.2f * r) };
    return geo;
}

juce::String HarmanGaugeComponent::numberText() const
{
    if (! hasValue)
        return "--";
    // The limit keeps the conversion to int in range, and a non-finite score shows as 0.
    // Truncation affects only the text: 70.4 reads "70" in green, while 70.0 reads "70" in orange.
    return juce::String ((int) (std::isfinite (score) ? juce::jlimit (-1.0e6f, 1.0e6f, score) : 0.0f));
}

juce::String HarmanGaugeComponent::captionText() const
{
    return hasValue ? juce::String ("HARMAN SCORE") : utf8 ("신호 없음");
}

void HarmanGaugeComponent::paint (juce::Graphics& g)
{
    const auto geo = getGeometry();
    const float cx = geo.cx, cy = geo.cy, r = geo.radius;
    if (r <= 0.0f)
        return;

    g.setColour (juce::Colour (0x8c07101au));
    g.fillEllipse (cx - (r + 8.0f), cy - (r + 8.0f), 2.0f * (r + 8.0f), 2.0f * (r + 8.0f));
    g.setColour (juce::Colour (VYRLookAndFeel::frame));
    g.drawEllipse (cx - (r + 6.0f), cy - (r + 6.0f), 2.0f * (r + 6.0f), 2.0f * (r + 6.0f), 1.5f);
    g.setColour (juce::Colour (0xeb132231u));
    g.fillEllipse (cx - r, cy - r, 2.0f * r, 2.0f * r);

    // The stroke is centred on this radius, so the bands cover 0.79 r to 0.93 r and the needle tip
    // at 0.78 r stops just inside them.
    const float arcRadius = 0.86f * r;
    const float width = 0.14f * r;
    const juce::uint8 bandAlpha = hasValue ? 0xd9 : 0x2e;
    const struct { float from, to; juce::uint32 colour; } bands[] = {
        { 0.0f, 40.0f, VYRLookAndFeel::alert }, { 40.0f, 70.0f, VYRLookAndFeel::caution }, { 70.0f, 100.0f, VYRLookAndFeel::good }
    };
    for (auto& band : bands)
    {
        juce::Path arc;
        arc.addCentredArc (cx, cy, arcRadius, arcRadius, 0.0f, angleOf (band.from), angleOf (band.to), true);
        g.setColour (juce::Colour (band.colour).withAlpha (bandAlpha));
        // Butt ends let neighbouring bands meet at 40 and 70; longer caps would overlap and show
        // through the translucent colours.
        g.strokePath (arc, juce::PathStrokeType (width, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    }

    for (int v = 0; v <= 100; v += 20)
    {
        const float angle = angleOf ((float) v);
        g.setColour (juce::Colour (0xd9ecf1f6u));
        g.drawLine (juce::Line<float> (pointAt (cx, cy, arcRadius - width * 0.5f - 2.0f, angle),
                                       pointAt (cx, cy, arcRadius + width * 0.5f + 5.0f, angle)), 1.8f);
        const auto label = pointAt (cx, cy, arcRadius + width * 0.5f + 13.0f, angle);
        g.setColour (juce::Colour (VYRLookAndFeel::mutedText));
        g.setFont (juce::Font (11.0f, juce::Font::bold));
        g.drawText (juce::String (v), (int) label.x - 16, (int) label.y - 8, 32, 16, juce::Justification::centred, true);
    }

    const juce::Colour colour (hasValue ? scoreColour (score) : VYRLookAndFeel::mutedText);
    if (hasValue)
    {
        const float angle = angleOf (score);
        juce::Path needle;
        // Half a turn from the tip, this point gives the needle a short tail beyond the centre.
        needle.startNewSubPath (pointAt (cx, cy, 0.16f * r, angle + juce::MathConstants<float>::pi));
        needle.lineTo (pointAt (cx, cy, 0.78f * r, angle));
        g.setColour (colour);
        g.strokePath (needle, juce::PathStrokeType (3.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    g.setColour (juce::Colour ((juce::uint8) 0xec, (juce::uint8) 0xf1, (juce::uint8) 0xf6, (juce::uint8) (hasValue ? 0xff : 0x59)));
    g.fillEllipse (cx - 7.0f, cy - 7.0f, 14.0f, 14.0f);
    // This colour also applies to the number drawn below, so a setColour in between would change
    // the number.
    g.setColour (colour);
    g.fillEllipse (cx - 3.5f, cy - 3.5f, 7.0f, 7.0f);

    g.setFont (juce::Font (0.42f * r, juce::Font::bold));
    g.drawText (numberText(), geo.numberBox, juce::Justification::centred, true);

    g.setColour (hasValue ? juce::Colour (VYRLookAndFeel::mutedText) : juce::Colour (VYRLookAndFeel::caution));
    g.setFont (juce::Font (0.13f * r));
    g.drawText (captionText(), geo.captionBox, juce::Justification::centred, true);
}
