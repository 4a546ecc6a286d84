#pragma once

// How many times slower this build of the tests runs than a plain one: the
// sanitized builds (scripts/sanitize.sh) set VYR_TEST_SLOWDOWN. Waits for
// something that must happen are stretched by it, never what a test checks.

#include <algorithm>
#include <cstdlib>

namespace TestTiming
{
inline int slowdown (int most = 16)
{
    const char* s = std::getenv ("VYR_TEST_SLOWDOWN");
    return std::clamp (s != nullptr ? std::atoi (s) : 1, 1, most);
}

/** A sanitized build, whose real-time callbacks may miss every cycle of a
    loaded test server: a figure that needs a run without overrun is left to
    the plain build there, while the run itself still goes through. */
inline bool sanitized()
{
    return std::getenv ("VYR_TEST_SLOWDOWN") != nullptr;
}
}
