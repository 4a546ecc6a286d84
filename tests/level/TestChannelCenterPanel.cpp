#include <gtest/gtest.h>

#include "core/AudioEngine.h"
#include "pages/level/CentreStimulus.h"
#include "core/DropoutCheck.h"
#include "pages/level/ChannelCenterPanel.h"
#include "tests/support/FakeAudioDevice.h"
#include "tests/support/UiTestSupport.h"

#include <cmath>
#include <deque>

namespace
{
juce::String u (const char* s) { return juce::String::fromUTF8 (s); }

/** Runs the page's callback with the microphone hearing output 1 with gain
    gl and delay dl and output 2 with gain gr and delay dr, ticking the timer
    every 50 ms of audio (5 ms later, so that the margin after a run's last
    block passes in time), until the measurement is over. Given a device, the
    blocks go through it, and it loses block dropAt, counting it countAfter
    blocks later; the timer then also looks right after block lookAt. */
void runMeasurement (ChannelCenterPanel& page, float gl, int dl, float gr, int dr, int maxBlocks = 1500,
                     FakeAudioDevice* device = nullptr, int dropAt = -1, int countAfter = 0, int lookAt = -1)
{
    std::deque<float> a (4000, 0.0f), b (4000, 0.0f);
    std::vector<float> o1 (480), o2 (480), in (480);
    float* outs[] = { o1.data(), o2.data() };
    for (int blocks = 0; blocks < maxBlocks && page.getState() != 0; ++blocks)
    {
        const float* ins[] = { in.data() };
        BlockRun { device, dropAt, countAfter }.deliver (page, blocks, ins, 1, outs, 2, 480);
        for (int i = 0; i < 480; ++i)
        {
            a.push_back (o1[(size_t) i]);
            b.push_back (o2[(size_t) i]);
            in[(size_t) i] = gl * a[a.size() - 1 - (size_t) dl] + gr * b[b.size() - 1 - (size_t) dr];
            a.pop_front();
            b.pop_front();
        }
        if (blocks == lookAt)
            page.timerCallback();
        if (blocks % 5 == 4)
        {
            juce::Thread::sleep (5);
            page.timerCallback();
        }
    }
}
} // namespace

TEST (CentreMaths, StimulusAndMatchedFilter)
{
    const auto s = makeCentreStimulus (48000.0);
    ASSERT_EQ (s.size(), 28800u);
    EXPECT_EQ (s.front(), 0.0f);
    EXPECT_EQ (s.back(), 0.0f);
    EXPECT_EQ (s, makeCentreStimulus (48000.0));

    std::vector<float> rec (48 + 3 * s.size() + 14400, 0.0f);
    for (int q = 0; q < 3; ++q)
        for (size_t i = 0; i < s.size(); ++i)
            rec[48 + q * s.size() + i] = 0.5f * s[i];
    const auto a = ChannelCenterPanel::matchedFilter (rec, s, 48000.0);
    ASSERT_TRUE (a.valid);
    EXPECT_NEAR (a.arrivalMs, 1.0f, 0.01f);

    EXPECT_FALSE (ChannelCenterPanel::matchedFilter (std::vector<float> (100, 0.1f), s, 48000.0).valid);
    // Silence is no measurement (it would read as perfectly centred).
    EXPECT_FALSE (ChannelCenterPanel::matchedFilter (std::vector<float> (rec.size(), 0.0f), s, 48000.0).valid);
}

TEST (CentreMaths, PositionsAndColours)
{
    struct Case { float dt, dl; const char* text; juce::uint32 colour; };
    const Case cases[] = { { -0.07f, 0.0f, "-10%", 0xff3ddc97 }, { 0.21f, 0.0f, "+30%", 0xffff9f43 }, { 0.35f, 0.0f, "+50%", 0xffff5d6c },
                           { 1.0f, 3.0f, "+100%", 0xffff5d6c }, { 0.0f, 5.0f, "-50%", 0xffff5d6c } };
    for (const auto& c : cases)
    {
        const float p = ChannelCenterPanel::positionOf ({ c.dl, c.dt, true });
        EXPECT_EQ (ChannelCenterPanel::positionText (p), juce::String (c.text)) << c.dt;
        EXPECT_EQ (ChannelCenterPanel::positionColour (p), juce::Colour (c.colour)) << c.dt;
    }
    EXPECT_EQ (ChannelCenterPanel::mergeOutputLists ({ { 0 }, { 1, 0 }, { 0, 3 } }), (std::vector<int> { 0, 1, 3 }));
    EXPECT_EQ (ChannelCenterPanel::rowName (7), u ("우퍼"));
}

