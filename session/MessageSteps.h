#pragma once

#include <juce_events/juce_events.h>

#include <functional>
#include <vector>

/** Runs steps on the message thread one to a timer's call, so that the
    window goes on between them, its input included (a chain of posted
    messages is served whole before the window's input is read), then calls
    done, the last thing it does: done may destroy it. Destroying it before
    stops the steps; done is then never called. Message thread only. */
class MessageSteps : private juce::Timer
{
public:
    MessageSteps (std::vector<std::function<void()>> steps, std::function<void()> done);
    ~MessageSteps() override;

private:
    void timerCallback() override;

    std::vector<std::function<void()>> steps;
    size_t next = 0;
    std::function<void()> onDone;

    JUCE_DECLARE_NON_COPYABLE (MessageSteps)
};
