#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <deque>
#include <functional>
#include <map>
#include <utility>
#include <vector>

/** The page "manual": the built-in user manual. A table of contents on the
    left, the selected chapter on the right, drawn as one column of blocks
    (headings, paragraphs, numbered lists, notes, examples, drawn figures and
    pictures of other pages with numbered callouts on their buttons).
    Message thread only; plays and records nothing. */
class ManualPanel : public juce::Component
{
public:
    /** A picture of a page with the bounds of the buttons asked for, keyed by
        their text; the image is null when nothing was rendered. */
    struct PanelShot
    {
        juce::Image image;
        std::map<juce::String, juce::Rectangle<int>> buttonBounds;
    };

    using BlockKind = int;
    static constexpr BlockKind heading = 0;
    static constexpr BlockKind subheading = 1;
    static constexpr BlockKind paragraph = 2;
    static constexpr BlockKind list = 3;
    static constexpr BlockKind note = 4;
    static constexpr BlockKind example = 5;
    static constexpr BlockKind panelShot = 6;
    static constexpr BlockKind figure = 7;

    /** One block of a chapter; fields its kind does not use stay empty or 0. */
    struct Block
    {
        BlockKind kind = paragraph;
        juce::String text;                                            // heading … example
        juce::StringArray items;                                      // list
        juce::String pageId;                                          // panelShot
        std::vector<std::pair<juce::String, juce::String>> callouts;  // panelShot: (button label, note)
        int figure = 0;                                               // figure: a ManualFigure
    };

    struct Chapter
    {
        juce::String title;          // also the text of its contents button
        std::vector<Block> blocks;
    };

    /** Draws the selected chapter of its owner at its own width. */
    class Content : public juce::Component
    {
    public:
        ManualPanel* owner = nullptr;
        void paint (juce::Graphics& g) override;
    };

    using ShotProvider = std::function<PanelShot (const juce::String& pageId, int width, int height,
                                                  const juce::StringArray& buttonTexts)>;

    /** Every picture is asked for at this size. */
    static constexpr int shotWidth = 1230, shotHeight = 780;

    ManualPanel();
    ~ManualPanel() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** Shows the chapter at the index (an index outside the chapters does
        nothing), asks for its pictures and scrolls back to the top. */
    void selectChapter (int index);

    /** Sizes the content for the selected chapter, never shorter than the
        viewport, keeping its scroll position. */
    void layoutContent();

    /** Lays the selected chapter out at the content width and returns its
        height; draws it as well when g is not null. Measuring and painting
        go through this one routine, so they always agree. */
    int renderContent (juce::Graphics* g, int width) const;

    /** Asks the provider for the pictures of the chapter's page blocks that
        are not cached yet, or that name buttons not located before. */
    void requestPanelShots (const Chapter& chapter);

    /** Appends the manual's chapters; run once by the constructor. */
    void buildChapters();

    // State, in the order it is built and torn down.
    std::vector<Chapter> chapters;
    int selectedChapter = 0;
    bool picturesRequested = false;
    ShotProvider panelShotProvider;
    std::map<juce::String, PanelShot> shotCache;
    std::map<juce::String, juce::StringArray> shotLabels;   // the button texts each cached picture was asked with
    mutable std::map<juce::String, juce::Image> scaledShots; // each picture at the size last drawn; stretching it on every paint costs more than the rest of the chapter
    juce::OwnedArray<juce::TextButton> tocButtons;
    juce::Component tocList;
    juce::Viewport tocViewport;
    juce::Viewport contentViewport;
    Content content;

private:
    // A text layout of the chapter with what it was made from. Laying text
    // out is nearly all the work of measuring and painting a chapter, so the
    // layouts are kept in the order renderContent asks for them and each is
    // made again only when what it is made from differs.
    struct KeptLayout
    {
        juce::String text;
        float size = 0.0f;
        juce::Colour colour;
        int width = 0;
        bool bold = false;
        juce::TextLayout layout;
    };

    mutable std::deque<KeptLayout> keptLayouts;          // a deque: a layout in use stays put while the next is made
    mutable juce::Typeface::Ptr keptFaces[2];            // the plain and bold face they were made with

    int contentsColumnWidth() const noexcept { return juce::jmin (getWidth(), 258); }
    int renderPanelShot (juce::Graphics* g, const Block& block, int y, int d, size_t& next) const;
    const juce::TextLayout& layoutAt (size_t& next, const juce::String& text, float size, juce::Colour colour,
                                      int width, bool bold) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ManualPanel)
};

/** Turns a help text (bracketed section lines, "[팁]" sections, numbered
    lines "1) …") into blocks of the manual. */
std::vector<ManualPanel::Block> parseManualMarkup (const juce::String& text);

/** Wrapped left-aligned text in the default sans, line spacing 5.5. */
juce::TextLayout makeManualTextLayout (const juce::String& text, float size, juce::Colour colour,
                                       int width, bool bold);

/** A filled numbered circle with a light rim. */
void drawNumberBadge (juce::Graphics& g, juce::Point<float> centre, int number, juce::Colour colour,
                      float radius);

/** The page ids that get a chapter, in chapter order. */
const juce::StringArray& manualPageOrder();

/** The example shown at the end of a page's chapter; empty for most pages. */
juce::String manualExample (const juce::String& pageId);

/** The buttons pointed at in a page's picture, with the note explaining each. */
std::vector<std::pair<juce::String, juce::String>> manualButtonNotes (const juce::String& pageId);
