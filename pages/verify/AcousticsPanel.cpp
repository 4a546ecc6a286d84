#include "pages/verify/AcousticsPanel.h"

AcousticsPanel::AcousticsPanel (AudioEngine& e)
    : engine (e)
{
}

void AcousticsPanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff07101a));
}

void AcousticsPanel::stopActivity()
{
    // Nothing runs on this page yet.
}
