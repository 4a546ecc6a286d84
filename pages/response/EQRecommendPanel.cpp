#include "pages/response/EQRecommendPanel.h"

#include <algorithm>

EQRecommendPanel::EQRecommendPanel (AudioEngine& e)
    : engine (e)
{
}

void EQRecommendPanel::refreshMeasurements()
{
    measured = measuredProvider ? measuredProvider() : std::vector<Measured>();

    sourceNames.clear();
    for (auto& m : measured)
        sourceNames.add (m.name.isNotEmpty() ? m.name : m.id);
    repaint();
}

void EQRecommendPanel::computeRecommendation()
{
    // The design itself comes with the page's own build; without a measured
    // source nothing new is shown.
}

std::vector<Session::RecommendEntry> EQRecommendPanel::exportRecommendations() const
{
    std::vector<Session::RecommendEntry> out;
    for (auto& [key, rec] : recommendations)
    {
        Session::RecommendEntry e;
        e.key = key;
        e.gains.assign (rec.gains.begin(), rec.gains.end());
        e.round = rec.round;
        out.push_back (std::move (e));
    }
    return out;
}

void EQRecommendPanel::importRecommendations (const std::vector<Session::RecommendEntry>& entries)
{
    recommendations.clear();
    for (auto& e : entries)
    {
        Recommendation rec;
        const auto n = std::min<size_t> (rec.gains.size(), e.gains.size());
        std::copy_n (e.gains.begin(), n, rec.gains.begin());
        rec.round = e.round;
        recommendations[e.key] = rec;
    }
    showingResult = false;
    repaint();
}

void EQRecommendPanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff07101a));
}
