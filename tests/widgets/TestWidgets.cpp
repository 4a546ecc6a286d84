#include <gtest/gtest.h>

#include "widgets/AxisTicks.h"
#include "widgets/DialogLauncher.h"
#include "widgets/Motion.h"
#include "widgets/NumberEntry.h"
#include "widgets/Segmented.h"
#include "widgets/VYRLookAndFeel.h"

#include "tests/support/UiTestSupport.h"

#include <cmath>

//==============================================================================
TEST (Segmented, OptionsKeepAClampedSelectionWithoutNotifying)
{
    Segmented s;
    EXPECT_EQ (s.getIdealWidth(), 6);

    int calls = 0;
    s.onChange = [&] (int) { ++calls; };
    s.setSelectedIndex (5, false);
    s.setOptions ({ "A", "B", "C" });

    EXPECT_EQ (s.getSelectedIndex(), 2);
    EXPECT_EQ (calls, 0);
    EXPECT_FALSE (s.getSegment (0)->getToggleState());
    EXPECT_TRUE (s.getSegment (2)->getToggleState());

    // Replacing the options keeps a selection that is still in range.
    s.setSelectedIndex (1, false);
    s.setOptions ({ "X", "Y" });
    EXPECT_EQ (s.getSelectedIndex(), 1);
}

TEST (Segmented, OutOfRangeSelectionTurnsEverySegmentOffAndStillNotifies)
{
    Segmented s;
    s.setOptions ({ "1/3", "1/6", "1/12" });

    std::vector<int> seen;
    s.onChange = [&] (int i) { seen.push_back (i); };

    for (int index : { 7, -1 })
    {
        s.setSelectedIndex (index, true);
        EXPECT_EQ (s.getSelectedIndex(), index);

        for (int i = 0; i < s.getNumSegments(); ++i)
            EXPECT_FALSE (s.getSegment (i)->getToggleState());
    }

    EXPECT_EQ (seen, (std::vector<int> { 7, -1 }));
}

TEST (Segmented, ClickingASegmentNotifiesEvenWhenAlreadySelected)
{
    Segmented s;
    s.setOptions ({ "A", "B", "C" });
    s.setSelectedIndex (1, false);

    std::vector<int> seen;
    s.onChange = [&] (int i) { seen.push_back (i); };

    s.getSegment (1)->triggerClick();
    s.getSegment (2)->triggerClick();
    ASSERT_TRUE (UiTest::pumpUntil ([&] { return seen.size() == 2; }));

    EXPECT_EQ (seen, (std::vector<int> { 1, 2 }));
    EXPECT_EQ (s.getSelectedIndex(), 2);
    EXPECT_TRUE (s.getSegment (2)->getToggleState());
    EXPECT_FALSE (s.getSegment (1)->getToggleState());
}

TEST (Segmented, SegmentsShareTheWidthByTheirTexts)
{
    VYRLookAndFeel lf; // fonts as in the program
    Segmented s;
    const auto korean = juce::String::fromUTF8 ("스펙트로그램");
    s.setOptions ({ "RTA", korean });

    const float t0 = Segmented::textWidth ("RTA"), t1 = Segmented::textWidth (korean);
    EXPECT_EQ (s.getIdealWidth(), (int) std::ceil (6.0f + t0 + 22.0f + t1 + 22.0f));

    // At the ideal width every segment gets its text width plus 22.
    s.setSize (s.getIdealWidth(), 34);
    EXPECT_EQ (s.getSegment (0)->getBounds(), juce::Rectangle<int> (3, 3, juce::roundToInt (t0 + 22.0f), 28));
    EXPECT_NEAR (s.getSegment (1)->getWidth(), t1 + 22.0f, 1.0f);

    // Twice as wide: each segment doubles (within rounding), still starting at 3.
    s.setSize ((s.getIdealWidth() - 6) * 2 + 6, 34);
    EXPECT_EQ (s.getSegment (0)->getX(), 3);
    EXPECT_NEAR (s.getSegment (0)->getWidth(), 2.0f * (t0 + 22.0f), 2.0f);
    // The shares are of the ideal width (rounded up), so the row ends at most
    // a few pixels short of the inner right edge, never past it.
    const float iw = (float) (s.getWidth() - 6), d = (float) (s.getIdealWidth() - 6);
    const float expectedRight = 3.0f + iw * (t0 + 22.0f + t1 + 22.0f) / d;
    EXPECT_NEAR (s.getSegment (1)->getRight(), expectedRight, 1.0f);
    EXPECT_LE (s.getSegment (1)->getRight(), s.getWidth() - 3);
}

