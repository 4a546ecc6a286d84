#include "pages/timing/SweepPanel.h"

#include "core/ChannelCatalogue.h"

SweepPanel::SweepPanel (AudioEngine& e)
    : engine (e)
{
    reloadChannels();
}

std::vector<ChannelMeasurement> SweepPanel::exportResults() const
{
    std::vector<ChannelMeasurement> out;
    for (auto& [id, m] : results)
        if (! m.ir.empty() && ! m.magDb.empty())
            out.push_back (m);
    return out;
}

std::vector<ChannelMeasurement> SweepPanel::getBaseline() const
{
    std::vector<ChannelMeasurement> out;
    for (auto& [id, m] : baseline)
        out.push_back (m);
    return out;
}

void SweepPanel::captureBaseline()
{
    baseline.clear();
    for (auto& m : exportResults())
        if (! m.clipped)
            baseline[m.id] = m;
}

void SweepPanel::setBaseline (const std::vector<ChannelMeasurement>& measurements)
{
    baseline.clear();
    for (auto& m : measurements)
        baseline[m.id] = m;
}

void SweepPanel::restoreResults (const std::vector<ChannelMeasurement>& measurements)
{
    results.clear();
    for (auto& m : measurements)
        results[m.id] = m;
    refreshViews();
}

void SweepPanel::setEnabledChannels (const std::set<juce::String>& ids)
{
    enabled = ids;
    reloadChannels();
    refreshViews();
    refreshChannelChoice();
}

void SweepPanel::reloadChannels()
{
    channelList.clear();
    for (auto& c : ChannelCatalogue::instance().channels)
        channelList.push_back ({ c.id, c.name, (int) c.driverType });
}

void SweepPanel::refreshChannelChoice()
{
    channelChoice.clear();
    for (auto& c : channelList)
        if (enabled.count (c.id) > 0)
            channelChoice.add (c.id);
}

void SweepPanel::refreshViews()
{
    repaint();
}

void SweepPanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff07101a));
}

void SweepPanel::stopActivity()
{
    // Nothing runs on this page yet.
}
