#include "pages/response/SpectrogramPanel.h"

SpectrogramPanel::SpectrogramPanel (AudioEngine& e)
    : engine (e)
{
}

void SpectrogramPanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff07101a));
}

void SpectrogramPanel::stopActivity()
{
    // Nothing runs on this page yet.
}
