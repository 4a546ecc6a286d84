#include "session/BackgroundWriter.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

struct BackgroundWriter::Job
{
    std::mutex lock;
    bool left = false;   // its writer is gone: nothing is posted
};

namespace
{
/** The writes whose threads have not ended yet, of every writer. Never
    destroyed: a thread may end after the statics of the program. */
struct Running
{
    std::mutex lock;
    std::condition_variable ended;
    int count = 0;

    static Running& get()
    {
        static auto* running = new Running();
        return *running;
    }
};
} // namespace

BackgroundWriter::~BackgroundWriter()
{
    masterReference.clear();
    if (job != nullptr)
    {
        std::lock_guard<std::mutex> guard (job->lock);
        job->left = true;
    }
}

bool BackgroundWriter::start (Work work, std::function<void (Outcome)> done)
{
    if (job != nullptr || work == nullptr)
        return false;

    auto started = std::make_shared<Job>();
    auto& running = Running::get();
    {
        std::lock_guard<std::mutex> guard (running.lock);
        ++running.count;
    }

    juce::WeakReference<BackgroundWriter> owner (this);
    try
    {
        std::thread ([started, owner, work = std::move (work)]() mutable {
            auto outcome = work();
            work = nullptr;   // what it held (a record of hundreds of megabytes) goes here, not on the message thread

            {
                std::lock_guard<std::mutex> guard (started->lock);
                if (! started->left)
                    juce::MessageManager::callAsync ([owner, started, outcome = std::move (outcome)]() mutable {
                        if (auto* writer = owner.get())
                            writer->finish (started, std::move (outcome));
                    });
            }

            // Everything of the framework this thread holds goes before it
            // says it has ended.
            outcome = {};
            owner = nullptr;
            started.reset();

            auto& r = Running::get();
            std::lock_guard<std::mutex> guard (r.lock);
            --r.count;
            r.ended.notify_all();
        }).detach();
    }
    catch (const std::system_error&)
    {
        std::lock_guard<std::mutex> guard (running.lock);
        --running.count;
        return false;
    }

    job = std::move (started);
    onDone = std::move (done);
    return true;
}

void BackgroundWriter::finish (const std::shared_ptr<Job>& finished, Outcome outcome)
{
    if (job != finished)
        return;

    job.reset();
    if (auto done = std::move (onDone))
        done (std::move (outcome));
}

bool BackgroundWriter::waitForWrites (int timeoutMs)
{
    auto& running = Running::get();
    std::unique_lock<std::mutex> guard (running.lock);
    return running.ended.wait_for (guard, std::chrono::milliseconds (timeoutMs), [&running] { return running.count == 0; });
}
