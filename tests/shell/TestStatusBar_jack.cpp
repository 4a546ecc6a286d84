// The status bar against a real device: a private JACK server at 48000 Hz
// with 512-frame periods (tests/with_jack.sh).
#include <gtest/gtest.h>

#include "core/AudioEngine.h"
#include "shell/StatusBar.h"

#include "tests/support/UiTestSupport.h"

TEST (StatusBarOnJack, DescribesTheOpenDevice)
{
    AudioEngine engine;
    engine.initialiseDevice();
    ASSERT_NE (engine.deviceManager.getCurrentAudioDevice(), nullptr);

    StatusBar bar (engine);
    ASSERT_TRUE (UiTest::pumpUntil ([&] { return bar.getDeviceText().isNotEmpty(); }, 3000));

    // JUCE names the JACK server's device "system" on both sides.
    EXPECT_EQ (bar.getDeviceText(), juce::String::fromUTF8 ("48 kHz · 512 샘플   출력 system · 입력 system"));

    engine.shutdown();
}
