#include <gtest/gtest.h>

#include "shell/FlowBar.h"
#include "shell/StageRail.h"
#include "shell/StageTable.h"
#include "shell/TopBar.h"
#include "widgets/VYRLookAndFeel.h"

#include "tests/support/UiTestSupport.h"

namespace
{
    using R = juce::Rectangle<int>;

    struct Collector
    {
        std::vector<int> stages;
        int autos = 0;
    };
}

//==============================================================================
TEST (StageRail, LayoutForTheMainWindowHeights)
{
    // Rail height = window height − 64. Item height (H − 174) / 9 clamped to 50 … 66;
    // stages 0 … 5 from y 96 with pitch c + 6; stage 7 at H − c − 14, stage 6 and AUTO above it.
    struct Case { int window; int c; int y0; int y7, y6, yAuto; };
    const Case cases[] = {
        {  700, 51, 96,  571,  514,  457 }, // (636 − 174) / 9 = 51
        {  836, 66, 96,  692,  620,  548 }, // 598 / 9 = 66
        {  900, 66, 96,  756,  684,  612 }, // 662 / 9 = 73 → 66
        { 2160, 66, 96, 2016, 1944, 1872 },
        {  680, 50, 96,  552,  496,  440 }, // (616 − 174) / 9 = 49 → 50
    };

    for (auto& k : cases)
    {
        const int H = k.window - 64;
        EXPECT_EQ (StageRail::itemHeight (H), k.c) << k.window;

        const auto items = StageRail::layoutItems (100, H);
        ASSERT_EQ (items.size(), 9u);

        const int order[] = { 0, 1, 2, 3, 4, 5, 7, 6, -1 };

        for (size_t i = 0; i < 9; ++i)
            EXPECT_EQ (items[i].stage, order[i]);

        for (int s = 0; s < 6; ++s)
            EXPECT_EQ (items[(size_t) s].bounds, R (8, k.y0 + s * (k.c + 6), 84, k.c)) << k.window << " stage " << s;

        EXPECT_EQ (items[6].bounds, R (8, k.y7, 84, k.c)) << k.window;
        EXPECT_EQ (items[7].bounds, R (8, k.y6, 84, k.c)) << k.window;
        EXPECT_EQ (items[8].bounds, R (8, k.yAuto, 84, k.c)) << k.window;
    }

    EXPECT_EQ (StageRail::itemHeight (0), 50);
    EXPECT_EQ (StageRail::itemHeight (-500), 50);
}

TEST (StageRail, ClicksReportStagesAndAuto)
{
    StageRail rail;
    rail.setSize (100, 836);

    Collector got;

    // No callbacks set: clicks do nothing.
    rail.mouseDown (UiTest::mouseAt (rail, { 50, 100 }));
    rail.mouseDown (UiTest::mouseAt (rail, { 50, 620 }));

    rail.onStage = [&] (int s) { got.stages.push_back (s); };
    rail.onAuto = [&] { ++got.autos; };

    rail.mouseDown (UiTest::mouseAt (rail, { 50, 100 }));  // stage 0
    rail.mouseDown (UiTest::mouseAt (rail, { 50, 165 }));  // gap between 0 (96…161) and 1 (168…)
    rail.mouseDown (UiTest::mouseAt (rail, { 50, 40 }));   // logo
    rail.mouseDown (UiTest::mouseAt (rail, { 8, 168 }));   // stage 1, top-left corner inside
    rail.mouseDown (UiTest::mouseAt (rail, { 92, 168 }));  // right edge is outside
    rail.mouseDown (UiTest::mouseAt (rail, { 50, 700 }));  // stage 6
    rail.mouseDown (UiTest::mouseAt (rail, { 50, 800 }));  // stage 7
    rail.mouseDown (UiTest::mouseAt (rail, { 50, 620 }));  // AUTO
    rail.mouseDown (UiTest::mouseAt (rail, { 50, 100 }));  // the current stage still reports

    EXPECT_EQ (got.stages, (std::vector<int> { 0, 1, 6, 7, 0 }));
    EXPECT_EQ (got.autos, 1);
}

TEST (StageRail, HoverAndStateChanges)
{
    StageRail rail;
    rail.setSize (100, 836);

    rail.mouseMove (UiTest::mouseAt (rail, { 50, 100 }));
    EXPECT_EQ (rail.getHoverItem(), 0);
    rail.mouseMove (UiTest::mouseAt (rail, { 50, 620 }));
    EXPECT_EQ (rail.getHoverItem(), 8); // AUTO is last in the list
    rail.mouseExit (UiTest::mouseAt (rail, { 0, 0 }));
    EXPECT_EQ (rail.getHoverItem(), -1);

    rail.setStage (3);
    EXPECT_EQ (rail.getStage(), 3);
    rail.setDone ({ true, false });
    EXPECT_EQ (rail.getDone().size(), 2u);
}

