/*
 * Puts an offered update on screen in a desktop window of its own and acts on the user's choice.
 * show() creates an UpdateWindow, which owns the dialog, and then binds the dialog's onSkip and
 * onClose; the dialog itself knows nothing of its window. The title bar's close button and the
 * three buttons all end in onClose, which posts the window's deletion instead of deleting at once.
 * A download address goes through isSafeDownloadPage() before a browser launcher gets it.
 */
#include "help/UpdateDialog.h"

#include "core/Utf8.h"
#include "widgets/VYRLookAndFeel.h"

#if JUCE_LINUX
 #include <spawn.h>
 #include <sys/wait.h>
 #include <thread>
 // POSIX leaves it to the program to declare this; it is handed to posix_spawnp() so that the
 // launcher inherits the session's environment, such as its display and PATH.
 extern char** environ;
#endif

const char* const UpdateDialog::windowTitle = "VYR - 업데이트";

namespace
{
/** The update window: owns its dialog, deletes itself once after the first
    close request, and is deleted at shut-down when still open then. */
class UpdateWindow : public juce::DocumentWindow,
                     private juce::DeletedAtShutdown
{
public:
    /** Built whole before it goes on the desktop: a window put there at
        once would be made at the framework's least size (128 × 128) and be
        remade for every later setting, and the window manager may show it
        at such a size for a moment. */
    explicit UpdateWindow (const UpdateChecker::Info& info)
        : juce::DocumentWindow (utf8 (UpdateDialog::windowTitle), juce::Colour (0xff080d14),
                                juce::DocumentWindow::closeButton, false)
    {
        // Chosen while the window is still off the desktop, because a later switch of title bar
        // would make the native window again.
        setUsingNativeTitleBar (true);
        // The dialog sets its own size in its constructor, so it has to be complete before the
        // window takes its size from it.
        dialog = new UpdateDialog (info);
        // The window deletes the dialog from here on, and the member pointer is only a way to
        // reach it. The second argument makes the window fit itself to the dialog's size.
        setContentOwned (dialog, true);
        setResizable (false, false);
        // Width and height are those just taken from the dialog, so this only moves the window.
        centreWithSize (getWidth(), getHeight());
        addToDesktop();
        setVisible (true);
        toFront (true);
    }

    void closeButtonPressed() override
    {
        // onClose is empty until show() has bound it; a close request before that does nothing.
        if (dialog != nullptr && dialog->onClose)
            dialog->onClose();
    }

    /** Posts the window's deletion; later requests before it runs do nothing,
        and a window already deleted at shut-down is not touched. */
    void requestClose()
    {
        if (closing)
            return;
        closing = true;

        // The request usually comes from a button's onClick inside this very window. Deleting here
        // would destroy the button and the running callback under the caller, so the deletion
        // waits for the message loop.
        juce::Component::SafePointer<UpdateWindow> safe (this);
        juce::MessageManager::callAsync ([safe] { delete safe.getComponent(); });
    }

    UpdateDialog* dialog = nullptr;

private:
    bool closing = false;
};
} // namespace

