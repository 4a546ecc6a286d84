// The channels page: its boxes and columns, the enabled set it hands to the
// shell, and a rendering at the main window's page size.
#include <gtest/gtest.h>

#include "core/AudioEngine.h"
#include "core/ChannelCatalogue.h"
#include "pages/prepare/ChannelsPanel.h"
#include "tests/support/ChartTestHelpers.h"
#include "tests/support/UiTestSupport.h"
#include "widgets/ChannelBtn.h"
#include "widgets/ChannelGroupBox.h"
#include "widgets/Fonts.h"
#include "widgets/VYRLookAndFeel.h"

namespace
{
juce::String u (const char* s) { return juce::String::fromUTF8 (s); }

// The id doubles as the name, so a test needs only an id and a group. Driver type and side stay as
// ChannelDef leaves them; box layout depends on the groups and how many channels each one has.
ChannelDef channel (const char* id, const char* group)
{
    ChannelDef c;
    c.id = id;
    c.name = id;
    c.group = group;
    c.colour = 0xff5eead4;
    return c;
}

// The catalogue is one object for the whole process, so each test starts from the default channels
// and puts them back afterwards. The engine is a member because the pages are locals of the test
// bodies: they are gone before it is destroyed.
struct ChannelsPanelTest : ::testing::Test
{
    ChannelsPanelTest() { ChannelCatalogue::instance().channels = defaultChannels(); }
    ~ChannelsPanelTest() override
    {
        ChannelCatalogue::instance().channels = defaultChannels();
        // A handler set by a test captures its page by reference, and that page no longer exists
        // here. Left in place, it would be called by the next catalogue edit in the process.
        ChannelCatalogue::instance().onChanged = nullptr;
    }

    AudioEngine engine;
};
} // namespace

TEST_F (ChannelsPanelTest, BoxesStandInColumnsByWidth)
{
    auto& catalogue = ChannelCatalogue::instance();
    // Set before the page is built, since the page takes its boxes from the catalogue in its
    // constructor. Three distinct groups give three boxes, holding 3, 1 and 1 channels.
    catalogue.channels = { channel ("a", "One"), channel ("b", "One"), channel ("c", "One"),
                           channel ("d", "Two"), channel ("e", "Three") };
    ChannelsPanel page (engine);
    ASSERT_EQ (page.getGroupBoxes().size(), 3u);

    // A box of three channels: 44 each plus 36, buttons 42 apart from 28.
    page.setSize (800, 600);
    auto& box = *page.getGroupBoxes()[0];
    // 3 * 44 + 36 = 168. The buttons are 38 high and 42 apart, which leaves 4 px between them.
    EXPECT_EQ (box.getHeight(), 168);
    ASSERT_EQ (box.getButtons().size(), 3u);
    EXPECT_EQ (box.getButtons()[0]->getY(), 28);
    EXPECT_EQ (box.getButtons()[1]->getY(), 70);
    EXPECT_EQ (box.getButtons()[2]->getY(), 112);
    EXPECT_EQ (box.getButtons()[0]->getHeight(), 38);
    EXPECT_EQ (box.getButtons()[0]->getWidth(), box.getWidth() - 12);

    // W = width − 20: one column up to 519, two from 520 to 779, then three.
    struct Case { int width; int columns; };
    // The widths sit on both sides of each switch: 539 gives W = 519, 540 gives 520 (2 * 260), 799
    // gives 779 and 800 gives 780 (3 * 260). A column is thus never narrower than 260 in the two-
    // and three-column cases.
    for (auto c : { Case { 539, 1 }, Case { 540, 2 }, Case { 799, 2 }, Case { 800, 3 } })
    {
        page.setSize (c.width, 600);
        // Integer division drops the remainder: W = 779 in two columns gives 389 each, so a box is
        // 381 wide.
        const int W = c.width - 20, colWidth = W / c.columns;
        auto& boxes = page.getGroupBoxes();
        EXPECT_EQ (boxes[0]->getX(), 4) << c.width;
        EXPECT_EQ (boxes[0]->getWidth(), colWidth - 8) << c.width;
        if (c.columns == 1)
        {
            EXPECT_EQ (boxes[1]->getX(), 4);
            EXPECT_EQ (boxes[1]->getY(), 168 + 10);
            // A box with one channel is 44 + 36 = 80 high. The 10 px gap stands only between
            // boxes, so the content ends with the last box at 348.
            EXPECT_EQ (page.getContent().getHeight(), 168 + 10 + 80 + 10 + 80);
        }
        else
        {
            EXPECT_EQ (boxes[1]->getX(), colWidth + 4) << c.width;
            EXPECT_EQ (boxes[1]->getY(), 0) << c.width;
            // With two columns the third box starts 10 px below the 168 px first one. Directly
            // under the 80 px second box it would start at 90.
            EXPECT_EQ (boxes[2]->getY(), c.columns == 2 ? 178 : 0) << c.width;
        }
        EXPECT_EQ (page.getContent().getWidth(), W);
    }

    // An empty catalogue: no box, no content, "0 / 0"; all on still notifies.
    catalogue.channels.clear();
    // Clearing the vector directly tells nobody, so the page has to be refreshed by hand.
    page.refreshChannels();
    EXPECT_TRUE (page.getGroupBoxes().empty());
    EXPECT_EQ (page.getContent().getHeight(), 0);
    EXPECT_EQ (page.getCountText(), u ("사용 중: 0 / 0"));
    int calls = 0;
    page.onEnabledChanged = [&] (const std::set<juce::String>& ids) { ++calls; EXPECT_TRUE (ids.empty()); };
    page.getAllOnButton().triggerClick();
    // triggerClick posts the click as a message, so the callback arrives only once the message
    // loop runs. The wait's result is not needed: the count below fails if nothing came, and also
    // if more than one call did.
    UiTest::pumpUntil ([&] { return calls > 0; }, 500);
    EXPECT_EQ (calls, 1);
}

