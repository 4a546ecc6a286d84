#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

/** The "전체 단계" dialog: every AUTO step as a row with its number, title,
    required mark and a dot in the colour of its last verdict; the current
    step is highlighted. Clicking a row closes the dialog and then reports the
    row's index; closing it otherwise reports nothing. */
struct AutoStepList
{
    /** Opens the list as an asynchronous modal dialog and returns at once. */
    static void show (int current, const std::vector<int>& states, std::function<void (int)> onPick);

    /** The dialog's content: a 720-wide viewport owning the rows. */
    static std::unique_ptr<juce::Viewport> createContent (int current, const std::vector<int>& states,
                                                          std::function<void (int)> onPick);
};