//==============================================================================
TEST (NumberEntry, ParsingTable)
{
    struct Case { const char* text; double lo, hi; bool set; double value; };
    const Case cases[] = {
        { "2,500",   0.0, 20000.0, true, 2500.0 }, // a comma groups thousands
        { "12,000",  0.0, 10.0,  true, 10.0 },  // held at the maximum, not 12
        { "1.5",     0.0, 10.0,  true, 1.5 },
        { "-25",   -20.0,  0.0,  true, -20.0 }, // below the range → minimum
        { "99",      0.0, 10.0,  true, 10.0 },  // above → maximum
        { " 4 ",     0.0, 10.0,  true, 4.0 },   // blanks around the number
        { "+4",      0.0, 10.0,  true, 4.0 },
        { ".5",      0.0, 10.0,  true, 0.5 },
        { "7.",      0.0, 10.0,  true, 7.0 },
        // Anything but one plain number is refused, never read as 0 or as
        // the part before the stray character.
        { " 3 dB",   0.0, 10.0, false, 0.0 },
        { "1.2.3",   0.0, 10.0, false, 0.0 },
        { "1e3",     0.0, 10.0, false, 0.0 },
        { "-1e9",  -20.0,  0.0, false, 0.0 },
        { "12abc",   0.0, 10.0, false, 0.0 },
        { "--5",     0.0, 10.0, false, 0.0 },
        { "5-",      0.0, 10.0, false, 0.0 },
        { "1 2",     0.0, 10.0, false, 0.0 },
        { "0x10",    0.0, 10.0, false, 0.0 },
        { "inf",     0.0, 10.0, false, 0.0 },
        { "-",     -20.0,  0.0, false, 0.0 },
        { "",        0.0, 10.0, false, 0.0 },
        { "abc",     0.0, 10.0, false, 0.0 },
        { "+-3",     0.0, 10.0, false, 0.0 },
        { "1,5",     0.0, 10.0, false, 0.0 },   // a comma is never the decimal point
    };

    for (auto& c : cases)
    {
        const auto v = NumberEntry::parse (c.text, c.lo, c.hi);
        EXPECT_EQ (v.has_value(), c.set) << c.text;

        if (v && c.set)
        {
            EXPECT_DOUBLE_EQ (*v, c.value) << c.text;
        }
    }

    // Digits beyond a double (a paste is not held to the editor's length)
    // are held at the range's end, never infinity or NaN.
    const auto huge = juce::String::repeatedString ("9", 400);
    EXPECT_EQ (NumberEntry::parse (huge, -20.0, 20.0).value_or (0.0), 20.0);
    EXPECT_EQ (NumberEntry::parse ("-" + huge, -20.0, 20.0).value_or (0.0), -20.0);
}

namespace
{
    struct EntryFixture
    {
        juce::Slider slider;
        juce::Label label;
        int valueChanges = 0;

        EntryFixture (double lo, double hi, double value, int decimals = 1)
        {
            slider.setRange (lo, hi);
            slider.setValue (value, juce::dontSendNotification);
            slider.onValueChange = [this]
            {
                ++valueChanges;
                label.setText (juce::String (slider.getValue(), 1), juce::dontSendNotification);
            };
            label.setText (juce::String (value, 1), juce::dontSendNotification);
            NumberEntry::attach (label, slider, decimals, nullptr);
        }

        // Types into the label's editor and commits as a click elsewhere would.
        void type (const juce::String& text)
        {
            label.showEditor();
            auto* editor = label.getCurrentTextEditor();
            ASSERT_NE (editor, nullptr);
            editor->setText (text, true);
            label.hideEditor (false);
        }
    };
}

TEST (NumberEntry, AttachMakesTheLabelAnEditableField)
{
    EntryFixture f (0.0, 10.0, 2.0);
    EXPECT_TRUE (f.label.isEditableOnSingleClick());
    EXPECT_TRUE (f.label.isEditableOnDoubleClick());
    EXPECT_FALSE (f.label.doesLossOfFocusDiscardChanges());
    EXPECT_EQ (f.label.getTooltip(), juce::String::fromUTF8 ("클릭해서 숫자 입력"));

    // The editor opens on the slider's value with the given decimals and
    // takes at most 9 characters, letters too (the commit refuses them).
    f.slider.setValue (3.14159, juce::dontSendNotification);
    f.label.showEditor();
    auto* editor = f.label.getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getText(), "3.1");

    editor->setText ({}, false);
    editor->insertTextAtCaret ("12a,3456789012");
    EXPECT_EQ (editor->getText(), "12a,34567");
    f.label.hideEditor (true);

    // Without decimals the value is a whole number, never general notation
    // ("1.23457e+06" would read back as 1.23457).
    for (auto [value, shown] : { std::pair<double, const char*> { 1234567.0, "1234567" }, { -3.6, "-4" }, { 99999999.0, "99999999" } })
    {
        EntryFixture whole (-1.0e8, 1.0e8, value, 0);
        whole.label.showEditor();
        ASSERT_NE (whole.label.getCurrentTextEditor(), nullptr);
        EXPECT_EQ (whole.label.getCurrentTextEditor()->getText(), juce::String (shown));
        whole.label.hideEditor (false);
        EXPECT_DOUBLE_EQ (whole.slider.getValue(), std::round (value));
    }
}

