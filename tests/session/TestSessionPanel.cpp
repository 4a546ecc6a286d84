#include <gtest/gtest.h>

#include "SessionFixtures.h"
#include "session/ReportPreview.h"
#include "session/SessionFile.h"
#include "session/SessionLimits.h"
#include "session/SessionPanel.h"
#include "tests/support/NamedPipe.h"
#include "tests/support/ThreadCpuTime.h"
#include "tests/support/UiTestSupport.h"
#include "widgets/VYRLookAndFeel.h"

#include <atomic>
#include <cstdlib>
#include <chrono>
#include <thread>
#include <fcntl.h>
#include <unistd.h>

using namespace SessionFixtures;

namespace
{
/** A session page wired to a record in the test instead of the shell; the
    overwrite question and the opener are recorded, never shown. */
class SessionPanelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        juce::LookAndFeel::setDefaultLookAndFeel (&lnf);
        makePage();
    }

    /** A page wired to the test, reading files with read (as the page does
        when it is not set). */
    void makePage (SessionLoader::Read read = nullptr)
    {
        page = std::make_unique<SessionPanel> (std::move (read));
        page->sessionProvider = [this] { return provided; };
        page->onSessionLoaded = [this] (const Session::Data& d) { loaded.push_back (d); provided.channels = d.channels; };
        page->chartProvider = [] { return ReportCharts { { "Time Alignment", testPicture (1230, 700, 0xff5eead4) } }; };
        page->askOverwrite = [this] (const juce::File& f, std::function<void (bool)> answer) {
            asked.push_back (f);
            answer (overwrite);
        };
        page->openFile = [this] (const juce::File& f) { opened.push_back (f); };
    }

    void TearDown() override
    {
        page.reset();
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

    juce::String status() const { return page->statusLabel.getText(); }

    /** Loads as the page loads (the file read off the message thread) and
        waits for the page to take the result. */
    void load (const juce::File& f)
    {
        page->loadSessionFrom (f);
        ASSERT_TRUE (UiTest::pumpUntil ([this] { return ! page->isLoading(); }, 120000));
    }

    VYRLookAndFeel lnf;
    ScratchDir dir;
    Session::Data provided;
    std::vector<Session::Data> loaded;
    std::vector<juce::File> asked, opened;
    bool overwrite = true;
    std::unique_ptr<SessionPanel> page;
};

Session::Data withChannelNames (int n)
{
    Session::Data d;
    for (int i = 0; i < n; ++i)
        d.channels.push_back (channel (("c" + juce::String (i)).toRawUTF8(), ("채널" + std::to_string (i)).c_str(), 0, 0.0f));
    return d;
}

/** A session of four channels with full-length curves (some 45 MB): it
    takes the reader a good part of a second on an idle machine and several
    on a busy one. */
void writeLargeSession (const juce::File& f)
{
    Session::Data d;
    juce::Random random (5);
    for (int i = 0; i < 4; ++i)
    {
        auto c = channel (("c" + juce::String (i)).toRawUTF8(), "large", 0, 1.0f + (float) i);
        c.ir.resize (24480);
        c.magDb.resize ((size_t) SessionLimits::maxSamplesPerList);
        c.phaseDeg.resize ((size_t) SessionLimits::maxSamplesPerList);
        for (auto* list : { &c.ir, &c.magDb, &c.phaseDeg })
            for (auto& x : *list)
                x = random.nextFloat() * 100.0f - 50.0f;
        d.channels.push_back (std::move (c));
    }
    juce::String error;
    EXPECT_TRUE (writeSessionFile (d, f, error)) << error;
}

/** The large session, written once per test process and removed at its end. */
juce::File largeSession()
{
    struct Large
    {
        juce::File file = juce::File::getSpecialLocation (juce::File::tempDirectory)
                              .getNonexistentChildFile ("vyr-large-session", ".vyr", false);
        Large() { writeLargeSession (file); }
        ~Large() { file.deleteFile(); }
    };
    static const Large large;
    return large.file;
}

/** How often the message thread got round to a 5 ms timer while `counting`
    held, the longest wait between two calls then, and the most processor
    time the message thread used between two calls (the wait it makes on an
    idle machine, whatever the load of the machine the test runs on). */
struct Heartbeat : juce::Timer
{
    explicit Heartbeat (std::function<bool()> c) : counting (std::move (c)) { startTimer (5); }
    ~Heartbeat() override { stopTimer(); }

    void timerCallback() override
    {
        if (! counting())
            return;
        const double now = juce::Time::getMillisecondCounterHiRes();
        const double cpu = TestTiming::threadCpuMs();
        if (beats++ > 0)
        {
            longestGapMs = std::max (longestGapMs, now - last);
            longestBusyMs = std::max (longestBusyMs, cpu - lastCpu);
        }
        last = now;
        lastCpu = cpu;
    }

    std::function<bool()> counting;
    int beats = 0;
    double last = 0.0, longestGapMs = 0.0;
    double lastCpu = 0.0, longestBusyMs = 0.0;
};
} // namespace

TEST_F (SessionPanelTest, RefusalsWithNothingToSave)
{
    EXPECT_TRUE (status().startsWith (utf8 ("측정한 내용은 앱을 닫으면 사라집니다.")));
    const std::pair<void (SessionPanel::*)(), const char*> actions[] = {
        { &SessionPanel::doSave, "저장할 측정 결과가 없습니다. 먼저 측정을 하세요." },
        { &SessionPanel::doPdf, "PDF로 만들 측정 결과가 없습니다." },
        { &SessionPanel::doReport, "리포트로 만들 측정 결과가 없습니다." },
        { &SessionPanel::doCsv, "내보낼 표가 없습니다." },
        { &SessionPanel::showPreview, "미리 볼 측정 결과가 없습니다. 먼저 측정을 하세요." },
    };
    // A baseline and corrections alone are nothing to save.
    provided.baseline = withChannelNames (2).channels;
    provided.corrections.liveEq.push_back ({ "c0", std::vector<float> (31, 1.0f) });
    for (auto [action, text] : actions)
    {
        (page.get()->*action)();
        EXPECT_EQ (status(), utf8 (text));
    }

    // Room acoustics alone: saving proceeds, the CSV still has no table.
    provided.acoustics.valid = true;
    page->doCsv();
    EXPECT_EQ (status(), utf8 ("내보낼 표가 없습니다."));
    const auto target = dir.file ("acoustics.vyr");
    page->saveSessionTo (target, page->collectSession());
    EXPECT_EQ (status(), utf8 ("저장했습니다: ") + target.getFullPathName());
}

