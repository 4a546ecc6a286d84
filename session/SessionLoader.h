#pragma once

#include "core/SessionData.h"
#include "session/SessionFile.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>

/** Reads a session file on a thread of its own, so that the window stays
    alive while a large file loads (a session near the size limit takes
    seconds to read and check). One read at a time.

    The read touches nothing but the file and its own result; the result
    comes back on the message thread through a posted call, which does
    nothing once the read was cancelled or the loader is gone. A read that
    is cancelled, or whose loader is destroyed (its page closed, the program
    quitting), is asked to stop and not waited for: it gives up at its next
    step (between the pieces it reads, every few thousand values it parses).
    When the framework shuts down, reads left so are given a moment to end;
    one that does not (a file on a network mount that no longer answers,
    whose read waits in the system) is left behind, so neither a new load
    nor quitting ever waits on a file. Message thread only. */
class SessionLoader
{
public:
    struct Result
    {
        bool ok = false;
        Session::Data data;
        juce::String error;
        SessionReadNotes notes;
    };

    /** How a file is read: readSessionFile unless a test holds the read. */
    using Read = std::function<bool (Session::Data&, const juce::File&, juce::String&, SessionReadNotes*,
                                     const std::function<bool()>& stopped)>;

    explicit SessionLoader (Read read = nullptr);
    ~SessionLoader();

    /** Starts reading file. done is called on the message thread with the
        result, unless the read is cancelled or the loader destroyed first.
        Returns false, and starts nothing, while a read runs or when no
        thread can be started. */
    bool start (const juce::File& file, std::function<void (Result)> done);

    /** Leaves the read that runs, if any: its result is never handed over,
        and a new read may start at once. */
    void cancel();

    /** Whether a read runs: from start until its result is handed over. */
    bool isRunning() const noexcept { return job != nullptr; }

    /** How long the framework's shut-down gives reads left behind to end. */
    static constexpr int shutdownWaitMs = 300;

    /** One read, shared by its thread and its loader (opaque outside). */
    struct Job;

private:
    static void run (std::shared_ptr<Job> job, juce::File file, Read readFile, juce::WeakReference<SessionLoader> owner);
    void finish (const std::shared_ptr<Job>& finished, Result result);

    Read read;
    std::shared_ptr<Job> job;
    std::function<void (Result)> onDone;

    JUCE_DECLARE_WEAK_REFERENCEABLE (SessionLoader)
    JUCE_DECLARE_NON_COPYABLE (SessionLoader)
};
