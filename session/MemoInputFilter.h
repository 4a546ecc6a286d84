#pragma once

#include "session/MemoEditor.h"
#include "session/SessionLimits.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

/** The session page's memo editor rules: it takes no more characters than a
    session may hold, counted as the limit counts them (the line breaks it
    puts into long runs are free: SessionLimits::notesLength); it never holds a run of more
    than maxRun characters without a line break in it; and it stops wrapping
    words while the memo holds a run of more than longRun characters without
    white space.

    The framework's editor keeps the length of each run of characters (a
    word, or a stretch of blanks) in 16 bits: a run of 65,536 characters
    counts as none, one of 70,000 as 4,464, and from then on the caret, the
    selection and every insertion land in the wrong place. A run longer than
    maxRun is therefore broken with a line break (after every maxRun
    characters), whether it is typed, pasted or loaded; and since deleting
    what stands between two runs joins them into one of up to twice maxRun,
    the editor looks again after every edit and breaks such a run at once.

    The framework's word wrap breaks a run wider than the editor one
    character at a time, at a cost that grows with the square of the run's
    length: a memo of a few ten thousand characters without a blank (a pasted
    key or address, or a crafted file) would hold the program for seconds to
    minutes. Without word wrap the same memo shows in long lines with a
    horizontal scroll bar. Message thread only. */
class MemoInputFilter : public juce::TextEditor::InputFilter
{
public:
    /** Installs itself as editor's input filter (editor must outlive it). */
    explicit MemoInputFilter (MemoEditor& editor);

    /** What setText did so that the editor can hold a memo. */
    struct Fitted
    {
        bool runsBroken = false;   // a line break went into a run longer than maxRun
        bool cut = false;          // the memo was cut at the session's limit
    };

    /** Replaces the memo: cut at the session's limit, its long runs broken,
        word wrap first set as the text needs (so a long run is never laid
        out with it). */
    Fitted setText (const juce::String& text);

    /** Whether the editor wraps words now. */
    bool wraps() const noexcept { return wrapping; }

    /** Longest run of characters that are not white space. */
    static int longestRun (const juce::String& text);

    /** The text with a line break put in wherever a run (of characters that
        are not white space, or of blanks) would grow beyond maxRun. */
    static juce::String breakLongRuns (const juce::String& text);

    /** Called when typing, pasting or deleting had a run broken. */
    std::function<void()> onRunsBroken;

    static constexpr int longRun = 2000;

    /** Half of what the framework can count, so that two runs joined by a
        deletion are still counted right until they are broken again. */
    static constexpr int maxRun = SessionLimits::maxMemoRun;

    juce::String filterNewText (juce::TextEditor& editor, const juce::String& newInput) override;

private:
    void setWrapping (bool shouldWrap);
    void repairRuns();

    MemoEditor& editor;
    bool wrapping = true;
    bool repairing = false;   // the line breaks repairRuns puts in pass unchanged
};
