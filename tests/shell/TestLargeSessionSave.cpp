// Saving a large session, and writing its reports, leaves the message thread
// free: the button collects the record without the measurements' lists (the
// reports show none of them; a save has them copied on its writer's thread),
// and the file is encoded and written there. Quitting while a save runs ends
// with the old file whole or the new one complete. What is checked is what
// the message thread does, not how long it takes (bench/BenchSessionWrite.cpp
// times it).
//
// A file of its own: the blocks of a megabyte or more that the message thread
// asks for are counted here.
#include <gtest/gtest.h>

#include "tests/session/SessionFixtures.h"
#include "tests/support/LargeSession.h"
#include "tests/support/UiTestSupport.h"

#include "pages/timing/SweepPanel.h"
#include "session/SessionFile.h"
#include "session/SessionPanel.h"
#include "shell/MainComponent.h"

#include <atomic>
#include <thread>
#include <vector>

namespace
{
using LargeSession::blocksOnMessageThread;
using LargeSession::onOtherThreads;

using Flow = SessionPanel::Flow;

/** Six channels of the longest sweep at 96 kHz and their baseline (73 MB),
    loaded through the session page; true once they are in and drawn. */
bool loadLargeSession (MainComponent& main, const juce::File& file)
{
    return LargeSession::load (main, file);
}

/** What pressing the flow's button and choosing file does, up to the
    outcome shown. */
bool writeAsTheUserDoes (SessionPanel& page, Flow flow, const juce::File& file)
{
    page.writeInBackground (flow, file, page.collectFor (flow));
    return UiTest::pumpUntil ([&] { return ! page.isWriting(); }, 120000);
}
} // namespace

TEST (LargeSessionSave, SavingAndReportsOfALargeSessionLeaveTheMessageThreadFree)
{
    SessionFixtures::ScratchDir dir;
    auto main = std::make_unique<MainComponent>();
    ASSERT_TRUE (loadLargeSession (*main, dir.file ("large.vyr")));
    auto* page = main->getSession();
    page->openFile = [] (const juce::File&) {};

    // The save: not one block of a curve's size on the message thread, from
    // the press to the outcome shown; the writer's thread copied the twelve
    // measurements' lists (three each) and encoded them.
    const auto saved = dir.file ("saved.vyr");
    EXPECT_EQ (blocksOnMessageThread ([&] { ASSERT_TRUE (writeAsTheUserDoes (*page, Flow::save, saved)); }), 0);
    EXPECT_GE (onOtherThreads.load(), 24);
    EXPECT_EQ (page->statusLabel.getText(), utf8 ("저장했습니다: ") + saved.getFullPathName());

    Session::Data back;
    juce::String error;
    ASSERT_TRUE (readSessionFile (back, saved, error)) << error;
    ASSERT_EQ (back.channels.size(), 6u);
    ASSERT_EQ (back.baseline.size(), 6u);
    const auto& results = main->getSweep()->getResults();
    for (const auto& m : back.channels)
    {
        const auto& r = results.at (m.id);
        EXPECT_EQ (m.magDb, r.magDb) << m.id;
        EXPECT_EQ (m.phaseDeg, r.phaseDeg) << m.id;
        EXPECT_EQ (m.ir, r.ir) << m.id;
    }
    const auto baseline = main->getSweep()->getBaseline();
    for (size_t i = 0; i < baseline.size(); ++i)
        EXPECT_EQ (back.baseline[i].magDb, baseline[i].magDb) << baseline[i].id;

    // The table copies nothing; the reports copy no measurement either: what
    // the message thread makes for them is their pictures alone.
    EXPECT_EQ (blocksOnMessageThread ([&] { ASSERT_TRUE (writeAsTheUserDoes (*page, Flow::csv, dir.file ("t.csv"))); }), 0);
    ReportCharts pictures;
    const int forPictures = blocksOnMessageThread ([&] { pictures = main->reportPictures(); });
    for (auto [flow, name] : { std::pair { Flow::pdf, "r.pdf" }, std::pair { Flow::html, "r.html" } })
    {
        EXPECT_LE (blocksOnMessageThread ([&, flow = flow, name = name] {
                       ASSERT_TRUE (writeAsTheUserDoes (*page, flow, dir.file (name)));
                   }),
                   forPictures)
            << name;
        EXPECT_TRUE (dir.file (name).existsAsFile()) << name;
    }
}

TEST (LargeSessionSave, AMeasurementChangedAfterThePressIsNotSavedHalfAndHalf)
{
    // The lists are copied as they were when the button was pressed, or not
    // at all: a session loaded in between leaves the file unwritten and says so.
    SessionFixtures::ScratchDir dir;
    auto main = std::make_unique<MainComponent>();
    ASSERT_TRUE (loadLargeSession (*main, dir.file ("large.vyr")));
    auto* page = main->getSession();

    auto collected = page->collectFor (Flow::save);
    std::vector<ChannelMeasurement> replaced { SessionFixtures::channel ("x0", "x0", 0, 1.0f) };
    main->getSweep()->restoreResults (replaced);
    page->writeInBackground (Flow::save, dir.file ("changed.vyr"), std::move (collected));
    ASSERT_TRUE (UiTest::pumpUntil ([&] { return ! page->isWriting(); }, 60000));
    EXPECT_FALSE (dir.file ("changed.vyr").exists());
    EXPECT_EQ (page->statusLabel.getText(), utf8 ("저장 단추를 누른 뒤에 측정 결과가 바뀌어 저장하지 않았습니다. 다시 저장하세요."));
}

TEST (LargeSessionSave, QuittingDuringASaveLeavesTheOldFileWholeOrTheNewOneComplete)
{
    SessionFixtures::ScratchDir dir;
    const auto target = dir.file ("kept.vyr");
    {
        Session::Data old;
        old.title = "old";
        old.channels.push_back (SessionFixtures::channel ("o", "o", 0, 1.0f));
        juce::String error;
        ASSERT_TRUE (writeSessionFile (old, target, error)) << error;
    }

    // Closed at moments of the save: at once, while the lists are copied or
    // encoded, and while the file is written.
    for (int quitAfterMs : { 0, 40, 400 })
    {
        SCOPED_TRACE (quitAfterMs);
        auto main = std::make_unique<MainComponent>();
        ASSERT_TRUE (loadLargeSession (*main, dir.file ("large.vyr")));
        auto* page = main->getSession();
        page->writeInBackground (Flow::save, target, page->collectFor (Flow::save));
        ASSERT_TRUE (page->isWriting());
        std::this_thread::sleep_for (std::chrono::milliseconds (quitAfterMs));

        // As the application quits: its window goes, then its shut-down
        // waits for the write before the framework goes.
        main.reset();
        ASSERT_TRUE (BackgroundWriter::waitForWrites (BackgroundWriter::shutdownWaitMs));
        UiTest::pump (20);   // a posted outcome finds no page

        Session::Data back;
        juce::String error;
        ASSERT_TRUE (readSessionFile (back, target, error)) << error;
        if (back.title == "old")
            EXPECT_EQ (back.channels.size(), 1u);
        else
            EXPECT_EQ (back.channels.size(), 6u);

        // Nothing of the write is left beside the file.
        EXPECT_EQ (dir.dir.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 2);
    }
}
