#include "pages/verify/DistortionPanel.h"

DistortionPanel::DistortionPanel (AudioEngine& e)
    : engine (e)
{
}

juce::String DistortionPanel::getOutputChoiceText() const
{
    if (outputChoice <= 0)
        return juce::String::fromUTF8 ("출력: 전체");
    return juce::String::fromUTF8 ("출력: ") + juce::String (outputChoice);
}

void DistortionPanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff07101a));
}

void DistortionPanel::stopActivity()
{
    // Nothing runs on this page yet.
}
