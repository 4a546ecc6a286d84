#include "session/SessionLoader.h"

#include <algorithm>
#include <vector>

class SessionLoader::Job : public juce::Thread
{
public:
    Job (const juce::File& f, juce::WeakReference<SessionLoader> o)
        : juce::Thread ("VYR Session Reader"), file (f), owner (std::move (o))
    {
    }

    ~Job() override
    {
        // Asked to stop, a read ends at its next step.
        stopThread (-1);
    }

    void run() override
    {
        auto result = std::make_shared<Result>();
        result->ok = readSessionFile (result->data, file, result->error, &result->notes,
                                      [this] { return threadShouldExit(); });
        if (threadShouldExit())
            return;

        juce::MessageManager::callAsync ([o = owner, self = this, result] {
            if (auto* loader = o.get())
                loader->finish (self, std::move (*result));
        });
    }

private:
    const juce::File file;
    const juce::WeakReference<SessionLoader> owner;
};

namespace
{
/** Reads whose loader went away before they ended: kept until they end,
    and waited for when the framework shuts down (after every window). */
class LeftReads : private juce::DeletedAtShutdown
{
public:
    static void keep (std::unique_ptr<juce::Thread> read)
    {
        if (instance == nullptr)
            instance = new LeftReads();

        auto& reads = instance->reads;
        reads.erase (std::remove_if (reads.begin(), reads.end(), [] (const auto& r) { return ! r->isThreadRunning(); }),
                     reads.end());
        reads.push_back (std::move (read));
    }

private:
    LeftReads() = default;

    ~LeftReads() override
    {
        reads.clear();   // each waits for its read to give up
        instance = nullptr;
    }

    static inline LeftReads* instance = nullptr;
    std::vector<std::unique_ptr<juce::Thread>> reads;
};
} // namespace

SessionLoader::SessionLoader() = default;

SessionLoader::~SessionLoader()
{
    masterReference.clear();
    if (job != nullptr)
    {
        job->signalThreadShouldExit();
        LeftReads::keep (std::move (job));
    }
}

bool SessionLoader::start (const juce::File& file, std::function<void (Result)> done)
{
    if (job != nullptr)
        return false;

    onDone = std::move (done);
    job = std::make_unique<Job> (file, this);
    job->startThread();
    return true;
}

void SessionLoader::finish (Job* finished, Result result)
{
    if (job.get() != finished)
        return;

    // The read posted this as its last step: its thread is ending.
    job->waitForThreadToExit (-1);
    job.reset();
    if (auto done = std::move (onDone))
        done (std::move (result));
}
