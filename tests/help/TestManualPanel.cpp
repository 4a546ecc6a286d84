// The manual page: the help-text parser, the chapters, the block layout and
// the page pictures with their callouts; chapters are rendered into
// VYR_TEST_OUTPUT_DIR/manual to be looked at.
#include <gtest/gtest.h>

#include <functional>

#include "core/Utf8.h"
#include "guide/AutoFlow.h"
#include "help/ManualPanel.h"
#include "help/MenuHelp.h"
#include "widgets/VYRLookAndFeel.h"
#include "tests/support/ChartTestHelpers.h"

namespace
{
using Block = ManualPanel::Block;

// Installs lnf as the process-wide default for each test. The destructor body runs before members
// are destroyed, so the default pointer is cleared while lnf still exists.
struct ManualTest : ::testing::Test
{
    ManualTest() { juce::LookAndFeel::setDefaultLookAndFeel (&lnf); }
    ~ManualTest() override { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }

    VYRLookAndFeel lnf;
};

/** A stand-in page with real buttons, pictured the way the shell does it. */
struct FakePage : juce::Component
{
    // Owns the buttons. As a member of the derived class it is destroyed before the Component
    // base, so the children are deleted while their parent still exists.
    juce::OwnedArray<juce::TextButton> buttons;

    // Lays the labels out six to a row at fixed places, so tests can work out a button's position
    // in the picture. Index 3 lands at x = 40 + 3 * 190 = 610, y = 60; index 6 starts the second
    // row at x = 40, y = 180.
    explicit FakePage (const juce::StringArray& labels)
    {
        for (int i = 0; i < labels.size(); ++i)
        {
            auto* b = buttons.add (new juce::TextButton (labels[i]));
            b->setBounds (40 + 190 * (i % 6), 60 + 120 * (i / 6), 170, 40);
            addAndMakeVisible (b);
        }
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colour (VYRLookAndFeel::windowColour));
        g.setColour (juce::Colour (VYRLookAndFeel::accent));
        // The accent border must stay distinguishable from the callout amber, because one test
        // expects a picture without callouts to hold no amber pixel at all.
        g.drawRect (getLocalBounds(), 3);
    }
};

/** A provider that pictures fake pages holding the given buttons and
    records every call. */
struct RecordingProvider
{
    // Button labels by page id. An id that is absent here stands for a page that cannot be
    // pictured.
    std::map<juce::String, juce::StringArray> pageButtons;
    // The page id and requested labels of each call in order, including calls that yield no
    // picture; tests count the entries to see what the panel's cache saved.
    std::vector<std::pair<juce::String, juce::StringArray>> calls;

    ManualPanel::ShotProvider make()
    {
        // The returned function captures this, so the provider has to outlive the panel that holds
        // it. The tests declare the provider before the panel, which gives that order of
        // destruction.
        return [this] (const juce::String& id, int w, int h, const juce::StringArray& texts)
        {
            calls.emplace_back (id, texts);
            ManualPanel::PanelShot shot;
            const auto it = pageButtons.find (id);
            // An unknown page or an empty size returns the shot as constructed, with no button
            // bounds. The call has been recorded by then, so failed requests count too.
            if (it == pageButtons.end() || w < 1 || h < 1)
                return shot;

            FakePage page (it->second);
            page.setBounds (0, 0, w, h);
            // Scale 1 keeps picture pixels and component coordinates the same, so the bounds
            // stored below can be used directly as positions in the image.
            shot.image = page.createComponentSnapshot ({ 0, 0, w, h }, false, 1.0f);
            // Reports just the labels that were asked for. A shot taken for one chapter can
            // therefore lack a button another chapter needs, and a label the page does not have
            // simply gets no entry.
            for (auto* b : page.buttons)
                if (texts.contains (b->getButtonText()))
                    shot.buttonBounds[b->getButtonText()] = b->getBounds();
            return shot;
        };
    }
};

