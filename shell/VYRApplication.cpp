#include "shell/VYRApplication.h"

#include "VyrBinaryData.h"
#include "core/Platform.h"
#include "core/SettingsWriter.h"
#include "core/Utf8.h"
#include "guide/ModeSelectDialog.h"
#include "help/UpdateChecker.h"
#include "help/UpdateDialog.h"
#include "widgets/Fonts.h"
#include "widgets/JobRunner.h"
#include "session/BackgroundWriter.h"
#include "shell/MainComponent.h"
#include "shell/SaveFinishing.h"
#include "shell/SingleInstance.h"
#include "shell/SplashScreen.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <iostream>
#include <unistd.h>

namespace
{
/** What the lock file says while a quit finishes saves. */
const char* const savingNote = "saving";

/** A quit signal wakes the message loop through this pipe. */
int quitPipe[2] = { -1, -1 };

extern "C" void onQuitSignal (int)
{
    const int saved = errno;
    const char wake = 1;
    [[maybe_unused]] const auto written = ::write (quitPipe[1], &wake, 1);
    errno = saved;
}
} // namespace

VYRApplication::VYRApplication() = default;

VYRApplication::~VYRApplication()
{
    finishing.reset();
    instance.reset();
    updateChecker.reset();
    shotComponent.reset();
    mainWindow.reset();
}

bool VYRApplication::moreThanOneInstanceAllowed()
{
    return true;
}

bool VYRApplication::secondInstanceAllowed()
{
    return Platform::rawArguments().contains ("--shot");
}

void VYRApplication::anotherInstanceStarted (const juce::String&)
{
    if (mainWindow == nullptr)
        return;
    if (mainWindow->isMinimised())
        mainWindow->setMinimised (false);
    mainWindow->toFront (true);
}

juce::String VYRApplication::localisationText()
{
    return juce::String::fromUTF8 (VyrBinaryData::korean_txt, VyrBinaryData::korean_txtSize);
}

juce::String VYRApplication::fileChooserLocalisationText()
{
    return juce::String::fromUTF8 (VyrBinaryData::korean_files_txt, VyrBinaryData::korean_files_txtSize);
}

std::unique_ptr<juce::LocalisedStrings> VYRApplication::makeLocalisation()
{
    auto mappings = std::make_unique<juce::LocalisedStrings> (localisationText(), false);
    mappings->addStrings (juce::LocalisedStrings (fileChooserLocalisationText(), false));
    return mappings;
}

juce::StringArray VYRApplication::tokenise (const juce::String& commandLine)
{
    juce::StringArray tokens;
    tokens.addTokens (commandLine, " \n\r\t", "\"");
    for (int i = tokens.size(); --i >= 0;)
    {
        tokens.set (i, tokens[i].trim());
        if (tokens[i].isEmpty())
            tokens.remove (i);
    }
    return tokens;
}