TEST_F (SessionPanelTest, SaveThenLoadRestoresTheJob)
{
    provided = withChannelNames (3);
    provided.distortion.valid = true;
    page->titleEditor.setText (utf8 ("  김OO님 튜닝  "));
    page->vehicleEditor.setText (utf8 ("그랜저 IG"));
    page->engineerEditor.setText (utf8 ("박지훈 "));
    page->memoEditor.setText (utf8 (" 메모 첫 줄\n둘째 줄 "));

    const auto record = page->collectSession();
    EXPECT_EQ (record.title, utf8 ("김OO님 튜닝"));
    EXPECT_EQ (record.engineer, utf8 ("박지훈"));
    EXPECT_EQ (record.notes, utf8 (" 메모 첫 줄\n둘째 줄 "));
    EXPECT_EQ (record.app, "2.0.4");
    EXPECT_TRUE (record.createdAt.isEmpty());

    const auto file = dir.file ("job.vyr");
    page->saveSessionTo (file, record);
    ASSERT_TRUE (file.existsAsFile());

    for (auto* e : std::initializer_list<juce::TextEditor*> { &page->titleEditor, &page->vehicleEditor, &page->engineerEditor,
                                                              &page->memoEditor })
        e->clear();
    provided = {};
    load (file);

    EXPECT_EQ (page->titleEditor.getText(), utf8 ("김OO님 튜닝"));
    EXPECT_EQ (page->vehicleEditor.getText(), utf8 ("그랜저 IG"));
    EXPECT_EQ (page->engineerEditor.getText(), utf8 ("박지훈"));
    EXPECT_EQ (page->memoEditor.getText(), utf8 (" 메모 첫 줄\n둘째 줄 "));
    ASSERT_EQ (loaded.size(), 1u);
    EXPECT_TRUE (loaded[0].distortion.valid);
    EXPECT_EQ (status(), utf8 ("불러왔습니다: job.vyr   측정 채널 3개   (측정일 ") + loaded[0].createdAt + ")");
    EXPECT_TRUE (loaded[0].createdAt.isNotEmpty());
    // The summary shows what the shell applied.
    EXPECT_TRUE (page->summaryLabel.getText().contains (utf8 ("· 측정된 채널: 3개")));

    // A format-1 file carries the note; one without "createdAt" shows nothing between the brackets.
    load (dataFile ("format1.vyr"));
    EXPECT_EQ (status(), utf8 ("불러왔습니다: format1.vyr   측정 채널 1개   (측정일 )"
                               "   · 1.x 파일: 보정 설정이 없어 이 측정을 '보정 전'으로 둡니다"
                               "   · 이전 버전 파일: 채널 꺼짐 표시가 없어 모든 채널을 켠 채로 불러왔습니다"));
    EXPECT_EQ (page->titleEditor.getText(), utf8 ("옛 세션"));
}

// The memo editor takes no more than a session may hold (a longer memo could
// be neither saved nor opened again).
TEST_F (SessionPanelTest, TheMemoStopsAtTheSessionLimit)
{
    page->setSize (1296, 682);
    const auto line = utf8 ("운전석 기준 튜닝, 우측 미드 딜레이 재확인 필요.\n");
    page->memoEditor.insertTextAtCaret (juce::String::repeatedString (line, SessionLimits::maxNotesCharacters / line.length() + 2));
    EXPECT_EQ (page->memoEditor.getText().length(), SessionLimits::maxNotesCharacters);
    page->memoEditor.insertTextAtCaret ("x");
    EXPECT_EQ (page->memoEditor.getText().length(), SessionLimits::maxNotesCharacters);
}

// A run without a blank longer than the editor is wide would be word-wrapped
// a character at a time (a 40,000-character run held the page for seconds):
// such a memo shows unwrapped, loaded or pasted; an ordinary memo loaded
// next wraps again. The job editors stop at the session's text limit.
TEST_F (SessionPanelTest, AMemoWithAVeryLongRunIsShownUnwrapped)
{
    page->setSize (1296, 682);
    const auto file = dir.file ("run.vyr");
    const auto save = [&] (const juce::String& notes) {
        Session::Data d;
        d.notes = notes;
        juce::String error;
        ASSERT_TRUE (writeSessionFile (d, file, error)) << error;
    };

    const auto run = juce::String::repeatedString ("x", SessionLimits::maxNotesCharacters - 10);
    save ("key: " + run);
    const auto started = TestTiming::threadCpuMs();
    load (file);
    EXPECT_LT (TestTiming::threadCpuMs() - started, 5000.0) << "processor time of the message thread";
    EXPECT_EQ (page->memoEditor.getText().removeCharacters ("\n").length(), run.length() + 5);
    EXPECT_FALSE (page->memoFilter.wraps());

    save (utf8 ("운전석 기준 튜닝.\n우측 미드 딜레이 재확인."));
    load (file);
    EXPECT_TRUE (page->memoFilter.wraps());

    // Typed and pasted: a short word keeps the wrap, a long one ends it.
    page->memoEditor.moveCaretToEnd();
    page->memoEditor.insertTextAtCaret (" abc");
    EXPECT_TRUE (page->memoFilter.wraps());
    page->memoEditor.insertTextAtCaret (juce::String::repeatedString ("y", MemoInputFilter::longRun));
    EXPECT_FALSE (page->memoFilter.wraps());
    EXPECT_TRUE (page->memoEditor.getText().endsWith ("abc" + juce::String::repeatedString ("y", MemoInputFilter::longRun)));

    page->titleEditor.setText ({});
    page->titleEditor.insertTextAtCaret (juce::String::repeatedString ("t", SessionLimits::maxTextCharacters + 5));
    EXPECT_EQ (page->titleEditor.getText().length(), SessionLimits::maxTextCharacters);
}

namespace
{
/** The longest run of characters of one kind (words, or blanks other than
    line breaks) in the text: the framework's editor counts such a run in
    16 bits, so it must stay below 65,536. */
int longestRunOfOneKind (const juce::String& text)
{
    int longest = 0, run = 0, kind = 0;
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const int k = (*p == '\n' || *p == '\r') ? 0 : juce::CharacterFunctions::isWhitespace (*p) ? 1 : 2;
        run = k == 0 ? 0 : (k == kind ? run + 1 : 1);
        kind = k;
        longest = std::max (longest, run);
    }
    return longest;
}
} // namespace

// A memo holding 70,000 characters without a blank (loaded, pasted, or joined
// by deleting what stood between two long runs): the editor's text stays what
// the user typed, with line breaks where runs grew too long, and never passes
// the session's limit, counted from the text itself.
TEST_F (SessionPanelTest, AMemoRunTooLongForTheEditorIsBrokenAndTypingLandsWhereTheCaretIs)
{
    page->setSize (1296, 682);
    const auto run = juce::String::repeatedString (utf8 ("가"), 70000);
    const auto file = dir.file ("run.vyr");
    Session::Data d;
    d.notes = run;
    juce::String error;
    ASSERT_TRUE (writeSessionFile (d, file, error)) << error;

    load (file);
    EXPECT_TRUE (status().contains (utf8 ("줄을 나눴습니다"))) << status();
    EXPECT_LT (longestRunOfOneKind (page->memoEditor.getText()), 65536);
    EXPECT_EQ (page->memoEditor.getText().removeCharacters ("\n"), run);

    page->memoEditor.moveCaretToEnd();
    EXPECT_EQ (page->memoEditor.getCaretPosition(), page->memoEditor.getText().length());
    page->memoEditor.insertTextAtCaret ("END");
    EXPECT_EQ (page->memoEditor.getText().removeCharacters ("\n"), run + "END");

    // 70,000 more pasted: cut at the limit.
    page->memoEditor.insertTextAtCaret (juce::String::repeatedString ("x", 70000));
    const auto pasted = page->memoEditor.getText();
    EXPECT_EQ (SessionLimits::notesLength (pasted), SessionLimits::maxNotesCharacters);
    EXPECT_LT (longestRunOfOneKind (pasted), 65536);
    EXPECT_TRUE (pasted.removeCharacters ("\n").startsWith (run + "ENDxxx"));
    EXPECT_EQ (page->collectSession().notes, pasted);

    // Two runs of 32,767 and a short one, the blanks between them deleted
    // with the backspace key: joined, they would be one run of 65,544.
    const auto a = juce::String::repeatedString ("a", MemoInputFilter::maxRun);
    const auto b = juce::String::repeatedString ("b", MemoInputFilter::maxRun);
    page->memoFilter.setText (a + " " + b + " ccc");
    for (int i = 0; i < 2; ++i)
    {
        page->memoEditor.setCaretPosition (page->memoEditor.getText().indexOfChar (' ') + 1);
        EXPECT_TRUE (page->memoEditor.keyPressed (juce::KeyPress (juce::KeyPress::backspaceKey)));
        EXPECT_LT (longestRunOfOneKind (page->memoEditor.getText()), 65536);
    }
    page->memoEditor.moveCaretToEnd();
    EXPECT_EQ (page->memoEditor.getCaretPosition(), page->memoEditor.getText().length());
    page->memoEditor.insertTextAtCaret ("END");
    EXPECT_EQ (page->memoEditor.getText().removeCharacters ("\n"), a + b + "cccEND");
}

