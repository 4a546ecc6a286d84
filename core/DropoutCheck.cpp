/*
 * Compares a device's identity and xrun count at the start and end of a capture, and holds the
 * verdict back until a margin has passed since the last block. The end time and margin are
 * atomics, because end() may run on the audio thread while the message thread waits. Waiter reads
 * both from its DropoutCheck and makes the delayed call from a timer.
 */
#include "core/DropoutCheck.h"

#include "core/Utf8.h"

#include <algorithm>
#include <cmath>

static_assert (std::atomic<double>::is_always_lock_free, "the audio thread notes a capture's end without a lock");

/** Makes the call of whenSettled() on the message thread once the margin has
    passed; it goes with its DropoutCheck, and with it a call not made. */
class DropoutCheck::Waiter : private juce::Timer
{
public:
    explicit Waiter (DropoutCheck& c) : check (c) {}
    ~Waiter() override { stopTimer(); }

    void wait (std::function<void()> f)
    {
        then = std::move (f);
        schedule();
    }

    void cancel()
    {
        stopTimer();
        then = nullptr;
    }

    bool isWaiting() const noexcept { return then != nullptr; }

private:
    void schedule()
    {
        const double now = juce::Time::getMillisecondCounterHiRes();
        if (check.settled (now))
        {
            stopTimer();
            // The callback is taken out before it runs, so it finds isWaiting() false and may
            // start a new wait itself.
            if (auto f = std::exchange (then, nullptr))
                f();
            return;
        }
        const double due = check.endMs.load() + check.marginMs.load();
        // Rounded up and at least 1 ms; should the timer still fire early, schedule() sets it
        // again for the rest.
        startTimer (std::max (1, (int) std::ceil (due - now)));
    }

    void timerCallback() override { schedule(); }

    DropoutCheck& check;
    std::function<void()> then;
};

DropoutCheck::DropoutCheck() : waiter (std::make_unique<Waiter> (*this)) {}

DropoutCheck::~DropoutCheck() = default;

int DropoutCheck::countOf (juce::AudioIODevice* device) noexcept
{
    if (device == nullptr)
        return -1;
    const int count = device->getXRunCount();
    return count < 0 ? -1 : count;
}

double DropoutCheck::settleMs (double sampleRate, int blockSize) noexcept
{
    constexpr double leastMs = 50.0;
    if (! (std::isfinite (sampleRate) && sampleRate > 0.0) || blockSize <= 0)
        return leastMs;
    // At 48 kHz, blocks of 1024 give 42.7 ms and so 50, blocks of 2048 give 85.3.
    return std::max (leastMs, 2.0 * blockSize * 1000.0 / sampleRate);
}

void DropoutCheck::begin (juce::AudioIODevice* device)
{
    waiter->cancel();
    startDevice = device;
    startCount = countOf (device);
    marginMs.store (0.0);
    endMs.store (-1.0);
}

void DropoutCheck::end (double sampleRate, int blockSize) noexcept
{
    if (endMs.load() >= 0.0)
        return;
    // Stored before the end time: settled() reads the end first, so once it sees one, the margin
    // is there too.
    marginMs.store (settleMs (sampleRate, blockSize));
    double none = -1.0;
    endMs.compare_exchange_strong (none, juce::Time::getMillisecondCounterHiRes());
}

bool DropoutCheck::settled (double nowMs) const noexcept
{
    const double ended = endMs.load();
    return ended >= 0.0 && nowMs - ended >= marginMs.load();
}

bool DropoutCheck::settled() const noexcept
{
    return settled (juce::Time::getMillisecondCounterHiRes());
}

void DropoutCheck::whenSettled (std::function<void()> then)
{
    end (0.0, 0);
    waiter->wait (std::move (then));
}

void DropoutCheck::cancel()
{
    waiter->cancel();
}

bool DropoutCheck::isWaiting() const noexcept
{
    return waiter->isWaiting();
}

bool DropoutCheck::droppedSince (juce::AudioIODevice* device) const noexcept
{
    // startDevice is only compared, never followed, so the device it names may be gone by now.
    return device != startDevice || countOf (device) != startCount;
}

juce::String DropoutCheck::droppedText()
{
    return utf8 ("측정 중 오디오가 끊겼습니다 — 다시 측정하세요");
}
