/*
 * Plays pink noise or silence on the outputs, runs the microphone through the selected weighting
 * filter into a ring, and while the noise plays hands the analyser matching blocks of reference
 * and microphone. audioDeviceAboutToStart has to run first, since it sizes the buffers and designs
 * the filters for the device's rate. The message thread steers the callback through atomics and
 * reads the ring in ringRmsDb, relying on the write index being published after the samples.
 */
#include "pages/verify/SoundMeterPanel.h"

#include "core/AudioEngine.h"

#include <algorithm>
#include <cmath>

// The audio callback: the pink-noise generator, the weighting into the level
// ring and the analyser feed.

void SoundMeterPanel::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    if (device == nullptr)
        return;

    // A device that reports no rate is treated as running at 48000 Hz, so the filters are never
    // designed for zero.
    const double rate = device->getCurrentSampleRate() > 0.0 ? device->getCurrentSampleRate() : 48000.0;
    sampleRate.store (rate);
    analyser->sampleRate.store (rate);

    // The buffers only grow, and start at 1024 samples or more, so blocks of the announced size
    // need no allocation in the callback.
    const int block = std::max (1024, device->getCurrentBufferSizeSamples());
    if ((int) generatorBlock.size() < block)
        generatorBlock.assign ((size_t) block, 0.0f);
    if ((int) referenceScratch.size() < block)
        referenceScratch.assign ((size_t) block, 0.0f);

    filters[0].design (WeightingFilter::none, rate);
    filters[1].design (WeightingFilter::aWeighting, rate);
    filters[2].design (WeightingFilter::cWeighting, rate);
}

void SoundMeterPanel::fillPink (float* out, int n) noexcept
{
    // The filter state is worked on in locals and written back after the loop, so the noise
    // continues without a jump from block to block.
    double b0 = pink[0], b1 = pink[1], b2 = pink[2], b3 = pink[3], b4 = pink[4], b5 = pink[5], b6 = pink[6];
    const double scale = 0.11 * generatorLevel;
    for (int i = 0; i < n; ++i)
    {
        // The 32 random bits are read as unsigned and mapped to -1 up to just below 1: 0 gives -1
        // and 2147483648 gives 0.
        const double w = 2.0 * ((double) (juce::uint32) random.nextInt() / 4294967296.0) - 1.0;
        b0 = 0.99886 * b0 + 0.0555179 * w;
        b1 = 0.99332 * b1 + 0.0750759 * w;
        b2 = 0.969 * b2 + 0.153852 * w;
        b3 = 0.8665 * b3 + 0.3104856 * w;
        b4 = 0.55 * b4 + 0.5329522 * w;
        b5 = -0.7616 * b5 - 0.016898 * w;
        out[i] = (float) ((b0 + b1 + b2 + b3 + b4 + b5 + b6 + 0.5362 * w) * scale);
        // b6 is set after the output is formed, so it adds the previous sample's white noise, not
        // the current one.
        b6 = 0.115926 * w;
    }
    pink[0] = b0; pink[1] = b1; pink[2] = b2; pink[3] = b3; pink[4] = b4; pink[5] = b5; pink[6] = b6;
}

void SoundMeterPanel::audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs,
                                                        float* const* outputs, int numOutputs, int n,
                                                        const juce::AudioIODeviceCallbackContext&)
{
    if (n <= 0)
        return;

    // 1. The generator, on every output or on the chosen one.
    const bool genOn = generatorOn.load (std::memory_order_relaxed);
    if (genOn && (int) generatorBlock.size() < n)
        generatorBlock.resize ((size_t) n);   // only a block larger than the device announced
    if (genOn)
        fillPink (generatorBlock.data(), n);

    const int chosen = generatorOutput.load (std::memory_order_relaxed);
    // The chosen output is recognised by its buffer pointer, not by its channel number. If the
    // engine returns null, no channel matches and all outputs get silence.
    float* const only = chosen >= 0 ? engine.outputBuffer (outputs, numOutputs, chosen) : nullptr;
    for (int ch = 0; ch < numOutputs; ++ch)
    {
        if (outputs[ch] == nullptr)
            continue;
        if (genOn && (chosen < 0 || outputs[ch] == only))
            std::copy (generatorBlock.begin(), generatorBlock.begin() + n, outputs[ch]);
        else
            std::fill (outputs[ch], outputs[ch] + n, 0.0f);
    }

    // 2. The microphone.
    const float* mic = engine.micInput (inputs, numInputs);
    // Leaving here also leaves the watchdog unfed, which is how timerCallback comes to notice that
    // no input arrives.
    if (mic == nullptr)
        return;
    inputWatchdog.blockArrived();

    // 3. Weighting into the level ring.
    auto& filter = filters[juce::jlimit (0, 2, weighting.load (std::memory_order_relaxed))];
    const int start = writeIndex.load (std::memory_order_relaxed);
    for (int i = 0; i < n; ++i)
        ring[(size_t) ((start + i) & ringMask)].store (filter.process (mic[i]), std::memory_order_relaxed);
    // Released only after the whole block is stored, so a reader that sees the new index also sees
    // its samples.
    writeIndex.store ((start + n) & ringMask, std::memory_order_release);
    inputArrived.store (true, std::memory_order_relaxed);

    // 4. The analyser feed, only while the generator plays.
    if (! genOn || analyser == nullptr)
        return;

    const float* reference = generatorBlock.data();
    if (loopbackReference.load (std::memory_order_relaxed))
    {
        // If the loopback input is not available, the generator's own block stays the reference.
        if (const float* in = engine.inputBuffer (inputs, numInputs, referenceInput.load (std::memory_order_relaxed)))
            reference = in;
    }

    const float factor = referenceGain.load (std::memory_order_relaxed);
    // A gain of practically 1 passes the reference on without a copy. Otherwise it is scaled in a
    // scratch buffer, because the device's input is read-only.
    if (std::abs (factor - 1.0f) > 1e-6f)
    {
        if ((int) referenceScratch.size() < n)
            referenceScratch.resize ((size_t) n);
        for (int i = 0; i < n; ++i)
            referenceScratch[(size_t) i] = reference[i] * factor;
        reference = referenceScratch.data();
    }

    analyser->push (reference, mic, n);
}
