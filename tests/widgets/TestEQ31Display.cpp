#include <gtest/gtest.h>

#include "widgets/EQ31Display.h"
#include "tests/support/ChartTestHelpers.h"
#include "tests/support/UiTestSupport.h"

#include <utility>
#include <vector>

using ChartTest::mouseAt;
using ChartTest::wheel;

namespace
{
// Geometry reference for a 1000 x 300 display with 31 bands and ±12 dB,
// computed by hand (python3): band centre i = 896 (i + 0.5) / 31 + 52,
// y(g) = (12 - g) / 24 * 276 + 12.
struct Editor : ::testing::Test
{
    Editor()
    {
        eq.setSize (1000, 300);
        eq.onBandChanged = [this] (int band, float gain) { reports.emplace_back (band, gain); };
    }

    void press (int keyCode, juce::ModifierKeys mods = {}, juce::juce_wchar c = 0)
    {
        eq.keyPressed (juce::KeyPress (keyCode, mods, c));
    }

    void typeInEditor (const juce::String& text)
    {
        eq.editor.selectAll();
        eq.editor.insertTextAtCaret (text);
    }

    // The editor posts its Return and Escape keys; deliver them.
    void keyInEditor (int keyCode)
    {
        const int band = eq.editingBand;
        eq.editor.keyPressed (juce::KeyPress (keyCode));
        UiTest::pumpUntil ([&] { return eq.editingBand != band; }, 1000);
    }

    void returnInEditor() { keyInEditor (juce::KeyPress::returnKey); }

    EQ31Display eq { 31, 12.0f };
    std::vector<std::pair<int, float>> reports;
};
} // namespace

TEST_F (Editor, GeometryAndBandLabels)
{
    EXPECT_NEAR (eq.bandCentreX (0), 66.451613f, 1.0e-4f);
    EXPECT_NEAR (eq.bandCentreX (30), 933.548387f, 1.0e-3f);
    EXPECT_EQ (eq.bandAtX (500.0f), 15);
    EXPECT_EQ (eq.bandAtX (10.0f), 0);    // left of the plot
    EXPECT_EQ (eq.bandAtX (990.0f), 30);  // right of the plot
    EXPECT_FLOAT_EQ (eq.gainToY (12.0f), 12.0f);
    EXPECT_FLOAT_EQ (eq.gainToY (6.0f), 81.0f);
    EXPECT_FLOAT_EQ (eq.gainToY (-12.0f), 288.0f);

    ASSERT_EQ (eq.freqs.size(), 31u);
    const char* expected[] = { "20", "25", "31", "40", "50", "63", "80", "100", "125", "160", "200",
                               "250", "315", "400", "500", "630", "800", "1.0k", "1.2k", "1.6k", "2.0k",
                               "2.5k", "3.2k", "4.0k", "5.0k", "6.3k", "8.0k", "10k", "12k", "16k", "20k" };
    for (size_t i = 0; i < 31; ++i)
        EXPECT_EQ (EQ31Display::frequencyLabel (eq.freqs[i]), juce::String (expected[i])) << "band " << i;
}

TEST_F (Editor, TypedEntryReadsGroupedThousandsClampsAndKeepsTextThatIsNoNumber)
{
    struct Case { const char* typed; float before; float after; bool set; };
    const Case cases[] = {
        { "1.5", 0.0f, 1.5f, true },
        { "1,000", 0.0f, 12.0f, true },  // a comma groups thousands
        { "40", 0.0f, 12.0f, true },
        { "-40", 0.0f, -12.0f, true },
        { "+2", 0.0f, 2.0f, true },
        { "-3.25", 0.0f, -3.3f, true },  // halves away from zero
        { "0.04", 5.0f, 0.0f, true },
        // Not one plain number: the gain stays, nothing is reported.
        { "-", 3.0f, 3.0f, false },
        { "", 3.0f, 3.0f, false },
        { ".", 3.0f, 3.0f, false },
        { "1.2.3", 3.0f, 3.0f, false },
        { "2-", 3.0f, 3.0f, false },
        { "--5", 3.0f, 3.0f, false },
        { "1,2,3", 3.0f, 3.0f, false },
        { "1,5", 3.0f, 3.0f, false },    // and is never a decimal point
        { "0,500", 3.0f, 3.0f, false },
        { "1e5", 3.0f, 3.0f, false },    // refused whole, never read as 15
        { "a-1b.5", 3.0f, 3.0f, false },
    };

    for (const auto& c : cases)
    {
        std::vector<float> start (31, 0.0f);
        start[4] = c.before;
        eq.setGains (start);
        reports.clear();

        eq.beginEdit (4, "x");
        typeInEditor (c.typed);
        returnInEditor();

        EXPECT_FLOAT_EQ (eq.gains[4], c.after) << "typed \"" << c.typed << "\"";
        EXPECT_EQ (reports.empty(), ! c.set) << "typed \"" << c.typed << "\"";
        // Return always moves on to the next band, its gain written out and selected.
        EXPECT_EQ (eq.editingBand, 5);
        EXPECT_EQ (eq.selectedBand, 5);
        EXPECT_EQ (eq.editor.getText(), "0.0");
        EXPECT_EQ (eq.editor.getHighlightedRegion().getLength(), 3);
        eq.endEdit (0);
    }
}

