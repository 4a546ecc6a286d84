#include "pages/level/LevelMatchPanel.h"

#include "core/ChannelCatalogue.h"

LevelMatchPanel::LevelMatchPanel (AudioEngine& e)
    : engine (e)
{
    reloadChannels();
}

void LevelMatchPanel::setEnabledChannels (const std::set<juce::String>& ids)
{
    enabled = ids;
    rebuildChannelList();
}

void LevelMatchPanel::reloadChannels()
{
    channelList.clear();
    for (auto& c : ChannelCatalogue::instance().channels)
        channelList.push_back ({ c.id, c.name, c.colour });
}

void LevelMatchPanel::rebuildChannelList()
{
    rowIds.clear();
    for (auto& c : channelList)
        if (enabled.count (c.id) > 0)
            rowIds.add (c.id);
    repaint();
}

void LevelMatchPanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff07101a));
}

void LevelMatchPanel::stopActivity()
{
    // Nothing runs on this page yet.
}
