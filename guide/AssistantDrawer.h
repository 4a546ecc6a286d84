#pragma once

#include "guide/AssistQuestions.h"
#include "guide/AutoContext.h"
#include "widgets/Motion.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

/** Height of text laid out with the font at max(10, width), wrapped by word. */
float measureTextBlock (const juce::String& text, const juce::Font& font, float width);

/** Draws text wrapped the same way into area (nothing for an empty text). */
void drawTextBlock (juce::Graphics& g, const juce::String& text, const juce::Font& font,
                    juce::Colour colour, juce::Rectangle<float> area);

/** The slide-in drawer of the tuning assistant.

    A header with a turning badge, the chat view in a viewport, a row of
    suggested questions as chips, a one-line editor for typed questions and a
    footer. Opening greets with a reading of the current measurements; a typed
    question or a chip is answered from the question table; an answer's action
    button asks the shell to open a page (or "auto": resume AUTO mode).
    Message thread only. */
class AssistantDrawer : public juce::Component
{
public:
    /** The conversation: questions and replies laid out into blocks, the
        newest reply revealed character by character as the drawer ticks. */
    class Thread : public juce::Component
    {
    public:
        struct Message
        {
            bool isUser = false;
            juce::String text;  // the question (empty for a reply)
            Assist::Reply reply; // the reply (default for a question)
        };

        enum BlockKind
        {
            userBubble = 0,
            lead = 1,
            title = 2,
            detail = 3,
            evidence = 4,
            action = 5
        };

        struct Block
        {
            BlockKind kind = lead;
            juce::String text;
            std::vector<Assist::Evidence> evidence;
            std::vector<juce::Rectangle<float>> chipBounds;
            juce::Rectangle<float> bounds;
            juce::String panel;
            int message = 0;
            int revealAt = 0;
            int length = 0;
            bool accent = false;
            juce::TextButton* button = nullptr; // owned by actionButtons
        };

        Thread();
        ~Thread() override;

        /** Appends a reply and lays everything out again. */
        void addReply (const Assist::Reply& reply);

        /** Rebuilds blocks and action buttons, revealTotal and the size. */
        void relayout();

        /** Shows the action buttons the reveal has reached, hides the rest. */
        void updateActionButtons();

        void paint (juce::Graphics& g) override;

        std::function<void (const juce::String&)> onAction;
        std::vector<Message> messages;
        std::vector<Block> blocks;
        juce::OwnedArray<juce::TextButton> actionButtons;
        int contentWidth = 300;
        int revealed = 0;
        int revealTotal = 0;

    private:
        // Per block, the full text laid out by relayout (null for blocks
        // without text), so that a repaint does not lay text out again.
        std::vector<std::unique_ptr<juce::TextLayout>> layouts;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Thread)
    };

    AssistantDrawer();
    ~AssistantDrawer() override;

    /** A page id from an action button, or "auto" for AUTO mode. */
    std::function<void (const juce::String& pageId)> onOpenPanel;

    /** Asked for a fresh context for every greeting and answer; a default
        context is used while it is not set. */
    std::function<AutoFlow::Context()> contextProvider;

    /** Starts a new conversation with the greeting and slides in. */
    void open();

    /** Starts the slide-out (hides at once with animations off). */
    void close();

    /** Open or opening; false while it slides out. */
    bool isOpen() const noexcept { return opened; }

    void paint (juce::Graphics& g) override;
    void resized() override;

    // Read by tests and the shell's screenshot.
    Thread& getThread() noexcept                      { return *thread; }
    juce::Viewport& getViewport() noexcept            { return viewport; }
    juce::TextEditor& getEditor() noexcept            { return editor; }
    juce::TextButton& getCloseButton() noexcept       { return closeButton; }
    const juce::OwnedArray<juce::TextButton>& getChips() const noexcept { return chips; }
    float getSlidePosition() const noexcept           { return slide.current; }
    float getPulsePhase() const noexcept              { return pulsePhase; }
    Motion::Ticker* getTicker() noexcept              { return ticker.get(); }

    /** One animation step of dt seconds; false stops the ticker. Public so
        that a test can drive the animation without a display. */
    bool tick (double dt);

private:
    void ask (const juce::String& text);
    void ask (const juce::String& text, int row);
    void submit();
    void setChips (const juce::StringArray& questions);
    void showReply (const Assist::Reply& reply);
    void revealAll();
    AutoFlow::Context getContext() const;

    std::unique_ptr<Thread> thread;
    juce::Viewport viewport;
    juce::TextEditor editor;
    juce::TextButton closeButton;
    juce::OwnedArray<juce::TextButton> chips;
    Motion::Smoothed slide { 0.0f, 0.0f, 0.11f };
    float pulsePhase = 0.0f;
    bool opened = false;
    std::unique_ptr<Motion::Ticker> ticker;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AssistantDrawer)
};
