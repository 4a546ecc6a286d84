#include "pages/response/ChannelTargetPanel.h"

ChannelTargetPanel::ChannelTargetPanel (AudioEngine& e)
    : engine (e)
{
}

void ChannelTargetPanel::refreshMeasurements()
{
    measured = measuredProvider ? measuredProvider() : std::vector<Measured>();
    rebuildChannels();
}

void ChannelTargetPanel::rebuildChannels()
{
    repaint();
}

void ChannelTargetPanel::refreshScore()
{
    repaint();
}

void ChannelTargetPanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff07101a));
}

void ChannelTargetPanel::stopActivity()
{
    // Nothing runs on this page yet.
}
