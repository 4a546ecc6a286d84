#include "pages/response/LiveEQPanel.h"

#include "core/AudioEngine.h"
#include "core/ChannelCatalogue.h"
#include "core/EngineFilters.h"

#include <algorithm>
#include <cmath>

LiveEQPanel::LiveEQPanel (AudioEngine& e)
    : engine (e)
{
    refreshChannels();
}

void LiveEQPanel::storeChannelGains()
{
    channelGains[currentChannel] = workingGains;
}

std::map<juce::String, GraphicEqGains> LiveEQPanel::exportChannelGains()
{
    storeChannelGains();

    std::map<juce::String, GraphicEqGains> out;
    for (auto& [id, gains] : channelGains)
    {
        const bool anyBand = std::any_of (gains.begin(), gains.end(),
                                          [] (float g) { return std::abs (g) >= 0.05f; });
        if (anyBand)
            out[id] = gains;
    }
    return out;
}

void LiveEQPanel::restoreChannelGains (const std::map<juce::String, GraphicEqGains>& gains, bool on)
{
    channelGains = gains;

    juce::String first;
    for (auto& id : listedIds)
        if (channelGains.count (id) > 0)
        {
            first = id;
            break;
        }

    selectChannel (first);
    workingGains = {};
    if (auto it = channelGains.find (currentChannel); it != channelGains.end() && currentChannel.isNotEmpty())
        workingGains = it->second;

    showWorkingGains();
    engine.setGraphicEqGains (workingGains);

    eqOn = on;
    engine.eqEnabled.exchange (on);
    repaint();
}

void LiveEQPanel::applyGains (const juce::StringArray& channelIds, const GraphicEqGains& gains)
{
    storeChannelGains();
    for (auto& id : channelIds)
        channelGains[id] = gains;

    selectChannel (channelIds.isEmpty() ? juce::String() : channelIds[0]);
    workingGains = gains;
    showWorkingGains();
    engine.setGraphicEqGains (workingGains);
    storeChannelGains();
    switchEqOn();
}

void LiveEQPanel::applyFrequencyGains (const std::vector<std::pair<float, float>>& pairs)
{
    const auto& centres = eqBandCentres();
    workingGains = {};
    for (auto& [f, g] : pairs)
    {
        // A frequency of 0 Hz or below has no finite distance to any band:
        // the lowest band takes it.
        int best = 0;
        double bestDistance = 1e9;
        for (int b = 0; b < (int) centres.size() && b < 31; ++b)
        {
            const double d = std::abs (std::log2 ((double) centres[(size_t) b] / (double) f));
            if (d < bestDistance)
            {
                bestDistance = d;
                best = b;
            }
        }
        workingGains[(size_t) best] = std::min (12.0f, std::max (-12.0f, workingGains[(size_t) best] + g));
    }

    showWorkingGains();
    engine.setGraphicEqGains (workingGains);
    storeChannelGains();
    switchEqOn();
}

void LiveEQPanel::setCrossoverCurve (const std::vector<float>& freqs, const std::vector<float>& dB)
{
    crossoverFreqs = freqs;
    crossoverDb = dB;
    if (crossoverOverlay)
    {
        spectrum.sampleRate = engine.sampleRate.load();
        spectrum.setTrace (2, crossoverDb, 0xfffbbf24, juce::String::fromUTF8 ("크로스오버").toStdString(), false, true);
    }
}

void LiveEQPanel::setEnabledChannels (const std::set<juce::String>& ids)
{
    enabled = ids;
    refreshChannels();
}

void LiveEQPanel::refreshChannels()
{
    listedIds.clear();
    for (auto& c : ChannelCatalogue::instance().channels)
        if (enabled.empty() || enabled.count (c.id) > 0)
            listedIds.add (c.id);

    selectChannel (currentChannel);
}

void LiveEQPanel::selectChannel (const juce::String& id)
{
    const int position = id.isEmpty() ? -1 : listedIds.indexOf (id);
    if (position >= 0)
    {
        selectedItemId = position + 2;
        currentChannel = id;
    }
    else
    {
        selectedItemId = 1;
        currentChannel = {};
    }
}

void LiveEQPanel::showWorkingGains()
{
    if (editor.bandCount == 31)
    {
        editor.setGains (std::vector<float> (workingGains.begin(), workingGains.end()));
        editor.repaint();
    }
}

void LiveEQPanel::switchEqOn()
{
    if (eqOn)
        return;
    eqOn = true;
    engine.eqEnabled.exchange (true);
    repaint();
}

void LiveEQPanel::timerCallback()
{
}

void LiveEQPanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff07101a));
}

void LiveEQPanel::stopActivity()
{
    // Nothing runs on this page yet.
}
