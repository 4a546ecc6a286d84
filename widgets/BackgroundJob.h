#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

/** One analysis at a time on a thread of its own, so that the message
    thread goes on while it runs; its result comes back to the message thread.

    The work gets only what it is handed (copies, or lists lent to it) and
    never its owner: an owner may go, or start anew, at any moment. A new
    start or abandon() leaves the work in progress behind: its thread runs to
    its end on its own (the work may look at the flag it is given and stop
    early) and its result is dropped there. Nobody waits for it.

    The result is taken by the owner, either by polling take() (a page that
    has a timer of its own), or by whenDone(), which polls it on a timer and
    hands it on. Everything but the work runs on the message thread. */
template <typename Result>
class BackgroundJob
{
public:
    using Work = std::function<Result (const std::atomic<bool>& abandoned)>;

    BackgroundJob() = default;
    ~BackgroundJob() { abandon(); }

    /** Starts work on a new thread, after leaving one in progress behind.
        False when the system gives no thread (nothing runs then). */
    bool start (Work work)
    {
        abandon();
        auto s = std::make_shared<Shared>();
        try
        {
            std::thread ([s, work = std::move (work)]
            {
                auto result = work (s->abandoned);
                std::lock_guard<std::mutex> guard (s->lock);
                s->result.emplace (std::move (result));
            }).detach();
        }
        catch (const std::system_error&)
        {
            return false;
        }
        shared = std::move (s);
        return true;
    }

    /** The result, once the work is done: moved into out, and the job is
        idle again. False while it runs or when none was started. */
    bool take (Result& out)
    {
        if (shared == nullptr)
            return false;
        std::unique_lock<std::mutex> guard (shared->lock);
        if (! shared->result.has_value())
            return false;
        out = std::move (*shared->result);
        guard.unlock();
        shared.reset();
        poller.stopTimer();
        return true;
    }

    /** Hands the result of the work now running to done, on the message
        thread, when it is in (polled every few milliseconds); never for
        work left behind. */
    void whenDone (std::function<void (Result)> done)
    {
        poller.done = std::move (done);
        poller.owner = this;
        poller.startTimer (10);
    }

    /** Work started and its result not taken yet. */
    bool isRunning() const noexcept { return shared != nullptr; }

    /** Leaves the work in progress behind; its result will be dropped. */
    void abandon()
    {
        poller.stopTimer();
        if (shared != nullptr)
        {
            shared->abandoned.store (true);
            shared.reset();
        }
    }

private:
    struct Shared
    {
        std::mutex lock;
        std::optional<Result> result;
        std::atomic<bool> abandoned { false };
    };

    struct Poller : juce::Timer
    {
        void timerCallback() override
        {
            Result r;
            if (owner != nullptr && owner->take (r))
            {
                auto call = done;   // done may start the next work, which sets it anew
                if (call)
                    call (std::move (r));
            }
        }
        BackgroundJob* owner = nullptr;
        std::function<void (Result)> done;
    };

    std::shared_ptr<Shared> shared;
    Poller poller;

    JUCE_DECLARE_NON_COPYABLE (BackgroundJob)
};