TEST_F (SessionPanelTest, ASaveRefusedForItsMemoSaysSo)
{
    provided = withChannelNames (1);
    page->memoEditor.setText (juce::String::repeatedString ("memo ", SessionLimits::maxNotesCharacters / 5 + 1));
    const auto file = dir.file ("long.vyr");
    page->saveSessionTo (file, page->collectSession());
    EXPECT_FALSE (file.exists());
    EXPECT_EQ (status(), utf8 ("메모 칸이 100,000자를 넘어 저장할 수 없습니다. 줄인 뒤 다시 저장하세요."));
}

// Files of earlier versions knew no memo limit: such a file opens with its
// memo cut at the limit and says so. A title beyond its limit is refused by
// name.
TEST_F (SessionPanelTest, AnEarlierFilesLongMemoIsCutAndALongTitleRefusedByName)
{
    const auto memo = juce::String::repeatedString (utf8 ("메모 "), 60000);
    const auto old = dir.file ("old.vyr");
    old.replaceWithText ("{ \"format\": 2, \"createdAt\": \"2024-05-01\", \"notes\": \"" + memo + "\", "
                         "\"channels\": [ { \"id\": \"fl_tw\", \"name\": \"FL Tweeter\", \"delayMs\": 1.5 } ] }");
    load (old);
    ASSERT_EQ (loaded.size(), 1u);
    EXPECT_EQ (loaded[0].channels.size(), 1u);
    EXPECT_EQ (page->memoEditor.getText(), memo.substring (0, SessionLimits::maxNotesCharacters));
    EXPECT_EQ (status(), utf8 ("불러왔습니다: old.vyr   측정 채널 1개   (측정일 2024-05-01)"
                               "   · 이전 버전 파일: 채널 꺼짐 표시가 없어 모든 채널을 켠 채로 불러왔습니다"
                               "   · 메모가 100,000자를 넘어 뒷부분을 잘랐습니다"));

    const auto titled = dir.file ("titled.vyr");
    titled.replaceWithText ("{ \"format\": 2, \"title\": \"" + juce::String::repeatedString ("t", SessionLimits::maxTextCharacters + 1)
                            + "\" }");
    load (titled);
    EXPECT_EQ (loaded.size(), 1u);
    EXPECT_EQ (status(), utf8 ("측정 파일을 열 수 없습니다: 작업 제목 칸이 10,000자를 넘습니다."));
}

TEST_F (SessionPanelTest, LoadDropsAbsurdValuesAndSaysHowMany)
{
    // Written by hand: 1e308 is no float the writer could write.
    const auto file = dir.file ("absurd.vyr");
    file.replaceWithText (R"({ "format": 2, "createdAt": "2025-03-01",
        "reference": { "outputRefDBFS": -20, "targetSPL": 1e308 },
        "channels": [ { "id": "a", "delayMs": 1e308 }, { "id": "b", "delayMs": -2001 }, { "id": "c", "delayMs": 2.5, "snrDb": 40 } ],
        "corrections": { "liveEq": [ { "channel": "c", "gains": [ 3, -1e308, 1 ] } ] } })");
    load (file);

    ASSERT_EQ (loaded.size(), 1u);
    const auto& d = loaded[0];
    ASSERT_EQ (d.channels.size(), 1u);
    EXPECT_EQ (d.channels[0].id, "c");
    EXPECT_EQ (d.outputRefDBFS, -20.0f);
    EXPECT_EQ (d.targetSPL, 0.0f);
    EXPECT_EQ (d.corrections.liveEq[0].gains, (std::vector<float> { 3.0f, 0.0f, 1.0f }));
    EXPECT_EQ (status(), utf8 ("불러왔습니다: absurd.vyr   측정 채널 1개   (측정일 2025-03-01)"
                               "   · 이전 버전 파일: 채널 꺼짐 표시가 없어 모든 채널을 켠 채로 불러왔습니다"
                               "   · 범위를 벗어난 값 4개를 버렸습니다"));
}

// A load reads and checks the file off the message thread: the page says it
// is loading, the window keeps serving its timers and posted calls, and the
// result then reaches the editors and the shell as before.
TEST_F (SessionPanelTest, ALargeSessionLoadsWhileTheWindowKeepsWorking)
{
    const auto large = largeSession();
    const auto small = dir.file ("small.vyr");
    {
        Session::Data d = withChannelNames (1);
        juce::String error;
        ASSERT_TRUE (writeSessionFile (d, small, error)) << error;
    }

    // Counted until the result arrives (what the shell then does with it
    // is the shell's).
    Heartbeat heartbeat ([this] { return loaded.empty(); });
    UiTest::pumpUntil ([&] { return heartbeat.beats >= 2; });
    const double started = juce::Time::getMillisecondCounterHiRes();
    const int beatsBefore = heartbeat.beats;
    heartbeat.longestGapMs = 0.0;
    heartbeat.longestBusyMs = 0.0;

    page->loadSessionFrom (large);
    EXPECT_TRUE (loaded.empty());
    EXPECT_EQ (status(), utf8 ("세션을 불러오는 중입니다: ") + large.getFileName());

    ASSERT_TRUE (UiTest::pumpUntil ([&] { return ! loaded.empty(); }, 120000));
    const double tookMs = juce::Time::getMillisecondCounterHiRes() - started;
    EXPECT_FALSE (page->isLoading());
    ASSERT_EQ (loaded.size(), 1u);
    EXPECT_EQ (loaded[0].channels.size(), 4u);
    EXPECT_EQ (loaded[0].channels[0].magDb.size(), (size_t) SessionLimits::maxSamplesPerList);
    EXPECT_TRUE (status().startsWith (utf8 ("불러왔습니다: ") + large.getFileName() + utf8 ("   측정 채널 4개"))) << status();

    // The message thread went on: the timer was served all along the read.
    EXPECT_GE (heartbeat.beats - beatsBefore, 3) << "load took " << tookMs << " ms";
    EXPECT_LT (heartbeat.longestBusyMs, 250.0) << "load took " << tookMs << " ms, longest gap "
                                                << heartbeat.longestGapMs << " ms";

    // Now a second load runs.
    load (small);
    ASSERT_EQ (loaded.size(), 2u);
    EXPECT_EQ (loaded[1].channels.size(), 1u);
}

