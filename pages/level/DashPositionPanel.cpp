#include "pages/level/DashPositionPanel.h"

DashPositionPanel::DashPositionPanel (AudioEngine& e)
    : engine (e)
{
}

void DashPositionPanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff07101a));
}

void DashPositionPanel::stopActivity()
{
    // Nothing runs on this page yet.
}