TEST_F (Editor, EditorLimitsItsInputAndReturnOnTheLastBandCloses)
{
    eq.beginEdit (30, "");
    eq.editor.insertTextAtCaret ("1234567");
    EXPECT_EQ (eq.editor.getText(), "123456");
    typeInEditor ("-1.5");

    returnInEditor();
    EXPECT_FLOAT_EQ (eq.gains[30], -1.5f);
    EXPECT_EQ (eq.editingBand, -1);
    EXPECT_FALSE (eq.editor.isVisible());

    // The editor is placed above the handle and kept 2 px inside the display.
    eq.beginEdit (0, "1");
    EXPECT_EQ (eq.editor.getBounds(), juce::Rectangle<int> (34, 108, 64, 32));
    eq.endEdit (0);
    eq.setBandGain (30, 12.0f);
    eq.beginEdit (99, "1"); // clamped to the last band
    EXPECT_EQ (eq.editingBand, 30);
    EXPECT_EQ (eq.editor.getBounds(), juce::Rectangle<int> (901, 2, 64, 32));

    // Escape closes without committing.
    eq.editor.setText ("5");
    keyInEditor (juce::KeyPress::escapeKey);
    EXPECT_EQ (eq.editingBand, -1);
    EXPECT_FALSE (eq.editor.isVisible());
    EXPECT_FLOAT_EQ (eq.gains[30], 12.0f);
}

TEST_F (Editor, KeysStepSelectAndClear)
{
    // Without a selection only the arrows do something.
    EXPECT_FALSE (eq.keyPressed (juce::KeyPress (juce::KeyPress::upKey)));
    EXPECT_FALSE (eq.keyPressed (juce::KeyPress (juce::KeyPress::deleteKey)));
    EXPECT_TRUE (eq.keyPressed (juce::KeyPress (juce::KeyPress::leftKey)));
    EXPECT_EQ (eq.selectedBand, 0);
    press (juce::KeyPress::leftKey);
    EXPECT_EQ (eq.selectedBand, 0);
    press (juce::KeyPress::rightKey);
    press (juce::KeyPress::rightKey);
    EXPECT_EQ (eq.selectedBand, 2);

    press (juce::KeyPress::upKey);
    EXPECT_FLOAT_EQ (eq.gains[2], 0.5f);
    press (juce::KeyPress::upKey, juce::ModifierKeys::shiftModifier);
    EXPECT_FLOAT_EQ (eq.gains[2], 0.6f);
    press (juce::KeyPress::downKey);
    EXPECT_FLOAT_EQ (eq.gains[2], 0.1f);
    press (juce::KeyPress::downKey, juce::ModifierKeys::shiftModifier);
    EXPECT_FLOAT_EQ (eq.gains[2], 0.0f);
    for (int i = 0; i < 30; ++i)
        press (juce::KeyPress::upKey);
    EXPECT_FLOAT_EQ (eq.gains[2], 12.0f);
    press (juce::KeyPress::deleteKey);
    EXPECT_FLOAT_EQ (eq.gains[2], 0.0f);
    eq.setBandGain (2, 4.0f);
    press (juce::KeyPress::backspaceKey);
    EXPECT_FLOAT_EQ (eq.gains[2], 0.0f);

    // Every step went through the callback, on the 0.1 dB grid.
    ASSERT_FALSE (reports.empty());
    for (const auto& [band, gain] : reports)
    {
        EXPECT_EQ (band, 2);
        EXPECT_NEAR (gain * 10.0f, std::round (gain * 10.0f), 1.0e-4f);
    }

    // A digit on the display opens the field with that digit; "," does not.
    EXPECT_FALSE (eq.keyPressed (juce::KeyPress (',', {}, ',')));
    EXPECT_EQ (eq.editingBand, -1);
    EXPECT_TRUE (eq.keyPressed (juce::KeyPress ('7', {}, '7')));
    EXPECT_EQ (eq.editingBand, 2);
    EXPECT_EQ (eq.editor.getText(), "7");
    EXPECT_EQ (eq.editor.getHighlightedRegion().getLength(), 0);
    eq.endEdit (0);
    EXPECT_FLOAT_EQ (eq.gains[2], 7.0f);

    // Return opens the field with the gain written out, all of it selected.
    press (juce::KeyPress::returnKey);
    EXPECT_EQ (eq.editingBand, 2);
    EXPECT_EQ (eq.editor.getText(), "7.0");
    EXPECT_EQ (eq.editor.getHighlightedRegion().getLength(), 3);
}