namespace
{
/** Reads a session as the page does, except the named pipe: its read waits
    in the system (as on a mount that no longer answers) until the pipe is
    released, then gives a record of five channels, and says it ended. */
SessionLoader::Read heldOn (const NamedPipe& pipe, std::shared_ptr<std::atomic<bool>> ended)
{
    const auto held = pipe.file;
    return [held, ended] (Session::Data& d, const juce::File& file, juce::String& error, SessionReadNotes* notes,
                          const std::function<bool()>& stopped)
    {
        if (file != held)
            return readSessionFile (d, file, error, notes, stopped);
        const int fd = ::open (held.getFullPathName().toRawUTF8(), O_RDONLY);
        if (fd >= 0)
            ::close (fd);
        d = withChannelNames (5);
        *ended = true;
        return true;
    };
}

/** Lets a read held on pipe end, and the message loop deliver whatever it
    would hand over. */
void release (const NamedPipe& pipe, const std::atomic<bool>& ended)
{
    ASSERT_TRUE (UiTest::pumpUntil ([&] { pipe.release(); return ended.load(); }, 5000));
    UiTest::pump (100);
}
} // namespace

// A load that does not end is left with the cancel button, by leaving the
// page, or by choosing another file; nothing of it reaches the pages when its
// read ends at last, and the next load runs at once.
TEST_F (SessionPanelTest, ALoadThatDoesNotEndCanBeLeft)
{
    const auto small = dir.file ("small.vyr");
    {
        Session::Data d = withChannelNames (2);
        juce::String error;
        ASSERT_TRUE (writeSessionFile (d, small, error)) << error;
    }

    const std::pair<const char*, std::function<void (SessionPanel&)>> ways[] = {
        { "the cancel button", [] (SessionPanel& p) { p.cancelLoadButton.onClick(); } },
        { "leaving the page", [] (SessionPanel& p) { p.stopActivity(); } },
        { "another file", [&small] (SessionPanel& p) { p.loadSessionFrom (small); } },
    };
    for (auto& [way, leave] : ways)
    {
        SCOPED_TRACE (way);
        NamedPipe pipe (dir.file ("hung.vyr"));
        ASSERT_TRUE (pipe.made);
        auto ended = std::make_shared<std::atomic<bool>> (false);
        makePage (heldOn (pipe, ended));
        loaded.clear();

        page->loadSessionFrom (pipe.file);
        EXPECT_TRUE (page->isLoading());
        EXPECT_TRUE (page->cancelLoadButton.isVisible());
        EXPECT_EQ (status(), utf8 ("세션을 불러오는 중입니다: hung.vyr"));
        UiTest::pump (50);

        leave (*page);
        if (page->isLoading())
        {
            // Another file: it loads.
            ASSERT_TRUE (UiTest::pumpUntil ([this] { return ! page->isLoading(); }, 20000));
        }
        else
        {
            EXPECT_EQ (status(), utf8 ("세션 불러오기를 취소했습니다: hung.vyr"));
            EXPECT_FALSE (page->cancelLoadButton.isVisible());
            load (small);
        }
        ASSERT_EQ (loaded.size(), 1u);
        EXPECT_EQ (loaded[0].channels.size(), 2u);
        const auto shown = status();
        EXPECT_TRUE (shown.startsWith (utf8 ("불러왔습니다: small.vyr"))) << shown;

        release (pipe, *ended);
        EXPECT_EQ (loaded.size(), 1u);
        EXPECT_EQ (status(), shown);
    }
}

// A load that ends after something was measured asks before its record
// replaces the measurements, and is applied only on a yes; a question whose
// load another has replaced meanwhile is answered in vain.
TEST_F (SessionPanelTest, ALoadThatEndsAfterAMeasurementAsksFirst)
{
    const auto small = dir.file ("small.vyr");
    {
        Session::Data d = withChannelNames (2);
        juce::String error;
        ASSERT_TRUE (writeSessionFile (d, small, error)) << error;
    }

    enum class Then { nothingMeasured, replace, keep, anotherLoadFirst };
    for (auto then : { Then::nothingMeasured, Then::replace, Then::keep, Then::anotherLoadFirst })
    {
        SCOPED_TRACE ((int) then);
        NamedPipe pipe (dir.file ("late.vyr"));
        ASSERT_TRUE (pipe.made);
        auto ended = std::make_shared<std::atomic<bool>> (false);
        makePage (heldOn (pipe, ended));
        loaded.clear();
        juce::int64 measured = 7;
        std::vector<juce::File> questions;
        std::function<void (bool)> answer;
        page->measurementsMark = [&measured] { return measured; };
        page->askReplaceMeasured = [&] (const juce::File& f, std::function<void (bool)> a) {
            questions.push_back (f);
            answer = std::move (a);
        };

        page->loadSessionFrom (pipe.file);
        UiTest::pump (50);
        if (then != Then::nothingMeasured)
            ++measured;   // a sweep's result came in
        release (pipe, *ended);

        if (then == Then::nothingMeasured)
        {
            EXPECT_TRUE (questions.empty());
            ASSERT_EQ (loaded.size(), 1u);
            EXPECT_EQ (loaded[0].channels.size(), 5u);
            continue;
        }

        ASSERT_EQ (questions.size(), 1u);
        EXPECT_EQ (questions[0], pipe.file);
        EXPECT_TRUE (loaded.empty());
        EXPECT_TRUE (page->isLoading());

        if (then == Then::anotherLoadFirst)
        {
            load (small);
            answer (true);
            ASSERT_EQ (loaded.size(), 1u);
            EXPECT_EQ (loaded[0].channels.size(), 2u);
            continue;
        }

        answer (then == Then::replace);
        EXPECT_FALSE (page->isLoading());
        if (then == Then::replace)
        {
            ASSERT_EQ (loaded.size(), 1u);
            EXPECT_EQ (loaded[0].channels.size(), 5u);
            EXPECT_TRUE (status().startsWith (utf8 ("불러왔습니다: late.vyr"))) << status();
        }
        else
        {
            EXPECT_TRUE (loaded.empty());
            EXPECT_EQ (status(), utf8 ("불러온 세션을 적용하지 않았습니다: late.vyr   · 새로 측정한 결과를 그대로 둡니다"));
        }
    }
}

// Closing the page (or the program) during a load neither waits for the read
// nor lets its result reach the page that is gone; a new page loads as usual.
TEST_F (SessionPanelTest, ClosingThePageDuringALoadNeitherWaitsNorCrashes)
{
    const auto large = largeSession();
    page->loadSessionFrom (large);
    UiTest::pump (20);
    EXPECT_TRUE (loaded.empty());
    page.reset();
    UiTest::pump (200);
    EXPECT_TRUE (loaded.empty());

    // A read that ends only once it is let go: the page is gone while it
    // still runs. (A page that waited for its read would be let go by the
    // helper ten seconds on, and find the read ended.)
    {
        NamedPipe pipe (dir.file ("hung.vyr"));
        ASSERT_TRUE (pipe.made);
        auto ended = std::make_shared<std::atomic<bool>> (false);
        makePage (heldOn (pipe, ended));
        page->loadSessionFrom (pipe.file);
        UiTest::pump (20);

        std::atomic<bool> closed { false };
        std::thread helper ([&] {
            for (int i = 0; i < 1000 && ! closed; ++i)
                std::this_thread::sleep_for (std::chrono::milliseconds (10));
            pipe.release();
        });
        page.reset();
        closed = true;
        EXPECT_FALSE (ended->load()) << "closing the page waited for its read";
        helper.join();
        release (pipe, *ended);
        EXPECT_TRUE (loaded.empty());
    }

    SetUp();
    const auto small = dir.file ("small.vyr");
    Session::Data d = withChannelNames (2);
    juce::String error;
    ASSERT_TRUE (writeSessionFile (d, small, error)) << error;
    load (small);
    ASSERT_EQ (loaded.size(), 1u);
    EXPECT_EQ (loaded[0].channels.size(), 2u);
}

