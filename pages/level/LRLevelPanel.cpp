#include "pages/level/LRLevelPanel.h"

LRLevelPanel::LRLevelPanel (AudioEngine& e)
    : engine (e)
{
}

void LRLevelPanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff07101a));
}

void LRLevelPanel::stopActivity()
{
    // Nothing runs on this page yet.
}
