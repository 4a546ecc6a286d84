#include <gtest/gtest.h>

#include "tests/support/ChartTestHelpers.h"

#include "help/MenuHelp.h"
#include "help/MenuInfoPanel.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
juce::String u (const char* s) { return juce::String::fromUTF8 (s); }

class HelpPane : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The look-and-feel of the main window sets a Hangul face as the
        // default sans; without it here the default would be a Latin face.
        juce::LookAndFeel::getDefaultLookAndFeel().setDefaultSansSerifTypefaceName ("NanumGothic");
        juce::Typeface::clearTypefaceCache();
    }
};

/** Stands in for the main component: a page filling the page area and the
    help pane laid out over it the way the shell sizes it. */
struct ShellFixture
{
    static constexpr int width = 1440, height = 900;

    juce::Component root, page;
    MenuInfoPanel pane;

    ShellFixture()
    {
        root.setSize (width, height);
        root.setVisible (true);
        page.setBounds (122, 142, width - 144, height - 218);
        root.addAndMakeVisible (page);
        root.addChildComponent (pane);
    }

    void showPage (const juce::String& id)
    {
        if (auto* entry = findMenuHelp (id))
            pane.setEntry (entry->title, entry->body);
        else
            pane.setEntry (id, {});
        layout();
    }

    void layout()
    {
        const int w = juce::jmax (0, width - 144);
        const int pageAreaHeight = juce::jmax (0, height - 218);
        const int t = pane.bodyHeight (juce::jmax (40, w - 32)) + 60;
        const int h = t < 70 ? 70 : juce::jmin (t, juce::jmax (70, pageAreaHeight - 40));
        pane.setBounds (122, 142, w, h);
    }

    juce::Component* hit (int x, int y) { return root.getComponentAt (x, y); }
};

bool isInside (juce::Component* c, juce::Component& parent)
{
    return c != nullptr && (c == &parent || parent.isParentOf (c));
}
} // namespace

TEST_F (HelpPane, ShowsTheEntryOfEveryPage)
{
    ShellFixture shell;
    for (const auto& entry : menuHelpTable())
    {
        SCOPED_TRACE (entry.key);
        shell.showPage (entry.key);
        EXPECT_EQ (shell.pane.title, entry.title);
        EXPECT_EQ (shell.pane.body.text, entry.body);
        EXPECT_TRUE (shell.pane.body.text.startsWith (u ("[개요]")));
        EXPECT_EQ (shell.pane.viewport.getViewPositionY(), 0);
        EXPECT_GE (shell.pane.getHeight(), 70);
    }

    // A page without an entry shows its id and no body; the pane keeps its
    // smallest height.
    shell.showPage ("auto");
    EXPECT_EQ (shell.pane.title, "auto");
    EXPECT_TRUE (shell.pane.body.text.isEmpty());
    EXPECT_EQ (shell.pane.bodyHeight (500), 0);
    EXPECT_EQ (shell.pane.preferredHeight (500), 60);
    EXPECT_EQ (shell.pane.getHeight(), 70);
}

TEST_F (HelpPane, BodyHeightFollowsTheLaidOutText)
{
    MenuInfoPanel pane;

    // Hand reference: every line is 17.5 px of font plus 8 px spacing to the
    // next line, so n short lines take n * 17.5 + (n - 1) * 8 px.
    for (int n : { 1, 2, 5, 12 })
    {
        juce::StringArray lines;
        for (int i = 0; i < n; ++i)
            lines.add ("Line " + juce::String (i));
        pane.setEntry ("t", lines.joinIntoString ("\n"));
        const double expected = n * 17.5 + (n - 1) * 8.0;
        EXPECT_NEAR (pane.bodyHeight (600), expected, 1.5) << n << " lines";
    }

    // Wrapping: a narrower text is taller; widths below 40 px count as 40.
    pane.setEntry ("t", findMenuHelp ("sweep")->body);
    EXPECT_GT (pane.bodyHeight (400), pane.bodyHeight (1200));
    EXPECT_EQ (pane.bodyHeight (10), pane.bodyHeight (40));
    EXPECT_EQ (pane.bodyHeight (-5), pane.bodyHeight (40));

    for (int w : { 0, 50, 72, 400, 1296 })
        EXPECT_EQ (pane.preferredHeight (w), pane.bodyHeight (juce::jmax (40, w - 32)) + 60) << w;
}

