#pragma once

#include "core/CrossoverFilter.h"
#include "core/CrossoverSetting.h"
#include "widgets/PanelActivity.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <set>
#include <vector>

class AudioEngine;
namespace ChannelTarget { struct Band; }

/** The page "xover": crossover settings per channel with a live preview. */
class XoverPanel : public juce::Component,
                   public PanelActivity
{
public:
    explicit XoverPanel (AudioEngine& engine);

    /** While the preview is on, sends the selected channel's filter to the
        engine. */
    void applyPreview();

    /** One entry per channel with a filter or a PEQ band, ascending id. */
    std::vector<CrossoverSetting> exportSettings() const;

    /** Resets every channel to no filter, then applies the entries. */
    void importSettings (const std::vector<CrossoverSetting>& settings);

    /** The channel's pass band; false when the page has no filter for it. */
    bool getBand (const juce::String& channelId, ChannelTarget::Band& band) const;

    /** Shows only the enabled channels (all while the set is empty). */
    void setEnabledChannels (const std::set<juce::String>& ids);

    /** Rebuilds the channel buttons from the catalogue. */
    void rebuildChannelButtons();

    /** The selected channel's filter response (Hz, dB) after every recompute. */
    std::function<void (const std::vector<float>& freqs, const std::vector<float>& dB)> onResponse;

    const juce::String& getSelectedChannel() const noexcept { return selected; }
    const juce::StringArray& getVisibleChannels() const noexcept { return visibleIds; }
    const std::set<juce::String>& getEnabledChannels() const noexcept { return enabled; }

    /** A channel without settings: both filters off, 24 dB/oct, type 0. */
    static CrossoverFilter defaultFilter();

    void paint (juce::Graphics& g) override;
    void stopActivity() override;

private:
    void refreshVisible();

    AudioEngine& engine;
    std::map<juce::String, CrossoverFilter> settings;
    juce::StringArray catalogueIds;
    juce::StringArray visibleIds;
    std::set<juce::String> enabled;
    juce::String selected;
    bool previewOn = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (XoverPanel)
};
