#include "session/MemoInputFilter.h"

#include "session/SessionLimits.h"

namespace
{
using Kind = SessionLimits::MemoRun;

Kind kindOf (juce::juce_wchar c)
{
    return SessionLimits::memoRunKind (c);
}

/** The run in progress while a text is read from left to right. */
struct Run
{
    Kind kind = Kind::lineBreak;
    int length = 0;

    /** Takes c; true when a line break must go before it. */
    bool add (juce::juce_wchar c)
    {
        const auto k = kindOf (c);
        if (k == Kind::lineBreak)
        {
            kind = k;
            length = 0;
            return false;
        }
        if (k != kind)
        {
            kind = k;
            length = 1;
            return false;
        }
        if (length < MemoInputFilter::maxRun)
        {
            ++length;
            return false;
        }
        length = 1;
        return true;
    }
};

/** The run a text ends with, however long. */
Run trailingRun (const juce::String& text)
{
    Run run;
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto k = kindOf (*p);
        run.length = k == Kind::lineBreak ? 0 : (k == run.kind ? run.length + 1 : 1);
        run.kind = k;
    }
    return run;
}

/** The run a text starts with, however long. */
Run leadingRun (const juce::String& text)
{
    Run run;
    auto p = text.getCharPointer();
    if (p.isEmpty())
        return run;
    run.kind = kindOf (*p);
    if (run.kind == Kind::lineBreak)
        return run;
    while (! p.isEmpty() && kindOf (*p) == run.kind)
    {
        ++run.length;
        ++p;
    }
    return run;
}

/** Indices of text before which a line break goes, the run in progress
    taken from run and left there. */
std::vector<int> breakPoints (const juce::String& text, Run& run)
{
    std::vector<int> points;
    int i = 0;
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p, ++i)
        if (run.add (*p))
            points.push_back (i);
    return points;
}

juce::String withBreaks (const juce::String& text, const std::vector<int>& points)
{
    if (points.empty())
        return text;
    juce::String out;
    int from = 0;
    for (int p : points)
    {
        out << text.substring (from, p) << "\n";
        from = p;
    }
    return out + text.substring (from);
}
} // namespace

MemoInputFilter::MemoInputFilter (MemoEditor& e) : editor (e)
{
    editor.setMultiLine (true, true);
    editor.setInputFilter (this, false);
    editor.onEdited = [this] { repairRuns(); };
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

juce::String MemoInputFilter::breakLongRuns (const juce::String& text)
{
    Run run;
    return withBreaks (text, breakPoints (text, run));
}

void MemoInputFilter::setWrapping (bool shouldWrap)
{
    if (shouldWrap == wrapping)
        return;
    wrapping = shouldWrap;
    editor.setMultiLine (true, shouldWrap);
}

MemoInputFilter::Fitted MemoInputFilter::setText (const juce::String& text)
{
    // Cut first, then broken: the breaks count nothing against the limit,
    // so a memo within it is never cut for them.
    Fitted fitted;
    const auto within = SessionLimits::notesWithinLimit (text);
    fitted.cut = within.length() != text.length();
    const auto memo = breakLongRuns (within);
    fitted.runsBroken = memo.length() != within.length();

    // Emptied first: turning word wrap on lays the present text out again.
    editor.setText ({}, false);
    setWrapping (longestRun (memo) <= longRun);
    editor.setText (memo, false);
    return fitted;
}

juce::String MemoInputFilter::filterNewText (juce::TextEditor& e, const juce::String& newInput)
{
    if (repairing)
        return newInput;

    // The editor's positions are right: it holds no run it cannot count.
    const auto text = e.getText();
    auto selection = e.getHighlightedRegion();
    if (selection.isEmpty())
        selection = juce::Range<int>::emptyRange (e.getCaretPosition());
    const auto before = text.substring (0, selection.getStart());
    const auto after = text.substring (selection.getEnd());

    // What fits: the session's limit less what stays of the present text,
    // counted as the limit counts (the breaks this filter puts in are free).
    const int room = juce::jmax (0, SessionLimits::maxNotesCharacters - SessionLimits::notesLength (before + after));
    auto input = newInput.substring (0, room);

    // Runs broken: within the input, where it continues the run before it,
    // and at its end where it would join the run after it into one too long.
    juce::String fitted;
    bool broken = false;
    for (;;)
    {
        auto run = trailingRun (before);
        auto points = breakPoints (input, run);
        const auto next = leadingRun (after);
        if (run.kind != Kind::lineBreak && run.kind == next.kind && run.length + next.length > maxRun)
            points.push_back (input.length());
        fitted = withBreaks (input, points);
        broken = ! points.empty();
        const int over = SessionLimits::notesLength (before + fitted + after) - SessionLimits::maxNotesCharacters;
        if (over <= 0)
            break;
        if (input.isEmpty())
        {
            fitted = {};
            broken = false;
            break;
        }
        input = input.dropLastCharacters (over);
    }

    // Off before the text goes in, when the new memo holds a long run; back
    // on only with a new memo (setText).
    if (wrapping && longestRun (before + fitted + after) > longRun)
        setWrapping (false);

    if (broken && onRunsBroken)
        onRunsBroken();
    return fitted;
}

void MemoInputFilter::repairRuns()
{
    // A deletion may have joined two runs into one of up to twice maxRun,
    // which the editor still counts right: broken where it grows too long.
    const auto text = editor.getText();
    Run run;
    const auto points = breakPoints (text, run);
    if (points.empty())
        return;

    const auto selection = editor.getHighlightedRegion();
    const int caret = editor.getCaretPosition();
    repairing = true;
    int added = 0;
    for (int p : points)
    {
        editor.setCaretPosition (p + added++);
        editor.insertTextAtCaret ("\n");
    }
    repairing = false;

    const auto moved = [&points] (int index)
    {
        int shift = 0;
        for (int p : points)
            shift += p < index ? 1 : 0;
        return index + shift;
    };
    if (selection.isEmpty())
        editor.setCaretPosition (moved (caret));
    else
        editor.setHighlightedRegion ({ moved (selection.getStart()), moved (selection.getEnd()) });

    if (onRunsBroken)
        onRunsBroken();
}
