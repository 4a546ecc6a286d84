#pragma once

#include "pages/level/LevelPageAudio.h"
#include "widgets/PanelActivity.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

class AudioEngine;
class SpectrumDisplay;

/** The page "lr_level": the left/right level comparison.

    The twin of the level-matching page for six fixed speaker groups: one
    group at a time plays the page's own pink noise on the output that group
    was last played on, the microphone level is saved per group, and the
    bars of the six groups sit on one scale. No differences are computed. */
class LRLevelPanel : public juce::Component,
                     public juce::Timer,
                     public juce::AudioIODeviceCallback,
                     public PanelActivity
{
public:
    explicit LRLevelPanel (AudioEngine& engine);
    ~LRLevelPanel() override;

    void toggleMicrophone();
    void togglePlay (const juce::String& id);
    void save (const juce::String& id);
    void clearLevels();
    void stopActivity() override;

    /** −120 outside the rows; the live level of the playing group; else the
        saved level when saved, else the live one. */
    float displayedLevel (int row) const;

    /** The line under a saved group's value: "저장됨  출력 전체" or
        "저장됨  출력 n"; empty when not saved. */
    juce::String savedLine (int row) const;

    struct GroupRow
    {
        juce::String id, name;
        juce::uint32 colour = 0;
        float liveDb = -120.0f, savedDb = -120.0f;
        bool saved = false;
        int outputIndex = -1;
        std::unique_ptr<juce::TextButton> playButton, saveButton;
        std::unique_ptr<juce::Label> valueLabel;
    };

    /** Top of group i's card for a page of the given height. */
    static int cardTop (int pageHeight, int row);

    void timerCallback() override;
    void audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                           float* const* outputChannelData, int numOutputChannels,
                                           int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override {}

    void paint (juce::Graphics& g) override;
    void resized() override;

    std::unique_ptr<SpectrumDisplay> spectrum;
    std::vector<GroupRow> rows;
    juce::TextButton micButton, clearButton;
    juce::ComboBox outputBox;
    bool micRunning = false;
    LevelPageAudio audio;

private:
    AudioEngine& engine;

    int findRow (const juce::String& id) const;
    void startMicrophone();
    void updateRowButtons();
    juce::Rectangle<int> barArea (int row) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LRLevelPanel)
};
