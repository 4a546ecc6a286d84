#pragma once

#include "core/CrossoverFilter.h"
#include "core/CrossoverSetting.h"
#include "widgets/DeviceNotice.h"
#include "widgets/IconButton.h"
#include "widgets/PanelActivity.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

class AudioEngine;
class SpectrumDisplay;
namespace ChannelTarget { struct Band; }

/** The page "xover": per channel the high-pass, low-pass and PEQ bands the
    installer means to set in the car's processor, their response chart,
    left/right linking and a pink-noise preview through the engine's
    crossover stage. The preview starts only while a device runs; the line
    under the filters says when none does or why the preview stopped. */
class XoverPanel : public juce::Component,
                   public PanelActivity
{
public:
    explicit XoverPanel (AudioEngine& engine);
    ~XoverPanel() override;

    /** Receives every new response (8193 frequencies and dB values). */
    std::function<void (const std::vector<float>& freqs, const std::vector<float>& dB)> onResponse;

    /** Filters the channel list to these ids (all channels while empty). */
    void setEnabledChannels (const std::set<juce::String>& ids);

    /** Rebuilds the channel list from the catalogue. */
    void rebuildChannelButtons();

    /** Makes a channel current and shows its settings. */
    void selectChannel (const juce::String& id);

    /** Resets every channel to the default filter, then applies the list
        (values from a file are made safe first). */
    void importSettings (const std::vector<CrossoverSetting>& list);

    /** One entry per channel with a filter or a PEQ band, in id order. */
    std::vector<CrossoverSetting> exportSettings() const;

    /** The channel's pass band; false when it has neither filter. */
    bool getBand (const juce::String& channelId, ChannelTarget::Band& band) const;

    /** Channels with a high-pass or a low-pass. */
    int countFilteredChannels() const;

    /** Ends the preview. */
    void stopActivity() override;
    bool deviceInterrupted (const juce::String& reason) override;

    /** Recomputes, draws, previews and passes on the selected channel's
        response. */
    void updateResponse();

    /** While the preview is on, sends the selected channel's filter to the
        engine. */
    void applyPreview();

    void resetChannel();
    void addBand();
    void toggleLink();
    void startPreview();

    /** A channel without settings: both filters off, 24 dB/oct, type 0. */
    static CrossoverFilter defaultFilter();

    // Read by the shell and the tests.
    const juce::String& getSelectedChannel() const noexcept { return selectedId; }
    juce::StringArray getVisibleChannels() const;
    const std::set<juce::String>& getEnabledChannels() const noexcept { return enabledIds; }
    const CrossoverFilter* findSettings (const juce::String& id) const;
    bool isPreviewOn() const noexcept { return previewOn; }
    bool isLinkOn() const noexcept { return linkOn; }
    const std::vector<float>& getResponse() const noexcept { return response; }
    SpectrumDisplay& getChart() noexcept { return *chart; }

    juce::Slider hpfSlider, lpfSlider;
    juce::Label hpfLabel, lpfLabel;
    juce::ComboBox hpfSlopeBox, lpfSlopeBox, hpfTypeBox, lpfTypeBox;
    IconButton addBandButton, resetButton, linkButton, previewButton;
    juce::Viewport peqList;
    /** Under the filters: why the preview could not start or stopped. */
    juce::Label previewStatus;

    /** The rows of the channel list and of the PEQ list. */
    const juce::OwnedArray<juce::Button>& getRows() const noexcept { return rows; }
    const juce::OwnedArray<juce::Component>& getPeqRows() const noexcept { return peqRows; }

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    CrossoverFilter& entry();
    void copyToPair();
    void rebuildPEQRows();
    void setFrequencyLabel (juce::Label& label, const char* prefix, double hz);
    void filterChanged (bool highPass);
    void showPreviewRunning (bool running);

    AudioEngine& engine;
    std::unique_ptr<SpectrumDisplay> chart;
    juce::OwnedArray<juce::Button> rows;
    std::vector<juce::String> rowIds;
    juce::Component rowList;          // the channel rows; scrolls when they outgrow the card
    juce::Viewport rowsViewport;
    juce::String selectedId;
    bool linkOn = false;
    bool previewOn = false;
    bool previewStartedOutput = false;
    juce::Component peqContent;
    juce::OwnedArray<juce::Component> peqRows;
    std::set<juce::String> enabledIds;
    std::map<juce::String, CrossoverFilter> settings;
    std::vector<float> response;

    juce::Rectangle<int> listCard, chartCard, filterCard;
    int dividerX = 0;

public:
    DeviceNotice deviceNotice { engine, &previewStatus };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (XoverPanel)
};
