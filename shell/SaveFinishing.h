#pragma once

#include "session/BackgroundWriter.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

/** A quit that waits for the saves that run: the window stays, covered by
    "저장을 마치는 중…" with the files' names (its title says it too), until
    every write it was given has ended, or waitMs has passed. Then ended gets
    the files that were not written, each with its reason (none when all
    were). Message thread only. */
class SaveFinishing : private juce::Timer,
                      private juce::ComponentListener
{
public:
    SaveFinishing (juce::DocumentWindow& window, std::vector<BackgroundWriter::PendingRef> writes, int waitMs,
                   std::function<void (juce::StringArray notWritten)> ended);
    ~SaveFinishing() override;

    /** True once ended was called. */
    bool hasEnded() const noexcept { return over; }

    /** The words on the window meanwhile. */
    juce::String shownText() const { return cover.getText(); }

    /** What the window says while saves are finished. */
    static juce::String finishingText();

private:
    void timerCallback() override;
    void componentMovedOrResized (juce::Component&, bool, bool) override;
    void finish (bool timedOut);

    juce::Component::SafePointer<juce::DocumentWindow> window;
    juce::Component::SafePointer<juce::Component> content;
    const juce::String title;
    std::vector<BackgroundWriter::PendingRef> writes;
    const double until;
    std::function<void (juce::StringArray)> ended;
    juce::Label cover;
    bool over = false;

    JUCE_DECLARE_NON_COPYABLE (SaveFinishing)
};
