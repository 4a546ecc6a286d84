// Loading a large session leaves the message thread free: the file is read
// and checked on the loader's thread, the record is handed to the pages
// without a copy, the summary counts without one, and the time-alignment
// page's display curves and their traces are made on its curve thread. Once
// it is in, AUTO and the assistant look at its curves where the page keeps
// them, a new sweep sets only its own traces, and a new smoothing or phase
// mode makes the curves on the curve thread as a load does. What is checked
// is what the message thread does, not how long it takes (a busy machine
// stretches any time; bench/BenchSessionLoad.cpp times it).
//
// A file of its own: the blocks of a megabyte or more that the message thread
// and the other threads ask for are counted here.
#include <gtest/gtest.h>

#include "tests/session/SessionFixtures.h"
#include "tests/support/LargeSession.h"
#include "tests/support/FakeAudioDevice.h"
#include "tests/support/SweepCurves.h"
#include "tests/support/UiTestSupport.h"

#include "core/AudioEngine.h"
#include "guide/AssistantDrawer.h"
#include "guide/AutoJudge.h"
#include "pages/timing/SweepChart.h"
#include "pages/timing/SweepPanel.h"
#include "session/SessionFile.h"
#include "session/SessionPanel.h"
#include "shell/MainComponent.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace
{
using LargeSession::blocksOnMessageThread;
using LargeSession::onOtherThreads;

/** Six channels of the longest sweep at 96 kHz under the given ids, and
    their baseline, written to file and loaded through the session page;
    true once the time-alignment page has drawn their curves. */
bool loadLargeSession (MainComponent& main, const juce::File& file, const std::vector<const char*>& ids)
{
    return LargeSession::load (main, file, ids, -6.0f);
}

/** One sweep of channelId on the time-alignment page through a loop (what
    it plays comes back a block later), up to the result's analysis; true
    when the channel then has a result. */
bool sweepThroughALoop (SweepPanel& page, const juce::String& channelId)
{
    page.measureChannel (channelId);
    if (! page.isRunning())
        return false;
    constexpr int block = 512;
    std::vector<float> out0 (block), out1 (block), in (block, 0.0f);
    for (int i = 0; i < 4000 && page.isRunning(); ++i)
    {
        const float* ins[] { in.data() };
        float* outs[] { out0.data(), out1.data() };
        page.audioDeviceIOCallbackWithContext (ins, 1, outs, 2, block, {});
        in = out0;
    }
    return UiTest::pumpUntil ([&] { return ! page.isAnalysisPending(); }, 20000) && page.getResults().count (channelId) > 0;
}
} // namespace

TEST (LargeSessionLoad, ALargeSessionLoadsWithoutHoldingTheWindow)
{
    // Six channels of the longest sweep at 96 kHz, and their baseline (73 MB).
    SessionFixtures::ScratchDir dir;
    const auto file = dir.file ("large.vyr");
    juce::String error;
    ASSERT_TRUE (writeSessionFile (LargeSession::data(), file, error)) << error;

    auto main = std::make_unique<MainComponent>();
    main->showPanel ("session");
    auto* sweep = main->getSweep();
    UiTest::pump (50);

    bool done = false;
    const int onMessageThread = blocksOnMessageThread ([&] {
        main->getSession()->loadSessionFrom (file);
        done = UiTest::pumpUntil ([&] { return ! main->getSession()->isLoading() && ! sweep->hasPendingCurves(); }, 120000);
    });
    ASSERT_TRUE (done);

    // Everything arrived and is drawn.
    ASSERT_EQ (sweep->getResults().size(), 6u);
    for (auto& [id, r] : sweep->getResults())
    {
        EXPECT_EQ (r.displayMagDb.size(), 524289u) << id;
        EXPECT_EQ (r.displayPhaseDeg.size(), 524289u) << id;
    }
    for (auto* chart : { &sweep->getImpulseChart(), &sweep->getMagnitudeChart(), &sweep->getPhaseChart() })
        EXPECT_EQ (chart->getTraces().size(), 6u);
    EXPECT_TRUE (main->getSession()->summaryLabel.getText().contains (utf8 ("측정된 채널: 6개")));

    // The message thread made no block the size of a curve: it copied no
    // measurement (to hand over, to count, to tell which calibration the
    // delays hold) and made no display curve or chart trace of one. The
    // reader made the lists (two curves of each of 12 measurements) and the
    // curve thread the rest.
    EXPECT_EQ (onMessageThread, 0);
    EXPECT_GE (onOtherThreads.load(), 24);

    // The pages that keep curves of the results get a copy of those alone;
    // the report pictures look at the results where they are (only the
    // crossover-alignment page, brought up to date first, takes its copy).
    const std::pair<const char*, int> pages[] = { { "eq_recommend", 6 },   // a magnitude each
                                                  { "xoveralign", 12 } };  // a magnitude and a phase each
    for (auto [id, kept] : pages)
        EXPECT_LE (blocksOnMessageThread ([&, id = id] { main->showPanel (id); }), kept) << id;
    main->showPanel ("session");
    ReportCharts pictures;
    EXPECT_LE (blocksOnMessageThread ([&] { pictures = main->reportPictures(); }), 12);
    EXPECT_EQ (pictures.size(), 2u);
}

