#pragma once

#include "core/RmsWindow.h"

#include <juce_audio_devices/juce_audio_devices.h>

/** The level of one input of a page's audio callback that plays nothing: a
    rectangular RMS over a window of windowSeconds of the device's rate, while
    every output gets silence.

    prepare() runs from the page's audioDeviceAboutToStart, process() from its
    audio callback (it allocates nothing and never waits); the level may be
    read on any thread. */
class InputLevelMeter
{
public:
    explicit InputLevelMeter (double windowSeconds) noexcept : seconds (windowSeconds) {}

    /** Takes the device's rate (48000 without a device or a rate) and makes
        the window that long, empty. */
    void prepare (juce::AudioIODevice* device);

    /** Clears every output and meters input channel (clamped to the inputs).
        Returns the samples metered, or nullptr when there were none (no
        input, no samples, or before the first prepare()). */
    const float* process (const float* const* inputs, int numInputs,
                          float* const* outputs, int numOutputs, int numSamples, int channel) noexcept;

    /** Clears every output and meters samples, the input the page found
        itself (nullptr: none, nothing metered). Returns samples, or nullptr
        when nothing was metered. */
    const float* process (const float* samples, float* const* outputs, int numOutputs, int numSamples) noexcept;

    /** Empties the window (message thread, while no callback runs). */
    void clear() { window.clear(); }

    float getLevelDb() const noexcept { return window.getLevelDb(); }
    int getWindowSize() const noexcept { return window.getWindowSize(); }
    double getSampleRate() const noexcept { return sampleRate; }

private:
    const double seconds;
    double sampleRate = 48000.0;
    RmsWindow window;
};
