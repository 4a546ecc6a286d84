#include "widgets/JobRunner.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

struct JobRunner::Job
{
    explicit Job (const Options& o) : atQuit (o.atQuit), quitWaitMs (o.quitWaitMs) {}

    std::atomic<bool> stop { false };
    const AtQuit atQuit;
    const int quitWaitMs;

    // Guarded by the lock of the running jobs.
    bool ended = false;    // its thread is done with its work and everything of the framework
    bool waitedAtQuit = false;
};

namespace
{
/** The jobs whose threads have not ended yet, of every runner. Never
    destroyed: a thread left to the end of the process may end after the
    statics of the program. */
struct Running
{
    std::mutex lock;
    std::condition_variable ended;
    std::vector<std::shared_ptr<JobRunner::Job>> jobs;

    static Running& get()
    {
        static auto* running = new Running();
        return *running;
    }
};

/** Should the framework shut down without the program's own call (a test,
    a child process), its jobs are treated the same way there. */
class QuitWatch : private juce::DeletedAtShutdown
{
public:
    static void ensure()
    {
        if (instance == nullptr)
            instance = new QuitWatch();
    }

private:
    QuitWatch() = default;

    ~QuitWatch() override
    {
        JobRunner::endJobsAtQuit();
        instance = nullptr;
    }

    static inline QuitWatch* instance = nullptr;
};
} // namespace

JobRunner::JobRunner (Options o) : options (o) {}

JobRunner::~JobRunner()
{
    leave();
}

bool JobRunner::startWork (Work work, std::function<void()> hand)
{
    if (job != nullptr)
    {
        if (options.secondStart == SecondStart::refused)
            return false;
        leave();
    }

    QuitWatch::ensure();
    auto started = std::make_shared<Job> (options);
    auto& running = Running::get();
    {
        std::lock_guard<std::mutex> guard (running.lock);
        running.jobs.push_back (started);
    }

    // A thread of its own that nobody joins: the shut-down decides how long
    // it is waited for.
    try
    {
        std::thread (run, started, std::move (work)).detach();
    }
    catch (const std::system_error&)
    {
        // No thread to be had (the system's limit): nothing starts.
        std::lock_guard<std::mutex> guard (running.lock);
        running.jobs.erase (std::find (running.jobs.begin(), running.jobs.end(), started));
        return false;
    }

    job = std::move (started);
    handOn = std::move (hand);
    startTimer (10);
    return true;
}

void JobRunner::run (std::shared_ptr<Job> job, Work work)
{
    work (job->stop);
    // What the work held (a record of hundreds of megabytes, a left job's
    // result) goes here, not on the message thread, and before the thread
    // says it has ended: what is left of it may outlive the framework.
    work = nullptr;

    auto& running = Running::get();
    std::lock_guard<std::mutex> guard (running.lock);
    job->ended = true;
    running.jobs.erase (std::find (running.jobs.begin(), running.jobs.end(), job));
    running.ended.notify_all();
}

bool JobRunner::poll()
{
    if (job == nullptr)
        return false;
    {
        auto& running = Running::get();
        std::lock_guard<std::mutex> guard (running.lock);
        if (! job->ended)
            return false;
    }

    stopTimer();
    job.reset();
    // done may start the next job, which sets handOn anew, or destroy this
    // runner's owner: nothing of this runner is used after the call.
    auto hand = std::move (handOn);
    handOn = nullptr;
    hand();
    return true;
}

void JobRunner::leave()
{
    stopTimer();
    handOn = nullptr;
    if (job != nullptr)
    {
        job->stop.store (true);
        job.reset();
    }
}

void JobRunner::timerCallback()
{
    poll();
}

bool JobRunner::endJobsAtQuit()
{
    auto& running = Running::get();
    std::unique_lock<std::mutex> guard (running.lock);
    for (auto& j : running.jobs)
        if (j->atQuit == AtQuit::stoppedAndWaited)
            j->stop.store (true);

    const auto from = std::chrono::steady_clock::now();
    const auto jobs = running.jobs;
    for (const auto& j : jobs)
    {
        if (j->waitedAtQuit)
            continue;
        running.ended.wait_until (guard, from + std::chrono::milliseconds (j->quitWaitMs), [&j] { return j->ended; });
        j->waitedAtQuit = true;
    }
    return running.jobs.empty();
}

void JobRunner::giveUpAtQuit (AtQuit kind)
{
    auto& running = Running::get();
    std::lock_guard<std::mutex> guard (running.lock);
    for (auto& j : running.jobs)
        if (j->atQuit == kind)
            j->waitedAtQuit = true;
}

bool JobRunner::waitForJobs (AtQuit kind, int timeoutMs)
{
    auto& running = Running::get();
    std::unique_lock<std::mutex> guard (running.lock);
    return running.ended.wait_for (guard, std::chrono::milliseconds (timeoutMs), [&running, kind]
                                   { return std::none_of (running.jobs.begin(), running.jobs.end(),
                                                          [kind] (const auto& j) { return j->atQuit == kind; }); });
}
