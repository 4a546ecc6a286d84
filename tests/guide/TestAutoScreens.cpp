// The AUTO bar, the step guide and the step list, built and rendered without
// a display (the dialogs' contents; opening them is tested under X11 with
// the flow). Pictures go to VYR_TEST_OUTPUT_DIR/auto.
#include <gtest/gtest.h>

#include "guide/AutoFlow.h"
#include "guide/AutoGuideContent.h"
#include "guide/AutoStatusBar.h"
#include "guide/AutoStepList.h"
#include "help/ManualFigure.h"
#include "widgets/VYRLookAndFeel.h"
#include "tests/support/ChartTestHelpers.h"
#include "tests/support/ControlReach.h"

namespace
{
// Decodes the UTF-8 literals, so that Korean text and symbols such as "◀" compare correctly.
juce::String u (const char* s) { return juce::String::fromUTF8 (s); }

// The id must be in the table: indexOf gives -1 for others, which the cast would turn into a huge
// index.
const AutoFlow::Step& stepById (const char* id)
{
    return AutoFlow::steps()[(size_t) AutoFlow::indexOf (id)];
}

// Installs the application's look and feel around each test, so that colours, fonts and rendered
// pixels do not depend on JUCE's default style.
struct AutoScreens : ::testing::Test
{
    AutoScreens() { juce::LookAndFeel::setDefaultLookAndFeel (&lnf); }
    // Runs before the member lnf is destroyed, so JUCE does not keep a default that points at a
    // dead object.
    ~AutoScreens() override { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }

    // Snapshots the whole component at scale 1, so one picture pixel is one layout pixel. A
    // picture that could not be written fails the test.
    static void writePng (juce::Component& c, const juce::String& name)
    {
        EXPECT_TRUE (ChartTest::writePng (c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f), "auto", name));
    }

    VYRLookAndFeel lnf;
};

// Builds a verdict without running a judge. The state is a plain number, cast unchecked; the
// detail lines differ only in their delay, so three of them read 0.00, 0.25 and 0.50 ms.
AutoFlow::Verdict verdictOf (int state, const juce::String& summary, int details)
{
    AutoFlow::Verdict v;
    v.state = (AutoFlow::Verdict::State) state;
    v.summary = summary;
    for (int i = 0; i < details; ++i)
        v.details.add (u ("트위터 L: 지연 ") + juce::String (0.25 * i, 2) + " ms");
    return v;
}
} // namespace

//==============================================================================
TEST_F (AutoScreens, BarLabelsButtonsAndCallbacks)
{
    AutoStatusBar bar;
    // The index counts from 0 and the label from 1, so 2 of 19 reads "3 / 19"; the last argument
    // adds the "필수" suffix.
    bar.setStep (2, 19, u ("기준 레벨 정하기"), true);
    EXPECT_EQ (bar.stepLabel.getText(), u ("단계 3 / 19  ·  필수"));
    EXPECT_EQ (bar.titleLabel.getText(), u ("기준 레벨 정하기"));
    EXPECT_TRUE (bar.prevButton.isEnabled());

    bar.setStep (0, 19, u ("시작"), false);
    EXPECT_EQ (bar.stepLabel.getText(), u ("단계 1 / 19"));
    // The first step has nothing before it, so the button is disabled there.
    EXPECT_FALSE (bar.prevButton.isEnabled());

    EXPECT_EQ (bar.stepListButton.getButtonText(), u ("전체 단계"));
    EXPECT_EQ (bar.guideButton.getButtonText(), u ("안내 다시 보기"));
    EXPECT_EQ (bar.prevButton.getButtonText(), u ("◀ 이전"));
    EXPECT_EQ (bar.nextButton.getButtonText(), u ("확인하고 다음 ▶"));
    EXPECT_EQ (bar.quitButton.getButtonText(), u ("AUTO 종료"));
    EXPECT_EQ (bar.nextButton.findColour (juce::TextButton::buttonColourId), juce::Colour (0xff1592c8));
    EXPECT_EQ (bar.quitButton.findColour (juce::TextButton::buttonColourId), juce::Colour (0xff132231));
    EXPECT_EQ (bar.quitButton.findColour (juce::TextButton::textColourOffId), juce::Colour (0xffecf1f6));

    // Empty callbacks do nothing; assigned ones are called once each.
    for (auto* b : { &bar.prevButton, &bar.nextButton, &bar.guideButton, &bar.stepListButton, &bar.quitButton })
        b->onClick();
    // Each callback appends its own letter, so one string shows a missing, doubled or swapped
    // connection as well as the order. They are assigned after construction, so a click has to
    // look up the current callback.
    juce::String calls;
    bar.onPrev = [&] { calls << "p"; };
    bar.onNext = [&] { calls << "n"; };
    bar.onGuide = [&] { calls << "g"; };
    bar.onStepList = [&] { calls << "l"; };
    bar.onQuit = [&] { calls << "q"; };
    for (auto* b : { &bar.prevButton, &bar.nextButton, &bar.guideButton, &bar.stepListButton, &bar.quitButton })
        b->onClick();
    // The two literals join to "pnglq", the order in which the loop clicks.
    EXPECT_EQ (calls, "pngl" "q");
}

