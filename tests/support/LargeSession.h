#pragma once

// A large session in the whole program, and the blocks of a megabyte or more
// that the message thread and the other threads ask for while it is worked
// on: what the tests of large sessions check, the message thread left free.
// It replaces the program's operator new (tests/support/CountingAllocator.h)
// and defines noteAllocation: include it in exactly one file of a test
// executable, a file of its own.

#include "tests/session/SessionFixtures.h"
#include "tests/support/CountingAllocator.h"
#include "tests/support/UiTestSupport.h"

#include "pages/timing/SweepPanel.h"
#include "session/SessionFile.h"
#include "session/SessionPanel.h"
#include "shell/MainComponent.h"

#include <atomic>
#include <optional>
#include <thread>
#include <vector>

namespace LargeSession
{
/** A block counted: a curve of the longest sweep is 2 MiB, its impulse
    response 96 KiB. */
constexpr std::size_t large = 1 << 20;

inline std::atomic<bool> counting { false };
inline std::atomic<std::thread::id> messageThread;
inline std::atomic<int> onMessageThread { 0 }, onOtherThreads { 0 };

/** The blocks of a megabyte or more the message thread asks for while work
    runs (work may pump messages: what they do counts too); onOtherThreads
    holds those of the other threads meanwhile. */
template <typename Work>
int blocksOnMessageThread (Work&& work)
{
    messageThread = std::this_thread::get_id();
    onMessageThread = 0;
    onOtherThreads = 0;
    counting = true;
    work();
    counting = false;
    return onMessageThread.load();
}

/** Six channels of the longest sweep at 96 kHz under the given ids, each
    with the given level of its own (none: unknown), and their baseline
    (73 MB). */
inline Session::Data data (const std::vector<const char*>& ids = { "c0", "c1", "c2", "c3", "c4", "c5" },
                           std::optional<float> levelDb = {})
{
    Session::Data d;
    for (auto* id : ids)
    {
        auto c = SessionFixtures::longestSweepChannel (id);
        c.levelDb = levelDb;
        d.channels.push_back (c);
        d.baseline.push_back (std::move (c));
    }
    return d;
}

/** data (ids, levelDb) written to file and loaded through the session page;
    true once the time-alignment page has drawn every channel's curves. */
inline bool load (MainComponent& main, const juce::File& file, const std::vector<const char*>& ids = { "c0", "c1", "c2", "c3", "c4", "c5" },
                  std::optional<float> levelDb = {})
{
    juce::String error;
    if (! writeSessionFile (data (ids, levelDb), file, error))
        return false;

    main.showPanel ("session");
    main.getSession()->loadSessionFrom (file);
    return UiTest::pumpUntil ([&] { return ! main.getSession()->isLoading() && ! main.getSweep()->hasPendingCurves(); }, 120000)
        && main.getSweep()->getResults().size() == ids.size();
}
} // namespace LargeSession

void noteAllocation (std::size_t size) noexcept
{
    using namespace LargeSession;
    if (size >= large && counting.load())
        ++(std::this_thread::get_id() == messageThread.load() ? onMessageThread : onOtherThreads);
}
