#include <gtest/gtest.h>

#include "tests/support/LoopClient.h"
#include "tests/support/UiTestSupport.h"
#include "tests/support/WholeCapture.h"

#include "core/AudioEngine.h"
#include "core/EngineFilters.h"
#include "core/ReferenceLevels.h"
#include "pages/prepare/DevicePanel.h"
#include "pages/prepare/ReferenceLevelPanel.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <thread>

// Runs under tests/with_jack.sh: a private JACK server (dummy back end,
// 48000 Hz, 512-frame periods). The engine opens on it; the loop client
// takes the engine's first output back into its first input.

namespace
{
juce::String u (const char* s) { return juce::String::fromUTF8 (s); }

void runFor (int ms)
{
    // Audio runs on JACK's thread; the message loop only needs to stay alive.
    UiTest::pump (ms);
}

/** The mean level of `count` readings taken `everyMs` apart, averaged as
    power. One window of pink noise alone scatters by about 0.37 dB (half a
    second) or 0.26 dB (one second), more than the tolerances checked here;
    windows that do not overlap average that out. A window across a dropped
    cycle (a gap of silence) is read again. */
float meanReading (const LoopTest::LoopClient& loop, int count, int everyMs, const std::function<float()>& read)
{
    double power = 0.0;
    for (int i = 0; i < count; ++i)
    {
        EXPECT_TRUE (LoopTest::measureWhole (loop, [everyMs] { runFor (everyMs); return true; }));
        power += std::pow (10.0, read() / 10.0);
    }
    return (float) (10.0 * std::log10 (power / count));
}

class LevelPagesJack : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (std::getenv ("JACK_DEFAULT_SERVER") == nullptr)
            GTEST_SKIP() << "needs the private JACK server of tests/with_jack.sh";

        auto& levels = ReferenceLevels::instance();
        levels.resetToDefaults();
        levels.micInputChannel = 0;

        engine = std::make_unique<AudioEngine>();
        engine->initialiseDevice();
        ASSERT_NE (engine->deviceManager.getCurrentAudioDevice(), nullptr);
        ASSERT_TRUE (loop.isOpen());
        ASSERT_GE (loop.connectProgram(), 2);   // out_1 → path 1 → in_1 (and in_2 taken off capture)

        // Let the new connections take effect first.
        runFor (400);
    }

    void TearDown() override
    {
        if (engine != nullptr)
            engine->shutdown();
    }

    void setLoopGain (float gain)
    {
        LoopTest::Path p;
        p.gain = gain;
        loop.setPath (0, p);
    }

    LoopTest::LoopClient loop { 1, 1 };
    std::unique_ptr<AudioEngine> engine;
};
} // namespace

TEST_F (LevelPagesJack, LoopbackMonitorReadsTheEnginesPinkNoise)
{
    const float g = 0.25f;
    setLoopGain (g);
    engine->gain = 1.0f;
    ASSERT_TRUE (engine->startOutput (1));

    DevicePanel page (*engine);
    page.setLoopbackEnabled (true);
    page.toggleLoopbackMonitor();   // nothing chosen: the main device's input 1
    ASSERT_TRUE (page.isMonitoring());
    EXPECT_FALSE (page.isUsingLoopbackDevice());
    EXPECT_EQ (page.loopbackMeter.getWindowSize(), 48000);

    runFor (300);
    const float expected = pinkNoiseRms() + 20.0f * std::log10 (g);
    EXPECT_NEAR (meanReading (loop, 6, 1000, [&] { return page.loopbackMeter.getLevelDb(); }), expected, 0.5f);
    page.timerCallback();
    EXPECT_TRUE (page.loopbackReadout.getText().startsWith (u ("루프백: -")));

    // A chosen device opens the second manager; the loop feeds it as well.
    ASSERT_GE (page.loopbackDeviceBox.getNumItems(), 2);
    page.loopbackDeviceBox.setSelectedItemIndex (1, juce::sendNotificationSync);   // restarts the monitor
    ASSERT_TRUE (page.isMonitoring());
    EXPECT_TRUE (page.isUsingLoopbackDevice());
    ASSERT_NE (page.loopbackDeviceManager.getCurrentAudioDevice(), nullptr);
    ASSERT_GE (loop.connectProgram(), 3);
    runFor (300);
    EXPECT_NEAR (meanReading (loop, 3, 1000, [&] { return page.loopbackMeter.getLevelDb(); }), expected, 0.5f);

    page.stopActivity();
    EXPECT_FALSE (page.isMonitoring());
    EXPECT_EQ (page.loopbackDeviceManager.getCurrentAudioDevice(), nullptr);
    engine->stopOutput();
}

