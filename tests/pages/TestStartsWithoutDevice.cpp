// Every page start that plays or records, with no audio device at all (no
// audio server, no sound card): the page stays in its start state, plays
// nothing and names what is missing. Once a device is there the line shows
// what it did before, and the page starts. A page that stopped because its
// device restarted says so until it is started again or the device has been
// away and is back; one whose device went says so until the device is back.
// On a device that delivers no input, a capture stops after a second (a
// measurement of fixed length after its length and two seconds) and says so
// until it is started again.
#include <gtest/gtest.h>

#include "tests/support/FakeAudioDevice.h"
#include "tests/support/PageStarts.h"

#include <algorithm>
#include <cstdlib>
#include <unistd.h>

namespace
{
using namespace PageStarts;

struct StartsWithoutDevice : ::testing::Test
{
    static void SetUpTestSuite()
    {
        // No audio server to be found, and none started on the way.
        setenv ("JACK_NO_START_SERVER", "1", 1);
        setenv ("JACK_DEFAULT_SERVER", ("vyr-no-server-" + juce::String ((int) getpid())).toRawUTF8(), 1);
    }

    void SetUp() override { useDefaultSettings(); }
};
} // namespace

TEST_F (StartsWithoutDevice, EveryPageStaysStoppedSaysWhatIsMissingAndStartsOnceADeviceIsThere)
{
    for (const auto& row : table())
    {
        SCOPED_TRACE (row.name);
        AudioEngine engine;
        engine.initialiseDevice();
        ASSERT_EQ (engine.deviceManager.getCurrentAudioDevice(), nullptr) << "this machine has an audio device";
        const auto missing = engine.missingDeviceText();
        ASSERT_EQ (missing, utf8 ("오디오 장치가 연결되어 있지 않습니다 — 장치 연결을 확인하세요."));

        auto page = row.make (engine);
        auto& activity = dynamic_cast<PanelActivity&> (*page);
        const auto before = row.line (*page);
        const auto named = row.prefix + missing;

        // No device: the start state, the missing device named, nothing played.
        row.start (*page);
        EXPECT_FALSE (row.showsRunning (*page));
        EXPECT_EQ (row.line (*page), named);
        EXPECT_FALSE (engine.outputEnabled.load());
        UiTest::pump (50);
        EXPECT_FALSE (row.showsRunning (*page));

        // The device comes: the line goes by itself, back to what it was (a
        // page that starts as it is made named the device then already),
        // and the page starts. Stopped by the user, it plays nothing.
        ASSERT_TRUE (FakeAudioDeviceType::openIn (engine.deviceManager, 2, true));
        EXPECT_TRUE (UiTest::pumpUntil ([&] { return row.line (*page) != named; }, 2000));
        if (before != named)
        {
            EXPECT_EQ (row.line (*page), before);
        }
        row.start (*page);
        EXPECT_TRUE (row.showsRunning (*page));
        EXPECT_FALSE (blamesTheDevice (row.line (*page))) << row.line (*page);
        activity.stopActivity();
        EXPECT_FALSE (row.showsRunning (*page));
        EXPECT_TRUE (runningTexts (row, *page).isEmpty()) << runningTexts (row, *page).joinIntoString (" | ");
        EXPECT_FALSE (engine.outputEnabled.load());
        row.start (*page);
        EXPECT_TRUE (row.showsRunning (*page));

        const auto restarted = row.prefix + AudioEngine::restartedText();
        if (row.stopsOnRestart)
        {
            // Stopped by a device restart: it says so until it is started again.
            EXPECT_TRUE (activity.deviceInterrupted (AudioEngine::restartedText()));
            EXPECT_FALSE (row.showsRunning (*page));
            EXPECT_EQ (row.line (*page), restarted);
            // The device runs on: the line stays. It goes once the device
            // has been away and is back.
            UiTest::pump (50);
            EXPECT_EQ (row.line (*page), restarted);
            engine.deviceManager.closeAudioDevice();
            UiTest::pump (50);
            EXPECT_EQ (row.line (*page), restarted);
            ASSERT_TRUE (FakeAudioDeviceType::reopenIn (engine.deviceManager));
            EXPECT_TRUE (UiTest::pumpUntil ([&] { return row.line (*page) != restarted; }, 2000));
            EXPECT_TRUE (runningTexts (row, *page).isEmpty()) << runningTexts (row, *page).joinIntoString (" | ");
            row.start (*page);
            EXPECT_TRUE (row.showsRunning (*page));
            EXPECT_NE (row.line (*page), restarted);
        }
        else
        {
            // Prepared again by the restart, it runs on.
            EXPECT_FALSE (activity.deviceInterrupted (AudioEngine::restartedText()));
            EXPECT_TRUE (row.showsRunning (*page));
            EXPECT_FALSE (blamesTheDevice (row.line (*page))) << row.line (*page);
        }

        // Gone under the page: it says so, and no more once the device is back.
        engine.deviceManager.closeAudioDevice();
        const auto gone = AudioEngine::vanishedText ("fake");
        EXPECT_TRUE (activity.deviceInterrupted (gone));
        EXPECT_FALSE (row.showsRunning (*page));
        EXPECT_EQ (row.line (*page), row.prefix + gone);
        EXPECT_FALSE (engine.outputEnabled.load());
        ASSERT_TRUE (FakeAudioDeviceType::reopenIn (engine.deviceManager));
        EXPECT_TRUE (UiTest::pumpUntil ([&] { return row.line (*page) != row.prefix + gone; }, 2000));
        EXPECT_TRUE (runningTexts (row, *page).isEmpty()) << runningTexts (row, *page).joinIntoString (" | ");

        activity.stopActivity();
        page.reset();
        engine.shutdown();
    }
}