//==============================================================================
UpdateDialog::UpdateDialog (const UpdateChecker::Info& infoToShow)
    : info (infoToShow)
{
    headingLabel.setText (utf8 ("새 버전이 있습니다"), juce::dontSendNotification);
    headingLabel.setFont (juce::Font (24.0f, juce::Font::bold));
    headingLabel.setColour (juce::Label::textColourId, juce::Colour (VYRLookAndFeel::mainText));

    // Reads for example "2.0.4  →  2.1.0", followed by the date in brackets when the server sent
    // one.
    juce::String versionLine = appVersion() + utf8 ("  →  ") + info.version;
    if (info.date.isNotEmpty())
        versionLine << "   (" << info.date << ")";
    versionLabel.setText (versionLine, juce::dontSendNotification);
    versionLabel.setFont (juce::Font (15.0f));
    versionLabel.setColour (juce::Label::textColourId, juce::Colour (VYRLookAndFeel::secondaryText));

    titleLabel.setText (info.title, juce::dontSendNotification);
    titleLabel.setFont (juce::Font (17.0f, juce::Font::bold));
    titleLabel.setJustificationType (juce::Justification::topLeft);
    titleLabel.setColour (juce::Label::textColourId, juce::Colour (VYRLookAndFeel::mainText));

    notesEditor.setMultiLine (true, true);
    notesEditor.setReadOnly (true);
    notesEditor.setCaretVisible (false);
    notesEditor.setScrollbarsShown (true);
    notesEditor.setColour (juce::TextEditor::backgroundColourId, juce::Colour (VYRLookAndFeel::controlFace));
    // A TextEditor applies its text colour and font to text inserted afterwards, so both are set
    // before setText() below.
    notesEditor.setColour (juce::TextEditor::textColourId, juce::Colour (VYRLookAndFeel::secondaryText));
    notesEditor.setColour (juce::TextEditor::outlineColourId, juce::Colour (VYRLookAndFeel::outline));
    notesEditor.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (VYRLookAndFeel::outline));
    notesEditor.setFont (juce::Font (15.0f));
    {
        juce::StringArray lines;
        for (const auto& note : info.notes)
            lines.add (utf8 ("· ") + note);
        // One bullet per note with a blank line between them; no notes give an empty box. The
        // false keeps the editor from sending a change message.
        notesEditor.setText (lines.joinIntoString ("\n\n"), false);
    }

    downloadButton.setButtonText (utf8 ("다운로드 페이지 열기"));
    downloadButton.setColour (juce::TextButton::buttonColourId, juce::Colour (VYRLookAndFeel::accent));
    downloadButton.setColour (juce::TextButton::textColourOffId, juce::Colour (0xffffffff));
    downloadButton.setColour (juce::TextButton::textColourOnId, juce::Colour (0xffffffff));

    laterButton.setButtonText (utf8 ("나중에"));

    skipButton.setButtonText (utf8 ("이 버전 건너뛰기"));
    skipButton.setColour (juce::TextButton::textColourOffId, juce::Colour (VYRLookAndFeel::mutedText));

    downloadButton.onClick = [this]
    {
        // Without a page address the button just closes the window.
        if (info.page.isNotEmpty())
            openDownloadPage (info.page);
        if (onClose)
            onClose();
    };

    laterButton.onClick = [this]
    {
        if (onClose)
            onClose();
    };

    // The skip is passed on before the close, while the dialog and its callbacks are certain to
    // exist.
    skipButton.onClick = [this]
    {
        if (onSkip)
            onSkip();
        if (onClose)
            onClose();
    };

    // The list type is spelled out because the addresses of labels, an editor and buttons have no
    // common type the compiler could deduce.
    for (auto* c : std::initializer_list<juce::Component*> { &headingLabel, &versionLabel, &titleLabel, &notesEditor,
                                                             &downloadButton, &laterButton, &skipButton })
        addAndMakeVisible (c);

    const int n = info.notes.size();
    // Each note adds 54 px within fixed limits: none gives 252, raised to 280; one gives 306; six
    // give 576, cut to 560, and the editor scrolls. This comes last because it calls resized(),
    // which places the children.
    setSize (560, juce::jlimit (280, 560, 252 + 54 * n));
}

void UpdateDialog::show (const UpdateChecker::Info& info, std::function<void (juce::String)> onSkipVersion)
{
    // No one keeps this pointer: the window deletes itself through requestClose() or is deleted at
    // shut-down.
    auto* window = new UpdateWindow (info);
    auto* dialog = window->dialog;

    // The version is copied into the callback, since the caller's info may be gone by the time the
    // user clicks.
    dialog->onSkip = [version = info.version, onSkipVersion]
    {
        if (onSkipVersion)
            onSkipVersion (version);
    };

    // A weak pointer, so a close request that comes after the window's end finds null and does
    // nothing.
    juce::Component::SafePointer<UpdateWindow> safe (window);
    dialog->onClose = [safe]
    {
        if (auto* w = safe.getComponent())
            w->requestClose();
    };
}

