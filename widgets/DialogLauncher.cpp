#include "widgets/DialogLauncher.h"

#include "widgets/VYRLookAndFeel.h"

namespace
{
/** Keeps a dialog that was just opened inside the screen's user area while
    the window system frames and places it. That takes the window manager
    its own time, longer on a busy machine: it may first show the window at
    the size it was made with, and it may take the place asked for as that
    of its frame, moving the window down by the title bar. So every move or
    resize it makes is looked at, however late it comes; the window is
    placed again (DialogLauncher::placeWithin, with the frame now known)
    when it does not fit. The watch ends once the window, framed, has
    fitted for settleMs without a change: the user can move it only once it
    is framed, and is then free to. It also ends with the window. */
class FramedPlacement : private juce::ComponentListener,
                        private juce::Timer
{
public:
    static void watch (juce::DialogWindow& window, juce::Point<int> size, juce::Rectangle<int> area)
    {
        new FramedPlacement (window, size, area);
    }

    static constexpr juce::uint32 settleMs = 1500;

private:
    FramedPlacement (juce::DialogWindow& w, juce::Point<int> s, juce::Rectangle<int> a)
        : window (w), size (s), area (a), lastChange (juce::Time::getMillisecondCounter())
    {
        window.addComponentListener (this);
        startTimer (50);
        check();
    }

    ~FramedPlacement() override { window.removeComponentListener (this); }

    void componentMovedOrResized (juce::Component&, bool, bool) override
    {
        lastChange = juce::Time::getMillisecondCounter();
        check();
    }

    void componentBeingDeleted (juce::Component&) override { delete this; }

    void timerCallback() override { check(); }

    void check()
    {
        const auto now = juce::Time::getMillisecondCounter();
        auto* peer = window.getPeer();
        const auto frame = peer != nullptr ? peer->getFrameSizeIfPresent() : juce::ComponentPeer::OptionalBorderSize();
        if (! frame || frame->getTop() <= 0)
        {
            lastChange = now;   // not framed yet: the window manager has still to place it
            return;
        }

        const auto bounds = window.getBounds();
        if (! area.contains (frame->addedTo (window.getScreenBounds())))
        {
            // Placed again only after something changed since the last
            // placement, so a window manager that keeps its own idea is
            // not asked over and over.
            if (bounds != placed || *frame != placedFrame)
            {
                placed = DialogLauncher::placeWithin (size, area, *frame);
                placedFrame = *frame;
                window.setBounds (placed);
            }
            lastChange = now;
            return;
        }

        if (now - lastChange >= settleMs)
            delete this;
    }

    juce::DialogWindow& window;
    const juce::Point<int> size;
    const juce::Rectangle<int> area;
    juce::uint32 lastChange;
    juce::Rectangle<int> placed;
    juce::BorderSize<int> placedFrame;
};
} // namespace

namespace DialogLauncher
{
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
        // for, and the window is placed again when it is framed.
        window->setBounds (placeWithin (size, area, { 40, 8, 8, 8 }));
        FramedPlacement::watch (*window, size, area);
    }
}
