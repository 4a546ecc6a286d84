#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** Opens the content as an AUTO dialog through DialogLauncher::launch:
    modal and asynchronous, the dialog owns and deletes the content; without
    a screen nothing opens. */
void launchAutoDialog (std::unique_ptr<juce::Component> content, const juce::String& title);

/** Ends the modal state of the dialog that holds the component, if any: the
    dialog closes and is deleted afterwards by the modal manager, so the
    caller may still run code (and open the next dialog) now. */
void closeEnclosingDialog (juce::Component& component);
