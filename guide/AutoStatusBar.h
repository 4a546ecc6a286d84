#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The bar under the page area while AUTO mode runs: the step number and
    title, a stripe in the colour of the step's last verdict, and the five
    commands of AUTO mode. It decides nothing: each button calls the callback
    its owner assigned (an empty one does nothing). */
class AutoStatusBar : public juce::Component
{
public:
    AutoStatusBar();

    std::function<void()> onPrev;
    std::function<void()> onNext;
    std::function<void()> onGuide;
    std::function<void()> onStepList;
    std::function<void()> onQuit;

    /** "단계 N / total" with "  ·  필수" for a required step, the title, and
        "◀ 이전" enabled from the second step on. */
    void setStep (int index, int total, const juce::String& title, bool required);

    /** The verdict state the stripe shows (grey outside 0 … 2). */
    void setState (int newState);

    int getState() const noexcept { return state; }

    /** While the step is judged on a thread of its own: "분석 중…" on the
        confirm button, and the step buttons (confirm, previous, guide, step
        list) disabled; "AUTO 종료" stays. Off again, the buttons are as
        setStep left them. */
    void setJudging (bool judging);
    bool isJudging() const noexcept { return judging; }

    void paint (juce::Graphics& g) override;
    void resized() override;

    juce::Label stepLabel;
    juce::Label titleLabel;
    juce::TextButton prevButton;
    juce::TextButton nextButton;
    juce::TextButton guideButton;
    juce::TextButton stepListButton;
    juce::TextButton quitButton;

private:
    int state = 3;
    bool judging = false;
    bool prevAllowed = false;   // "◀ 이전" as setStep enables it

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AutoStatusBar)
};

/** The dark secondary buttons of the AUTO bar and the step guide. */
void styleSecondaryButton (juce::TextButton& button);