TEST_F (Editor, SetGainsNeedsTheRightSizeAndNeverReports)
{
    std::vector<float> wrong (30, 3.0f);
    eq.setGains (wrong);
    EXPECT_EQ (eq.gains, std::vector<float> (31, 0.0f));

    std::vector<float> right (31, 0.0f);
    right[3] = 13.37f; // unrounded, beyond the range: kept as given
    right[7] = -0.04f;
    eq.setGains (right);
    EXPECT_EQ (eq.gains, right);

    eq.resetGains();
    EXPECT_EQ (eq.gains, std::vector<float> (31, 0.0f));
    EXPECT_TRUE (reports.empty());

    // Bands outside the display are ignored by edits too.
    eq.setBandGain (31, 3.0f);
    eq.setBandGain (-1, 3.0f);
    EXPECT_TRUE (reports.empty());
}

TEST_F (Editor, MouseDragsWheelsAndCommitsAnOpenField)
{
    // Press on band 15 and drag up a quarter of the height: +6 dB.
    eq.mouseDown (mouseAt (eq, 500, 150));
    EXPECT_EQ (eq.selectedBand, 15);
    EXPECT_TRUE (reports.empty()); // a press alone changes nothing
    eq.mouseDrag (mouseAt (eq, 520, 75, {}, { 500, 150 }));
    EXPECT_FLOAT_EQ (eq.gains[15], 6.0f);
    eq.mouseDrag (mouseAt (eq, 700, 77, {}, { 500, 150 })); // sideways: still band 15
    EXPECT_FLOAT_EQ (eq.gains[15], 5.8f);
    eq.mouseDrag (mouseAt (eq, 500, -400, {}, { 500, 150 }));
    EXPECT_FLOAT_EQ (eq.gains[15], 12.0f);
    EXPECT_EQ (reports.size(), 3u);
    EXPECT_FLOAT_EQ (eq.gains[16], 0.0f);

    // The wheel over band 5 selects it and steps it.
    const int x5 = (int) eq.bandCentreX (5);
    eq.mouseWheelMove (mouseAt (eq, (float) x5, 150), wheel (0.3f));
    EXPECT_EQ (eq.selectedBand, 5);
    EXPECT_FLOAT_EQ (eq.gains[5], 0.5f);
    eq.mouseWheelMove (mouseAt (eq, (float) x5, 150, juce::ModifierKeys::shiftModifier), wheel (-2.0f));
    EXPECT_FLOAT_EQ (eq.gains[5], 0.4f);
    eq.mouseWheelMove (mouseAt (eq, (float) x5, 150), wheel (0.0f, 1.0f));
    EXPECT_FLOAT_EQ (eq.gains[5], 0.4f);

    // A double-click opens the field; a press elsewhere commits what was typed.
    eq.mouseDoubleClick (mouseAt (eq, (float) x5, 150));
    EXPECT_EQ (eq.editingBand, 5);
    typeInEditor ("-2.5");
    eq.mouseDown (mouseAt (eq, 100, 150));
    EXPECT_FLOAT_EQ (eq.gains[5], -2.5f);
    EXPECT_EQ (eq.editingBand, -1);
    EXPECT_FALSE (eq.editor.isVisible());
}

TEST_F (Editor, ResizingMovesAnOpenField)
{
    eq.beginEdit (10, "3");
    eq.editor.setText ("3,");
    eq.setSize (500, 200);
    EXPECT_EQ (eq.editingBand, 10);
    EXPECT_EQ (eq.editor.getText(), "3,");
    const int cx = (int) eq.bandCentreX (10);
    EXPECT_EQ (eq.editor.getX(), cx - 32);
}
