/*
 * Hosts adopted components in a viewport whose member content is resized on every place() call, so
 * overflow is only ever vertical.
 */
#include "widgets/VerticalScroller.h"

VerticalScroller::VerticalScroller()
{
    setScrollBarsShown (true, false);
    setScrollBarThickness (barThickness);
    setViewedComponent (&content, false);
}

VerticalScroller::~VerticalScroller()
{
    // The content member is destroyed before the Viewport base, so it is detached first; false
    // leaves its deletion to this class.
    setViewedComponent (nullptr, false);
}

void VerticalScroller::Content::paint (juce::Graphics& g)
{
    if (scroller.paintContent)
        scroller.paintContent (g);
}

void VerticalScroller::adoptChildrenOf (juce::Component& page)
{
    // Copied, because adding a child to the content removes it from the page's own list mid-loop.
    const auto children = page.getChildren();
    for (auto* child : children)
        if (child != this)
            content.addChildComponent (child);   // keeps whether it is shown
}

int VerticalScroller::contentWidth (juce::Rectangle<int> bounds, int neededHeight) noexcept
{
    // Bounds 200 by 100 with 150 needed give 192; with 100 needed, the full 200.
    return std::max (0, bounds.getWidth() - (neededHeight > bounds.getHeight() ? barThickness : 0));
}

juce::Rectangle<int> VerticalScroller::place (juce::Rectangle<int> bounds, int neededHeight)
{
    setBounds (bounds);
    content.setSize (contentWidth (bounds, neededHeight), std::max (bounds.getHeight(), neededHeight));
    return content.getLocalBounds();
}
