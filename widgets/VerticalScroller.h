#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** A part of a page that scrolls up and down when the page gets less height
    than the part needs (the smallest main window, AUTO mode): a viewport
    whose content holds the part's components and paints through the page's
    function. The page lays the part out in content coordinates, at the size
    place() returns; while the part fits, the content is exactly the
    scroller's size and nothing scrolls. Message thread only. */
class VerticalScroller : public juce::Viewport
{
public:
    VerticalScroller();
    ~VerticalScroller() override;

    /** The component the part's components go into. */
    juce::Component& getContent() noexcept { return content; }

    /** Moves every child of page but this scroller into the content, in
        their order, each shown or hidden as it was. */
    void adoptChildrenOf (juce::Component& page);

    /** Sets the scroller's bounds and sizes the content: as wide as the
        scroller, less the scroll bar while the part needs more height than
        the scroller has, and as high as neededHeight or the scroller,
        whichever is more. Returns the content's size. */
    juce::Rectangle<int> place (juce::Rectangle<int> bounds, int neededHeight);

    /** The content's width for a scroller of this width and a part of this
        height: the scroll bar takes its share only when the part scrolls. */
    static int contentWidth (juce::Rectangle<int> bounds, int neededHeight) noexcept;

    /** Paints the content, in content coordinates. */
    std::function<void (juce::Graphics&)> paintContent;

    static constexpr int barThickness = 8;

private:
    struct Content : juce::Component
    {
        explicit Content (VerticalScroller& s) : scroller (s) {}
        void paint (juce::Graphics& g) override;
        VerticalScroller& scroller;
    };
    Content content { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VerticalScroller)
};
