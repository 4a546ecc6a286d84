#pragma once

#include "help/UpdateChecker.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The content of the "VYR - 업데이트" window: the running and the offered
    version, the release date, headline and notes, and three choices:
    open the download page, decide later, or skip this version for good.
    Every choice closes the window; only the skip choice is remembered. */
class UpdateDialog : public juce::Component
{
public:
    explicit UpdateDialog (const UpdateChecker::Info& info);

    /** Opens the update window beside the main window (not modal). The skip
        callback receives the offered version when the user skips it. The
        window deletes itself, exactly once, after a close request; a window
        still open when the application quits is deleted at shut-down. */
    static void show (const UpdateChecker::Info& info, std::function<void (juce::String)> onSkipVersion);

    /** True for an http:// or https:// address with a host and no quotes,
        white space, control characters, "$", "`" or "\": the only kind of
        download page the dialog hands to the browser. */
    static bool isSafeDownloadPage (const juce::String& page);

    /** Hands a safe download page to the desktop's browser launcher as a
        single argument, without any shell. Returns false when the page is
        refused or nothing could be started. */
    static bool openDownloadPage (const juce::String& page);

    void paint (juce::Graphics&) override;
    void resized() override;

    std::function<void()> onClose;
    std::function<void()> onSkip;

    UpdateChecker::Info info;
    juce::Label headingLabel;
    juce::Label versionLabel;
    juce::Label titleLabel;
    juce::TextEditor notesEditor;
    juce::TextButton downloadButton;
    juce::TextButton laterButton;
    juce::TextButton skipButton;

    static const char* const windowTitle;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UpdateDialog)
};
