#pragma once

#include "widgets/JobRunner.h"

#include <juce_events/juce_events.h>

#include <functional>

/** Writes one file at a time on a thread of its own, so that the window goes
    on while a large session or report is encoded and written (a session near
    the size limit takes seconds). The work touches nothing but what it was
    given and the file, which it writes through the one safe-write path: the
    target is replaced only once the new content is complete.

    The outcome comes back on the message thread, and never once the writer
    is gone. A writer that is destroyed while its work runs (its page closed,
    the program quitting) does not wait: the work goes on to its end, unseen.
    The application's shut-down waits for such work, up to shutdownWaitMs,
    before the framework goes, so that quitting during a save ends with the
    new file complete, or, when the wait gives up (a disk that no longer
    answers), with the old one as it was. Message thread only, but for
    waitForWrites. */
class BackgroundWriter
{
public:
    struct Outcome
    {
        bool ok = false;
        juce::String error;
    };
    using Work = std::function<Outcome()>;

    BackgroundWriter() = default;

    /** Starts work on a thread of its own; done is called on the message
        thread with its outcome, unless the writer is destroyed first.
        Returns false, and starts nothing, while a write runs (from start
        until its outcome is handed over) or when no thread can be had. */
    bool start (Work work, std::function<void (Outcome)> done);

    bool isRunning() const noexcept { return runner.isRunning(); }

    /** Waits until the work of every writer has ended, or timeoutMs has
        passed; true when none runs any more. Any thread. */
    static bool waitForWrites (int timeoutMs);

    /** How long the application's shut-down waits for writes to end. */
    static constexpr int shutdownWaitMs = 120000;

private:
    JobRunner runner { { JobRunner::SecondStart::refused, JobRunner::AtQuit::waited, shutdownWaitMs } };

    JUCE_DECLARE_NON_COPYABLE (BackgroundWriter)
};
