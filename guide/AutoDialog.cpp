/*
 * Hands AUTO dialogs to the shared launcher and ends the dialog window found among a component's
 * parents.
 */
#include "guide/AutoDialog.h"

#include "widgets/DialogLauncher.h"

void launchAutoDialog (std::unique_ptr<juce::Component> content, const juce::String& title)
{
    DialogLauncher::launch (std::move (content), title);
}

void closeEnclosingDialog (juce::Component& component)
{
    if (auto* dialog = component.findParentComponentOfClass<juce::DialogWindow>())
        dialog->exitModalState (0);
}
