#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The style of a help body: the whole text in one run, default sans-serif
    17.5 px in the secondary text colour, left-aligned, wrapped by word, with
    8 px between lines. Section headings get no style of their own. */
juce::AttributedString helpBodyText (const juce::String& text);

/** The help pane: a translucent card over the top of the page area showing
    the current page's title in the accent colour and its help body in a
    scrolling view. The shell owns one, shows and hides it with the top bar's
    help button, and hands it a new entry on every page switch; the pane
    itself looks nothing up.

    While the body fits, the pane lets every click and wheel turn through to
    the page beneath it; only an overflowing body (with its scroll bar) takes
    the mouse. */
class MenuInfoPanel : public juce::Component
{
public:
    MenuInfoPanel();

    /** Shows a new title and body, scrolled to the top, laid out again. */
    void setEntry (const juce::String& newTitle, const juce::String& newBody);

    /** Height in px of the current body laid out at max(40, width) px. */
    int bodyHeight (int width) const;

    /** The pane height at which the whole body shows without scrolling for a
        pane of the given width: 46 px title area, the body, 14 px margin. */
    int preferredHeight (int paneWidth) const;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** The body text inside the viewport. */
    class BodyView : public juce::Component
    {
    public:
        void paint (juce::Graphics&) override;

        juce::String text;
    };

    juce::String title;
    juce::Viewport viewport;
    BodyView body;

    static constexpr int titleAreaHeight = 46;
    static constexpr int bottomMargin = 14;
    static constexpr int sideMargin = 16;
    static constexpr int scrollBarWidth = 10;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MenuInfoPanel)
};
