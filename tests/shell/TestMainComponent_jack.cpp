#include <gtest/gtest.h>

#include "tests/support/UiTestSupport.h"

#include "shell/MainComponent.h"
#include "shell/StatusBar.h"

// With an audio server running, the main component opens it at start-up and
// the status bar shows its rate and buffer size.
TEST (MainComponentWithAudio, StatusBarShowsTheOpenDevice)
{
    MainComponent main;
    auto* device = main.getEngine().deviceManager.getCurrentAudioDevice();
    ASSERT_NE (device, nullptr);
    EXPECT_EQ (device->getCurrentSampleRate(), 48000.0);

    UiTest::pumpUntil ([&] { return main.getStatusBar()->getDeviceText().startsWith ("48 kHz"); }, 2000);
    const auto text = main.getStatusBar()->getDeviceText();
    EXPECT_TRUE (text.startsWith ("48 kHz")) << text;
    EXPECT_TRUE (text.contains ("512")) << text;
    EXPECT_EQ (main.getCurrentId(), "device");
}
