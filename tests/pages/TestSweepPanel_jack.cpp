// The time-alignment page end to end on a private JACK server (dummy back
// end, 48 kHz, period 512): the loop client stands in for the car between the
// program's outputs and its microphone input.
#include <gtest/gtest.h>

#include "core/AudioEngine.h"
#include "pages/timing/SweepPanel.h"
#include "widgets/Motion.h"
#include "tests/support/LoopClient.h"
#include "tests/support/UiTestSupport.h"

namespace
{
juce::String u (const char* s) { return juce::String::fromUTF8 (s); }

/** Waits until the page's sweep (and its analysis) are over. */
bool finish (SweepPanel& page, int ms = 15000)
{
    return UiTest::pumpUntil ([&] { return ! page.isRunning() && ! page.isAnalysisPending(); }, ms);
}
} // namespace

TEST (SweepPanelJack, LoopbackChannelsOverloadAveragingAndMissingOutput)
{
    if (std::getenv ("JACK_DEFAULT_SERVER") == nullptr)
        GTEST_SKIP() << "needs the private JACK server of tests/with_jack.sh";

    Motion::animationsEnabled = false;
    LoopTest::LoopClient loop;
    ASSERT_TRUE (loop.isOpen());

    AudioEngine engine;
    engine.initialiseDevice();
    auto* device = engine.deviceManager.getCurrentAudioDevice();
    ASSERT_NE (device, nullptr);
    ASSERT_EQ (device->getTypeName(), juce::String ("JACK"));
    ASSERT_GE (loop.connectProgram(), 2);

    // Only output 1 reaches the microphone; it passes unchanged at first.
    LoopTest::Path silent;
    silent.muted = true;
    loop.setPath (1, silent);
    loop.setPath (0, LoopTest::Path());

    auto page = std::make_unique<SweepPanel> (engine);
    page->setSize (1296, 682);
    page->lengthChoice.setSelectedId (1, juce::sendNotificationSync);   // 0.5 s sweeps

    // The loop itself: one period.
    page->loopbackButton.onClick();
    ASSERT_TRUE (page->isRunning());
    EXPECT_EQ (page->getStatusText(), u ("루프백 보정 측정 중..."));
    ASSERT_TRUE (finish (*page));
    EXPECT_EQ (page->getLoopbackText(), u ("루프백 보정됨 · 10.667 ms"));
    EXPECT_EQ (page->getStatusText(), u ("루프백 보정 완료: 10.667 ms"));

    // A channel 300 samples late and inverted.
    LoopTest::Path path;
    path.delaySamples = 300;
    path.gain = -0.5f;
    loop.setPath (0, path);
    page->measureChannel ("fl_tw");
    ASSERT_TRUE (finish (*page));
    ASSERT_EQ (page->getResults().count ("fl_tw"), 1u);
    const auto& r = page->getResults().at ("fl_tw");
    EXPECT_NEAR (r.delayMs, 300.0f / 48.0f, 0.02f);
    EXPECT_EQ (page->getStatusText(), u ("FL Tweeter 완료 (6.25 ms)"));
    ASSERT_EQ (page->getTableModel().rows.size(), 1u);
    EXPECT_EQ (page->getTableModel().rows[0].polarity, u ("역상"));
    EXPECT_EQ (page->getBaseline().size(), 1u);

    // Too loud: a peak of 1.05 overloads.
    path.gain = 1.5f;
    loop.setPath (0, path);
    page->measureChannel ("fr_tw");
    ASSERT_TRUE (finish (*page));
    EXPECT_EQ (page->getStatusText(), u ("FR Tweeter: 입력 과부하 — 마이크 게인이나 출력 볼륨을 낮추세요"));
    EXPECT_TRUE (page->getResults().at ("fr_tw").clipped);
    EXPECT_EQ (page->getBaseline().size(), 1u);

    // Noise: two averaged sweeps beat one.
    path.gain = 0.05f;
    path.noiseRms = 0.02f;
    loop.setPath (0, path);
    page->measureChannel ("ce_tw");
    ASSERT_TRUE (finish (*page));
    const float single = page->getResults().at ("ce_tw").snrDb;

    page->averageChoice.setSelectedId (2, juce::sendNotificationSync);
    page->measureChannel ("sub_l");
    ASSERT_TRUE (finish (*page));
    EXPECT_EQ (page->getStatusText(), u ("평균 측정 2 / 2"));
    ASSERT_TRUE (UiTest::pumpUntil ([&] { return page->isRunning(); }, 3000));
    ASSERT_TRUE (finish (*page));
    ASSERT_EQ (page->getResults().count ("sub_l"), 1u);
    EXPECT_GT (page->getResults().at ("sub_l").snrDb, single + 1.0f);
    EXPECT_NEAR (page->getResults().at ("sub_l").delayMs, 300.0f / 48.0f, 0.02f);

    // An output the device does not have: refused, nothing stored.
    page->averageChoice.setSelectedId (1, juce::sendNotificationSync);
    page->outputChoice.setSelectedId (4, juce::sendNotificationSync);   // output 3 of 2
    EXPECT_EQ (page->outputChoice.getNumItems(), 9);
    page->measureChannel ("fl_mw");
    EXPECT_FALSE (page->isRunning());
    EXPECT_EQ (page->getStatusText(), u ("장치에 출력 3번이 없습니다 — 출력 선택을 확인하세요."));
    EXPECT_EQ (page->getResults().count ("fl_mw"), 0u);

    // No device at all: the sweep waits until it is stopped.
    engine.shutdown();
    ASSERT_EQ (engine.deviceManager.getCurrentAudioDevice(), nullptr);
    page->outputChoice.setSelectedId (1, juce::sendNotificationSync);
    page->measureChannel ("fl_mw");
    EXPECT_TRUE (page->isRunning());
    UiTest::pump (300);
    EXPECT_TRUE (page->isRunning());
    page->stopActivity();
    EXPECT_FALSE (page->isRunning());
    EXPECT_EQ (page->getStatusText(), u ("중지됨"));

    page.reset();
}
