// With a large session loaded, the analyses that look at every channel's
// curve run off the message thread: the comparison of the compare page and
// AUTO's per-unit verdict. The message thread copies no curve for them (the
// time-alignment page lends them) and makes nothing of one; the page or the
// AUTO bar says "분석 중…" meanwhile with the controls that would race it
// disabled, and a result made from lists that changed meanwhile is made
// anew. What is checked is what the message thread does, not how long it
// takes (bench/BenchSessionLoad.cpp times it).
//
// A file of its own: the blocks of a megabyte or more that the message
// thread and the other threads ask for are counted here.
#include <gtest/gtest.h>

#include "tests/session/SessionFixtures.h"
#include "tests/support/LargeSession.h"
#include "tests/support/UiTestSupport.h"

#include "guide/AutoFlow.h"
#include "guide/AutoJudge.h"
#include "guide/AutoStatusBar.h"
#include "pages/timing/SweepPanel.h"
#include "pages/timing/XoverAlignChart.h"
#include "pages/timing/XoverAlignPanel.h"
#include "pages/verify/ComparePanel.h"
#include "session/SessionFile.h"
#include "session/SessionPanel.h"
#include "shell/MainComponent.h"
#include "widgets/SpectrumDisplay.h"

#include <atomic>
#include <thread>
#include <vector>

namespace
{
using LargeSession::blocksOnMessageThread;
using LargeSession::onOtherThreads;

juce::String u (const char* s) { return juce::String::fromUTF8 (s); }

/** Six switched-on catalogue channels of the longest sweep at 96 kHz, and
    their baseline (73 MB), loaded through the session page and drawn. */
bool loadLargeSession (MainComponent& main, const juce::File& file)
{
    return LargeSession::load (main, file, { "fl_tw", "fr_tw", "fl_mw", "fr_mw", "ce_tw", "sub_l" }, -6.0f);
}

/** The compare page's rows as the message thread would make them, from
    copies of the measurements (the reference for what the thread made). */
std::vector<ComparePanel::Row> rowsMadeHere (MainComponent& main)
{
    auto& compare = *main.getCompare();
    ComparePanel::LentTakes takes;
    takes.before = compare.beforeProvider();
    takes.after = compare.afterProvider();
    std::vector<float> f, dB;
    if (! compare.targetProvider (f, dB))
        f.clear(), dB.clear();
    return *ComparePanel::makeRows (takes, f, dB);
}
} // namespace

TEST (LargeSessionAnalyses, TheComparePageComparesOffTheMessageThread)
{
    SessionFixtures::ScratchDir dir;
    auto main = std::make_unique<MainComponent>();
    ASSERT_TRUE (loadLargeSession (*main, dir.file ("large.vyr")));
    auto& compare = *main->getCompare();

    // Shown: it says it works, its box and button wait; then every channel
    // is compared as the message thread would compare it.
    bool done = false;
    EXPECT_EQ (blocksOnMessageThread ([&] {
                   main->showPanel ("compare");
                   EXPECT_TRUE (compare.isAnalysing());
                   EXPECT_EQ (compare.statusLabel.getText(), u ("분석 중…"));
                   EXPECT_FALSE (compare.channelBox.isEnabled());
                   EXPECT_FALSE (compare.setBeforeButton.isEnabled());
                   done = UiTest::pumpUntil ([&] { return ! compare.isAnalysing(); }, 60000);
               }),
               0);
    ASSERT_TRUE (done);
    EXPECT_GE (onOtherThreads.load(), 12);   // each magnitude copied where it is compared
    EXPECT_TRUE (compare.channelBox.isEnabled());
    EXPECT_TRUE (compare.setBeforeButton.isEnabled());
    EXPECT_TRUE (compare.statusLabel.getText().startsWith (u ("6개 채널 비교 가능")));
    const auto reference = rowsMadeHere (*main);
    ASSERT_EQ (compare.getRows().size(), reference.size());
    for (size_t k = 0; k < reference.size(); ++k)
    {
        const auto& r = compare.getRows()[k];
        EXPECT_EQ (r.id, reference[k].id);
        EXPECT_TRUE (r.hasBefore && r.hasAfter) << r.id;
        EXPECT_EQ (r.beforeDb, reference[k].beforeDb) << r.id;
        EXPECT_EQ (r.afterDb, reference[k].afterDb) << r.id;
        EXPECT_EQ (r.afterErrorDb, reference[k].afterErrorDb) << r.id;
    }
    EXPECT_EQ (compare.getChart().traces[0].values, reference[0].beforeDb);
    EXPECT_EQ (compare.getChart().traces[1].values, reference[0].afterDb);

    // Left while it works: nothing comes in later; shown again it compares
    // anew.
    main->showPanel ("compare");
    main->showPanel ("sweep");
    EXPECT_FALSE (compare.isAnalysing());
    EXPECT_TRUE (compare.channelBox.isEnabled());
    main->showPanel ("compare");
    ASSERT_TRUE (compare.isAnalysing());

    // The lists compared change under it (a new "before"): what was made
    // of the old ones is dropped and the page compares the new ones.
    main->getSweep()->captureBaseline();
    ASSERT_TRUE (UiTest::pumpUntil ([&] { return ! compare.isAnalysing(); }, 60000));
    ASSERT_EQ (compare.getRows().size(), 6u);
    EXPECT_EQ (compare.getRows()[0].beforeDb, rowsMadeHere (*main)[0].beforeDb);
}

