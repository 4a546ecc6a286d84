#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

/** Whether the audio device lost blocks during a capture.

    A device counts the blocks it could not deliver in time, its xruns
    (juce::AudioIODevice::getXRunCount(); the JACK device counts every xrun
    its server reports). Where a block was lost the recording holds a gap or
    a stretch of silence, which a deconvolution turns into notches and
    ripples that look like the car's own response: such a recording is no
    measurement, whatever its signal-to-noise ratio.

    A capture calls begin() before its first block is recorded and asks
    droppedSince() once its last block is in. Both read one counter of the
    device (an atomic load for the JACK device) and neither allocates nor
    locks, so both may run on the audio thread as well as on the message
    thread. The answer errs towards a dropout: a different device at the end
    (the device was replaced or reopened), or a count that appeared or
    vanished, counts as one. A device that counts nothing (-1 throughout)
    never reports one. */
class DropoutCheck
{
public:
    /** The device's xrun count, -1 for no device or one that does not count. */
    static int countOf (juce::AudioIODevice* device) noexcept;

    /** Remembers the device and its count at the start of a capture. */
    void begin (juce::AudioIODevice* device) noexcept;

    /** True when the device reported a dropout since begin(), or is another
        device than then. */
    bool droppedSince (juce::AudioIODevice* device) const noexcept;

    /** What a page says of a capture that lost blocks. */
    static juce::String droppedText();

private:
    const juce::AudioIODevice* startDevice = nullptr;
    int startCount = -1;
};
