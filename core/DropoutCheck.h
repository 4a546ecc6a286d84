#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <functional>
#include <memory>

/** Whether the audio device lost blocks during a capture.

    A device counts the blocks it could not deliver in time, its xruns
    (juce::AudioIODevice::getXRunCount(); the JACK device counts every xrun
    its server reports). Where a block was lost the recording holds a gap or
    a stretch of silence, which a deconvolution turns into notches and
    ripples that look like the car's own response: such a recording is no
    measurement, whatever its signal-to-noise ratio.

    The count may move after the gap it belongs to: a JACK server's notice
    of a dropped cycle reaches the client by the first block after the gap
    or up to two periods later. A count read as soon as the last block is in
    misses a gap in the capture's last blocks, so a capture is judged only
    once settleMs() has passed since its last block:

    - begin() before the first block is recorded (message thread);
    - end() when the last block is in (audio thread or message thread; only
      the first call after begin() counts);
    - droppedSince() once settled() is true, or from the call that
      whenSettled() makes then. A page stopped or left meanwhile calls
      cancel() and judges nothing.

    begin(), end(), settled() and droppedSince() neither allocate nor lock.
    The answer errs towards a dropout: a different device at the end (the
    device was replaced or reopened), or a count that appeared or vanished,
    counts as one, and so does a dropout during the margin after the last
    block. A device that counts nothing (-1 throughout) never reports one. */
class DropoutCheck
{
public:
    DropoutCheck();
    ~DropoutCheck();

    /** The device's xrun count, -1 for no device or one that does not count. */
    static int countOf (juce::AudioIODevice* device) noexcept;

    /** How long after a capture's last block its count may be judged: two
        periods of blockSize samples at sampleRate, at least 50 ms (50 ms
        where either is unknown). */
    static double settleMs (double sampleRate, int blockSize) noexcept;

    /** Remembers the device and its count at the start of a capture; forgets
        the end of the one before and a verdict still awaited for it. */
    void begin (juce::AudioIODevice* device);

    /** The capture's last block is in (blocks of blockSize samples at
        sampleRate): notes the time. Later calls change nothing until the
        next begin(). */
    void end (double sampleRate, int blockSize) noexcept;

    /** True once end() was noted and settleMs() has passed since. `nowMs`
        is the millisecond counter (juce::Time::getMillisecondCounterHiRes). */
    bool settled (double nowMs) const noexcept;
    bool settled() const noexcept;

    /** Message thread: calls `then` once settled() (at once when it already
        is; an end not noted yet is noted now, with the margin's least
        length). A second call replaces a call still awaited. */
    void whenSettled (std::function<void()> then);

    /** Message thread: a call still awaited from whenSettled() never comes. */
    void cancel();

    /** Whether whenSettled() has a call still to make. */
    bool isWaiting() const noexcept;

    /** True when the device reported a dropout since begin(), or is another
        device than then. */
    bool droppedSince (juce::AudioIODevice* device) const noexcept;

    /** What a page says of a capture that lost blocks. */
    static juce::String droppedText();

private:
    class Waiter;

    const juce::AudioIODevice* startDevice = nullptr;
    int startCount = -1;
    // When the last block was noted (ms counter) and the margin then; 0 and
    // -1 before end().
    std::atomic<double> endMs { -1.0 }, marginMs { 0.0 };
    std::unique_ptr<Waiter> waiter;

    JUCE_DECLARE_NON_COPYABLE (DropoutCheck)
};