// Matches on the start of the title and returns the first hit, or -1. Callers pass the number with
// its dot and space: a bare "1" would also fit "11. ", while "1. " does not.
int chapterIndex (const ManualPanel& panel, const juce::String& titleStart)
{
    for (size_t i = 0; i < panel.chapters.size(); ++i)
        if (panel.chapters[i].title.startsWith (titleStart))
            return (int) i;
    return -1;
}

// Expected height of one text, cut to whole pixels. Where several texts are summed before
// rounding, add the float heights first instead, since cutting each one can lose a pixel.
int textHeight (const juce::String& s, float size, int width, bool bold = false)
{
    return (int) makeManualTextLayout (s, size, juce::Colours::white, width, bold).getHeight();
}

// Runs renderContent twice: with no graphics to learn the height, then into an image of exactly
// that height. Both passes must use the same width, and the chapter must have a height above zero
// for the image to be valid.
juce::Image renderChapter (ManualPanel& panel, int width)
{
    const int h = panel.renderContent (nullptr, width);
    juce::Image image (juce::Image::ARGB, width, h, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.fillAll (juce::Colour (VYRLookAndFeel::popupBackground));
    panel.renderContent (&g, width);
    return image;
}

// True at the first pixel close to the callout amber. The tolerance lets slightly blended edge
// pixels count. Positions outside the image read as transparent, so an area may reach past its
// edges.
bool hasAmber (const juce::Image& image, juce::Rectangle<int> area)
{
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (ChartTest::near (image.getPixelAt (x, y), juce::Colour (0xffffb547), 20))
                return true;
    return false;
}
} // namespace

