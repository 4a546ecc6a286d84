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
#include "shell/MainComponent.h"
#include "shell/SingleInstance.h"
#include "shell/SplashScreen.h"

#include <algorithm>
#include <iostream>

VYRApplication::VYRApplication() = default;

VYRApplication::~VYRApplication()
{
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
    if (! secondInstanceAllowed())
    {
        instance = std::make_unique<SingleInstance>();
        if (instance->anotherIsRunning())
        {
            instance->askPrimaryToComeForward();
            instance.reset();
            quit();
            return;
        }
        instance->onAnotherStart = [this] { anotherInstanceStarted ({}); };
        settingsUnsaved = ! instance->folderTakesFiles();
    }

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

void VYRApplication::shutdown()
{
    updateChecker.reset();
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
    quit();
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
