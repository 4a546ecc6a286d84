#include "pages/prepare/ChannelsPanel.h"

#include "core/ChannelCatalogue.h"

ChannelsPanel::ChannelsPanel (AudioEngine& e)
    : engine (e)
{
    updateCount();
}

void ChannelsPanel::setEnabledChannels (const std::set<juce::String>& ids)
{
    enabled = ids;
    keepCatalogueIds();
    updateCount();
    if (onEnabledChanged)
        onEnabledChanged (enabled);
}

void ChannelsPanel::refreshChannels()
{
    keepCatalogueIds();
    updateCount();
    if (onEnabledChanged)
        onEnabledChanged (enabled);
}

void ChannelsPanel::keepCatalogueIds()
{
    auto& catalogue = ChannelCatalogue::instance();
    for (auto it = enabled.begin(); it != enabled.end();)
        it = catalogue.find (*it) == nullptr ? enabled.erase (it) : std::next (it);
}

void ChannelsPanel::updateCount()
{
    countText = juce::String::fromUTF8 ("사용 중: ") + juce::String ((int) enabled.size()) + " / "
              + juce::String ((int) ChannelCatalogue::instance().channels.size());
    repaint();
}

void ChannelsPanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff07101a));
}
