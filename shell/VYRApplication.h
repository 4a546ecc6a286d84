#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

class MainComponent;
class SaveFinishing;
class SingleInstance;
class UpdateChecker;

/** The application: Korean texts for the framework's own dialogs, then either
    the screenshot road (a window-less main component, pictures, quit) or the
    interactive road (splash, mode choice, main window, update check). */
class VYRApplication : public juce::JUCEApplication
{
public:
    VYRApplication();
    ~VYRApplication() override;

    const juce::String getApplicationName() override    { return "VYR - Velmora"; }
    const juce::String getApplicationVersion() override { return VYR_VERSION_STRING; }

    /** The framework's single-instance lock is one for the whole machine;
        the application keeps its own, per user home (SingleInstance), so
        this answers true and initialise applies the rule. */
    bool moreThanOneInstanceAllowed() override;

    /** A second instance may run only when one of the raw arguments is
        exactly "--shot". */
    static bool secondInstanceAllowed();

    /** A later start of the same user asked to come forward: the main window
        does, un-minimised. The later start's command line is not used. */
    void anotherInstanceStarted (const juce::String& commandLine) override;

    void initialise (const juce::String& commandLine) override;
    /** Whatever road the quit came by, the writes that still run end before
        any page goes (a save copies lists the pages lent it); a file that
        was not written is said on stderr. */
    void shutdown() override;
    /** Closing the window, a system quit request, SIGTERM or SIGINT: with
        saves running (or a report's pages still being painted), the window
        stays and says "저장을 마치는 중…" until they have ended; a file that
        was not written is then named in a box, and the quit follows its
        closing. Otherwise the program quits at once. */
    void systemRequestedQuit() override;

    /** One VYR per user home: takes the lock, or, when another VYR of this
        home holds it, asks that one to come forward (saying on stderr when
        it is still finishing a save) and answers false. */
    bool takeInstanceLock();

    /** SIGTERM and SIGINT come as a system quit request through the message
        loop (so that a save that runs ends first); SIGXFSZ is ignored, so
        that a write beyond the file-size limit fails with its sentence
        instead of ending the program. */
    void listenForQuitSignals();

    /** Whether a quit waits for saves, with the window kept. */
    bool isFinishingSaves() const noexcept { return finishing != nullptr; }
    const SaveFinishing* getSaveFinishing() const noexcept { return finishing.get(); }

    /** What a later start says while this home's VYR finishes its saves. */
    static juce::String stillSavingText (const juce::String& files);

    /** The mode choice that follows the splash. */
    void askModeThenOpen();

    /** Opens the main window (entering AUTO mode when asked), then checks for
        updates. */
    void openMainWindow (bool autoMode);

    /** Only a plain install asks the update server; a newer version opens the
        update dialog. */
    void startUpdateCheck();

    /** Says that settings cannot be saved, unless the same words are on
        screen already. */
    void sayUnsavedSettings();

    /** Splits a command line at blanks, tabs and line ends; a double-quoted
        part is one token with its quotes; tokens are trimmed and empty ones
        dropped. */
    static juce::StringArray tokenise (const juce::String& commandLine);

    /** The screenshot folder token without one pair of surrounding quotes. */
    static juce::File shotFolderFromToken (const juce::String& token);

    /** The text that maps the framework's English dialog texts to Korean. */
    static juce::String localisationText();

    /** The same for the framework's own file chooser and its questions
        (the chooser JUCE draws itself where the desktop offers none). */
    static juce::String fileChooserLocalisationText();

    /** Both texts as one mapping, as initialise installs it. */
    static std::unique_ptr<juce::LocalisedStrings> makeLocalisation();

    /** First size of the main window for a primary display's user area. */
    static juce::Rectangle<int> firstWindowSize (juce::Rectangle<int> userArea);

    class MainWindow : public juce::DocumentWindow
    {
    public:
        MainWindow (const juce::String& title, bool autoMode);
        void closeButtonPressed() override;

        MainComponent* getMainComponent() const;

        // Smallest and largest content: the window system's frame comes on top.
        static constexpr int minContentWidth = 1100, minContentHeight = 700;
        static constexpr int maxContentWidth = 3840, maxContentHeight = 2160;

        void resized() override;
        void moved() override;

    private:
        // The size limits count the window frame; they are widened by the frame
        // once the window system reports it, so the content keeps its minimum.
        void applyContentLimits();
        juce::BorderSize<int> limitsFrame { -1 };

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
    };

    MainWindow* getMainWindow() const noexcept { return mainWindow.get(); }

private:
    std::unique_ptr<SingleInstance> instance;
    std::unique_ptr<MainWindow> mainWindow;
    std::unique_ptr<MainComponent> shotComponent;
    std::unique_ptr<UpdateChecker> updateChecker;
    std::unique_ptr<SaveFinishing> finishing;
    bool savesGivenUp = false;      // the quit said which files were not written: the shut-down waits no more

    /** The quit's wait ended: quits, or says what was not written first. */
    void savesFinished (const juce::StringArray& notWritten);
    /** The lock file's note while saves are finished. */
    void noteSaving (const std::vector<std::shared_ptr<const void>>& writes);
    bool settingsUnsaved = false;   // the settings folder takes no files: said once the window opens
};
