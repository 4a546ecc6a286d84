#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

class ChannelBtn;

/** A titled, rounded box of channel buttons, one under the other. The box
    shows the buttons but does not own them. */
class ChannelGroupBox : public juce::Component
{
public:
    explicit ChannelGroupBox (const juce::String& title);

    /** Appends the button, shows it and makes it a child of this box. */
    void addButton (ChannelBtn* button);

    /** 44 per button plus 36 for the title and margins. */
    int preferredHeight() const;

    const std::vector<ChannelBtn*>& getButtons() const noexcept { return buttons; }

    const juce::String title;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    std::vector<ChannelBtn*> buttons;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChannelGroupBox)
};
