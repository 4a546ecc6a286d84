#pragma once

#include "widgets/JobRunner.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>
#include <vector>

/** Writes one file at a time on a thread of its own, so that the window goes
    on while a large session or report is encoded and written (a session near
    the size limit takes seconds). The work touches nothing but what it was
    given and the file, which it writes through the one safe-write path: the
    target is replaced only once the new content is complete.

    The outcome comes back on the message thread, and never once the writer
    is gone. A writer that is destroyed while its work runs (its page closed,
    the program quitting) does not wait: the work goes on to its end, unseen.

    Every write, from the moment its content starts being made (a report's
    pages painted on the message thread before the writer's thread takes
    them) until its work has ended, is known to the program's quit
    (pendingWrites): the quit keeps the window until they have ended and
    says which file was not written. The application's shut-down still
    waits for a write's work, up to shutdownWaitMs, before the framework
    goes, so that a quit by any other road ends with the new file complete,
    or, when the wait gives up (a disk that no longer answers), with the old
    one as it was. Message thread only, but for waitForWrites and the
    pending writes' state. */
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
    /** Drops a write still being prepared; a running one goes on unseen. */
    ~BackgroundWriter();

    /** The content for file starts being made here (a report's pages
        painted a page to a message): from now on the write counts as
        pending, until start takes it to the writer's thread, or
        dropPreparation (or the writer's end) gives it up. */
    void prepare (const juce::File& file);
    void dropPreparation();

    /** Starts work on a thread of its own; done is called on the message
        thread with its outcome, unless the writer is destroyed first.
        Returns false, and starts nothing, while a write runs (from start
        until its outcome is handed over) or when no thread can be had.
        file names what is written (the prepared file when none is given). */
    bool start (Work work, std::function<void (Outcome)> done, const juce::File& file = {});

    bool isRunning() const noexcept { return runner.isRunning(); }

    /** One write as the quit sees it. */
    struct Pending
    {
        juce::File file;
        bool ended = false;   // its work has ended (or its preparation was given up)
        bool ok = false;      // ended with the file written
        juce::String error;   // why it was not written
    };
    using PendingRef = std::shared_ptr<const void>;

    /** Every write being prepared or written now, of every writer. */
    static std::vector<PendingRef> pendingWrites();
    /** The state of a write pendingWrites gave, at this moment. Any thread. */
    static Pending stateOf (const PendingRef& write);

    /** Waits until the work of every writer has ended, or timeoutMs has
        passed; true when none runs any more. Any thread. */
    static bool waitForWrites (int timeoutMs);

    /** How long the application's shut-down waits for writes to end. */
    static constexpr int shutdownWaitMs = 120000;

private:
    struct Entry;
    std::shared_ptr<Entry> preparing;

    JobRunner runner { { JobRunner::SecondStart::refused, JobRunner::AtQuit::waited, shutdownWaitMs } };

    JUCE_DECLARE_NON_COPYABLE (BackgroundWriter)
};
