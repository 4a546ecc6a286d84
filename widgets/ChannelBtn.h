#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** One channel's on/off card: a coloured dot, the name, the pass-band text
    at the right and a "켜짐" badge while on. A press of any mouse button
    flips it. */
class ChannelBtn : public juce::Component
{
public:
    ChannelBtn (const juce::String& id, const juce::String& name, juce::Colour colour,
                const juce::String& bandLabel);

    /** Called after every click with the new state. */
    std::function<void (const juce::String& id, bool on)> onToggle;

    const juce::String id;
    const juce::String name;
    const juce::String bandLabel;
    const juce::Colour colour;

    /** The owner may set it directly and repaint. */
    bool on = false;

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChannelBtn)
};