// A memo of exactly the limit without a blank is broken into runs the editor
// can hold when loaded; the breaks do not count, so nothing is cut, and the
// memo saves and loads again as the user wrote it.
TEST_F (SessionPanelTest, AMemoOfExactlyTheLimitWithoutABlankLoadsWhole)
{
    provided = withChannelNames (1);
    const auto memo = juce::String::repeatedString ("x", SessionLimits::maxNotesCharacters);
    const auto file = dir.file ("memo.vyr");
    Session::Data d = provided;
    d.notes = memo;
    juce::String error;
    ASSERT_TRUE (writeSessionFile (d, file, error)) << error;

    for (int pass = 0; pass < 2; ++pass)
    {
        SCOPED_TRACE (pass);
        page->memoEditor.clear();
        load (file);
        EXPECT_EQ (page->memoEditor.getText().removeCharacters ("\n"), memo);
        EXPECT_FALSE (status().contains (utf8 ("잘랐습니다"))) << status();

        // Saved again over the same file: the user's memo is kept whole.
        page->saveSessionTo (file, page->collectSession());
        EXPECT_EQ (status(), utf8 ("저장했습니다: ") + file.getFullPathName());
    }

    // Typing more is refused: the memo holds as much as a session may.
    page->memoEditor.moveCaretToEnd();
    page->memoEditor.insertTextAtCaret ("y");
    EXPECT_EQ (page->memoEditor.getText().removeCharacters ("\n"), memo);
}

// A member of another type than the format gives it is no value: the load
// reads its default and says how many it dropped.
TEST_F (SessionPanelTest, LoadSaysHowManyValuesOfAnotherTypeItDropped)
{
    const auto file = dir.file ("typed.vyr");
    file.replaceWithText (R"({ "format": 2, "createdAt": "2025-03-01",
        "channels": [ { "id": "a", "switchedOff": "yes", "delayMs": "2.5" }, { "id": "b", "switchedOff": true, "delayMs": 1.5 } ] })");
    load (file);

    ASSERT_EQ (loaded.size(), 1u);
    ASSERT_EQ (loaded[0].channels.size(), 2u);
    EXPECT_FALSE (loaded[0].channels[0].switchedOff);
    EXPECT_EQ (loaded[0].channels[0].delayMs, 0.0f);
    EXPECT_TRUE (loaded[0].channels[1].switchedOff);
    EXPECT_EQ (status(), utf8 ("불러왔습니다: typed.vyr   측정 채널 2개   (측정일 2025-03-01)"
                               "   · 형식이 맞지 않는 값 2개를 버렸습니다"));
}

// A file from before channels kept their switched-off mark loads with every
// channel switched on, and the load says so once; a file saved now, all its
// channels on, and a file without channels say nothing of it.
// A NUL character in a text (a memo written by another program as \u0000)
// reads as U+FFFD: the measurements load, and the load says how many.
TEST_F (SessionPanelTest, ALoadOfTextsWithANulSaysHowManyItReplaced)
{
    const auto file = dir.file ("nul.vyr");
    file.replaceWithText (R"({ "format": 2, "createdAt": "2025-03-01", "notes": "first\u0000second\u0000",
        "channels": [ { "id": "a", "switchedOff": false, "delayMs": 1.5 } ] })");
    load (file);

    ASSERT_EQ (loaded.size(), 1u);
    EXPECT_EQ (loaded[0].channels.size(), 1u);
    EXPECT_EQ (page->memoEditor.getText(), utf8 ("first\xef\xbf\xbdsecond\xef\xbf\xbd"));
    EXPECT_EQ (status(), utf8 ("불러왔습니다: nul.vyr   측정 채널 1개   (측정일 2025-03-01)"
                               "   · 글자에 든 NUL 문자 2개를 '\xef\xbf\xbd'로 바꿨습니다"));
}

// A session file that is a named pipe is refused at once with the reader's
// message; before, the load waited for a writer that never came.
TEST_F (SessionPanelTest, ANamedPipeIsRefusedAtOnce)
{
    NamedPipe pipe (dir.file ("pipe.vyr"));
    ASSERT_TRUE (pipe.made);
    page->loadSessionFrom (pipe.file);
    const bool ended = UiTest::pumpUntil ([this] { return ! page->isLoading(); }, 5000);
    if (! ended)
    {
        pipe.release();
        UiTest::pumpUntil ([this] { return ! page->isLoading(); }, 5000);
    }
    EXPECT_TRUE (ended);
    EXPECT_EQ (status(), utf8 ("파일을 찾을 수 없습니다."));
    EXPECT_TRUE (loaded.empty());
}

TEST_F (SessionPanelTest, AFileWithoutSwitchedOffMarksSaysItsChannelsLoadedOn)
{
    const auto note = utf8 ("   · 이전 버전 파일: 채널 꺼짐 표시가 없어 모든 채널을 켠 채로 불러왔습니다");

    const auto old = dir.file ("old.vyr");
    old.replaceWithText (R"({ "format": 2, "createdAt": "2025-03-01",
        "channels": [ { "id": "a", "delayMs": 1.0 }, { "id": "b", "delayMs": 2.0 } ], "baseline": [ { "id": "a" } ] })");
    load (old);
    EXPECT_EQ (status(), utf8 ("불러왔습니다: old.vyr   측정 채널 2개   (측정일 2025-03-01)") + note);
    ASSERT_EQ (loaded.size(), 1u);
    for (const auto& m : loaded[0].channels)
        EXPECT_FALSE (m.switchedOff);

    provided = withChannelNames (2);
    const auto now = dir.file ("now.vyr");
    page->saveSessionTo (now, page->collectSession());
    load (now);
    EXPECT_TRUE (status().startsWith (utf8 ("불러왔습니다: now.vyr"))) << status();
    EXPECT_FALSE (status().contains (note)) << status();

    const auto empty = dir.file ("empty.vyr");
    empty.replaceWithText (R"({ "format": 2, "channels": [] })");
    load (empty);
    EXPECT_FALSE (status().contains (note)) << status();
}

TEST_F (SessionPanelTest, FailedLoadChangesNothing)
{
    provided = withChannelNames (1);
    page->refreshSummary();
    const auto summary = page->summaryLabel.getText();
    page->titleEditor.setText ("kept");

    const std::pair<const char*, const char*> bad[] = { { "broken.vyr", "{ \"format\": 2, " },
                                                        { "future.vyr", "{ \"format\": 9 }" } };
    for (auto [name, content] : bad)
    {
        const auto f = dir.file (name);
        f.replaceWithText (content);
        load (f);
        EXPECT_FALSE (status().startsWith (utf8 ("불러왔습니다"))) << status();
        EXPECT_TRUE (status().isNotEmpty());
    }
    load (dir.file ("missing.vyr"));
    EXPECT_TRUE (loaded.empty());
    EXPECT_EQ (page->titleEditor.getText(), "kept");
    EXPECT_EQ (page->summaryLabel.getText(), summary);

    // A cancelled chooser (no file) changes nothing either.
    const auto before = status();
    load (juce::File());
    page->saveSessionTo (juce::File(), page->collectSession());
    EXPECT_EQ (status(), before);
}

