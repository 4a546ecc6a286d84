/*
 * Both process() overloads silence the outputs before any early return, so a block without input
 * still plays nothing, then push the samples into the RMS window that the level is read from.
 */
#include "widgets/InputLevelMeter.h"

#include "core/BlockPieces.h"
void InputLevelMeter::prepare (juce::AudioIODevice* device)
{
    sampleRate = device != nullptr ? device->getCurrentSampleRate() : 48000.0;
    // Written as a negation so that a NaN rate falls back too, not just zero or a negative one.
    if (! (sampleRate > 0.0))
        sampleRate = 48000.0;
    window.prepare ((int) (seconds * sampleRate));
}

const float* InputLevelMeter::process (const float* const* inputs, int numInputs,
                                       float* const* outputs, int numOutputs, int numSamples, int channel) noexcept
{
    BlockPieces::clearOutputs (outputs, numOutputs, numSamples);

    if (numInputs <= 0 || inputs == nullptr || numSamples <= 0 || window.getWindowSize() == 0)
        return nullptr;

    // With 2 inputs, channel 5 reads input 1 and channel -1 reads input 0.
    const float* samples = inputs[juce::jlimit (0, numInputs - 1, channel)];
    if (samples == nullptr)
        return nullptr;

    window.push (samples, numSamples);
    return samples;
}

const float* InputLevelMeter::process (const float* samples, float* const* outputs, int numOutputs, int numSamples) noexcept
{
    BlockPieces::clearOutputs (outputs, numOutputs, numSamples);

    if (samples == nullptr || numSamples <= 0 || window.getWindowSize() == 0)
        return nullptr;

    window.push (samples, numSamples);
    return samples;
}
