#include "pages/prepare/TargetPanel.h"

TargetPanel::TargetPanel (AudioEngine& e)
    : engine (e)
{
}

void TargetPanel::getTarget (std::vector<float>& freqs, std::vector<float>& dB) const
{
    freqs = curveFreqs;
    dB = curveDb;
}

void TargetPanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff07101a));
}
