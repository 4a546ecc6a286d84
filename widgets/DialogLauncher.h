#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace DialogLauncher
{
    /** True when a screen is there to place a dialog on; false in a headless
        run (screenshot mode, tests). */
    bool hasScreen();

    /** The user area (the screen less task bars) of the screen a dialog opens
        on: the screen of the active window, else the one under the mouse,
        else the main screen; empty without a screen. */
    juce::Rectangle<int> screenArea();

    /** Where a dialog's content goes on a screen's user area so that the
        whole window, with its frame (title bar and borders), lies inside it:
        the content's own size, or less where that does not fit, centred. */
    juce::Rectangle<int> placeWithin (juce::Point<int> contentSize, juce::Rectangle<int> userArea,
                                      juce::BorderSize<int> frame);

    /** Opens the content in a dialog: the window's dark background, native
        title bar, resizable without a corner resizer, Escape closes it;
        modal and asynchronous (returns at once), the dialog owns and deletes
        the content. The window is centred on the screen it opens on and made
        no larger than that screen's user area, frame included, however late
        the window manager frames it; a content that gets less than its size
        shows its body scrolled or scaled. Without a screen the
        content is deleted and nothing opens. */
    void launch (std::unique_ptr<juce::Component> content, const juce::String& title);
}