TEST_F (HelpPane, BodyThatFitsShowsWholeAndLetsClicksThrough)
{
    ShellFixture shell;
    shell.showPage ("rta");
    shell.pane.setVisible (true);

    auto& pane = shell.pane;
    const int w = pane.getWidth();
    const int b = pane.bodyHeight (w - 32);
    EXPECT_EQ (pane.getHeight(), pane.preferredHeight (w));
    EXPECT_EQ (pane.viewport.getBounds(), juce::Rectangle<int> (16, 46, w - 32, b));
    EXPECT_EQ (pane.body.getBounds(), juce::Rectangle<int> (0, 0, w - 32, b));
    EXPECT_FALSE (pane.viewport.getVerticalScrollBar().isVisible());
    EXPECT_FALSE (pane.viewport.getHorizontalScrollBar().isVisible());

    // Over the title and over the text, the click reaches the page.
    EXPECT_EQ (shell.hit (122 + 40, 142 + 20), &shell.page);
    EXPECT_EQ (shell.hit (122 + 100, 142 + 46 + b / 2), &shell.page);
}

TEST_F (HelpPane, OverflowingBodyScrollsInANarrowerColumn)
{
    ShellFixture shell;
    shell.showPage ("imaging");
    shell.pane.setVisible (true);

    auto& pane = shell.pane;
    const int w = pane.getWidth();
    ASSERT_GT (pane.preferredHeight (w), pane.getHeight()) << "the imaging help must not fit the page area";
    EXPECT_EQ (pane.getHeight(), 900 - 218 - 40);

    EXPECT_EQ (pane.body.getWidth(), w - 42);
    EXPECT_EQ (pane.body.getHeight(), pane.bodyHeight (w - 42));
    EXPECT_TRUE (pane.viewport.getVerticalScrollBar().isVisible());
    EXPECT_EQ (pane.viewport.getScrollBarThickness(), 10);

    // Now the text and its scroll bar take the mouse.
    EXPECT_TRUE (isInside (shell.hit (122 + 100, 142 + 100), pane));
    EXPECT_TRUE (isInside (shell.hit (122 + w - 20, 142 + 100), pane));

    // Scrolled down, then a new entry (even the same one) starts at the top.
    pane.viewport.setViewPosition (0, 300);
    EXPECT_GT (pane.viewport.getViewPositionY(), 0);
    shell.showPage ("imaging");
    EXPECT_EQ (pane.viewport.getViewPositionY(), 0);

    pane.viewport.setViewPosition (0, 300);
    shell.showPage ("device");
    shell.showPage ("imaging");
    EXPECT_EQ (pane.viewport.getViewPositionY(), 0);

    // A short entry afterwards gives the mouse back to the page.
    shell.showPage ("delay_calc");
    EXPECT_FALSE (pane.viewport.getVerticalScrollBar().isVisible());
    EXPECT_EQ (shell.hit (122 + 100, 142 + 60), &shell.page);
}

TEST_F (HelpPane, HelpButtonShowsAndHidesThePaneOverThePage)
{
    ShellFixture shell;
    shell.showPage ("imaging");                // overflowing: the pane would take clicks
    EXPECT_FALSE (shell.pane.isVisible());     // starts hidden
    EXPECT_EQ (shell.hit (122 + 100, 142 + 100), &shell.page);

    shell.pane.setVisible (true);              // "?" pressed
    EXPECT_TRUE (isInside (shell.hit (122 + 100, 142 + 100), shell.pane));

    shell.pane.setVisible (false);             // pressed again
    EXPECT_EQ (shell.hit (122 + 100, 142 + 100), &shell.page);

    // While hidden the entry still follows the page, so showing it later
    // shows the current page's help.
    shell.showPage ("session");
    shell.pane.setVisible (true);
    EXPECT_EQ (shell.pane.title, u ("저장 · 리포트"));
}

