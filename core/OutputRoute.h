#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <cstdint>

/** Where a device output is in a device callback's block.

    An output number is the device's own (0 is the device's first output),
    whatever outputs are switched off. The device hands its callbacks only
    the outputs that are switched on, packed in ascending order: with output
    3 switched off, a block's third channel is output 4. Every page that
    plays on a chosen output, and the engine, go through this one mapping. */
namespace OutputRoute
{
/** The outputs of a device nobody has described yet: all of them on, so
    that every output is its own channel. */
inline constexpr std::uint64_t allOutputs = ~(std::uint64_t) 0;

/** The switched-on outputs of a device as a mask (bit k: output k); outputs
    from 64 on are left out. */
std::uint64_t maskOf (const juce::BigInteger& activeOutputs) noexcept;

/** The channel of a callback's block that carries device output `output`,
    given the device's switched-on outputs; −1 when that output is switched
    off or not there (a negative number, 64 or more). Audio thread safe. */
int callbackChannel (int output, std::uint64_t activeOutputs) noexcept;

/** The buffer of device output `output` in a callback's block of numOutputs
    channels, or nullptr when it has none there. Audio thread safe. */
float* bufferOf (float* const* outputs, int numOutputs, int output, std::uint64_t activeOutputs) noexcept;

/** Why a test signal chosen for device output `output` cannot play on
    device: the device has no such output, or it is switched off (the device
    page switches it on). Empty when it can, when output is negative (all
    outputs) or when there is no device (the pages name that themselves). */
juce::String problemWith (int output, juce::AudioIODevice* device);

/** The subject particle that follows a number as it is read aloud: "가"
    after one ending in a vowel (2 이, 4 사, 5 오, 9 구), else "이" (1 일,
    3 삼, 10 십 …). The device sentences of outputs and inputs use it. */
juce::String subjectParticleAfter (int number);

/** The two sentences of problemWith, for output (0-based). */
juce::String missingText (int output);
juce::String switchedOffText (int output);
} // namespace OutputRoute
