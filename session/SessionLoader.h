#pragma once

#include "core/SessionData.h"
#include "session/SessionFile.h"
#include "widgets/JobRunner.h"

#include <juce_events/juce_events.h>

#include <functional>

/** Reads a session file on a thread of its own, so that the window stays
    alive while a large file loads (a session near the size limit takes
    seconds to read and check). One read at a time.

    The read touches nothing but the file and its own result; the result
    comes back on the message thread, and never once the read was cancelled
    or the loader is gone. A read that is cancelled, or whose loader is
    destroyed (its page closed, the program quitting), is asked to stop and
    not waited for: it gives up at its next step (between the pieces it
    reads, every few thousand values it parses). When the program shuts
    down, reads left so are given a moment to end; one that does not (a file
    on a network mount that no longer answers, whose read waits in the
    system) is left behind, so neither a new load nor quitting ever waits on
    a file. Message thread only. */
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

    /** Starts reading file. done is called on the message thread with the
        result, unless the read is cancelled or the loader destroyed first.
        Returns false, and starts nothing, while a read runs or when no
        thread can be started. */
    bool start (const juce::File& file, std::function<void (Result)> done);

    /** Leaves the read that runs, if any: its result is never handed over,
        and a new read may start at once. */
    void cancel() { runner.leave(); }

    /** Whether a read runs: from start until its result is handed over. */
    bool isRunning() const noexcept { return runner.isRunning(); }

    /** How long the program's shut-down gives reads left behind to end. */
    static constexpr int shutdownWaitMs = 300;

private:
    Read read;
    JobRunner runner { { JobRunner::SecondStart::refused, JobRunner::AtQuit::givenAMoment, shutdownWaitMs } };

    JUCE_DECLARE_NON_COPYABLE (SessionLoader)
};