TEST_F (SessionPanelTest, ForcedExtensionAndTheOverwriteQuestion)
{
    provided = withChannelNames (2);
    const auto record = page->collectSession();

    page->saveSessionTo (dir.file ("a.txt"), record);
    EXPECT_TRUE (dir.file ("a.vyr").existsAsFile());
    EXPECT_FALSE (dir.file ("a.txt").exists());
    page->saveSessionTo (dir.file ("B.VYR"), record);
    EXPECT_TRUE (dir.file ("B.VYR").existsAsFile());
    page->saveSessionTo (dir.file ("plain"), record);
    EXPECT_TRUE (dir.file ("plain.vyr").existsAsFile());
    EXPECT_TRUE (asked.empty());

    // "a.txt" becomes the existing "a.vyr": asked first; cancel keeps the file and the status.
    dir.file ("a.vyr").replaceWithText ("old");
    const auto before = status();
    overwrite = false;
    page->saveSessionTo (dir.file ("a.txt"), record);
    ASSERT_EQ (asked.size(), 1u);
    EXPECT_EQ (asked[0], dir.file ("a.vyr"));
    EXPECT_EQ (dir.file ("a.vyr").loadFileAsString(), "old");
    EXPECT_EQ (status(), before);

    overwrite = true;
    page->writeCsvTo (dir.file ("table.txt"), record);
    EXPECT_EQ (status(), utf8 ("CSV를 저장했습니다: ") + dir.file ("table.csv").getFullPathName());
    page->saveSessionTo (dir.file ("a.txt"), record);
    EXPECT_EQ (asked.size(), 2u);
    EXPECT_NE (dir.file ("a.vyr").loadFileAsString(), "old");
    // The chooser itself warned about a name typed with the right extension.
    page->saveSessionTo (dir.file ("a.vyr"), record);
    EXPECT_EQ (asked.size(), 2u);
}

TEST_F (SessionPanelTest, ReportsAreWrittenAndOpened)
{
    provided = reportRecord();
    const auto record = page->collectSession();

    page->writePdfTo (dir.file ("report.PDF"), record);
    const int pages = reportPageCount (record, page->chartProvider());
    EXPECT_EQ (status(), utf8 ("PDF를 저장했습니다 (") + juce::String (pages) + utf8 ("페이지): ")
                             + dir.file ("report.PDF").getFullPathName());
    page->writeReportTo (dir.file ("report.htm"), record);
    EXPECT_EQ (status(), utf8 ("리포트를 만들었습니다: ") + dir.file ("report.html").getFullPathName()
                             + utf8 ("   (브라우저에서 열고 인쇄 → PDF로 저장하면 됩니다)"));
    ASSERT_EQ (opened.size(), 2u);
    EXPECT_EQ (opened[1], dir.file ("report.html"));

    // A writer failure shows the writer's text and opens nothing.
    dir.file ("blocked.pdf").createDirectory();
    page->writePdfTo (dir.file ("blocked.pdf"), record);
    EXPECT_FALSE (status().startsWith (utf8 ("PDF를 저장했습니다")));
    EXPECT_EQ (opened.size(), 2u);
    EXPECT_EQ (page->statusLabel.findColour (juce::Label::textColourId), juce::Colour (0xff6f8094));
}

TEST_F (SessionPanelTest, DefaultNames)
{
    const auto day = juce::Time::getCurrentTime().formatted ("%Y%m%d");
    EXPECT_TRUE (page->defaultSessionName().startsWith ("VYR measurement " + day + "-"));
    EXPECT_TRUE (page->defaultSessionName().endsWith (".vyr"));
    EXPECT_EQ (page->defaultReportName ("pdf"), "VYR report " + day + ".pdf");

    page->titleEditor.setText ("   ");
    EXPECT_EQ (page->defaultReportName ("html"), "VYR report " + day + ".html");

    page->titleEditor.setText (utf8 ("  김OO님: 튜닝/2차?  "));
    EXPECT_EQ (page->defaultReportName ("pdf"), utf8 ("김OO님 튜닝2차 ") + day + ".pdf");
    EXPECT_TRUE (page->defaultSessionName().startsWith (utf8 ("김OO님 튜닝2차 ") + day));
    EXPECT_EQ (page->collectSession().title, utf8 ("김OO님: 튜닝/2차?"));

    Session::Data d;
    EXPECT_EQ (defaultReportFileName (d), "VYR report " + day);
}

TEST_F (SessionPanelTest, Summary)
{
    EXPECT_TRUE (page->summaryLabel.getText().isEmpty());

    provided = withChannelNames (7);
    provided.outputRefDBFS = -20.0f;
    provided.acoustics.valid = true;
    page->setVisible (true);
    EXPECT_EQ (page->summaryLabel.getText(),
               utf8 ("저장 대상\n· 측정된 채널: 7개  (채널0, 채널1, 채널2, 채널3, 채널4, 채널5 외 1)\n"
                     "· 왜율 측정: 없음\n· 실내 음향: 있음\n· 측정 기준: 출력 -20.0 dBFS · 마이크 보정 없음"));

    provided = withChannelNames (6);
    provided.micCalibrated = true;
    provided.micCalOffset = 1.3f;
    provided.distortion.valid = true;
    page->refreshSummary();
    EXPECT_EQ (page->summaryLabel.getText(),
               utf8 ("저장 대상\n· 측정된 채널: 6개  (채널0, 채널1, 채널2, 채널3, 채널4, 채널5)\n"
                     "· 왜율 측정: 있음\n· 실내 음향: 없음\n· 측정 기준: 출력 0.0 dBFS · 마이크 보정 1.3 dB"));

    provided = {};
    page->refreshSummary();
    EXPECT_TRUE (page->summaryLabel.getText().startsWith (utf8 ("저장 대상\n· 측정된 채널: 0개\n")));
}

TEST_F (SessionPanelTest, LayoutAndLook)
{
    provided = reportRecord();
    page->setSize (1100, 700);
    page->setVisible (true);
    page->titleEditor.setText (utf8 ("김민수님 튜닝 (작업 후)"));
    load (dir.file ("missing.vyr"));

    // C = 1088, L = 544: the left column from x 24, width 508; the right from x 568, width 508.
    EXPECT_EQ (page->titleLabel.getBounds(), juce::Rectangle<int> (24, 50, 508, 18));
    EXPECT_EQ (page->titleEditor.getBounds(), juce::Rectangle<int> (24, 68, 508, 30));
    EXPECT_EQ (page->vehicleLabel.getBounds().getY(), 108);
    EXPECT_EQ (page->memoLabel.getBounds().getY(), 50 + 3 * 58);
    EXPECT_EQ (page->memoEditor.getBounds(), juce::Rectangle<int> (24, 242, 508, 50 + 626 - 242));
    EXPECT_EQ (page->previewButton.getBounds(), juce::Rectangle<int> (568, 50, 170, 36));
    EXPECT_EQ (page->pdfButton.getBounds(), juce::Rectangle<int> (746, 50, 150, 36));
    EXPECT_EQ (page->loadButton.getBounds(), juce::Rectangle<int> (726, 96, 170, 36));
    EXPECT_EQ (page->reportButton.getBounds(), juce::Rectangle<int> (568, 142, 210, 36));
    EXPECT_EQ (page->summaryLabel.getBounds(), juce::Rectangle<int> (568, 194, 508, 110));
    EXPECT_EQ (page->statusLabel.getBounds(), juce::Rectangle<int> (568, 312, 508, 676 - 312));

    // A tiny page: nothing overlaps, nothing has a negative size.
    page->setSize (40, 30);
    for (auto* c : page->getChildren())
        EXPECT_GE (c->getWidth(), 0);

    page->setSize (1100, 700);
    const auto image = page->createComponentSnapshot (page->getLocalBounds());
    juce::FileOutputStream out (outputDir().getChildFile ("session-page.png"));
    out.setPosition (0);
    out.truncate();
    juce::PNGImageFormat().writeImageToStream (image, out);
}

