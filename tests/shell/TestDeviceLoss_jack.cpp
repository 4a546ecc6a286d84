// The whole program when its audio server goes away in the middle of the
// measuring pages' runs, and comes back: a JACK server of the test's own is
// stopped (SIGTERM) or killed (SIGKILL) and started again under its name.
#include <gtest/gtest.h>

#include "core/AudioEngine.h"
#include "pages/level/ChannelCenterPanel.h"
#include "pages/level/ImagingPanel.h"
#include "pages/response/RTAPanel.h"
#include "pages/timing/SweepPanel.h"
#include "pages/verify/DistortionPanel.h"
#include "pages/verify/SoundMeterPanel.h"
#include "shell/MainComponent.h"
#include "shell/StatusBar.h"
#include "widgets/Motion.h"

#include "tests/support/LoopClient.h"
#include "tests/support/OwnJackServer.h"
#include "tests/support/UiTestSupport.h"
#include "tests/support/WholeCapture.h"

#include <map>

namespace
{
juce::String u (const char* s) { return juce::String::fromUTF8 (s); }

/** Every file under the home folder with its bytes. */
std::map<juce::String, juce::MemoryBlock> filesUnder (const juce::File& folder)
{
    std::map<juce::String, juce::MemoryBlock> files;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles))
    {
        juce::MemoryBlock bytes;
        entry.getFile().loadFileAsData (bytes);
        files[entry.getFile().getFullPathName()] = bytes;
    }
    return files;
}

template <typename Page>
Page& page (MainComponent& main, const char* id)
{
    auto* p = dynamic_cast<Page*> (main.getPage (id));
    EXPECT_NE (p, nullptr) << id;
    return *p;
}

/** The server dies under the running program: the signal is sent, the loop
    client is let go (before the program's message loop runs again, see
    LoopClient::abandon), and the message loop keeps running while the
    server goes. */
void lose (LoopTest::OwnJackServer& server, int signal, MainComponent& main,
           std::unique_ptr<LoopTest::LoopClient>& loop)
{
    kill (server.pid, signal);
    LoopTest::LoopClient::abandon (loop);
    ASSERT_TRUE (UiTest::pumpUntil ([&] { return main.getEngine().deviceManager.getCurrentAudioDevice() == nullptr; }, 10000));
    server.stop (0);   // waits for it to end
}

bool finished (SweepPanel& sweep)
{
    return UiTest::pumpUntil ([&] { return ! sweep.isRunning() && ! sweep.isAnalysisPending(); }, 15000);
}

/** One sweep of the channel, made again until the loop dropped no cycle
    while it ran. */
::testing::AssertionResult measureWhole (const LoopTest::LoopClient& loop, SweepPanel& sweep, const char* id)
{
    return LoopTest::measureWhole (loop, [&] { sweep.measureChannel (id); return finished (sweep); },
                                   [&] { return sweep.getStatusText(); });
}
} // namespace

