/*
 * Draws the program's controls as rounded shapes in the palette colours. The constructor registers
 * those colours as defaults, which a component can override with setColour. Buttons, labels and
 * the editor background look them up through findColour, while slider parts, switch tracks, combo
 * boxes and the editor's focus ring take palette constants directly and ignore an override. No
 * drawing method keeps state between calls: geometry is worked out afresh from the component or
 * the size JUCE passes in. The style functions at the end store colours in a single button, which
 * the button drawing methods read back on the next paint.
 */
#include "widgets/VYRLookAndFeel.h"

#include "widgets/Fonts.h"
#include "widgets/LabelLayout.h"

#include <cmath>

namespace
{
    juce::Colour argb (juce::uint32 c) { return juce::Colour (c); }

    // Rounded-rectangle outline inset half a pixel, as thin outlines are drawn
    // throughout the shell.
    juce::Rectangle<float> outlineRect (juce::Rectangle<float> r)
    {
        // A 1 px stroke is centred on its path, so the half-pixel inset makes it cover whole
        // pixels inside the shape: 100 x 30 at the origin becomes 99 x 29 at (0.5, 0.5). The sizes
        // stop at zero, so an empty component gives no negative rectangle.
        return { r.getX() + 0.5f, r.getY() + 0.5f,
                 juce::jmax (0.0f, r.getWidth() - 1.0f), juce::jmax (0.0f, r.getHeight() - 1.0f) };
    }

    // Writes the colours into the button itself, where findColour looks before it asks the
    // look-and-feel. They therefore win over the constructor's defaults and stay until they are
    // set again.
    void setButtonColours (juce::TextButton& b, juce::uint32 off, juce::uint32 on,
                           juce::uint32 textOff, juce::uint32 textOn)
    {
        b.setColour (juce::TextButton::buttonColourId, argb (off));
        b.setColour (juce::TextButton::buttonOnColourId, argb (on));
        b.setColour (juce::TextButton::textColourOffId, argb (textOff));
        b.setColour (juce::TextButton::textColourOnId, argb (textOn));
        b.repaint();
    }
}

// Starts from JUCE's dark scheme, so colour ids not set below still get a dark value.
VYRLookAndFeel::VYRLookAndFeel()
    : juce::LookAndFeel_V4 (juce::LookAndFeel_V4::getDarkColourScheme())
{
    Fonts::installDefault();
    Fonts::applyTo (*this);

    // These are fallbacks for components without a colour of their own. For a control whose
    // drawing method uses a palette constant, changing the id here is not enough: the constant in
    // that method has to change too.
    setColour (juce::ResizableWindow::backgroundColourId, argb (windowColour));
    setColour (juce::TextButton::buttonColourId, argb (controlFace));
    setColour (juce::TextButton::buttonOnColourId, argb (accent));
    setColour (juce::TextButton::textColourOffId, argb (secondaryText));
    setColour (juce::TextButton::textColourOnId, argb (mainText));
    setColour (juce::ComboBox::backgroundColourId, argb (controlFace));
    // Transparent because the combo box face is drawn without an outline.
    setColour (juce::ComboBox::outlineColourId, juce::Colours::transparentBlack);
    setColour (juce::ComboBox::textColourId, argb (mainText));
    setColour (juce::ComboBox::arrowColourId, argb (secondaryText));
    setColour (juce::Label::textColourId, argb (secondaryText));
    // drawLabel fills its whole area with this colour first, so a label lets its parent show
    // through unless it sets a background itself.
    setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    setColour (juce::Slider::backgroundColourId, argb (sliderTrack));
    setColour (juce::Slider::trackColourId, argb (accent));
    setColour (juce::Slider::thumbColourId, argb (accent));
    setColour (juce::ScrollBar::thumbColourId, juce::Colours::white);
    setColour (juce::ScrollBar::backgroundColourId, juce::Colours::transparentBlack);
    setColour (juce::ListBox::backgroundColourId, argb (controlFace));
    setColour (juce::ListBox::outlineColourId, argb (outline));
    setColour (juce::ListBox::textColourId, argb (mainText));
    setColour (juce::ToggleButton::textColourId, argb (secondaryText));
    setColour (juce::ToggleButton::tickColourId, argb (accent));
    setColour (juce::ToggleButton::tickDisabledColourId, argb (mutedText));
    setColour (juce::TextEditor::backgroundColourId, argb (controlFace));
    setColour (juce::TextEditor::outlineColourId, argb (outline));
    setColour (juce::TextEditor::focusedOutlineColourId, argb (accent));
    setColour (juce::TextEditor::textColourId, argb (mainText));
    setColour (juce::CaretComponent::caretColourId, argb (accent));
    setColour (juce::PopupMenu::backgroundColourId, argb (popupBackground));
    setColour (juce::PopupMenu::textColourId, argb (mainText));
    // The accent colour at about 25 % opacity (0x40 of 0xff), so the popup background still shows
    // through the highlighted row.
    setColour (juce::PopupMenu::highlightedBackgroundColourId, argb (0x401592c8));
    setColour (juce::PopupMenu::highlightedTextColourId, argb (mainText));
}

