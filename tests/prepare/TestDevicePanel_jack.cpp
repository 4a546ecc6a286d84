// The device page's loopback monitor on a device of its own, a JACK client
// that leaves while the monitor runs (tests/with_jack.sh).
#include <gtest/gtest.h>

#include "core/AudioEngine.h"
#include "pages/prepare/DevicePanel.h"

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
