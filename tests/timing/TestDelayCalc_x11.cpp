// The distance page in a real window under Xvfb: typing a distance and Return
// moves on to the next row, and "복사" puts the CSV on the X11 clipboard.
#include <gtest/gtest.h>

#include "core/AudioEngine.h"
#include "core/ChannelCatalogue.h"
#include "pages/timing/DelayCalcPanel.h"
#include "tests/support/UiTestSupport.h"
#include "widgets/VYRLookAndFeel.h"

namespace
{
// The three channels differ in id and name and share one group, so a test that uses this helper
// depends on their order in the list and not on grouping.
ChannelDef channel (const juce::String& id, const juce::String& name)
{
    ChannelDef c;
    c.id = id;
    c.name = name;
    c.group = "G";
    return c;
}

// Members are destroyed in reverse order, so the page goes before the engine it was built with and
// before the look-and-feel it draws with.
struct Window
{
    VYRLookAndFeel lf;
    AudioEngine engine;
    DelayCalcPanel page { engine };

    Window()
    {
        page.setLookAndFeel (&lf);
        page.setSize (900, 400);
        page.setOpaque (true);
        page.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        page.setTopLeftPosition (100, 100);
        page.setVisible (true);
        page.toFront (true);
        // Typing needs keyboard focus, which the window manager grants some time after toFront, so
        // the constructor runs the message loop until the peer reports it. The result is dropped
        // here; the typing test waits for the editor's own focus.
        UiTest::pumpUntil ([this] { return page.getPeer() != nullptr && page.getPeer()->isFocused(); }, 3000);
    }

    ~Window()
    {
        page.removeFromDesktop();
        // JUCE expects no component to use a look-and-feel that is being deleted, so the page lets
        // go of it while lf still exists.
        page.setLookAndFeel (nullptr);
    }
};

struct DelayCalcX11 : ::testing::Test
{
    // The catalogue is a singleton shared by the whole test program; the tests below replace its
    // channels, so the defaults are put back whether or not a test passes.
    ~DelayCalcX11() override { ChannelCatalogue::instance().channels = defaultChannels(); }
};
} // namespace

TEST_F (DelayCalcX11, TypedDistanceAndReturnMovesToTheNextRow)
{
    // Filled before Window constructs the page, because nothing later in the test asks the page to
    // reload its rows.
    ChannelCatalogue::instance().channels = { channel ("a", "A"), channel ("b", "B"), channel ("c", "C") };
    Window w;
    auto& rows = w.page.getRows();
    ASSERT_NE (w.page.getPeer(), nullptr);

    rows[0].valueLabel->showEditor();
    auto* editor = rows[0].valueLabel->getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);
    ASSERT_TRUE (UiTest::pumpUntil ([&] { return editor->hasKeyboardFocus (true); }));
    editor->setText ("250", true);
    // Sent through the peer, so the key reaches whichever component has the focus; that is why the
    // editor's focus is awaited first.
    EXPECT_TRUE (w.page.getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey)));

    // The label deletes its editor when editing ends, so from here the test asks the label and
    // leaves the editor pointer alone.
    ASSERT_TRUE (UiTest::pumpUntil ([&] { return ! rows[0].valueLabel->isBeingEdited(); }));
    EXPECT_FLOAT_EQ (rows[0].distanceCm, 250.0f);
    EXPECT_TRUE (rows[0].valueLabel->getText().startsWith ("250 cm"));
    EXPECT_TRUE (UiTest::pumpUntil ([&] { return rows[1].valueLabel->isBeingEdited(); }));
}

TEST_F (DelayCalcX11, CopyPutsTheCsvOnTheClipboard)
{
    // A comma and quotes in one name: written without quoting, it would split into two fields.
    const auto name = juce::String::fromUTF8 ("도어, \"우\"");
    ChannelCatalogue::instance().channels = { channel ("a", name) };
    Window w;
    // A known text first, so a click that copies nothing fails the comparison instead of passing
    // on an earlier clipboard.
    juce::SystemClipboard::copyTextToClipboard ("old");
    UiTest::click (w.page.getCopyButton());
    UiTest::pump (50);
    const auto text = juce::SystemClipboard::getTextFromClipboard();
    EXPECT_EQ (text, "Channel,Distance(cm),DelayToAdd(ms)\n" + DelayCalcPanel::csvField (name) + ",100,0.000\n");

    // The name comes back as one field: split the data line on commas outside quotes.
    const auto line = juce::StringArray::fromLines (text)[1];
    juce::StringArray fields;
    juce::String field;
    bool quoted = false;
    for (int i = 0; i < line.length(); ++i)
    {
        const auto ch = line[i];
        if (ch == '"')
        {
            // Inside quotes a doubled quote stands for one, and ++i skips its second half. On the
            // last character, line[i + 1] is the terminating null, so a closing quote there is not
            // taken for a pair.
            if (quoted && line[i + 1] == '"') { field << '"'; ++i; }
            else quoted = ! quoted;
        }
        else if (ch == ',' && ! quoted) { fields.add (field); field.clear(); }
        else field << juce::String::charToString (ch);
    }
    // No comma follows the last field, so the loop leaves it unsaved.
    fields.add (field);
    ASSERT_EQ (fields.size(), 3);
    EXPECT_EQ (fields[0], name);
    EXPECT_EQ (fields[1], "100");
}
