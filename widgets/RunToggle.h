#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** Whether a page's start/stop action runs, shown on its run toggle: the
    button reads stoppedText and is off while stopped, runningText and on
    while running.

    A click on the button, toggle() and restart() call the page's start and
    stop, which do the work and record the outcome with setRunning(). Message
    thread only; the audio thread never reads it. */
class RunToggle
{
public:
    /** Styles button as a run toggle showing the stopped state and sends its
        clicks to toggle(). */
    RunToggle (juce::TextButton& button, const juce::String& stoppedText, const juce::String& runningText,
               std::function<void()> start, std::function<void()> stop);

    bool isRunning() const noexcept { return running; }

    /** Records the state and shows it on the button (no notification). */
    void setRunning (bool shouldRun);

    /** Stops when running, starts otherwise. */
    void toggle();

    /** Stops and starts again when running; nothing otherwise. */
    void restart();

private:
    juce::TextButton& button;
    const juce::String stoppedText, runningText;
    const std::function<void()> start, stop;
    bool running = false;

    JUCE_DECLARE_NON_COPYABLE (RunToggle)
};
