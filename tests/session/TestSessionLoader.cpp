#include <gtest/gtest.h>

#include "session/SessionLoader.h"
#include "tests/support/UiTestSupport.h"

#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Quitting during a load never waits on the file. A load is read on a thread
// that nobody joins: when the program quits, a read that does not end (a named
// pipe, a file on a network mount that no longer answers, whose read waits in
// the system) is left behind, and the process still ends at once.
//
// Each case runs in a process of its own (this program, with one of the
// disabled tests below), which starts a load, leaves it as a closing window
// does and quits through the framework's shut-down; it notes that it left
// the load. The read can never end (no writer will ever open the pipe, which
// is gone from the folder), so a process that ends did not wait for it. How
// long the quit takes is the machine's business and only reported; the
// parent waits for the end, with a guard against a hang far beyond any
// machine's pace.

namespace
{
/** A named pipe with no writer: opening it for reading waits for ever. */
juce::File pipeNamed (const char* name)
{
    auto file = juce::File::getSpecialLocation (juce::File::tempDirectory)
                    .getNonexistentChildFile (juce::String ("vyr-") + name, ".vyr", false);
    EXPECT_EQ (::mkfifo (file.getFullPathName().toRawUTF8(), 0600), 0);
    return file;
}

/** Starts loader on file, lets the read get under way, leaves it and notes
    the time in the file named by VYR_LEFT_AT. */
void leaveALoad (std::unique_ptr<SessionLoader> loader, const juce::File& file)
{
    bool answered = false;
    ASSERT_TRUE (loader->start (file, [&answered] (SessionLoader::Result) { answered = true; }));
    UiTest::pump (200);

    loader.reset();
    const juce::File note (juce::SystemStats::getEnvironmentVariable ("VYR_LEFT_AT", {}));
    note.replaceWithText (juce::String (juce::Time::currentTimeMillis()));
    ::unlink (file.getFullPathName().toRawUTF8());   // leaves a reader waiting in it as it is
    juce::ignoreUnused (answered);
}
} // namespace

TEST (SessionLoaderChild, DISABLED_ANamedPipe)
{
    leaveALoad (std::make_unique<SessionLoader>(), pipeNamed ("pipe"));
}

TEST (SessionLoaderChild, DISABLED_AReadThatWaitsInTheSystem)
{
    // As a file on a mount that no longer answers: the read waits in the
    // system call, where no request to stop reaches it.
    const auto pipe = pipeNamed ("hung");
    leaveALoad (std::make_unique<SessionLoader> ([] (Session::Data&, const juce::File& file, juce::String&, SessionReadNotes*,
                                                     const std::function<bool()>&) {
                    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY);
                    if (fd >= 0)
                        ::close (fd);
                    return false;
                }),
                pipe);
}

TEST (SessionLoader, QuittingDuringALoadThatNeverEndsDoesNotWaitForIt)
{
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    // Under the thread sanitizer a process that ends with a thread still
    // running (the read left behind) first sleeps a second of the
    // sanitizer's own; the child measured here is asked not to.
    if (const char* options = std::getenv ("TSAN_OPTIONS"))
        setenv ("TSAN_OPTIONS", (juce::String (options) + ":atexit_sleep_ms=0").toRawUTF8(), 1);
    for (const auto* child : { "ANamedPipe", "AReadThatWaitsInTheSystem" })
    {
        SCOPED_TRACE (child);
        const auto note = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("vyr-left-at", ".txt");
        setenv ("VYR_LEFT_AT", note.getFullPathName().toRawUTF8(), 1);

        juce::ChildProcess process;
        ASSERT_TRUE (process.start (juce::StringArray { self.getFullPathName(), "--gtest_also_run_disabled_tests",
                                                        juce::String ("--gtest_filter=SessionLoaderChild.DISABLED_") + child },
                                    0));
        const auto hangGuard = juce::Time::currentTimeMillis() + 120000;
        while (process.isRunning() && juce::Time::currentTimeMillis() < hangGuard)
            juce::Thread::sleep (2);
        const auto ended = juce::Time::currentTimeMillis();
        const bool ends = ! process.isRunning();
        if (! ends)
            process.kill();

        ASSERT_TRUE (ends) << "the process waits for a read that never ends";
        EXPECT_EQ (process.getExitCode(), 0u);
        // It got as far as leaving the load (the read under way) before it quit.
        const auto leftAt = note.loadFileAsString().getLargeIntValue();
        ASSERT_GT (leftAt, 0);
        ::testing::Test::RecordProperty (std::string (child) + "QuitMs", (int) (ended - leftAt));
        note.deleteFile();
    }
}
