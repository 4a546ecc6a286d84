// The time-alignment page end to end on a private JACK server (dummy back
// end, 48 kHz, period 512): the loop client stands in for the car between the
// program's outputs and its microphone input.
#include <gtest/gtest.h>

#include "core/AudioEngine.h"
#include "core/DropoutCheck.h"
#include "pages/timing/ChannelCards.h"
#include "pages/timing/DspValuesCard.h"
#include "pages/timing/IRLanes.h"
#include "pages/timing/SweepPanel.h"
#include "pages/timing/XoverAlignChart.h"
#include "pages/timing/XoverAlignPanel.h"
#include "widgets/Motion.h"
#include "tests/support/LoopClient.h"
#include "tests/support/UiTestSupport.h"
#include "tests/support/WholeCapture.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <functional>

namespace
{
juce::String u (const char* s) { return juce::String::fromUTF8 (s); }

/** Waits until the page's sweep (and its analysis) are over. */
bool finish (SweepPanel& page, int ms = 15000)
{
    return UiTest::pumpUntil ([&] { return ! page.isRunning() && ! page.isAnalysisPending(); }, ms);
}

/** Starts a measurement on the page until one came through whole (the loop
    dropped no cycle while it ran), and waits for its result. */
::testing::AssertionResult measureWhole (const LoopTest::LoopClient& loop, SweepPanel& page, const std::function<void()>& start)
{
    return LoopTest::measureWhole (loop, [&] { start(); return finish (page); }, [&] { return page.getStatusText(); });
}

const ChannelCards::Card* card (SweepPanel& page, const juce::String& id)
{
    for (auto& c : page.getChannelCards().getCards())
        if (c.id == id)
            return &c;
    return nullptr;
}

/** "+3.00 ms" → 3.0 */
double millis (const juce::String& text)
{
    return text.upToFirstOccurrenceOf (" ", false, false).getDoubleValue();
}

/** |H(e^jw)| of a chain of the loop client's biquads at f Hz: the closed form
    of the filters the simulated car applies. */
std::complex<double> chainResponse (const std::vector<LoopTest::Biquad>& chain, double f, double fs)
{
    const auto z1 = std::polar (1.0, -2.0 * M_PI * f / fs);
    std::complex<double> h (1.0, 0.0);
    for (const auto& b : chain)
        h *= (b.b0 + b.b1 * z1 + b.b2 * z1 * z1) / (1.0 + b.a1 * z1 + b.a2 * z1 * z1);
    return h;
}

/** The crossover alignment page fed with the sweep page's export, as the
    shell feeds it. */
void showOnAlignPage (XoverAlignPanel& align, const SweepPanel& page)
{
    align.setSize (1296, 682);
    align.measuredProvider = [&page]
    {
        std::vector<XoverAlignPanel::Measured> list;
        for (const auto& m : page.exportResults())
            list.push_back (XoverAlignPanel::measuredFrom (m, false));
        return list;
    };
    align.refreshMeasurements();
}

/** The program on the private JACK server with the loop client between its
    outputs and its microphone input; as an interface, the loop client tells
    the server its own latency (one period), so the latency the program
    reads is the loop's. */
template <bool asInterface>
struct SweepPanelOnJack : ::testing::Test
{
    void SetUp() override
    {
        if (std::getenv ("JACK_DEFAULT_SERVER") == nullptr)
            GTEST_SKIP() << "needs the private JACK server of tests/with_jack.sh";

        Motion::animationsEnabled = false;
        ASSERT_TRUE (loop.isOpen());
        engine.initialiseDevice();
        auto* device = engine.deviceManager.getCurrentAudioDevice();
        ASSERT_NE (device, nullptr);
        ASSERT_EQ (device->getTypeName(), juce::String ("JACK"));
        ASSERT_GE (loop.connectProgram(), 2);
    }

    LoopTest::LoopClient loop { 8, 2, "vyr-loop", asInterface };
    AudioEngine engine;
};

using SweepPanelJack = SweepPanelOnJack<false>;
using SweepPanelJackInterface = SweepPanelOnJack<true>;
} // namespace

