#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** What the save flows of the session page and the report preview share:
    where a chooser starts, the forced extension with its overwrite question,
    and opening a written report. Message thread only. */
namespace SaveTarget
{
/** The user's Documents folder, or the home folder when it does not exist. */
juce::File startFolder();

/** The chosen file with the expected extension (compared without regard to
    case) in place of its own, or added when it has none. */
juce::File withExtension (const juce::File& chosen, const juce::String& extension);

/** Asks whether an existing file may be replaced; answers true for OK. */
using Question = std::function<void (const juce::File& existing, std::function<void (bool)> answer)>;

/** The asynchronous OK/cancel box naming the file. */
void askOverwrite (const juce::File& existing, std::function<void (bool)> answer);

/** Forces the extension onto the chosen file and hands the result to write.
    The chooser warned about the name the user typed only: when forcing gives
    another name that is an existing file (a regular one, or a link to one),
    ask is called first and a "cancel" ends the flow like a cancelled chooser
    (without ask, askOverwrite asks). Anything else at that name is handed
    to write, which refuses it and says why.
    An empty choice does nothing. */
void resolve (const juce::File& chosen, const juce::String& extension, const Question& ask,
              std::function<void (const juce::File&)> write);

/** Opens a written file with the system's default application; a file that
    no longer exists, or an opener that fails, is ignored. */
void openWithSystem (const juce::File& file);
} // namespace SaveTarget