TEST (DeviceLoss, EveryRunningPageStopsAndSaysWhyAndTheDeviceComesBack)
{
    if (std::getenv ("JACK_DEFAULT_SERVER") == nullptr)
        GTEST_SKIP() << "runs under tests/with_jack.sh";
    const juce::String wrapperServer (std::getenv ("JACK_DEFAULT_SERVER"));
    Motion::animationsEnabled = false;

    auto server = std::make_unique<LoopTest::OwnJackServer>();
    ASSERT_TRUE (server->running);
    auto loop = std::make_unique<LoopTest::LoopClient> (2, 1);

    auto main = std::make_unique<MainComponent>();
    auto& engine = main->getEngine();
    ASSERT_NE (engine.activeDevice(), nullptr);
    ASSERT_EQ (loop->connectProgram(), 3);
    UiTest::pump (300);

    auto& sweep = *main->getSweep();
    auto& rta = *main->getRta();
    auto& imaging = page<ImagingPanel> (*main, "imaging");
    auto& centre = page<ChannelCenterPanel> (*main, "channelcenter");
    auto& distortion = page<DistortionPanel> (*main, "distortion");
    auto& meter = *main->getSoundMeter();

    // One channel measured before anything goes wrong, and the files the
    // program keeps in its home folder.
    sweep.lengthChoice.setSelectedId (1, juce::sendNotificationSync);   // 0.5 s sweeps
    ASSERT_TRUE (measureWhole (*loop, sweep, "fl_tw"));
    ASSERT_EQ (sweep.getResults().count ("fl_tw"), 1u) << sweep.getStatusText();
    const auto measured = sweep.getResults().at ("fl_tw").delayMs;
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    const auto filesBefore = filesUnder (home);

    // Every measuring run at once: the all-channel sequence, imaging, a
    // channel-centre row, a distortion sweep, the sound meter (running since
    // start-up) and the RTA's transfer function.
    sweep.setEnabledChannels ({ "fl_tw", "fr_tw" });
    sweep.cardMenuResult ("fl_tw", 101);
    sweep.cardMenuResult ("fr_tw", 102);
    sweep.lengthChoice.setSelectedId (4, juce::sendNotificationSync);   // 4 s: still running when the server goes
    sweep.getSequenceButton().onClick();
    imaging.startMeasurement();
    centre.startRow (0);
    distortion.startSweep();
    rta.modeBox.setSelectedId (2, juce::sendNotificationSync);
    rta.startMeasurement();
    ASSERT_TRUE (sweep.isSequenceRunning() && sweep.isRunning());
    ASSERT_NE (imaging.getState(), 0);
    ASSERT_NE (centre.getState(), 0);
    ASSERT_TRUE (distortion.isRunning());
    ASSERT_TRUE (meter.isRunning());
    ASSERT_TRUE (engine.outputEnabled.load());
    UiTest::pump (400);

    lose (*server, SIGTERM, *main, loop);
    const auto gone = AudioEngine::vanishedText ("system");
    ASSERT_TRUE (UiTest::pumpUntil ([&] { return main->getStatusBar()->getNoticeText() == gone; }, 2000));
    EXPECT_TRUE (UiTest::pumpUntil ([&] { return main->getStatusBar()->getDeviceText() == u ("오디오 장치 없음"); }, 1000));

    EXPECT_FALSE (sweep.isSequenceRunning());
    EXPECT_FALSE (sweep.isRunning());
    EXPECT_EQ (sweep.getStatusText(), gone);
    EXPECT_EQ (sweep.getSequenceButton().getButtonText(), u ("전 채널 연속 측정"));
    EXPECT_EQ (imaging.getState(), 0);
    EXPECT_FALSE (imaging.isCallbackRegistered());
    EXPECT_EQ (imaging.statusLabel.getText(), gone);
    EXPECT_EQ (centre.getState(), 0);
    EXPECT_FALSE (centre.isCallbackRegistered());
    EXPECT_EQ (centre.rowStatus[0], gone);
    EXPECT_FALSE (distortion.isRunning());
    EXPECT_FALSE (distortion.lastResult.valid);
    EXPECT_EQ (distortion.statusLabel.getText(), gone);
    EXPECT_EQ (distortion.startButton.getButtonText(), u ("스윕 시작"));
    EXPECT_FALSE (meter.isRunning());
    EXPECT_EQ (meter.startButton.getButtonText(), u ("시작"));
    EXPECT_EQ (rta.startButton.getButtonText(), u ("측정 시작"));
    EXPECT_FALSE (engine.outputEnabled.load());
    EXPECT_FALSE (engine.transferFunction->enabled.load());

    // What was measured and saved is as it was.
    ASSERT_EQ (sweep.getResults().count ("fl_tw"), 1u);
    EXPECT_EQ (sweep.getResults().at ("fl_tw").delayMs, measured);
    EXPECT_EQ (sweep.getResults().count ("fr_tw"), 0u);
    EXPECT_TRUE (filesUnder (home) == filesBefore);

    // A start while the device is away names it, not the output choice.
    sweep.lengthChoice.setSelectedId (1, juce::sendNotificationSync);
    sweep.outputChoice.setSelectedId (4, juce::sendNotificationSync);   // output 3
    sweep.measureChannel ("ce_tw");
    EXPECT_FALSE (sweep.isRunning());
    EXPECT_EQ (sweep.getStatusText(), AudioEngine::missingText ("system"));

    // The server comes back under its name: the program opens its device
    // again by itself, and the next sweep measures.
    server = std::make_unique<LoopTest::OwnJackServer> (server->name);
    ASSERT_TRUE (server->running);
    ASSERT_TRUE (UiTest::pumpUntil ([&] { return engine.activeDevice() != nullptr; }, 15000));
    EXPECT_TRUE (engine.getLostDeviceName().isEmpty());
    ASSERT_TRUE (UiTest::pumpUntil ([&] { return main->getStatusBar()->getDeviceText().startsWith ("48 kHz"); }, 2000));
    // The pages that said it went say so no more.
    EXPECT_TRUE (UiTest::pumpUntil ([&]
    {
        return sweep.getStatusText() != gone && imaging.statusLabel.getText() != gone && centre.rowStatus[0] != gone
               && distortion.statusLabel.getText() != gone && rta.advice.adviceText != gone;
    }, 2000));
    loop = std::make_unique<LoopTest::LoopClient> (2, 1);
    ASSERT_TRUE (loop->isOpen());
    ASSERT_EQ (loop->connectProgram(), 3);
    sweep.outputChoice.setSelectedId (2, juce::sendNotificationSync);
    ASSERT_TRUE (measureWhole (*loop, sweep, "fr_tw"));
    EXPECT_EQ (sweep.getResults().count ("fr_tw"), 1u) << sweep.getStatusText();

    // Killed outright in the middle of a single sweep: the same.
    sweep.lengthChoice.setSelectedId (4, juce::sendNotificationSync);
    sweep.measureChannel ("ce_tw");
    ASSERT_TRUE (sweep.isRunning());
    UiTest::pump (400);
    lose (*server, SIGKILL, *main, loop);
    ASSERT_TRUE (UiTest::pumpUntil ([&] { return ! sweep.isRunning(); }, 2000));
    EXPECT_EQ (sweep.getStatusText(), gone);
    EXPECT_EQ (sweep.getResults().count ("ce_tw"), 0u);
    UiTest::pump (2500);   // libjack's threads notice the dead server late

    // A killed server's entry is freed by the next one under its name.
    // The engine looks once a second; on a busy machine a look at a server
    // that has only just started can itself take seconds.
    server = std::make_unique<LoopTest::OwnJackServer> (server->name);
    ASSERT_TRUE (UiTest::pumpUntil ([&] { return engine.activeDevice() != nullptr; }, 15000));
    main.reset();
    server.reset();
    setenv ("JACK_DEFAULT_SERVER", wrapperServer.toRawUTF8(), 1);
}