float VYRLookAndFeel::cornerRadius (float w, float h, float limit)
{
    // The shorter side decides until the limit takes over. With limit 10, a 100 x 24 button gets
    // 24 * 0.35 = 8.4, while a 100 x 40 one would get 14 and is held at 10.
    return juce::jmin (juce::jmin (w, h) * 0.35f, limit);
}

float VYRLookAndFeel::buttonCornerRadius (const juce::Component& button)
{
    const auto& props = button.getProperties();

    // Testing for the property's presence, not its value, lets a button ask for square corners
    // with 0. The value is used as given, without the limit of 10.
    if (props.contains ("cornerRadius"))
        return (float) static_cast<double> (props["cornerRadius"]);

    return cornerRadius ((float) button.getWidth(), (float) button.getHeight(), 10.0f);
}

// The result lies between 24 and 30: a height of 20 gives 24, 28 stays 28 and 40 gives 30.
// drawToggleButton scales the track's width and the knob from it, so a change here resizes the
// whole switch.
float VYRLookAndFeel::switchTrackHeight (float buttonHeight)
{
    const auto h = juce::jmin (buttonHeight, 30.0f);
    return h < 24.0f ? 24.0f : juce::jmin (h, 32.0f);
}

juce::Typeface::Ptr VYRLookAndFeel::getTypefaceForFont (const juce::Font& f)
{
    return Fonts::typefaceFor (f);
}

//==============================================================================
void VYRLookAndFeel::drawScrollbar (juce::Graphics& g, juce::ScrollBar& bar, int x, int y, int width, int height,
                                    bool isScrollbarVertical, int thumbStartPosition, int thumbSize,
                                    bool isMouseOver, bool)
{
    const auto fx = (float) x, fy = (float) y, fw = (float) width, fh = (float) height;
    // The thumb takes the middle 40 % of the bar's thickness, with 30 % free on either side: in a
    // bar 10 px wide it is 4 px wide and starts 3 px in. Only the position and length along the
    // bar come from JUCE.
    juce::Rectangle<float> thumb = isScrollbarVertical
        ? juce::Rectangle<float> (fx + 0.3f * fw, fy + (float) thumbStartPosition, 0.4f * fw, (float) thumbSize)
        : juce::Rectangle<float> (fx + (float) thumbStartPosition, fy + 0.3f * fh, (float) thumbSize, 0.4f * fh);

    // White at 40 % opacity under the mouse and 16 % otherwise. It is set directly, so the scroll
    // bar's thumb colour id plays no part here.
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) (isMouseOver ? 0x66 : 0x29)));
    // Half the shorter side as radius gives the thumb fully round ends in both orientations.
    g.fillRoundedRectangle (thumb, juce::jmin (thumb.getWidth(), thumb.getHeight()) * 0.5f);
}