//==============================================================================
namespace
{
    std::vector<int> kindsOf (const std::vector<TopBar::Item>& items)
    {
        std::vector<int> k;
        for (auto& i : items) k.push_back (i.kind);
        return k;
    }
}

TEST (TopBar, NoItemsOutsideTheTable)
{
    EXPECT_TRUE (TopBar::layoutItems (1340, {}).empty());
    EXPECT_TRUE (TopBar::layoutItems (1340, { -1, 0, 0 }).empty());
    EXPECT_TRUE (TopBar::layoutItems (1340, { 8, 0, 0 }).empty());

    TopBar bar;
    bar.setSize (1340, 80);
    int clicks = 0;
    bar.onHelp = [&] { ++clicks; };
    bar.onAssistant = [&] { ++clicks; };
    bar.mouseDown (UiTest::mouseAt (bar, { 1340 - 44, 40 })); // where "?" would be
    EXPECT_EQ (clicks, 0);
    EXPECT_TRUE (bar.layoutChips().empty());
}

TEST (TopBar, TabsOfAStageWithSeveralGroups)
{
    VYRLookAndFeel lf;
    const int W = 1340;
    const auto items = TopBar::layoutItems (W, findPage ("liveeq")); // stage 3, group 1 "EQ", page 1

    // Three group tabs, two page tabs ("EQ" holds two pages), help, assistant.
    ASSERT_EQ (kindsOf (items), (std::vector<int> { 0, 0, 0, 1, 1, 3, 2 }));

    for (int j = 0; j < 3; ++j) EXPECT_EQ (items[(size_t) j].index, j);
    for (int k = 0; k < 2; ++k) EXPECT_EQ (items[(size_t) (3 + k)].index, k);

    // "EQ" in bold 24 is narrower than 150, so the tabs start at 150 + 51.
    EXPECT_EQ (items[0].bounds.getX(), 201);

    for (auto& it : items)
        if (it.kind <= 1)
        {
            EXPECT_EQ (it.bounds.getY(), 23);
            EXPECT_EQ (it.bounds.getHeight(), 34);
        }

    // Tabs follow one another with 3 px gaps (±1 for rounding); the page tabs
    // start a further 17 px on.
    for (size_t i = 1; i < 5; ++i)
    {
        const int gap = items[i].bounds.getX() - items[i - 1].bounds.getRight();
        EXPECT_NEAR (gap, i == 3 ? 20 : 3, 1) << i;
    }

    // A tab is its text in plain 15 plus 36 (group) or 28 (page).
    const float eq = juce::Font (15.0f).getStringWidthFloat ("EQ");
    EXPECT_EQ (items[1].bounds.getWidth(), juce::roundToInt (eq + 36.0f));
    const float auto1 = juce::Font (15.0f).getStringWidthFloat (juce::String::fromUTF8 ("자동 추천"));
    EXPECT_EQ (items[3].bounds.getWidth(), juce::roundToInt (auto1 + 28.0f));

    // Help and assistant buttons hang off the right edge.
    EXPECT_EQ (items[5].bounds, R (W - 64, 20, 40, 40));
    EXPECT_EQ (items[6].bounds.getRight(), W - 76);
    EXPECT_EQ (items[6].bounds.getY(), 20);
    EXPECT_EQ (items[6].bounds.getHeight(), 40);
    const int a = (int) juce::Font (15.0f, juce::Font::bold).getStringWidthFloat (juce::String::fromUTF8 (TopBar::assistantLabel())) + 40;
    EXPECT_EQ (items[6].bounds.getWidth(), a);

    // A stage of one-page groups shows no page tabs.
    EXPECT_EQ (kindsOf (TopBar::layoutItems (W, findPage ("session"))), (std::vector<int> { 0, 3, 2 }));
    EXPECT_EQ (kindsOf (TopBar::layoutItems (W, findPage ("acoustics"))), (std::vector<int> { 0, 0, 0, 0, 3, 2 }));

    // Group −1 lays out like group 0 (its title and its page tabs).
    const auto minusOne = TopBar::layoutItems (W, { 3, -1, -1 });
    const auto zero = TopBar::layoutItems (W, { 3, 0, 0 });
    ASSERT_EQ (minusOne.size(), zero.size());
    EXPECT_EQ (kindsOf (minusOne), (std::vector<int> { 0, 0, 0, 1, 1, 1, 3, 2 }));

    for (size_t i = 0; i < zero.size(); ++i)
        EXPECT_EQ (minusOne[i].bounds, zero[i].bounds);
}

