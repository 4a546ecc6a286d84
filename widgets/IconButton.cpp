/*
 * Paints a button whose icon and label are centred together as one group. The look-and-feel
 * supplies the background; the icon is then drawn from simple shapes in the same ink as the text,
 * at fixed pixel sizes that do not grow with the button.
 */
#include "widgets/IconButton.h"

#include <cmath>

// The number is not checked: one that paintButton has no case for still reserves the icon's space
// but draws nothing.
IconButton::IconButton (const juce::String& text, int iconNumber)
    : juce::TextButton (text), icon (iconNumber)
{
}

IconButton::~IconButton() = default;

void IconButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const float w = (float) getWidth();
    const float h = (float) getHeight();

    // The same base colour is passed in either toggle state, so a different "on" background has to
    // come from the look-and-feel, which receives the button.
    getLookAndFeel().drawButtonBackground (g, *this, findColour (juce::TextButton::buttonColourId),
                                           highlighted, down);

    auto ink = findColour (getToggleState() ? juce::TextButton::textColourOnId
                                            : juce::TextButton::textColourOffId);
    if (! isEnabled())
        ink = ink.withAlpha ((juce::uint8) 0x73);

    const juce::Font font (15.0f, juce::Font::bold);
    const juce::String text = getButtonText();
    const float textWidth = font.getStringWidthFloat (text);
    // The icon takes 18 px plus a 10 px gap. With a width of 140 and text of 62 the group is 90
    // wide: x0 is 25, the icon centre 34 and the text starts at 53.
    const float contentWidth = textWidth + (icon != none ? 28.0f : 0.0f);
    const float x0 = w / 2.0f - contentWidth / 2.0f;

    g.setColour (ink);

    if (icon != none)
    {
        const float cx = x0 + 9.0f;
        const float cy = h / 2.0f;
        const juce::PathStrokeType stroke (1.8f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
        const auto rad = [] (float degrees) { return juce::degreesToRadians (degrees); };

        switch (icon)
        {
            case circularArrow:
            {
                juce::Path arc;
                arc.addCentredArc (cx, cy, 7.0f, 7.0f, 0.0f, rad (-60.0f), rad (230.0f), true);
                g.strokePath (arc, stroke);

                // The arrowhead sits where the arc begins, at -60°. Its corner offsets are fixed
                // for that direction, so another start angle needs new ones.
                const float px = cx + 7.0f * std::sin (rad (-60.0f));
                const float py = cy - 7.0f * std::cos (rad (-60.0f));
                juce::Path head;
                head.addTriangle (px - 4.5f, py - 1.5f, px + 1.0f, py - 5.0f, px + 1.5f, py + 1.5f);
                g.fillPath (head);
                break;
            }
            case plus:
            {
                juce::Path cross;
                cross.startNewSubPath (cx - 7.0f, cy);
                cross.lineTo (cx + 7.0f, cy);
                // A new subpath keeps the two bars from being joined by a diagonal.
                cross.startNewSubPath (cx, cy - 7.0f);
                cross.lineTo (cx, cy + 7.0f);
                g.strokePath (cross, stroke);
                break;
            }
            case play:
            {
                juce::Path triangle;
                triangle.addTriangle (cx - 5.0f, cy - 7.0f, cx - 5.0f, cy + 7.0f, cx + 7.0f, cy);
                g.strokePath (triangle, stroke);
                break;
            }
            case stop:
                g.fillRoundedRectangle (x0 + 3.0f, h / 2.0f - 6.0f, 12.0f, 12.0f, 2.0f);
                break;
            case link:
            {
                juce::Path chain;
                chain.addRoundedRectangle (cx - 8.0f, cy - 3.5f, 10.0f, 7.0f, 3.5f);
                chain.addRoundedRectangle (cx - 2.0f, cy - 3.5f, 10.0f, 7.0f, 3.5f);
                // The two capsules overlap by 4 px; the negative angle turns them anticlockwise,
                // raising the right end.
                chain.applyTransform (juce::AffineTransform::rotation (rad (-45.0f), cx, cy));
                g.strokePath (chain, stroke);
                break;
            }
            default:
                break;
        }
    }

    g.setFont (font);
    const float start = icon != none ? x0 + 28.0f : x0;
    // The 2 px of spare width keep rounding from cutting off the last glyph.
    g.drawText (text, juce::Rectangle<float> (start, 0.0f, textWidth + 2.0f, h),
                juce::Justification::centredLeft, false);
}
