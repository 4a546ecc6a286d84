#include "session/MemoInputFilter.h"

#include "session/SessionLimits.h"

MemoInputFilter::MemoInputFilter (juce::TextEditor& e) : editor (e)
{
    editor.setMultiLine (true, true);
    editor.setInputFilter (this, false);
}

int MemoInputFilter::longestRun (const juce::String& text)
{
    int longest = 0, run = 0;
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        run = juce::CharacterFunctions::isWhitespace (*p) ? 0 : run + 1;
        longest = juce::jmax (longest, run);
    }
    return longest;
}

void MemoInputFilter::setWrapping (bool shouldWrap)
{
    if (shouldWrap == wrapping)
        return;
    wrapping = shouldWrap;
    editor.setMultiLine (true, shouldWrap);
}

void MemoInputFilter::setText (const juce::String& text)
{
    // Emptied first: turning word wrap on lays the present text out again.
    editor.setText ({}, false);
    setWrapping (longestRun (text) <= longRun);
    editor.setText (text, false);
}

juce::String MemoInputFilter::filterNewText (juce::TextEditor& e, const juce::String& newInput)
{
    // What fits: the session's limit less what stays of the present text.
    auto selection = e.getHighlightedRegion();
    if (selection.isEmpty())
        selection = juce::Range<int>::emptyRange (e.getCaretPosition());
    const int room = SessionLimits::maxNotesCharacters - (e.getTotalNumChars() - selection.getLength());
    const auto input = newInput.substring (0, juce::jmax (0, room));

    // Off before the text goes in, when the new memo holds a long run; back
    // on only with a new memo (setText).
    if (wrapping)
    {
        const auto text = e.getText();
        if (longestRun (text.substring (0, selection.getStart()) + input + text.substring (selection.getEnd())) > longRun)
            setWrapping (false);
    }
    return input;
}
