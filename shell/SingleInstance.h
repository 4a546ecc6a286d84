#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

/** One running VYR per user home. The first start holds a lock file in the
    settings folder (which hangs off $HOME, so another user, or a test run
    with a home of its own, has a scope of its own) and listens on a named
    pipe beside it; a later start finds the lock taken, asks the first one to
    come forward through the pipe and ends.

    The lock is released when the object goes or the process ends in any
    way; it is not handed to programs the process starts.

    A folder that takes no files (read-only, say) may hold no lock: then no
    start can tell another apart, and each one runs as the first. An
    existing lock file there still works as a lock. */
class SingleInstance
{
public:
    /** Takes the lock in folder, or in the settings folder when folder is
        not given. */
    explicit SingleInstance (const juce::File& folder = {});
    ~SingleInstance();

    /** True when this process holds the lock: it is the running VYR. */
    bool isPrimary() const noexcept { return lockHandle >= 0; }

    /** True when another process holds the lock: this is a later start.
        False when no lock could be had at all (see folderTakesFiles). */
    bool anotherIsRunning() const noexcept { return heldElsewhere; }

    /** False when the lock file could not be made or opened for writing in
        the folder: nothing can be saved there either. */
    bool folderTakesFiles() const noexcept { return writable; }

    /** Run on the message thread each time a later start asks this one to
        come forward (only when this one is the primary). */
    std::function<void()> onAnotherStart;

    /** From a later start: asks the primary to come forward. Waits up to
        about a second for a primary that is still setting up its pipe;
        false when none answers. */
    bool askPrimaryToComeForward();

    /** From the primary: a short note a later start reads (what this VYR is
        busy with, such as finishing a save at its quit); empty clears it.
        Kept in the lock file, so it goes stale with the lock, never before. */
    void setNote (const juce::String& note);

    /** For a later start: the primary's note when this start was made. */
    const juce::String& primaryNote() const noexcept { return noteOfPrimary; }

private:
    class Listener;

    juce::File lockFile, pipeFile;
    int lockHandle = -1;
    bool heldElsewhere = false, writable = false;
    juce::String noteOfPrimary;
    std::unique_ptr<Listener> listener;
    // The posted calls hold a weak reference, so none runs after the object went.
    std::shared_ptr<SingleInstance*> self;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SingleInstance)
};
