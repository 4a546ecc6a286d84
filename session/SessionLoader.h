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
    nothing once the loader is gone. A loader destroyed during a read (its
    page closed, the program quitting) asks the read to stop and does not
    wait for it: the read gives up at its next step, and reads left so are
    waited for when the framework shuts down, after every window has gone,
    so that none outlives the framework it uses. Message thread only. */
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

    SessionLoader();
    ~SessionLoader();

    /** Starts reading file. done is called on the message thread with the
        result, unless the loader is destroyed first. Returns false, and
        starts nothing, while a read runs. */
    bool start (const juce::File& file, std::function<void (Result)> done);

    /** Whether a read runs: from start until its result is handed over. */
    bool isRunning() const noexcept { return job != nullptr; }

private:
    class Job;
    void finish (Job* finished, Result result);

    std::unique_ptr<Job> job;
    std::function<void (Result)> onDone;

    JUCE_DECLARE_WEAK_REFERENCEABLE (SessionLoader)
    JUCE_DECLARE_NON_COPYABLE (SessionLoader)
};
