#include "pages/prepare/DevicePanel.h"

#include "core/AudioEngine.h"
#include "core/ReferenceLevels.h"

#include <algorithm>

DevicePanel::DevicePanel (AudioEngine& e)
    : engine (e)
{
    micChannelChoice = ReferenceLevels::instance().micInputChannel.load() + 1;
}

void DevicePanel::storeMicChannel()
{
    const int channel = std::max (0, micChannelChoice - 1);
    auto& levels = ReferenceLevels::instance();
    levels.micInputChannel = channel;
    levels.save();
    engine.micInputChannel = channel;
}

void DevicePanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff07101a));
}

void DevicePanel::stopActivity()
{
    // Nothing runs on this page yet.
}
