#include "pages/prepare/XoverPanel.h"

#include "core/AudioEngine.h"
#include "core/ChannelCatalogue.h"
#include "core/ChannelTarget.h"

XoverPanel::XoverPanel (AudioEngine& e)
    : engine (e)
{
    rebuildChannelButtons();
}

CrossoverFilter XoverPanel::defaultFilter()
{
    CrossoverFilter f;
    f.hpfHz = 0.0f;
    f.hpfSlope = 24;
    f.hpfType = 0;
    f.lpfHz = 0.0f;
    f.lpfSlope = 24;
    f.lpfType = 0;
    return f;
}

void XoverPanel::applyPreview()
{
    if (! previewOn)
        return;

    auto it = settings.find (selected);
    const auto f = it != settings.end() ? it->second : defaultFilter();
    engine.setCrossover (f.hpfHz, f.hpfSlope, f.hpfType, f.lpfHz, f.lpfSlope, f.lpfType, f.peqs);
}

std::vector<CrossoverSetting> XoverPanel::exportSettings() const
{
    std::vector<CrossoverSetting> out;
    for (auto& [id, f] : settings)
    {
        if (f.hpfHz <= 0.0f && f.lpfHz <= 0.0f && f.peqs.empty())
            continue;

        CrossoverSetting s;
        s.channel = id;
        s.hpfHz = f.hpfHz;
        s.hpfSlope = f.hpfSlope;
        s.hpfType = f.hpfType;
        s.lpfHz = f.lpfHz;
        s.lpfSlope = f.lpfSlope;
        s.lpfType = f.lpfType;
        s.peqs = f.peqs;
        out.push_back (std::move (s));
    }
    return out;
}

void XoverPanel::importSettings (const std::vector<CrossoverSetting>& list)
{
    for (auto& [id, f] : settings)
        f = defaultFilter();

    auto validType = [] (int t) { return t >= 0 && t <= 2 ? t : 0; };
    for (auto& s : list)
    {
        auto& f = settings[s.channel];
        f.hpfHz = s.hpfHz;
        f.hpfSlope = s.hpfSlope;
        f.hpfType = validType (s.hpfType);
        f.lpfHz = s.lpfHz;
        f.lpfSlope = s.lpfSlope;
        f.lpfType = validType (s.lpfType);
        f.peqs = s.peqs;
    }
    applyPreview();
    repaint();
}

bool XoverPanel::getBand (const juce::String& channelId, ChannelTarget::Band& band) const
{
    auto it = settings.find (channelId);
    if (it == settings.end())
        return false;

    const auto& f = it->second;
    if (f.hpfHz <= 0.0f && f.lpfHz <= 0.0f)
        return false;

    band.hpfHz = f.hpfHz;
    band.lpfHz = f.lpfHz;
    band.hpfSlope = f.hpfSlope;
    band.lpfSlope = f.lpfSlope;
    band.hpfType = f.hpfType;
    band.lpfType = f.lpfType;
    return true;
}

void XoverPanel::setEnabledChannels (const std::set<juce::String>& ids)
{
    enabled = ids;
    refreshVisible();
}

void XoverPanel::rebuildChannelButtons()
{
    catalogueIds.clear();
    for (auto& c : ChannelCatalogue::instance().channels)
    {
        catalogueIds.add (c.id);
        if (settings.find (c.id) == settings.end())
            settings[c.id] = defaultFilter();
    }
    refreshVisible();
}

void XoverPanel::refreshVisible()
{
    visibleIds.clear();
    for (auto& id : catalogueIds)
        if (enabled.empty() || enabled.count (id) > 0)
            visibleIds.add (id);

    if (! visibleIds.contains (selected))
        selected = visibleIds.isEmpty() ? juce::String() : visibleIds[0];
    repaint();
}

void XoverPanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff07101a));
}

void XoverPanel::stopActivity()
{
    // The preview of this page is not built yet, so nothing runs.
}
