#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Where the look-and-feel draws a label's text, for the label itself and
    for a page that sizes a label to what it will show. */
class LabelLayout
{
public:
    /** The glyphs the look-and-feel draws for `text` in `label` with `font`
        and the label's justification, were the label given `bounds` (in its
        own coordinates). A text with line breaks takes every line it needs,
        word-wrapped, and may run past the label; one without takes at most
        two lines, squeezed and then cut short with an ellipsis. */
    static juce::GlyphArrangement glyphs (const juce::Label& label, const juce::Font& font, const juce::String& text,
                                          juce::Rectangle<int> bounds);

    /** The height at which `label` shows all of `text` at `width`. */
    static int heightFor (const juce::Label& label, const juce::String& text, int width);
};