juce::File VYRApplication::shotFolderFromToken (const juce::String& token)
{
    auto path = token;
    if (path.startsWithChar ('"') || path.startsWithChar ('\''))
    {
        path = path.substring (1);
        if (path.endsWithChar ('"') || path.endsWithChar ('\''))
            path = path.dropLastCharacters (1);
    }
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

juce::Rectangle<int> VYRApplication::firstWindowSize (juce::Rectangle<int> userArea)
{
    const int w = userArea.getWidth(), h = userArea.getHeight();
    return { std::min (std::max (w - 40, 1100), 1440), std::min (std::max (h - 40, 700), 900) };
}

void VYRApplication::initialise (const juce::String& commandLine)
{
    // One VYR per user home: a later start brings the running one forward
    // and ends without showing anything. A settings folder that takes no
    // lock (read-only) tells of no other start: this one runs, and says
    // once its window is open that settings will not be kept.
    if (! secondInstanceAllowed() && ! takeInstanceLock())
    {
        quit();
        return;
    }
    listenForQuitSignals();

    Platform::initialiseLocale();
    Fonts::installDefault();
    juce::LocalisedStrings::setCurrentMappings (makeLocalisation().release());

    const auto tokens = tokenise (commandLine);
    if (tokens.size() >= 2 && tokens[0] == "--shot")
    {
        const auto folder = shotFolderFromToken (tokens[1]);
        juce::StringArray rest;
        for (int i = 2; i < tokens.size(); ++i)
            rest.add (tokens[i]);

        shotComponent = std::make_unique<MainComponent>();
        shotComponent->setSize (1440, 900);

        juce::Timer::callAfterDelay (1500, [this, folder, rest]
        {
            if (shotComponent != nullptr)
            {
                const auto failure = shotComponent->writeShots (folder, rest);
                if (failure.isNotEmpty())
                {
                    std::cerr << ("VYR: " + failure).toStdString() << std::endl;
                    setApplicationReturnValue (1);
                }
            }
            shotComponent.reset();
            quit();
        });
        return;
    }

    // Without a display no window can open (placing the splash would crash):
    // say so and end.
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
    {
        std::cerr << utf8 ("VYR: 화면(디스플레이)이 없어 창을 열 수 없습니다.").toStdString() << std::endl;
        setApplicationReturnValue (1);
        quit();
        return;
    }

    auto* splash = new SplashScreen();
    splash->onFinished = [this] { askModeThenOpen(); };
    // Closed through the window system: nothing would ever open a window,
    // so the application ends instead of lingering with its lock held.
    splash->onClosed = [this] { systemRequestedQuit(); };
}

bool VYRApplication::takeInstanceLock()
{
    instance = std::make_unique<SingleInstance>();
    if (instance->anotherIsRunning())
    {
        // The running one keeps its window until its saves are done; this
        // start says why it ends without one.
        const auto note = instance->primaryNote();
        if (note.startsWith (savingNote))
            std::cerr << ("VYR: " + stillSavingText (note.fromFirstOccurrenceOf ("\n", false, false).trim()))
                             .toStdString()
                      << std::endl;
        instance->askPrimaryToComeForward();
        instance.reset();
        return false;
    }
    instance->onAnotherStart = [this] { anotherInstanceStarted ({}); };
    settingsUnsaved = ! instance->folderTakesFiles();
    return true;
}

juce::String VYRApplication::stillSavingText (const juce::String& files)
{
    return utf8 ("VYR이 아직 저장을 마치는 중입니다") + (files.isNotEmpty() ? ": " + files : juce::String())
         + utf8 (". 저장이 끝나 창이 닫히면 다시 시작하세요.");
}

void VYRApplication::listenForQuitSignals()
{
    std::signal (SIGXFSZ, SIG_IGN);

    if (quitPipe[0] >= 0 || ::pipe2 (quitPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    juce::LinuxEventLoop::registerFdCallback (quitPipe[0], [] (int fd) {
        char drained[16];
        while (::read (fd, drained, sizeof (drained)) > 0) {}
        if (auto* app = juce::JUCEApplicationBase::getInstance())
            app->systemRequestedQuit();
    });

    struct sigaction action {};
    action.sa_handler = onQuitSignal;
    sigemptyset (&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : { SIGTERM, SIGINT })
        ::sigaction (signal, &action, nullptr);
}

void VYRApplication::noteSaving (const std::vector<std::shared_ptr<const void>>& writes)
{
    if (instance == nullptr)
        return;
    juce::StringArray names;
    for (const auto& write : writes)
        names.addIfNotAlreadyThere (BackgroundWriter::stateOf (write).file.getFileName());
    names.removeEmptyStrings();
    instance->setNote (juce::String (savingNote) + "\n" + names.joinIntoString (", "));
}

void VYRApplication::shutdown()
{
    updateChecker.reset();

    // Whatever road the quit came by, the writes whose work runs end before
    // any page goes: a save copies lists that the pages lent it, which a
    // page withdraws as it goes. The window stays on screen meanwhile. A
    // report whose pages were still being painted can no longer be written.
    if (! savesGivenUp)
    {
        const auto writes = BackgroundWriter::pendingWrites();
        if (! writes.empty())
        {
            noteSaving (writes);
            if (! BackgroundWriter::waitForWrites (BackgroundWriter::shutdownWaitMs))
                JobRunner::giveUpAtQuit (JobRunner::AtQuit::waited);
            for (const auto& write : writes)
                if (const auto state = BackgroundWriter::stateOf (write); ! state.ok)
                    std::cerr << (utf8 ("VYR: 저장하지 못했습니다: ") + state.file.getFullPathName()
                                  + (state.error.isNotEmpty() ? utf8 (" — ") + state.error : juce::String()))
                                     .toStdString()
                              << std::endl;
        }
    }

    finishing.reset();
    mainWindow.reset();
    // The jobs still running end before the framework goes: a save, so that
    // its file is complete (the old one stays whole should the wait give
    // up); an analysis, asked to stop, so that it does not outlive the
    // statics it uses; a read of a file that does not answer gets a moment
    // and is left to the end of the process.
    JobRunner::endJobsAtQuit();
}

void VYRApplication::systemRequestedQuit()
{
    if (finishing != nullptr)
    {
        // Told already what was not written: this closing ends it.
        if (finishing->hasEnded())
            return quit();
        if (mainWindow != nullptr)
            mainWindow->toFront (true);
        return;
    }

    auto writes = BackgroundWriter::pendingWrites();
    if (writes.empty() || mainWindow == nullptr)
        return quit();

    noteSaving (writes);
    finishing = std::make_unique<SaveFinishing> (*mainWindow, std::move (writes), BackgroundWriter::shutdownWaitMs,
                                                 [this] (juce::StringArray notWritten) { savesFinished (notWritten); });
}

void VYRApplication::savesFinished (const juce::StringArray& notWritten)
{
    if (notWritten.isEmpty())
        return quit();

    // A write that still runs is not waited for again: the user is told.
    savesGivenUp = true;
    if (instance != nullptr)
        instance->setNote ({});
    JobRunner::giveUpAtQuit (JobRunner::AtQuit::waited);
    const auto title = utf8 ("저장하지 못한 파일이 있습니다");
    const auto message = notWritten.joinIntoString ("\n") + utf8 ("\n\n확인을 누르면 VYR이 닫힙니다.");
    std::cerr << ("VYR: " + title + "\n" + notWritten.joinIntoString ("\n")).toStdString() << std::endl;
    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, title, message, utf8 ("확인"),
                                            mainWindow != nullptr ? mainWindow->getMainComponent() : nullptr,
                                            juce::ModalCallbackFunction::create ([] (int) {
                                                if (auto* app = juce::JUCEApplicationBase::getInstance())
                                                    app->quit();
                                            }));
}

void VYRApplication::askModeThenOpen()
{
    ModeSelectDialog::show ([this] (bool autoMode) { openMainWindow (autoMode); });
}

void VYRApplication::openMainWindow (bool autoMode)
{
    mainWindow.reset();
    mainWindow = std::make_unique<MainWindow> (getApplicationName(), autoMode);
    if (settingsUnsaved)
    {
        settingsUnsaved = false;
        // Posted after the window's own start (AUTO), which may have said
        // the same already.
        juce::MessageManager::callAsync ([this] { sayUnsavedSettings(); });
    }
    startUpdateCheck();
}

void VYRApplication::sayUnsavedSettings()
{
    const auto text = utf8 (SettingsWriter::notSavedText);
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* box = dynamic_cast<juce::AlertWindow*> (desktop.getComponent (i)))
            if (box->getName() == text)
                return;
    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, text, {}, {},
                                            mainWindow != nullptr ? mainWindow->getMainComponent() : nullptr);
}