TEST (LargeSessionLoad, AutoAndTheAssistantLookAtTheCurvesWhereThePageKeepsThem)
{
    // Six switched-on catalogue channels with their levels: the AUTO
    // verdicts and the assistant's rules read their magnitudes.
    SessionFixtures::ScratchDir dir;
    auto main = std::make_unique<MainComponent>();
    ASSERT_TRUE (loadLargeSession (*main, dir.file ("large.vyr"), { "fl_tw", "fr_tw", "fl_mw", "fr_mw", "ce_tw", "sub_l" }));
    {
        const auto context = main->makeAutoContext();
        ASSERT_EQ (context.session.channels.size(), 6u);
        for (const auto& m : context.session.channels)
            EXPECT_FALSE (m.switchedOff) << m.id;
    }

    // The context copies no list, nor does opening the assistant. Every
    // step judged as advancing judges it copies nothing to look at: only
    // the per-unit target step's scoring makes each unit's curve aligned to
    // the target (its own work, one block a unit).
    EXPECT_EQ (blocksOnMessageThread ([&] { main->makeAutoContext(); }), 0);
    EXPECT_LE (blocksOnMessageThread ([&] {
                   for (const auto& step : AutoFlow::steps())
                       AutoFlow::judge (step, main->makeAutoContext());
               }),
               6);
    EXPECT_EQ (blocksOnMessageThread ([&] { main->getAssistant()->open(); }), 0);
    EXPECT_TRUE (main->getAssistant()->isOpen());
}

TEST (LargeSessionLoad, ANewSweepSetsOnlyItsOwnTraces)
{
    // What a sweep asks of the message thread (its analysis, its own lists
    // and traces) is the same with a large session loaded as without: the
    // other channels' traces are not set again.
    SessionFixtures::ScratchDir dir;
    auto main = std::make_unique<MainComponent>();
    ASSERT_TRUE (FakeAudioDeviceType::openIn (main->getEngine().deviceManager, 8));
    auto* sweep = main->getSweep();
    sweep->lengthChoice.setSelectedId (1, juce::sendNotificationSync);   // 0.5 s
    main->showPanel ("sweep");

    bool measured = false;
    const int alone = blocksOnMessageThread ([&] { measured = sweepThroughALoop (*sweep, "fl_tw"); });
    ASSERT_TRUE (measured);

    ASSERT_TRUE (loadLargeSession (*main, dir.file ("large.vyr"), { "c0", "c1", "c2", "c3", "c4", "c5" }));
    main->showPanel ("sweep");
    const int beside = blocksOnMessageThread ([&] { measured = sweepThroughALoop (*sweep, "fl_tw"); });
    ASSERT_TRUE (measured);
    EXPECT_LE (beside, alone);

    // The new result is drawn, the loaded ones still are.
    for (auto* chart : { &sweep->getImpulseChart(), &sweep->getMagnitudeChart(), &sweep->getPhaseChart() })
    {
        EXPECT_EQ (chart->getTraces().size(), 7u);
        EXPECT_EQ (chart->getTraces().count ("fl_tw"), 1u);
    }
    EXPECT_EQ (sweep->getMagnitudeChart().getTraces().at ("c3").y.size(), 524288u);
}

TEST (LargeSessionLoad, ANewSmoothingOrPhaseModeMakesTheCurvesOffTheMessageThread)
{
    SessionFixtures::ScratchDir dir;
    auto main = std::make_unique<MainComponent>();
    ASSERT_TRUE (loadLargeSession (*main, dir.file ("large.vyr"), { "c0", "c1", "c2", "c3", "c4", "c5" }));
    auto* sweep = main->getSweep();
    main->showPanel ("sweep");
    sweep->setView (3);

    struct Change
    {
        const char* what;
        juce::ComboBox& box;
        int item;
    };
    for (auto change : { Change { "1/3 octave", sweep->smoothingChoice, 4 }, Change { "original phase", sweep->phaseModeChoice, 2 },
                         Change { "no smoothing", sweep->smoothingChoice, 6 } })
    {
        SCOPED_TRACE (change.what);
        bool drawn = false;
        EXPECT_EQ (blocksOnMessageThread ([&] {
                       change.box.setSelectedId (change.item, juce::sendNotificationSync);
                       drawn = UiTest::pumpUntil ([&] { return ! sweep->hasPendingCurves(); }, 120000);
                   }),
                   0);
        ASSERT_TRUE (drawn);
        EXPECT_GE (onOtherThreads.load(), 6);   // at least a phase curve of each channel, made there

        // Every curve and trace is the one of the new setting.
        SweepTest::expectCurvesOfCurrentSetting (*sweep);
    }
}
