#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The first window of an interactive start: picture, title, version and a
    progress bar that fills over 2.4 s. At 2.7 s it calls onFinished and
    deletes itself. It owns itself; nothing else keeps a pointer to it. */
class SplashScreen : public juce::DocumentWindow,
                     private juce::Timer,
                     private juce::DeletedAtShutdown
{
public:
    SplashScreen();
    ~SplashScreen() override;

    /** Set by the creator right after construction. */
    std::function<void()> onFinished;

    /** Called when the window system closes the splash (it has no close
        button). Left empty, the splash only deletes itself. */
    std::function<void()> onClosed;

    void paint (juce::Graphics& g) override;
    void closeButtonPressed() override;

    float getProgress() const noexcept { return progress; }
    int getTicks() const noexcept      { return ticks; }

    /** One tick of the 30 ms timer; public so that tests can drive it. */
    void tick();

private:
    void timerCallback() override { tick(); }

    juce::Image picture;
    float progress = 0.0f;
    int ticks = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SplashScreen)
};