TEST_F (AutoScreens, BarLayoutFromTheRight)
{
    AutoStatusBar bar;
    // With 16 px at the sides and 8 px above and below, 56 px of height leave 40 for the controls.
    // From the right: "quit" spans 1080 to 1184, then a 6 px gap, then "next" ends at 1074, and so
    // on. The title takes what remains between the step label and the previous button, 156 to 550.
    bar.setSize (1200, 56);
    EXPECT_EQ (bar.quitButton.getBounds(), juce::Rectangle<int> (1080, 8, 104, 40));
    EXPECT_EQ (bar.nextButton.getBounds(), juce::Rectangle<int> (904, 8, 170, 40));
    EXPECT_EQ (bar.guideButton.getBounds(), juce::Rectangle<int> (762, 8, 136, 40));
    EXPECT_EQ (bar.stepListButton.getBounds(), juce::Rectangle<int> (656, 8, 100, 40));
    EXPECT_EQ (bar.prevButton.getBounds(), juce::Rectangle<int> (564, 8, 86, 40));
    EXPECT_EQ (bar.stepLabel.getBounds(), juce::Rectangle<int> (16, 8, 140, 40));
    EXPECT_EQ (bar.titleLabel.getBounds(), juce::Rectangle<int> (156, 8, 394, 40));

    // Too narrow: "AUTO 종료" keeps its width, the rest shrinks to nothing.
    bar.setSize (300, 56);
    EXPECT_EQ (bar.quitButton.getWidth(), 104);
    // 300 less the two 16 px margins is 268; the quit button's 104 and the 6 px gap leave 158 of
    // the usual 170 for "next", and nothing for the controls after it.
    EXPECT_EQ (bar.nextButton.getWidth(), 158);
    // The list's type is spelled out because buttons and labels have different pointer types, from
    // which none could be deduced.
    for (auto* c : std::initializer_list<juce::Component*> { &bar.guideButton, &bar.stepListButton, &bar.prevButton,
                                                             &bar.stepLabel, &bar.titleLabel })
        EXPECT_EQ (c->getWidth(), 0);
}

TEST_F (AutoScreens, BarStripeFollowsTheState)
{
    AutoStatusBar bar;
    bar.setSize (1200, 56);
    bar.setStep (10, 19, u ("채널별 레벨 측정과 매칭"), true);

    // 3 is the regular "not judged"; 7 and -1 are no states at all and must show the same grey.
    const std::pair<int, juce::uint32> cases[] = {
        { 0, 0xff34d399 }, { 1, 0xfffbbf24 }, { 2, 0xfff87171 }, { 3, 0xff6f8094 }, { 7, 0xff6f8094 }, { -1, 0xff6f8094 },
    };
    for (auto [state, argb] : cases)
    {
        bar.setState (state);
        // The bar hands back the number it was given, even one outside the known states; only the
        // colour falls back.
        EXPECT_EQ (bar.getState(), state);
        const auto image = ChartTest::render (bar);
        // (2, 28) is half way down the 56 px bar, inside the stripe. A 40 px stripe centred there
        // starts at y 8, so y 4 must still show the bar's background.
        EXPECT_TRUE (ChartTest::near (image.getPixelAt (2, 28), juce::Colour (argb), 6)) << state;
        EXPECT_TRUE (ChartTest::near (image.getPixelAt (2, 4), juce::Colour (0xff0d1925), 30)) << "stripe is 40 px long";
    }
    bar.setState (1);
    writePng (bar, "bar.png");
}

