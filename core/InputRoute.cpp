/*
 * Turns device input numbers into block channels and into the Korean texts shown about them. The
 * channel lookups rest on OutputRoute's packing, and a negative channel is what the checks read as
 * switched off. Nothing is kept between calls: the mask is read afresh from the device on each
 * check.
 */
#include "core/InputRoute.h"

#include "core/OutputRoute.h"
#include "core/Utf8.h"

#include <algorithm>

// Inputs are packed into a block as outputs are: the same mapping serves.

std::uint64_t InputRoute::maskOf (const juce::BigInteger& activeInputs) noexcept
{
    return OutputRoute::maskOf (activeInputs);
}

int InputRoute::callbackChannel (int input, std::uint64_t activeInputs) noexcept
{
    return OutputRoute::callbackChannel (input, activeInputs);
}

const float* InputRoute::bufferOf (const float* const* inputs, int numInputs, int input, std::uint64_t activeInputs) noexcept
{
    const int channel = callbackChannel (input, activeInputs);
    // The block may carry fewer channels than the mask promises, so the channel is checked against
    // numInputs too.
    return inputs != nullptr && channel >= 0 && channel < numInputs ? inputs[channel] : nullptr;
}

bool InputRoute::isSwitchedOff (int input, juce::AudioIODevice* device)
{
    // A missing input also maps to a negative channel, so it is ruled out before the mapping is
    // asked.
    if (device == nullptr || input < 0 || input >= device->getInputChannelNames().size())
        return false;
    return callbackChannel (input, maskOf (device->getActiveInputChannels())) < 0;
}

juce::String InputRoute::problemWith (const std::vector<int>& inputs, juce::AudioIODevice* device)
{
    std::vector<int> off;
    // Inputs the device lacks are skipped, so an empty result does not prove that all can be
    // recorded.
    for (int input : inputs)
        if (isSwitchedOff (input, device))
            off.push_back (input);
    return off.empty() ? juce::String() : switchedOffText (off);
}

juce::String InputRoute::switchedOffText (const std::vector<int>& inputs)
{
    juce::StringArray numbers;
    for (int input : inputs)
        numbers.add (juce::String (input + 1));
    // The particle follows the last number as it is read.
    return utf8 ("입력 ") + numbers.joinIntoString (", ")
           + OutputRoute::subjectParticleAfter (inputs.empty() ? 0 : inputs.back() + 1)
           + utf8 (" 꺼져 있습니다 — 장치 페이지에서 켜세요.");
}

juce::String InputRoute::missingText (int input)
{
    return utf8 ("장치에 입력 ") + juce::String (input + 1) + utf8 ("번이 없습니다 — 장치 페이지에서 입력을 확인하세요.");
}

juce::String InputRoute::recordingProblem (int input, juce::AudioIODevice* device)
{
    if (device == nullptr)
        return {};
    // Tested before the switched-off case, as both give a negative channel. A negative input is
    // named as input 1.
    if (input < 0 || input >= 64 || input >= device->getInputChannelNames().size())
        return missingText (std::max (0, input));
    if (callbackChannel (input, maskOf (device->getActiveInputChannels())) < 0)
        return switchedOffText ({ input });
    return {};
}

juce::String InputRoute::entryText (int input, const juce::StringArray& names)
{
    auto name = input >= 0 && input < names.size() ? names[input] : juce::String();
    // For input 2, "Input channel 3" becomes "입력 3" and the entry "3: 입력 3".
    if (name.startsWith ("Input channel "))
        name = utf8 ("입력 ") + name.fromLastOccurrenceOf (" ", false, false);
    const juce::String number (input + 1);
    return name.isEmpty() ? number : number + ": " + name;
}
