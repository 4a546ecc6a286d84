#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The session page's memo editor rule: it takes no more characters than a
    session may hold, and it stops wrapping words while the memo holds a run
    of more than longRun characters without white space.

    The framework's word wrap breaks a run wider than the editor one
    character at a time, at a cost that grows with the square of the run's
    length: a memo of a few ten thousand characters without a blank (a pasted
    key or address, or a crafted file) would hold the program for seconds to
    minutes. Without word wrap the same memo shows in one long line with a
    horizontal scroll bar. Message thread only. */
class MemoInputFilter : public juce::TextEditor::InputFilter
{
public:
    /** Installs itself as editor's input filter (editor must outlive it). */
    explicit MemoInputFilter (juce::TextEditor& editor);

    /** Replaces the memo: word wrap first set as the text needs, so a long
        run is never laid out with it. */
    void setText (const juce::String& text);

    /** Whether the editor wraps words now. */
    bool wraps() const noexcept { return wrapping; }

    /** Longest run of characters that are not white space. */
    static int longestRun (const juce::String& text);

    static constexpr int longRun = 2000;

    juce::String filterNewText (juce::TextEditor& editor, const juce::String& newInput) override;

private:
    void setWrapping (bool shouldWrap);

    juce::TextEditor& editor;
    bool wrapping = true;
};
