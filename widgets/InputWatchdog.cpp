/*
 * Detects stalled input by polling: arming notes the audio thread's block count and the time, and
 * while armed expired() restarts the wait if the count has moved, otherwise tests the limit.
 */
#include "widgets/InputWatchdog.h"

#include <juce_core/juce_core.h>

#include <cmath>

void InputWatchdog::arm (double expectedSeconds)
{
    seen = blocks.load (std::memory_order_relaxed);
    lastMs = juce::Time::getMillisecondCounterHiRes();
    // A 3 s run gives 5000 ms; a NaN, infinite or non-positive length gives 2000 ms.
    limitMs = (std::isfinite (expectedSeconds) && expectedSeconds > 0.0 ? expectedSeconds * 1000.0 : 0.0) + 2000.0;
    armed = true;
}

void InputWatchdog::armStream()
{
    seen = blocks.load (std::memory_order_relaxed);
    lastMs = juce::Time::getMillisecondCounterHiRes();
    limitMs = 1000.0;
    armed = true;
}

bool InputWatchdog::expired (double nowMs)
{
    if (! armed)
        return false;

    // Testing for a difference still works when the 32-bit count wraps.
    if (const auto b = blocks.load (std::memory_order_relaxed); b != seen)
    {
        seen = b;
        lastMs = nowMs;
        return false;
    }

    if (nowMs - lastMs <= limitMs)
        return false;

    armed = false;
    return true;
}

bool InputWatchdog::expired()
{
    return expired (juce::Time::getMillisecondCounterHiRes());
}