//==============================================================================
TEST_F (AutoScreens, GuideSizeFromTheUserArea)
{
    // The values fit the area less 60 px in width and 80 in height, held between 760 x 500 and
    // 1020 x 860. 1000 x 700 gives 940 x 620 unclamped, 1920 x 1040 hits the upper limit, and 800
    // x 560 would give 740 x 480 and is raised to the lower one. An empty area also gets the
    // smallest size.
    EXPECT_EQ (AutoGuideContent::sizeForUserArea ({ 0, 0, 1920, 1040 }), juce::Rectangle<int> (0, 0, 1020, 860));
    EXPECT_EQ (AutoGuideContent::sizeForUserArea ({ 0, 0, 1000, 700 }), juce::Rectangle<int> (0, 0, 940, 620));
    EXPECT_EQ (AutoGuideContent::sizeForUserArea ({ 0, 0, 800, 560 }), juce::Rectangle<int> (0, 0, 760, 500));
    EXPECT_EQ (AutoGuideContent::sizeForUserArea ({}), juce::Rectangle<int> (0, 0, 760, 500));
}

TEST_F (AutoScreens, GuideButtons)
{
    struct Case { const char* id; const char* primary; const char* secondary; bool back; };
    // The secondary text follows from whether the step is required: "prep" and "unitcheck" can
    // only be put off, "noise" and "mic_near" can be skipped.
    const Case cases[] = {
        { "prep", "확인했습니다", "나중에 (필수 단계)", false },
        { "noise", "이 화면으로 이동", "건너뛰기", false },
        { "mic_near", "확인했습니다", "건너뛰기", false },
        { "unitcheck", "이 화면으로 이동", "나중에 (필수 단계)", true },
    };
    for (auto& c : cases)
    {
        AutoGuideContent guide (stepById (c.id), AutoFlow::indexOf (c.id), 19, {});
        EXPECT_EQ (guide.primaryButton.getButtonText(), u (c.primary)) << c.id;
        EXPECT_EQ (guide.secondaryButton.getButtonText(), u (c.secondary)) << c.id;
        EXPECT_EQ (guide.backButton.isVisible(), c.back) << c.id;
        // A step without a way back does not even hold the button as a child, so hiding it alone
        // is not enough. Its text is set in either case.
        EXPECT_EQ (guide.backButton.getParentComponent() != nullptr, c.back) << c.id;
        EXPECT_EQ (guide.backButton.getButtonText(), u ("크로스오버로 돌아가기"));
    }

    // Only "unitcheck" has the back button.
    for (auto& step : AutoFlow::steps())
    {
        // The index is 0 for each step on purpose: the button has to depend on the step itself,
        // not on its position.
        AutoGuideContent guide (step, 0, 19, {});
        EXPECT_EQ (guide.backButton.isVisible(), juce::String (step.id) == "unitcheck") << step.id;
    }

    // A guide after a verdict that goes on says so on its primary button.
    AutoGuideContent next (stepById ("noise"), 3, 19, verdictOf (2, "x", 0), u ("다음 단계로"));
    // The last constructor argument replaces the usual text, which for "noise" would be "이 화면으로
    // 이동".
    EXPECT_EQ (next.primaryButton.getButtonText(), u ("다음 단계로"));

    // The button row: secondary at the left, back and primary at the right.
    AutoGuideContent guide (stepById ("unitcheck"), 8, 19, {});
    guide.setSize (1020, 860);
    // Worked from the right edge: 1020 - 22 - 190 = 808 for the primary button, then 10 px of gap
    // and 200 of width put the back button at 598. The row starts 54 px above the bottom, and the
    // viewport ends at 794, 12 px above the row.
    EXPECT_EQ (guide.primaryButton.getBounds(), juce::Rectangle<int> (808, 806, 190, 42));
    EXPECT_EQ (guide.backButton.getBounds(), juce::Rectangle<int> (598, 806, 200, 42));
    EXPECT_EQ (guide.secondaryButton.getBounds(), juce::Rectangle<int> (22, 806, 190, 42));
    EXPECT_EQ (guide.viewport.getBounds(), juce::Rectangle<int> (0, 73, 1020, 721));

    // Without a back button the primary stays at the right edge.
    AutoGuideContent plain (stepById ("noise"), 3, 19, {});
    plain.setSize (940, 620);
    EXPECT_EQ (plain.primaryButton.getBounds(), juce::Rectangle<int> (728, 566, 190, 42));

    // Each button calls its own callback; an empty one only closes (here: nothing).
    juce::String calls;
    // Clicked before a callback is set: this must do nothing and leave no letter in calls.
    guide.primaryButton.onClick();
    guide.onPrimary = [&] { calls << "p"; };
    guide.onSecondary = [&] { calls << "s"; };
    guide.onBack = [&] { calls << "b"; };
    guide.backButton.onClick();
    guide.secondaryButton.onClick();
    // Clicked last although it was assigned first, so "bsp" proves that the order comes from the
    // clicks.
    guide.primaryButton.onClick();
    EXPECT_EQ (calls, "bsp");
}

