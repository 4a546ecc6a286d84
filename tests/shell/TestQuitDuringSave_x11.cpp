// Quitting while a save runs, through the program's own quit: the close
// button (or a system quit request, or SIGTERM) keeps the window, which says
// "저장을 마치는 중…", until the file is complete, then the program quits; a
// later start of the same home says that VYR is still saving; a report whose
// pages are still being painted is written all the same; a file that could
// not be written is named before the program ends.
//
// The save's copy of the measurements is held back until the quit is under
// way: until the window says it finishes the save, or, should it not, until
// the window goes. What is checked is the order of things, never a time.
//
// A quit ends the message loop of its process for good (nothing can be
// posted after it): each case runs in a process of its own.
#include <gtest/gtest.h>

#include "tests/support/LargeSession.h"

#include "session/BackgroundWriter.h"
#include "shell/SaveFinishing.h"
#include "shell/VYRApplication.h"

#include <condition_variable>
#include <cstdlib>
#include <csignal>
#include <string>
#include <mutex>
#include <unistd.h>

namespace
{
using Flow = SessionPanel::Flow;

/** Two channels of the longest sweep: the copy is held back, so the size
    of the session matters not. */
const std::vector<const char*> channelIds { "c0", "c1" };

/** Runs the calling test again in a process of its own and checks that it
    passed there; true in that process, where the case runs. */
bool inAProcessOfItsOwn()
{
    if (std::getenv ("VYR_QUIT_CASE") != nullptr)
        return true;
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const juce::String filter = juce::String ("--gtest_filter=") + test->test_suite_name() + "." + test->name();
    setenv ("VYR_QUIT_CASE", "1", 1);
    juce::ChildProcess child;
    const bool started = child.start (juce::StringArray { juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                                                              .getFullPathName(), filter },
                                      juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr);
    unsetenv ("VYR_QUIT_CASE");
    EXPECT_TRUE (started);
    if (started)
    {
        const auto output = child.readAllProcessOutput();
        EXPECT_EQ (child.getExitCode(), 0u) << output;
        EXPECT_TRUE (output.contains ("[  PASSED  ] 1 test")) << output;
    }
    return false;
}

/** Holds a save's copy of the lists until it is opened. */
struct Gate
{
    void open()
    {
        std::lock_guard<std::mutex> guard (lock);
        isOpen = true;
        opened.notify_all();
    }

    void wait()
    {
        std::unique_lock<std::mutex> guard (lock);
        opened.wait (guard, [this] { return isOpen; });
    }

    std::mutex lock;
    std::condition_variable opened;
    bool isOpen = false;
};

/** Opens the gate as the window's content goes: a quit that destroys the
    pages first lets the copy find them gone. */
struct OpenAsTheWindowGoes : juce::ComponentListener
{
    explicit OpenAsTheWindowGoes (std::shared_ptr<Gate> g) : gate (std::move (g)) {}
    void componentBeingDeleted (juce::Component&) override { gate->open(); }
    std::shared_ptr<Gate> gate;
};

/** The program with its main window open, a large session loaded, and an
    old file at the target. */
struct RunningProgram
{
    RunningProgram()
    {
        const bool locked = app.takeInstanceLock();
        EXPECT_TRUE (locked);
        app.openMainWindow (false);
        main = app.getMainWindow()->getMainComponent();
        main->addComponentListener (&opener);
        loaded = LargeSession::load (*main, dir.file ("large.vyr"), channelIds);

        Session::Data old;
        old.title = "old";
        old.channels.push_back (SessionFixtures::channel ("o", "o", 0, 1.0f));
        juce::String error;
        EXPECT_TRUE (writeSessionFile (old, target, error)) << error;
    }

    ~RunningProgram()
    {
        if (main != nullptr)
            main->removeComponentListener (&opener);
    }

