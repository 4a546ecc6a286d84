#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** Opens the content as an AUTO dialog: dark background, centred on the
    screen, native title bar, resizable without a corner resizer, Escape
    closes it; modal and asynchronous (returns at once), the dialog owns and
    deletes the content. Without a screen (a headless run) the content is
    deleted and nothing opens. */
void launchAutoDialog (std::unique_ptr<juce::Component> content, const juce::String& title);

/** Ends the modal state of the dialog that holds the component, if any: the
    dialog closes and is deleted afterwards by the modal manager, so the
    caller may still run code (and open the next dialog) now. */
void closeEnclosingDialog (juce::Component& component);