// Takes the scheme off to check that something stands where the host belongs, then scans the whole
// address for refused characters. One such character anywhere refuses the page.
bool UpdateDialog::isSafeDownloadPage (const juce::String& page)
{
    juce::String rest;
    // 8 and 7 are the lengths of the two schemes, matched in either letter case.
    if (page.startsWithIgnoreCase ("https://"))
        rest = page.substring (8);
    else if (page.startsWithIgnoreCase ("http://"))
        rest = page.substring (7);
    else
        return false;

    // A slash straight after the scheme means that the host is empty.
    if (rest.isEmpty() || rest.startsWithChar ('/'))
        return false;

    for (auto p = page.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        // Covers the space and the control characters below it, DEL, and the second control block
        // from 0x80 to 0x9f.
        if (c <= 0x20 || c == 0x7f || (c >= 0x80 && c <= 0x9f))
            return false;
        if (c == '"' || c == '\'' || c == '$' || c == '`' || c == '\\')
            return false;
        // Blanks outside ASCII: the no-break space, the line and paragraph separators and the byte
        // order mark are named one by one, so their refusal doesn't hang on what isWhitespace()
        // counts.
        if (juce::CharacterFunctions::isWhitespace (c) || c == 0x00a0 || c == 0x2028 || c == 0x2029 || c == 0xfeff)
            return false;
    }
    return true;
}

bool UpdateDialog::openDownloadPage (const juce::String& page)
{
    // The check sits here, in front of both platform branches, so a caller need not make it first.
    if (! isSafeDownloadPage (page))
        return false;

   #if JUCE_LINUX
    // Started directly with the address as one argument: no shell ever sees
    // the text, so nothing in it can be taken as a command.
    const std::string address = page.toStdString();
    // Tried in this order; the second launcher gets its turn only when the first can't be started.
    for (const char* launcher : { "xdg-open", "x-www-browser" })
    {
        std::string program (launcher);
        // posix_spawnp() wants writable strings and a null at the end of the list, hence the copy
        // of the launcher's name and the cast.
        char* argv[] = { program.data(), const_cast<char*> (address.c_str()), nullptr };

        pid_t pid = 0;
        // Looks the launcher up in PATH. Zero means that the process was started, not that a page
        // has opened.
        if (posix_spawnp (&pid, launcher, nullptr, nullptr, argv, environ) == 0)
        {
            // Reap the launcher when it ends, without blocking the caller.
            std::thread ([pid] { int status = 0; waitpid (pid, &status, 0); }).detach();
            return true;
        }
    }
    return false;
   #else
    return juce::URL (page).launchInDefaultBrowser();
   #endif
}

void UpdateDialog::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (VYRLookAndFeel::windowColour));
    g.setColour (juce::Colour (VYRLookAndFeel::cardBackground));
    // The card stands 16 px in from each edge; jmax keeps its size from going negative in a window
    // under 32 px.
    g.fillRoundedRectangle (16.0f, 16.0f,
                            (float) juce::jmax (0, getWidth() - 32),
                            (float) juce::jmax (0, getHeight() - 32), 16.0f);
}

void UpdateDialog::resized()
{
    // 28 px from the edge is 12 px inside the card that paint() draws.
    auto area = getLocalBounds().reduced (28);

    headingLabel.setBounds (area.removeFromTop (34));
    area.removeFromTop (4);
    versionLabel.setBounds (area.removeFromTop (22));
    area.removeFromTop (16);

    // An empty headline takes no room, and the notes then begin 32 px higher.
    if (info.title.isNotEmpty())
    {
        titleLabel.setBounds (area.removeFromTop (24));
        area.removeFromTop (8);
    }

    // The button row is cut off the bottom before the notes get what is left. With a headline and
    // one note, 306 px less 56 of margins, 76 of heading and version, 32 of headline and 62 of
    // button row leaves 80 px for the notes.
    auto row = area.removeFromBottom (46);
    area.removeFromBottom (16);
    notesEditor.setBounds (area);

    // Skip stands alone at the left, away from the other two. At the dialog's width the row has
    // 504 px: 150 + 110 + 8 + 190 are used, which leaves a gap of 46.
    skipButton.setBounds (row.removeFromLeft (150));
    downloadButton.setBounds (row.removeFromRight (190));
    row.removeFromRight (8);
    laterButton.setBounds (row.removeFromRight (110));
}
