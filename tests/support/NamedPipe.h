#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

/** A named pipe (mkfifo) where a reader expects a file: what every reader
    must refuse rather than wait on, as on a file that never answers. A
    reader that opens it anyway waits there for a writer; release() gives it
    one that writes nothing and leaves, so that a test which finds a reader
    still waiting fails instead of hanging. */
struct NamedPipe
{
    explicit NamedPipe (const juce::File& where) : file (where)
    {
        file.deleteFile();
        made = ::mkfifo (file.getFullPathName().toRawUTF8(), 0600) == 0;
    }

    ~NamedPipe()
    {
        release();
        ::unlink (file.getFullPathName().toRawUTF8());
    }

    /** Lets a reader waiting in the pipe go on (to an empty read). */
    void release() const
    {
        const int fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
            ::close (fd);
    }

    /** Runs work on a thread of its own; true when it ended within ms. A
        work still waiting on the pipe then is released until it ends. */
    template <typename Work>
    bool endsWithin (int ms, Work&& work) const
    {
        std::atomic<bool> done { false };
        std::thread worker ([&] { work(); done = true; });
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds (ms);
        while (! done && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        const bool inTime = done;
        while (! done)
        {
            release();
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }
        worker.join();
        return inTime;
    }

    juce::File file;
    bool made = false;
};
