#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A text button that draws a small line icon in front of its text, icon and
    text centred together. The owner may change `icon` (and usually the text)
    and repaint, e.g. to swap the play triangle for the stop square. */
class IconButton : public juce::TextButton
{
public:
    enum Icon
    {
        none = 0,
        circularArrow = 1,
        plus = 2,
        play = 3,
        stop = 4,
        link = 5
        // any other value draws no icon but keeps the icon's room
    };

    IconButton (const juce::String& text, int iconNumber);
    ~IconButton() override;

    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

    int icon = none;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IconButton)
};