//==============================================================================
void VYRLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                           bool highlighted, bool down)
{
    const auto w = (float) button.getWidth(), h = (float) button.getHeight();
    // Taken from the full button size, so the radius stays the same while the pressed shape
    // shrinks.
    const auto radius = buttonCornerRadius (button);

    // A pressed button is drawn 1.5 px smaller on each side, which makes it appear to sink. Its
    // text is laid out separately in drawButtonText and does not move.
    const auto r = down ? juce::Rectangle<float> (1.5f, 1.5f, juce::jmax (0.0f, w - 3.0f), juce::jmax (0.0f, h - 3.0f))
                        : juce::Rectangle<float> (0.0f, 0.0f, w, h);

    // Disabled buttons all look alike: returning here skips the button's own colours, its toggle
    // state and the hover and press shading.
    if (! button.isEnabled())
    {
        g.setColour (argb (controlFace));
        g.fillRoundedRectangle (r, radius);
        g.setColour (argb (disabledOutline));
        g.drawRoundedRectangle (outlineRect (r), radius, 1.0f);
        return;
    }

    // The colour is looked up here by toggle state, and the background colour JUCE passes in is
    // ignored. face keeps the unshaded value, because the outline test below compares it with
    // controlFace and would fail on a brightened or darkened colour.
    const auto face = button.findColour (button.getToggleState() ? juce::TextButton::buttonOnColourId
                                                                  : juce::TextButton::buttonColourId);
    auto c = face;

    if (highlighted)
        c = c.brighter (0.12f);

    if (down)
        c = c.darker (0.1f);

    g.setColour (c);
    g.fillRoundedRectangle (r, radius);

    // Only buttons with the plain control face carry an outline; coloured
    // (primary, run, stop) buttons stand on their fill alone.
    if (face.getARGB() == controlFace)
    {
        g.setColour (highlighted ? argb (outline).brighter (0.25f) : argb (outline));
        g.drawRoundedRectangle (outlineRect (r), radius, 1.0f);
    }
}

juce::Font VYRLookAndFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    // The step is at 34 px: a button 33 px high gets 13, one 34 px high gets 14.
    return juce::Font (buttonHeight < 34 ? 13.0f : 14.0f, juce::Font::bold);
}

void VYRLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    auto colour = button.findColour (button.getToggleState() ? juce::TextButton::textColourOnId
                                                             : juce::TextButton::textColourOffId);
    // Sets the text to about 45 % opacity (0x73 of 0xff), replacing any alpha the colour had.
    if (! button.isEnabled())
        colour = colour.withAlpha ((juce::uint8) 0x73);

    const int w = button.getWidth(), h = button.getHeight();
    // An eighth of the width, held between 1 and 8 px: a 40 px button gives up 5 px on each side,
    // and from 64 px on it is 8.
    const int indent = juce::jmin (juce::jmax (w / 8, 1), 8);
    const juce::Rectangle<int> area (indent, 0, juce::jmax (0, w - 2 * indent), juce::jmax (0, h));

    auto font = getTextButtonFont (button, h);
    const auto text = button.getButtonText();
    const auto textWidth = font.getStringWidthFloat (text);

    // A text too wide for the button shrinks to fit one line, but never below 8.
    if (textWidth > (float) area.getWidth())
        font.setHeight (juce::jlimit (0.1f, 10000.0f,
                                      juce::jmax (8.0f, (float) area.getWidth() * font.getHeight() / textWidth)));

    g.setFont (font);
    g.setColour (colour);
    g.drawFittedText (text, area, juce::Justification::centred, 1);
}

void VYRLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool)
{
    const auto H = (float) button.getHeight();
    const auto t = switchTrackHeight (H);
    // The switch sits at the left edge, centred vertically. For a track height of 30 it is 48.6 px
    // wide.
    const auto trackW = 1.62f * t;
    const auto y0 = H * 0.5f - t * 0.5f;
    const juce::Rectangle<float> track (0.0f, y0, trackW, t);
    const bool on = button.getToggleState();

    g.setColour (argb (on ? switchOn : sliderTrack));
    g.fillRoundedRectangle (track, t * 0.5f);

    if (highlighted)
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x0f));
        g.fillRoundedRectangle (track, t * 0.5f);
    }

    // The knob is 5 px smaller than the track, leaving 2.5 px all round. With t = 30 its diameter
    // is 25, and its left edge moves from 2.5 when off to 48.6 - 2.5 - 25 = 21.1 when on.
    const auto d = t - 5.0f;
    const auto knobX = on ? trackW - 2.5f - d : 2.5f;
    const auto knobY = y0 + 2.5f;

    // The shadow is the same circle 1 px lower and has to come first, so that the white knob
    // covers all but its lower rim.
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x4c));
    g.fillEllipse (knobX, knobY + 1.0f, d, d);
    g.setColour (juce::Colours::white);
    g.fillEllipse (knobX, knobY, d, d);

    const auto text = button.getButtonText();

    if (text.isNotEmpty())
    {
        // The text starts 12 px after the track, at 60 for a 48.6 px track. A button narrower than
        // that gives a text width of 0 instead of a negative one.
        const int left = (int) trackW + 12;
        g.setColour (button.findColour (juce::ToggleButton::textColourId));
        g.setFont (juce::Font (15.0f));
        g.drawFittedText (text, { left, 0, juce::jmax (0, button.getWidth() - left), button.getHeight() },
                          juce::Justification::centredLeft, 2);
    }
}

