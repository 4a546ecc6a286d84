// The THD, impedance and oscilloscope pages on a real JACK server (dummy back
// end) with the program's outputs looped back to its inputs by the test loop
// client.
#include <gtest/gtest.h>

#include "core/AudioEngine.h"
#include "pages/verify/ImpedancePanel.h"
#include "pages/verify/OscilloscopePanel.h"
#include "pages/verify/THDPanel.h"
#include "tests/support/JackLoopFixture.h"
#include "tests/support/UiTestSupport.h"
#include "tests/support/WholeCapture.h"

#include <cmath>

namespace
{
using UiTest::click;

struct ToolPagesJack : JackLoopFixture
{
    /** Out 1 to both inputs; out 2 silent. */
    void loopOutput1ToBothInputs (float gain = 1.0f)
    {
        LoopTest::Path p;
        p.gain = gain;
        p.returns = 3u;
        loop->setPath (0, p);
        LoopTest::Path off;
        off.muted = true;
        loop->setPath (1, off);
    }
};
} // namespace

TEST_F (ToolPagesJack, ThdOfACleanLoopIsNearZero)
{
    loopOutput1ToBothInputs();
    THDPanel page (*engine);
    click (page.startButton);
    ASSERT_TRUE (page.isRunning());
    const auto started = juce::Time::getMillisecondCounterHiRes();
    ASSERT_TRUE (UiTest::pumpUntil ([&] { return ! page.getBars().getProducts().empty(); }, 10000));
    EXPECT_GE (juce::Time::getMillisecondCounterHiRes() - started, 450.0) << "half a second of input first";
    EXPECT_EQ (page.getBars().getProducts().size(), 9u);
    // A dropped cycle on a loaded machine puts a click into one half-second
    // window; the next clean window reads the loop's true figure.
    EXPECT_TRUE (UiTest::pumpUntil ([&] { return page.getBars().getTotalPercent() < 0.01f; }, 10000))
        << page.getBars().getTotalPercent();
    EXPECT_TRUE (page.readoutLabel.getText().startsWith ("THD = 0.00"));
    page.stopActivity();
    EXPECT_EQ (page.startButton.getButtonText(), juce::String::fromUTF8 ("시작"));
}

TEST_F (ToolPagesJack, ImpedanceOfEqualInputsIsTheResistor)
{
    loopOutput1ToBothInputs (0.7f);
    ImpedancePanel page (*engine);
    ASSERT_TRUE (LoopTest::measureWhole (*loop, [&]
    {
        page.startMeasurement();
        return UiTest::pumpUntil ([&] { return ! page.isMeasuring(); }, 15000);
    }, [&] { return page.statusLabel.getText(); }));
    EXPECT_EQ (page.statusLabel.getText(), juce::String::fromUTF8 ("완료"));
    const auto& mags = page.getDisplay().getMagnitudes();
    const auto& phases = page.getDisplay().getPhases();
    ASSERT_EQ (mags.size(), 109117u);
    for (size_t i = 0; i < mags.size(); i += 503)
    {
        EXPECT_NEAR (mags[i], 10.0f, 0.01f) << i;
        EXPECT_NEAR (phases[i], 0.0f, 0.1f) << i;
    }
    EXPECT_TRUE (page.resultLabel.getText().endsWith ("Z_min = 10.0 Ohm"));
}

TEST_F (ToolPagesJack, GeneratorSineAppearsOnChannel1)
{
    loopOutput1ToBothInputs();
    OscilloscopePanel page (*engine);
    page.setBounds (0, 0, 1296, 682);
    page.timeBox.setSelectedId (3, juce::sendNotificationSync);   // 1 ms/div
    click (page.generatorButton);
    click (page.startButton);
    ASSERT_TRUE (UiTest::pumpUntil ([&] {
        const auto& f = page.getLastFrame1();
        return f.size() == 480 && *std::max_element (f.begin(), f.end()) > 0.45f;
    }, 10000));
    // The first windows may come before the ring holds a crossing with ten
    // divisions after it; from then on every window starts on one.
    UiTest::pump (400);
    const auto frame = page.getLastFrame1();
    ASSERT_EQ (frame.size(), 480u);
    EXPECT_NEAR (*std::max_element (frame.begin(), frame.end()), 0.5f, 0.01f);
    EXPECT_NEAR (*std::min_element (frame.begin(), frame.end()), -0.5f, 0.01f);
    EXPECT_GE (frame[1], frame[0]) << "starts on a rising crossing";
    page.stopActivity();
    EXPECT_FALSE (page.isCallbackRegistered());
}
