#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>

/** The start-up choice between the guided AUTO mode and manual work. */
class ModeSelectDialog
{
public:
    /** Opens the choice in a borderless window of its own. A card click
        deletes the window and then calls onChoice once (true for AUTO);
        only the first click counts. Closing the window through the window
        system quits the application and never calls onChoice. */
    static void show (std::function<void (bool autoMode)> onChoice);

    /** The window's size and place: 900 × 620, smaller where the display's
        user area (the screen less its panels) is, centred on that area and
        kept within it. */
    static juce::Rectangle<int> placement (juce::Rectangle<int> userArea);

    static constexpr int width = 900, height = 620;
};
