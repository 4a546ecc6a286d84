#include "widgets/DialogLauncher.h"

#include "widgets/VYRLookAndFeel.h"

namespace DialogLauncher
{
    bool hasScreen()
    {
        return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
    }

    void launch (std::unique_ptr<juce::Component> content, const juce::String& title)
    {
        if (! hasScreen())
            return;

        juce::DialogWindow::LaunchOptions options;
        options.content.setOwned (content.release());
        options.dialogTitle = title;
        options.dialogBackgroundColour = juce::Colour (VYRLookAndFeel::windowColour);
        options.componentToCentreAround = nullptr;
        options.escapeKeyTriggersCloseButton = true;
        options.useNativeTitleBar = true;
        options.resizable = true;
        options.useBottomRightCornerResizer = false;
        options.launchAsync();
    }
}
