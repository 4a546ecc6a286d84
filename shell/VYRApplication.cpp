#include "shell/VYRApplication.h"

#include "core/Platform.h"

namespace
{
class PlainWindow : public juce::DocumentWindow
{
public:
    PlainWindow()
        : juce::DocumentWindow ("VYR - Velmora", juce::Colour (0xff07101a), juce::DocumentWindow::allButtons)
    {
        setUsingNativeTitleBar (true);
        setResizable (true, false);
        centreWithSize (1440, 900);
        setVisible (true);
    }

    void closeButtonPressed() override { juce::JUCEApplication::getInstance()->systemRequestedQuit(); }
};
} // namespace

void VYRApplication::initialise (const juce::String&)
{
    Platform::initialiseLocale();
    mainWindow = std::make_unique<PlainWindow>();
}

void VYRApplication::shutdown()
{
    mainWindow.reset();
}
