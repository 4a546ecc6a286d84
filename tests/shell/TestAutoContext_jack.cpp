#include <gtest/gtest.h>

#include "guide/AutoJudge.h"
#include "shell/MainComponent.h"

// With the private audio server (48000 Hz, 2 in / 2 out) the main component
// opens it at start-up; the context reports it and the device step passes.
TEST (AutoContextWithAudio, ReportsTheOpenDevice)
{
    MainComponent main;
    auto* device = main.getEngine().deviceManager.getCurrentAudioDevice();
    ASSERT_NE (device, nullptr);

    const auto context = main.makeAutoContext();
    EXPECT_TRUE (context.deviceOpen);
    EXPECT_EQ (context.deviceName, device->getName());
    EXPECT_TRUE (context.deviceName.isNotEmpty());
    EXPECT_EQ (context.sampleRate, 48000.0);
    EXPECT_EQ (context.inputChannels, 2);

    const auto& step = AutoFlow::steps()[(size_t) AutoFlow::indexOf ("device")];
    const auto verdict = AutoFlow::judge (step, context);
    EXPECT_EQ (verdict.state, AutoFlow::Verdict::ok);
    EXPECT_EQ (verdict.summary, context.deviceName + juce::String::fromUTF8 ("  ·  48.0 kHz  ·  입력 2ch"));
    EXPECT_TRUE (verdict.details.isEmpty());

    // The checklist's first item is ready with a device and inputs.
    const auto checklist = AutoFlow::judge (AutoFlow::steps()[0], context);
    ASSERT_EQ (checklist.details.size(), 6);
    EXPECT_EQ (checklist.details[0], juce::String::fromUTF8 ("[준비됨] 오디오 장치와 마이크 입력 준비됨"));
}
