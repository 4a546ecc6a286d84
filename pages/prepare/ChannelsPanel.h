#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <set>
#include <vector>

class AudioEngine;
class ChannelBtn;
class ChannelGroupBox;

/** The page "channels": which of the catalogue's channels the car has. One
    titled box of on/off buttons per catalogue group, "전체 켜기",
    "전체 끄기", "채널 편집" (opens a channel editor window) and the count. */
class ChannelsPanel : public juce::Component
{
public:
    explicit ChannelsPanel (AudioEngine& engine);
    ~ChannelsPanel() override;

    /** A copy of the enabled channel ids (empty when none is switched on). */
    std::set<juce::String> getEnabledChannels() const { return enabled; }

    /** Switches exactly these channels on (ids that are no catalogue channel
        are dropped), updates the count and notifies. */
    void setEnabledChannels (const std::set<juce::String>& ids);

    /** Rebuilds the boxes and buttons from the catalogue, keeps only enabled
        ids that are still in it, updates the count and notifies. */
    void refreshChannels();

    void enableAll();
    void disableAll();

    /** Called with the whole enabled set after every change of it and after
        every refresh. */
    std::function<void (const std::set<juce::String>&)> onEnabledChanged;

    /** "사용 중: " n " / " total. */
    juce::String getCountText() const { return countLabel.getText(); }

    /** The hint above the buttons, or in its place what the catalogue has to
        say of the file it started from. */
    juce::String getHintText() const { return hint.getText(); }

    const std::vector<std::unique_ptr<ChannelGroupBox>>& getGroupBoxes() const noexcept { return boxes; }
    const std::vector<std::unique_ptr<ChannelBtn>>& getButtons() const noexcept { return buttons; }
    juce::Component& getContent() noexcept { return content; }
    juce::TextButton& getEditButton() noexcept { return editButton; }
    juce::TextButton& getAllOnButton() noexcept { return allOnButton; }
    juce::TextButton& getAllOffButton() noexcept { return allOffButton; }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void updateCount();
    void notify();
    void layoutBoxes();

    AudioEngine& engine;
    juce::Label hint;
    juce::TextButton allOnButton, allOffButton, editButton;
    juce::Label countLabel;
    juce::Viewport viewport;
    juce::Component content;
    std::vector<std::unique_ptr<ChannelGroupBox>> boxes;
    std::vector<std::unique_ptr<ChannelBtn>> buttons;
    std::set<juce::String> enabled;
    int total = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChannelsPanel)
};