//==============================================================================
void VYRLookAndFeel::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    const auto w = (float) width, h = (float) height;
    g.setColour (editor.findColour (juce::TextEditor::backgroundColourId));
    // Uses the same radius rule and limit as the focus ring in drawTextEditorOutline; change both
    // together or the ring will no longer follow the corners.
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, cornerRadius (w, h, 12.0f));
}

void VYRLookAndFeel::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    // Passing true also counts focus held by a child component. An editor without focus gets no
    // outline at all and shows only its filled background.
    if (! editor.hasKeyboardFocus (true))
        return;

    const auto w = (float) width, h = (float) height;
    g.setColour (argb (accent));
    g.drawRoundedRectangle (0.5f, 0.5f, w - 1.0f, h - 1.0f, cornerRadius (w, h, 12.0f), 1.6f);
}

//==============================================================================
void VYRLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    const auto w = (float) width, h = (float) height;
    g.setColour (argb (popupBackground));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 12.0f);
    g.setColour (argb (outline));
    g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (0.0f, w - 1.0f), juce::jmax (0.0f, h - 1.0f), 12.0f, 1.0f);
}

juce::Font VYRLookAndFeel::getPopupMenuFont()
{
    // JUCE's inherited item sizing starts from this font, so a larger size also makes the menu
    // rows taller.
    return juce::Font (16.0f);
}

//==============================================================================
void VYRLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool,
                                   int, int, int, int, juce::ComboBox&)
{
    const auto w = (float) width, h = (float) height;
    g.setColour (argb (controlFace));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, cornerRadius (w, h, 12.0f));

    // The arrow's centre is 18 px from the right edge and its arms reach 4 px either way, so it
    // spans w - 22 to w - 14. positionComboBoxText ends the text at w - 24 to keep clear of it.
    const auto x = w - 18.0f, y = h * 0.5f;
    juce::Path arrow;
    arrow.startNewSubPath (x - 4.0f, y - 2.0f);
    arrow.lineTo (x, y - 6.0f);
    arrow.lineTo (x + 4.0f, y - 2.0f);
    // A new sub-path keeps the upward and downward chevrons apart; a lineTo here would join them
    // with a stroke.
    arrow.startNewSubPath (x - 4.0f, y + 2.0f);
    arrow.lineTo (x, y + 6.0f);
    arrow.lineTo (x + 4.0f, y + 2.0f);

    g.setColour (argb (secondaryText));
    g.strokePath (arrow, juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

juce::Font VYRLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return juce::Font (15.0f);
}

void VYRLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    const int w = box.getWidth(), h = box.getHeight();
    // A box 120 px wide gets x = 12 and a text width of 84, ending at 96, just before the arrow at
    // 98. In very narrow boxes the text keeps at least 10 px and may then run under the arrow.
    const int x = juce::jmin (w / 6, 12);
    label.setBounds (x, 0, juce::jmax (w - x - 24, 10), h);
    label.setFont (getComboBoxFont (box));
}

//==============================================================================
void VYRLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    const int w = label.getWidth(), h = label.getHeight();
    g.fillAll (label.findColour (juce::Label::backgroundColourId));

    // Labels that open for editing on a single click are drawn as a field with face and outline,
    // so they can be told from plain text.
    const bool fieldLike = label.isEditableOnSingleClick();

    if (fieldLike)
    {
        // While editing, the label's text editor shows the content, so neither the box nor the
        // text is drawn beneath it.
        if (label.isBeingEdited())
            return;

        const juce::Rectangle<float> box (0.5f, 1.5f, juce::jmax (0.0f, (float) w - 1.0f), juce::jmax (0.0f, (float) h - 3.0f));
        g.setColour (argb (controlFace));
        g.fillRoundedRectangle (box, 6.0f);
        g.setColour (label.isMouseOver() ? argb (outline).brighter (0.4f) : argb (outline));
        g.drawRoundedRectangle (box, 6.0f, 1.0f);
    }

    // Catches labels that are being edited but do not open on a single click, such as double-click
    // ones, which skipped the block above.
    if (label.isBeingEdited())
        return;

    g.setColour (label.findColour (juce::Label::textColourId));
    LabelLayout::glyphs (label, getLabelFont (label), label.getText(), label.getLocalBounds()).draw (g);
}

