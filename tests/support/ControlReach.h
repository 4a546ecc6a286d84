#pragma once

// Checks that controls can be reached, and views and cards seen whole: shown,
// inside the visible page (after scrolling any viewport that holds them, as
// the user would), not clipped by a parent and not covered by a component
// painted above them.

#include "widgets/LabelLayout.h"
#include "widgets/VYRLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>
#include <typeinfo>
#include <vector>

namespace UiTest
{
struct NamedControl
{
    NamedControl (const juce::String& n, juce::Component* c) : name (n), component (c) {}
    NamedControl (const char* utf8, juce::Component* c) : name (juce::String::fromUTF8 (utf8)), component (c) {}

    juce::String name;
    juce::Component* component = nullptr;
};

/** A short description of a component for messages: its text or its name. */
inline juce::String describe (const juce::Component& c)
{
    if (auto* b = dynamic_cast<const juce::Button*> (&c); b != nullptr && b->getButtonText().isNotEmpty())
        return "button \"" + b->getButtonText() + "\"";
    if (auto* l = dynamic_cast<const juce::Label*> (&c); l != nullptr && l->getText().isNotEmpty())
        return "label \"" + l->getText().substring (0, 30) + "\"";
    if (c.getName().isNotEmpty())
        return "\"" + c.getName() + "\"";
    return typeid (c).name();
}

/** What keeps one control from being used, or an empty text. `visibleArea`
    is in root coordinates; empty means the root's own bounds. `part` is the
    area of the control that must show (in its coordinates): empty means all
    of it; a part of a component that paints several things (a card) is seen
    as the user sees it, and the component's own children may lie on it. */
inline juce::String whyUnreachable (juce::Component& root, juce::Component* control,
                                    juce::Rectangle<int> visibleArea = {},
                                    std::optional<juce::Rectangle<int>> part = std::nullopt)
{
    if (control == nullptr)
        return "missing";

    std::vector<juce::Component*> chain;   // control … root
    for (auto* c = control; c != nullptr; c = c->getParentComponent())
    {
        chain.push_back (c);
        if (c == &root)
            break;
    }
    if (chain.back() != &root)
        return "not inside " + describe (root);

    for (auto* c : chain)
        if (c != &root && ! c->isVisible())
            return describe (*c) + " is hidden";

    if (control->getWidth() <= 0 || control->getHeight() <= 0)
        return "has no size (" + control->getBounds().toString() + ")";
    const auto shown = part.value_or (control->getLocalBounds());
    if (shown.getWidth() <= 0 || shown.getHeight() <= 0)
        return "has no size (" + shown.toString() + ")";

    // Scroll every viewport on the way so that the control shows, as a user
    // would before clicking it.
    for (size_t i = 0; i + 1 < chain.size(); ++i)
    {
        auto* holder = chain[i]->getParentComponent();
        auto* viewport = holder != nullptr ? dynamic_cast<juce::Viewport*> (holder->getParentComponent()) : nullptr;
        if (viewport == nullptr || viewport->getViewedComponent() != chain[i])
            continue;
        const auto r = chain[i]->getLocalArea (control, shown);
        const int x = juce::jlimit (std::min (r.getX(), r.getRight() - viewport->getViewWidth()), r.getX(),
                                    viewport->getViewPositionX());
        const int y = juce::jlimit (std::min (r.getY(), r.getBottom() - viewport->getViewHeight()), r.getY(),
                                    viewport->getViewPositionY());
        viewport->setViewPosition (x, y);
    }

    // Clipped by a parent, or outside the visible page.
    for (size_t i = 1; i < chain.size(); ++i)
    {
        auto* parent = chain[i];
        const auto r = parent->getLocalArea (control, shown);
        auto area = parent->getLocalBounds();
        if (parent == &root && ! visibleArea.isEmpty())
            area = visibleArea;
        if (! area.contains (r))
            return "cut off by " + describe (*parent) + ": " + r.toString() + " outside " + area.toString();
    }

    // Covered by a later sibling of the control or of one of its parents.
    for (size_t i = 0; i + 1 < chain.size(); ++i)
    {
        auto* node = chain[i];
        auto* parent = chain[i + 1];
        const auto r = parent->getLocalArea (control, shown);
        for (int k = parent->getIndexOfChildComponent (node) + 1; k < parent->getNumChildComponents(); ++k)
        {
            // Buttons joined edge to edge may share one pixel.
            auto* above = parent->getChildComponent (k);
            const auto overlap = above->getBounds().getIntersection (r);
            if (above->isVisible() && above->getAlpha() > 0.0f && overlap.getWidth() > 1 && overlap.getHeight() > 1)
                return "covered by " + describe (*above) + " at " + overlap.toString();
        }
    }
    return {};
}

/** A view or card the page draws, and the least size at which it shows what
    it holds: a component, or an area that a component paints (a card). */
struct NamedView
{
    juce::String name;
    juce::Component* component = nullptr;
    std::optional<juce::Rectangle<int>> area {};   // in the component's coordinates; none: all of it
    int minWidth = 1, minHeight = 1;
};

/** One line per view that the user cannot see whole: hidden, smaller than
    its least size, outside the visible page or cut off by a parent (after
    scrolling where the page scrolls, as the user would) or covered by a
    component above it. */
inline juce::StringArray hiddenViews (juce::Component& root, const std::vector<NamedView>& views,
                                      juce::Rectangle<int> visibleArea = {})
{
    juce::StringArray problems;
    for (const auto& v : views)
    {
        auto why = whyUnreachable (root, v.component, visibleArea, v.area);
        const auto size = v.component == nullptr ? juce::Rectangle<int>() : v.area.value_or (v.component->getLocalBounds());
        if (why.isEmpty() && (size.getWidth() < v.minWidth || size.getHeight() < v.minHeight))
            why = "shows " + juce::String (size.getWidth()) + " x " + juce::String (size.getHeight()) + ", needs "
                  + juce::String (v.minWidth) + " x " + juce::String (v.minHeight);
        if (why.isNotEmpty())
            problems.add (v.name + ": " + why);
    }
    return problems;
}

/** Whether a label draws all of its text, wrapped as the look-and-feel wraps
    it: nothing cut short with an ellipsis, and no line drawn past the
    label's edges, where the label's own bounds cut it off (a text of several
    lines in a label of one line's height). */
inline bool showsWholeText (juce::Label& label)
{
    juce::GlyphArrangement glyphs;
    auto& lf = label.getLookAndFeel();
    if (dynamic_cast<VYRLookAndFeel*> (&lf) != nullptr)
    {
        glyphs = LabelLayout::glyphs (label, lf.getLabelFont (label), label.getText(), label.getLocalBounds());
    }
    else
    {
        const auto font = lf.getLabelFont (label);
        const auto area = lf.getLabelBorderSize (label).subtractedFrom (label.getLocalBounds());
        const int lines = juce::jmax (1, (int) ((float) area.getHeight() / font.getHeight()));
        glyphs.addFittedText (font, label.getText(), (float) area.getX(), (float) area.getY(), (float) area.getWidth(),
                              (float) area.getHeight(), label.getJustificationType(), lines, label.getMinimumHorizontalScale());
    }
    juce::String drawn;
    // A glyph's box is its font's whole height; a pixel beyond the edge is
    // only the font's leading.
    const auto edges = label.getLocalBounds().toFloat().expanded (1.0f);
    for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
    {
        const auto& glyph = glyphs.getGlyph (i);
        drawn << juce::String::charToString (glyph.getCharacter());
        if (! glyph.isWhitespace() && ! edges.contains (glyph.getBounds()))
            return false;
    }
    return drawn.removeCharacters (" \t\n") == label.getText().removeCharacters (" \t\n");
}

/** Whether a text button's label fits at its full size, as the look-and-feel
    draws it (indented by an eighth of the width, at most 8 px a side). */
inline bool showsWholeText (juce::TextButton& button)
{
    const int indent = juce::jmin (juce::jmax (button.getWidth() / 8, 1), 8);
    const auto font = button.getLookAndFeel().getTextButtonFont (button, button.getHeight());
    return font.getStringWidthFloat (button.getButtonText()) <= (float) (button.getWidth() - 2 * indent);
}

/** One line per control that cannot be used, naming the control and why; a
    text button also needs room for its whole text. */
inline juce::StringArray unreachableControls (juce::Component& root, const std::vector<NamedControl>& controls,
                                              juce::Rectangle<int> visibleArea = {}, bool wholeTexts = true)
{
    juce::StringArray problems;
    for (const auto& c : controls)
    {
        auto why = whyUnreachable (root, c.component, visibleArea);
        if (auto* b = dynamic_cast<juce::TextButton*> (c.component);
            wholeTexts && why.isEmpty() && b != nullptr && ! showsWholeText (*b))
            why = "its text does not fit in " + juce::String (b->getWidth()) + " px";
        if (why.isNotEmpty())
            problems.add (c.name + ": " + why);
    }
    return problems;
}

/** One line per shown label under `page` with a text that it cannot show
    whole (see showsWholeText), or that lies where the user cannot see it
    (see whyUnreachable). Labels inside buttons, combo boxes, sliders and
    text fields are theirs. */
inline juce::StringArray cutOffTexts (juce::Component& root, juce::Component& page, juce::Rectangle<int> visibleArea = {})
{
    juce::StringArray problems;
    std::function<void (juce::Component&)> visit = [&] (juce::Component& c)
    {
        for (auto* child : c.getChildren())
        {
            if (! child->isVisible() || dynamic_cast<juce::Button*> (child) != nullptr
                || dynamic_cast<juce::ComboBox*> (child) != nullptr || dynamic_cast<juce::Slider*> (child) != nullptr
                || dynamic_cast<juce::TextEditor*> (child) != nullptr || dynamic_cast<juce::ScrollBar*> (child) != nullptr)
                continue;
            if (auto* label = dynamic_cast<juce::Label*> (child); label != nullptr && label->getText().isNotEmpty())
            {
                auto why = whyUnreachable (root, label, visibleArea);
                if (why.isEmpty() && ! showsWholeText (*label))
                    why = "its text does not fit in " + juce::String (label->getWidth()) + " x " + juce::String (label->getHeight());
                if (why.isNotEmpty())
                    problems.add (describe (*label) + ": " + why);
            }
            visit (*child);
        }
    };
    visit (page);
    return problems;
}

/** Every shown button, combo box, slider and text field under `page`, named
    by what it shows. */
inline std::vector<NamedControl> controlsOf (juce::Component& page)
{
    std::vector<NamedControl> found;
    std::function<void (juce::Component&)> visit = [&] (juce::Component& c)
    {
        for (auto* child : c.getChildren())
        {
            if (! child->isVisible())
                continue;
            if (dynamic_cast<juce::Button*> (child) != nullptr || dynamic_cast<juce::ComboBox*> (child) != nullptr
                || dynamic_cast<juce::Slider*> (child) != nullptr || dynamic_cast<juce::TextEditor*> (child) != nullptr)
            {
                found.push_back ({ describe (*child), child });
                continue;   // a box's own label or a slider's text box is part of it
            }
            if (dynamic_cast<juce::ScrollBar*> (child) == nullptr)
                visit (*child);
        }
    };
    visit (page);
    return found;
}
} // namespace UiTest
