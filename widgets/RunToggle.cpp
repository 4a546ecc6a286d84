/*
 * Binds one button to a page's start and stop actions: a click calls whichever fits the recorded
 * flag, and label and toggle state change only when setRunning() is called.
 */
#include "widgets/RunToggle.h"

#include "widgets/VYRLookAndFeel.h"

#include <utility>

RunToggle::RunToggle (juce::TextButton& b, const juce::String& stopped, const juce::String& runningLabel,
                      std::function<void()> startAction, std::function<void()> stopAction)
    : button (b), stoppedText (stopped), runningText (runningLabel),
      start (std::move (startAction)), stop (std::move (stopAction))
{
    button.setButtonText (stoppedText);
    styleRunToggle (button);
    button.onClick = [this] { toggle(); };
}

void RunToggle::setRunning (bool shouldRun)
{
    running = shouldRun;
    button.setButtonText (running ? runningText : stoppedText);
    button.setToggleState (running, juce::dontSendNotification);
}

void RunToggle::toggle()
{
    if (running)
        stop();
    else
        start();
}

void RunToggle::restart()
{
    if (! running)
        return;
    // The flag is not tested between the calls: start() runs even if stop() recorded nothing.
    stop();
    start();
}