TEST (NumberEntry, CommittedTextSetsTheSliderAndReformats)
{
    EntryFixture f (0.0, 10.0, 2.0);

    f.type ("1.5");
    EXPECT_DOUBLE_EQ (f.slider.getValue(), 1.5);
    EXPECT_EQ (f.valueChanges, 2); // the slider's own notification, then the forced reformat
    EXPECT_EQ (f.label.getText(), "1.5");

    // No digit: the value stays, the label is still reformatted.
    f.valueChanges = 0;
    f.type ("-");
    EXPECT_DOUBLE_EQ (f.slider.getValue(), 1.5);
    EXPECT_EQ (f.valueChanges, 1);
    EXPECT_EQ (f.label.getText(), "1.5");

    EntryFixture g (-20.0, 0.0, -3.0);
    g.type ("-25");
    EXPECT_DOUBLE_EQ (g.slider.getValue(), -20.0);
    EXPECT_EQ (g.label.getText(), "-20.0");
}

TEST (NumberEntry, SliderGoneBeforeTheCommitIsHarmless)
{
    juce::Label label;
    auto slider = std::make_unique<juce::Slider>();
    NumberEntry::attach (label, *slider, 0, nullptr);
    label.showEditor();
    slider.reset();
    label.getCurrentTextEditor()->setText ("5", true);
    label.hideEditor (false);
    SUCCEED();
}

//==============================================================================
TEST (Motion, SmoothedMovesExponentiallyAndSnaps)
{
    // Reference: 1 − e^(−(1/60)/0.2) = 0.0799555853706767 (python3: 1 - math.exp(-(1/60)/0.2)).
    Motion::Smoothed s { 0.0f, 1.0f, 0.2f };
    EXPECT_TRUE (s.advance (1.0 / 60.0));
    EXPECT_NEAR (s.current, 0.0799556f, 1e-6f);

    // It keeps reporting movement until within (|target| + 1) × 0.0001 = 0.0002, then snaps.
    int steps = 1;
    float before = s.current;

    while (s.advance (1.0 / 60.0))
    {
        before = s.current;
        ++steps;
        ASSERT_LT (steps, 1000);
    }

    EXPECT_EQ (s.current, 1.0f);
    EXPECT_GE (1.0f - before, 0.0002f);
    // (1 − 0.0799556)^n < 0.0002 first for n = 103 (python3: math.ceil(math.log(0.0002)/math.log(1-0.0799556))).
    EXPECT_EQ (steps + 1, 103);

    // No time constant: jumps.
    Motion::Smoothed instant { 0.0f, 5.0f, 0.0f };
    EXPECT_FALSE (instant.advance (0.01));
    EXPECT_EQ (instant.current, 5.0f);
}

TEST (Motion, DisabledAnimationsJumpToTheEnd)
{
    Motion::animationsEnabled = false;
    Motion::Smoothed s { 0.0f, 0.7f, 0.35f };
    const bool moving = s.advance (1.0 / 60.0);
    Motion::animationsEnabled = true;

    EXPECT_FALSE (moving);
    EXPECT_EQ (s.current, 0.7f);
}

TEST (Motion, TickerStepsFromTheRefreshClock)
{
    juce::Component owner;
    std::vector<double> dts;
    int stopAfter = 3;
    Motion::Ticker ticker (owner, [&] (double dt) { dts.push_back (dt); return (int) dts.size() < stopAfter; });

    ticker.tickAt (100.0);  // first refresh: 1/60
    ticker.tickAt (100.5);  // half a second later: clamped to 0.1
    ticker.tickAt (100.52); // 20 ms
    EXPECT_FALSE (ticker.isRunning()); // the callback said stop
    ticker.tickAt (100.6);  // stopped: not called

    ASSERT_EQ (dts.size(), 3u);
    EXPECT_DOUBLE_EQ (dts[0], 1.0 / 60.0);
    EXPECT_DOUBLE_EQ (dts[1], 0.1);
    EXPECT_NEAR (dts[2], 0.02, 1e-9);

    // After a restart the first step is 1/60 again, and time going backwards gives 0.
    stopAfter = 10;
    ticker.restart();
    ticker.tickAt (200.0);
    ticker.tickAt (199.0);
    EXPECT_DOUBLE_EQ (dts[3], 1.0 / 60.0);
    EXPECT_DOUBLE_EQ (dts[4], 0.0);
    EXPECT_TRUE (ticker.isRunning());
}