    /** The save's copy waits for the gate; refused: the lists changed
        after the press. */
    void holdTheCopy (bool refused = false)
    {
        auto* page = main->getSession();
        page->listsFiller = [inner = page->listsFiller, g = gate, refused] {
            return [fill = inner(), g, refused] (Session::Data& data) {
                g->wait();
                return ! refused && fill (data);
            };
        };
    }

    /** The quit under way keeps the window and says so; the copy may go on. */
    void expectTheWindowFinishingTheSave()
    {
        auto* window = app.getMainWindow();
        ASSERT_NE (window, nullptr);
        EXPECT_TRUE (window->isVisible());
        EXPECT_TRUE (window->getName().contains (utf8 ("저장을 마치는 중…"))) << window->getName();
        ASSERT_NE (app.getSaveFinishing(), nullptr);
        EXPECT_TRUE (app.getSaveFinishing()->shownText().startsWith (utf8 ("저장을 마치는 중…")));
        EXPECT_TRUE (app.getSaveFinishing()->shownText().contains (target.getFileName()));
        gate->open();
    }

    /** Messages run until the quit's wait has ended; then the framework's
        own end: the shut-down. */
    void quitToTheEnd()
    {
        UiTest::pumpUntil ([this] { return app.getSaveFinishing() == nullptr || app.getSaveFinishing()->hasEnded(); },
                           BackgroundWriter::shutdownWaitMs + 10000);
        EXPECT_TRUE (juce::MessageManager::getInstance()->hasStopMessageBeenSent());
        main = nullptr;
        app.shutdown();
    }

