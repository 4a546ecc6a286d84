#include "pages/verify/THDPanel.h"

THDPanel::THDPanel (AudioEngine& e)
    : engine (e)
{
}

void THDPanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff07101a));
}

void THDPanel::stopActivity()
{
    // Nothing runs on this page yet.
}