TEST_F (HelpPane, DegenerateSizesLayOutWithoutNegativeBounds)
{
    MenuInfoPanel pane;
    pane.setEntry ("t", findMenuHelp ("device")->body);
    for (auto size : { juce::Point<int> (0, 0), juce::Point<int> (10, 10), juce::Point<int> (30, 50), juce::Point<int> (200, 60) })
    {
        pane.setSize (size.x, size.y);
        EXPECT_GE (pane.viewport.getWidth(), 0);
        EXPECT_GE (pane.viewport.getHeight(), 0);
        EXPECT_LE (pane.viewport.getBottom(), juce::jmax (0, size.y));
        EXPECT_GE (pane.body.getWidth(), 40);
    }
}

TEST_F (HelpPane, RendersThreePagesForInspection)
{
    auto outDir = juce::File (VYR_TEST_OUTPUT_DIR).getChildFile ("help");
    outDir.createDirectory();

    for (const char* id : { "device", "imaging", "rta" })
    {
        ShellFixture shell;
        shell.showPage (id);
        shell.pane.setVisible (true);

        // The pane over a dark page area, the way it sits in the window.
        juce::Image image (juce::Image::ARGB, ShellFixture::width, ShellFixture::height, true);
        {
            juce::Graphics g (image);
            g.fillAll (juce::Colour (0xff07101a));
            g.setColour (juce::Colour (0xff132231));
            g.fillRect (shell.page.getBounds());
            g.setColour (juce::Colour (0xff6f8094));
            g.setFont (juce::Font (40.0f));
            g.drawText ("page below", shell.page.getBounds().withTrimmedTop (500), juce::Justification::centredTop);
            g.setOrigin (shell.pane.getPosition());
            shell.pane.paintEntireComponent (g, true);
        }

        auto file = outDir.getChildFile (juce::String ("help-pane-") + id + ".png");
        file.deleteFile();
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));

        // The title in the accent colour, as wide as its text, in its row; the
        // body's text inside the viewport down to its last visible line.
        const auto pane = shell.pane.getBounds();
        const auto titleRow = juce::Rectangle<int> (pane.getX() + 16, pane.getY() + 12, pane.getWidth() - 32, 28);
        const auto title = ChartTest::boundsOf (image, juce::Colour (0xff1592c8), titleRow.expanded (0, 4), 20);
        EXPECT_TRUE (titleRow.contains (title)) << id << " " << title.toString();
        const float titleWidth = juce::Font (19.0f, juce::Font::bold).getStringWidthFloat (shell.pane.title);
        EXPECT_NEAR ((float) title.getWidth(), titleWidth, 6.0f) << id;
        const auto view = ChartTest::areaIn (shell.root, shell.pane.viewport);
        const auto body = ChartTest::boundsOf (image, juce::Colour (0xffa7b5c4), view.expanded (0, 10), 30);
        EXPECT_TRUE (view.contains (body)) << id << " " << body.toString() << " in " << view.toString();
        EXPECT_GT (body.getBottom(), view.getY() + std::min (view.getHeight(), shell.pane.body.getHeight()) - 40) << id;
        EXPECT_GT (body.getWidth(), view.getWidth() / 2) << id;
    }

    // A title too long for a narrow pane ends with an ellipsis.
    MenuInfoPanel narrow;
    narrow.setEntry (findMenuHelp ("channelcenter")->title + u (" — 아주 긴 제목이 들어가면 끝이 잘립니다"), findMenuHelp ("scope")->body);
    narrow.setSize (360, narrow.preferredHeight (360));
    auto image = narrow.createComponentSnapshot (narrow.getLocalBounds(), true, 1.0f);
    const auto title = ChartTest::boundsOf (image, juce::Colour (0xff1592c8), { 16, 8, 328, 36 }, 20);
    EXPECT_GT (title.getRight(), 344 - 20) << title.toString();   // cut short with "..." at the row's end
    EXPECT_LE (title.getRight(), 344);
    auto file = outDir.getChildFile ("help-pane-narrow.png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk());
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
}