    /** The target holds the new session, whole, and nothing else is left. */
    void expectTheNewFileComplete()
    {
        Session::Data back;
        juce::String error;
        ASSERT_TRUE (readSessionFile (back, target, error)) << error;
        EXPECT_NE (back.title, "old");
        EXPECT_EQ (back.channels.size(), channelIds.size());
        EXPECT_EQ (back.baseline.size(), channelIds.size());
        juce::StringArray names;
        for (const auto& f : dir.dir.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
            names.add (f.getFileName());
        names.sort (false);
        EXPECT_EQ (names.joinIntoString (" "), "kept.vyr large.vyr") << "nothing of the write is left beside the file";
    }

    SessionFixtures::ScratchDir dir;
    const juce::File target = dir.file ("kept.vyr");
    std::shared_ptr<Gate> gate = std::make_shared<Gate>();
    OpenAsTheWindowGoes opener { gate };
    VYRApplication app;
    MainComponent* main = nullptr;
    bool loaded = false;
};

/** A later start of the program itself, with this home; its output. */
juce::String startTheProgramAgain (int& exitCode)
{
    juce::ChildProcess second;
    if (! second.start (juce::StringArray { VYR_PROGRAM }, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return "(not started)";
    const auto output = second.readAllProcessOutput();
    exitCode = (int) second.getExitCode();
    return output;
}
} // namespace

TEST (QuitDuringSave, ClosingTheWindowKeepsItUntilTheFileIsCompleteAndASecondStartSaysSo)
{
    if (! inAProcessOfItsOwn())
        return;
    RunningProgram program;
    ASSERT_TRUE (program.loaded);
    program.holdTheCopy();
    auto* page = program.main->getSession();
    page->writeInBackground (Flow::save, program.target, page->collectFor (Flow::save));
    ASSERT_TRUE (page->isWriting());

    program.app.getMainWindow()->closeButtonPressed();
    UiTest::pump (50);   // what the close sets off on the message loop
    EXPECT_FALSE (juce::MessageManager::getInstance()->hasStopMessageBeenSent());

    // A later start meanwhile ends, saying why, and leaves this one running.
    int exitCode = -1;
    const auto said = startTheProgramAgain (exitCode);
    EXPECT_EQ (exitCode, 0) << said;
    EXPECT_TRUE (said.contains (VYRApplication::stillSavingText (program.target.getFileName()))) << said;
    EXPECT_NE (program.app.getMainWindow(), nullptr);

    program.expectTheWindowFinishingTheSave();
    program.quitToTheEnd();
    program.expectTheNewFileComplete();
}

TEST (QuitDuringSave, ASignalToEndFinishesTheSaveFirst)
{
    if (! inAProcessOfItsOwn())
        return;
    // SIGTERM (as a session's end sends it) and SIGINT take the same road.
    RunningProgram program;
    ASSERT_TRUE (program.loaded);
    program.app.listenForQuitSignals();
    program.holdTheCopy();
    auto* page = program.main->getSession();
    page->writeInBackground (Flow::save, program.target, page->collectFor (Flow::save));

    ASSERT_EQ (::kill (::getpid(), SIGTERM), 0);
    ASSERT_TRUE (UiTest::pumpUntil ([&] { return program.app.isFinishingSaves(); }));
    program.expectTheWindowFinishingTheSave();
    program.quitToTheEnd();
    program.expectTheNewFileComplete();
}

TEST (QuitDuringSave, AReportStillBeingPaintedIsWrittenBeforeTheEnd)
{
    if (! inAProcessOfItsOwn())
        return;
    RunningProgram program;
    ASSERT_TRUE (program.loaded);
    auto* page = program.main->getSession();
    page->openFile = [] (const juce::File&) {};
    const auto pdf = program.dir.file ("report.pdf");
    page->writeInBackground (Flow::pdf, pdf, page->collectFor (Flow::pdf));
    ASSERT_TRUE (page->isWriting());

    program.app.getMainWindow()->closeButtonPressed();
    ASSERT_TRUE (program.app.isFinishingSaves());
    program.quitToTheEnd();

    juce::MemoryBlock bytes;
    ASSERT_TRUE (pdf.loadFileAsData (bytes));
    const std::string text (static_cast<const char*> (bytes.getData()), bytes.getSize());
    EXPECT_EQ (text.rfind ("%PDF-", 0), 0u);
    EXPECT_NE (text.find ("%%EOF", text.size() - std::min<size_t> (text.size(), 32)), std::string::npos);
}

TEST (QuitDuringSave, AFileNotWrittenAtTheQuitIsNamedBeforeTheEnd)
{
    if (! inAProcessOfItsOwn())
        return;
    // The lists changed after the press: the old file stays, and the quit
    // names the file and the reason in a box; closing the box ends VYR.
    RunningProgram program;
    ASSERT_TRUE (program.loaded);
    program.holdTheCopy (true);
    auto* page = program.main->getSession();
    page->writeInBackground (Flow::save, program.target, page->collectFor (Flow::save));

    program.app.getMainWindow()->closeButtonPressed();
    program.expectTheWindowFinishingTheSave();

    juce::AlertWindow* box = nullptr;
    ASSERT_TRUE (UiTest::pumpUntil ([&] {
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* b = dynamic_cast<juce::AlertWindow*> (desktop.getComponent (i)))
                box = b;
        return box != nullptr;
    }, 60000));
    EXPECT_EQ (box->getName(), utf8 ("저장하지 못한 파일이 있습니다"));
    EXPECT_TRUE (box->getDescription().contains (program.target.getFullPathName())) << box->getDescription();
    EXPECT_TRUE (box->getDescription().contains (utf8 ("측정 결과가 바뀌어 저장하지 않았습니다"))) << box->getDescription();
    EXPECT_NE (program.app.getMainWindow(), nullptr);

    box->exitModalState (1);
    UiTest::pump (50);
    EXPECT_TRUE (juce::MessageManager::getInstance()->hasStopMessageBeenSent());
    program.main = nullptr;
    program.app.shutdown();

    Session::Data back;
    juce::String error;
    ASSERT_TRUE (readSessionFile (back, program.target, error)) << error;
    EXPECT_EQ (back.title, "old");
}
