#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <cstdint>
#include <vector>

/** Where a device input is in a device callback's block.

    An input number is the device's own (0 is the device's first input),
    whatever inputs are switched off. The device hands its callbacks only
    the inputs that are switched on, packed in ascending order, as it does
    its outputs (OutputRoute): with input 1 switched off, a block's first
    channel is input 2. Every page that records a given input by its number
    goes through this one mapping. */
namespace InputRoute
{
/** The inputs of a device nobody has described yet: all of them on, so
    that every input is its own channel. */
inline constexpr std::uint64_t allInputs = ~(std::uint64_t) 0;

/** The switched-on inputs of a device as a mask (bit k: input k); inputs
    from 64 on are left out. */
std::uint64_t maskOf (const juce::BigInteger& activeInputs) noexcept;

/** The channel of a callback's block that carries device input `input`,
    given the device's switched-on inputs; −1 when that input is switched
    off or not there (a negative number, 64 or more). Audio thread safe. */
int callbackChannel (int input, std::uint64_t activeInputs) noexcept;

/** The buffer of device input `input` in a callback's block of numInputs
    channels, or nullptr when it has none there. Audio thread safe. */
const float* bufferOf (const float* const* inputs, int numInputs, int input, std::uint64_t activeInputs) noexcept;

/** Whether device has input `input` but it is switched off (the device
    page switches it on). False without a device or for an input the device
    does not have, which the pages name in their own terms. */
bool isSwitchedOff (int input, juce::AudioIODevice* device);

/** The sentence that names the inputs of `inputs` (0-based) that device
    has switched off, all in one; empty when none is. */
juce::String problemWith (const std::vector<int>& inputs, juce::AudioIODevice* device);

/** "입력 1이 꺼져 있습니다 — 장치 페이지에서 켜세요." for inputs (0-based,
    at least one), "입력 1, 2가 …" for more. */
juce::String switchedOffText (const std::vector<int>& inputs);

/** "장치에 입력 3번이 없습니다 — …" for input (0-based). */
juce::String missingText (int input);

/** Why device input `input` cannot be recorded on device: the device has
    no such input (missingText) or it is switched off (switchedOffText).
    Empty when it can, and without a device (the pages name that
    themselves). The microphone's input is judged here for every page. */
juce::String recordingProblem (int input, juce::AudioIODevice* device);

/** How the program names device input `input` (0-based) among the device's
    input names: its number from 1, ": " and its name ("3: capture_3"), the
    framework's default name "Input channel N" read as "입력 N"; the number
    alone when the device gives no name for it. */
juce::String entryText (int input, const juce::StringArray& names);
} // namespace InputRoute
