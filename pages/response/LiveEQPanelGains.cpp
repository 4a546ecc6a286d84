/*
 * Keeps one set of 31 EQ gains per channel and moves the current set between the channel list, the
 * editor and the engine. The gains array is the working copy, channelGains holds the stored sets,
 * and currentChannelId says which entry the working copy belongs to, with an empty id for "no
 * channel". Code that switches channels therefore stores the working copy before it changes the
 * id. pushGains() updates the editor and the engine but not the map, so callers that want the
 * change kept also call storeChannelGains().
 */
#include "pages/response/LiveEQPanel.h"

#include "core/AudioEngine.h"
#include "core/ChannelCatalogue.h"
#include "core/EngineFilters.h"
#include "core/Utf8.h"

#include <algorithm>
#include <cmath>

// The gains per channel and their hand-overs with the session, the EQ
// recommendation and the per-unit target pages.

namespace
{
float sanitiseGain (float g)
{
    // The finite test comes before the clamp because a NaN would pass through std::clamp
    // unchanged. An infinite gain becomes 0 dB as well, not 12 dB.
    return std::isfinite (g) ? std::clamp (g, -12.0f, 12.0f) : 0.0f;
}

GraphicEqGains sanitised (const GraphicEqGains& in)
{
    GraphicEqGains out {};
    for (size_t b = 0; b < out.size(); ++b)
        out[b] = sanitiseGain (in[b]);
    return out;
}
} // namespace

void LiveEQPanel::storeChannelGains()
{
    channelGains[currentChannelId] = gains;
}

std::map<juce::String, GraphicEqGains> LiveEQPanel::exportChannelGains()
{
    storeChannelGains();

    std::map<juce::String, GraphicEqGains> out;
    // Sets in which all bands lie under 0.05 dB are left out. Nothing is lost by that, as a
    // channel without an entry is read back as flat.
    for (auto& [id, set] : channelGains)
        if (std::any_of (set.begin(), set.end(), [] (float g) { return std::abs (g) >= 0.05f; }))
            out[id] = set;
    return out;
}

void LiveEQPanel::restoreChannelGains (const std::map<juce::String, GraphicEqGains>& map, bool on)
{
    channelGains.clear();
    for (auto& [id, set] : map)
        channelGains[id] = sanitised (set);

    currentChannelId = {};
    int chosen = 1;
    // An entry for "no channel" wins; otherwise the first listed channel with stored gains is
    // selected. Box item ids are the list index plus 2, because id 1 is the "no channel" item:
    // index 0 has id 2.
    if (channelGains.count (juce::String()) == 0)
        for (size_t i = 0; i < listedChannelIds.size(); ++i)
            if (channelGains.count (listedChannelIds[i]) > 0)
            {
                chosen = (int) i + 2;
                currentChannelId = listedChannelIds[i];
                break;
            }

    channelBox.setSelectedId (chosen, juce::dontSendNotification);
    const auto it = channelGains.find (currentChannelId);
    gains = it != channelGains.end() ? it->second : GraphicEqGains {};
    pushGains();

    // Set directly instead of through switchEqOn(), since a restored session may also have to turn
    // the EQ off.
    eqOn = on;
    showEqState();
}

void LiveEQPanel::applyGains (const juce::StringArray& channelIds, const GraphicEqGains& newGains)
{
    // Saves the outgoing channel's edits first. If that channel is among the given ids, the loop
    // below replaces them.
    storeChannelGains();
    const auto clean = sanitised (newGains);
    for (auto& id : channelIds)
        channelGains[id] = clean;

    currentChannelId = {};
    int chosen = 1;
    if (! channelIds.isEmpty())
    {
        // The first id decides what is shown. When it is not listed, the selection goes to "no
        // channel", and the store further down puts the new gains under that entry too.
        const auto pos = std::find (listedChannelIds.begin(), listedChannelIds.end(), channelIds[0]);
        if (pos != listedChannelIds.end())
        {
            chosen = (int) (pos - listedChannelIds.begin()) + 2;
            currentChannelId = *pos;
        }
    }
    channelBox.setSelectedId (chosen, juce::dontSendNotification);

    gains = clean;
    pushGains();
    storeChannelGains();
    switchEqOn();
}

