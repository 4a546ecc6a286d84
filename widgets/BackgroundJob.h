#pragma once

#include "widgets/JobRunner.h"

#include <atomic>
#include <functional>

/** One analysis at a time on a thread of its own, so that the message
    thread goes on while it runs; its result comes back to the message thread.

    The work gets only what it is handed (copies, or lists lent to it) and
    never its owner: an owner may go, or start anew, at any moment. A new
    start or abandon() leaves the work in progress behind: its thread runs to
    its end on its own (the work may look at the flag it is given and stop
    early) and its result is dropped there. The program's shut-down sets that
    flag and waits for work still running, left behind or not, since an
    analysis may use statics of the process (the transforms' plans) that go
    at its end.

    The result is handed to done on the message thread, polled every few
    milliseconds, or sooner by an owner with a timer of its own that calls
    poll(). Everything but the work runs on the message thread. */
template <typename Result>
class BackgroundJob
{
public:
    using Work = std::function<Result (const std::atomic<bool>& abandoned)>;

    /** How long the program's shut-down waits for an analysis once it has
        asked it to stop (one ends within seconds; the bound holds against
        one that never does). */
    static constexpr int quitWaitMs = 120000;

    BackgroundJob() = default;

    /** Starts work on a new thread, after leaving one in progress behind;
        done gets its result on the message thread, never for work left
        behind. False when the system gives no thread (nothing runs then). */
    bool start (Work work, std::function<void (Result)> done) { return runner.start<Result> (std::move (work), std::move (done)); }

    /** Hands the result on now if it is in; true when it was. */
    bool poll() { return runner.poll(); }

    /** Work started and its result not handed on yet. */
    bool isRunning() const noexcept { return runner.isRunning(); }

    /** Leaves the work in progress behind; its result will be dropped. */
    void abandon() { runner.leave(); }

private:
    JobRunner runner { { JobRunner::SecondStart::leavesTheOldBehind, JobRunner::AtQuit::stoppedAndWaited, quitWaitMs } };

    JUCE_DECLARE_NON_COPYABLE (BackgroundJob)
};
