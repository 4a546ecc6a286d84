#pragma once

#include "guide/AutoFlow.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The step guide: what to do in an AUTO step and why (the step's text and,
    for some steps, a drawn figure), the step's verdict when there is one, and
    up to three ways on. Each button closes the dialog first and then calls
    the callback AUTO mode supplied; closing the dialog otherwise calls
    nothing. */
class AutoGuideContent : public juce::Component
{
public:
    /** The scrolling part: text, figure with caption, verdict box. */
    class Body : public juce::Component
    {
    public:
        void paint (juce::Graphics& g) override;

        AutoGuideContent* owner = nullptr;
    };

    /** Where Body::paint puts its blocks for a body of width × height. */
    struct Layout
    {
        juce::Rectangle<int> text, figure, caption;
        juce::Rectangle<float> verdictBox; // empty without a verdict
        juce::GlyphArrangement stepText, summary;
    };

    /** primaryText replaces the primary button's label when not empty. */
    AutoGuideContent (const AutoFlow::Step& step, int index, int total, AutoFlow::Verdict verdict,
                      const juce::String& primaryText = {});

    /** Builds the guide and opens it as an asynchronous modal dialog centred
        on the screen; returns at once. */
    static void show (const AutoFlow::Step& step, int index, int total, AutoFlow::Verdict verdict,
                      std::function<void()> primary, std::function<void()> secondary, std::function<void()> back,
                      const juce::String& primaryText = {});

    /** The guide's size for the main display's user area. */
    static juce::Rectangle<int> sizeForUserArea (juce::Rectangle<int> userArea);

    /** The height the body needs in a content of this width. */
    int bodyHeight (int contentWidth) const;

    /** The body's blocks at a body size. */
    Layout layoutBody (int bodyWidth, int bodyHeight) const;

    bool hasVerdict() const;

    void paint (juce::Graphics& g) override;
    void resized() override;

    std::function<void()> onPrimary;
    std::function<void()> onSecondary;
    std::function<void()> onBack;

    const AutoFlow::Step* step = nullptr;
    int index = 0;
    int total = 0;
    AutoFlow::Verdict verdict;
    juce::Viewport viewport;
    Body body;
    juce::TextButton primaryButton;
    juce::TextButton secondaryButton;
    juce::TextButton backButton;

private:
    void finish (const std::function<void()>& callback);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AutoGuideContent)
};
