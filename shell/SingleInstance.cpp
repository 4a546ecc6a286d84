#include "shell/SingleInstance.h"

#include "core/Platform.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

/** Reads the pipe until the owner stops it; every read that brings bytes is
    one request to come forward (several starts in a row may arrive as one). */
class SingleInstance::Listener : public juce::Thread
{
public:
    Listener (int readHandle, std::weak_ptr<SingleInstance*> ownerRef)
        : juce::Thread ("VYR Instance"), handle (readHandle), owner (std::move (ownerRef))
    {
    }

    ~Listener() override
    {
        signalThreadShouldExit();
        // The pipe is open for writing here too, so this never blocks, and
        // the read below wakes up to see the exit flag.
        const char wake = 0;
        [[maybe_unused]] const auto written = ::write (handle, &wake, 1);
        stopThread (2000);
        ::close (handle);
    }

    void run() override
    {
        char buffer[64];
        for (;;)
        {
            const auto n = ::read (handle, buffer, sizeof (buffer));
            if (threadShouldExit())
                return;
            if (n < 0 && errno != EINTR)
                return;
            if (n > 0)
                juce::MessageManager::callAsync ([ref = owner]
                {
                    if (auto alive = ref.lock())
                        if (auto& callback = (*alive)->onAnotherStart)
                            callback();
                });
        }
    }

private:
    const int handle;
    const std::weak_ptr<SingleInstance*> owner;
};

SingleInstance::SingleInstance (const juce::File& folder)
    : self (std::make_shared<SingleInstance*> (this))
{
    const auto dir = folder == juce::File() ? Platform::settingsFolder() : folder;
    dir.createDirectory();
    lockFile = dir.getChildFile ("instance.lock");
    pipeFile = dir.getChildFile ("instance.pipe");

    // An open file description lock: it holds against every other opening of
    // the file, in this process too, and ends with the process. A lock file
    // left in a folder that became read-only can still be locked for reading.
    const auto lockPath = lockFile.getFullPathName();
    int handle = ::open (lockPath.toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    writable = handle >= 0;
    if (handle < 0)
        handle = ::open (lockPath.toRawUTF8(), O_RDONLY | O_CLOEXEC);
    if (handle < 0)
        return;   // no lock to be had: nobody can hold it either
    if (::flock (handle, LOCK_EX | LOCK_NB) != 0)
    {
        heldElsewhere = errno == EWOULDBLOCK;
        if (heldElsewhere)
        {
            // What the primary is busy with: a short text, read as it is.
            char text[1024];
            const auto n = ::pread (handle, text, sizeof (text), 0);
            if (n > 0)
                noteOfPrimary = juce::String::fromUTF8 (text, (int) n);
        }
        ::close (handle);
        return;
    }
    lockHandle = handle;
    // A note of a primary that ended is no note of this one.
    if (writable)
    {
        [[maybe_unused]] const auto cleared = ::ftruncate (handle, 0);
    }

    // A left-over that is not a pipe (or a pipe of a process that ended) is
    // replaced; the lock makes this process the only one doing so.
    const auto pipePath = pipeFile.getFullPathName().toRawUTF8();
    ::unlink (pipePath);
    if (::mkfifo (pipePath, 0600) != 0)
        return;   // still the primary, only no later start can reach it

    // Opened for reading and writing, so the pipe never reads as ended when
    // a later start closes its end.
    const int pipe = ::open (pipePath, O_RDWR | O_CLOEXEC);
    if (pipe < 0)
        return;
    listener = std::make_unique<Listener> (pipe, self);
    listener->startThread();
}

SingleInstance::~SingleInstance()
{
    self.reset();
    listener.reset();
    if (lockHandle >= 0)
    {
        ::unlink (pipeFile.getFullPathName().toRawUTF8());
        ::close (lockHandle);   // releases the lock
    }
}

bool SingleInstance::askPrimaryToComeForward()
{
    const auto pipePath = pipeFile.getFullPathName();
    for (int attempt = 0; attempt < 20; ++attempt)
    {
        // Opening for writing without blocking succeeds only while a reader
        // has the pipe open.
        const int handle = ::open (pipePath.toRawUTF8(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (handle >= 0)
        {
            // A reader that went in between must not end this process.
            struct sigaction ignore {}, previous {};
            ignore.sa_handler = SIG_IGN;
            ::sigaction (SIGPIPE, &ignore, &previous);
            const char request = 1;
            const bool sent = ::write (handle, &request, 1) == 1;
            ::sigaction (SIGPIPE, &previous, nullptr);
            ::close (handle);
            return sent;
        }
        juce::Thread::sleep (50);
    }
    return false;
}

void SingleInstance::setNote (const juce::String& note)
{
    if (lockHandle < 0 || ! writable)
        return;
    const auto* text = note.toRawUTF8();
    const auto size = std::min<size_t> (note.getNumBytesAsUTF8(), 1023);
    // Shortened first, so that a later start never reads an old tail.
    if (::ftruncate (lockHandle, 0) == 0 && size > 0)
    {
        [[maybe_unused]] const auto written = ::pwrite (lockHandle, text, size, 0);
    }
}
