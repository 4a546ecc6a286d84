/*
 * Translates a device's own output numbers into channels of the packed callback block, and words
 * the Korean sentence for an output that cannot play. The active outputs become a 64-bit mask, and
 * the buffer lookup and the problem check both rest on counting its bits.
 */
#include "core/OutputRoute.h"

#include "core/Utf8.h"

#include <bitset>
#include <cstdlib>

std::uint64_t OutputRoute::maskOf (const juce::BigInteger& activeOutputs) noexcept
{
    std::uint64_t mask = 0;
    for (int k = 0; k < 64; ++k)
        if (activeOutputs[k])
            mask |= (std::uint64_t) 1 << k;
    return mask;
}

int OutputRoute::callbackChannel (int output, std::uint64_t activeOutputs) noexcept
{
    // Must precede the shift, which is undefined for a negative count or one of 64 or more.
    if (output < 0 || output >= 64)
        return -1;
    const auto bit = (std::uint64_t) 1 << output;
    if ((activeOutputs & bit) == 0)
        return -1;
    // The switched-on outputs below this one come first in the block.
    return (int) std::bitset<64> (activeOutputs & (bit - 1)).count();
}

float* OutputRoute::bufferOf (float* const* outputs, int numOutputs, int output, std::uint64_t activeOutputs) noexcept
{
    const int channel = callbackChannel (output, activeOutputs);
    // With allOutputs as the mask, output 5 maps to channel 5, which a two-channel block lacks.
    return channel >= 0 && channel < numOutputs ? outputs[channel] : nullptr;
}

juce::String OutputRoute::missingText (int output)
{
    return utf8 ("장치에 출력 ") + juce::String (output + 1) + utf8 ("번이 없습니다 — 출력 선택을 확인하세요.");
}

juce::String OutputRoute::subjectParticleAfter (int number)
{
    const int last = std::abs (number % 10);
    return utf8 (last == 2 || last == 4 || last == 5 || last == 9 ? "가" : "이");
}

juce::String OutputRoute::switchedOffText (int output)
{
    return utf8 ("출력 ") + juce::String (output + 1) + subjectParticleAfter (output + 1)
           + utf8 (" 꺼져 있습니다 — 장치 페이지에서 켜세요.");
}

juce::String OutputRoute::problemWith (int output, juce::AudioIODevice* device)
{
    if (output < 0 || device == nullptr)
        return {};
    // Tested first, since a missing output's mask bit is normally clear too and would read as
    // switched off.
    if (output >= device->getOutputChannelNames().size())
        return missingText (output);
    if (callbackChannel (output, maskOf (device->getActiveOutputChannels())) < 0)
        return switchedOffText (output);
    return {};
}