TEST (TopBar, ClicksAndStateChanges)
{
    VYRLookAndFeel lf;
    TopBar bar;
    bar.setSize (1340, 80);
    bar.setLocation (findPage ("thd")); // stage 4, group 2, page 1

    std::vector<std::pair<char, int>> got;
    bar.onGroup = [&] (int i) { got.push_back ({ 'g', i }); };
    bar.onPage = [&] (int i) { got.push_back ({ 'p', i }); };
    bar.onAssistant = [&] { got.push_back ({ 'a', 0 }); };
    bar.onHelp = [&] { got.push_back ({ 'h', 0 }); };

    for (auto& it : bar.layoutItems())
        bar.mouseDown (UiTest::mouseAt (bar, it.bounds.getCentre()));

    bar.mouseDown (UiTest::mouseAt (bar, { 30, 40 })); // the title: nothing

    const std::vector<std::pair<char, int>> expected {
        { 'g', 0 }, { 'g', 1 }, { 'g', 2 }, { 'g', 3 }, { 'p', 0 }, { 'p', 1 }, { 'h', 0 }, { 'a', 0 } };
    EXPECT_EQ (got, expected);

    // Chips: without a badge only the calibration chip; with one the badge sits right of it.
    bar.setMicCalibration (false, {});
    auto chips = bar.layoutChips();
    ASSERT_EQ (chips.size(), 1u);
    EXPECT_EQ (chips[0].text, juce::String::fromUTF8 ("마이크 보정 없음"));
    EXPECT_EQ (chips[0].dot.getARGB(), 0xffff9f43u);

    const int assistantX = bar.layoutItems().back().bounds.getX();
    EXPECT_FLOAT_EQ (chips[0].bounds.getRight(), (float) assistantX - 10.0f);

    bar.setModeBadge ("AUTO 3/19");
    bar.setMicCalibration (true, {});
    chips = bar.layoutChips();
    ASSERT_EQ (chips.size(), 2u);
    EXPECT_EQ (chips[0].text, "AUTO 3/19");
    EXPECT_EQ (chips[0].dot.getARGB(), 0xff4fd1ffu);
    EXPECT_EQ (chips[1].text, juce::String::fromUTF8 (" 보정 적용")); // empty name keeps the blank
    EXPECT_EQ (chips[1].dot.getARGB(), 0xff3ddc97u);
    EXPECT_FLOAT_EQ (chips[1].bounds.getRight(), chips[0].bounds.getX() - 10.0f);
    EXPECT_FLOAT_EQ (chips[0].bounds.getWidth(),
                     (float) (int) juce::Font (13.5f).getStringWidthFloat ("AUTO 3/19") + 40.0f);
    EXPECT_EQ (chips[0].bounds.getY(), 22.0f);
    EXPECT_EQ (chips[0].bounds.getHeight(), 36.0f);
}

TEST (TopBar, NothingIsCoveredAtAnyWindowSizeTheAppAllows)
{
    // Every page of the table, at the narrowest top bar (a 1100 px window less
    // the 100 px rail) and wider, with and without the AUTO badge, with the
    // short and a long calibration chip: no tab, button or chip overlaps
    // another, every tab keeps room for its click, and a click on a tab's
    // centre lands on that tab.
    VYRLookAndFeel lf;
    int shrunk = 0, compressed = 0;
    for (int W : { 1000, 1074, 1184, 1340, 1800 })
        for (int s = 0; s < (int) stageTable().size(); ++s)
            for (int gi = 0; gi < (int) stageTable()[(size_t) s].groups.size(); ++gi)
                for (const char* badge : { "", "AUTO 19/19" })
                    for (bool calibrated : { false, true })
                    {
                        SCOPED_TRACE (testing::Message() << "width " << W << ", stage " << s << ", group " << gi
                                                         << ", badge '" << badge << "', calibrated " << calibrated);
                        TopBar bar;
                        bar.setSize (W, 80);
                        bar.setLocation ({ s, gi, 0 });
                        bar.setModeBadge (badge);
                        bar.setMicCalibration (calibrated, "UMIK-1 7103946");

                        const auto items = bar.layoutItems();
                        const auto chips = bar.layoutChips();
                        ASSERT_FALSE (items.empty());
                        ASSERT_EQ (chips.size(), badge[0] != 0 ? 2u : 1u);

                        for (size_t i = 0; i < items.size(); ++i)
                        {
                            const auto& a = items[i].bounds;
                            EXPECT_GE (a.getX(), 0);
                            EXPECT_LE (a.getRight(), W);
                            if (items[i].kind <= TopBar::pageTab)
                            {
                                EXPECT_GE (a.getWidth(), 24);
                                EXPECT_EQ (bar.itemAt (a.getCentre()), (int) i);
                            }
                            for (size_t j = i + 1; j < items.size(); ++j)
                                EXPECT_FALSE (a.intersects (items[j].bounds)) << i << " and " << j;
                            for (const auto& chip : chips)
                                EXPECT_FALSE (a.toFloat().intersects (chip.bounds)) << "item " << i << " and chip " << chip.text;
                        }
                        if (chips.size() == 2)
                        {
                            EXPECT_FALSE (chips[0].bounds.intersects (chips[1].bounds));
                        }

                        shrunk += chips[0].bounds.getWidth() <= TopBar::chipDotWidth ? 1 : 0;
                        compressed += items[0].bounds.getX() < 201 ? 1 : 0;
                    }
    // The narrow cases did need the shrinking, and the wide ones did not.
    EXPECT_GT (shrunk, 0);
    EXPECT_GT (compressed, 0);

    TopBar wide;
    wide.setSize (1800, 80);
    wide.setLocation (findPage ("thd"));
    wide.setModeBadge ("AUTO 3/19");
    for (const auto& chip : wide.layoutChips())
        EXPECT_GT (chip.bounds.getWidth(), TopBar::chipDotWidth);
}

