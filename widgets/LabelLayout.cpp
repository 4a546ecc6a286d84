#include "widgets/LabelLayout.h"

#include <cmath>

juce::GlyphArrangement LabelLayout::glyphs (const juce::Label& label, const juce::Font& font, const juce::String& text,
                                            juce::Rectangle<int> bounds)
{
    // A typed field keeps its text clear of its rounded box.
    const int inset = label.isEditableOnSingleClick() ? 8 : 2;
    const auto area = bounds.reduced (inset, 0);
    juce::GlyphArrangement arrangement;
    if (text.isNotEmpty() && ! area.isEmpty())
        arrangement.addFittedText (font, text, (float) area.getX(), (float) area.getY(), (float) area.getWidth(),
                                   (float) area.getHeight(), label.getJustificationType(), 2, label.getMinimumHorizontalScale());
    return arrangement;
}

int LabelLayout::heightFor (const juce::Label& label, const juce::String& text, int width)
{
    // Laid out in an area taller than any text: what the glyphs fill is what
    // the label needs.
    auto arrangement = glyphs (label, label.getFont(), text, { 0, 0, width, 100000 });
    if (arrangement.getNumGlyphs() == 0)
        return 0;
    auto box = arrangement.getGlyph (0).getBounds();
    for (int i = 1; i < arrangement.getNumGlyphs(); ++i)
        box = box.getUnion (arrangement.getGlyph (i).getBounds());
    return (int) std::ceil (box.getHeight());
}
