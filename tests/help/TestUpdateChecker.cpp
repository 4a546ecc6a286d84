#include <gtest/gtest.h>

#include "core/Platform.h"
#include "help/UpdateChecker.h"
#include "tests/support/FileSizeLimit.h"

#include <juce_events/juce_events.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace juce
{
// The framework's own one-message dispatcher (what the message loop runs),
// used to pump posted calls without a modal loop.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
juce::String u (const char* s) { return juce::String::fromUTF8 (s); }

juce::StringArray strings (std::initializer_list<juce::String> items)
{
    juce::StringArray a;
    for (const auto& s : items)
        a.add (s);
    return a;
}

/** Runs posted calls until done() or the time-out; true when done. */
bool pumpUntil (const std::function<bool()>& done, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! done())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (2);
    }
    return true;
}

void pumpFor (int ms)
{
    pumpUntil ([] { return false; }, ms);
}

void setLocale (const char* lang)
{
    unsetenv ("LC_ALL");
    unsetenv ("LC_MESSAGES");
    unsetenv ("LANGUAGE");
    setenv ("LANG", lang, 1);
}

double millisecondsSince (std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - t0).count();
}
} // namespace

//==============================================================================
TEST (UpdateVersions, PartsCompareAsIntegersThatSaturate)
{
    struct Case { const char* a; const char* b; int expected; };
    const Case cases[] = {
        { "2.0.4", "2.0.4", 0 },
        { "2.0.4", "2.0.10", -1 },           // numbers, not text
        { "2.0.10", "2.0.4", 1 },
        { "2.0.4", "2.1", -1 },
        { "2.0.4", "2.0.4.1", -1 },
        { "2.0.4", "2.0.4.0", 0 },           // missing parts count 0
        { "2.0.4", "2.0.4-beta", 0 },        // "4-beta" reads 4
        { "2.0.4", "v3.0", 1 },              // "v3" reads 0
        { "2.0.4", "", 1 },
        { "", "", 0 },
        { "2..1", "2.0.1", 0 },              // an empty part is a part of its own
        { " 2.0.5 ", "2.0.5", 0 },           // texts are trimmed
        { "2.0. 7", "2.0.7", 0 },            // blanks before a part's digits
        { "2.0.+7", "2.0.7", 0 },
        { "2.0.-5", "2.0.0", -1 },
        // Past the int range a part saturates instead of wrapping around:
        // 4294967301 = 2^32 + 5 must not read as 5.
        { "2.0.4294967301", "2.0.5", 1 },
        { "2.0.4294967301", "2.0.2147483647", 0 },
        { "2.0.99999999999999999999999", "2.0.2147483647", 0 },
        { "2.0.-99999999999999999999999", "2.0.-2147483648", 0 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (compareVersions (c.a, c.b), c.expected) << "[" << c.a << "] vs [" << c.b << "]";

    EXPECT_EQ (appVersion(), "2.0.4");
}

TEST (UpdateServer, BaseAddressComesFromTheEnvironmentWithoutTrailingSlashes)
{
    setenv ("VYR_LICENSE_SERVER", "http://host:8080/api///", 1);
    EXPECT_EQ (updateServerBase(), "http://host:8080/api");

    setenv ("VYR_LICENSE_SERVER", "http://host", 1);
    EXPECT_EQ (updateServerBase(), "http://host");

    setenv ("VYR_LICENSE_SERVER", "/", 1);
    EXPECT_EQ (updateServerBase(), "");

    setenv ("VYR_LICENSE_SERVER", "", 1);
    const auto builtIn = updateServerBase();
    EXPECT_TRUE (builtIn.startsWith ("https://"));
    EXPECT_FALSE (builtIn.endsWithChar ('/'));

    unsetenv ("VYR_LICENSE_SERVER");
    EXPECT_EQ (updateServerBase(), builtIn);
}

TEST (UpdateLanguage, KoreanComesFromTheLocaleEnvironment)
{
    struct Case { const char* lcAll; const char* lcMessages; const char* lang; const char* language; bool korean; };
    const Case cases[] = {
        { nullptr, nullptr, "ko_KR.UTF-8", nullptr, true },
        { nullptr, nullptr, "en_US.UTF-8", nullptr, false },
        { nullptr, nullptr, "C.UTF-8", nullptr, false },
        { "ko_KR.UTF-8", nullptr, "en_US.UTF-8", nullptr, true },    // LC_ALL decides first
        { "en_US.UTF-8", nullptr, "ko_KR.UTF-8", nullptr, false },
        { "", "ko_KR.UTF-8", "en_US.UTF-8", nullptr, true },         // an empty LC_ALL does not count
        { nullptr, nullptr, nullptr, "ko:en", true },                // display-language preference
        { nullptr, nullptr, "en_GB.UTF-8", "en:ko", false },
        { nullptr, nullptr, nullptr, nullptr, false },
    };

    auto put = [] (const char* name, const char* value)
    {
        if (value == nullptr) unsetenv (name);
        else                  setenv (name, value, 1);
    };

    for (const auto& c : cases)
    {
        put ("LC_ALL", c.lcAll);
        put ("LC_MESSAGES", c.lcMessages);
        put ("LANG", c.lang);
        put ("LANGUAGE", c.language);
        EXPECT_EQ (isKoreanUser(), c.korean) << (c.lcAll ? c.lcAll : "-") << " " << (c.lcMessages ? c.lcMessages : "-")
                                             << " " << (c.lang ? c.lang : "-") << " " << (c.language ? c.language : "-");
    }
    setLocale ("C.UTF-8");
}

//==============================================================================
TEST (UpdateAnswer, OffersOnlyValidNewerVersionsInTheUsersLanguage)
{
    const auto full = u (R"({"ok": true, "version": "2.0.10", "date": "2025-03-01",
        "title": {"ko": "측정 속도 개선", "en": "Faster measurements"},
        "page": "https://example.com/download",
        "notes": [ {"ko": " 스윕 측정이 빨라졌습니다 ", "en": "Sweeps are faster"},
                   {"ko": "   ", "en": "English only note"},
                   "a plain string is not a note",
                   {"ko": "", "en": ""},
                   {"en": "Missing Korean"} ],
        "extra": [1, 2, 3]})");

    auto ko = UpdateChecker::parseAnswer (full, true);
    EXPECT_TRUE (ko.newer);
    EXPECT_EQ (ko.version, "2.0.10");
    EXPECT_EQ (ko.date, "2025-03-01");
    EXPECT_EQ (ko.page, "https://example.com/download");
    EXPECT_EQ (ko.title, u ("측정 속도 개선"));
    EXPECT_EQ (ko.notes, strings ({ u ("스윕 측정이 빨라졌습니다"), "English only note", "Missing Korean" }));

    auto en = UpdateChecker::parseAnswer (full, false);
    EXPECT_TRUE (en.newer);
    EXPECT_EQ (en.title, "Faster measurements");
    EXPECT_EQ (en.notes, strings ({ "Sweeps are faster", "English only note", "Missing Korean" }));

    // The title has no fallback language, and is used only as an object.
    EXPECT_EQ (UpdateChecker::parseAnswer (R"({"ok":true,"version":"3","title":{"en":"Only English"}})", true).title, "");
    EXPECT_EQ (UpdateChecker::parseAnswer (R"({"ok":true,"version":"3","title":"plain"})", false).title, "");

    struct Case { const char* body; bool newer; };
    const Case cases[] = {
        { R"({"ok": true, "version": "2.0.4"})", false },
        { R"({"ok": true, "version": "2.0.3"})", false },
        { R"({"ok": true, "version": "2.1"})", true },
        { R"({"ok": true, "version": "2.0.4.1"})", true },
        { R"({"ok": true, "version": "2.0.4-beta"})", false },
        { R"({"ok": true, "version": 3})", true },             // a number becomes its text
        { R"({"ok": 1, "version": "3.0"})", true },
        { R"({"ok": 0, "version": "3.0"})", false },
        { R"({"ok": false, "version": "3.0"})", false },
        { R"({"version": "3.0"})", false },
        { R"({"ok": true, "version": ""})", false },
        { R"({"ok": true})", false },
        { R"([{"ok": true, "version": "3.0"}])", false },
        { R"("text")", false },
        { R"({"ok": true, "version": "3.0")", false },
        { "", false },
        { "<html>error</html>", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (UpdateChecker::parseAnswer (c.body, true).newer, c.newer) << c.body;
}

// An answer that spells a character beyond U+FFFF as two \u escapes (as most
// JSON writers do) shows that character; a lone half shows as U+FFFD. The
// version text may be stored as the skipped one, so it never holds a half.
TEST (UpdateAnswer, SurrogateEscapesBecomeCharacters)
{
    const auto info = UpdateChecker::parseAnswer (R"({"ok": true, "version": "2.1\ud800",
        "title": {"ko": "\ud83d\ude80 \uc0c8 \ubc84\uc804"}, "notes": [{"ko": "\ud83c\udfb5 \ub178\ud2b8"}]})", true);
    EXPECT_TRUE (info.newer);
    EXPECT_EQ (info.version, u ("2.1\xef\xbf\xbd"));
    EXPECT_EQ (info.title, u ("\xf0\x9f\x9a\x80 새 버전"));
    EXPECT_EQ (info.notes, strings ({ u ("\xf0\x9f\x8e\xb5 노트") }));
}

TEST (UpdateAnswer, RefusesOversizedAndDeeplyNestedAnswers)
{
    // Nesting: the answer object itself is one level; 31 more arrays make
    // 32 (accepted), 32 more make 33 (refused).
    auto nested = [] (int arrays)
    {
        return juce::String (R"({"ok": true, "version": "9.0", "x": )")
               + juce::String::repeatedString ("[", arrays) + juce::String::repeatedString ("]", arrays) + "}";
    };
    EXPECT_TRUE (UpdateChecker::parseAnswer (nested (31), false).newer);
    EXPECT_FALSE (UpdateChecker::parseAnswer (nested (32), false).newer);
    EXPECT_FALSE (UpdateChecker::parseAnswer (juce::String::repeatedString ("[", 100000)
                                              + juce::String::repeatedString ("]", 100000), false).newer);

    // A string in single quotes is a string to the parser: the brackets
    // after one holding a double quote still count.
    auto hidden = [] (int arrays)
    {
        return juce::String (R"({"ok": true, "version": "9.0", "x": ['"', )")
               + juce::String::repeatedString ("[", arrays) + juce::String::repeatedString ("]", arrays) + "]}";
    };
    EXPECT_TRUE (UpdateChecker::parseAnswer (hidden (30), false).newer);
    EXPECT_FALSE (UpdateChecker::parseAnswer (hidden (40), false).newer);
    EXPECT_FALSE (UpdateChecker::parseAnswer (R"({"ok":-)", false).newer);
    EXPECT_FALSE (UpdateChecker::parseAnswer (R"({"ok": true, "version": "9.0", "x": [-a]})", false).newer);

    // Size: exactly 64 KiB is read, one byte more is not.
    auto padded = [] (size_t total)
    {
        const juce::String head (R"({"ok": true, "version": "9.0", "pad": ")");
        const juce::String tail ("\"}");
        const auto fill = (int) (total - (size_t) head.length() - (size_t) tail.length());
        return head + juce::String::repeatedString ("x", fill) + tail;
    };
    EXPECT_EQ (padded (65536).getNumBytesAsUTF8(), 65536u);
    EXPECT_TRUE (UpdateChecker::parseAnswer (padded (65536), false).newer);
    EXPECT_FALSE (UpdateChecker::parseAnswer (padded (65537), false).newer);
}

//==============================================================================
/** The stand-in update server, started once for the HTTP tests. */
class UpdateHttp : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        server = std::make_unique<juce::ChildProcess>();
        const juce::String script = juce::String (VYR_SOURCE_DIR) + "/tests/help/update_server.py";
        ASSERT_TRUE (server->start (juce::StringArray { "/usr/bin/python3", script }, juce::ChildProcess::wantStdOut));

        juce::String line;
        char c = 0;
        while (server->readProcessOutput (&c, 1) == 1 && c != '\n')
            line << c;
        port = line.getIntValue();
        ASSERT_GT (port, 0) << "update server did not start";

        // Requests to the local server must never go through a proxy.
        setenv ("no_proxy", "127.0.0.1,localhost", 1);
        setenv ("NO_PROXY", "127.0.0.1,localhost", 1);
    }

    static void TearDownTestSuite()
    {
        if (server != nullptr)
            server->kill();
        server.reset();
        unsetenv ("VYR_LICENSE_SERVER");
    }

    static void pointAt (const juce::String& serverCase)
    {
        // A trailing slash on purpose: it must be removed before "/version".
        const auto base = "http://127.0.0.1:" + juce::String (port) + "/" + serverCase + "/";
        setenv ("VYR_LICENSE_SERVER", base.toRawUTF8(), 1);
    }

    static inline std::unique_ptr<juce::ChildProcess> server;
    static inline int port = 0;
};

// Skipping a version on a disk that cuts the write short keeps the old file:
// neither the skip nor the checker's save at shut-down may leave a cut file
// (which the next start would move aside, losing the skipped version). The
// failed skip tells its caller, which says so.
TEST (UpdateSettings, ShortWriteKeepsTheOldFile)
{
    const auto file = Platform::settingsFolder().getChildFile ("VYR Updates.settings");
    {
        UpdateChecker checker;
        EXPECT_TRUE (checker.skipVersion ("2.0.9"));
    }
    juce::MemoryBlock before;
    ASSERT_TRUE (file.loadFileAsData (before));

    {
        FileSizeLimit limit ((rlim_t) before.getSize());
        UpdateChecker checker;
        EXPECT_FALSE (checker.skipVersion ("2.0.10-" + juce::String::repeatedString ("x", 600)));   // said to the caller
    }

    juce::MemoryBlock after;
    ASSERT_TRUE (file.loadFileAsData (after));
    EXPECT_EQ (after, before);
    EXPECT_EQ (Platform::openSettings ("VYR Updates")->getValue ("upd_skip"), "2.0.9");
    file.deleteFile();   // the other tests start without a skipped version
}

TEST_F (UpdateHttp, AnswersFromTheServerOfferOnlyNewerVersions)
{
    setLocale ("ko_KR.UTF-8");
    pointAt ("newer");
    auto ko = UpdateChecker::fetch();
    EXPECT_TRUE (ko.newer);
    EXPECT_EQ (ko.version, "2.0.10");
    EXPECT_EQ (ko.date, "2025-03-01");
    EXPECT_EQ (ko.page, "https://example.com/download");
    EXPECT_EQ (ko.title, u ("측정 속도 개선"));
    EXPECT_EQ (ko.notes, strings ({ u ("스윕 측정이 빨라졌습니다"), "English only note" }));

    setLocale ("en_US.UTF-8");
    auto en = UpdateChecker::fetch();
    EXPECT_TRUE (en.newer);
    EXPECT_EQ (en.title, "Faster measurements");
    EXPECT_EQ (en.notes, strings ({ "Sweeps are faster", "English only note" }));

    // The status code is not looked at: a JSON offer on a 404 still counts.
    pointAt ("notfound-json");
    EXPECT_TRUE (UpdateChecker::fetch().newer);

    for (const char* silent : { "same", "older", "notok", "broken", "html", "huge", "deep", "nested", "badutf8", "nosuchcase" })
    {
        pointAt (silent);
        const auto t0 = std::chrono::steady_clock::now();
        const auto info = UpdateChecker::fetch();
        EXPECT_FALSE (info.newer) << silent;
        EXPECT_LT (millisecondsSince (t0), 3000.0) << silent;
    }
}

TEST_F (UpdateHttp, UnreachableAndSilentServersEndWithinTheTimeOut)
{
    // A port nobody listens on: refused at once.
    int closedPort = 0;
    {
        juce::StreamingSocket listener;
        ASSERT_TRUE (listener.createListener (0, "127.0.0.1"));
        closedPort = listener.getBoundPort();
    }
    setenv ("VYR_LICENSE_SERVER", ("http://127.0.0.1:" + juce::String (closedPort)).toRawUTF8(), 1);
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE (UpdateChecker::fetch().newer);
    EXPECT_LT (millisecondsSince (t0), 2000.0);

    // Not an http(s) address: no request at all.
    for (const char* base : { "/", "file:///etc", "ftp://127.0.0.1" })
    {
        setenv ("VYR_LICENSE_SERVER", base, 1);
        EXPECT_FALSE (UpdateChecker::fetch().newer) << base;
    }

    // A server that accepts and never answers: given up after the 6 s
    // time-out, not hanging for ever.
    pointAt ("hang");
    t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE (UpdateChecker::fetch().newer);
    const auto waited = millisecondsSince (t0);
    EXPECT_GE (waited, 4000.0);
    EXPECT_LT (waited, 9000.0);
}

TEST_F (UpdateHttp, BackgroundCheckHonoursTheSkippedVersion)
{
    setLocale ("ko_KR.UTF-8");
    pointAt ("newer");

    auto check = [] (UpdateChecker& checker)
    {
        int calls = 0;
        UpdateChecker::Info got;
        bool onMessageThread = false;
        checker.checkInBackground ([&] (UpdateChecker::Info info)
        {
            ++calls;
            got = info;
            onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
        });
        EXPECT_TRUE (pumpUntil ([&] { return calls > 0; }, 5000));
        pumpFor (50);
        EXPECT_EQ (calls, 1);
        EXPECT_TRUE (onMessageThread);
        return got;
    };

    {
        UpdateChecker checker;
        checker.checkInBackground ({});     // an empty callback starts nothing
        const auto info = check (checker);
        EXPECT_TRUE (info.newer);
        EXPECT_EQ (info.title, u ("측정 속도 개선"));

        checker.skipVersion ("");           // nothing stored for an empty version
        EXPECT_FALSE (Platform::openSettings ("VYR Updates")->containsKey ("upd_skip"));
        checker.skipVersion (info.version);
    }

    // Stored at once in "VYR Updates".
    EXPECT_EQ (Platform::openSettings ("VYR Updates")->getValue ("upd_skip"), "2.0.10");

    {
        UpdateChecker checker;
        const auto info = check (checker);
        EXPECT_FALSE (info.newer);
        EXPECT_EQ (info.version, "2.0.10");
    }

    // The skip test is an exact text match: another text is offered again.
    {
        UpdateChecker checker;
        checker.skipVersion ("2.0.10 ");
        EXPECT_TRUE (check (checker).newer);
    }
}

TEST_F (UpdateHttp, DeletingTheCheckerDropsAnswersAndStopsAHangingRequest)
{
    // An answer that arrives after the checker is gone never reaches the callback.
    pointAt ("newer");
    {
        int calls = 0;
        auto checker = std::make_unique<UpdateChecker>();
        checker->checkInBackground ([&] (UpdateChecker::Info) { ++calls; });
        juce::Thread::sleep (1000);         // answer fetched and posted, not yet delivered
        checker.reset();
        pumpFor (300);
        EXPECT_EQ (calls, 0);
    }

    // A request stuck on a silent server does not hold up shut-down.
    pointAt ("hang");
    {
        int calls = 0;
        auto checker = std::make_unique<UpdateChecker>();
        checker->checkInBackground ([&] (UpdateChecker::Info) { ++calls; });
        juce::Thread::sleep (300);          // the request is now waiting
        const auto t0 = std::chrono::steady_clock::now();
        checker.reset();
        EXPECT_LT (millisecondsSince (t0), (double) UpdateChecker::shutdownWaitMs);
        pumpFor (300);
        EXPECT_EQ (calls, 0);
    }
}