TEST_F (StartsWithoutDevice, ACaptureWithoutInputStopsSaysSoAndStartsAgain)
{
    // Every capture runs at once, each on its own engine, so the test waits
    // for the longest watchdog only.
    struct Running
    {
        Start row;
        AudioEngine engine;
        std::unique_ptr<Page> page;
        double clickedAt = 0.0, startedAt = 0.0, stoppedAt = -1.0;   // around the click, and when it stopped
    };
    std::vector<std::unique_ptr<Running>> pages;
    for (const auto& row : table())
    {
        if (row.silentStopSeconds <= 0.0)
            continue;
        auto r = std::make_unique<Running>();
        r->row = row;
        r->engine.initialiseDevice();
        // The fake device is open but never calls anybody's callback.
        ASSERT_TRUE (FakeAudioDeviceType::openIn (r->engine.deviceManager));
        r->page = row.make (r->engine);
        r->clickedAt = juce::Time::getMillisecondCounterHiRes();
        row.start (*r->page);
        r->startedAt = juce::Time::getMillisecondCounterHiRes();
        ASSERT_TRUE (row.showsRunning (*r->page)) << row.name;
        pages.push_back (std::move (r));
    }
    ASSERT_EQ (pages.size(), 21u);

    // A watchdog fires on the message loop, which runs from here on: a page
    // started early (building the others takes long under a sanitizer) can
    // only be seen to stop from now.
    const double loopFrom = juce::Time::getMillisecondCounterHiRes();
    EXPECT_TRUE (UiTest::pumpUntil ([&]
    {
        bool all = true;
        for (auto& r : pages)
        {
            if (r->stoppedAt < 0.0 && ! r->row.showsRunning (*r->page))
                r->stoppedAt = juce::Time::getMillisecondCounterHiRes();
            all = all && r->stoppedAt >= 0.0;
        }
        return all;
    }, 10000));

    for (auto& r : pages)
    {
        SCOPED_TRACE (r->row.name);
        auto& page = *r->page;
        // The watchdog is armed somewhere inside the click.
        const double silentMs = r->row.silentStopSeconds * 1000.0;
        EXPECT_GE (r->stoppedAt, r->clickedAt + silentMs - 50.0);
        EXPECT_LE (r->stoppedAt, std::max (r->startedAt + silentMs, loopFrom) + 3000.0);
        EXPECT_EQ (r->row.line (page), r->row.noInput());
        EXPECT_FALSE (r->engine.outputEnabled.load());

        // A new start takes the notice away.
        r->row.start (page);
        EXPECT_TRUE (r->row.showsRunning (page));
        EXPECT_NE (r->row.line (page), r->row.noInput());
        dynamic_cast<PanelActivity&> (page).stopActivity();
        EXPECT_FALSE (r->row.showsRunning (page));

        r->page.reset();
        r->engine.shutdown();
    }
}