//==============================================================================
TEST (FlowBar, CellGeometryAndClickMapping)
{
    // W = 1340: c = (1340 − 98) / 6 = 207, cells at 24 + i · 217.
    const float xs[] = { 24, 241, 458, 675, 892, 1109 };

    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (FlowBar::cellBounds (1340, 50, i), juce::Rectangle<float> (xs[i], 8.0f, 207.0f, 34.0f)) << i;

    // Click pitch (1340 − 48) / 6 = 215; cells divide 24 … 1314 and include the drawn gaps.
    struct Click { int x; int stage; };
    const Click clicks[] = {
        { 235, 0 }, { 239, 1 }, { 24, 0 }, { 238, 0 }, { 1313, 5 }, { 1314, -1 }, { 1339, -1 },
        { 20, 0 },     // left of 24 within one pitch: the division truncates toward zero
        { -190, 0 }, { -191, -1 }, { -400, -1 },
    };

    for (auto& c : clicks)
        EXPECT_EQ (FlowBar::stageAt (1340, c.x), c.stage) << c.x;

    // A bar too narrow for a pitch still maps (pitch at least 1).
    EXPECT_EQ (FlowBar::stageAt (30, 26), 2);

    FlowBar bar;
    bar.setSize (1340, 50);
    std::vector<int> got;
    bar.mouseDown (UiTest::mouseAt (bar, { 300, 25 })); // no callback: nothing
    bar.onStage = [&] (int s) { got.push_back (s); };

    for (auto& c : clicks)
        if (c.x >= 0)
            bar.mouseDown (UiTest::mouseAt (bar, { c.x, 25 }));

    EXPECT_EQ (got, (std::vector<int> { 0, 1, 0, 0, 5, 0 }));
}

TEST (FlowBar, ProgressAnimatesOrJumps)
{
    FlowBar bar;
    bar.setSize (1340, 50);

    bar.setProgress ({ 1.0f, 0.5f }, 2);
    EXPECT_EQ (bar.getStage(), 2);
    EXPECT_EQ (bar.getProgress (0).target, 1.0f);
    EXPECT_EQ (bar.getProgress (2).target, 0.0f); // missing entries count as 0
    EXPECT_EQ (bar.getProgress (0).current, 0.0f);

    // One 60 Hz step with the 0.35 s time constant:
    // 1 − e^(−(1/60)/0.35) = 0.046503045 (python3).
    EXPECT_TRUE (bar.step (1.0 / 60.0));
    EXPECT_NEAR (bar.getProgress (0).current, 0.0465030f, 1e-6f);
    EXPECT_NEAR (bar.getProgress (1).current, 0.0232515f, 1e-6f);

    int steps = 0;
    while (bar.step (1.0 / 60.0))
        ASSERT_LT (++steps, 2000);

    EXPECT_EQ (bar.getProgress (0).current, 1.0f);
    EXPECT_EQ (bar.getProgress (1).current, 0.5f);

    // With animations off the fills change at once.
    Motion::animationsEnabled = false;
    bar.setProgress ({ 0.25f, 0, 0, 0, 0, 1.0f }, -1);
    Motion::animationsEnabled = true;
    EXPECT_EQ (bar.getProgress (0).current, 0.25f);
    EXPECT_EQ (bar.getProgress (5).current, 1.0f);
    EXPECT_EQ (bar.getStage(), -1);

    EXPECT_EQ (FlowBar::cellText (0, false), juce::String::fromUTF8 ("1. 준비"));
    EXPECT_EQ (FlowBar::cellText (5, true), juce::String::fromUTF8 ("6. 리포트 ✓"));
}