//==============================================================================
TEST_F (ManualTest, ParserTable)
{
    // A list keeps its content in items and leaves text empty; the other kinds do the reverse.
    // Both fields are compared for each block, so text ending up in the wrong one fails.
    struct Expected { ManualPanel::BlockKind kind; const char* text; std::vector<const char*> items; };
    struct Case { const char* name; const char* source; std::vector<Expected> blocks; };

    // Item numbers are not kept, so "1)" followed by "3)" is one list of two. A blank line inside
    // a tip starts a new block but does not end the tip: the next text is still expected as a
    // note, and a section line is what returns to paragraphs.
    const Case cases[] = {
        { "1) and 3) make one list", "1) 가\n3) 나", { { ManualPanel::list, "", { "가", "나" } } } },
        { "10) and a bare 1) are text", "10) c\n1)", { { ManualPanel::paragraph, "10) c\n1)", {} } } },
        { "tip runs to the blank line", "[팁] 첫 문장\n둘째 줄\n\n다음 문단",
          { { ManualPanel::note, "첫 문장\n둘째 줄", {} }, { ManualPanel::note, "다음 문단", {} } } },
        { "tip runs to the next section", "[팁] 첫 문장\n1) 번호 줄\n[개요]\n본문",
          { { ManualPanel::note, "첫 문장\n1) 번호 줄", {} }, { ManualPanel::subheading, "개요", {} },
            { ManualPanel::paragraph, "본문", {} } } },
        { "blank lines make no blocks", "\n  \n\r\n[개요]\r\n  \n본문\n\n\n",
          { { ManualPanel::subheading, "개요", {} }, { ManualPanel::paragraph, "본문", {} } } },
        { "section line with a sentence", "[극성 판정] 문장",
          { { ManualPanel::subheading, "극성 판정", {} }, { ManualPanel::paragraph, "문장", {} } } },
        { "bracketed prose is a paragraph", "[시작]을 누르면 재생됩니다.",
          { { ManualPanel::paragraph, "[시작]을 누르면 재생됩니다.", {} } } },
        { "text after items ends the list", "1) 가\n2) 나\n· 점 줄\n- 줄",
          { { ManualPanel::list, "", { "가", "나" } }, { ManualPanel::paragraph, "· 점 줄\n- 줄", {} } } },
        { "items end a paragraph", "문단\n1) 가",
          { { ManualPanel::paragraph, "문단", {} }, { ManualPanel::list, "", { "가" } } } },
        { "section ends a list", "1) 가\n[측정법]",
          { { ManualPanel::list, "", { "가" } }, { ManualPanel::subheading, "측정법", {} } } },
        { "nothing", "", {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto blocks = parseManualMarkup (utf8 (c.source));
        // Has to stop the test on a mismatch, because the loop below indexes the expected blocks
        // with the parsed count.
        ASSERT_EQ (blocks.size(), c.blocks.size());
        for (size_t i = 0; i < blocks.size(); ++i)
        {
            EXPECT_EQ (blocks[i].kind, c.blocks[i].kind) << i;
            EXPECT_EQ (blocks[i].text, utf8 (c.blocks[i].text)) << i;
            juce::StringArray items;
            for (const auto* item : c.blocks[i].items)
                items.add (utf8 (item));
            EXPECT_EQ (blocks[i].items, items) << i;
        }
    }
}

TEST_F (ManualTest, ChaptersAndContents)
{
    ManualPanel panel;
    // 35 is 7 fixed chapters, 27 page chapters and the closing one. The sizes are asserted because
    // the loops below index both containers directly.
    ASSERT_EQ (panel.chapters.size(), 35u);
    ASSERT_EQ (panel.tocButtons.size(), 35);

    const char* fixed[] = { "1. 시작하기", "2. AUTO 모드로 따라 하기", "3. 마이크 설치", "4. 레벨 기준 잡기",
                            "5. 그래프 읽는 법", "6. 크로스오버 이해", "7. 타임 얼라인먼트" };
    juce::StringArray titles;
    for (const auto* t : fixed)
        titles.add (utf8 (t));
    // Page chapters are numbered from 8, so page 0 is "8. " and page 26 is "34. ". The help entry
    // is dereferenced unchecked, so each id in the page order needs one.
    for (int i = 0; i < manualPageOrder().size(); ++i)
        titles.add (juce::String (8 + i) + ". " + findMenuHelp (manualPageOrder()[i])->title);
    titles.add (utf8 ("35. 문제 해결"));

    for (int i = 0; i < 35; ++i)
    {
        EXPECT_EQ (panel.chapters[(size_t) i].title, titles[i]);
        EXPECT_EQ (panel.tocButtons[i]->getButtonText(), titles[i]);
    }
    EXPECT_EQ (panel.chapters[7].title, utf8 ("8. 장치 · 마이크"));
    EXPECT_EQ (panel.chapters[33].title, utf8 ("34. 저장 · 리포트"));

    // Every page chapter: heading, then its one picture with the page's callouts.
    for (int i = 7; i < 34; ++i)
    {
        // Chapter index i shows page i - 7: index 7 is the first page in the order and index 33
        // the last.
        const auto& blocks = panel.chapters[(size_t) i].blocks;
        const auto id = manualPageOrder()[i - 7];
        ASSERT_GE (blocks.size(), 3u);
        EXPECT_EQ (blocks[0].kind, ManualPanel::heading);
        EXPECT_EQ (blocks[1].kind, ManualPanel::panelShot);
        EXPECT_EQ (blocks[1].pageId, id);
        EXPECT_EQ (blocks[1].callouts, manualButtonNotes (id));
        int shots = 0;
        for (const auto& b : blocks)
            shots += b.kind == ManualPanel::panelShot ? 1 : 0;
        EXPECT_EQ (shots, 1) << id;
        // Comparing two truth values checks both directions: a page with an example must end with
        // it, and a page without one must not end in an example block.
        EXPECT_EQ (blocks.back().kind == ManualPanel::example, manualExample (id).isNotEmpty()) << id;
    }

    // Index 10 is chapter 11, the page's own chapter, with three callouts. Chapter 4 pictures the
    // same page with four; the extra label is what makes the shared picture cache ask again in
    // PicturesCalloutsAndCache.
    EXPECT_EQ (panel.chapters[10].blocks[1].callouts.size(), 3u);      // "reflevel"
    const auto& chapter4 = panel.chapters[3].blocks;
    ASSERT_EQ (chapter4[2].kind, ManualPanel::panelShot);
    EXPECT_EQ (chapter4[2].pageId, "reflevel");
    ASSERT_EQ (chapter4[2].callouts.size(), 4u);
    EXPECT_EQ (chapter4[2].callouts[3].first, utf8 ("기본값으로"));

    // These ids, the empty one included, must give empty results from both lookups.
    // PicturesCalloutsAndCache relies on "lr_level" having no notes.
    for (const auto* id : { "manual", "compare", "", "lr_level", "dashpos" })
    {
        EXPECT_TRUE (manualExample (id).isEmpty()) << id;
        EXPECT_TRUE (manualButtonNotes (id).empty()) << id;
    }

    // Chapter 2 lists every AUTO step title, numbered.
    juce::String chapter2;
    for (const auto& b : panel.chapters[1].blocks)
        chapter2 << b.text << "\n";
    const auto& steps = AutoFlow::steps();
    ASSERT_EQ (steps.size(), 19u);
    for (size_t i = 0; i < steps.size(); ++i)
        EXPECT_TRUE (chapter2.contains (juce::String ((int) i + 1) + ". " + utf8 (steps[i].title))) << i;
    // The step count in the chapter's text must agree with the 19 steps asserted above, so a
    // change to the AUTO steps has to reach this text as well.
    EXPECT_TRUE (chapter2.contains (utf8 ("19단계")));
    EXPECT_FALSE (chapter2.contains (utf8 ("17단계")));

    // Selecting outside the chapters changes nothing.
    panel.setSize (1300, 800);
    // Start from a valid chapter other than the first, so a wrong fallback to index 0 would show.
    // The two bad values sit just outside each end of 0 to 34.
    panel.selectChapter (4);
    for (int bad : { -1, 35 })
    {
        panel.selectChapter (bad);
        EXPECT_EQ (panel.selectedChapter, 4);
        for (int i = 0; i < 35; ++i)
            EXPECT_EQ (panel.tocButtons[i]->getToggleState(), i == 4);
    }
}

TEST_F (ManualTest, LayoutFormulas)
{
    ManualPanel panel;

    // Added straight to chapters, so it gets index 35 but no contents button; rendering needs just
    // the chapter and selectedChapter. With no blocks, the 42 px are the 18 px above the content
    // plus the 24 px below.
    panel.chapters.push_back ({ "empty", {} });
    panel.selectedChapter = 35;
    EXPECT_EQ (panel.renderContent (nullptr, 800), 42);

    // A narrow viewport still lays the content out 200 wide.
    panel.setSize (400, 600);
    EXPECT_EQ (panel.content.getWidth(), 200);
    // The selected chapter is only 42 px high, so the content is stretched to fill the viewport.
    EXPECT_EQ (panel.content.getHeight(), panel.contentViewport.getHeight());

    const auto longText = utf8 ("좁은 폭에서 여러 줄로 접히는 아주 긴 문장입니다. 목록과 상자의 글 폭이 공식대로인지 높이로 확인합니다.");
    Block list;
    list.kind = ManualPanel::list;
    list.items.add (longText);
    Block box;
    box.kind = ManualPanel::note;
    box.text = longText;
    Block para;
    para.kind = ManualPanel::paragraph;
    para.text = longText;

    struct Case { int width, textWidth; };
    // Text width is the width less 44, but at least 120: 200 gives 156 and 700 gives 656, while
    // 100 would give 56 and 0 a negative width, so both are held at 120.
    for (const auto c : { Case { 200, 156 }, Case { 100, 120 }, Case { 0, 120 }, Case { 700, 656 } })
    {
        SCOPED_TRACE (c.width);
        panel.chapters.back().blocks = { list };
        // List text is 34 px narrower than a paragraph's. At width 200 the item wraps at 156 - 34
        // = 122 px, so a wrong indent shows up as a different number of lines.
        EXPECT_EQ (panel.renderContent (nullptr, c.width), 18 + textHeight (longText, 16.0f, c.textWidth - 34) + 8 + 8 + 24);
        panel.chapters.back().blocks = { box };
        // A note stacks its bold title and its body, both 28 px narrower than the text width. The
        // two float heights are added before the cut to int, matching a single rounding for the
        // box.
        EXPECT_EQ (panel.renderContent (nullptr, c.width),
                   18 + (int) (makeManualTextLayout (utf8 ("알아두기"), 15.5f, {}, c.textWidth - 28, true).getHeight()
                               + makeManualTextLayout (longText, 15.5f, {}, c.textWidth - 28, false).getHeight())
                       + 50 + 24);
        panel.chapters.back().blocks = { para };
        EXPECT_EQ (panel.renderContent (nullptr, c.width), 18 + textHeight (longText, 16.0f, c.textWidth) + 14 + 24);
    }

    // selectedChapter still holds 35 here, so this also checks that an empty chapter list is
    // handled before the index is used.
    panel.chapters.clear();
    EXPECT_EQ (panel.renderContent (nullptr, 800), 0);
}

TEST_F (ManualTest, KeptLayoutsFollowTheChapter)
{
    // The panel keeps the text layouts of the chapter shown between paints.
    // After each change of what they show, the chapter measures and looks
    // exactly as in a new panel given the same change.
    auto block = [] (ManualPanel::BlockKind kind, const juce::String& t)
    {
        Block b;
        b.kind = kind;
        if (kind == ManualPanel::list)
            b.items.add (t);
        else
            b.text = t;
        return b;
    };
    // Sets the fields directly instead of calling selectChapter, so nothing tells the panel about
    // the change: renderContent itself has to notice that its kept layouts no longer fit.
    auto setUp = [&] (ManualPanel& panel)
    {
        panel.chapters = { { "a", { block (ManualPanel::heading, utf8 ("제목")),
                                    block (ManualPanel::paragraph, utf8 ("첫 문단입니다. 폭이 좁으면 여러 줄로 접힙니다.")),
                                    block (ManualPanel::list, utf8 ("첫째 항목")),
                                    block (ManualPanel::note, utf8 ("알아 둘 내용")) } },
                           { "b", { block (ManualPanel::paragraph, utf8 ("다른 장의 한 문단")) } } };
        panel.selectedChapter = 0;
    };

    struct Change
    {
        const char* what;
        int width;
        std::function<void (ManualPanel&)> apply;
    };
    // Each row alters one thing the kept layouts depend on. The width row applies nothing, since
    // rendering at 420 after 700 is the change. Editing text or kind leaves the block count as it
    // was, so comparing counts alone would keep stale layouts.
    const Change changes[] {
        { "width", 420, [] (ManualPanel&) {} },
        { "text edited in place", 700, [] (ManualPanel& p) { p.chapters[0].blocks[1].text = utf8 ("고친 문단"); } },
        { "item added", 700, [] (ManualPanel& p) { p.chapters[0].blocks[2].items.add (utf8 ("둘째 항목")); } },
        { "kind changed", 700, [] (ManualPanel& p) { p.chapters[0].blocks[1].kind = ManualPanel::example; } },
        { "block removed", 700, [] (ManualPanel& p) { p.chapters[0].blocks.erase (p.chapters[0].blocks.begin()); } },
        { "other chapter", 700, [] (ManualPanel& p) { p.selectedChapter = 1; } },
        { "face", 700, [] (ManualPanel&)
          {
              // Changes the global font source while the panel's own data stays identical. The
              // typeface cache has to be cleared too, or fonts could still resolve to the earlier
              // face.
              juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
              juce::Typeface::clearTypefaceCache();
          } },
    };

    for (const auto& change : changes)
    {
        SCOPED_TRACE (change.what);
        ManualPanel kept, fresh;
        setUp (kept);
        setUp (fresh);
        // Fills the layouts of one panel before the change. The other is first rendered after it,
        // so it has nothing old to reuse and serves as the reference.
        renderChapter (kept, 700);

        change.apply (kept);
        change.apply (fresh);
        const auto a = renderChapter (kept, change.width), b = renderChapter (fresh, change.width);
        // Equal sizes are required before the pixel loop, which walks both images using the bounds
        // of the first.
        ASSERT_EQ (a.getBounds(), b.getBounds());
        bool same = true;
        for (int y = 0; y < a.getHeight() && same; ++y)
            for (int x = 0; x < a.getWidth() && same; ++x)
                same = a.getPixelAt (x, y) == b.getPixelAt (x, y);
        EXPECT_TRUE (same);

        // Undoes the face row, so the result of a row does not depend on its place in the table.
        juce::LookAndFeel::setDefaultLookAndFeel (&lnf);
        juce::Typeface::clearTypefaceCache();
    }
}

TEST_F (ManualTest, PictureSizesAndFallback)
{
    ManualPanel panel;
    Block shot;
    shot.kind = ManualPanel::panelShot;
    shot.pageId = "nowhere";
    panel.chapters = { { "c", { shot } } };
    panel.selectedChapter = 0;

    // No provider: nothing is asked, the fallback box is drawn.
    struct Case { int width, C, E; };
    // C is the picture width, the content width less 44 and at most 1040; E is its height in the
    // ratio 660 to 1040. Width 659 gives 615 and 615 * 660 / 1040 = 390.3, so 390; width 3000
    // stops at 1040 by 660.
    for (const auto c : { Case { 1084, 1040, 660 }, Case { 3000, 1040, 660 }, Case { 659, 615, 390 }, Case { 200, 156, 99 } })
    {
        SCOPED_TRACE (c.width);
        EXPECT_EQ (panel.renderContent (nullptr, c.width), 18 + c.E + 24 + 24);
        const auto image = renderChapter (panel, c.width);
        // Probes just inside the left edge and just past the right edge at half height. Together
        // they pin the box to x = 22 with width C, so at 3000 it must stay at the left and not be
        // centred or stretched.
        EXPECT_TRUE (ChartTest::near (image.getPixelAt (22 + 6, 18 + c.E / 2), juce::Colour (VYRLookAndFeel::controlFace), 4));
        EXPECT_TRUE (ChartTest::near (image.getPixelAt (22 + c.C + 2, 18 + c.E / 2), juce::Colour (VYRLookAndFeel::popupBackground), 4));
    }
}

TEST_F (ManualTest, PicturesCalloutsAndCache)
{
    RecordingProvider provider;
    const auto refButtons = juce::StringArray { utf8 ("기준 신호 재생"), utf8 ("마이크 모니터 시작"), utf8 ("마이크 보정"), utf8 ("기본값으로") };
    provider.pageButtons["reflevel"] = refButtons;
    provider.pageButtons["lr_level"] = { utf8 ("측정") };

    // Both orders are tried with a new panel each, because the chapter opened first decides which
    // labels the cached picture starts with. The provider is shared, so its record is cleared for
    // each pass.
    for (const bool pageChapterFirst : { true, false })
    {
        SCOPED_TRACE (pageChapterFirst);
        provider.calls.clear();
        ManualPanel panel;
        panel.panelShotProvider = provider.make();
        panel.setSize (1320, 800);
        EXPECT_TRUE (provider.calls.empty());    // chapter 1 has no picture

        const int chapter4 = 3, refChapter = chapterIndex (panel, "11. ");
        panel.selectChapter (pageChapterFirst ? refChapter : chapter4);
        panel.selectChapter (pageChapterFirst ? chapter4 : refChapter);

        // Whichever opened first, both chapters find all their buttons.
        const auto& shot = panel.shotCache.at ("reflevel");
        for (const auto& label : refButtons)
            EXPECT_EQ (shot.buttonBounds.count (label), 1u) << label;
        // The page chapter asks for three labels, so chapter 4 then needs a second call for its
        // fourth. In the other order the first call already covers all four labels and one call is
        // enough.
        EXPECT_EQ (provider.calls.size(), pageChapterFirst ? 2u : 1u);

        // Opening a chapter again asks for nothing.
        const auto callsBefore = provider.calls.size();
        panel.selectChapter (chapter4);
        panel.selectChapter (refChapter);
        EXPECT_EQ (provider.calls.size(), callsBefore);

        // Chapter 4's box for "기본값으로" (fourth button, 40 + 3·190 = 610 wide in
        // the picture) is drawn: amber around its scaled top-left corner.
        panel.selectChapter (chapter4);
        const int width = 1084;
        const auto image = renderChapter (panel, width);
        // The page is pictured 1230 px wide and drawn 1040 px wide, so button positions shrink by
        // this factor: x = 610 becomes about 516, which with the left margin of 22 puts the box
        // corner near 537.
        const float s = 1040.0f / 1230.0f;
        const auto expected = panel.renderContent (nullptr, width);
        EXPECT_EQ (image.getHeight(), expected);
        // The picture sits below the heading and the paragraph.
        const auto& blocks = panel.chapters[(size_t) chapter4].blocks;
        // Adds up what lies above the picture: 18 px, the bold heading and 26 px, then the
        // paragraph and 14 px. A change to the heading size or these gaps in the layout must be
        // made here too.
        const int top = 18 + textHeight (blocks[0].text, 26.0f, width - 44, true) + 26
                        + textHeight (blocks[1].text, 16.0f, width - 44) + 14;
        const auto boxCorner = juce::Point<int> ((int) (22 + 610 * s), (int) (top + 60 * s));
        // The 8 by 8 px window around the corner absorbs rounding of the scaled position and the
        // thickness of the box line.
        EXPECT_TRUE (hasAmber (image, juce::Rectangle<int> (boxCorner.x - 4, boxCorner.y - 4, 8, 8)));
    }

    // A page chapter without button notes: no boxes, no legend, height E + 24.
    ManualPanel panel;
    panel.panelShotProvider = provider.make();
    panel.setSize (1320, 800);
    const int lr = chapterIndex (panel, "15. ");
    panel.selectChapter (lr);
    // Selecting the chapter is what fills the cache. The copy made below is selected by index
    // alone, so it depends on this picture being there already.
    ASSERT_TRUE (panel.shotCache.at ("lr_level").image.isValid());
    // A copy and not a reference, because push_back on the same vector can move its elements.
    auto onlyShot = panel.chapters[(size_t) lr];
    onlyShot.blocks = { onlyShot.blocks[1] };
    panel.chapters.push_back (onlyShot);
    panel.selectedChapter = (int) panel.chapters.size() - 1;
    EXPECT_EQ (panel.renderContent (nullptr, 1084), 18 + 660 + 24 + 24);
    const auto image = renderChapter (panel, 1084);
    EXPECT_FALSE (hasAmber (image, image.getBounds()));

    // A label asked for and not found is not asked for again.
    provider.calls.clear();
    // The picture of this page is already cached, but without this label, so the first request
    // must call the provider. The label is still not found, and the second request must remember
    // that instead of calling again.
    auto missing = onlyShot;
    missing.blocks[0].callouts = { { utf8 ("없는 버튼"), utf8 ("설명") } };
    panel.requestPanelShots (missing);
    panel.requestPanelShots (missing);
    EXPECT_EQ (provider.calls.size(), 1u);
}

TEST_F (ManualTest, RenderChapters)
{
    RecordingProvider provider;
    provider.pageButtons["reflevel"] = { utf8 ("기준 신호 재생"), utf8 ("마이크 모니터 시작"), utf8 ("마이크 보정"), utf8 ("기본값으로") };
    provider.pageButtons["sweep"] = { utf8 ("루프백 보정"), utf8 ("전 채널 연속 측정"), utf8 ("지연 적용 후") };

    ManualPanel panel;
    panel.panelShotProvider = provider.make();
    panel.setSize (1320, 820);

    const auto folder = juce::File (VYR_TEST_OUTPUT_DIR).getChildFile ("manual");
    for (const auto* prefix : { "1. ", "2. ", "4. ", "5. ", "19. ", "13. ", "35. " })
    {
        const int index = chapterIndex (panel, prefix);
        ASSERT_GE (index, 0) << prefix;
        panel.selectChapter (index);
        // Chapters whose page the provider does not know are still rendered, but the picture and
        // callout checks are skipped for them.
        bool pictured = false;   // a page picture the provider can make
        for (const auto& block : panel.chapters[(size_t) index].blocks)
            pictured = pictured || (block.kind == ManualPanel::panelShot && provider.pageButtons.count (block.pageId) > 0);
        // 1084 gives the full picture width of 1040 and 644 a reduced one of 600. The file names
        // carry these content widths, not the image widths.
        for (int width : { 1084, 644 })
        {
            const auto image = renderChapter (panel, width);
            EXPECT_GT (image.getHeight(), 200);
            EXPECT_TRUE (ChartTest::writePng (image, folder,
                                              "chapter" + juce::String (index + 1) + "_" + juce::String (width - 44) + ".png"));

            // The title at the top, drawn content down to the end of the
            // height the layout asked for, nothing past the width; a page
            // picture across most of the width with its callouts.
            const auto background = juce::Colour (VYRLookAndFeel::popupBackground);
            EXPECT_TRUE (ChartTest::drawnInside (image, { 0, 0, width, 60 }, background, 0, 100)) << prefix << width;
            const auto ink = ChartTest::inkBounds (image, image.getBounds(), background);
            // Ink close to the bottom shows that the measured height matches what was drawn; a
            // layout that reserves too much space would leave a larger empty strip.
            EXPECT_GT (ink.getBottom(), image.getHeight() - 80) << prefix << width << " " << ink.toString();
            EXPECT_LT (ink.getRight(), width - 10) << prefix << width << " " << ink.toString();
            if (pictured)
            {
                // The fake page is darker than the chapter's panel.
                const auto picture = ChartTest::boundsWhere (image, {}, [&] (juce::Colour c) {
                    // All three channels must be darker by more than 3, so small blending
                    // differences against the panel background are not taken for the picture.
                    return c.getRed() + 3 < background.getRed() && c.getGreen() + 3 < background.getGreen()
                           && c.getBlue() + 3 < background.getBlue();
                });
                // At 1084 the picture is 1040 wide against a limit of 813, and at 644 it is 600
                // against 483. The height limit is loose as well, since the real ratio is about
                // 0.63.
                EXPECT_GT (picture.getWidth(), width * 3 / 4) << prefix << width << " " << picture.toString();
                EXPECT_GT (picture.getHeight(), picture.getWidth() / 3) << prefix << width << " " << picture.toString();
                EXPECT_TRUE (hasAmber (image, picture)) << prefix << width << ": its callouts";
            }
        }
    }

    // Snapshots the whole panel, contents list included, where the images above hold chapter
    // content alone. The check is that the file gets written; the look is judged by eye.
    panel.selectChapter (3);
    EXPECT_TRUE (ChartTest::writePng (panel.createComponentSnapshot (panel.getLocalBounds(), true, 1.0f), folder, "page.png"));
}