TEST_F (SweepPanelJack, LoopbackChannelsOverloadAveragingAndMissingOutput)
{
    // Only output 1 reaches the microphone; it passes unchanged at first.
    LoopTest::Path silent;
    silent.muted = true;
    loop.setPath (1, silent);
    loop.setPath (0, LoopTest::Path());

    auto page = std::make_unique<SweepPanel> (engine);
    page->setSize (1296, 682);
    page->lengthChoice.setSelectedId (1, juce::sendNotificationSync);   // 0.5 s sweeps

    // The loop itself: one period.
    ASSERT_TRUE (measureWhole (loop, *page, [&]
    {
        page->loopbackButton.onClick();
        EXPECT_TRUE (page->isRunning());
        EXPECT_EQ (page->getStatusText(), u ("루프백 보정 측정 중..."));
    }));
    EXPECT_EQ (page->getLoopbackText(), u ("루프백 보정됨 · 10.667 ms"));
    EXPECT_EQ (page->getStatusText(), u ("루프백 보정 완료: 10.667 ms"));

    // A channel 300 samples late and inverted.
    LoopTest::Path path;
    path.delaySamples = 300;
    path.gain = -0.5f;
    loop.setPath (0, path);
    ASSERT_TRUE (measureWhole (loop, *page, [&] { page->measureChannel ("fl_tw"); }));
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
    ASSERT_TRUE (measureWhole (loop, *page, [&] { page->measureChannel ("fr_tw"); }));
    EXPECT_EQ (page->getStatusText(), u ("FR Tweeter: 입력 과부하 — 마이크 게인이나 출력 볼륨을 낮추세요"));
    EXPECT_TRUE (page->getResults().at ("fr_tw").clipped);
    EXPECT_EQ (page->getBaseline().size(), 1u);

    // Noise: two averaged sweeps beat one.
    path.gain = 0.05f;
    path.noiseRms = 0.02f;
    loop.setPath (0, path);
    ASSERT_TRUE (measureWhole (loop, *page, [&] { page->measureChannel ("ce_tw"); }));
    const float single = page->getResults().at ("ce_tw").snrDb;

    page->averageChoice.setSelectedId (2, juce::sendNotificationSync);
    ASSERT_TRUE (measureWhole (loop, *page, [&]
    {
        // A first sweep that dropped a cycle is no repeat: the average
        // starts again with the next measurement.
        page->measureChannel ("sub_l");
        if (! finish (*page) || page->getStatusText() == DropoutCheck::droppedText())
            return;
        EXPECT_EQ (page->getStatusText(), u ("평균 측정 2 / 2"));
        EXPECT_TRUE (UiTest::pumpUntil ([&] { return page->isRunning(); }, 3000));
    }));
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

    // The device closed: the start opens it again (its ports are new, so
    // nothing comes in); stopped by hand before the page gives up on its input.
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

// A client that stalls in its process callback makes the server drop a
// cycle: the sweep across it is no result.
TEST_F (SweepPanelJack, ASweepAcrossADroppedCycleIsNoResult)
{
    loop.setPath (0, LoopTest::Path());
    auto page = std::make_unique<SweepPanel> (engine);
    page->setSize (1296, 682);
    page->lengthChoice.setSelectedId (1, juce::sendNotificationSync);   // 0.5 s sweeps
    int told = 0;
    page->onMeasured = [&] (const std::vector<float>&, double, const std::vector<float>&, const std::vector<float>&) { ++told; };

    // The loop stalls for 60 ms (more than five periods) in the middle of the sweep.
    auto* device = engine.deviceManager.getCurrentAudioDevice();
    ASSERT_NE (device, nullptr);
    const int xrunsBefore = device->getXRunCount();
    page->measureChannel ("fl_tw");
    ASSERT_TRUE (UiTest::pumpUntil ([&] { return page->sweepProgress() > 0.3f; }, 5000));
    loop.stallNextCycle (60);
    ASSERT_TRUE (finish (*page));
    EXPECT_GT (device->getXRunCount(), xrunsBefore);
    EXPECT_EQ (page->getStatusText(), u ("측정 중 오디오가 끊겼습니다 — 다시 측정하세요"));
    EXPECT_TRUE (page->getResults().empty());
    EXPECT_TRUE (page->getBaseline().empty());
    EXPECT_EQ (told, 0);
    page.reset();
}

// The loop client stalls as the last block of a sweep's recording comes in:
// the server reports the dropped cycle to the program about two periods
// later, after the recording is complete (by 5 to 20 ms, measured on the
// dummy server). The page judges a sweep only once such a notice would have
// come, so every one of these sweeps is refused. Between the sweeps the
// server is left to settle, so that each is judged on its own stall.
TEST_F (SweepPanelJack, ACycleDroppedAsTheLastBlockComesInIsNoResult)
{
    LoopTest::Path half, silent;
    half.gain = 0.5f;
    silent.muted = true;
    loop.setPath (0, half);
    loop.setPath (1, silent);
    auto page = std::make_unique<SweepPanel> (engine);
    page->setSize (1296, 682);
    page->lengthChoice.setSelectedId (1, juce::sendNotificationSync);   // 0.5 s sweeps
    auto* device = engine.deviceManager.getCurrentAudioDevice();
    ASSERT_NE (device, nullptr);
    const int period = device->getCurrentBufferSizeSamples();

    // Waits on the message thread without delivering messages: the page's
    // audio callback records on, and its posted analysis waits.
    auto spinUntil = [] (const std::function<bool()>& done, double ms)
    {
        const auto end = juce::Time::getMillisecondCounterHiRes() + ms;
        while (! done())
            if (juce::Time::getMillisecondCounterHiRes() > end)
                return false;
        return true;
    };

    int toldAfterTheEnd = 0;
    for (int run = 0; run < 5; ++run)
    {
        SCOPED_TRACE (run);
        int xrunsBefore = device->getXRunCount();
        for (int wait = 0; wait < 20; ++wait)
        {
            UiTest::pump (150);
            const int now = device->getXRunCount();
            if (now == xrunsBefore)
                break;
            xrunsBefore = now;
        }
        page->measureChannel ("fl_tw");
        ASSERT_TRUE (page->isRunning());
        ASSERT_TRUE (spinUntil ([&] { return page->getRecordedSamples() >= page->getRecordLength() - period; }, 5000.0));
        loop.stallNextCycle (60);
        ASSERT_TRUE (spinUntil ([&] { return ! page->isRunning(); }, 5000.0));
        if (device->getXRunCount() == xrunsBefore)
            ++toldAfterTheEnd;
        ASSERT_TRUE (finish (*page));
        EXPECT_GT (device->getXRunCount(), xrunsBefore);
        EXPECT_EQ (page->getStatusText(), DropoutCheck::droppedText());
        EXPECT_TRUE (page->getResults().empty());
    }
    std::printf ("the server told of the stall after the recording was complete in %d of 5 sweeps\n", toldAfterTheEnd);
    page.reset();
}

// The all-channel sequence: two outputs with their own delays, gains and
// polarities; assigned channels run through, unassigned ones pause.
TEST_F (SweepPanelJack, AssignedChannelsRunThroughUnassignedOnesPause)
{
    // Front left: 2 ms, half level. Front right: 5 ms, inverted.
    LoopTest::Path left, right;
    left.delaySamples = 96;
    left.gain = 0.5f;
    right.delaySamples = 240;
    right.gain = -0.4f;
    loop.setPath (0, left);
    loop.setPath (1, right);

    auto page = std::make_unique<SweepPanel> (engine);
    page->setSize (1296, 682);
    page->lengthChoice.setSelectedId (1, juce::sendNotificationSync);   // 0.5 s sweeps
    page->setEnabledChannels ({ "fr_tw", "fl_tw" });

    // Outputs through the card menu.
    page->cardMenuResult ("fl_tw", 101);
    page->cardMenuResult ("fr_tw", 102);
    EXPECT_EQ (card (*page, "fl_tw")->outputText, "Out 1");
    EXPECT_EQ (card (*page, "fr_tw")->outputText, "Out 2");

    // A sequence during which the loop dropped a cycle runs again: the
    // page measures such a channel once more, or marks it.
    auto& button = page->getSequenceButton();
    const auto status = [&] { return page->getStatusText(); };
    ASSERT_TRUE (LoopTest::measureWhole (loop, [&]
    {
        button.onClick();
        EXPECT_TRUE (page->isSequenceRunning()) << page->getStatusText();
        EXPECT_FALSE (page->isSequenceWaiting());
        EXPECT_EQ (button.getButtonText(), u ("측정 중지"));
        EXPECT_TRUE (page->getStopButton().isVisible());
        EXPECT_EQ (page->getStatusText(), u ("연속 측정 1 / 2 : FL Tweeter"));
        return UiTest::pumpUntil ([&] { return ! page->isSequenceRunning(); }, 30000);
    }, status));
    EXPECT_EQ (page->getStatusText(), u ("전 채널 측정 완료 — 오른쪽 아래 DSP 입력값을 확인하세요."));
    EXPECT_EQ (button.getButtonText(), u ("전 채널 연속 측정"));
    EXPECT_FALSE (page->getStopButton().isVisible());
    ASSERT_EQ (page->getResults().size(), 2u);

    auto& dsp = page->getDspCard();
    EXPECT_TRUE (dsp.isShown());
    EXPECT_TRUE (dsp.isVisible());
    EXPECT_TRUE (page->getIRLanes().isAfterDelay());
    const auto& rows = dsp.getRows();
    ASSERT_EQ (rows.size(), 2u);
    EXPECT_EQ (rows[0].channel, "FL Tweeter");   // catalogue order
    EXPECT_EQ (rows[0].polarity, u ("정상"));
    EXPECT_EQ (rows[1].channel, "FR Tweeter");
    EXPECT_EQ (rows[1].polarity, u ("극성 반전"));
    EXPECT_TRUE (rows[1].attention);
    // The dummy driver reports more latency than its loop has: corrected
    // with that, both arrive before the sound was sent and wait for a
    // loopback calibration.
    EXPECT_LT (page->getResults().at ("fl_tw").delayMs, -1.0f);
    EXPECT_LT (page->getResults().at ("fr_tw").delayMs, -1.0f);
    EXPECT_NEAR (page->getResults().at ("fr_tw").delayMs - page->getResults().at ("fl_tw").delayMs, 3.0f, 0.02f);
    EXPECT_EQ (rows[0].delay, u ("루프백 보정 필요"));
    EXPECT_EQ (rows[1].delay, u ("루프백 보정 필요"));
    EXPECT_TRUE (rows[0].attention);

    const auto text = dsp.clipboardText();
    EXPECT_TRUE (text.startsWith (u ("채널\t극성\t지연\n")));
    EXPECT_FALSE (text.containsChar ('\r'));
    EXPECT_EQ (juce::StringArray::fromLines (text.trimEnd()).size(), 3);

    // Measured with the driver's latency figure: no distance anywhere.
    EXPECT_TRUE (card (*page, "fl_tw")->distanceText.isEmpty());
    EXPECT_TRUE (card (*page, "fr_tw")->distanceText.isEmpty());

    // Calibrate the loop on output 1 (no delay): both results, measured on
    // this device, take the calibrated latency and show their distances; the
    // left channel measured again keeps the delays exact.
    LoopTest::Path direct;
    loop.setPath (0, direct);
    page->outputChoice.setSelectedId (2, juce::sendNotificationSync);
    ASSERT_TRUE (measureWhole (loop, *page, [&] { page->loopbackButton.onClick(); }));
    ASSERT_TRUE (page->isLoopbackCalibrated());

    loop.setPath (0, left);
    ASSERT_TRUE (measureWhole (loop, *page, [&] { page->measureChannel ("fl_tw"); }));
    EXPECT_NEAR (page->getResults().at ("fl_tw").delayMs, 2.0f, 0.02f);
    EXPECT_EQ (card (*page, "fl_tw")->distanceText, u ("≈0.69 m"));
    EXPECT_NEAR (page->getResults().at ("fr_tw").delayMs, 5.0f, 0.02f);
    EXPECT_FALSE (card (*page, "fr_tw")->distanceText.isEmpty());
    EXPECT_NEAR (millis (dsp.getRows()[0].delay), 3.0, 0.02);

    // Without assignments the sequence waits before each channel.
    ASSERT_TRUE (LoopTest::measureWhole (loop, [&]
    {
        page->cardMenuResult ("fl_tw", 100);
        page->cardMenuResult ("fr_tw", 100);
        EXPECT_TRUE (card (*page, "fl_tw")->outputText.isEmpty());
        button.onClick();
        EXPECT_FALSE (dsp.isVisible());
        EXPECT_FALSE (page->getIRLanes().isAfterDelay());
        EXPECT_TRUE (page->isSequenceWaiting());
        EXPECT_FALSE (page->isRunning());
        EXPECT_EQ (button.getButtonText(), u ("계속 — FL Tweeter"));
        EXPECT_EQ (page->getStatusText(), u ("DSP에서 FL Tweeter만 소리 나게 한 뒤 '계속'을 누르세요. "
                                             "카드를 오른쪽 클릭해 출력 번호를 지정하면 다음부터 멈추지 않습니다."));

        button.onClick();   // continue
        EXPECT_FALSE (page->isSequenceWaiting());
        EXPECT_TRUE (page->isRunning());
        EXPECT_EQ (page->getStatusText(), u ("연속 측정 1 / 2 : FL Tweeter"));
        if (! UiTest::pumpUntil ([&] { return page->isSequenceWaiting(); }, 15000))
            return false;
        EXPECT_EQ (button.getButtonText(), u ("계속 — FR Tweeter"));

        // An assignment made while waiting applies at once.
        page->cardMenuResult ("fr_tw", 102);
        button.onClick();
        EXPECT_EQ (page->getStatusText(), u ("연속 측정 2 / 2 : FR Tweeter"));
        EXPECT_EQ (page->outputIndex.load(), 1);
        return UiTest::pumpUntil ([&] { return ! page->isSequenceRunning(); }, 15000);
    }, status));
    EXPECT_EQ (page->getStatusText(), u ("전 채널 측정 완료 — 오른쪽 아래 DSP 입력값을 확인하세요."));
    EXPECT_NEAR (page->getResults().at ("fr_tw").delayMs, 5.0f, 0.02f);

    // The right channel muted in the DSP, the cabin noisy: the sequence says
    // nothing came back from output 2, keeps the right channel's earlier
    // result and goes on; the delays stay exact.
    page->cardMenuResult ("fl_tw", 101);
    left.noiseRms = 0.003f;
    loop.setPath (0, left);
    right.muted = true;
    loop.setPath (1, right);
    ASSERT_TRUE (LoopTest::measureWhole (loop, [&]
    {
        button.onClick();
        if (! UiTest::pumpUntil ([&] { return page->getStatusText().contains (u ("돌아온 신호가 없습니다")); }, 15000))
            return false;
        EXPECT_EQ (page->getStatusText(), u ("FR Tweeter: 출력 2에서 돌아온 신호가 없습니다 — 라우팅, 앰프, 출력 레벨을 확인하세요."));
        return UiTest::pumpUntil ([&] { return ! page->isSequenceRunning(); }, 15000);
    }, status));
    EXPECT_EQ (page->getStatusText(), u ("전 채널 측정 완료 — 오른쪽 아래 DSP 입력값을 확인하세요. 신호 없음: FR Tweeter"));
    EXPECT_NEAR (page->getResults().at ("fr_tw").delayMs, 5.0f, 0.02f);
    EXPECT_NEAR (page->getResults().at ("fl_tw").delayMs, 2.0f, 0.02f);
    ASSERT_EQ (dsp.getRows().size(), 2u);
    EXPECT_NEAR (millis (dsp.getRows()[0].delay), 3.0, 0.02);
    EXPECT_EQ (dsp.getRows()[1].delay, "+0.00 ms");

    page.reset();
}

// The server's buffer size changes between two channels (jack_bufsize 512 →
// 1024), both 5.000 ms away: a sweep running then stops and says why; the
// loopback calibration made at 512 does not correct a sweep at 1024, which
// takes the latency the device reports at 1024; the channel measured at 512
// waits for a new sweep instead of skewing the delays, and a calibration at
// 1024 does not correct it either. (A larger period, not a smaller one: the
// sweeps at the new size must come through whole, and on a busy machine a
// server at 256 frames, 5.3 ms a cycle, drops cycles many times a second.)
TEST_F (SweepPanelJackInterface, ABufferSizeChangeBetweenTwoChannelsSkewsNoDelay)
{
    auto page = std::make_unique<SweepPanel> (engine);
    page->setSize (1296, 682);
    page->lengthChoice.setSelectedId (1, juce::sendNotificationSync);   // 0.5 s sweeps
    page->setEnabledChannels ({ "fl_tw", "fr_tw" });
    page->cardMenuResult ("fl_tw", 101);
    page->cardMenuResult ("fr_tw", 102);
    page->outputChoice.setSelectedId (2, juce::sendNotificationSync);   // the loopback on output 1

    juce::StringArray told;
    engine.onInterrupted = [&] (const juce::String& reason)
    {
        told.add (reason);
        page->deviceInterrupted (reason);
    };

    // The harness's server is shared with the other tests: back to 512.
    struct Restore
    {
        LoopTest::LoopClient& loop;
        ~Restore() { loop.setServerBufferSize (512); UiTest::pump (500); }
    } restore { loop };

    const double fiveMs = 240.0 / 48.0, sample = 1.0 / 48.0;
    LoopTest::Path direct, late;
    late.delaySamples = 240;
    late.gain = 0.5f;

    auto calibrate = [&]
    {
        loop.setPath (0, direct);
        EXPECT_TRUE (measureWhole (loop, *page, [&] { page->loopbackButton.onClick(); }));
        loop.setPath (0, late);
    };
    auto measure = [&] (const char* id)
    {
        EXPECT_TRUE (measureWhole (loop, *page, [&] { page->measureChannel (id); }));
        return page->getResults().count (id) > 0 ? (double) page->getResults().at (id).delayMs : -1.0e9;
    };
    auto dspDelays = [&]
    {
        juce::StringArray delays;
        for (auto& row : page->getDspCard().getRows())
            delays.add (row.channel + " " + row.delay);
        return delays.joinIntoString (" | ");
    };

    loop.setPath (1, late);
    calibrate();
    EXPECT_EQ (page->getLoopbackText(), u ("루프백 보정됨 · 10.667 ms"));
    EXPECT_NEAR (measure ("fl_tw"), fiveMs, sample / 2);
    EXPECT_EQ (page->getStatusText(), u ("FL Tweeter 완료 (5.00 ms)"));

    // The buffer size changes while the right channel's sweep runs.
    page->measureChannel ("fr_tw");
    ASSERT_TRUE (page->isRunning());
    UiTest::pump (200);
    ASSERT_TRUE (loop.setServerBufferSize (1024));
    EXPECT_TRUE (UiTest::pumpUntil ([&] { return told.size() == 1; }, 5000));
    EXPECT_EQ (told, juce::StringArray (AudioEngine::restartedText()));
    EXPECT_FALSE (page->isRunning());
    EXPECT_EQ (page->getStatusText(), AudioEngine::restartedText());
    finish (*page);
    EXPECT_EQ (page->getResults().count ("fr_tw"), 0u);

    // Measured again at 1024: its own figure, right to a sample; the left
    // channel, corrected with the calibration at 512, waits for a sweep.
    EXPECT_NEAR (measure ("fr_tw"), fiveMs, sample / 2);
    EXPECT_EQ (page->getStatusText(), u ("FR Tweeter 완료 (5.00 ms)"));
    EXPECT_TRUE (page->getLoopbackText().startsWith (u ("루프백 보정은 다른 장치 설정"))) << page->getLoopbackText();
    EXPECT_EQ (dspDelays(), u ("FL Tweeter 재측정 필요 | FR Tweeter +0.00 ms"));
    EXPECT_EQ (card (*page, "fl_tw")->valueText, u ("재측정"));
    EXPECT_EQ (card (*page, "fr_tw")->valueText, u ("+0.00 ms"));

    // A calibration at 1024 corrects what was measured at 1024 only.
    calibrate();
    EXPECT_EQ (page->getLoopbackText(), u ("루프백 보정됨 · 21.333 ms"));
    EXPECT_NEAR (page->getResults().at ("fr_tw").delayMs, fiveMs, sample / 2);
    EXPECT_NEAR (page->getResults().at ("fl_tw").delayMs, fiveMs, sample / 2);
    EXPECT_EQ (dspDelays(), u ("FL Tweeter 재측정 필요 | FR Tweeter +0.00 ms"));

    // The left channel measured again: both compare.
    EXPECT_NEAR (measure ("fl_tw"), fiveMs, sample / 2);
    EXPECT_EQ (dspDelays(), u ("FL Tweeter +0.00 ms | FR Tweeter +0.00 ms"));
    EXPECT_EQ (told.size(), 1);

    engine.onInterrupted = nullptr;
    page.reset();
}

// Two outputs through the same path, one at half the gain of the other: the
// sweep keeps each channel's level beside its normalised curve, so their band
// levels and the crossover alignment chart show the 6 dB. Then a woofer
// low-passed and a tweeter high-passed at 2.5 kHz (Linkwitz-Riley, 24 dB per
// octave), the tweeter 6 dB down: the chart draws both and their sum at the
// levels the paths really have.
TEST_F (SweepPanelJack, ChannelLevelsSurviveTheSweep)
{
    const double fs = loop.sampleRate();
    ASSERT_GT (fs, 0.0);

    auto page = std::make_unique<SweepPanel> (engine);
    page->setSize (1296, 682);
    page->cardMenuResult ("fl_tw", 101);
    page->cardMenuResult ("fl_wf", 102);

    // One 0.5 s sweep each, through a loop that dropped no cycle meanwhile.
    page->lengthChoice.setSelectedId (1, juce::sendNotificationSync);
    auto measureBoth = [&]
    {
        for (const char* id : { "fl_tw", "fl_wf" })
        {
            ASSERT_TRUE (measureWhole (loop, *page, [&] { page->measureChannel (id); })) << id;
            ASSERT_EQ (page->getResults().count (id), 1u) << page->getStatusText();
        }
    };

    // Same path, the tweeter (output 1) at half the woofer's gain.
    LoopTest::Path tweeter, woofer;
    tweeter.gain = 0.25f;
    woofer.gain = 0.5f;
    loop.setPath (0, tweeter);
    loop.setPath (1, woofer);
    measureBoth();

    auto results = page->exportResults();
    ASSERT_EQ (results.size(), 2u);
    ASSERT_EQ (results[0].id, "fl_tw");
    float tweeterLevel = 0.0f, wooferLevel = 0.0f;
    ASSERT_TRUE (results[0].bandLevel (tweeterLevel));
    ASSERT_TRUE (results[1].bandLevel (wooferLevel));
    EXPECT_NEAR (wooferLevel - tweeterLevel, 6.02f, 0.5f);

    XoverAlignPanel align;
    showOnAlignPage (align, *page);
    ASSERT_EQ (align.getChannelA().getText(), "FL Tweeter");
    ASSERT_EQ (align.getChannelB().getText(), "FL Woofer");
    {
        const auto& traces = align.getChart().getTraces();
        ASSERT_EQ (traces.size(), 4u);
        const auto& a = traces[1];
        const auto& b = traces[2];
        int checked = 0;
        for (size_t i = 0; i < a.freqHz.size(); ++i)
            if (a.freqHz[i] >= 100.0f && a.freqHz[i] <= 10000.0f)
            {
                EXPECT_NEAR (b.valueDb[i] - a.valueDb[i], 6.02f, 0.5f) << a.freqHz[i] << " Hz";
                ++checked;
            }
        EXPECT_GT (checked, 100);
    }

    // The crossover. The truth: the page's sweep (0.7 of full scale) through
    // each path's filters and gain, and the two paths added.
    const std::vector<LoopTest::Biquad> lowPass { LoopTest::Biquad::lowPass (fs, 2500.0), LoopTest::Biquad::lowPass (fs, 2500.0) };
    const std::vector<LoopTest::Biquad> highPass { LoopTest::Biquad::highPass (fs, 2500.0), LoopTest::Biquad::highPass (fs, 2500.0) };
    tweeter.filters = highPass;
    woofer.filters = lowPass;
    loop.setPath (0, tweeter);
    loop.setPath (1, woofer);
    measureBoth();

    // B (the woofer) delayed by the difference of the two arrivals puts the
    // curves back where the paths have them: both arrive at the same time,
    // the low-pass's peak just later.
    const float arrivalGap = page->getResults().at ("fl_wf").delayMs - page->getResults().at ("fl_tw").delayMs;
    EXPECT_GT (arrivalGap, 0.0f);
    EXPECT_LT (arrivalGap, 0.5f);
    align.getDelaySlider().setValue (arrivalGap, juce::dontSendNotification);
    align.refreshMeasurements();

    const auto& traces = align.getChart().getTraces();
    ASSERT_EQ (traces.size(), 4u);
    const auto& f = traces[1].freqHz;
    const float gap = (float) align.getDelaySlider().getValue() - arrivalGap;   // the slider's 0.01 ms steps
    EXPECT_LE (std::abs (gap), 0.0051f);
    int checked = 0;
    for (size_t i = 0; i < f.size(); ++i)
    {
        if (f[i] < 100.0f || f[i] > 15000.0f)
            continue;
        const auto t = 0.7 * (double) tweeter.gain * chainResponse (highPass, f[i], fs);
        const auto w = 0.7 * (double) woofer.gain * chainResponse (lowPass, f[i], fs);
        const auto db = [] (std::complex<double> h) { return 20.0 * std::log10 (std::abs (h) + 1e-12); };
        // Each curve where it carries sound (within 30 dB of its passband),
        // from 200 Hz: below, the analysis reads even a flat path up to
        // 0.6 dB low (its window), which the sum may show.
        if (db (t) > -45.0 && f[i] >= 200.0f)
        {
            EXPECT_NEAR (traces[1].valueDb[i], db (t), 0.5) << "tweeter at " << f[i] << " Hz";
        }
        if (db (w) > -40.0 && f[i] >= 200.0f)
        {
            EXPECT_NEAR (traces[2].valueDb[i], db (w), 0.5) << "woofer at " << f[i] << " Hz";
        }
        EXPECT_NEAR (traces[3].valueDb[i], db (t + w), 1.0) << "sum at " << f[i] << " Hz";
        ++checked;
    }
    EXPECT_GT (checked, 200);

    // The tweeter's passband 6 dB under the woofer's.
    auto at = [&f] (const std::vector<float>& v, float hz)
    {
        size_t i = 0;
        while (i + 1 < f.size() && f[i] < hz)
            ++i;
        return v[i];
    };
    EXPECT_NEAR (at (traces[2].valueDb, 200.0f) - at (traces[1].valueDb, 12000.0f), 6.02f, 0.5f);
    EXPECT_LT (align.getChart().getOverlapLow(), 2500.0f);
    EXPECT_GT (align.getChart().getOverlapHigh(), 2500.0f);

    page.reset();
}