void VYRApplication::startUpdateCheck()
{
    if (! Platform::isPlainInstall())
        return;

    updateChecker.reset();
    updateChecker = std::make_unique<UpdateChecker>();
    updateChecker->checkInBackground ([this] (UpdateChecker::Info info)
    {
        if (! info.newer)
            return;
        UpdateDialog::show (info, [this] (juce::String version)
        {
            if (updateChecker != nullptr && ! updateChecker->skipVersion (version))
                juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon,
                                                        utf8 (SettingsWriter::notSavedText), {}, {});
        });
    });
}

//==============================================================================
VYRApplication::MainWindow::MainWindow (const juce::String& title, bool autoMode)
    : juce::DocumentWindow (title, juce::Colour (0xff080d14), juce::DocumentWindow::allButtons, true)
{
    setUsingNativeTitleBar (true);
    auto* content = new MainComponent();
    setContentOwned (content, true);
    setResizable (true, true);
    applyContentLimits();

    juce::Rectangle<int> area (0, 0, 1440, 900);
    if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        area = display->userArea;
    const auto size = firstWindowSize (area);
    centreWithSize (size.getWidth(), size.getHeight());
    setVisible (true);
    applyContentLimits();

    if (autoMode)
    {
        juce::Component::SafePointer<MainComponent> safeContent (content);
        juce::MessageManager::callAsync ([safeContent]
        {
            if (auto* c = safeContent.getComponent())
                c->startAutoMode (0);
        });
    }
}

void VYRApplication::MainWindow::closeButtonPressed()
{
    if (auto* app = juce::JUCEApplicationBase::getInstance())
        app->systemRequestedQuit();
}

void VYRApplication::MainWindow::applyContentLimits()
{
    juce::BorderSize<int> frame;
    if (auto* peer = getPeer())
        if (const auto size = peer->getFrameSizeIfPresent())
            frame = *size;
    const auto content = getContentComponentBorder();
    frame = { frame.getTop() + content.getTop(), frame.getLeft() + content.getLeft(),
              frame.getBottom() + content.getBottom(), frame.getRight() + content.getRight() };

    if (frame == limitsFrame)
        return;
    limitsFrame = frame;   // first: setResizeLimits may resize, which comes back here
    setResizeLimits (minContentWidth + frame.getLeftAndRight(), minContentHeight + frame.getTopAndBottom(),
                     maxContentWidth + frame.getLeftAndRight(), maxContentHeight + frame.getTopAndBottom());
}

void VYRApplication::MainWindow::resized()
{
    juce::DocumentWindow::resized();
    applyContentLimits();
}

void VYRApplication::MainWindow::moved()
{
    juce::DocumentWindow::moved();
    applyContentLimits();
}

MainComponent* VYRApplication::MainWindow::getMainComponent() const
{
    return dynamic_cast<MainComponent*> (getContentComponent());
}