TEST_F (AutoScreens, VerdictBoxEndsInsideTheBody)
{
    // Twelve repeated sentences wrap over several lines at each tested width, so the number of
    // lines changes as the dialog gets wider.
    juce::String longSummary;
    for (int i = 0; i < 12; ++i)
        longSummary << u ("좌우 도착 시간 차이가 0.42 ms로 커서 음상이 왼쪽으로 치우칩니다. ");

    // Every width of the dialog: a measurement at other widths than the
    // painted ones cuts the box off wherever both texts wrap differently.
    int checked = 0;
    for (const char* id : { "prep", "xover", "levelmatch", "timealign" })
        for (int width = 700; width <= 1100; ++width)
            for (int details : { 0, 3 })
                for (const auto& summary : { u ("좋습니다"), longSummary })
                {
                    AutoGuideContent guide (stepById (id), 0, 19, verdictOf (2, summary, details));
                    // bodyHeight takes the dialog's width, while layoutBody takes the body's,
                    // which is 12 px narrower. Both must wrap the text at the same width, or the
                    // height would not fit the layout.
                    const int height = guide.bodyHeight (width);
                    const auto layout = guide.layoutBody (width - 12, height);
                    // An empty box would satisfy the comparisons below without proving anything.
                    ASSERT_FALSE (layout.verdictBox.isEmpty());
                    EXPECT_LE (layout.verdictBox.getBottom(), (float) height) << id << " " << width << " " << details;
                    // The detail lines take 27 px each at the bottom of the box, 81 for three, and
                    // the summary must end above them. The arguments 0 and -1 ask for the bounds
                    // of all its glyphs.
                    EXPECT_LE (layout.summary.getBoundingBox (0, -1, true).getBottom(),
                               layout.verdictBox.getBottom() - 27.0f * (float) details)
                        << id << " " << width;
                    ++checked;
                }
    // 4 steps, 401 widths, 2 detail counts and 2 summaries make 6416 layouts; the limit notices a
    // loop that was cut short.
    EXPECT_GT (checked, 6000);

    // No verdict: no box and no room for one; a grey box for a summary alone,
    // 8 px less padding without detail lines.
    const auto& step = stepById ("noise");
    AutoGuideContent none (step, 3, 19, {});
    EXPECT_FALSE (none.hasVerdict());
    EXPECT_TRUE (none.layoutBody (1008, none.bodyHeight (1020)).verdictBox.isEmpty());

    // State 3 is also that of a fresh verdict, so it cannot decide whether there is a box: the
    // summary makes the difference.
    AutoGuideContent summaryOnly (step, 3, 19, verdictOf (3, u ("아직 판정할 것이 없습니다"), 0));
    AutoGuideContent withDetail (step, 3, 19, verdictOf (3, u ("아직 판정할 것이 없습니다"), 1));
    EXPECT_TRUE (summaryOnly.hasVerdict());
    // Width, height and summary are the same for both, so the heights differ only by what the
    // detail line adds: 27 px for the line and 8 of padding.
    const auto a = summaryOnly.layoutBody (1008, 2000).verdictBox;
    const auto b = withDetail.layoutBody (1008, 2000).verdictBox;
    EXPECT_EQ (b.getHeight() - a.getHeight(), 27.0f + 8.0f);
}

