#pragma once

#include "pages/level/LevelPage.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <set>
#include <vector>

class AudioEngine;

/** A channel row of the level-matching page: its button that marks it the
    reference. */
struct LevelMatchChannelRow : LevelPageRow
{
    std::unique_ptr<juce::TextButton> referenceButton;
};

/** The page "levelmatch": channel levels matched with pink noise.

    Plays its own pink noise for one enabled channel at a time (on all
    outputs or one), meters the microphone over half a second, saves a level
    per channel, marks one channel as the reference and colours every other
    saved channel's difference to it. Its audio callback is registered with
    the engine's device manager exactly while its microphone runs; the
    engine's own output is neither used nor changed. */
class LevelMatchPanel : public LevelPage<LevelMatchChannelRow>
{
public:
    using ChannelRow = LevelMatchChannelRow;

    explicit LevelMatchPanel (AudioEngine& engine);
    ~LevelMatchPanel() override;

    /** The output fixed for a channel elsewhere (a time-alignment card's
        "출력"): 0 … 7, or −1 when none is. While the output box stays on
        "출력: 전체", a row plays on its channel's fixed output; a row
        without one, on every output. A chosen output plays every row. */
    std::function<int (const juce::String& channelId)> assignedOutput;

    /** The output row i plays on (−1 every output), as above. */
    int rowOutput (int row) const;

    /** Replaces the enabled set and rebuilds the channel rows. */
    void setEnabledChannels (const std::set<juce::String>& ids);

    /** Copies id, name and colour of every catalogue channel. */
    void reloadChannels();

    /** Rebuilds the rows of the enabled channels: discards every level, save
        and the reference and ends playback; the microphone keeps running. */
    void rebuildChannelList();

    const std::set<juce::String>& getEnabledChannels() const noexcept { return enabledIds; }
    juce::StringArray getRowIds() const;

    void toggleReference (const juce::String& id);
    void clearSaved();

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

    /** Where the parts of a row of the given width go (row-relative). */
    struct RowLayout
    {
        juce::Rectangle<int> strip, name, bar, value, state, play, save, reference;
    };
    static RowLayout rowLayout (int width);

    void resized() override;

    class ListContent : public juce::Component
    {
    public:
        explicit ListContent (LevelMatchPanel& p) : page (p) {}
        void paint (juce::Graphics& g) override;
    private:
        LevelMatchPanel& page;
    };

    juce::Viewport viewport;
    std::unique_ptr<ListContent> listContent;
    juce::Label referenceLabel;
    int referenceRow = -1;
    std::vector<ChannelEntry> channels;
    std::set<juce::String> enabledIds;

private:
    juce::String playButtonText (const ChannelRow& row, bool playing) const override;
    void rowStarting (int row) override;
    void outputChosen (int output) override;
    void showLevels() override;
    void repaintPage() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LevelMatchPanel)
};
