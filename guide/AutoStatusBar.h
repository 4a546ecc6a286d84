#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The bottom bar of AUTO mode: the current step and the step commands. */
class AutoStatusBar : public juce::Component
{
public:
    AutoStatusBar();

    std::function<void()> onPrev;
    std::function<void()> onNext;
    std::function<void()> onGuide;
    std::function<void()> onStepList;
    std::function<void()> onQuit;

    /** Shows step index of total with its title; required steps are marked. */
    void setStep (int index, int total, const juce::String& title, bool required);

    /** The colour stripe of the step's verdict state. */
    void setState (int state);

    int getStepIndex() const noexcept { return stepIndex; }
    int getState() const noexcept     { return verdictState; }

    void paint (juce::Graphics& g) override;

private:
    int stepIndex = 0;
    int stepTotal = 0;
    juce::String stepTitle;
    bool stepRequired = false;
    int verdictState = 3;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AutoStatusBar)
};