TEST_F (SessionPanelTest, PreviewPagesAndWheel)
{
    ReportPreview preview (reportRecord(), { { "Time Alignment", testPicture (1230, 700, 0xff5eead4) } });
    const int n = preview.getPageCount();
    ASSERT_EQ (n, 3);
    EXPECT_EQ (preview.getBounds().getWidth(), 900);
    EXPECT_EQ (preview.getHeight(), 980);
    EXPECT_EQ (preview.pageLabel.getText(), "1 / 3");
    EXPECT_FALSE (preview.previousButton.isEnabled());
    EXPECT_TRUE (preview.nextButton.isEnabled());

    juce::MouseWheelDetails wheel {};
    auto move = [&] (float dy) {
        wheel.deltaY = dy;
        const juce::MouseEvent e (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                  &preview, &preview, juce::Time(), {}, juce::Time(), 0, false);
        preview.mouseWheelMove (e, wheel);
    };
    move (-0.04f);
    EXPECT_EQ (preview.getCurrentPage(), 0);
    move (-0.2f);
    move (-0.2f);
    move (-0.2f);   // past the end: stays on the last page
    EXPECT_EQ (preview.getCurrentPage(), 2);
    EXPECT_EQ (preview.pageLabel.getText(), "3 / 3");
    EXPECT_FALSE (preview.nextButton.isEnabled());
    EXPECT_TRUE (preview.previousButton.isEnabled());
    move (0.2f);
    EXPECT_EQ (preview.getCurrentPage(), 1);
    preview.goToPage (-5);
    EXPECT_EQ (preview.getCurrentPage(), 0);

    EXPECT_EQ (preview.previousButton.getBounds(), juce::Rectangle<int> (10, 6, 80, 28));
    EXPECT_EQ (preview.pageLabel.getBounds(), juce::Rectangle<int> (186, 6, 90, 28));
    EXPECT_EQ (preview.pdfButton.getBounds(), juce::Rectangle<int> (760, 6, 130, 28));
    EXPECT_EQ (preview.htmlButton.getBounds(), juce::Rectangle<int> (612, 6, 140, 28));
    EXPECT_EQ (preview.statusLabel.getBounds(), juce::Rectangle<int> (12, 958, 876, 20));

    // Saving from the preview: forced extension, status text without a page count.
    ScratchDir out;
    std::vector<juce::File> opened;
    preview.openFile = [&] (const juce::File& f) { opened.push_back (f); };
    preview.writePdfTo (out.file ("r"));
    EXPECT_EQ (preview.statusLabel.getText(), utf8 ("PDF를 저장했습니다: ") + out.file ("r.pdf").getFullPathName());
    preview.writeHtmlTo (out.file ("r.HTML"));
    EXPECT_EQ (preview.statusLabel.getText(), utf8 ("HTML을 저장했습니다: ") + out.file ("r.HTML").getFullPathName());
    EXPECT_EQ (opened.size(), 2u);
    juce::String text;
    EXPECT_EQ (runTool ({ "qpdf", "--check", out.file ("r.pdf").getFullPathName() }, text), 0) << text;

    const auto image = preview.createComponentSnapshot (preview.getLocalBounds());
    juce::FileOutputStream png (outputDir().getChildFile ("report-preview.png"));
    png.setPosition (0);
    png.truncate();
    juce::PNGImageFormat().writeImageToStream (image, png);
}

TEST_F (SessionPanelTest, AChosenFileIsWrittenOnTheWritersThreadAndASecondWriteIsRefused)
{
    using Flow = SessionPanel::Flow;
    provided = reportRecord();
    page->titleEditor.setText (utf8 ("작업"));
    const juce::TextButton* racing[] = { &page->pdfButton, &page->saveButton, &page->loadButton, &page->reportButton,
                                         &page->csvButton };

    // Each flow writes the same file as the write at once does (the
    // session's apart from the moment it was written), says so as it does
    // and opens the same reports; meanwhile it says it works, and the
    // buttons that would race it are off.
    struct Case
    {
        Flow flow;
        const char* chosen;
        const char* written;
        void (SessionPanel::*atOnce) (const juce::File&, const Session::Data&);
    };
    for (auto c : { Case { Flow::save, "s.txt", "s.vyr", &SessionPanel::saveSessionTo },
                    Case { Flow::pdf, "r", "r.pdf", &SessionPanel::writePdfTo },
                    Case { Flow::html, "r.htm", "r.html", &SessionPanel::writeReportTo },
                    Case { Flow::csv, "t", "t.csv", &SessionPanel::writeCsvTo } })
    {
        SCOPED_TRACE (c.written);
        ScratchDir atOnce, behind;
        opened.clear();
        (page.get()->*c.atOnce) (atOnce.file (c.chosen), page->collectSession());
        const auto saidAtOnce = status();

        page->writeInBackground (c.flow, behind.file (c.chosen), page->collectFor (c.flow));
        EXPECT_TRUE (page->isWriting());
        EXPECT_EQ (status(), utf8 ("저장 중… ") + c.written);
        for (auto* button : racing)
            EXPECT_FALSE (button->isEnabled());
        EXPECT_TRUE (page->previewButton.isEnabled());

        // A second write while it runs is refused in a sentence, by its
        // button as well, and writes nothing.
        page->writeInBackground (Flow::csv, behind.file ("second.csv"), page->collectFor (Flow::csv));
        const auto refusal = utf8 ("앞의 저장이 아직 끝나지 않았습니다. 끝난 뒤에 다시 하세요: ") + c.written;
        EXPECT_EQ (status(), refusal);
        for (auto action : { &SessionPanel::doSave, &SessionPanel::doPdf, &SessionPanel::doReport, &SessionPanel::doCsv,
                             &SessionPanel::doLoad })
        {
            (page.get()->*action)();
            EXPECT_EQ (status(), refusal);
        }

        ASSERT_TRUE (UiTest::pumpUntil ([this] { return ! page->isWriting(); }, 60000));
        EXPECT_FALSE (behind.file ("second.csv").exists());
        for (auto* button : racing)
            EXPECT_TRUE (button->isEnabled());
        const auto written = behind.file (c.written);
        EXPECT_EQ (status(), saidAtOnce.replace (atOnce.file (c.written).getFullPathName(), written.getFullPathName()));
        const bool report = c.flow == Flow::pdf || c.flow == Flow::html;
        ASSERT_EQ (opened.size(), report ? 2u : 0u);
        if (report)
            EXPECT_EQ (opened[1], written);

        juce::MemoryBlock a, b;
        ASSERT_TRUE (atOnce.file (c.written).loadFileAsData (a));
        ASSERT_TRUE (written.loadFileAsData (b));
        if (c.flow != Flow::save)
            EXPECT_TRUE (a == b);
        else
        {
            Session::Data saved;
            juce::String error;
            ASSERT_TRUE (readSessionFile (saved, written, error)) << error;
            EXPECT_EQ (saved.title, utf8 ("작업"));
            ASSERT_EQ (saved.channels.size(), provided.channels.size());
            for (size_t i = 0; i < saved.channels.size(); ++i)
                EXPECT_EQ (saved.channels[i].magDb, provided.channels[i].magDb);
        }
    }

    // A failed write says the writer's text, as the write at once does.
    dir.file ("blocked.pdf").createDirectory();
    page->writePdfTo (dir.file ("blocked.pdf"), page->collectSession());
    const auto failedAtOnce = status();
    page->writeInBackground (Flow::pdf, dir.file ("blocked.pdf"), page->collectFor (Flow::pdf));
    ASSERT_TRUE (UiTest::pumpUntil ([this] { return ! page->isWriting(); }, 60000));
    EXPECT_EQ (status(), failedAtOnce);
    EXPECT_TRUE (dir.file ("blocked.pdf").isDirectory());
}

