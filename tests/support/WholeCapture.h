#pragma once

// A measurement through a page on the test's JACK server, judged only on a
// capture the device delivered whole. On a busy machine the server drops a
// cycle now and then (its dummy driver woke late, or a client missed its
// deadline) and reports an xrun to every client; a capture across one holds
// a gap, and the page refuses it with DropoutCheck::droppedText(). Such a run
// says nothing about what a test checks, so it is made again, a bounded
// number of times; a test fails only when no run came through whole.
//
//     ASSERT_TRUE (LoopTest::measureWhole (loop,
//                      [&] { page.measureChannel ("fl_tw"); return finish (page); },
//                      [&] { return page.getStatusText(); }));
//
// `run` starts the measurement and waits until the page is done with it; it
// returns false when the page never finished, which ends the attempts (a
// hang is a fault, not a dropout). `said` is what the page shows at the end
// (empty when it says nothing of it); `accept` may reject a run whose own
// recording shows a lost block that no counter saw. The xruns counted are
// the loop client's: the server reports each one to every client, the
// program's device included.

#include <gtest/gtest.h>

#include "core/DropoutCheck.h"
#include "tests/support/LoopClient.h"
#include "tests/support/Slowdown.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>

namespace LoopTest
{
/** Runs of one measurement before a test gives up on a whole capture. A
    sanitized build (VYR_TEST_SLOWDOWN) misses deadlines that many times more
    often and gets more runs. */
inline int wholeCaptureAttempts()
{
    return 10 * TestTiming::slowdown (4);
}

inline ::testing::AssertionResult measureWhole (const std::function<std::uint64_t()>& xruns,
                                                const std::function<bool()>& run,
                                                const std::function<juce::String()>& said = {},
                                                const std::function<bool()>& accept = {})
{
    const int attempts = wholeCaptureAttempts();
    std::string history;
    for (int attempt = 1; attempt <= attempts; ++attempt)
    {
        const auto before = xruns();
        if (! run())
            return ::testing::AssertionFailure() << "the measurement did not end (run " << attempt << ")"
                                                 << (said ? ": " + said().toStdString() : std::string());
        const auto moved = xruns() - before;
        const bool refused = said && said() == DropoutCheck::droppedText();
        if (moved == 0 && ! refused && (! accept || accept()))
            return ::testing::AssertionSuccess();
        history += "\n  run " + std::to_string (attempt) + ": " + std::to_string (moved) + " xrun(s)"
                   + (refused ? ", the page said the audio dropped" : "")
                   + (moved == 0 && ! refused ? ", its recording rejected" : "");
    }
    return ::testing::AssertionFailure() << "no whole capture in " << attempts
                                         << " runs (the audio server dropped cycles in each):" << history;
}

inline ::testing::AssertionResult measureWhole (const LoopClient& loop,
                                                const std::function<bool()>& run,
                                                const std::function<juce::String()>& said = {},
                                                const std::function<bool()>& accept = {})
{
    return measureWhole ([&loop] { return loop.xruns(); }, run, said, accept);
}
} // namespace LoopTest