TEST_F (ChannelsPanelTest, EnabledSetIsWholeAndCleaned)
{
    ChannelsPanel page (engine);
    page.setSize (1296, 682);
    EXPECT_TRUE (page.getEnabledChannels().empty());
    EXPECT_EQ (page.getCountText(), u ("사용 중: 0 / 19"));

    std::vector<std::set<juce::String>> seen;
    page.onEnabledChanged = [&] (const std::set<juce::String>& ids) { seen.push_back (ids); };

    // Unknown ids are dropped.
    page.setEnabledChannels ({ "fl_tw", "ghost", "sub_l" });
    ASSERT_EQ (seen.size(), 1u);
    EXPECT_EQ (seen.back(), (std::set<juce::String> { "fl_tw", "sub_l" }));
    EXPECT_EQ (page.getCountText(), u ("사용 중: 2 / 19"));

    // One click: one callback with the whole set.
    ChannelBtn* frTw = nullptr;
    for (auto& b : page.getButtons())
        if (b->id == "fr_tw")
            frTw = b.get();
    ASSERT_NE (frTw, nullptr);
    EXPECT_FALSE (frTw->on);
    // Called directly, the press takes effect before the next line, so no pumping is needed. A
    // second press takes the channel out again.
    frTw->mouseDown (UiTest::mouseAt (*frTw, { 10, 10 }));
    ASSERT_EQ (seen.size(), 2u);
    EXPECT_EQ (seen.back(), (std::set<juce::String> { "fl_tw", "fr_tw", "sub_l" }));
    EXPECT_TRUE (frTw->on);
    frTw->mouseDown (UiTest::mouseAt (*frTw, { 10, 10 }));
    EXPECT_EQ (seen.back(), (std::set<juce::String> { "fl_tw", "sub_l" }));

    page.enableAll();
    EXPECT_EQ (seen.back().size(), 19u);
    EXPECT_EQ (page.getCountText(), u ("사용 중: 19 / 19"));
    page.disableAll();
    EXPECT_TRUE (seen.back().empty());

    // A catalogue change keeps surviving ids, drops deleted ones and leaves
    // new channels off; the callback carries the cleaned set.
    page.setEnabledChannels ({ "fl_tw", "fr_tw" });
    auto& catalogue = ChannelCatalogue::instance();
    // Must be set before the edits, which call it synchronously: the checks below follow without
    // pumping.
    catalogue.onChanged = [&] { page.refreshChannels(); };
    catalogue.remove ("fr_tw");
    catalogue.add ("New One", "Custom", 0, 0);
    EXPECT_EQ (seen.back(), (std::set<juce::String> { "fl_tw" }));
    // Removing one channel and adding one keeps the total at 19 (19 - 1 + 1). Only "fl_tw" of the
    // two enabled ids survives.
    EXPECT_EQ (page.getCountText(), u ("사용 중: 1 / 19"));
    EXPECT_EQ (page.getGroupBoxes().back()->title, "Custom");
}

