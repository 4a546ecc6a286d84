#include "session/SessionLoader.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

struct SessionLoader::Job
{
    std::atomic<bool> stop { false };

    std::mutex lock;
    std::condition_variable ended;
    bool left = false;      // its loader is gone: nothing is posted any more
    bool finished = false;  // its thread is done with everything of the framework
};

namespace
{
/** Reads whose loader went away before they ended. When the framework shuts
    down (after every window), they are given a moment to end; a read that
    waits in the system for a file that does not answer is left to the end
    of the process rather than waited for. */
class LeftReads : private juce::DeletedAtShutdown
{
public:
    static void keep (std::shared_ptr<SessionLoader::Job> read)
    {
        if (instance == nullptr)
            instance = new LeftReads();

        auto& reads = instance->reads;
        reads.erase (std::remove_if (reads.begin(), reads.end(), [] (const auto& r) { return hasEnded (*r); }),
                     reads.end());
        reads.push_back (std::move (read));
    }

private:
    LeftReads() = default;

    ~LeftReads() override
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds (SessionLoader::shutdownWaitMs);
        for (auto& read : reads)
        {
            std::unique_lock<std::mutex> guard (read->lock);
            read->ended.wait_until (guard, until, [&read] { return read->finished; });
        }
        instance = nullptr;
    }

    static bool hasEnded (SessionLoader::Job& job)
    {
        std::lock_guard<std::mutex> guard (job.lock);
        return job.finished;
    }

    static inline LeftReads* instance = nullptr;
    std::vector<std::shared_ptr<SessionLoader::Job>> reads;
};
} // namespace

SessionLoader::SessionLoader (Read r) : read (std::move (r))
{
    if (read == nullptr)
        read = [] (Session::Data& data, const juce::File& file, juce::String& error, SessionReadNotes* notes,
                   const std::function<bool()>& stopped) { return readSessionFile (data, file, error, notes, stopped); };
}

SessionLoader::~SessionLoader()
{
    masterReference.clear();
    cancel();
}

void SessionLoader::cancel()
{
    onDone = nullptr;
    if (job == nullptr)
        return;

    {
        std::lock_guard<std::mutex> guard (job->lock);
        job->left = true;
    }
    job->stop = true;
    LeftReads::keep (std::move (job));
    job.reset();
}

bool SessionLoader::start (const juce::File& file, std::function<void (Result)> done)
{
    if (job != nullptr)
        return false;

    onDone = std::move (done);
    job = std::make_shared<Job>();

    // A thread of its own that nobody joins: a read of a file that does not
    // answer must never hold the window, the page or the quitting program.
    try
    {
        std::thread (run, job, file, read, juce::WeakReference<SessionLoader> (this)).detach();
    }
    catch (const std::system_error&)
    {
        // No thread to be had (the system's limit): nothing starts.
        job.reset();
        onDone = nullptr;
        return false;
    }
    return true;
}

void SessionLoader::run (std::shared_ptr<Job> job, juce::File file, Read readFile, juce::WeakReference<SessionLoader> owner)
{
    auto result = std::make_shared<Result>();
    result->ok = readFile (result->data, file, result->error, &result->notes, [&job] { return job->stop.load(); });

    std::lock_guard<std::mutex> guard (job->lock);
    if (! job->left && ! job->stop)
        juce::MessageManager::callAsync ([owner, job, result] {
            if (auto* loader = owner.get())
                loader->finish (job, std::move (*result));
        });

    // Everything of the framework this thread holds goes before it says it
    // has ended: what is left of it may outlive the framework.
    result.reset();
    file = juce::File();
    readFile = nullptr;
    owner = nullptr;
    job->finished = true;
    job->ended.notify_all();
}

void SessionLoader::finish (const std::shared_ptr<Job>& finished, Result result)
{
    if (job != finished)
        return;

    job.reset();
    if (auto done = std::move (onDone))
        done (std::move (result));
}
