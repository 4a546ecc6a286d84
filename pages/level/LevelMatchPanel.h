#pragma once

#include "pages/level/LevelPageAudio.h"
#include "widgets/PanelActivity.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <set>
#include <vector>

class AudioEngine;
class SpectrumDisplay;

/** The page "levelmatch": channel levels matched with pink noise.

    Plays its own pink noise for one enabled channel at a time (on all
    outputs or one), meters the microphone over half a second, saves a level
    per channel, marks one channel as the reference and colours every other
    saved channel's difference to it. Its audio callback is registered with
    the engine's device manager exactly while its microphone runs; the
    engine's own output is neither used nor changed. */
class LevelMatchPanel : public juce::Component,
                        public juce::Timer,
                        public juce::AudioIODeviceCallback,
                        public PanelActivity
{
public:
    explicit LevelMatchPanel (AudioEngine& engine);
    ~LevelMatchPanel() override;

    /** Replaces the enabled set and rebuilds the channel rows. */
    void setEnabledChannels (const std::set<juce::String>& ids);

    /** Copies id, name and colour of every catalogue channel. */
    void reloadChannels();

    /** Rebuilds the rows of the enabled channels: discards every level, save
        and the reference and ends playback; the microphone keeps running. */
    void rebuildChannelList();

    const std::set<juce::String>& getEnabledChannels() const noexcept { return enabledIds; }
    juce::StringArray getRowIds() const;

    void toggleMicrophone();
    void togglePlay (const juce::String& id);
    void save (const juce::String& id);
    void toggleReference (const juce::String& id);
    void clearSaved();
    void stopActivity() override;

    /** What a row shows in its value column: "--" at or below −119 dB, else
        one decimal. */
    static juce::String levelText (float dB);
    /** A difference to the reference: "+" for d ≥ 0, one decimal. */
    static juce::String differenceText (float d);
    /** Green below 0.5 dB, orange below 3 dB, red from 3 dB (absolute). */
    static juce::uint32 differenceColour (float d);

    /** The right-hand column of row i: a difference, "저장됨" or nothing;
        colour receives its colour. */
    juce::String stateText (int row, juce::uint32& colour) const;

    struct ChannelEntry
    {
        juce::String id, name;
        juce::uint32 colour = 0;
    };

    struct ChannelRow
    {
        juce::String id, name;
        juce::uint32 colour = 0;
        float liveDb = -120.0f, savedDb = -120.0f;
        bool saved = false;
        std::unique_ptr<juce::TextButton> playButton, saveButton, referenceButton;
    };

    /** Where the parts of a row of the given width go (row-relative). */
    struct RowLayout
    {
        juce::Rectangle<int> strip, name, bar, value, state, play, save, reference;
    };
    static RowLayout rowLayout (int width);

    void timerCallback() override;
    void audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                           float* const* outputChannelData, int numOutputChannels,
                                           int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override {}

    void paint (juce::Graphics& g) override;
    void resized() override;

    class ListContent : public juce::Component
    {
    public:
        explicit ListContent (LevelMatchPanel& p) : page (p) {}
        void paint (juce::Graphics& g) override;
    private:
        LevelMatchPanel& page;
    };

    std::unique_ptr<SpectrumDisplay> spectrum;
    std::vector<ChannelRow> rows;
    juce::Viewport viewport;
    std::unique_ptr<ListContent> listContent;
    juce::TextButton micButton, clearButton;
    juce::Label referenceLabel;
    juce::ComboBox outputBox;
    bool micRunning = false;
    int referenceRow = -1;
    LevelPageAudio audio;              // noise, meter, output choice, playing row
    std::vector<ChannelEntry> channels;
    std::set<juce::String> enabledIds;

private:
    AudioEngine& engine;

    int findRow (const juce::String& id) const;
    void startMicrophone();
    void updateRowButtons();
    void repaintAll();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LevelMatchPanel)
};
