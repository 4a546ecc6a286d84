/*
 * Restarts a 1 ms timer after each step and calls onDone in the last step's own call, or in the
 * first call when steps is empty.
 */
#include "session/MessageSteps.h"

MessageSteps::MessageSteps (std::vector<std::function<void()>> s, std::function<void()> done)
    : steps (std::move (s)), onDone (std::move (done))
{
    startTimer (1);
}

MessageSteps::~MessageSteps()
{
    stopTimer();
}

void MessageSteps::timerCallback()
{
    stopTimer();
    if (next < steps.size())
    {
        if (auto& step = steps[next++])
            step();
        if (next < steps.size())
            return startTimer (1);
    }

    // The last thing done here: done may destroy this.
    auto done = std::move (onDone);
    if (done)
        done();
}