GraphicEqGains LiveEQPanel::frequencyGains (const std::vector<std::pair<float, float>>& pairs)
{
    const auto& centres = eqBandCentres();
    GraphicEqGains set {};
    for (auto& [f, g] : pairs)
    {
        if (std::isnan (f) || ! std::isfinite (g))
            continue;

        // The nearest centre in octaves; on a tie the lower band. 0 Hz or
        // below has no distance to any band: the lowest takes it.
        int best = 0;
        if (f > 0.0f)
        {
            double bestDistance = std::abs (std::log2 ((double) centres[0] / (double) f));
            for (int b = 1; b < (int) centres.size() && b < 31; ++b)
            {
                const double d = std::abs (std::log2 ((double) centres[(size_t) b] / (double) f));
                if (d < bestDistance)
                {
                    bestDistance = d;
                    best = b;
                }
            }
        }
        // Pairs that land on the same band add up, and the clamp acts after each one, so their
        // order can matter: +8, +6, -3 gives 12 and then 9, not 11.
        set[(size_t) best] = std::clamp (set[(size_t) best] + g, -12.0f, 12.0f);
    }
    return set;
}

void LiveEQPanel::applyFrequencyGains (const std::vector<std::pair<float, float>>& pairs)
{
    gains = frequencyGains (pairs);
    pushGains();
    storeChannelGains();
    switchEqOn();
}

void LiveEQPanel::applyFrequencyGains (const juce::StringArray& channelIds,
                                       const std::vector<std::pair<float, float>>& pairs)
{
    applyGains (channelIds, frequencyGains (pairs));
}

void LiveEQPanel::setEnabledChannels (const std::set<juce::String>& ids)
{
    enabledChannels = ids;
    refreshChannels();
}

void LiveEQPanel::refreshChannels()
{
    const auto remembered = currentChannelId;
    channelBox.clear (juce::dontSendNotification);
    channelBox.addItem (utf8 ("(채널 없음)"), 1);
    listedChannelIds.clear();

    int chosen = 1;
    for (auto& channel : ChannelCatalogue::instance().channels)
    {
        // An empty set of enabled channels means no filter, so the whole catalogue is listed.
        if (! enabledChannels.empty() && enabledChannels.count (channel.id) == 0)
            continue;
        // The id follows from the position in listedChannelIds, which channelSelected() reverses
        // by subtracting 2. A channel without a name still takes its position, so later ids stay
        // aligned.
        const int itemId = 2 + (int) listedChannelIds.size();
        listedChannelIds.push_back (channel.id);
        if (channel.name.isNotEmpty())   // a ComboBox item needs a text; the position stays
            channelBox.addItem (channel.name, itemId);
        if (channel.id == remembered && remembered.isNotEmpty() && channel.name.isNotEmpty())
            chosen = itemId;
    }

    channelBox.setSelectedId (chosen, juce::dontSendNotification);
    if (chosen == 1)
        currentChannelId = {};
}

juce::StringArray LiveEQPanel::getListedChannels() const
{
    juce::StringArray ids;
    for (auto& id : listedChannelIds)
        ids.add (id);
    return ids;
}

void LiveEQPanel::channelSelected()
{
    // Must run before currentChannelId changes, or the old channel's gains would be stored under
    // the newly selected one.
    storeChannelGains();
    const int itemId = channelBox.getSelectedId();
    if (itemId >= 2 && itemId - 2 < (int) listedChannelIds.size())
        currentChannelId = listedChannelIds[(size_t) itemId - 2];
    else
        currentChannelId = {};

    const auto it = channelGains.find (currentChannelId);
    gains = it != channelGains.end() ? it->second : GraphicEqGains {};
    pushGains();
}

void LiveEQPanel::bandEdited (int band, float gainDb)
{
    if (band < 0 || band >= 31)
        return;
    gains[(size_t) band] = gainDb;
    // Goes straight to the engine; unlike pushGains() it does not set the editor's gains again.
    engine.setGraphicEqGains (gains);
    storeChannelGains();
}

void LiveEQPanel::resetGains()
{
    gains = {};
    pushGains();
    // The entry is removed instead of stored as zeros; selecting the channel later finds none and
    // starts flat.
    channelGains.erase (currentChannelId);
}

void LiveEQPanel::pushGains()
{
    editor->setGains (std::vector<float> (gains.begin(), gains.end()));
    editor->repaint();
    engine.setGraphicEqGains (gains);
}

void LiveEQPanel::switchEqOn()
{
    if (eqOn)
        return;
    eqOn = true;
    showEqState();
}

// Brings the engine's flag and the button in line with eqOn, so eqOn has to be set before the
// call.
void LiveEQPanel::showEqState()
{
    engine.eqEnabled.store (eqOn);
    eqButton.setButtonText (eqOn ? utf8 ("EQ: 켬") : utf8 ("EQ: 끔"));
    eqButton.setToggleState (eqOn, juce::dontSendNotification);
}