TEST_F (AutoScreens, GuidesRendered)
{
    // Step id, width, height and verdict state, where -1 stands for no verdict. The sizes are the
    // largest, a middle and the smallest one that sizeForUserArea gives in the test above.
    const std::tuple<const char*, int, int, int> cases[] = {
        { "xover", 1020, 860, -1 },      // figure, no verdict
        { "prep", 1020, 860, 1 },        // checklist verdict
        { "unitcheck", 940, 620, 2 },    // back button, red verdict
        { "levelmatch", 760, 500, 0 },   // smallest, scrolling
    };
    for (auto [id, w, h, state] : cases)
    {
        auto verdict = state < 0 ? AutoFlow::Verdict {}
                                 : verdictOf (state, u ("채널 4개의 레벨 차이가 1.5 dB 이내입니다. DSP에 아래 값을 넣으세요."), 3);
        AutoGuideContent guide (stepById (id), AutoFlow::indexOf (id), 19, verdict);
        // The size has to be set before the snapshot, because the areas looked up below come from
        // the layout it produces.
        guide.setSize (w, h);
        const auto image = guide.createComponentSnapshot (guide.getLocalBounds(), true, 1.0f);
        EXPECT_TRUE (ChartTest::writePng (image, "auto", juce::String ("guide_") + id + ".png"));

        // The header's step row in the accent colour and the title in white;
        // in the visible part of the body the step text, the figure when the
        // step has one and the verdict's summary in the state's colour; the
        // buttons usable.
        const auto background = juce::Colour (0xff07101a);
        EXPECT_FALSE (ChartTest::boundsOf (image, juce::Colour (0xff1592c8), { 22, 12, w - 44, 20 }, 30).isEmpty()) << id;
        EXPECT_FALSE (ChartTest::boundsOf (image, juce::Colour (0xffecf1f6), { 22, 32, w - 44, 28 }, 30).isEmpty()) << id;
        // The body can be taller than the viewport that scrolls it. Areas are therefore converted
        // to the guide's coordinates and cut to this view before their pixels are examined.
        const auto view = ChartTest::areaIn (guide, guide.viewport);
        // Uses the body's actual size, so the rectangles are those of the picture just taken.
        const auto layout = guide.layoutBody (guide.body.getWidth(), guide.body.getHeight());
        const auto text = ChartTest::areaIn (guide, guide.body, layout.text).getIntersection (view);
        EXPECT_TRUE (ChartTest::drawnInside (image, text, background, 0, 200)) << id;
        if (stepById (id).showFigure)
        {
            // Fatal if the figure lies completely outside the view, since the pixel checks below
            // need an area to look at.
            const auto figure = ChartTest::areaIn (guide, guide.body, layout.figure).getIntersection (view);
            ASSERT_FALSE (figure.isEmpty()) << id;
            // The figure fills its place with its own frame (0xff09131d), barely off the background.
            EXPECT_TRUE (ChartTest::drawnInside (image, figure, background, 0, figure.getWidth() * figure.getHeight() * 9 / 10, 1)) << id;
            // The first check would already pass with the frame's fill alone. This one leaves out
            // 8 px at each edge and measures against the fill colour, so the drawing itself must
            // span more than 70 % of the width.
            EXPECT_GT (ChartTest::inkBounds (image, figure.reduced (8), juce::Colour (0xff09131d), 24).getWidth(), figure.getWidth() * 7 / 10) << id;
        }
        EXPECT_EQ (layout.verdictBox.isEmpty(), state < 0) << id;
        const auto box = ChartTest::areaIn (guide, guide.body, layout.verdictBox.toNearestInt()).getIntersection (view);
        // On a small dialog the box can lie below the visible part, or there is no verdict; then
        // there are no pixels to compare.
        if (! box.isEmpty())
        {
            EXPECT_FALSE (ChartTest::boundsOf (image, verdictColour ((AutoFlow::Verdict::State) state), box.reduced (4), 10).isEmpty()) << id;
        }
        // The back button joins the list only when visible, as it is otherwise no child of the
        // guide and could not be reached.
        std::vector<UiTest::NamedControl> buttons { { "primary", &guide.primaryButton }, { "secondary", &guide.secondaryButton } };
        if (guide.backButton.isVisible())
            buttons.push_back ({ "back", &guide.backButton });
        // The names are joined into one string so that a failure prints which controls cannot be
        // reached.
        EXPECT_EQ (UiTest::unreachableControls (guide, buttons).joinIntoString ("\n"), "") << id;
    }
}

