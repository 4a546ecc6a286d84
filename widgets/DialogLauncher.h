#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace DialogLauncher
{
    /** True when a screen is there to place a dialog on; false in a headless
        run (screenshot mode, tests). */
    bool hasScreen();

    /** Opens the content in a dialog: the window's dark background, centred
        on the screen, native title bar, resizable without a corner resizer,
        Escape closes it; modal and asynchronous (returns at once), the
        dialog owns and deletes the content. Without a screen the content is
        deleted and nothing opens. */
    void launch (std::unique_ptr<juce::Component> content, const juce::String& title);
}