TEST (Motion, TickerWithoutADisplayNeverRuns)
{
    // Headless (or off screen) there are no refreshes: nothing runs, nothing spins.
    juce::Component owner;
    owner.setSize (100, 20);
    int calls = 0;
    Motion::Ticker ticker (owner, [&] (double) { ++calls; return true; });
    UiTest::pump (100);
    EXPECT_EQ (calls, 0);
}

//==============================================================================
TEST (AxisTicks, CountsFromTheSpanAndTheStepWithACap)
{
    struct Case { double first, last, step; int expected; const char* what; };
    const double nan = std::nan ("");
    for (auto c : { Case { 0.0, 500.0, 50.0, 11, "both ends" },
                    Case { -1.2, 1.2 + 0.001, 0.5, 5, "from the lower end" },
                    Case { 0.1, 0.3, 0.1, 3, "an end met up to rounding" },
                    Case { 1.0e9, 1.0e9 + 300.0, 50.0, 7, "far from zero, where float steps stall" },
                    Case { 0.0, 1.0e12, 1.0, AxisTicks::maxCount, "capped" },
                    Case { 5.0, 4.0, 1.0, 0, "last below first" },
                    Case { 0.0, 10.0, 0.0, 0, "zero step" },
                    Case { 0.0, 10.0, -1.0, 0, "negative step" },
                    Case { nan, 10.0, 1.0, 0, "not a number" },
                    Case { 0.0, HUGE_VAL, 1.0, 0, "infinite" } })
        EXPECT_EQ (AxisTicks::count (c.first, c.last, c.step), c.expected) << c.what;

    EXPECT_DOUBLE_EQ (AxisTicks::at (-1.2, 0.5, 4), 0.8);

    // Label steps: the first one, none below the least, whose labels keep a
    // label height apart.
    EXPECT_DOUBLE_EQ (AxisTicks::spacedStep ({ 2, 5, 10, 20, 50 }, 5, 100, 400, 16), 5.0);
    EXPECT_DOUBLE_EQ (AxisTicks::spacedStep ({ 2, 5, 10, 20, 50 }, 5, 100, 100, 16), 20.0);
    EXPECT_DOUBLE_EQ (AxisTicks::spacedStep ({ 2, 5, 10, 20, 50 }, 5, 100, 10, 16), 50.0);
    EXPECT_DOUBLE_EQ (AxisTicks::spacedStep ({ 2, 5, 10, 20, 50 }, 5, 100, 0, 16), 5.0);
}

//==============================================================================
TEST (DialogLauncher, WindowsFitTheScreenTheyOpenOn)
{
    // Content size, the user area of the screen, the frame: the window with
    // its frame stays inside the user area, centred, at its own size when
    // that fits.
    struct Case { juce::Point<int> content; juce::Rectangle<int> area; juce::BorderSize<int> frame; juce::Point<int> expected; };
    const Case cases[] = {
        // The AUTO guide and the report preview on a screen 1000 px high (less a task bar).
        { { 1020, 860 }, { 0, 0, 1600, 960 }, { 34, 4, 4, 4 }, { 1020, 860 } },
        { { 900, 980 }, { 0, 0, 1600, 960 }, { 34, 4, 4, 4 }, { 900, 922 } },
        { { 1020, 860 }, { 1920, 40, 1280, 1000 - 40 }, { 34, 4, 4, 4 }, { 1020, 860 } },   // a second screen
        { { 1020, 860 }, { 0, 0, 1100, 700 }, { 34, 4, 4, 4 }, { 1020, 662 } },
        { { 500, 300 }, {}, { 34, 4, 4, 4 }, { 0, 0 } },
    };
    for (const auto& c : cases)
    {
        const auto placed = DialogLauncher::placeWithin (c.content, c.area, c.frame);
        EXPECT_EQ (placed.getWidth(), c.expected.x) << c.area.toString();
        EXPECT_EQ (placed.getHeight(), c.expected.y) << c.area.toString();
        if (! c.area.isEmpty())
        {
            EXPECT_TRUE (c.area.contains (c.frame.addedTo (placed))) << placed.toString() << " in " << c.area.toString();
            EXPECT_EQ (c.frame.addedTo (placed).getCentre(), c.area.getCentre());
        }
    }
}
