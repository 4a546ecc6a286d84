#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

/** Runs one job at a time on a thread of its own, so that the message thread
    goes on while it runs (an analysis of seconds, a session read or written).

    The work gets a stop flag and only what it is handed (copies, or lists
    lent to it), never its owner: an owner may go, or start anew, at any
    moment. Its result comes back to the message thread in one way: it is
    polled, every few milliseconds by the runner's own timer, or sooner by an
    owner that ticks on its own and calls poll(). It is handed to `done`
    there, once, and never after the job was left or the runner is gone.

    A job that is left (leave(), a second start that leaves the old one
    behind, the runner destroyed) gets its stop flag set and runs to its end
    on its own; its result is dropped on its thread. Such jobs, and jobs
    still running when the program quits, are known to the program's
    shut-down (endJobsAtQuit), which treats each as its options say: a write
    is waited for, so that its file ends complete; an analysis is asked to
    stop and waited for, since it may use statics of the process that go at
    its end; a read of a file that may never answer gets a moment and is then
    left to the end of the process. A thread lets go of everything of the
    framework it holds before it says it has ended.

    Everything but the work runs on the message thread (but the two static
    waits, which any thread may call). */
class JobRunner : private juce::Timer
{
public:
    /** What a start does while a job runs. */
    enum class SecondStart
    {
        refused,             // nothing starts; the job that runs goes on
        leavesTheOldBehind   // the job that runs is left, the new one starts
    };

    /** What the program's shut-down does with the job should it still run. */
    enum class AtQuit
    {
        waited,             // waited for up to quitWaitMs (a write)
        stoppedAndWaited,   // its stop flag set, then waited for up to quitWaitMs (an analysis)
        givenAMoment        // waited for up to quitWaitMs, then left to the end of the process (a read)
    };

    struct Options
    {
        SecondStart secondStart = SecondStart::refused;
        AtQuit atQuit = AtQuit::waited;
        int quitWaitMs = 0;
    };

    explicit JobRunner (Options options);
    /** Leaves the job that runs, if any. */
    ~JobRunner() override;

    /** Starts work on a thread of its own; done gets its result on the
        message thread, unless the job is left first. False, and nothing
        starts, when a job runs and a second start is refused, or when the
        system gives no thread. */
    template <typename Result>
    bool start (std::function<Result (const std::atomic<bool>& stop)> work, std::function<void (Result)> done)
    {
        if (work == nullptr)
            return false;
        auto slot = std::make_shared<std::optional<Result>>();
        return startWork ([slot, work = std::move (work)] (const std::atomic<bool>& stop) { slot->emplace (work (stop)); },
                          [slot, done = std::move (done)]
                          {
                              if (slot->has_value() && done != nullptr)
                                  done (std::move (**slot));
                          });
    }

    /** Hands the result on to done if it is in; true when it was. done may
        start the next job. */
    bool poll();

    /** A job started and its result not handed on yet. */
    bool isRunning() const noexcept { return job != nullptr; }

    /** Leaves the job that runs, if any: its stop flag is set and its result
        is never handed on; a new job may start at once. */
    void leave();

    /** The program's shut-down: every job still running (left or not) is
        treated as its options say, the waits running side by side from this
        call on. True when none runs any more. A job that was given its wait
        once is not waited for again. Any thread. */
    static bool endJobsAtQuit();

    /** The jobs of kind that run now are not waited for at the shut-down
        any more: the program gave up on them already (and said so). Any
        thread. */
    static void giveUpAtQuit (AtQuit kind);

    /** Waits until no job of kind atQuit runs, or timeoutMs has passed; true
        when none runs any more. Any thread. */
    static bool waitForJobs (AtQuit kind, int timeoutMs);

    struct Job;   // one job, shared by its thread, its runner and the shut-down (opaque outside)

private:
    using Work = std::function<void (const std::atomic<bool>& stop)>;

    bool startWork (Work work, std::function<void()> handOn);
    static void run (std::shared_ptr<Job> job, Work work);
    void timerCallback() override;

    const Options options;
    std::shared_ptr<Job> job;
    std::function<void()> handOn;   // hands the result of job to done

    JUCE_DECLARE_NON_COPYABLE (JobRunner)
};
