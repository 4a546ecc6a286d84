// The imaging and channel-centre pages on a real JACK server (dummy back end):
// the loop client passes output 1 as the left side and output 2 as the right
// side to the microphone, each with its own delay and gain.
#include "pages/level/ChannelCenterPanel.h"
#include "pages/level/ImagingPanel.h"
#include "tests/support/JackLoopFixture.h"
#include "tests/support/WholeCapture.h"

#include <cmath>
#include <functional>

namespace
{
juce::String u (const char* s) { return juce::String::fromUTF8 (s); }

struct ImagingCentreJack : JackLoopFixture
{
    void SetUp() override
    {
        JackLoopFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        setSides (1.0f, 0, 1.0f, 0);
    }

    void setSides (float gl, int dl, float gr, int dr)
    {
        LoopTest::Path left, right;
        left.gain = gl;
        left.delaySamples = dl;
        right.gain = gr;
        right.delaySamples = dr;
        loop->setPath (0, left);
        loop->setPath (1, right);
    }

    /** Runs the imaging page's 2 s measurement to its end, again when the
        loop lost a block of it. */
    ::testing::AssertionResult measureWhole (ImagingPanel& page)
    {
        page.setBounds (0, 0, 1296, 682);
        page.lengthBox.setSelectedId (2, juce::dontSendNotification);
        return LoopTest::measureWhole (*loop, [&]
        {
            page.startMeasurement();
            return UiTest::pumpUntil ([&] { return page.getState() == 0; }, 30000);
        }, [&] { return page.statusLabel.getText(); });
    }
};
} // namespace

TEST_F (ImagingCentreJack, ImagingReadsTheLevelAndArrivalDifferences)
{
    // Right 2 dB quieter and 30 samples (0.625 ms) later.
    setSides (0.5f, 0, 0.5f * std::pow (10.0f, -2.0f / 20.0f), 30);
    ImagingPanel page (*engine);
    ASSERT_TRUE (measureWhole (page));
    ASSERT_TRUE (page.getLeft().valid && page.getRight().valid) << page.statusLabel.getText();
    const auto v = page.judgeCentre();
    EXPECT_NEAR (page.getRight().arrivalMs - page.getLeft().arrivalMs, 0.625f, 0.005f);
    const float levelDiff = v.detail.fromFirstOccurrenceOf (u ("레벨차 "), false, false).getFloatValue();
    EXPECT_NEAR (levelDiff, 2.0f, 0.1f) << v.detail;
    EXPECT_NEAR (v.position, juce::jlimit (-1.0f, 1.0f, -0.625f / 0.7f - levelDiff / 10.0f), 1e-4f);
    EXPECT_EQ (v.title, u ("왼쪽으로 치우쳐 있습니다"));
    EXPECT_FALSE (page.isCallbackRegistered());

    // Leaving in the middle stops the sound at once.
    page.startMeasurement();
    UiTest::pump (300);
    page.stopActivity();
    EXPECT_FALSE (page.isCallbackRegistered());
    EXPECT_EQ (page.getState(), 0);
}

