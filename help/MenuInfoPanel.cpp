/*
 * Shows one help entry as a rounded pane with a title and a body that scrolls when it does not
 * fit. The body's height is measured from the same attributed text that is later painted, so the
 * two wrap alike at the same width. Both a new entry and a new size go through resized, which
 * sizes the body and decides whether the pane takes mouse input.
 */
#include "help/MenuInfoPanel.h"

#include "widgets/VYRLookAndFeel.h"

namespace
{
constexpr float maxLayoutHeight = 10000000.0f;

int layoutHeight (const juce::String& text, int width)
{
    juce::TextLayout layout;
    layout.createLayout (helpBodyText (text), (float) juce::jmax (40, width), maxLayoutHeight);
    // Rounded up so that a fractional height does not cut the last line.
    return (int) std::ceil (layout.getHeight());
}
} // namespace

// Shared by measuring and painting. A font or spacing set in just one of them would make the
// measured height wrong.
juce::AttributedString helpBodyText (const juce::String& text)
{
    juce::AttributedString s;
    s.append (text, juce::Font (17.5f, juce::Font::plain), juce::Colour (VYRLookAndFeel::secondaryText));
    s.setJustification (juce::Justification::left);
    s.setWordWrap (juce::AttributedString::byWord);
    s.setReadingDirection (juce::AttributedString::natural);
    s.setLineSpacing (8.0f);
    return s;
}

MenuInfoPanel::MenuInfoPanel()
{
    viewport.setViewedComponent (&body, false);
    viewport.setScrollBarsShown (true, false, false, false);
    viewport.setScrollBarThickness (scrollBarWidth);
    viewport.setColour (juce::ScrollBar::thumbColourId, juce::Colour (VYRLookAndFeel::mutedText));
    viewport.setColour (juce::ScrollBar::trackColourId, juce::Colour (VYRLookAndFeel::controlFace));
    addAndMakeVisible (viewport);

    // Until the first layout the pane is transparent to the mouse.
    setInterceptsMouseClicks (false, false);
}

void MenuInfoPanel::setEntry (const juce::String& newTitle, const juce::String& newBody)
{
    title = newTitle;
    body.text = newBody;
    viewport.setViewPosition (0, 0);
    // Called directly because new text changes the body's height while the pane's own bounds stay
    // as they are.
    resized();
    body.repaint();
    repaint();
}

int MenuInfoPanel::bodyHeight (int width) const
{
    return layoutHeight (body.text, width);
}

int MenuInfoPanel::preferredHeight (int paneWidth) const
{
    // Adds back the same title area and bottom margin that resized takes off, so a pane given this
    // height shows its body without scrolling.
    return bodyHeight (juce::jmax (40, paneWidth - 2 * sideMargin)) + titleAreaHeight + bottomMargin;
}

void MenuInfoPanel::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    g.setColour (juce::Colour (0xf50d1925));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 16.0f);

    g.setColour (juce::Colour (0x801592c8));
    g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (0.0f, w - 1.0f), juce::jmax (0.0f, h - 1.0f), 16.0f, 1.0f);

    g.setColour (juce::Colour (VYRLookAndFeel::accent));
    g.setFont (juce::Font (19.0f, juce::Font::bold));
    g.drawText (title,
                juce::Rectangle<int> (sideMargin, 12,
                                      juce::jmax (0, getWidth() - 2 * sideMargin),
                                      juce::jmin (juce::jmax (0, getHeight() - 24), 28)),
                juce::Justification::topLeft, true);
}

void MenuInfoPanel::resized()
{
    const int w = getWidth();
    const int h = juce::jmax (0, getHeight());

    // When height is short the title area is served first, then the bottom margin, and the body
    // gets the rest. None of the three can become negative.
    const int t = juce::jmin (h, titleAreaHeight);
    const int m = juce::jmin (h - t, bottomMargin);
    const int v = h - t - m;
    const int innerWidth = juce::jmax (0, w - 2 * sideMargin);

    viewport.setBounds (sideMargin, t, innerWidth, v);

    // Measured first at the full width, without a scroll bar. Only a body too tall at that width
    // is measured again at the narrower one.
    const int b = bodyHeight (innerWidth);
    const bool overflows = b > v;

    if (! overflows)
    {
        body.setBounds (0, 0, innerWidth, b);
    }
    else
    {
        // The scroll bar takes 10 px, so the text is laid out that much narrower.
        const int narrower = juce::jmax (40, w - 2 * sideMargin - scrollBarWidth);
        body.setBounds (0, 0, narrower, bodyHeight (narrower));
    }

    // A body that fits needs no mouse: clicks and wheel turns go to the page
    // beneath. An overflowing body needs its scroll bar and wheel.
    setInterceptsMouseClicks (false, overflows);
}

void MenuInfoPanel::BodyView::paint (juce::Graphics& g)
{
    // Laid out afresh on each paint at the width resized gave the body, so no cached layout can go
    // stale when the text changes.
    juce::TextLayout layout;
    layout.createLayout (helpBodyText (text), (float) getWidth(), maxLayoutHeight);
    layout.draw (g, getLocalBounds().toFloat());
}
