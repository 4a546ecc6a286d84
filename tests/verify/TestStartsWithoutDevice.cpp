// Every page start that plays or records, with no audio device at all (no
// audio server, no sound card): the page stays in its start state and names
// what is missing. The line goes when a device is there again; a page that
// stopped because its device restarted says so until it is started again or
// the device has been away and is back.
// On a device that delivers no input, a capture stops after a second (a
// measurement of fixed length after its length and two seconds) and says so.
#include <gtest/gtest.h>

#include "tests/support/FakeAudioDevice.h"
#include "tests/verify/PageStarts.h"

#include <cstdlib>
#include <unistd.h>

namespace
{
struct StartsWithoutDevice : ::testing::Test
{
    static void SetUpTestSuite()
    {
        // No audio server to be found, and none started on the way.
        setenv ("JACK_NO_START_SERVER", "1", 1);
        setenv ("JACK_DEFAULT_SERVER", ("vyr-no-server-" + juce::String ((int) getpid())).toRawUTF8(), 1);
    }

    void SetUp() override { ChannelCatalogue::instance().channels = defaultChannels(); }
};
} // namespace

TEST_F (StartsWithoutDevice, EveryPageStaysStoppedAndSaysWhatIsMissing)
{
    using namespace PageStarts;
    for (const auto& row : table())
    {
        SCOPED_TRACE (row.name);
        AudioEngine engine;
        engine.initialiseDevice();
        ASSERT_EQ (engine.deviceManager.getCurrentAudioDevice(), nullptr) << "this machine has an audio device";
        const auto missing = engine.missingDeviceText();
        ASSERT_EQ (missing, u ("오디오 장치가 연결되어 있지 않습니다 — 장치 연결을 확인하세요."));

        auto page = row.make (engine);
        row.start (*page);
        EXPECT_FALSE (row.showsRunning (*page));
        EXPECT_EQ (row.line (*page), missing);

        // The device comes: the line goes by itself, and the page starts.
        ASSERT_TRUE (FakeAudioDeviceType::openIn (engine.deviceManager, 2, true));
        EXPECT_TRUE (UiTest::pumpUntil ([&] { return row.line (*page) != missing; }, 2000));
        row.start (*page);
        EXPECT_TRUE (row.showsRunning (*page));
        EXPECT_FALSE (blamesTheDevice (row.line (*page))) << row.line (*page);

        // Stopped by a device restart: it says so until it is started again.
        auto& activity = dynamic_cast<PanelActivity&> (*page);
        if (row.stopsOnRestart)
        {
            EXPECT_TRUE (activity.deviceInterrupted (AudioEngine::restartedText()));
            EXPECT_FALSE (row.showsRunning (*page));
            EXPECT_EQ (row.line (*page), AudioEngine::restartedText());
            // The device runs on: the line stays. It goes once the device
            // has been away and is back.
            UiTest::pump (50);
            EXPECT_EQ (row.line (*page), AudioEngine::restartedText());
            engine.deviceManager.closeAudioDevice();
            UiTest::pump (50);
            EXPECT_EQ (row.line (*page), AudioEngine::restartedText());
            ASSERT_TRUE (FakeAudioDeviceType::reopenIn (engine.deviceManager));
            EXPECT_TRUE (UiTest::pumpUntil ([&] { return row.line (*page) != AudioEngine::restartedText(); }, 2000));
            row.start (*page);
            EXPECT_TRUE (row.showsRunning (*page));
            EXPECT_NE (row.line (*page), AudioEngine::restartedText());
        }

        // Gone under the page: it says so, and no more once the device is back.
        engine.deviceManager.closeAudioDevice();
        const auto gone = AudioEngine::vanishedText ("fake");
        EXPECT_TRUE (activity.deviceInterrupted (gone));
        EXPECT_FALSE (row.showsRunning (*page));
        EXPECT_EQ (row.line (*page), gone);
        ASSERT_TRUE (FakeAudioDeviceType::reopenIn (engine.deviceManager));
        EXPECT_TRUE (UiTest::pumpUntil ([&] { return row.line (*page) != gone; }, 2000));

        activity.stopActivity();
        page.reset();
        engine.shutdown();
    }
}

TEST_F (StartsWithoutDevice, ACaptureWithoutInputStopsAndSaysSo)
{
    using namespace PageStarts;
    struct Running
    {
        Start row;
        AudioEngine engine;
        std::unique_ptr<juce::Component> page;
        double startedAt = 0.0, stoppedAfterMs = -1.0;
    };
    std::vector<std::unique_ptr<Running>> pages;
    for (const auto& row : table())
    {
        if (row.silentStopSeconds <= 0.0)
            continue;
        auto r = std::make_unique<Running>();
        r->row = row;
        // The fake device is open but never calls anybody's callback.
        ASSERT_TRUE (FakeAudioDeviceType::openIn (r->engine.deviceManager));
        r->page = row.make (r->engine);
        row.start (*r->page);
        r->startedAt = juce::Time::getMillisecondCounterHiRes();
        ASSERT_TRUE (row.showsRunning (*r->page)) << row.name;
        pages.push_back (std::move (r));
    }
    ASSERT_EQ (pages.size(), 10u);

    EXPECT_TRUE (UiTest::pumpUntil ([&]
    {
        bool all = true;
        for (auto& r : pages)
        {
            if (r->stoppedAfterMs < 0.0 && ! r->row.showsRunning (*r->page))
                r->stoppedAfterMs = juce::Time::getMillisecondCounterHiRes() - r->startedAt;
            all = all && r->stoppedAfterMs >= 0.0;
        }
        return all;
    }, 10000));

    for (auto& r : pages)
    {
        SCOPED_TRACE (r->row.name);
        EXPECT_GE (r->stoppedAfterMs, r->row.silentStopSeconds * 1000.0 - 50.0);
        EXPECT_LE (r->stoppedAfterMs, r->row.silentStopSeconds * 1000.0 + 3000.0);
        EXPECT_EQ (r->row.line (*r->page), DeviceNotice::noInputText());
        r->page.reset();
    }
}
