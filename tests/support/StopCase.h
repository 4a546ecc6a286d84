#pragma once

// A row of the tables with which the tests stop a page's run in each of the
// ways it can stop (left, device lost, device restarted, …).

#include <juce_core/juce_core.h>

#include <functional>

/** A way of stopping a page's run, and what the page then says. */
struct StopCase
{
    const char* how;
    std::function<void()> stop;
    juce::String said;
};
