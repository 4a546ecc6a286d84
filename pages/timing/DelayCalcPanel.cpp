#include "pages/timing/DelayCalcPanel.h"

#include "core/ChannelCatalogue.h"

DelayCalcPanel::DelayCalcPanel (AudioEngine& e)
    : engine (e)
{
    refreshChannels();
}

void DelayCalcPanel::refreshChannels()
{
    rowIds.clear();
    for (auto& c : ChannelCatalogue::instance().channels)
        rowIds.add (c.id);
    repaint();
}

void DelayCalcPanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff07101a));
}