TEST (LargeSessionAnalyses, AutosPerUnitVerdictIsJudgedOffTheMessageThread)
{
    SessionFixtures::ScratchDir dir;
    auto main = std::make_unique<MainComponent>();
    ASSERT_TRUE (loadLargeSession (*main, dir.file ("large.vyr")));
    const int step = AutoFlow::indexOf ("chtarget");
    ASSERT_GE (step, 0);
    const auto expected = AutoFlow::judge (AutoFlow::steps()[(size_t) step], main->makeAutoContext());
    ASSERT_NE (expected.state, AutoFlow::Verdict::notJudged);

    main->startAutoMode (step);
    auto& bar = *main->getAutoBar();
    bool done = false;
    EXPECT_EQ (blocksOnMessageThread ([&] {
                   bar.nextButton.onClick();
                   EXPECT_TRUE (main->isJudgingAutoStep());
                   EXPECT_EQ (bar.nextButton.getButtonText(), u ("분석 중…"));
                   for (auto* b : { &bar.nextButton, &bar.prevButton, &bar.guideButton, &bar.stepListButton })
                       EXPECT_FALSE (b->isEnabled());
                   EXPECT_TRUE (bar.quitButton.isEnabled());
                   done = UiTest::pumpUntil ([&] { return ! main->isJudgingAutoStep(); }, 60000);
               }),
               0);
    ASSERT_TRUE (done);
    EXPECT_GE (onOtherThreads.load(), 6);   // each unit's magnitude copied where it is scored

    // The verdict is the one the message thread would give.
    EXPECT_EQ (main->getAutoStates()[(size_t) step], (int) expected.state);
    EXPECT_EQ (bar.getState(), (int) expected.state);
    EXPECT_EQ (bar.nextButton.getButtonText(), u ("확인하고 다음 ▶"));
    EXPECT_TRUE (bar.nextButton.isEnabled() && bar.guideButton.isEnabled() && bar.prevButton.isEnabled());

    // Leaving AUTO while the step is judged: nothing comes in later.
    main->goToAutoStep (step);
    bar.nextButton.onClick();
    ASSERT_TRUE (main->isJudgingAutoStep());
    bar.quitButton.onClick();
    EXPECT_FALSE (main->isJudgingAutoStep());
    EXPECT_FALSE (main->isAutoMode());
    UiTest::pump (1500);
    EXPECT_FALSE (main->isAutoMode());
}

TEST (LargeSessionAnalyses, TheCrossoverAlignmentTakesTheCurvesOfTheTwoChannelsItSums)
{
    SessionFixtures::ScratchDir dir;
    auto main = std::make_unique<MainComponent>();
    ASSERT_TRUE (loadLargeSession (*main, dir.file ("large.vyr")));
    auto& page = *main->getXoverAlign();

    // Shown (as the report's picture of it brings it up to date): a
    // magnitude and a phase of A and of B, none of the other four channels.
    EXPECT_LE (blocksOnMessageThread ([&] { main->showPanel ("xoveralign"); }), 4);
    EXPECT_EQ (page.getChannelA().getNumItems(), 6);
    EXPECT_LE (blocksOnMessageThread ([&] { page.refreshMeasurements(); }), 4);

    // Another B: its two curves alone.
    page.getChannelB().setSelectedItemIndex (4, juce::sendNotificationSync);
    EXPECT_LE (blocksOnMessageThread ([&] { page.getChannelB().setSelectedItemIndex (5, juce::sendNotificationSync); }), 2);
    const auto summed = page.getResultLabel().getText();
    EXPECT_TRUE (summed.isNotEmpty());

    // What it shows is what the page shows given every channel's curves.
    XoverAlignPanel whole;
    whole.measuredProvider = [&]
    {
        std::vector<XoverAlignPanel::Measured> list;
        for (auto& m : main->getSweep()->exportResults (SweepPanel::magnitude | SweepPanel::phase))
            list.push_back (XoverAlignPanel::measuredFrom (std::move (m), false));
        return list;
    };
    whole.refreshMeasurements();
    whole.getChannelB().setSelectedItemIndex (5, juce::sendNotificationSync);
    EXPECT_EQ (whole.getResultLabel().getText(), summed);
    ASSERT_EQ (whole.getChart().getTraces().size(), page.getChart().getTraces().size());
    for (size_t i = 0; i < whole.getChart().getTraces().size(); ++i)
        EXPECT_EQ (whole.getChart().getTraces()[i].valueDb, page.getChart().getTraces()[i].valueDb) << i;
}