TEST_F (LevelPagesJack, ReferencePlaysFlatAtTheOutputReference)
{
    setLoopGain (1.0f);

    // A live EQ of +6 dB everywhere and a 2 kHz high-pass would both change
    // the level if the reference did not play flat.
    GraphicEqGains gains {};
    gains.fill (6.0f);
    engine->setGraphicEqGains (gains);
    engine->setCrossover (2000.0f, 24, 0, 0.0f, 24, 0, {});
    engine->eqEnabled = true;
    engine->crossoverEnabled = true;

    ReferenceLevelPanel page (*engine);
    page.outputRefSlider.setValue (-20.0, juce::sendNotificationSync);
    page.toggleReference();
    page.toggleMonitor();
    ASSERT_TRUE (page.isRunning());
    EXPECT_FALSE (engine->eqEnabled.load());
    EXPECT_FALSE (engine->crossoverEnabled.load());

    runFor (300);
    juce::String text;
    const float shown = meanReading (loop, 16, 500, [&]
    {
        page.timerCallback();
        text = page.inputReadout.getText();
        EXPECT_TRUE (text.startsWith (u ("입력: "))) << text;
        return text.fromFirstOccurrenceOf (u ("입력: "), false, false).getFloatValue();
    });
    // The page sets its level through the reference pinkNoiseRms(); the
    // readings centre on the noise's long-term level, 0.1 dB under it.
    EXPECT_NEAR (shown, -20.0f + LoopTest::pinkNoiseLongTermDb - pinkNoiseRms(), 0.3f) << text;
    EXPECT_FALSE (page.inputClipped.load());

    // Stopping gives the flags back; so does leaving the page.
    page.toggleReference();
    EXPECT_TRUE (engine->eqEnabled.load());
    EXPECT_TRUE (engine->crossoverEnabled.load());
    EXPECT_TRUE (page.isAudioActive());   // the monitor still runs

    page.toggleReference();
    EXPECT_FALSE (engine->eqEnabled.load());
    page.stopActivity();
    EXPECT_TRUE (engine->eqEnabled.load());
    EXPECT_TRUE (engine->crossoverEnabled.load());
    EXPECT_FALSE (engine->outputEnabled.load());
    EXPECT_FALSE (page.isAudioActive());
}

TEST_F (LevelPagesJack, ALoopbackDeviceThatCannotOpenLeavesTheToggleOff)
{
    DevicePanel page (*engine);
    page.setLoopbackEnabled (true);
    page.loopbackDeviceBox.addItem (u ("없는 장치"), 99);
    page.loopbackDeviceBox.setSelectedId (99, juce::dontSendNotification);

    // A name the server does not have: the framework would open the default
    // device in its place, which is not what was chosen.
    page.toggleLoopbackMonitor();
    EXPECT_EQ (page.loopbackReadout.getText(), u ("루프백: 열 수 없음 없는 장치"));
    EXPECT_FALSE (page.isMonitoring());
    EXPECT_EQ (page.loopbackDeviceManager.getCurrentAudioDevice(), nullptr);
    page.loopbackReadout.setText (u ("루프백: -- dBFS"), juce::dontSendNotification);

    // The second manager finds no JACK server to open on: JUCE then reports
    // no error and opens nothing.
    const juce::String server (std::getenv ("JACK_DEFAULT_SERVER"));
    setenv ("JACK_DEFAULT_SERVER", "vyr-no-such-server", 1);
    page.loopbackButton.triggerClick();
    const bool clicked = UiTest::pumpUntil ([&] { return page.loopbackReadout.getText() != u ("루프백: -- dBFS"); }, 10000);
    setenv ("JACK_DEFAULT_SERVER", server.toRawUTF8(), 1);

    ASSERT_TRUE (clicked);
    EXPECT_TRUE (page.loopbackReadout.getText().startsWith (u ("루프백: 열 수 없음 "))) << page.loopbackReadout.getText();
    EXPECT_GT (page.loopbackReadout.getText().length(), u ("루프백: 열 수 없음 ").length());
    EXPECT_FALSE (page.isMonitoring());
    EXPECT_FALSE (page.loopbackButton.getToggleState());
    EXPECT_EQ (page.loopbackButton.getButtonText(), u ("루프백 모니터"));
    EXPECT_EQ (page.loopbackDeviceManager.getCurrentAudioDevice(), nullptr);
}
