#include "pages/verify/ImpedancePanel.h"

ImpedancePanel::ImpedancePanel (AudioEngine& e)
    : engine (e)
{
}

void ImpedancePanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff07101a));
}

void ImpedancePanel::stopActivity()
{
    // Nothing runs on this page yet.
}