TEST (CentrePage, RowThroughSyntheticBlocksAndItsFailures)
{
    AudioEngine engine;
    ASSERT_TRUE (FakeAudioDeviceType::openIn (engine.deviceManager));
    ChannelCenterPanel page (engine);
    page.setBounds (0, 0, 1296, 682);
    FakeAudioDevice device (48000.0, 480);
    page.audioDeviceAboutToStart (&device);

    // Left 2 dB louder, right 0.14 ms (7 samples) later.
    page.startRow (2);
    EXPECT_EQ (page.getState(), 1);
    EXPECT_GE (page.getCaptureCapacity(), (size_t) page.getCaptureTarget() + 480);
    runMeasurement (page, 1.0f, 10, std::pow (10.0f, -2.0f / 20.0f), 17);
    ASSERT_EQ (page.getState(), 0);
    const auto& r = page.rowResults[2];
    ASSERT_TRUE (r.valid) << page.rowStatus[2];
    EXPECT_NEAR (r.levelDiffDb, 2.0f, 0.05f);
    EXPECT_NEAR (r.arrivalDiffMs, -7.0f / 48.0f, 0.005f);
    EXPECT_NEAR (ChannelCenterPanel::positionOf (r), (-7.0f / 48.0f) / 0.7f - 0.2f, 0.02f);
    EXPECT_TRUE (page.rowStatus[2].isEmpty());
    EXPECT_FALSE (page.isCallbackRegistered());

    // No signal: "측정 실패".
    page.startRow (1);
    runMeasurement (page, 0.0f, 0, 0.0f, 0);
    EXPECT_FALSE (page.rowResults[1].valid);
    EXPECT_EQ (page.rowStatus[1], u ("측정 실패 -- 다시 시도하세요"));

    // Leaving between the two runs: no half result.
    page.startRow (0);
    runMeasurement (page, 1.0f, 0, 1.0f, 0, 200);
    std::vector<float> o1 (480), o2 (480), in (480, 0.1f);
    float* outs[] = { o1.data(), o2.data() };
    while (page.getState() == 1)
    {
        const float* ins[] = { in.data() };
        page.audioDeviceIOCallbackWithContext (ins, 1, outs, 2, 480, {});
        page.timerCallback();
    }
    EXPECT_EQ (page.getState(), 2);
    page.stopActivity();
    EXPECT_FALSE (page.rowResults[0].valid);
    EXPECT_TRUE (page.rowStatus[0].isEmpty());

    // Blend refusals.
    ChannelCenterPanel fresh (engine);
    fresh.startSubBlend();
    EXPECT_EQ (fresh.blendStatus, u ("먼저 미드우퍼 또는 우퍼를 좌우 측정하세요."));
    fresh.rowResults[3] = { 0.0f, 0.0f, true };
    fresh.startSubBlend();
    EXPECT_EQ (fresh.blendStatus, u ("서브우퍼 출력 채널을 선택하세요."));
    fresh.leftOutputs.toggle (0)->setToggleState (false, juce::dontSendNotification);
    fresh.rightOutputs.toggle (1)->setToggleState (false, juce::dontSendNotification);
    fresh.startSubBlend();
    EXPECT_EQ (fresh.blendStatus, u ("좌우 출력 채널을 선택하세요."));
    fresh.startRow (0);
    EXPECT_EQ (fresh.rowStatus[0], u ("좌우 출력 채널을 각각 하나 이상 선택하세요."));
}

TEST (CentrePage, ARunDuringWhichTheDeviceLostABlockIsNoResult)
{
    // A lost block moves the arrival of everything after it by a block
    // (10 ms here), and with it the centre: the row says so and shows no
    // position. A run takes 210 blocks; the block before the first run's
    // last may also be told only two blocks later, with the timer looking
    // right after the last one.
    AudioEngine engine;
    ASSERT_TRUE (FakeAudioDeviceType::openIn (engine.deviceManager));
    auto* device = dynamic_cast<FakeAudioDevice*> (engine.deviceManager.getCurrentAudioDevice());
    ASSERT_NE (device, nullptr);
    ChannelCenterPanel page (engine);
    page.setBounds (0, 0, 1296, 682);
    FakeAudioDevice blocks (48000.0, 480);
    page.audioDeviceAboutToStart (&blocks);

    struct Case { const char* what; int dropAt, countAfter, lookAt; };
    const Case cases[] { { "first run", 100, 0, -1 }, { "second run", 330, 0, -1 },
                         { "first run's last block, told late", 209, 2, 210 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        page.startRow (2);
        runMeasurement (page, 1.0f, 10, 0.8f, 17, 1500, device, c.dropAt, c.countAfter, c.lookAt);
        EXPECT_EQ (page.getState(), 0);
        EXPECT_FALSE (page.rowResults[2].valid);
        EXPECT_EQ (page.rowStatus[2], DropoutCheck::droppedText());
        EXPECT_FALSE (page.isCallbackRegistered());
    }

    // Whole again: a position.
    page.startRow (2);
    runMeasurement (page, 1.0f, 10, 0.8f, 17, 1500, device);
    EXPECT_TRUE (page.rowResults[2].valid);
    EXPECT_TRUE (page.rowStatus[2].isEmpty());
}

TEST (CentrePage, WithoutInputARunStopsAfterItsLengthAndTwoSeconds)
{
    // A device that delivers nothing: the fake one never calls the page's callback.
    AudioEngine engine;
    ASSERT_TRUE (FakeAudioDeviceType::openIn (engine.deviceManager));
    ChannelCenterPanel page (engine);
    page.setBounds (0, 0, 1296, 682);
    page.rowResults[3] = { 1.5f, 0.1f, true };
    page.startRow (3);
    ASSERT_EQ (page.getState(), 1);
    const auto started = juce::Time::getMillisecondCounterHiRes();
    const double limit = page.getCaptureTarget() * 1000.0 / 48000.0 + 2000.0;

    ASSERT_TRUE (UiTest::pumpUntil ([&] { return page.getState() == 0; }, (int) limit + 3000));
    EXPECT_GE (juce::Time::getMillisecondCounterHiRes() - started, limit);
    EXPECT_EQ (page.rowStatus[3], u ("입력 없음 — 장치·마이크 확인"));
    EXPECT_TRUE (page.rowResults[3].valid);   // the earlier result stays
    EXPECT_EQ (page.rowResults[3].levelDiffDb, 1.5f);
    EXPECT_FALSE (page.isCallbackRegistered());
}
