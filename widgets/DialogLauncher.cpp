#include "widgets/DialogLauncher.h"

#include "widgets/VYRLookAndFeel.h"

namespace DialogLauncher
{
    void fitOnceFramed (juce::Component::SafePointer<juce::DialogWindow> window, juce::Point<int> size,
                        juce::Rectangle<int> area, int triesLeft);

    bool hasScreen()
    {
        return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
    }

    juce::Rectangle<int> screenArea()
    {
        const auto& displays = juce::Desktop::getInstance().getDisplays();
        const juce::Displays::Display* display = nullptr;
        if (auto* active = juce::TopLevelWindow::getActiveTopLevelWindow(); active != nullptr && active->isOnDesktop())
            display = displays.getDisplayForRect (active->getScreenBounds());
        if (display == nullptr)
            display = displays.getDisplayForPoint (juce::Desktop::getMousePosition());
        if (display == nullptr)
            display = displays.getPrimaryDisplay();
        return display != nullptr ? display->userArea : juce::Rectangle<int>();
    }

    juce::Rectangle<int> placeWithin (juce::Point<int> contentSize, juce::Rectangle<int> userArea,
                                      juce::BorderSize<int> frame)
    {
        const auto room = frame.subtractedFrom (userArea);
        const int w = juce::jmax (0, juce::jmin (contentSize.x, room.getWidth()));
        const int h = juce::jmax (0, juce::jmin (contentSize.y, room.getHeight()));
        return juce::Rectangle<int> (w, h).withCentre (room.getCentre());
    }

    void launch (std::unique_ptr<juce::Component> content, const juce::String& title)
    {
        if (! hasScreen())
            return;

        // Taken before the dialog opens and becomes the active window.
        const auto area = screenArea();
        const juce::Point<int> size (content->getWidth(), content->getHeight());

        juce::DialogWindow::LaunchOptions options;
        options.content.setOwned (content.release());
        options.dialogTitle = title;
        options.dialogBackgroundColour = juce::Colour (VYRLookAndFeel::windowColour);
        options.componentToCentreAround = nullptr;
        options.escapeKeyTriggersCloseButton = true;
        options.useNativeTitleBar = true;
        options.resizable = true;
        options.useBottomRightCornerResizer = false;
        auto* window = options.launchAsync();

        if (window == nullptr || area.isEmpty())
            return;

        // The window system tells the frame's size only once it has framed
        // the window: until then a usual title bar and border are allowed
        // for, and the window is placed again when the frame is known.
        window->setBounds (placeWithin (size, area, { 40, 8, 8, 8 }));
        fitOnceFramed (window, size, area, 40);
    }

    void fitOnceFramed (juce::Component::SafePointer<juce::DialogWindow> window, juce::Point<int> size,
                        juce::Rectangle<int> area, int triesLeft)
    {
        if (window == nullptr)
            return;
        if (auto* peer = window->getPeer())
            if (const auto frame = peer->getFrameSizeIfPresent(); frame && frame->getTop() > 0)
            {
                if (! area.contains (frame->addedTo (window->getScreenBounds())))
                    window->setBounds (placeWithin (size, area, *frame));
                return;
            }
        if (triesLeft > 0)
            juce::Timer::callAfterDelay (50, [window, size, area, triesLeft] { fitOnceFramed (window, size, area, triesLeft - 1); });
    }
}