juce::Font VYRLookAndFeel::getLabelFont (juce::Label& label)
{
    return label.getFont();
}

//==============================================================================
void VYRLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height,
                                       float sliderPos, float minSliderPos, float maxSliderPos,
                                       juce::Slider::SliderStyle style, juce::Slider& slider)
{
    // Vertical, bar and multi-thumb styles keep the JUCE drawing; the geometry below holds for a
    // single horizontal thumb only.
    if (style != juce::Slider::LinearHorizontal)
    {
        juce::LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos,
                                                style, slider);
        return;
    }

    const auto fx = (float) x, fw = (float) width;
    const auto cy = (float) y + (float) height * 0.5f;

    g.setColour (argb (sliderTrack));
    g.fillRoundedRectangle (fx, cy - 3.0f, fw, 6.0f, 3.0f);

    // At the minimum position there is nothing to fill, and the test keeps the width from being
    // zero or negative.
    if (sliderPos > fx)
    {
        g.setColour (argb (accent));
        g.fillRoundedRectangle (fx, cy - 3.0f, sliderPos - fx, 6.0f, 3.0f);
    }

    // The thumb is 22 px across, centred on sliderPos whatever the slider's height. Its shadow is
    // drawn first, 2 px lower, and shows only below it.
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x66));
    g.fillEllipse (sliderPos - 11.0f, cy - 11.0f + 2.0f, 22.0f, 22.0f);
    g.setColour (juce::Colours::white);
    g.fillEllipse (sliderPos - 11.0f, cy - 11.0f, 22.0f, 22.0f);
}

void VYRLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                       float pos, float startAngle, float endAngle, juce::Slider&)
{
    const auto cx = (float) x + (float) width * 0.5f;
    const auto cy = (float) y + (float) height * 0.5f;
    // 40 % of the shorter side leaves room for the stroke and the dot: in a 60 px square r is 24,
    // and the dot reaches 28 of the 30 px available.
    const auto r = 0.4f * (float) juce::jmin (width, height);
    // pos runs from 0 to 1 between the two angles, in radians clockwise from the top. From 1.2 pi
    // to 2.8 pi, pos 0.5 gives 2 pi, which points straight up.
    const auto a = startAngle + pos * (endAngle - startAngle);
    const juce::PathStrokeType stroke (3.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    juce::Path background;
    background.addCentredArc (cx, cy, r, r, 0.0f, startAngle, endAngle, true);
    g.setColour (argb (controlFace));
    g.strokePath (background, stroke);

    juce::Path value;
    value.addCentredArc (cx, cy, r, r, 0.0f, startAngle, a, true);
    g.setColour (argb (accent));
    g.strokePath (value, stroke);

    g.setColour (juce::Colours::white);
    // With angles measured from the top, sine gives x and minus cosine gives y, as y grows
    // downwards. This puts the 8 px dot on the end of the value arc; swapping the two would move
    // it off.
    g.fillEllipse (cx + r * std::sin (a) - 4.0f, cy - r * std::cos (a) - 4.0f, 8.0f, 8.0f);
}

//==============================================================================
void styleRunToggle (juce::TextButton& button)
{
    // JUCE now flips the toggle state on each click, and that state selects between the two
    // colours below.
    button.setClickingTogglesState (true);
    setButtonColours (button, VYRLookAndFeel::accent, VYRLookAndFeel::alert, 0xffffffff, 0xffffffff);
}

void stylePrimaryButton (juce::TextButton& button)
{
    // Both states get the same colours, so the button looks the same even if its toggle state
    // changes. As accent differs from controlFace, drawButtonBackground gives it no outline.
    setButtonColours (button, VYRLookAndFeel::accent, VYRLookAndFeel::accent, 0xffffffff, 0xffffffff);
}

void styleStopButton (juce::TextButton& button)
{
    // The red applies only while the button is enabled; when disabled it falls back to the neutral
    // face like the others.
    setButtonColours (button, VYRLookAndFeel::alert, VYRLookAndFeel::alert, 0xffffffff, 0xffffffff);
}
