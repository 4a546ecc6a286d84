#include "pages/level/ImagingPanel.h"

ImagingPanel::ImagingPanel (AudioEngine& e)
    : engine (e)
{
}

void ImagingPanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff07101a));
}

void ImagingPanel::stopActivity()
{
    // Nothing runs on this page yet.
}
