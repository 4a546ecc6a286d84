/*
 * Settles which file a report is written to and opens it afterwards. resolve() fixes the
 * extension, asks if that leads to another existing file, and then calls write, either before
 * returning or later from the answer. An empty choice or a refusal calls nothing.
 */
#include "session/SaveTarget.h"

#include "core/TextInput.h"
#include "core/Utf8.h"

namespace SaveTarget
{
juce::File startFolder()
{
    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    if (documents.isDirectory())
        return documents;
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory);
}

juce::File withExtension (const juce::File& chosen, const juce::String& extension)
{
    // Case is ignored: "Hall.PDF" stays, while "Hall.txt" becomes "Hall.pdf".
    if (chosen.getFileExtension().equalsIgnoreCase ("." + extension))
        return chosen;
    return chosen.withFileExtension (extension);
}

void askOverwrite (const juce::File& existing, std::function<void (bool)> answer)
{
    // With a callback given, the box returns at once; cancelling yields 0, passed on as false.
    juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::QuestionIcon,
                                        utf8 ("파일 덮어쓰기"),
                                        utf8 ("이미 있는 파일입니다: ") + existing.getFullPathName()
                                            + utf8 ("\n덮어쓸까요?"),
                                        utf8 ("덮어쓰기"), utf8 ("취소"), nullptr,
                                        juce::ModalCallbackFunction::create ([answer] (int result) { answer (result != 0); }));
}

void resolve (const juce::File& chosen, const juce::String& extension, const Question& ask,
              std::function<void (const juce::File&)> write)
{
    if (chosen.getFullPathName().isEmpty())
        return;

    // Only a regular file is worth the question: anything else at the name
    // (a named pipe, a device, a folder) is refused by the write, which says
    // so, rather than offered for overwriting.
    const auto target = withExtension (chosen, extension);
    // An unchanged name needs no question here, as the file chooser has already warned about it.
    if (target == chosen || ! TextInput::isRegularFile (target))
    {
        write (target);
        return;
    }
    // An empty ask falls back to the standard box.
    const Question question = ask ? ask : Question (askOverwrite);
    question (target, [target, write] (bool ok) {
        if (ok)
            write (target);
    });
}

void openWithSystem (const juce::File& file)
{
    // A failed launch is ignored; the report is already written.
    if (file.existsAsFile())
        juce::ignoreUnused (file.startAsProcess());
}
} // namespace SaveTarget