TEST_F (SessionPanelTest, ThePreviewWritesOnTheWritersThreadAndRefusesASecondSave)
{
    ReportPreview preview (reportRecord(), { { "Time Alignment", testPicture (1230, 700, 0xff5eead4) } });
    ScratchDir out;
    std::vector<juce::File> opened;
    preview.openFile = [&] (const juce::File& f) { opened.push_back (f); };
    preview.writePdfTo (out.file ("now.pdf"));

    preview.writeInBackground (true, out.file ("r"));
    EXPECT_TRUE (preview.isWriting());
    EXPECT_EQ (preview.statusLabel.getText(), utf8 ("저장 중… r.pdf"));
    EXPECT_FALSE (preview.pdfButton.isEnabled());
    EXPECT_FALSE (preview.htmlButton.isEnabled());
    preview.writeInBackground (false, out.file ("r.html"));
    EXPECT_EQ (preview.statusLabel.getText(), utf8 ("앞의 저장이 아직 끝나지 않았습니다. 끝난 뒤에 다시 하세요: r.pdf"));

    ASSERT_TRUE (UiTest::pumpUntil ([&] { return ! preview.isWriting(); }, 60000));
    EXPECT_FALSE (out.file ("r.html").exists());
    EXPECT_EQ (preview.statusLabel.getText(), utf8 ("PDF를 저장했습니다: ") + out.file ("r.pdf").getFullPathName());
    EXPECT_TRUE (preview.pdfButton.isEnabled());
    EXPECT_TRUE (preview.htmlButton.isEnabled());
    juce::MemoryBlock a, b;
    ASSERT_TRUE (out.file ("now.pdf").loadFileAsData (a));
    ASSERT_TRUE (out.file ("r.pdf").loadFileAsData (b));
    EXPECT_TRUE (a == b);

    preview.writeInBackground (false, out.file ("r.HTML"));
    ASSERT_TRUE (UiTest::pumpUntil ([&] { return ! preview.isWriting(); }, 60000));
    EXPECT_EQ (preview.statusLabel.getText(), utf8 ("HTML을 저장했습니다: ") + out.file ("r.HTML").getFullPathName());
    ASSERT_EQ (opened.size(), 3u);
    EXPECT_EQ (opened[2], out.file ("r.HTML"));
}

TEST_F (SessionPanelTest, AReportsPicturesAreMadeOneToAMessage)
{
    // The shell's pictures come in steps (a picture of a page each): a write
    // in the background makes them later, one at a time, and what else the
    // window was asked to do meanwhile is done between them.
    using Flow = SessionPanel::Flow;
    provided = reportRecord();
    int made = 0, served = 0;
    bool servedBetween = true;
    page->chartSteps = [&] {
        std::vector<std::function<void (ReportCharts&)>> steps;
        for (int i = 0; i < 3; ++i)
            steps.push_back ([&] (ReportCharts& charts) {
                servedBetween = servedBetween && served == made;
                ++made;
                juce::MessageManager::callAsync ([&served] { ++served; });
                charts.push_back ({ "Time Alignment", testPicture (1230, 700, 0xff5eead4) });
            });
        return steps;
    };

    for (auto flow : { Flow::pdf, Flow::html })
    {
        made = served = 0;
        const auto file = dir.file (flow == Flow::pdf ? "r.pdf" : "r.html");
        page->writeInBackground (flow, file, page->collectFor (flow));
        EXPECT_EQ (made, 0);
        EXPECT_TRUE (page->isWriting());
        ASSERT_TRUE (UiTest::pumpUntil ([this] { return ! page->isWriting(); }, 60000));
        EXPECT_EQ (made, 3);
        EXPECT_TRUE (servedBetween);
        ASSERT_TRUE (file.existsAsFile());
    }

    // The PDF holds the three pictures' pages.
    Session::Data record = provided;
    ReportCharts three (3, { "Time Alignment", testPicture (1230, 700, 0xff5eead4) });
    EXPECT_EQ (status(), utf8 ("리포트를 만들었습니다: ") + dir.file ("r.html").getFullPathName()
                             + utf8 ("   (브라우저에서 열고 인쇄 → PDF로 저장하면 됩니다)"));
    juce::String text;
    ASSERT_EQ (runTool ({ "pdfinfo", dir.file ("r.pdf").getFullPathName() }, text), 0) << text;
    EXPECT_TRUE (text.contains ("Pages:") && text.fromFirstOccurrenceOf ("Pages:", false, false).trim().getIntValue()
                                                 == reportPageCount (record, three))
        << text;
}

namespace
{
/** A folder that takes no new file while this lasts: a read-only file
    system mounted on it for root (who passes permission bits), its
    permission bits for anyone else. made is false where neither works. */
struct ReadOnlyFolder
{
    explicit ReadOnlyFolder (const juce::File& f) : folder (f)
    {
        const auto path = folder.getFullPathName().toStdString();
        if (geteuid() == 0)
            mounted = made = std::system (("mount -t tmpfs -o ro,size=64k tmpfs '" + path + "' >/dev/null 2>&1").c_str()) == 0;
        else
            made = folder.setReadOnly (true);
    }

    ~ReadOnlyFolder()
    {
        if (mounted)
            std::system (("umount '" + folder.getFullPathName().toStdString() + "' >/dev/null 2>&1").c_str());
        else
            folder.setReadOnly (false);
    }

    juce::File folder;
    bool made = false, mounted = false;
};
} // namespace

TEST_F (SessionPanelTest, AReadOnlyFolderIsNamedBeforeAnythingIsMade)
{
    // Said at the press, before seconds of encoding, with the folder that
    // refuses: the one the file would land in, through a link, or the
    // nearest existing one above folders still to be made.
    using Flow = SessionPanel::Flow;
    provided = reportRecord();
    const auto locked = dir.dir.getChildFile ("locked");
    ASSERT_TRUE (locked.createDirectory());
    ReadOnlyFolder readOnly (locked);
    if (! readOnly.made)
        GTEST_SKIP() << "cannot make a read-only folder here";
    const auto link = dir.file ("report.html");
    ASSERT_EQ (symlink (locked.getChildFile ("r.html").getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);

    const auto refusal = utf8 ("읽기 전용 폴더라 저장할 수 없습니다: ") + locked.getFullPathName();
    const std::pair<Flow, juce::File> cases[] = {
        { Flow::save, locked.getChildFile ("s.vyr") },
        { Flow::pdf, locked.getChildFile ("new/sub/r.pdf") },
        { Flow::html, link },
        { Flow::csv, locked.getChildFile ("t.csv") },
    };
    for (const auto& [flow, file] : cases)
    {
        SCOPED_TRACE (file.getFullPathName());
        page->writeInBackground (flow, file, page->collectFor (flow));
        EXPECT_FALSE (page->isWriting());
        EXPECT_EQ (status(), refusal);
        for (auto* button : { &page->pdfButton, &page->saveButton, &page->loadButton, &page->reportButton, &page->csvButton })
            EXPECT_TRUE (button->isEnabled());
    }

    ReportPreview preview (provided, {});
    preview.writeInBackground (true, locked.getChildFile ("p.pdf"));
    EXPECT_FALSE (preview.isWriting());
    EXPECT_EQ (preview.statusLabel.getText(), refusal);

    UiTest::pump (20);
    EXPECT_EQ (locked.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}
