/*
 * Holds a quit open while background saves run. The constructor covers the window's content,
 * changes its title and starts a timer; each tick asks the writes for their state, and finish()
 * reports once, when all have ended or the deadline has passed. The cover and the changed title
 * stay until the destructor takes them back.
 */
#include "shell/SaveFinishing.h"

#include "core/Utf8.h"
#include "widgets/VYRLookAndFeel.h"

juce::String SaveFinishing::finishingText()
{
    return utf8 ("저장을 마치는 중…");
}

SaveFinishing::SaveFinishing (juce::DocumentWindow& w, std::vector<BackgroundWriter::PendingRef> pending, int waitMs,
                              std::function<void (juce::StringArray)> whenEnded)
    : window (&w), content (w.getContentComponent()), title (w.getName()), writes (std::move (pending)),
      until (juce::Time::getMillisecondCounterHiRes() + waitMs), ended (std::move (whenEnded))
{
    juce::StringArray names;
    // Two writes to the same file show its name once.
    for (const auto& write : writes)
        names.addIfNotAlreadyThere (BackgroundWriter::stateOf (write).file.getFileName());
    names.removeEmptyStrings();

    // Covers the pages: nothing new starts while the quit waits.
    cover.setText (finishingText() + (names.isEmpty() ? juce::String() : "  " + names.joinIntoString (", "))
                       + utf8 ("\n저장이 끝나면 VYR이 닫힙니다."),
                   juce::dontSendNotification);
    cover.setJustificationType (juce::Justification::centred);
    cover.setFont (juce::Font (18.0f, juce::Font::bold));
    cover.setColour (juce::Label::backgroundColourId, juce::Colour (VYRLookAndFeel::windowColour).withAlpha (0.88f));
    cover.setColour (juce::Label::textColourId, juce::Colour (VYRLookAndFeel::mainText));
    cover.setInterceptsMouseClicks (true, true);
    if (content != nullptr)
    {
        content->addAndMakeVisible (cover);
        cover.setBounds (content->getLocalBounds());
        cover.toFront (false);
        content->addComponentListener (this);
    }
    w.setName (title + " - " + finishingText());
    // The first check comes from the timer, so ended is not called from inside the constructor,
    // even with no writes to wait for.
    startTimer (50);
}

SaveFinishing::~SaveFinishing()
{
    // Both pointers turn null if the window or its content was deleted during the wait.
    if (content != nullptr)
    {
        content->removeComponentListener (this);
        content->removeChildComponent (&cover);
    }
    if (window != nullptr)
        window->setName (title);
}

void SaveFinishing::componentMovedOrResized (juce::Component& c, bool, bool)
{
    cover.setBounds (c.getLocalBounds());
}

void SaveFinishing::timerCallback()
{
    bool running = false;
    for (const auto& write : writes)
        running = running || ! BackgroundWriter::stateOf (write).ended;
    // Tested before the deadline: writes that have all ended by a late tick do not count as timed
    // out.
    if (! running)
        finish (false);
    else if (juce::Time::getMillisecondCounterHiRes() > until)
        finish (true);
}

void SaveFinishing::finish (bool timedOut)
{
    // Stopped and marked over before the callback, so no further tick can report again and
    // hasEnded() is already true inside it.
    stopTimer();
    over = true;
    juce::StringArray notWritten;
    for (const auto& write : writes)
    {
        // Read afresh: a write that succeeded since the tick's check is left out of the list.
        const auto state = BackgroundWriter::stateOf (write);
        if (state.ended && state.ok)
            continue;
        auto line = state.file.getFullPathName();
        if (! state.ended && timedOut)
            line << utf8 (" — 저장이 끝나지 않았습니다 (디스크가 응답하지 않습니다). 이전 파일은 그대로 있습니다.");
        else if (state.error.isNotEmpty())
            line << utf8 (" — ") << state.error;
        notWritten.add (line);
    }
    if (ended != nullptr)
        ended (notWritten);
}
