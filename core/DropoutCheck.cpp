#include "core/DropoutCheck.h"

#include "core/Utf8.h"

int DropoutCheck::countOf (juce::AudioIODevice* device) noexcept
{
    if (device == nullptr)
        return -1;
    const int count = device->getXRunCount();
    return count < 0 ? -1 : count;
}

void DropoutCheck::begin (juce::AudioIODevice* device) noexcept
{
    startDevice = device;
    startCount = countOf (device);
}

bool DropoutCheck::droppedSince (juce::AudioIODevice* device) const noexcept
{
    return device != startDevice || countOf (device) != startCount;
}

juce::String DropoutCheck::droppedText()
{
    return utf8 ("측정 중 오디오가 끊겼습니다 — 다시 측정하세요");
}
