/*
 * Lays out and paints the bar and passes button clicks on to the owner's callbacks. setStep and
 * setJudging both decide whether the previous button is enabled, and each combines the stored
 * prevAllowed and judging, so either may be called first. setState only stores a number, which the
 * next paint turns into the stripe's colour.
 */
#include "guide/AutoStatusBar.h"

#include "core/Utf8.h"
#include "guide/AutoFlow.h"
#include "widgets/VYRLookAndFeel.h"

#include <algorithm>

namespace
{
void callIfSet (const std::function<void()>& callback)
{
    if (callback)
        callback();
}
} // namespace

void styleSecondaryButton (juce::TextButton& button)
{
    button.setColour (juce::TextButton::buttonColourId, juce::Colour (VYRLookAndFeel::controlFace));
    button.setColour (juce::TextButton::textColourOffId, juce::Colour (VYRLookAndFeel::mainText));
}

AutoStatusBar::AutoStatusBar()
{
    stepLabel.setColour (juce::Label::textColourId, juce::Colour (VYRLookAndFeel::accent));
    stepLabel.setFont (juce::Font (13.0f, juce::Font::bold));
    titleLabel.setColour (juce::Label::textColourId, juce::Colour (VYRLookAndFeel::mainText));
    titleLabel.setFont (juce::Font (16.0f, juce::Font::bold));

    stepListButton.setButtonText (utf8 ("전체 단계"));
    guideButton.setButtonText (utf8 ("안내 다시 보기"));
    prevButton.setButtonText (utf8 ("◀ 이전"));
    nextButton.setButtonText (utf8 ("확인하고 다음 ▶"));
    quitButton.setButtonText (utf8 ("AUTO 종료"));

    stylePrimaryButton (nextButton);
    for (auto* b : { &stepListButton, &guideButton, &prevButton, &quitButton })
        styleSecondaryButton (*b);

    // The lambdas look the callback up at the moment of the click, so the owner may assign or
    // replace it after construction.
    prevButton.onClick = [this] { callIfSet (onPrev); };
    nextButton.onClick = [this] { callIfSet (onNext); };
    guideButton.onClick = [this] { callIfSet (onGuide); };
    stepListButton.onClick = [this] { callIfSet (onStepList); };
    quitButton.onClick = [this] { callIfSet (onQuit); };

    for (auto* c : std::initializer_list<juce::Component*> { &stepLabel, &titleLabel, &prevButton, &nextButton,
                                                             &guideButton, &stepListButton, &quitButton })
        addAndMakeVisible (c);
}

// index counts from 0: index 0 of 10 shows "1 / 10" and disables the previous button, index 1
// shows "2 / 10" and allows it.
void AutoStatusBar::setStep (int index, int total, const juce::String& title, bool required)
{
    auto label = utf8 ("단계 ") + juce::String (index + 1) + " / " + juce::String (total);
    if (required)
        label += utf8 ("  ·  필수");
    stepLabel.setText (label, juce::dontSendNotification);
    titleLabel.setText (title, juce::dontSendNotification);
    prevAllowed = index > 0;
    prevButton.setEnabled (prevAllowed && ! judging);
    repaint();
}

// Each call sets the confirm button's text and the four enabled states from the new flag alone, so
// repeating a call with the same value changes nothing.
void AutoStatusBar::setJudging (bool now)
{
    judging = now;
    nextButton.setButtonText (judging ? utf8 ("분석 중…") : utf8 ("확인하고 다음 ▶"));
    nextButton.setEnabled (! judging);
    // The end of judging must not enable this button on the first step, hence the remembered
    // prevAllowed.
    prevButton.setEnabled (prevAllowed && ! judging);
    guideButton.setEnabled (! judging);
    stepListButton.setEnabled (! judging);
}

void AutoStatusBar::setState (int newState)
{
    state = newState;
    repaint();
}

void AutoStatusBar::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    g.setColour (juce::Colour (VYRLookAndFeel::cardBackground));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 12.0f);
    g.setColour (juce::Colour (VYRLookAndFeel::outline));
    // The half-pixel inset keeps the one-pixel outline inside the bounds; the lower limit of 0
    // avoids negative sizes while the bar has no size yet.
    g.drawRoundedRectangle (0.5f, 0.5f, std::max (0.0f, w - 1.0f), std::max (0.0f, h - 1.0f), 12.0f, 1.0f);

    g.setColour (verdictColour ((AutoFlow::Verdict::State) state));
    g.fillRoundedRectangle (0.0f, 8.0f, 4.0f, std::max (0.0f, h - 16.0f), 2.0f);
}

// At a width of 1000 the inner area is 968 wide. The five buttons take 596 and the gaps 38, which
// leaves 334: 140 for the step label and 194 for the title. In a narrower bar the title shrinks
// first, then the step label, then the buttons from the left; the quit button is served first and
// so keeps its width longest.
void AutoStatusBar::resized()
{
    auto inner = juce::Rectangle<int> (16, 8, std::max (0, getWidth() - 32), std::max (0, getHeight() - 16));

    // From the right: each piece takes its width or what is left.
    auto fromRight = [&inner] (int width) { return inner.removeFromRight (std::min (width, inner.getWidth())); };
    quitButton.setBounds (fromRight (104));
    fromRight (6);
    nextButton.setBounds (fromRight (170));
    fromRight (6);
    guideButton.setBounds (fromRight (136));
    fromRight (6);
    stepListButton.setBounds (fromRight (100));
    fromRight (6);
    prevButton.setBounds (fromRight (86));
    fromRight (14);

    stepLabel.setBounds (inner.removeFromLeft (std::min (140, inner.getWidth())));
    titleLabel.setBounds (inner);
}
