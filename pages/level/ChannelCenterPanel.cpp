#include "pages/level/ChannelCenterPanel.h"

ChannelCenterPanel::ChannelCenterPanel (AudioEngine& e)
    : engine (e)
{
}

void ChannelCenterPanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff07101a));
}

void ChannelCenterPanel::stopActivity()
{
    // Nothing runs on this page yet.
}
