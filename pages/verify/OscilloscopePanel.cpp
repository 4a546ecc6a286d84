#include "pages/verify/OscilloscopePanel.h"

OscilloscopePanel::OscilloscopePanel (AudioEngine& e)
    : engine (e)
{
}

void OscilloscopePanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff07101a));
}

void OscilloscopePanel::stopActivity()
{
    // Nothing runs on this page yet.
}