TEST_F (ChannelsPanelTest, RendersAtThePageSize)
{
    Fonts::installDefault();
    // Declared before the page so that it is destroyed after it; a component does not own its look
    // and feel.
    VYRLookAndFeel lnf;
    ChannelsPanel page (engine);
    page.setLookAndFeel (&lnf);
    page.setSize (1296, 682);
    page.setEnabledChannels ({ "fl_tw", "fl_mw", "fr_tw", "fr_mw", "ce_tw", "sub_l" });

    // At scale 1.0 one image pixel is one page unit, so the rectangles below index the image
    // directly.
    auto image = page.createComponentSnapshot (page.getLocalBounds(), true, 1.0f);
    auto dir = juce::File (VYR_TEST_OUTPUT_DIR).getChildFile ("pages");
    dir.createDirectory();
    auto file = dir.getChildFile ("channels.png");
    // A FileOutputStream on an existing file appends, so an old picture would stay in front of the
    // new one.
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk());
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
    page.setLookAndFeel (nullptr);

    // Every card in view shows its state: on cards the green-black fill and the
    // "켜짐" badge in the channel's colour, off cards the grey fill and no
    // badge. Each enabled channel's card is among them.
    const auto view = ChartTest::areaIn (page, *page.getContent().getParentComponent());
    int on = 0, off = 0;
    for (const auto& button : page.getButtons())
    {
        const auto card = ChartTest::areaIn (page, *button);
        // Cards scrolled out or cut by the viewport's edge are skipped, as their sample points may
        // not be in the picture.
        if (! view.contains (card))
            continue;
        // Sampled 6 px below the top edge, above the badge: on a 38 px card the badge covers y 11
        // to 27.
        const auto fill = image.getPixelAt (card.getCentreX(), card.getY() + 6);
        const auto badge = ChartTest::areaIn (page, *button, { card.getWidth() - 98, (card.getHeight() - 16) / 2, 26, 16 });
        // The area is shrunk by 4 px at the sides and 2 px above and below, so that a colour match
        // must come from inside the badge.
        const bool badgeDrawn = ! ChartTest::boundsOf (image, button->colour, badge.reduced (4, 2), 8).isEmpty();
        const bool enabled = page.getEnabledChannels().count (button->id) > 0;
        EXPECT_TRUE (ChartTest::near (fill, juce::Colour (enabled ? 0xff091a16 : 0xff0f1319), 6))
            << button->id << " " << fill.toDisplayString (true);
        EXPECT_EQ (badgeDrawn, enabled) << button->id;
        ++(enabled ? on : off);
    }
    // Guards the skip above: an enabled card out of view would lower the count, and a loop that
    // checked no card at all would otherwise pass.
    EXPECT_EQ (on, (int) page.getEnabledChannels().size());
    EXPECT_GT (off, 0);
}
