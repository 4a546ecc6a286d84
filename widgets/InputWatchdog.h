#pragma once

#include <atomic>
#include <cstdint>

/** Notices that a page's run gets no more input. The audio thread counts the
    input blocks it records; the page's timer asks whether none has arrived
    for the run's expected length plus 2 s, counted from the start of the run
    or from the last block. Without it a run with no device open, a device
    without a microphone input or a capture that stopped delivering blocks
    would wait forever. */
class InputWatchdog
{
public:
    /** Message thread, when a run of about `expectedSeconds` starts. */
    void arm (double expectedSeconds);

    /** Message thread, when a capture that runs until stopped starts: it has
        expired once no block has arrived for 1 s. */
    void armStream();

    /** Audio thread: one block of input was recorded. Neither allocates nor locks. */
    void blockArrived() noexcept { blocks.fetch_add (1, std::memory_order_relaxed); }

    /** Audio thread: a device callback's block counts when it holds input
        `channel` (clamped to the inputs there are). */
    void blockArrived (const float* const* inputs, int numInputs, int channel) noexcept
    {
        if (numInputs > 0 && inputs != nullptr && inputs[channel < 0 ? 0 : (channel < numInputs ? channel : numInputs - 1)] != nullptr)
            blockArrived();
    }

    /** Message thread: true, once, when no block has arrived for the expected
        length plus 2 s; the watchdog is then disarmed. `nowMs` is the
        millisecond counter (juce::Time::getMillisecondCounterHiRes). */
    bool expired (double nowMs);
    bool expired();

private:
    std::atomic<std::uint32_t> blocks { 0 };
    std::uint32_t seen = 0;
    double lastMs = 0.0, limitMs = 0.0;
    bool armed = false;
};
