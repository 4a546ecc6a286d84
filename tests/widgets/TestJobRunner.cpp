#include <gtest/gtest.h>

#include "session/BackgroundWriter.h"
#include "session/SessionLoader.h"
#include "tests/support/UiTestSupport.h"
#include "widgets/BackgroundJob.h"
#include "widgets/JobRunner.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace
{
/** Work the test lets go of: it runs until released (or, when it heeds its
    stop flag, until asked to stop), then notes that it ended. */
struct Gate
{
    std::atomic<bool> open { false }, started { false }, ended { false }, sawStop { false };

    template <typename Result>
    Result pass (const std::atomic<bool>& stop, bool heedsStop, Result result)
    {
        started = true;
        while (! open.load() && ! (heedsStop && stop.load()))
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        sawStop = stop.load();
        ended = true;
        return result;
    }
};

/** A gate that opens by itself after ms, on a thread of its own. */
void openAfter (const std::shared_ptr<Gate>& gate, int ms)
{
    std::thread ([gate, ms] {
        std::this_thread::sleep_for (std::chrono::milliseconds (ms));
        gate->open = true;
    }).detach();
}
} // namespace

TEST (JobRunner, ASecondStartIsRefusedOrLeavesTheOldJobBehindAndALeftJobHandsNothingOn)
{
    using Start = JobRunner::SecondStart;
    struct Case { const char* what; Start second; bool secondStarts; };
    const Case cases[] { { "refused", Start::refused, false }, { "leaves the old behind", Start::leavesTheOldBehind, true } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        JobRunner runner ({ c.second, JobRunner::AtQuit::stoppedAndWaited, 5000 });
        auto first = std::make_shared<Gate>(), second = std::make_shared<Gate>();
        std::vector<int> handed;
        auto done = [&handed] (int r) { handed.push_back (r); };

        ASSERT_TRUE (runner.start<int> ([first] (const std::atomic<bool>& stop) { return first->pass (stop, false, 1); }, done));
        EXPECT_EQ (runner.start<int> ([second] (const std::atomic<bool>& stop) { return second->pass (stop, false, 2); }, done),
                   c.secondStarts);
        EXPECT_TRUE (runner.isRunning());
        first->open = second->open = true;
        ASSERT_TRUE (UiTest::pumpUntil ([&] { return ! runner.isRunning(); }, 5000));
        ASSERT_TRUE (UiTest::pumpUntil ([&] { return first->ended && (! c.secondStarts || second->ended); }, 5000));
        UiTest::pump (50);

        // Only the job that was not left hands its result on, once; the one
        // left behind was asked to stop.
        EXPECT_EQ (handed, std::vector<int> { c.secondStarts ? 2 : 1 });
        EXPECT_EQ (first->sawStop.load(), c.secondStarts);
        EXPECT_FALSE (second->started && second->sawStop);
    }

    // Left, or its runner gone, after the work has ended but before the
    // result was polled: nothing is handed on.
    for (bool destroyed : { false, true })
    {
        SCOPED_TRACE (destroyed ? "runner destroyed" : "left");
        auto runner = std::make_unique<JobRunner> (JobRunner::Options { Start::refused, JobRunner::AtQuit::waited, 5000 });
        auto gate = std::make_shared<Gate>();
        gate->open = true;
        bool handed = false;
        ASSERT_TRUE (runner->start<int> ([gate] (const std::atomic<bool>& stop) { return gate->pass (stop, false, 3); },
                                         [&handed] (int) { handed = true; }));
        while (! gate->ended)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        if (destroyed)
            runner.reset();
        else
            runner->leave();
        UiTest::pump (50);
        EXPECT_FALSE (handed);
        if (runner != nullptr)
        {
            EXPECT_FALSE (runner->isRunning());
            EXPECT_FALSE (runner->poll());
        }
    }
}

TEST (JobRunner, QuittingWaitsForWritesAndAnalysesAndGivesAReadAMoment)
{
    // Each job is left as a closing window leaves it (its owner gone) while
    // its work still runs, then the program quits. A write and an analysis
    // that run on past the moment of quitting are waited for (the analysis
    // asked to stop: one that heeds it ends at once, one that does not is
    // waited for all the same); a read that never answers is given a moment
    // and left.
    struct Case { const char* what; bool heedsStop; int opensAfterMs; bool endedAtQuit; };
    const Case cases[] {
        { "write", false, 400, true },
        { "analysis that runs on", false, 400, true },
        { "analysis that stops when asked", true, -1, true },
        { "read that never answers", false, -1, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const juce::String what (c.what);
        auto gate = std::make_shared<Gate>();
        if (what.startsWith ("write"))
        {
            auto writer = std::make_unique<BackgroundWriter>();
            ASSERT_TRUE (writer->start ([gate] { return gate->pass (std::atomic<bool> { false }, false, BackgroundWriter::Outcome { true, {} }); },
                                        [] (BackgroundWriter::Outcome) {}));
        }
        else if (what.startsWith ("analysis"))
        {
            auto job = std::make_unique<BackgroundJob<int>>();
            ASSERT_TRUE (job->start ([gate, heeds = c.heedsStop] (const std::atomic<bool>& stop) { return gate->pass (stop, heeds, 4); },
                                     [] (int) {}));
        }
        else
        {
            auto loader = std::make_unique<SessionLoader> ([gate] (Session::Data&, const juce::File&, juce::String&, SessionReadNotes*,
                                                                  const std::function<bool()>&)
                                                           { return gate->pass (std::atomic<bool> { false }, false, false); });
            ASSERT_TRUE (loader->start (juce::File ("/nonexistent/held.vyr"), [] (SessionLoader::Result) {}));
        }
        while (! gate->started)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        if (c.opensAfterMs >= 0)
            openAfter (gate, c.opensAfterMs);

        const bool noneRuns = JobRunner::endJobsAtQuit();
        EXPECT_EQ (gate->ended.load(), c.endedAtQuit);
        EXPECT_EQ (noneRuns, c.endedAtQuit);
        if (what.startsWith ("analysis"))
        {
            EXPECT_TRUE (gate->sawStop.load());
        }

        // The read left behind ends at last; the next quit finds nothing.
        gate->open = true;
        ASSERT_TRUE (UiTest::pumpUntil ([&] { return gate->ended.load(); }, 5000));
        ASSERT_TRUE (UiTest::pumpUntil ([] { return JobRunner::waitForJobs (JobRunner::AtQuit::givenAMoment, 0); }, 5000));
        EXPECT_TRUE (JobRunner::endJobsAtQuit());
    }
}
