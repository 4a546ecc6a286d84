// The device page against a JACK server (tests/with_jack.sh): the loopback
// monitor on a device of its own, a JACK client that leaves while the monitor
// runs; and the page started before any server runs.
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/AudioEngine.h"
#include "pages/prepare/DevicePanel.h"
#include "widgets/VYRLookAndFeel.h"

#include "tests/support/LoopClient.h"
#include "tests/support/UiTestSupport.h"

TEST (DevicePanelJack, TheMonitorStopsAndSaysSoWhenItsLoopbackDeviceLeaves)
{
    if (std::getenv ("JACK_DEFAULT_SERVER") == nullptr)
        GTEST_SKIP() << "needs the private JACK server of tests/with_jack.sh";

    auto peer = std::make_unique<LoopTest::LoopClient> (1, 2, "vyr-peer");
    ASSERT_TRUE (peer->isOpen());
    AudioEngine engine;
    engine.initialiseDevice();
    ASSERT_NE (engine.activeDevice(), nullptr);

    DevicePanel page (engine);
    page.setSize (1296, 682);
    int peerId = 0;
    for (int i = 0; i < page.loopbackDeviceBox.getNumItems(); ++i)
        if (page.loopbackDeviceBox.getItemText (i) == "vyr-peer")
            peerId = page.loopbackDeviceBox.getItemId (i);
    ASSERT_GT (peerId, 1);
    page.loopbackDeviceBox.setSelectedId (peerId, juce::dontSendNotification);
    page.startLoopbackMonitor();
    ASSERT_TRUE (page.isMonitoring());
    ASSERT_TRUE (page.isUsingLoopbackDevice());

    // The main device runs on; the monitor's own device goes with its client.
    peer.reset();
    ASSERT_TRUE (UiTest::pumpUntil ([&] { return ! page.isMonitoring(); }, 3000));
    EXPECT_FALSE (page.isUsingLoopbackDevice());
    EXPECT_EQ (page.loopbackDeviceManager.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (page.loopbackReadout.getText(),
               juce::String::fromUTF8 ("루프백: ") + AudioEngine::vanishedText ("vyr-peer"));
    EXPECT_EQ (page.loopbackButton.getButtonText(), juce::String::fromUTF8 ("루프백 모니터"));
    EXPECT_NE (engine.activeDevice(), nullptr);

    engine.shutdown();
}

// Started with no audio server: the page says what to do above the empty
// device selector; once a server runs and a start opens the device, the
// sentence goes and the selector and the microphone list show the device.
TEST (DevicePanelJack, WithoutADeviceThePageSaysWhatToDoUntilOneOpens)
{
    const char* server = std::getenv ("JACK_DEFAULT_SERVER");
    if (server == nullptr)
        GTEST_SKIP() << "needs the private JACK server of tests/with_jack.sh";
    const juce::String running (server);

    VYRLookAndFeel lnf;
    juce::LookAndFeel::setDefaultLookAndFeel (&lnf);
    const auto render = [] (DevicePanel& page, const juce::String& name)
    {
        EXPECT_TRUE (UiTest::writePng (page.createComponentSnapshot (page.getLocalBounds(), true, 1.0f),
                                       juce::File (VYR_TEST_OUTPUT_DIR), "prepare", name));
    };

    // No server under this name: nothing opens.
    setenv ("JACK_DEFAULT_SERVER", (running + "-absent").toRawUTF8(), 1);
    AudioEngine engine;
    engine.initialiseDevice();
    ASSERT_EQ (engine.deviceManager.getCurrentAudioDevice(), nullptr);

    {
        DevicePanel page (engine);
        page.setSize (1296, 682);
        const auto sentence = juce::String::fromUTF8 ("오디오 장치를 찾지 못했습니다. 오디오 인터페이스에서 JACK 서버를 시작하세요 (README 참고).\n"
                                                      "서버가 뜬 뒤 측정을 시작하면 장치가 열립니다.");
        const auto shown = [&page, &sentence]() -> juce::Component*
        {
            for (auto* child : page.getChildren())
                if (auto* label = dynamic_cast<juce::Label*> (child))
                    if (label->isVisible() && label->getText() == sentence)
                        return label;
            return nullptr;
        };

        auto* notice = shown();
        ASSERT_NE (notice, nullptr);
        EXPECT_FALSE (notice->getBounds().intersects (page.selectorViewport.getBounds()));
        EXPECT_TRUE (page.getLocalBounds().contains (notice->getBounds()));
        EXPECT_GE (notice->getHeight(), 40);   // both lines of 14 px text
        render (page, "device_no_server.png");

        // The server is there: a start opens it (as every measuring page's
        // start does), and the sentence goes; the selector takes its room.
        setenv ("JACK_DEFAULT_SERVER", running.toRawUTF8(), 1);
        ASSERT_TRUE (engine.ensureDevice());
        EXPECT_TRUE (UiTest::pumpUntil ([&] { return shown() == nullptr; }, 3000));
        EXPECT_EQ (page.micChannelBox.getItemText (0), juce::String::fromUTF8 ("1: capture_1"));
        EXPECT_EQ (page.selectorViewport.getY(), 6);
        render (page, "device_server_started.png");

        // The device goes again (closed under the page): the sentence is back.
        engine.deviceManager.closeAudioDevice();
        EXPECT_TRUE (UiTest::pumpUntil ([&] { return shown() != nullptr; }, 3000));
    }

    engine.shutdown();
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}