TEST_F (ImagingCentreJack, ARunStoppedPartWayPutsBackTheResultMeasuredBeforeIt)
{
    // A finished run (right 1.16 dB louder, left 3.375 ms earlier), then
    // runs stopped part way, on the left side or on the right: by leaving the
    // page, by the device lost under it, and by the server restarting the
    // device (another buffer size). Each gives no result: the verdict, the
    // curves and the bands measured before come back, and the page says it
    // stopped. Between the runs the left side is made 3 dB quieter, so a
    // new side mixed into the old result would show.
    setSides (0.5f, 0, 0.5f * std::pow (10.0f, 1.16f / 20.0f), 162);
    ImagingPanel page (*engine);
    ASSERT_TRUE (measureWhole (page));
    ASSERT_EQ (page.statusLabel.getText(), u ("측정 완료"));
    ASSERT_NEAR (page.getRight().arrivalMs - page.getLeft().arrivalMs, 3.375f, 0.005f);
    const auto before = page.judgeCentre();
    const auto bands = page.getRegions().size();
    const auto leftCurve = page.getLeft().smoothedDb;
    setSides (0.5f * std::pow (10.0f, -3.0f / 20.0f), 0, 0.5f * std::pow (10.0f, 1.16f / 20.0f), 162);

    InterruptionsToPage interruptions (*engine, *loop, page);
    const auto& told = interruptions.told;

    struct Case { const char* how; int onSide; std::function<void()> stop; juce::String said; };
    const Case cases[] {
        { "left on the left side", 1, [&] { page.stopActivity(); }, u ("중지됨") },
        { "left on the right side", 3, [&] { page.stopActivity(); }, u ("중지됨") },
        { "device lost", 3, [&] { page.deviceInterrupted (AudioEngine::vanishedText ("system")); },
          AudioEngine::vanishedText ("system") },
        { "device restarted", 3, [&] { interruptions.restartTheDevice(); }, AudioEngine::restartedText() },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.how);
        // A run the loaded server broke (a dropped cycle ends it) starts again;
        // a slow build takes its time to reach the side.
        bool onSide = false;
        for (int attempt = 0; attempt < 3 && ! onSide; ++attempt)
        {
            page.startMeasurement();
            onSide = UiTest::pumpUntil ([&] { return page.getState() == c.onSide || page.getState() == 0; }, 30000)
                     && page.getState() == c.onSide;
        }
        ASSERT_TRUE (onSide) << page.statusLabel.getText();
        UiTest::pump (c.onSide == 1 ? 1500 : 300);
        ASSERT_EQ (page.getState(), c.onSide);
        c.stop();
        UiTest::pump (200);   // the page is shown again
        EXPECT_EQ (page.getState(), 0);
        EXPECT_EQ (page.statusLabel.getText(), c.said);
        EXPECT_EQ (page.judgeCentre().title, before.title);
        EXPECT_EQ (page.judgeCentre().detail, before.detail);
        EXPECT_EQ (page.getLeft().smoothedDb, leftCurve);
        EXPECT_EQ (page.getRegions().size(), bands);
        EXPECT_FALSE (page.isCallbackRegistered());
        EXPECT_TRUE (page.startButton.isEnabled());
    }
    EXPECT_EQ (told, juce::StringArray (AudioEngine::restartedText()));
}

TEST_F (ImagingCentreJack, CentreRowPositionAndAMutedInput)
{
    setSides (0.6f, 0, 0.6f * std::pow (10.0f, -3.0f / 20.0f), 10);
    ChannelCenterPanel page (*engine);
    page.setBounds (0, 0, 1296, 682);
    ASSERT_TRUE (LoopTest::measureWhole (*loop, [&]
    {
        page.startRow (2);
        return UiTest::pumpUntil ([&] { return page.getState() == 0; }, 20000);
    }, [&] { return page.rowStatus[2]; }));
    ASSERT_TRUE (page.rowResults[2].valid) << page.rowStatus[2];
    const float expected = juce::jlimit (-1.0f, 1.0f, (-10.0f / 48.0f) / 0.7f - 0.3f);
    EXPECT_NEAR (ChannelCenterPanel::positionOf (page.rowResults[2]), expected, 0.02f);

    // A muted input is judged on a whole capture too: one with a lost block
    // is refused for that before its silence is looked at.
    loop->muteAll (true);
    ASSERT_TRUE (LoopTest::measureWhole (*loop, [&]
    {
        page.startRow (1);
        return UiTest::pumpUntil ([&] { return page.getState() == 0; }, 20000);
    }, [&] { return page.rowStatus[1]; }));
    EXPECT_EQ (page.rowStatus[1], u ("측정 실패 -- 다시 시도하세요"));
}
