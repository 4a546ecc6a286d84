#include "pages/response/PinkNoisePanel.h"

PinkNoisePanel::PinkNoisePanel (AudioEngine& e)
    : engine (e)
{
}

void PinkNoisePanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff07101a));
}

void PinkNoisePanel::stopActivity()
{
    // Nothing runs on this page yet.
}
