// The sound meter page on a real JACK server (dummy back end) with the
// program's outputs looped back to its inputs by the test loop client.
#include <gtest/gtest.h>

#include "core/AudioEngine.h"
#include "pages/verify/SoundMeterPanel.h"
#include "shell/MainComponent.h"
#include "tests/support/JackLoopFixture.h"
#include "tests/support/UiTestSupport.h"

#include <cmath>

namespace
{
using UiTest::click;

using SoundMeterJack = JackLoopFixture;
} // namespace

TEST_F (SoundMeterJack, MeasuresFromConstructionAndAnalysesTheLoop)
{
    // Out 1 comes back on input 1, 96 samples late; out 2 is silent.
    LoopTest::Path p;
    p.delaySamples = 96;
    p.noiseRms = 0.0f;
    loop->setPath (0, p);
    LoopTest::Path off;
    off.muted = true;
    loop->setPath (1, off);

    // The page is never shown, yet it reads the input: first silence.
    SoundMeterPanel page (*engine);
    page.setBounds (0, 0, 1296, 682);
    ASSERT_FALSE (page.isVisible());
    ASSERT_TRUE (UiTest::pumpUntil ([&] { return page.currentLevelDb < -150.0f && page.currentLevelDb != 0.0f; }, 3000));
    EXPECT_TRUE (page.levelLabel.getText().endsWith (" dB(A)"));

    // Noise on the loop: the hidden page's reading moves up.
    p.noiseRms = 0.1f;
    loop->setPath (0, p);
    ASSERT_TRUE (UiTest::pumpUntil ([&] { return page.currentLevelDb > -40.0f; }, 3000));
    p.noiseRms = 0.0f;
    loop->setPath (0, p);

    // The generator: frames of 2^12 for a quick result.
    page.fftSizeBox.setSelectedId (1, juce::dontSendNotification);
    UiTest::pump (150);
    click (page.generatorToggle);
    ASSERT_TRUE (UiTest::pumpUntil ([&] { return page.delayButton.getButtonText() != "---.--ms"; }, 15000));
    const float delay = page.delayButton.getButtonText().upToFirstOccurrenceOf ("ms", false, false).getFloatValue();
    EXPECT_GE (delay, 96.0f * 1000.0f / 48000.0f);
    EXPECT_LT (delay, 50.0f);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE (page.getChart (i).hasLiveTrace()) << i;

    // A unity loop: the magnitude is flat at 0 dB around 1 kHz.
    const auto& mag = page.getMagnitude();
    ASSERT_EQ (mag.size(), 2049u);
    const size_t k = (size_t) std::lround (1000.0 / (48000.0 / 4096));
    EXPECT_NEAR (mag[k], 0.0f, 1.0f);

    page.stopActivity();
    EXPECT_FALSE (page.isRunning());
    EXPECT_TRUE (page.isGeneratorOn()) << "the generator keeps its state";
}

TEST_F (SoundMeterJack, OneInputChannelDisablesTheInputBoxes)
{
    auto setup = engine->deviceManager.getAudioDeviceSetup();
    setup.useDefaultInputChannels = false;
    setup.inputChannels.clear();
    setup.inputChannels.setBit (0);
    ASSERT_TRUE (engine->deviceManager.setAudioDeviceSetup (setup, true).isEmpty());

    // The inputs are named as on the device page; the reference input (2)
    // switched off stays chosen, marked, beside input 1.
    SoundMeterPanel page (*engine);
    EXPECT_EQ (page.measurementInputBox.getNumItems(), 1);
    EXPECT_EQ (page.measurementInputBox.getItemText (0), "M:1: capture_1");
    EXPECT_FALSE (page.measurementInputBox.isEnabled());
    EXPECT_EQ (page.referenceInputBox.getNumItems(), 2);
    EXPECT_EQ (page.referenceInputBox.getItemText (0), "R:1: capture_1");
    EXPECT_EQ (page.referenceInputBox.getText(), juce::String::fromUTF8 ("R:2: capture_2 (꺼짐)"));
    EXPECT_TRUE (page.referenceInputBox.isEnabled());
}

TEST (SoundMeterInShell, LeavingStopsAndComingBackDoesNotRestart)
{
    if (std::getenv ("JACK_DEFAULT_SERVER") == nullptr)
        GTEST_SKIP() << "needs the private JACK server of tests/with_jack.sh";

    MainComponent main;
    auto* page = main.getSoundMeter();
    ASSERT_NE (page, nullptr);
    EXPECT_TRUE (page->isRunning()) << "running from start-up";
    ASSERT_TRUE (UiTest::pumpUntil ([&] { return page->currentLevelDb != 0.0f; }, 3000));

    main.showPanel ("soundmeter");
    EXPECT_TRUE (page->isRunning());
    main.showPanel ("rta");
    EXPECT_FALSE (page->isRunning());
    EXPECT_EQ (page->startButton.getButtonText(), juce::String::fromUTF8 ("시작"));
    main.showPanel ("soundmeter");
    EXPECT_FALSE (page->isRunning());

    click (page->startButton);
    EXPECT_TRUE (page->isRunning());
    EXPECT_EQ (page->startButton.getButtonText(), juce::String::fromUTF8 ("중지"));
}