//==============================================================================
TEST_F (AutoScreens, StepListRowsDotsAndPick)
{
    // Starts at a value that is no row, so a callback that never ran is noticed.
    int picked = -1;
    // Only four states for nineteen steps: the rows without one must be drawn as not judged.
    auto viewport = AutoStepList::createContent (2, { 0, 1, 2, 3 }, [&] (int i) { picked = i; });
    EXPECT_EQ (viewport->getWidth(), 720);
    EXPECT_EQ (viewport->getHeight(), 760);
    auto* rows = viewport->getViewedComponent();
    ASSERT_NE (rows, nullptr);
    EXPECT_EQ (rows->getWidth(), 700);
    // 19 rows of 40 px plus 8 px above and below make 776, more than the viewport's 760, so the
    // list scrolls.
    EXPECT_EQ (rows->getHeight(), 776);
    ASSERT_EQ (rows->getNumChildComponents(), 19);

    const auto& steps = AutoFlow::steps();
    for (int i = 0; i < 19; ++i)
    {
        auto* row = dynamic_cast<juce::TextButton*> (rows->getChildComponent (i));
        ASSERT_NE (row, nullptr);
        auto expected = juce::String (i + 1) + ".  " + u (steps[(size_t) i].title);
        if (steps[(size_t) i].required)
            expected += u ("   (필수)");
        EXPECT_EQ (row->getButtonText(), expected);
        // Rows repeat every 40 px and are 34 high, which leaves a 6 px gap. The 30 px at the left
        // are kept free for the state dots.
        EXPECT_EQ (row->getBounds(), juce::Rectangle<int> (30, 8 + 40 * i, 658, 34));
        // The current step, index 2, has the accent colour at reduced opacity; the other rows keep
        // the normal button colour.
        EXPECT_EQ (row->findColour (juce::TextButton::buttonColourId),
                   i == 2 ? juce::Colour (0x471592c8) : juce::Colour (0xff132231));
    }
    // Spells one row out in full, so that the text is also checked without the expression that
    // built it above.
    EXPECT_EQ (dynamic_cast<juce::TextButton*> (rows->getChildComponent (2))->getButtonText(),
               u ("3.  기준 레벨 정하기   (필수)"));

    const auto image = ChartTest::render (*rows);
    // The first four colours follow the states 0 to 3; the fifth belongs to a row without a state.
    // The dots are sampled at x 15, the middle of the free strip, and at half of each 40 px row: 8
    // + 20 = 28 for the first.
    const juce::uint32 dots[] = { 0xff34d399, 0xfffbbf24, 0xfff87171, 0xff6f8094, 0xff6f8094 };
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE (ChartTest::near (image.getPixelAt (15, 28 + 40 * i), juce::Colour (dots[i]), 6)) << i;

    // The callback receives the row's index from 0, not the number shown in its text.
    dynamic_cast<juce::TextButton*> (rows->getChildComponent (5))->onClick();
    EXPECT_EQ (picked, 5);
    writePng (*viewport, "steplist.png");

    // Nothing highlighted for a current step outside the table; an empty
    // callback only closes.
    auto none = AutoStepList::createContent (19, {}, {});
    // 19 is one past the last index, so no row may take the highlight.
    for (auto* child : none->getViewedComponent()->getChildren())
        EXPECT_EQ (child->findColour (juce::TextButton::buttonColourId), juce::Colour (0xff132231));
    // Must return quietly, although no callback was given to call.
    dynamic_cast<juce::TextButton*> (none->getViewedComponent()->getChildComponent (0))->onClick();
}
