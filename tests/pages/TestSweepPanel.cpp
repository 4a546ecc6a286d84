// The time-alignment page driven without a sound card: its audio callback is
// fed block by block by a simulated cabin (one period of loop plus a delay,
// gain and noise of the test's choosing), and its results, table, advice and
// charts are checked against closed forms. Views 2-4 are rendered to PNGs.
#include <gtest/gtest.h>

#include "core/AudioEngine.h"
#include "core/ChannelCatalogue.h"
#include "core/SweepAnalysis.h"
#include "pages/timing/CarPlanView.h"
#include "pages/timing/ChannelCards.h"
#include "pages/timing/DspValuesCard.h"
#include "pages/timing/IRLanes.h"
#include "pages/timing/SweepChart.h"
#include "pages/timing/SweepPanel.h"
#include "pages/verify/ComparePanel.h"
#include "session/SessionFile.h"
#include "widgets/Fonts.h"
#include "widgets/Motion.h"
#include "widgets/VYRLookAndFeel.h"
#include "tests/support/ArrivalSignals.h"
#include "tests/support/ChartTestHelpers.h"
#include "tests/support/FakeAudioDevice.h"
#include "tests/support/SweepCurves.h"
#include "tests/support/UiTestSupport.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <random>
#include <set>
#include <thread>
#include <tuple>

namespace
{
juce::String u (const char* s) { return juce::String::fromUTF8 (s); }

constexpr int block = 512;

/** A cabin: what the page plays on output 1 comes back on the input one
    block later plus `delay` samples, times `gain`, with white noise. */
struct Cabin
{
    int delay = 0;
    float gain = 1.0f;
    float noiseRms = 0.0f;
    int numInputs = 1;
    int output = 0;   // the output that reaches the microphone
    std::vector<float> played;
    std::mt19937 random { 11 };
    float inputPeak = 0.0f;   // the largest input sample handed to the page
    FakeAudioDevice* device = nullptr;   // when set, hands the blocks on (and may drop one)
    int dropAt = -1;                     // the block of the next run the device loses
    int countAfter = 0;                  // blocks after the loss before the device counts it
    bool subwoofer = false;              // the loudspeaker is a subwoofer (80 Hz 24 dB/oct low-pass)
    std::vector<float> event;            // added to the next run's recording from sample eventAt on
    size_t eventAt = 0;

    /** Knocking on the car in the next run while a 0.5 s sweep plays 30 Hz
        (see knock, below). */
    void knockNextRun();

    /** Runs blocks until the page's recording is complete (or maxBlocks). */
    int run (SweepPanel& page, int maxBlocks = 2000)
    {
        std::vector<float> out0 (block), out1 (block), in (block);
        const arrivalSignals::Biquad lowPass[] { arrivalSignals::Biquad::pass (false, 80.0, 0.54119610),
                                                 arrivalSignals::Biquad::pass (false, 80.0, 1.30656296) };
        double state[2][4] {};
        int blocks = 0;
        for (; blocks < maxBlocks && page.isRunning(); ++blocks)
        {
            std::normal_distribution<float> gauss (0.0f, std::max (noiseRms, 1e-12f));
            const auto t0 = played.size();
            for (int i = 0; i < block; ++i)
            {
                const long src = (long) (t0 + (size_t) i) - block - delay;
                double x = src >= 0 && (size_t) src < played.size() ? played[(size_t) src] : 0.0f;
                if (subwoofer)
                    for (int s = 0; s < 2; ++s)
                    {
                        const auto& b = lowPass[s];
                        auto& z = state[s];
                        const double y = b.b0 * x + b.b1 * z[0] + b.b2 * z[1] - b.a1 * z[2] - b.a2 * z[3];
                        z[1] = z[0], z[0] = x, z[3] = z[2], z[2] = y;
                        x = y;
                    }
                const size_t at = t0 + (size_t) i;
                const float e = at >= eventAt && at - eventAt < event.size() ? event[at - eventAt] : 0.0f;
                in[(size_t) i] = gain * (float) x + e + (noiseRms > 0.0f ? gauss (random) : 0.0f);
                inputPeak = std::max (inputPeak, std::abs (in[(size_t) i]));
            }
            const float* ins[] { in.data() };
            float* outs[] { out0.data(), out1.data() };
            BlockRun { device, dropAt, countAfter }.deliver (page, blocks, ins, numInputs, outs, 2, block);
            played.insert (played.end(), outs[output], outs[output] + block);
        }
        dropAt = -1;
        event.clear();
        return blocks;
    }

    /** After the recording the device runs on in real time, a block every
        10 ms, until the page has analysed what it recorded. */
    bool settle (SweepPanel& page, int maxMs = 5000)
    {
        std::vector<float> out0 (block), out1 (block), in (block, 0.0f);
        const float* ins[] { in.data() };
        float* outs[] { out0.data(), out1.data() };
        for (int waited = 0; waited < maxMs; waited += 10)
        {
            UiTest::pump (10);
            if (! page.isAnalysisPending())
                return true;
            if (device != nullptr)
                device->deliver (page, ins, numInputs, outs, 2, block);
        }
        return false;
    }
};

ChannelMeasurement measurement (const juce::String& id, float delayMs, double rate = 48000.0)
{
    ChannelMeasurement m;
    m.id = id;
    m.name = id;
    m.ir.assign (600, 0.0f);
    m.ir[240] = 1.0f;
    m.ir[250] = -0.3f;
    m.magDb.assign (1025, 0.0f);
    m.phaseDeg.assign (1025, 0.0f);
    for (size_t k = 0; k < m.magDb.size(); ++k)
    {
        m.magDb[k] = (float) (-3.0 * std::log2 (1.0 + (double) k / 40.0));
        m.phaseDeg[k] = (float) std::remainder (-(double) k * 7.0, 360.0);
    }
    m.sampleRate = rate;
    m.delayMs = delayMs;
    m.snrDb = 40.0f;
    return m;
}

struct SweepPanelTest : ::testing::Test
{
    SweepPanelTest()
    {
        juce::LookAndFeel::setDefaultLookAndFeel (&lnf);
        Motion::animationsEnabled = false;
        // A device that starts nothing by itself: the cabin hands the page
        // its blocks. Two of its eight outputs are active.
        deviceOpen = FakeAudioDeviceType::openIn (engine.deviceManager, 8);
        page = std::make_unique<SweepPanel> (engine);
        page->setSize (1296, 682);
        page->lengthChoice.setSelectedId (1, juce::sendNotificationSync);   // 0.5 s sweeps
    }

    ~SweepPanelTest() override
    {
        page.reset();
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

    /** Starts a channel and runs it through the cabin to its analysis. */
    void measure (const juce::String& id, Cabin& cabin)
    {
        page->measureChannel (id);
        ASSERT_TRUE (page->isRunning());
        cabin.played.clear();
        cabin.run (*page);
        ASSERT_FALSE (page->isRunning());
        ASSERT_TRUE (UiTest::pumpUntil ([&] { return ! page->isAnalysisPending(); }, 5000));
    }

    /** Starts the all-channel sequence, whose channels all have an output,
        and runs one sweep per entry of drops through the cabin, the device
        losing that block of it (−1: none); once the sequence has ended, the
        channels measured, in order. */
    std::vector<juce::String> runSequence (Cabin& cabin, std::initializer_list<int> drops)
    {
        std::vector<juce::String> measured;
        page->getSequenceButton().onClick();
        for (int drop : drops)
        {
            EXPECT_TRUE (UiTest::pumpUntil ([&] { return page->isRunning(); }, 3000)) << page->getStatusText();
            EXPECT_FALSE (page->isSequenceWaiting());
            measured.push_back (page->getChannelCards().getMeasuringId());
            cabin.played.clear();
            cabin.dropAt = drop;
            cabin.run (*page);
            EXPECT_TRUE (UiTest::pumpUntil ([&] { return ! page->isAnalysisPending(); }, 5000));
        }
        EXPECT_TRUE (UiTest::pumpUntil ([&] { return ! page->isSequenceRunning(); }, 3000));
        return measured;
    }

    void writePng (juce::Component& c, const juce::String& name)
    {
        ASSERT_TRUE (ChartTest::writePng (c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f), "sweep", name));
    }

    const SweepPanel::TableModel::Row* row (const juce::String& id)
    {
        for (auto& r : page->getTableModel().rows)
            if (r.id == id)
                return &r;
        return nullptr;
    }

    FakeAudioDevice& device()
    {
        auto* fake = dynamic_cast<FakeAudioDevice*> (engine.deviceManager.getCurrentAudioDevice());
        EXPECT_NE (fake, nullptr);
        return *fake;
    }

    VYRLookAndFeel lnf;
    AudioEngine engine;   // on the fake device: latency 0, rate 48000
    bool deviceOpen = false;
    std::unique_ptr<SweepPanel> page;
};
} // namespace

TEST_F (SweepPanelTest, ChannelSweepStoresArrivalPolarityAndBaseline)
{
    int calls = 0;
    page->onMeasured = [&] (const std::vector<float>& ir, double fs, const std::vector<float>&, const std::vector<float>&)
    {
        ++calls;
        EXPECT_EQ (fs, 48000.0);
        EXPECT_FALSE (ir.empty());
    };

    Cabin cabin;
    cabin.delay = 137;
    cabin.gain = -0.5f;
    measure ("fl_tw", cabin);

    ASSERT_EQ (page->getResults().count ("fl_tw"), 1u);
    const auto& r = page->getResults().at ("fl_tw");
    const float expected = (block + 137) / 48.0f;
    EXPECT_NEAR (r.delayMs, expected, 0.02f);
    EXPECT_FALSE (r.polarityPositive);
    EXPECT_FALSE (r.clipped);
    EXPECT_EQ (calls, 1);
    EXPECT_EQ (page->getMeasuredCount(), 1);
    EXPECT_EQ (page->getStatusText(), u ("FL Tweeter 완료 (") + juce::String (r.delayMs, 2) + " ms)");
    ASSERT_NE (row ("fl_tw"), nullptr);
    EXPECT_EQ (row ("fl_tw")->polarity, u ("역상"));
    EXPECT_EQ (row ("fl_tw")->relative, u ("기준"));
    EXPECT_TRUE (page->getAdviceText().isEmpty());
    ASSERT_EQ (page->getBaseline().size(), 1u);
    EXPECT_EQ (page->getBaseline()[0].name, "FL Tweeter");
    EXPECT_FALSE (page->getBaseline()[0].polarityPositive);

    // Too loud: stored as clipped, no baseline entry, the status names the overload.
    cabin.delay = 0;
    cabin.gain = 1.5f;
    measure ("fr_tw", cabin);
    ASSERT_EQ (page->getResults().count ("fr_tw"), 1u);
    EXPECT_TRUE (page->getResults().at ("fr_tw").clipped);
    EXPECT_EQ (page->getStatusText(), u ("FR Tweeter: 입력 과부하 — 마이크 게인이나 출력 볼륨을 낮추세요"));
    EXPECT_EQ (page->getBaseline().size(), 1u);
    EXPECT_EQ (SweepPanel::TableModel::cellText (*row ("fr_tw"), 4).first, u ("과부하"));
    EXPECT_EQ (calls, 2);
    EXPECT_EQ (page->getMeasuredCount(), 2);

    // The clipped channel counts for the others, but its own delay is
    // measured again: the advice gives it no figure.
    EXPECT_EQ (page->getAdviceText(), u ("FR Tweeter: 입력 과부하 — 재측정 필요\n(FL Tweeter: 가장 늦게 도착 — 지연 0 ms 그대로)"));
}

TEST_F (SweepPanelTest, LoopbackCalibrationIsSubtractedFromLaterSweeps)
{
    Cabin cabin;
    page->loopbackButton.onClick();
    ASSERT_TRUE (page->isRunning());
    page->timerCallback();
    EXPECT_EQ (page->getProgressText(), u ("루프백 보정 중 (출력을 입력에 직접 연결)"));
    cabin.run (*page);
    ASSERT_TRUE (UiTest::pumpUntil ([&] { return ! page->isAnalysisPending(); }, 5000));

    EXPECT_TRUE (page->isLoopbackCalibrated());
    EXPECT_EQ (page->getLoopbackText(), u ("루프백 보정됨 · 10.667 ms"));
    EXPECT_EQ (page->getStatusText(), u ("루프백 보정 완료: 10.667 ms"));
    EXPECT_TRUE (page->getProgressText().isEmpty());
    page->timerCallback();
    EXPECT_TRUE (page->getProgressText().isEmpty());
    EXPECT_TRUE (page->getResults().empty());
    EXPECT_TRUE (page->getBaseline().empty());

    // A channel's texts name it as the page shows it, and only while it runs.
    cabin.delay = 240;
    page->measureChannel ("fl_wf");
    EXPECT_EQ (page->getStatusText(), u ("측정 중: FL Woofer"));
    page->timerCallback();
    EXPECT_EQ (page->getProgressText(), u ("측정 중: FL Woofer"));
    cabin.played.clear();
    cabin.run (*page);
    ASSERT_TRUE (UiTest::pumpUntil ([&] { return ! page->isAnalysisPending(); }, 5000));
    EXPECT_NEAR (page->getResults().at ("fl_wf").delayMs, 5.0f, 0.02f);
    EXPECT_TRUE (page->getStatusText().startsWith (u ("FL Woofer 완료")));
    EXPECT_TRUE (page->getProgressText().isEmpty());

    page->measureChannel ("fl_wf");
    page->timerCallback();
    page->stopMeasurement();
    EXPECT_TRUE (page->getProgressText().isEmpty());
}

TEST_F (SweepPanelTest, AChannelThatNeverSoundedIsNoResult)
{
    auto detail = [&] (const juce::String& id)
    {
        for (auto& c : page->getChannelCards().getCards())
            if (c.id == id)
                return c.detailText;
        return juce::String();
    };

    Cabin cabin;
    cabin.delay = 100;
    cabin.gain = 0.3f;
    cabin.noiseRms = 0.003f;
    measure ("fl_tw", cabin);
    ASSERT_EQ (page->getResults().count ("fl_tw"), 1u);
    const float delay = page->getResults().at ("fl_tw").delayMs;

    // Muted in the DSP: only the cabin's noise comes back. The earlier result
    // and the baseline stay, the card and the status say so.
    cabin.gain = 0.0f;
    cabin.delay = 3000;
    measure ("fl_tw", cabin);
    EXPECT_EQ (page->getResults().at ("fl_tw").delayMs, delay);
    ASSERT_EQ (page->getBaseline().size(), 1u);
    EXPECT_EQ (page->getBaseline()[0].delayMs, delay);
    EXPECT_EQ (page->getStatusText(), u ("FL Tweeter: 모든 출력에서 돌아온 신호가 없습니다 — 라우팅, 앰프, 출력 레벨을 확인하세요."));
    EXPECT_EQ (detail ("fl_tw"), u ("신호 없음"));

    // A digitally silent input is no result either; nor is it a loopback latency.
    cabin.noiseRms = 0.0f;
    page->outputChoice.setSelectedId (3, juce::sendNotificationSync);
    measure ("fr_tw", cabin);
    EXPECT_EQ (page->getResults().count ("fr_tw"), 0u);
    EXPECT_EQ (page->getStatusText(), u ("FR Tweeter: 출력 2에서 돌아온 신호가 없습니다 — 라우팅, 앰프, 출력 레벨을 확인하세요."));
    page->loopbackButton.onClick();
    cabin.played.clear();
    cabin.run (*page);
    ASSERT_TRUE (UiTest::pumpUntil ([&] { return ! page->isAnalysisPending(); }, 5000));
    EXPECT_FALSE (page->isLoopbackCalibrated());
    EXPECT_TRUE (page->getStatusText().startsWith (u ("루프백 보정 실패")));

    // Sounding again: a result, and the note goes.
    cabin.gain = 0.3f;
    cabin.delay = 200;
    page->outputChoice.setSelectedId (1, juce::sendNotificationSync);
    measure ("fl_tw", cabin);
    EXPECT_NEAR (page->getResults().at ("fl_tw").delayMs, (block + 200) / 48.0f, 0.02f);
    EXPECT_TRUE (detail ("fl_tw").startsWith ("SNR "));
}

TEST_F (SweepPanelTest, ACaptureDuringWhichTheDeviceDroppedABlockIsNoResult)
{
    // A result, a baseline and a loopback calibration before the dropouts.
    ASSERT_TRUE (deviceOpen);
    Cabin cabin;
    cabin.delay = 100;
    cabin.gain = 0.3f;
    cabin.noiseRms = 0.001f;
    page->loopbackButton.onClick();
    cabin.run (*page);
    ASSERT_TRUE (UiTest::pumpUntil ([&] { return ! page->isAnalysisPending(); }, 5000));
    ASSERT_TRUE (page->isLoopbackCalibrated());
    const float latency = page->getLoopbackLatencyMs();
    measure ("fl_tw", cabin);
    ASSERT_EQ (page->getResults().count ("fl_tw"), 1u);
    const float delay = page->getResults().at ("fl_tw").delayMs;
    int told = 0;
    page->onMeasured = [&] (const std::vector<float>&, double, const std::vector<float>&, const std::vector<float>&) { ++told; };

    // The device loses one block: in the sweep of a channel measured again,
    // of a new channel, of the loopback, in the pre-roll, or in the second of
    // two averaged sweeps; or the block before the last, of which the device
    // tells only two blocks later, after the recording is complete (as a
    // JACK server's notice may come). Nothing changes but the status line.
    const int lastBlock = (sweepTiming (48000.0, 500).recordLength + block - 1) / block - 1;
    struct Case { const char* what; const char* id; int repeats; int dropAt; int countAfter; };
    const Case cases[] {
        { "channel measured again", "fl_tw", 1, 60, 0 },
        { "new channel", "fr_tw", 1, 60, 0 },
        { "loopback", "loopback", 1, 60, 0 },
        { "pre-roll", "fr_tw", 1, 10, 0 },
        { "second of two averaged", "fr_tw", 2, 60, 0 },
        { "last block, told late", "fr_tw", 1, lastBlock, 2 },
        { "loopback's last block, told late", "loopback", 1, lastBlock, 2 },
        { "last block of the second of two averaged, told late", "fr_tw", 2, lastBlock, 2 },
    };
    cabin.device = &device();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        page->averageChoice.setSelectedId (c.repeats, juce::sendNotificationSync);
        const juce::String id (c.id);
        for (int r = 1; r <= c.repeats; ++r)
        {
            if (r > 1)
                ASSERT_TRUE (UiTest::pumpUntil ([&] { return page->isRunning(); }, 3000));
            else if (id == "loopback")
                page->loopbackButton.onClick();
            else
                page->measureChannel (id);
            ASSERT_TRUE (page->isRunning());
            cabin.played.clear();
            cabin.dropAt = r == c.repeats ? c.dropAt : -1;
            cabin.countAfter = c.countAfter;
            cabin.run (*page);
            ASSERT_TRUE (cabin.settle (*page));
        }
        EXPECT_EQ (page->getStatusText(), u ("측정 중 오디오가 끊겼습니다 — 다시 측정하세요"));
        EXPECT_EQ (page->getResults().size(), 1u);
        EXPECT_EQ (page->getResults().at ("fl_tw").delayMs, delay);
        ASSERT_EQ (page->getBaseline().size(), 1u);
        EXPECT_EQ (page->getBaseline()[0].delayMs, delay);
        EXPECT_EQ (page->getLoopbackLatencyMs(), latency);
        EXPECT_EQ (told, 0);
        UiTest::pump (500);
        EXPECT_FALSE (page->isRunning());   // no repeat follows
    }

    // Stopped while its complete recording waits to be judged: neither a
    // result nor a refusal.
    page->averageChoice.setSelectedId (1, juce::sendNotificationSync);
    page->measureChannel ("fr_tw");
    cabin.played.clear();
    cabin.run (*page);
    ASSERT_TRUE (page->isAnalysisPending());
    page->stopActivity();
    EXPECT_FALSE (page->isAnalysisPending());
    UiTest::pump (150);
    EXPECT_EQ (page->getStatusText(), u ("중지됨"));
    EXPECT_EQ (page->getResults().count ("fr_tw"), 0u);
    EXPECT_EQ (told, 0);

    // Measured again without a dropout: a result, and the line says so.
    measure ("fr_tw", cabin);
    ASSERT_EQ (page->getResults().count ("fr_tw"), 1u);
    EXPECT_TRUE (page->getStatusText().startsWith (u ("FR Tweeter 완료 ("))) << page->getStatusText();
    EXPECT_EQ (told, 1);
}

TEST_F (SweepPanelTest, ASequenceMeasuresAChannelThatDroppedOutOnceMoreThenMarksIt)
{
    // Both channels on output 1, so the sequence never pauses. FL Tweeter
    // loses a block once and is measured again at once; FR Tweeter loses one
    // in both sweeps and is marked, and the sequence goes on to its end.
    page->setEnabledChannels ({ "fl_tw", "fr_tw" });
    page->cardMenuResult ("fl_tw", 101);
    page->cardMenuResult ("fr_tw", 101);
    Cabin cabin;
    cabin.delay = 48;
    cabin.gain = 0.3f;
    cabin.device = &device();

    EXPECT_EQ (runSequence (cabin, { 60, -1, 60, 60 }), (std::vector<juce::String> { "fl_tw", "fl_tw", "fr_tw", "fr_tw" }));
    EXPECT_EQ (page->getStatusText(), u ("전 채널 측정 완료 — 오른쪽 아래 DSP 입력값을 확인하세요. 오디오 끊김(다시 측정하세요): FR Tweeter"));
    ASSERT_EQ (page->getResults().size(), 1u);
    EXPECT_NEAR (page->getResults().at ("fl_tw").delayMs, (block + 48) / 48.0f, 0.02f);

    // Once more, FL Tweeter on output 2, which does not reach the
    // microphone, and FR Tweeter losing a block in both sweeps again: no
    // channel of this sequence gives a result. It does not call itself done
    // (the earlier result stays as it was); it says that none was measured,
    // and why.
    page->cardMenuResult ("fl_tw", 102);
    cabin.noiseRms = 0.003f;
    EXPECT_EQ (runSequence (cabin, { -1, 60, 60 }), (std::vector<juce::String> { "fl_tw", "fr_tw", "fr_tw" }));
    EXPECT_EQ (page->getStatusText(), u ("연속 측정 실패 — 측정된 채널이 없습니다. 신호 없음: FL Tweeter "
                                         "오디오 끊김(다시 측정하세요): FR Tweeter"));
    ASSERT_EQ (page->getResults().size(), 1u);
    EXPECT_NEAR (page->getResults().at ("fl_tw").delayMs, (block + 48) / 48.0f, 0.02f);
}

namespace
{
/** Where the recording of a 0.5 s sweep holds the cabin's sound of the
    sweep at hz: the pre-roll, the block of loop, the delay. */
size_t heardAt (double hz, int delay)
{
    const auto t = sweepTiming (48000.0, 500);
    return (size_t) t.prerollSamples + (size_t) (24000.0 * std::log (hz / 20.0) / std::log (1000.0)) + block + (size_t) delay;
}

/** Knocking on the car: 100 ms of noise of RMS 0.3 (peaks of 0.52) with
    1 ms edges. */
std::vector<float> knock()
{
    std::mt19937 random (7);
    std::uniform_real_distribution<float> uniform (-0.3f * std::sqrt (3.0f), 0.3f * std::sqrt (3.0f));
    std::vector<float> x (4800);
    for (size_t k = 0; k < x.size(); ++k)
        x[k] = uniform (random) * std::min ({ 1.0f, (float) k / 48.0f, (float) (x.size() - k) / 48.0f });
    return x;
}
void Cabin::knockNextRun()
{
    event = knock();
    eventAt = heardAt (30.0, delay);
}
} // namespace

TEST_F (SweepPanelTest, AnEventOnTheLoudspeakersOwnSoundIsNoResult)
{
    // A subwoofer measured cleanly, then with knocking over its loudest
    // octaves: no result, the earlier one and the baseline stay, and the line
    // says why.
    Cabin cabin;
    cabin.subwoofer = true;
    cabin.delay = 48;
    cabin.gain = 0.3f;
    cabin.noiseRms = 1e-4f;
    measure ("fl_tw", cabin);
    ASSERT_EQ (page->getResults().count ("fl_tw"), 1u);
    const float delay = page->getResults().at ("fl_tw").delayMs;
    int told = 0;
    page->onMeasured = [&] (const std::vector<float>&, double, const std::vector<float>&, const std::vector<float>&) { ++told; };

    cabin.knockNextRun();
    measure ("fl_tw", cabin);
    EXPECT_EQ (page->getStatusText(), u ("측정 중 충격음이 들어왔습니다 — 다시 측정하세요"));
    EXPECT_EQ (page->getResults().at ("fl_tw").delayMs, delay);
    ASSERT_EQ (page->getBaseline().size(), 1u);
    EXPECT_EQ (told, 0);
    UiTest::pump (500);
    EXPECT_FALSE (page->isRunning());

    // Averaging two sweeps: the second, with the knocking, is measured again
    // rather than averaged in, and the average of the two clean ones is the
    // result.
    page->averageChoice.setSelectedId (2, juce::sendNotificationSync);
    measure ("fr_tw", cabin);
    EXPECT_EQ (page->getStatusText(), u ("평균 측정 2 / 2"));
    for (const bool knocked : { true, false })
    {
        ASSERT_TRUE (UiTest::pumpUntil ([&] { return page->isRunning(); }, 3000));
        cabin.played.clear();
        if (knocked)
            cabin.knockNextRun();
        cabin.run (*page);
        ASSERT_TRUE (UiTest::pumpUntil ([&] { return ! page->isAnalysisPending(); }, 5000));
        if (knocked)
        {
            EXPECT_EQ (page->getStatusText(), u ("측정 중 충격음이 들어왔습니다 — 평균 측정 2 / 2 다시 측정 중"));
            EXPECT_EQ (page->getResults().count ("fr_tw"), 0u);
        }
    }
    ASSERT_EQ (page->getResults().count ("fr_tw"), 1u);
    EXPECT_NEAR (page->getResults().at ("fr_tw").delayMs, delay, 0.02f);
    EXPECT_EQ (told, 1);
}

TEST_F (SweepPanelTest, ASequenceMeasuresAChannelWithAnEventOnItsSoundOnceMoreThenMarksIt)
{
    // As for a dropout: FL Tweeter's first sweep holds knocking on its sound
    // and is measured again at once; FR Tweeter's two both do, and it is
    // marked; the sequence goes on to its end.
    page->setEnabledChannels ({ "fl_tw", "fr_tw" });
    page->cardMenuResult ("fl_tw", 101);
    page->cardMenuResult ("fr_tw", 101);
    Cabin cabin;
    cabin.subwoofer = true;
    cabin.delay = 48;
    cabin.gain = 0.3f;
    cabin.noiseRms = 1e-4f;

    std::vector<juce::String> measured;
    const bool knocks[] { true, false, true, true };
    page->getSequenceButton().onClick();
    for (bool knocked : knocks)
    {
        ASSERT_TRUE (UiTest::pumpUntil ([&] { return page->isRunning(); }, 3000)) << page->getStatusText();
        measured.push_back (page->getChannelCards().getMeasuringId());
        cabin.played.clear();
        if (knocked)
            cabin.knockNextRun();
        cabin.run (*page);
        ASSERT_TRUE (UiTest::pumpUntil ([&] { return ! page->isAnalysisPending(); }, 5000));
    }
    ASSERT_TRUE (UiTest::pumpUntil ([&] { return ! page->isSequenceRunning(); }, 3000));
    EXPECT_EQ (measured, (std::vector<juce::String> { "fl_tw", "fl_tw", "fr_tw", "fr_tw" }));
    EXPECT_EQ (page->getStatusText(), u ("전 채널 측정 완료 — 오른쪽 아래 DSP 입력값을 확인하세요. 충격음(다시 측정하세요): FR Tweeter"));
    ASSERT_EQ (page->getResults().size(), 1u);
    EXPECT_EQ (page->getResults().count ("fl_tw"), 1u);
}

TEST_F (SweepPanelTest, StatusComposesTheLevelAndNoiseAdvice)
{
    // A quiet channel (peak about -31 dBFS) in white noise: the status gives
    // the delay, then the raise that brings the peak to -12 dBFS, then the
    // worst band, which for white noise against a sweep of equal energy per
    // octave is the highest.
    Cabin cabin;
    cabin.delay = 96;
    cabin.gain = 0.003f;
    cabin.noiseRms = 0.006f;
    measure ("fl_tw", cabin);
    ASSERT_EQ (page->getResults().count ("fl_tw"), 1u);
    const auto status = page->getStatusText();
    const auto head = u ("FL Tweeter 완료 (") + juce::String (page->getResults().at ("fl_tw").delayMs, 2)
                      + u (" ms) · 출력이 작습니다: 약 +");
    ASSERT_TRUE (status.startsWith (head)) << status;
    // Both figures with one decimal, as the page's other numbers.
    const auto oneDecimal = [] (juce::String t)
    {
        if (t.startsWithChar ('-'))
            t = t.substring (1);
        return t.containsOnly ("0123456789.") && t.indexOfChar ('.') > 0 && t.indexOfChar ('.') == t.length() - 2;
    };
    const auto raise = status.substring (head.length()).upToFirstOccurrenceOf (" ", false, false);
    EXPECT_TRUE (oneDecimal (raise)) << status;
    EXPECT_NEAR (raise.getDoubleValue(), -12.0 - 20.0 * std::log10 (cabin.inputPeak), 0.5) << status;
    const auto rest = status.fromFirstOccurrenceOf (u (" dB 올리세요 · "), false, false);
    EXPECT_TRUE (rest.startsWith (u ("8000 Hz 대역 소음 큼 (SNR "))) << status;
    const auto snr = rest.fromFirstOccurrenceOf ("SNR ", false, false).upToFirstOccurrenceOf (" ", false, false);
    EXPECT_TRUE (oneDecimal (snr)) << status;
    EXPECT_LT (snr.getDoubleValue(), 15.0) << status;
    EXPECT_TRUE (rest.endsWith (u (" dB) — 평균 횟수를 늘리거나 공조·엔진을 끄세요"))) << status;

    // Loud and clean: no advice at all.
    cabin.gain = 0.5f;
    cabin.noiseRms = 0.0003f;
    measure ("fr_tw", cabin);
    EXPECT_EQ (page->getStatusText(), u ("FR Tweeter 완료 (") + juce::String (page->getResults().at ("fr_tw").delayMs, 2) + " ms)");
}

TEST_F (SweepPanelTest, ASequenceMarksASilentChannelAndGoesOn)
{
    // Only output 1 reaches the microphone: the channel on output 2 fails.
    page->setEnabledChannels ({ "fl_tw", "fr_tw", "fl_mw" });
    page->cardMenuResult ("fl_tw", 101);
    page->cardMenuResult ("fr_tw", 102);
    page->cardMenuResult ("fl_mw", 101);

    Cabin cabin;
    cabin.noiseRms = 0.003f;
    page->getSequenceButton().onClick();
    for (int k = 0; k < 3; ++k)
    {
        ASSERT_TRUE (UiTest::pumpUntil ([&] { return page->isRunning() || ! page->isSequenceRunning(); }, 3000)) << k;
        cabin.delay = page->getChannelCards().getMeasuringId() == "fl_mw" ? 96 : 0;
        cabin.played.clear();
        cabin.run (*page);
    }
    ASSERT_TRUE (UiTest::pumpUntil ([&] { return ! page->isSequenceRunning(); }, 3000));
    EXPECT_EQ (page->getStatusText(), u ("전 채널 측정 완료 — 오른쪽 아래 DSP 입력값을 확인하세요. 신호 없음: FR Tweeter"));
    ASSERT_EQ (page->getResults().size(), 2u);
    EXPECT_EQ (page->getResults().count ("fr_tw"), 0u);
    EXPECT_NEAR (page->getResults().at ("fl_tw").delayMs, block / 48.0f, 0.02f);
    EXPECT_NEAR (page->getResults().at ("fl_mw").delayMs, (block + 96) / 48.0f, 0.02f);
    const auto& rows = page->getDspCard().getRows();
    ASSERT_EQ (rows.size(), 2u);
    EXPECT_EQ (rows[0].delay, "+2.00 ms");
    EXPECT_EQ (rows[1].delay, "+0.00 ms");
}

TEST_F (SweepPanelTest, AStartWhileAnAnalysisIsPendingIsIgnored)
{
    Cabin cabin;
    cabin.delay = 48;
    page->measureChannel ("fl_tw");
    cabin.run (*page);
    ASSERT_TRUE (page->isAnalysisPending());

    // Neither a new channel nor the loopback may take the finished recording.
    page->measureChannel ("fr_tw");
    page->loopbackButton.onClick();
    EXPECT_FALSE (page->isRunning());

    ASSERT_TRUE (UiTest::pumpUntil ([&] { return ! page->isAnalysisPending(); }, 5000));
    ASSERT_EQ (page->getResults().size(), 1u);
    EXPECT_NEAR (page->getResults().at ("fl_tw").delayMs, (block + 48) / 48.0f, 0.02f);
    EXPECT_FALSE (page->isLoopbackCalibrated());

    // The page gone before its posted analysis runs: nothing happens.
    page->measureChannel ("fr_tw");
    cabin.played.clear();
    cabin.run (*page);
    ASSERT_TRUE (page->isAnalysisPending());
    page.reset();
    UiTest::pump (100);
}

TEST_F (SweepPanelTest, ASequenceStartedWhileAnAnalysisIsPendingBeginsWithItsFirstChannel)
{
    page->setEnabledChannels ({ "fl_tw", "fr_tw" });
    page->cardMenuResult ("fl_tw", 101);
    page->cardMenuResult ("fr_tw", 101);

    Cabin cabin;
    cabin.delay = 48;
    page->measureChannel ("ce_tw");
    cabin.run (*page);
    ASSERT_TRUE (page->isAnalysisPending());
    page->getSequenceButton().onClick();

    std::vector<juce::String> measured;
    auto sweepOrEnd = [&] { return page->isRunning() || (page->getResults().count ("fr_tw") > 0 && ! page->isSequenceRunning()); };
    while (UiTest::pumpUntil (sweepOrEnd, 3000) && page->isRunning())
    {
        measured.push_back (page->getChannelCards().getMeasuringId());
        cabin.played.clear();
        cabin.run (*page);
    }
    EXPECT_EQ (measured, (std::vector<juce::String> { "fl_tw", "fr_tw" }));
    EXPECT_EQ (page->getResults().size(), 3u);
    EXPECT_FALSE (page->isSequenceRunning());
}

TEST_F (SweepPanelTest, AveragingTwoSweepsRaisesTheSnr)
{
    Cabin cabin;
    cabin.delay = 30;
    cabin.gain = 0.05f;
    cabin.noiseRms = 0.02f;
    measure ("fl_tw", cabin);
    const float single = page->getResults().at ("fl_tw").snrDb;

    page->averageChoice.setSelectedId (2, juce::sendNotificationSync);
    measure ("fr_tw", cabin);
    EXPECT_EQ (page->getStatusText(), u ("평균 측정 2 / 2"));
    EXPECT_EQ (page->getResults().count ("fr_tw"), 0u);

    // The second sweep starts 350 ms later.
    ASSERT_TRUE (UiTest::pumpUntil ([&] { return page->isRunning(); }, 3000));
    cabin.played.clear();
    cabin.run (*page);
    ASSERT_TRUE (UiTest::pumpUntil ([&] { return ! page->isAnalysisPending(); }, 5000));
    ASSERT_EQ (page->getResults().count ("fr_tw"), 1u);
    const auto& r = page->getResults().at ("fr_tw");
    EXPECT_NEAR (r.delayMs, (block + 30) / 48.0f, 0.02f);
    EXPECT_GT (r.snrDb, single + 1.5f);
    EXPECT_LT (r.snrDb, single + 4.5f);

    // The average of two sweeps reads the cabin's level (0.7 of full scale
    // times its gain; the noise adds a little).
    float averaged = 0.0f;
    const auto out = page->exportResults();
    ASSERT_EQ (out[1].id, "fr_tw");
    ASSERT_TRUE (out[1].bandLevel (averaged));
    EXPECT_NEAR (averaged, 20.0f * std::log10 (0.7f * cabin.gain), 0.5f);

    // Stopping while a repeat waits cancels it, and the page says it stopped.
    page->measureChannel ("ce_tw");
    cabin.played.clear();
    cabin.run (*page);
    ASSERT_TRUE (UiTest::pumpUntil ([&] { return ! page->isAnalysisPending(); }, 5000));
    ASSERT_EQ (page->getStatusText(), u ("평균 측정 2 / 2"));
    page->stopMeasurement();
    UiTest::pump (600);
    EXPECT_FALSE (page->isRunning());
    EXPECT_EQ (page->getStatusText(), u ("중지됨"));
}

TEST_F (SweepPanelTest, ASweepCutByADeviceRestartReadsAsStoppedOnceTheNoticeGoes)
{
    // The device restarts after the recording ended, before it was judged:
    // nothing is analysed and the page says the device restarted. Once the
    // device has been away and is back, the page reads as stopped, not as
    // still measuring the channel.
    Cabin cabin;
    page->measureChannel ("fl_tw");
    ASSERT_EQ (page->getStatusText(), u ("측정 중: FL Tweeter"));
    cabin.run (*page);
    ASSERT_TRUE (page->isAnalysisPending());
    page->audioDeviceAboutToStart (&device());
    ASSERT_TRUE (UiTest::pumpUntil ([&] { return ! page->isAnalysisPending(); }, 5000));
    EXPECT_EQ (page->getResults().count ("fl_tw"), 0u);
    EXPECT_EQ (page->getStatusText(), AudioEngine::restartedText());

    // The device goes (its manager tells, as it does for a real device that
    // stops) and comes back.
    engine.deviceManager.closeAudioDevice();
    engine.deviceManager.sendChangeMessage();
    UiTest::pump (50);
    ASSERT_TRUE (FakeAudioDeviceType::reopenIn (engine.deviceManager));
    ASSERT_TRUE (UiTest::pumpUntil ([&] { return page->getStatusText() != AudioEngine::restartedText(); }, 2000));
    EXPECT_EQ (page->getStatusText(), u ("중지됨"));
}

TEST_F (SweepPanelTest, WithoutInputTheSweepStopsAfterItsLengthAndTwoSeconds)
{
    Cabin cabin;
    cabin.delay = 48;
    measure ("fl_tw", cabin);
    ASSERT_EQ (page->getResults().size(), 1u);

    // Blocks without an input channel record nothing; stopped by hand, the
    // sweep says so.
    cabin.numInputs = 0;
    page->measureChannel ("fr_tw");
    cabin.run (*page, 400);
    EXPECT_TRUE (page->isRunning());
    page->stopMeasurement();
    EXPECT_EQ (page->getStatusText(), u ("중지됨"));

    // A capture that stops part way: 1.3 s of recording expected, so the run
    // ends 3.3 s after the last block (the page's timer looks twice a second).
    cabin.numInputs = 1;
    page->measureChannel ("fr_tw");
    cabin.played.clear();
    cabin.run (*page, 20);
    const auto lastBlock = juce::Time::getMillisecondCounterHiRes();
    ASSERT_TRUE (page->isRunning());
    ASSERT_TRUE (UiTest::pumpUntil ([&] { return ! page->isRunning(); }, 8000));
    const auto waited = juce::Time::getMillisecondCounterHiRes() - lastBlock;
    EXPECT_GE (waited, 3300.0);
    EXPECT_LT (waited, 5500.0);
    EXPECT_EQ (page->getStatusText(), u ("마이크 입력이 들어오지 않아 측정을 멈췄습니다 — 오디오 장치와 입력 연결을 확인하세요."));
    EXPECT_FALSE (page->isAnalysisPending());
    EXPECT_EQ (page->getResults().size(), 1u);
    EXPECT_TRUE (page->getChannelCards().getMeasuringId().isEmpty());
}

TEST_F (SweepPanelTest, AdviceTableAndReferenceChoice)
{
    page->setEnabledChannels ({ "A", "B", "C" });
    page->restoreResults ({ measurement ("A", 0.5f), measurement ("B", 1.2f), measurement ("C", 2.0f) });
    EXPECT_EQ (page->getAdviceText(), u ("A: DSP 지연 +1.50 ms 추가\nB: DSP 지연 +0.80 ms 추가\n(C: 가장 늦게 도착 — 지연 0 ms 그대로)"));
    EXPECT_EQ (row ("A")->relative, u ("기준"));
    EXPECT_EQ (row ("B")->relative, "+0.70ms");
    EXPECT_EQ (row ("C")->arrival, "2.00ms");

    // A chosen reference arriving later gives negative texts without "+".
    page->referenceChoice.setSelectedId (4, juce::sendNotificationSync);
    EXPECT_EQ (row ("A")->relative, "-1.50ms");
    EXPECT_EQ (row ("C")->relative, u ("기준"));
    EXPECT_EQ (SweepPanel::TableModel::cellText (*row ("A"), 3).second, 0xffff5d6cu);
    EXPECT_EQ (SweepPanel::TableModel::cellText (*row ("C"), 3).second, 0xff3ddc97u);

    // A single result is its own reference; no advice.
    page->restoreResults ({ measurement ("A", 0.5f) });
    EXPECT_EQ (row ("A")->relative, u ("기준"));
    EXPECT_TRUE (page->getAdviceText().isEmpty());
    EXPECT_EQ (page->referenceChoice.getNumItems(), 2);
    EXPECT_EQ (page->referenceChoice.getSelectedId(), 1);

    // SNR colours: 15.0 orange, 15.1 green, 5.0 red; polarity words and colours.
    SweepPanel::TableModel::Row r;
    for (auto [text, colour] : { std::pair<const char*, juce::uint32> { "15.0", 0xffff9f43 }, { "15.1", 0xff3ddc97 }, { "5.0", 0xffff5d6c } })
    {
        r.snr = text;
        EXPECT_EQ (SweepPanel::TableModel::cellText (r, 4).second, colour) << text;
    }
    r.polarityCertain = false;
    EXPECT_EQ (SweepPanel::TableModel::cellText (r, 5).second, 0xffff9f43u);
    EXPECT_TRUE (SweepPanel::TableModel::cellText (r, 9).first.isEmpty());
}

TEST_F (SweepPanelTest, ExchangeRoundTripAndMalformedRestore)
{
    EXPECT_TRUE (page->exportResults().empty());
    EXPECT_TRUE (page->getBaseline().empty());

    auto a = measurement ("fl_tw", 1.0f);
    a.polarityCertain = false;
    a.levelDb = -17.25f;   // b's is unknown (a result from an older file)
    a.correction = { true, 3.5f, true };
    a.newest = true;
    auto b = measurement ("zz_unknown", 2.0f);
    b.clipped = true;
    page->restoreResults ({ a, b });
    auto out = page->exportResults();
    ASSERT_EQ (out.size(), 2u);
    EXPECT_EQ (out[0].levelDb, -17.25f);
    EXPECT_FALSE (out[1].levelDb.has_value());
    EXPECT_EQ (out[0].name, "FL Tweeter");
    EXPECT_EQ (out[0].colour, 0xff5eead4u);
    EXPECT_FALSE (out[0].polarityCertain);
    EXPECT_EQ (out[0].magDb, a.magDb);   // never the smoothed display curve
    EXPECT_EQ (out[1].name, "zz_unknown");
    EXPECT_EQ (out[1].colour, 0xffffffffu);
    EXPECT_TRUE (out[1].polarityCertain);
    EXPECT_FLOAT_EQ (page->getResults().at ("fl_tw").peakMs, 5.0f);

    page->captureBaseline();
    ASSERT_EQ (page->getBaseline().size(), 1u);
    EXPECT_EQ (page->getBaseline()[0].levelDb, -17.25f);

    // A reader that asks for some of the lists gets those alone, and every
    // value; restoring measured nothing.
    auto values = [] (const ChannelMeasurement& m)
    {
        return std::make_tuple (m.id, m.name, m.colour, m.sampleRate, m.delayMs, m.snrDb, m.polarityPositive,
                                m.polarityCertain, m.clipped, m.correction.known, m.correction.latencyMs,
                                m.correction.loopback, m.levelDb, m.newest, m.switchedOff);
    };
    EXPECT_EQ (page->exportedCount(), 2);
    EXPECT_EQ (page->getMeasuredCount(), 0);
    for (int lists : { (int) SweepPanel::noLists, (int) SweepPanel::magnitude, SweepPanel::magnitude | SweepPanel::phase,
                       (int) SweepPanel::allLists })
    {
        SCOPED_TRACE (lists);
        const std::pair<std::vector<ChannelMeasurement>, std::vector<ChannelMeasurement>> sets[] = {
            { page->exportResults(), page->exportResults (lists) }, { page->getBaseline(), page->getBaseline (lists) },
        };
        for (auto& [whole, part] : sets)
        {
            ASSERT_EQ (part.size(), whole.size());
            for (size_t i = 0; i < whole.size(); ++i)
            {
                EXPECT_EQ (values (part[i]), values (whole[i]));
                EXPECT_EQ (part[i].ir, (lists & SweepPanel::impulse) != 0 ? whole[i].ir : std::vector<float>());
                EXPECT_EQ (part[i].magDb, (lists & SweepPanel::magnitude) != 0 ? whole[i].magDb : std::vector<float>());
                EXPECT_EQ (part[i].phaseDeg, (lists & SweepPanel::phase) != 0 ? whole[i].phaseDeg : std::vector<float>());
            }
        }
    }
    page->setBaseline ({ a, b, measurement ("fl_tw", 7.0f) });
    const auto baseline = page->getBaseline();
    ASSERT_EQ (baseline.size(), 2u);
    EXPECT_EQ (baseline[0].delayMs, 7.0f);
    EXPECT_TRUE (baseline[1].clipped);

    // Malformed: empty vectors, rates of 0 and NaN, a NaN delay, duplicate ids.
    auto empty = measurement ("e", 1.0f);
    empty.ir.clear();
    empty.magDb.clear();
    auto zeroRate = measurement ("r0", 3.0f, 0.0);
    auto nanRate = measurement ("rn", 4.0f, std::nan (""));
    auto nanDelay = measurement ("nd", std::nanf (""));
    nanDelay.levelDb = std::nanf ("");
    page->restoreResults ({ empty, zeroRate, nanRate, nanDelay, measurement ("r0", 9.0f) });

    const auto& results = page->getResults();
    ASSERT_EQ (results.size(), 4u);
    EXPECT_EQ (results.at ("e").peakMs, 0.0f);
    EXPECT_EQ (results.at ("r0").delayMs, 9.0f);
    EXPECT_EQ (results.at ("rn").sampleRate, 48000.0);
    EXPECT_FLOAT_EQ (results.at ("rn").peakMs, 5.0f);
    EXPECT_EQ (results.at ("nd").delayMs, 0.0f);
    EXPECT_FALSE (results.at ("nd").levelDb.has_value());
    out = page->exportResults();
    EXPECT_EQ (out.size(), 3u);   // "e" has no curves
    for (auto& m : out)
        EXPECT_EQ (m.sampleRate, 48000.0);

    for (auto* chart : { &page->getImpulseChart(), &page->getMagnitudeChart(), &page->getPhaseChart() })
        for (auto& [id, t] : chart->getTraces())
        {
            for (auto x : t.x) ASSERT_TRUE (std::isfinite (x)) << id;
            for (auto y : t.y) ASSERT_TRUE (std::isfinite (y)) << id;
        }
    for (auto& r : page->getTableModel().rows)
        EXPECT_FALSE (r.arrival.containsIgnoreCase ("nan") || r.relative.containsIgnoreCase ("nan")) << r.id;
    EXPECT_FALSE (page->getAdviceText().containsIgnoreCase ("nan"));

    page->restoreResults ({});
    EXPECT_TRUE (page->getResults().empty());
    EXPECT_EQ (page->getBaseline().size(), 2u);

    // A baseline from a file is cleaned the same way: a number beyond float
    // range (read as infinity) is no arrival.
    auto far = measurement ("fl_tw", std::numeric_limits<float>::infinity());
    far.snrDb = std::nanf ("");
    far.levelDb = -std::numeric_limits<float>::infinity();
    page->setBaseline ({ far, zeroRate });
    const auto cleanedBaseline = page->getBaseline();
    ASSERT_EQ (cleanedBaseline.size(), 2u);
    EXPECT_EQ (cleanedBaseline[0].delayMs, 0.0f);
    EXPECT_FALSE (cleanedBaseline[0].levelDb.has_value());
    EXPECT_EQ (cleanedBaseline[0].snrDb, 0.0f);
    EXPECT_EQ (cleanedBaseline[1].sampleRate, 48000.0);
}

TEST_F (SweepPanelTest, ControlsAndDisplayCurves)
{
    struct OutputCase { int item, index; };
    for (auto c : { OutputCase { 1, -1 }, { 2, 0 }, { 9, 7 } })
    {
        page->outputChoice.setSelectedId (c.item, juce::sendNotificationSync);
        EXPECT_EQ (page->outputIndex.load(), c.index) << c.item;
        EXPECT_EQ (page->outputFor ("fl_tw"), c.index);
    }
    EXPECT_EQ (SweepPanel::sweepFrequencyText (0.0f), u ("준비"));
    EXPECT_EQ (SweepPanel::sweepFrequencyText (0.5f), "632 Hz");
    EXPECT_EQ (SweepPanel::sweepFrequencyText (1.0f), "20.0 kHz");

    page->smoothingChoice.setSelectedId (6, juce::sendNotificationSync);
    EXPECT_EQ (page->smoothingFraction, 0.0f);
    page->restoreResults ({ measurement ("A", 0.5f) });
    EXPECT_EQ (page->getResults().at ("A").displayMagDb, page->getResults().at ("A").magDb);
    EXPECT_EQ (page->getResults().at ("A").displayPhaseDeg, page->getResults().at ("A").phaseDeg);
    page->smoothingChoice.setSelectedId (5, juce::sendNotificationSync);
    EXPECT_EQ (page->smoothingFraction, 1.0f);

    // 1/6 octave leaves a bin alone while int(i·2^-1/12) == int(i·2^1/12).
    std::vector<float> dB (64);
    for (size_t k = 0; k < dB.size(); ++k)
        dB[k] = (float) ((k * 37) % 11);
    auto smoothed = dB;
    SweepPanel::smoothMagnitude (smoothed, 1.0f / 6.0f);
    for (int i = 1; i < 64; ++i)
    {
        if ((int) (i * std::pow (2.0, -1.0 / 12.0)) == (int) (i * std::pow (2.0, 1.0 / 12.0)))
        {
            EXPECT_EQ (smoothed[(size_t) i], dB[(size_t) i]) << i;
        }
    }
    EXPECT_NE (smoothed[40], dB[40]);
    EXPECT_EQ (smoothed[0], smoothed[1]);

    // Raw phase mode puts the peak's 5 ms back: its rotation of -360·f·0.005 degrees.
    page->phaseModeChoice.setSelectedId (2, juce::sendNotificationSync);
    const auto& r = page->getResults().at ("A");
    const double binHz = 24000.0 / 1024.0;
    for (size_t k : { 3u, 50u, 400u })
    {
        const double expected = std::remainder ((double) r.phaseDeg[k] - 360.0 * k * binHz * 0.005, 360.0);
        EXPECT_NEAR (std::remainder (r.displayPhaseDeg[k] - expected, 360.0), 0.0, 0.05) << k;
    }

    // "자동" takes the smallest delay; reset empties results but keeps nothing else.
    page->restoreResults ({ measurement ("A", 0.53f), measurement ("B", 1.2f) });
    page->offsetAutoButton.onClick();
    EXPECT_NEAR (page->offsetSlider.getValue(), 0.5, 1e-9);
    page->resetButton.onClick();
    EXPECT_TRUE (page->getResults().empty());
    EXPECT_TRUE (page->getBaseline().empty());
    EXPECT_EQ (page->referenceChoice.getNumItems(), 1);
    EXPECT_TRUE (page->getTableModel().rows.empty());
}

// The display curves of many long measurements are made on the page's curve
// thread one after the other, and each is drawn when it comes in; results
// restored anew, reset or measured again meanwhile are never drawn over with
// a curve made from what they replaced.
TEST_F (SweepPanelTest, TheCurvesOfALargeRestoreAreMadeOffTheMessageThread)
{
    auto longSweep = [] (const juce::String& id, float delayMs)
    {
        auto m = measurement (id, delayMs, 96000.0);
        m.magDb.resize (524289);
        m.phaseDeg.resize (524289);
        for (size_t k = 0; k < m.magDb.size(); ++k)
        {
            m.magDb[k] = (float) (-3.0 * std::log2 (1.0 + (double) k / 400.0) + 2.0 * std::sin ((double) k));
            m.phaseDeg[k] = (float) std::remainder (-0.7 * (double) k, 360.0);
        }
        return m;
    };
    const std::vector<ChannelMeasurement> large { longSweep ("fl_tw", 1.0f), longSweep ("fr_tw", 2.0f) };
    auto tracesOf = [this] (SweepChart& chart)
    {
        std::set<juce::String> ids;
        for (auto& [id, t] : chart.getTraces())
            ids.insert (id);
        return ids;
    };
    auto drawn = [this] { return UiTest::pumpUntil ([this] { return ! page->hasPendingCurves(); }, 20000); };

    // The hand-over itself makes none.
    page->restoreResults (large);
    EXPECT_TRUE (page->hasPendingCurves());
    for (auto& [id, r] : page->getResults())
    {
        EXPECT_TRUE (r.displayMagDb.empty()) << id;
        EXPECT_TRUE (r.displayPhaseDeg.empty()) << id;
    }
    ASSERT_TRUE (drawn());
    SweepTest::expectCurvesOfCurrentSetting (*page);
    for (auto& [id, r] : page->getResults())
    {
        EXPECT_EQ (page->getMagnitudeChart().getTraces().at (id).y.size(), 524288u) << id;
        EXPECT_EQ (page->getPhaseChart().getTraces().at (id).y.size(), 524288u) << id;
    }

    // Restored anew, or reset, while the first curves are made.
    page->restoreResults (large);
    page->restoreResults ({ measurement ("ce_tw", 3.0f) });
    ASSERT_TRUE (drawn());
    UiTest::pump (300);
    const std::set<juce::String> centre { "ce_tw" };
    EXPECT_EQ (tracesOf (page->getMagnitudeChart()), centre);
    EXPECT_EQ (tracesOf (page->getPhaseChart()), centre);
    EXPECT_EQ (page->getResults().at ("ce_tw").displayMagDb.size(), 1025u);

    page->restoreResults (large);
    page->resetButton.onClick();
    UiTest::pump (300);
    EXPECT_FALSE (page->hasPendingCurves());
    EXPECT_TRUE (page->getMagnitudeChart().getTraces().empty());

    // A channel measured while its restored curves wait keeps the measured
    // curves; the other channel's restored ones are still drawn.
    page->restoreResults (large);
    Cabin cabin;
    measure ("fl_tw", cabin);
    ASSERT_TRUE (drawn());
    UiTest::pump (300);
    const auto& measured = page->getResults().at ("fl_tw");
    EXPECT_NE (measured.magDb.size(), 524289u);
    EXPECT_EQ (measured.displayMagDb.size(), measured.magDb.size());
    EXPECT_EQ (page->getMagnitudeChart().getTraces().at ("fl_tw").y.size() + 1, measured.magDb.size());
    EXPECT_EQ (page->getResults().at ("fr_tw").displayPhaseDeg.size(), 524289u);
    EXPECT_EQ (page->getPhaseChart().getTraces().at ("fr_tw").y.size(), 524288u);
}

TEST (SweepChartTest, ViewLimitsAndTimeFit)
{
    SweepChart chart;
    chart.setSize (600, 300);
    chart.showTimeRange (3.0f, 9.0f);
    EXPECT_EQ (chart.getView(), juce::Rectangle<float> (-5.0f, -1.2f, 85.0f, 2.4f));
    chart.showTimeRange (85.0f, 95.0f);
    EXPECT_FLOAT_EQ (chart.getView().getX(), 42.5f);
    EXPECT_FLOAT_EQ (chart.getView().getRight(), 137.5f);

    for (int i = 0; i < 60; ++i)
        chart.zoomX (0.8f);
    EXPECT_NEAR (chart.getView().getWidth(), 2.0f, 1e-4f);

    chart.setMode (SweepChart::frequencyMode);
    for (int i = 0; i < 80; ++i)
        chart.zoomX (0.8f);
    EXPECT_GE (chart.getView().getRight(), 1.05f * chart.getView().getX() - 1e-3f);
    for (int i = 0; i < 80; ++i)
        chart.zoomX (1.25f);
    EXPECT_GE (chart.getView().getX(), 10.0f);
    EXPECT_LE (chart.getView().getRight(), 25000.0f);

    // Dragged up until the bottom passes 0 dB: it is shifted back to start at 0.
    chart.resetView();
    chart.mouseDown (ChartTest::mouseAt (chart, 300, 100));
    chart.mouseDrag (ChartTest::mouseAt (chart, 300, 400, {}, { 300, 100 }));
    chart.mouseUp (ChartTest::mouseAt (chart, 300, 400));
    EXPECT_FLOAT_EQ (chart.getView().getY(), 0.0f);
    EXPECT_GT (chart.getView().getHeight(), 5.0f);
    EXPECT_LE (chart.getView().getBottom(), 40.0f);

    // The wheel changes x only; a double click restores the default view.
    const auto before = chart.getView();
    chart.mouseWheelMove (ChartTest::mouseAt (chart, 200, 100), ChartTest::wheel (1.0f));
    EXPECT_EQ (chart.getView().getY(), before.getY());
    EXPECT_LT (chart.getView().getWidth(), before.getWidth());
    chart.mouseDoubleClick (ChartTest::mouseAt (chart, 200, 100));
    EXPECT_EQ (chart.getView(), juce::Rectangle<float> (20.0f, -40.0f, 19980.0f, 60.0f));
}

// A trace of far more points than the plot has pixels (a session's curve of
// half a million bins) is drawn a column at a time, a paint's work following
// the pixels rather than the points: the line lies where its values are at
// every zoom, a phase wrapping round is no stroke across the plot, and values
// that are no number leave a gap only.
TEST (SweepChartTest, ADenseTraceIsDrawnWhereItsValuesAre)
{
    SweepChart chart;
    chart.setSize (640, 320);
    chart.setMode (SweepChart::phaseMode);

    // A phase falling through 360 degrees every 1000 Hz, wrapping at each kHz.
    auto phaseAt = [] (double hz) { return (float) (180.0 - std::fmod (hz, 1000.0) * 0.36); };
    SweepChart::Trace t;
    t.colour = 0xffff00ff;
    for (int i = 1; i <= 240000; ++i)
    {
        const double hz = i * 0.1;
        t.x.push_back ((float) hz);
        t.y.push_back (i % 50000 == 0 ? std::nanf ("") : phaseAt (hz));
    }
    chart.setTrace ("a", std::move (t));

    const auto plot = chart.plotArea().toFloat();
    auto lineNear = [&] (const juce::Image& image, double hz, float degrees)
    {
        const int x = (int) std::floor (chart.xToScreen ((float) hz, plot));
        const int y = juce::roundToInt (chart.yToScreen (degrees, plot));
        return ChartTest::countPixels (image, [] (juce::Colour c) { return ChartTest::near (c, juce::Colour (0xffff00ff), 60); },
                                       { x, y - 3, 1, 7 }) > 0;
    };

    for (auto view : { juce::Range<float> (20.0f, 20000.0f), juce::Range<float> (1200.0f, 3800.0f) })
    {
        SCOPED_TRACE (view.getStart());
        chart.setView (view.getStart(), view.getEnd(), -180.0f, 180.0f);
        juce::Image image (juce::Image::ARGB, chart.getWidth(), chart.getHeight(), true, juce::SoftwareImageType());
        ChartTest::CountingRenderer renderer (image);
        {
            juce::Graphics g (renderer);
            chart.paintEntireComponent (g, false);
        }
        // Ten elements a column at most (a stroke through every point puts
        // hundreds of thousands in).
        EXPECT_LT (renderer.elements, (size_t) (10.0f * plot.getWidth()));
        for (double hz : { 250.0, 1250.0, 1500.0, 2750.0, 3400.0, 7300.0, 15500.0 })
        {
            if (view.contains ((float) hz))
            {
                EXPECT_TRUE (lineNear (image, hz, phaseAt (hz))) << hz;
            }
        }

        // Where it wraps (2 kHz, 3 kHz) nothing crosses the middle.
        for (double hz : { 2000.0, 3000.0 })
            EXPECT_FALSE (lineNear (image, hz, 0.0f)) << hz;
    }
}

TEST (SweepChartTest, WrappedPhaseCurvesAreNotFilledSpanBySpanOnTheWindow)
{
    // The window's context, counting its fills.
    struct Fills : ChartTest::CountingRenderer
    {
        using ChartTest::CountingRenderer::CountingRenderer;
        void fillRect (const juce::Rectangle<int>& r, bool replace) override { ++fills; CountingRenderer::fillRect (r, replace); }
        void fillRect (const juce::Rectangle<float>& r) override { ++fills; CountingRenderer::fillRect (r); }
        size_t fills = 0;
    };

    SweepChart chart;
    chart.setSize (870, 197);
    chart.setMode (SweepChart::phaseMode);

    // Eight channels of a session's length in "위상: 원본": the delay turns
    // the phase round hundreds of times, each wrap a piece of its own.
    for (int c = 0; c < 8; ++c)
    {
        SweepChart::Trace t;
        t.colour = juce::Colour::fromHSV ((float) c / 8.0f, 0.8f, 0.9f, 1.0f).getARGB();
        for (int i = 1; i <= 131072; ++i)
        {
            const double hz = i * 24000.0 / 131072.0;
            t.x.push_back ((float) hz);
            t.y.push_back ((float) std::remainder (-360.0 * hz * (0.002 + 0.0003 * c) + 15.0 * std::sin (i * 0.7), 360.0));
        }
        chart.setTrace ("c" + juce::String (c), std::move (t));
    }

    const auto plot = chart.plotArea();
    auto paintOnce = [&]
    {
        juce::Image image (juce::Image::ARGB, chart.getWidth(), chart.getHeight(), true, juce::SoftwareImageType());
        Fills window (image);
        {
            juce::Graphics g (window);
            chart.paintEntireComponent (g, false);
        }
        return std::make_pair (window.fills, image);
    };

    // The grid, the frame and the labels; the traces are drawn once as a
    // picture (filling each wrap's columns on the window took it 80-140 ms
    // a paint with 27 channels).
    for (int paint = 0; paint < 2; ++paint)
    {
        auto [fills, image] = paintOnce();
        EXPECT_LT (fills, (size_t) 100) << paint;

        // The last channel, drawn over the others, spans the plot; each of
        // the others shows.
        const auto top = ChartTest::columnsWith (image, juce::Colour::fromHSV (7.0f / 8.0f, 0.8f, 0.9f, 1.0f), 20, plot);
        EXPECT_LE (top.getStart(), plot.getX() + 4);
        EXPECT_GE (top.getEnd(), plot.getRight() - 4);
        for (int c = 0; c < 7; ++c)
            EXPECT_FALSE (ChartTest::columnsWith (image, juce::Colour::fromHSV ((float) c / 8.0f, 0.8f, 0.9f, 1.0f), 20, plot).isEmpty()) << c;
    }
}

TEST (SweepChartTest, APlotWithoutSizeIgnoresDragAndWheel)
{
    for (auto size : { juce::Point<int> (48, 200), juce::Point<int> (300, 22), juce::Point<int> (0, 0) })
    {
        SweepChart chart;
        chart.setMode (SweepChart::timeMode);
        chart.setSize (size.x, size.y);
        const auto before = chart.getView();
        chart.mouseDown (ChartTest::mouseAt (chart, 10, 10));
        chart.mouseDrag (ChartTest::mouseAt (chart, 40, 30, {}, { 10, 10 }));
        chart.mouseWheelMove (ChartTest::mouseAt (chart, 10, 10), ChartTest::wheel (1.0f));
        EXPECT_EQ (chart.getView(), before) << size.x << "x" << size.y;

        juce::Image image (juce::Image::ARGB, std::max (size.x, 1), std::max (size.y, 1), true);
        juce::Graphics g (image);
        chart.paint (g);
    }
}

TEST_F (SweepPanelTest, ViewsRenderWithRestoredResults)
{
    auto tweeter = measurement ("fl_tw", 1.10f);
    auto mid = measurement ("fl_mw", 2.35f);
    mid.polarityPositive = false;
    auto sub = measurement ("sub_l", 6.80f);
    sub.polarityCertain = false;
    sub.snrDb = 12.0f;
    auto loud = measurement ("fr_tw", 1.45f);
    loud.clipped = true;
    for (auto* m : { &mid, &sub, &loud })
        for (size_t k = 0; k < m->magDb.size(); ++k)
            m->magDb[k] += (float) (4.0 * std::sin ((double) k / (m == &sub ? 30.0 : 90.0)));
    mid.ir[240] = -1.0f;
    page->restoreResults ({ tweeter, mid, sub, loud });

    for (int v : { 2, 3, 4 })
    {
        page->setView (v);
        writePng (*page, "sweep_view" + juce::String (v) + ".png");
    }
    page->setView (4);
    EXPECT_EQ (page->getAdviceText().upToFirstOccurrenceOf (":", false, false), "FL Midwoofer");

    // Numbers and progress texts are drawn in the monospaced face, which must have Hangul.
    const juce::Font mono (juce::Font::getDefaultMonospacedFontName(), 12.0f, juce::Font::plain);
    for (auto c : u ("재측정 준비 632 Hz 20.0 kHz -5.0"))
        EXPECT_TRUE (Fonts::canDraw (mono, c)) << "U+" << juce::String::toHexString ((int) c);
}

//==============================================================================
// Result views, gauges, the all-channel sequence and the card menu

namespace
{
struct MenuItem
{
    juce::String text;
    bool enabled = false, ticked = false;
};

std::map<int, MenuItem> itemsOf (const juce::PopupMenu& menu)
{
    std::map<int, MenuItem> items;
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
    {
        auto& item = it.getItem();
        items[item.subMenu != nullptr ? -1 : item.itemID] = { item.text, item.isEnabled, item.isTicked };
    }
    return items;
}

ChannelMeasurement restored (const juce::String& id, float delayMs, bool positive = true, bool certain = true,
                             bool clipped = false, float snr = 40.0f)
{
    auto m = measurement (id, delayMs);
    m.polarityPositive = positive;
    m.polarityCertain = certain;
    m.clipped = clipped;
    m.snrDb = snr;
    return m;
}
} // namespace

TEST_F (SweepPanelTest, ViewsShowEveryEnabledChannelInCatalogueOrder)
{
    page->setEnabledChannels ({ "fr_tw", "fl_tw", "ce_tw", "sub_l", "fl_mw", "not_in_catalogue" });
    page->restoreResults ({ restored ("fl_tw", 2.0f), restored ("fr_tw", 5.0f, false, true, false, 12.5f),
                            restored ("ce_tw", 3.0f, false, false, false, 13.5f), restored ("sub_l", 4.0f, true, true, true),
                            restored ("fr_mw", 9.0f) });   // fr_mw is switched off: its later arrival does not count
    page->cardMenuResult ("fr_tw", 103);

    // Catalogue order: fl_tw, fl_mw, ce_tw, fr_tw, sub_l.
    const auto& cards = page->getChannelCards().getCards();
    ASSERT_EQ (cards.size(), 5u);
    struct Expect { const char* id; int state; const char* value; const char* detail; const char* output; };
    const Expect expected[] { { "fl_tw", 2, "+3.00 ms", "SNR 40 dB", "" }, { "fl_mw", 0, "- ms", "누르면 측정", "" },
                              { "ce_tw", 4, "+2.00 ms", "SNR 14 dB", "" }, { "fr_tw", 3, "+0.00 ms", "SNR 12 dB", "Out 3" },
                              { "sub_l", 5, "재측정", "SNR 40 dB", "" } };
    for (size_t i = 0; i < 5; ++i)
    {
        EXPECT_EQ (cards[i].id, expected[i].id);
        EXPECT_EQ (cards[i].state, expected[i].state) << expected[i].id;
        EXPECT_EQ (cards[i].valueText, u (expected[i].value)) << expected[i].id;
        EXPECT_EQ (cards[i].detailText, u (expected[i].detail)) << expected[i].id;
        EXPECT_EQ (cards[i].outputText, expected[i].output) << expected[i].id;
        EXPECT_TRUE (cards[i].distanceText.isEmpty());
    }

    const auto& speakers = page->getCarPlan().getSpeakers();
    ASSERT_EQ (speakers.size(), 5u);
    EXPECT_EQ (speakers[0].label, "TW L");
    EXPECT_EQ (speakers[0].valueText, "+3.00");
    EXPECT_EQ (speakers[1].state, 0);
    EXPECT_EQ (speakers[2].label, "TW C");
    EXPECT_EQ (speakers[2].state, 4);
    EXPECT_EQ (speakers[3].state, 3);
    EXPECT_EQ (speakers[4].label, "SUB L");
    EXPECT_EQ (speakers[4].state, 4);
    EXPECT_TRUE (speakers[4].valueText.isEmpty());

    const auto& lanes = page->getIRLanes().getLanes();
    ASSERT_EQ (lanes.size(), 5u);
    EXPECT_EQ (lanes[0].peakIndex, 240);
    EXPECT_FLOAT_EQ (lanes[0].delayToAddMs, 3.0f);
    EXPECT_FALSE (lanes[1].hasResult);
    EXPECT_TRUE (lanes[1].ir.empty());
    EXPECT_TRUE (lanes[2].uncertain);
    EXPECT_FALSE (lanes[2].inverted);   // not judged, so not reversed either
    EXPECT_TRUE (lanes[3].inverted);
    EXPECT_TRUE (lanes[4].clipped);

    const auto& rows = page->getDspCard().getRows();
    ASSERT_EQ (rows.size(), 4u);
    struct Row { const char* channel; const char* polarity; const char* delay; bool attention; };
    const Row rowsExpected[] { { "FL Tweeter", "정상", "+3.00 ms", false }, { "Ctr Tweeter", "판정 불가", "+2.00 ms", true },
                               { "FR Tweeter", "극성 반전", "+0.00 ms", true }, { "Sub Left", "정상", "재측정 필요", true } };
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ (rows[i].channel, rowsExpected[i].channel);
        EXPECT_EQ (rows[i].polarity, u (rowsExpected[i].polarity));
        EXPECT_EQ (rows[i].delay, u (rowsExpected[i].delay));
        EXPECT_EQ (rows[i].attention, rowsExpected[i].attention);
    }

    // The reference offset moves the lanes' arrivals, not the delays to add.
    page->offsetSlider.setValue (1.5, juce::sendNotificationSync);
    page->refreshViews();
    EXPECT_FLOAT_EQ (page->getIRLanes().getLanes()[0].arrivalMs, 0.5f);
    EXPECT_FLOAT_EQ (page->getIRLanes().getLanes()[0].delayToAddMs, 3.0f);

    // Hiding through the menu: the card's text dims, the lane says so.
    page->cardMenuResult ("fl_tw", 2);
    EXPECT_FALSE (page->getResults().at ("fl_tw").shown);
    EXPECT_TRUE (page->getChannelCards().getCards()[0].hidden);
    EXPECT_TRUE (page->getIRLanes().getLanes()[0].hidden);
    page->cardMenuResult ("fl_tw", 2);
    EXPECT_TRUE (page->getResults().at ("fl_tw").shown);

    // Nothing enabled: every list empty.
    page->setEnabledChannels ({});
    EXPECT_TRUE (page->getChannelCards().getCards().empty());
    EXPECT_TRUE (page->getIRLanes().getLanes().empty());
    EXPECT_TRUE (page->getCarPlan().getSpeakers().empty());
    EXPECT_TRUE (page->getDspCard().getRows().empty());
}

TEST_F (SweepPanelTest, GaugesFollowTheSelectedChannel)
{
    page->restoreResults ({ restored ("fl_tw", 2.0f, true, true, false, 12.5f), restored ("fr_tw", 3.0f, true, false, false, 13.5f),
                            restored ("sub_l", 4.0f, true, true, true, 60.0f), restored ("ce_tw", 1.0f, true, true, false, 4.0f) });
    auto& snr = page->getSnrGauge();
    auto& sharp = page->getSharpnessGauge();
    EXPECT_EQ (snr.text, "-");

    struct Case { const char* id; const char* snrText; juce::uint32 snrColour; float snrValue; const char* sharpText; juce::uint32 sharpColour; };
    for (auto c : { Case { "fl_tw", "12 dB", 0xffff9f43, 0.25f, "100%", 0xff3ddc97 },   // 12.5 rounds to the even 12
                    Case { "fr_tw", "14 dB", 0xffff9f43, 0.27f, "0%", 0xffff5d6c },
                    Case { "ce_tw", "4 dB", 0xffff5d6c, 0.08f, "100%", 0xff3ddc97 },
                    Case { "sub_l", "과부하", 0xffff5d6c, 1.0f, "100%", 0xff3ddc97 } })
    {
        page->getCarPlan().onSpeakerClick (c.id);   // selects, then starts a sweep that waits for a device
        page->stopActivity();
        EXPECT_EQ (page->getSelectedChannelId(), c.id);
        EXPECT_EQ (snr.text, u (c.snrText)) << c.id;
        EXPECT_EQ (snr.colour, c.snrColour) << c.id;
        EXPECT_NEAR (snr.value.target, c.snrValue, 1e-6f) << c.id;
        EXPECT_EQ (sharp.text, c.sharpText) << c.id;
        EXPECT_EQ (sharp.colour, c.sharpColour) << c.id;
    }

    // The selected result disappears: the selection and the gauges go.
    page->restoreResults ({ restored ("fl_tw", 2.0f) });
    EXPECT_TRUE (page->getSelectedChannelId().isEmpty());
    EXPECT_EQ (snr.text, "-");
    EXPECT_EQ (sharp.text, "-");
}

// Results corrected with a loopback calibration carry it out (into a session
// file) and back in: a page that loads them says which calibration their
// delays were corrected with, not "루프백 미보정", until a sweep of its own is
// corrected otherwise or the results go.
TEST_F (SweepPanelTest, ResultsOfALoopbackCalibratedSessionShowTheirCalibration)
{
    const auto uncalibrated = u ("루프백 미보정 · 드라이버가 알려준 지연으로 보정 중");
    page->setEnabledChannels ({ "fl_tw", "fl_wf" });
    Cabin cabin;
    page->loopbackButton.onClick();
    cabin.run (*page);
    ASSERT_TRUE (UiTest::pumpUntil ([&] { return ! page->isAnalysisPending(); }, 5000));
    ASSERT_TRUE (page->isLoopbackCalibrated());
    const auto calibrated = u ("루프백 보정됨 · ") + juce::String (page->getLoopbackLatencyMs(), 3) + u (" ms (불러온 세션)");
    cabin.delay = 240;
    measure ("fl_tw", cabin);
    cabin.delay = 168;
    measure ("fl_wf", cabin);
    const auto saved = page->exportResults();
    ASSERT_EQ (saved.size(), 2u);
    for (const auto& m : saved)
        EXPECT_TRUE (m.correction.known && m.correction.loopback) << m.id;

    // A page of a new run, which has not calibrated, loads them.
    page.reset();
    page = std::make_unique<SweepPanel> (engine);
    page->setSize (1296, 682);
    page->lengthChoice.setSelectedId (1, juce::sendNotificationSync);
    page->setEnabledChannels ({ "fl_tw", "fl_wf" });
    EXPECT_EQ (page->getLoopbackText(), uncalibrated);
    page->restoreResults (saved);
    EXPECT_EQ (page->getLoopbackText(), calibrated);
    EXPECT_FALSE (page->isLoopbackCalibrated());

    // A sweep here is corrected with the driver's figure and is the newest.
    cabin.delay = 240;
    measure ("fl_tw", cabin);
    EXPECT_EQ (page->getLoopbackText(), uncalibrated);

    page->restoreResults (saved);
    EXPECT_EQ (page->getLoopbackText(), calibrated);
    page->resetButton.onClick();
    EXPECT_EQ (page->getLoopbackText(), uncalibrated);

    // Results corrected with the driver's figure (and files without the mark).
    auto driver = saved;
    for (auto& m : driver)
        m.correction.loopback = false;
    page->restoreResults (driver);
    EXPECT_EQ (page->getLoopbackText(), uncalibrated);
}

TEST_F (SweepPanelTest, DelaysCompareOnlyWhenCorrectedWithTheSameLatency)
{
    auto card = [&] (const juce::String& id)
    {
        for (auto& c : page->getChannelCards().getCards())
            if (c.id == id)
                return c;
        return ChannelCards::Card();
    };
    page->setEnabledChannels ({ "fl_tw", "fl_wf", "fl_mw" });

    // Tweeter 5 ms, woofer 3.5 ms; measured before the calibration, both
    // carry the one period of loop the driver's figure (0 here) leaves in.
    Cabin cabin;
    cabin.delay = 240;
    measure ("fl_tw", cabin);
    cabin.delay = 168;
    measure ("fl_wf", cabin);
    EXPECT_TRUE (card ("fl_tw").distanceText.isEmpty());

    cabin.delay = 0;
    page->loopbackButton.onClick();
    cabin.played.clear();
    cabin.run (*page);
    ASSERT_TRUE (UiTest::pumpUntil ([&] { return ! page->isAnalysisPending(); }, 5000));
    ASSERT_TRUE (page->isLoopbackCalibrated());

    // The calibration re-corrects what this device measured: the woofer,
    // measured again, needs 1.50 ms, not the loop's 10.67 ms on top.
    EXPECT_NEAR (page->getResults().at ("fl_tw").delayMs, 5.0f, 0.02f);
    cabin.delay = 168;
    measure ("fl_wf", cabin);
    EXPECT_NEAR (page->getResults().at ("fl_wf").delayMs, 3.5f, 0.02f);
    EXPECT_EQ (card ("fl_wf").valueText, "+1.50 ms");
    EXPECT_EQ (page->getAdviceText(), u ("FL Woofer: DSP 지연 +1.50 ms 추가\n(FL Tweeter: 가장 늦게 도착 — 지연 0 ms 그대로)"));
    EXPECT_EQ (card ("fl_tw").distanceText, u ("≈") + juce::String (page->getResults().at ("fl_tw").delayMs * 0.343, 2) + " m");
    cabin.delay = 480;   // 10 ms
    measure ("fl_mw", cabin);
    EXPECT_EQ (card ("fl_mw").distanceText, u ("≈3.43 m"));

    // Results read back keep their correction, but never show a distance.
    auto kept = page->exportResults();
    ASSERT_EQ (kept.size(), 3u);
    for (auto& m : kept)
        EXPECT_TRUE (m.correction.known && std::abs (m.correction.latencyMs - 32.0f / 3.0f) < 0.001f) << m.id;
    page->restoreResults (kept);
    for (auto& c : page->getChannelCards().getCards())
        EXPECT_TRUE (c.distanceText.isEmpty()) << c.id;
    cabin.delay = 240;
    measure ("fl_tw", cabin);
    EXPECT_EQ (card ("fl_wf").valueText, "+6.50 ms");

    // Results whose correction is unknown (an older file) never mix with a
    // new one: marked for a new sweep and left out of the delays.
    ASSERT_EQ (kept[0].id, "fl_mw");
    ASSERT_EQ (kept[1].id, "fl_tw");
    kept[0].correction = {};
    kept[1].correction = {};
    page->restoreResults (kept);
    EXPECT_EQ (card ("fl_tw").valueText, "+5.00 ms");   // among themselves they still compare
    EXPECT_EQ (card ("fl_wf").valueText, u ("재측정"));
    cabin.delay = 168;
    measure ("fl_wf", cabin);
    for (auto* id : { "fl_mw", "fl_tw" })
    {
        EXPECT_EQ (card (id).valueText, u ("재측정")) << id;
        EXPECT_EQ (card (id).detailText, u ("지연 보정 다름")) << id;
        EXPECT_EQ (row (id)->relative, u ("재측정")) << id;
    }
    EXPECT_EQ (card ("fl_wf").valueText, "+0.00 ms");
    EXPECT_EQ (row ("fl_wf")->relative, u ("기준"));
    for (auto& l : page->getIRLanes().getLanes())
        EXPECT_EQ (l.stale, l.id != "fl_wf") << l.id;
    EXPECT_TRUE (page->getAdviceText().isEmpty());
    for (auto& r : page->getDspCard().getRows())
    {
        EXPECT_EQ (r.delay, r.channel == "FL Woofer" ? juce::String ("+0.00 ms") : u ("재측정 필요")) << r.channel;
        EXPECT_EQ (r.attention, r.channel != "FL Woofer") << r.channel;
    }

    // The export carries the page's choice, so reports and the assistant
    // leave out the same two; so does the page after a restore.
    auto exported = page->exportResults();
    auto toAdd = delaysToAdd (exported);
    ASSERT_EQ (exported.size(), 3u);
    for (size_t i = 0; i < exported.size(); ++i)
    {
        EXPECT_EQ (exported[i].newest, exported[i].id == "fl_wf") << exported[i].id;
        EXPECT_EQ (toAdd[i].hasValue(), exported[i].id == "fl_wf") << exported[i].id;
    }
    page->restoreResults (exported);
    EXPECT_EQ (card ("fl_wf").valueText, "+0.00 ms");
    EXPECT_EQ (card ("fl_tw").valueText, u ("재측정"));

    // 20 ms and more: no distance.
    cabin.delay = 1000;
    measure ("fl_mw", cabin);
    EXPECT_TRUE (card ("fl_mw").distanceText.isEmpty());
}

TEST_F (SweepPanelTest, ASwitchedOffChannelTakesNoPartInAnyonesDelays)
{
    auto texts = [] (const auto& list, auto field)
    {
        juce::StringArray out;
        for (auto& item : list)
            out.add (item.*field);
        return out.joinIntoString ("|");
    };

    // FL tweeter 5 ms, FL woofer 3.5 ms, sub left 10 ms.
    page->setEnabledChannels ({ "fl_tw", "fl_wf", "sub_l" });
    page->restoreResults ({ measurement ("fl_tw", 5.0f), measurement ("fl_wf", 3.5f), measurement ("sub_l", 10.0f) });
    EXPECT_EQ (texts (page->getChannelCards().getCards(), &ChannelCards::Card::valueText), "+5.00 ms|+6.50 ms|+0.00 ms");

    // The sub switched off: it is no reference for anyone, wherever the page
    // shows or hands on a delay.
    page->setEnabledChannels ({ "fl_tw", "fl_wf" });
    EXPECT_EQ (texts (page->getChannelCards().getCards(), &ChannelCards::Card::valueText), "+0.00 ms|+1.50 ms");
    EXPECT_EQ (texts (page->getDspCard().getRows(), &DspValuesCard::Row::delay), "+0.00 ms|+1.50 ms");
    EXPECT_EQ (texts (page->getCarPlan().getSpeakers(), &CarPlanView::Speaker::valueText), "+0.00|+1.50");
    ASSERT_EQ (page->getIRLanes().getLanes().size(), 2u);
    EXPECT_EQ (page->getIRLanes().getLanes()[1].delayToAddMs, 1.5f);
    EXPECT_EQ (page->getAdviceText(), u ("FL Woofer: DSP 지연 +1.50 ms 추가\n(FL Tweeter: 가장 늦게 도착 — 지연 0 ms 그대로)"));

    // Its result is kept and shown as switched off.
    EXPECT_EQ (row ("fl_wf")->relative, u ("기준"));
    EXPECT_EQ (row ("fl_tw")->relative, "+1.50ms");
    EXPECT_EQ (row ("sub_l")->relative, u ("꺼짐"));
    EXPECT_EQ (SweepPanel::TableModel::cellText (*row ("sub_l"), 3).second, 0xff6f8094u);
    const auto exported = page->exportResults();
    ASSERT_EQ (exported.size(), 3u);
    EXPECT_TRUE (exported[2].id == "sub_l" && exported[2].switchedOff);
    const auto toAdd = delaysToAdd (exported);
    EXPECT_TRUE (toAdd[0].hasValue() && toAdd[0].ms == 0.0f);
    EXPECT_TRUE (toAdd[1].hasValue() && toAdd[1].ms == 1.5f);
    EXPECT_EQ (toAdd[2].kind, DelayToAdd::Kind::switchedOff);

    // Switched on again, it is the latest once more.
    page->setEnabledChannels ({ "fl_tw", "fl_wf", "sub_l" });
    EXPECT_EQ (texts (page->getChannelCards().getCards(), &ChannelCards::Card::valueText), "+5.00 ms|+6.50 ms|+0.00 ms");
    EXPECT_TRUE (page->getAdviceText().endsWith (u ("(Sub Left: 가장 늦게 도착 — 지연 0 ms 그대로)")));
}

TEST_F (SweepPanelTest, AnArrivalBeforeTheSoundNeedsALoopbackCalibration)
{
    auto texts = [] (const auto& list, auto field)
    {
        juce::StringArray out;
        for (auto& item : list)
            out.add (item.*field);
        return out.joinIntoString ("|");
    };
    auto calibrate = [this] (int extraLatency)
    {
        Cabin loop;
        loop.delay = extraLatency;
        page->loopbackButton.onClick();
        loop.run (*page);
        ASSERT_TRUE (UiTest::pumpUntil ([&] { return ! page->isAnalysisPending(); }, 5000));
        ASSERT_TRUE (page->isLoopbackCalibrated());
    };
    page->setEnabledChannels ({ "fl_tw", "fl_wf", "fr_tw" });

    // A latency 20 ms longer than the path (as a driver's figure that is too
    // large gives): the right tweeter, straight on the loop, arrives at
    // -20.00 ms; the others at +5 and +2 ms.
    calibrate (960);
    Cabin cabin;
    measure ("fr_tw", cabin);
    EXPECT_NEAR (page->getResults().at ("fr_tw").delayMs, -20.0f, 0.02f);
    EXPECT_EQ (page->getStatusText(), u ("FR Tweeter: 루프백 보정이 필요합니다"));
    cabin.delay = 960 + 240;
    measure ("fl_tw", cabin);
    cabin.delay = 960 + 96;
    measure ("fl_wf", cabin);

    // It takes part in no one's delays: the left tweeter is the latest.
    EXPECT_EQ (texts (page->getChannelCards().getCards(), &ChannelCards::Card::valueText), u ("+0.00 ms|+3.00 ms|보정 필요"));
    const auto& card = page->getChannelCards().getCards()[2];
    EXPECT_EQ (card.detailText, u ("루프백 보정 필요"));
    EXPECT_EQ (ChannelCards::badgeFor (card, false).first, u ("보정 필요"));
    EXPECT_EQ (texts (page->getDspCard().getRows(), &DspValuesCard::Row::delay), u ("+0.00 ms|+3.00 ms|루프백 보정 필요"));
    EXPECT_EQ (texts (page->getCarPlan().getSpeakers(), &CarPlanView::Speaker::valueText), "+0.00|+3.00|");
    EXPECT_TRUE (page->getIRLanes().getLanes()[2].needsLoopback);
    EXPECT_EQ (row ("fr_tw")->relative, u ("보정 필요"));
    EXPECT_EQ (row ("fl_wf")->relative, u ("기준"));
    EXPECT_EQ (page->getAdviceText(), u ("FL Woofer: DSP 지연 +3.00 ms 추가\n(FL Tweeter: 가장 늦게 도착 — 지연 0 ms 그대로)"));

    // Calibrated on the loop itself, the same recording arrives at zero,
    // shown without a sign, and takes part again.
    calibrate (0);
    cabin.delay = 0;
    measure ("fr_tw", cabin);
    EXPECT_EQ (page->getStatusText(), u ("FR Tweeter 완료 (0.00 ms)"));
    EXPECT_EQ (row ("fr_tw")->arrival, "0.00ms");
    EXPECT_EQ (texts (page->getChannelCards().getCards(), &ChannelCards::Card::valueText), "+0.00 ms|+3.00 ms|+25.00 ms");
}

// The impulse chart places a response by the rule every view and report
// writes an arrival with: one that came out before the sound could have
// arrived is not placed, nor does it stretch the time axis.
TEST_F (SweepPanelTest, TheImpulseChartPlacesOnlyArrivalsThatShow)
{
    auto& chart = page->getImpulseChart();
    auto placed = [&chart]
    {
        juce::StringArray ids;
        for (auto& [id, t] : chart.getTraces())
            ids.add (id);
        return ids.joinIntoString ("|");
    };
    auto peakAt = [&chart] (const juce::String& id)
    {
        const auto& t = chart.getTraces().at (id);
        size_t p = 0;
        for (size_t i = 0; i < t.y.size(); ++i)
            if (std::abs (t.y[i]) > std::abs (t.y[p]))
                p = i;
        return t.x[p];
    };

    page->setEnabledChannels ({ "fl_tw", "fl_wf", "fr_tw" });
    page->restoreResults ({ measurement ("fl_tw", 5.0f), measurement ("fl_wf", 3.5f), measurement ("fr_tw", -165.67f) });
    ASSERT_EQ (row ("fr_tw")->arrival, "--");
    EXPECT_EQ (placed(), "fl_tw|fl_wf");
    // 3.5 and 5 ms lie in the chart's first view: it stays (not −208.17 … 47.50 ms).
    EXPECT_EQ (chart.getView().getX(), -5.0f);
    EXPECT_EQ (chart.getView().getRight(), 80.0f);
    EXPECT_NEAR (peakAt ("fl_tw"), 5.0f, 1e-3f);
    EXPECT_EQ (chart.getNote(), u ("루프백 보정 필요 (도달 시간 없음, 표시 안 함): FR Tweeter"));

    // The offset moves what is placed, and places nothing more.
    page->offsetSlider.setValue (1.0, juce::sendNotificationSync);
    EXPECT_EQ (placed(), "fl_tw|fl_wf");
    EXPECT_NEAR (peakAt ("fl_tw"), 4.0f, 1e-3f);
    EXPECT_EQ (chart.getView().getX(), -5.0f);
    page->offsetSlider.setValue (0.0, juce::sendNotificationSync);

    // Measured again with an arrival to show, it is placed; the note goes.
    auto later = page->exportResults();
    ASSERT_EQ (later.back().id, "fr_tw");
    later.back().delayMs = 2.0f;
    page->restoreResults (later);
    EXPECT_EQ (placed(), "fl_tw|fl_wf|fr_tw");
    EXPECT_NEAR (peakAt ("fr_tw"), 2.0f, 1e-3f);
    EXPECT_TRUE (chart.getNote().isEmpty());

    // Far arrivals that do show still bring the view to them.
    later.back().delayMs = 150.0f;
    page->restoreResults (later);
    EXPECT_EQ (placed(), "fl_tw|fl_wf|fr_tw");
    EXPECT_LE (chart.getView().getX(), 3.5f);
    EXPECT_GE (chart.getView().getRight(), 150.0f);
}

// The DSP values card marks what is wrong with a row, and only that: a
// polarity that is fine reads in the ordinary colour beside a delay that
// waits for a calibration or a new sweep.
TEST_F (SweepPanelTest, TheDspCardMarksThePolarityOrTheDelayThatAsksForALook)
{
    auto clipped = measurement ("fl_wf", 3.5f);
    clipped.clipped = true;
    auto inverted = measurement ("sub_l", 4.0f);
    inverted.polarityPositive = false;
    inverted.polarityCertain = true;
    page->setEnabledChannels ({ "fl_tw", "fl_wf", "fr_tw", "sub_l" });
    page->restoreResults ({ measurement ("fl_tw", 5.0f), clipped, measurement ("fr_tw", -20.0f), inverted });

    constexpr juce::uint32 plain = VYRLookAndFeel::secondaryText, ink = VYRLookAndFeel::mainText;
    constexpr juce::uint32 red = VYRLookAndFeel::alert, amber = VYRLookAndFeel::caution;
    struct Expected { const char* channel; const char* polarity; const char* delay; juce::uint32 polarityColour, delayColour; };
    const Expected expected[] {
        { "FL Tweeter", "정상", "+0.00 ms", plain, ink },
        { "FL Woofer", "정상", "재측정 필요", plain, amber },
        { "FR Tweeter", "정상", "루프백 보정 필요", plain, amber },
        { "Sub Left", "극성 반전", "+1.00 ms", red, ink },
    };
    const auto& rows = page->getDspCard().getRows();
    ASSERT_EQ (rows.size(), std::size (expected));
    for (size_t i = 0; i < rows.size(); ++i)
    {
        const auto& e = expected[i];
        SCOPED_TRACE (e.channel);
        EXPECT_EQ (rows[i].channel, e.channel);
        EXPECT_EQ (rows[i].polarity, u (e.polarity));
        EXPECT_EQ (rows[i].delay, u (e.delay));
        EXPECT_EQ (DspValuesCard::polarityColour (rows[i]), e.polarityColour);
        EXPECT_EQ (DspValuesCard::delayColour (rows[i]), e.delayColour);
        EXPECT_EQ (rows[i].attention, e.polarityColour != plain || e.delayColour != ink);
    }
}

// The table view speaks as the rest of the page: its columns, and the advice
// under it, which gives a figure only for a delay that may be typed in.
TEST_F (SweepPanelTest, TheTableViewSpeaksKorean)
{
    std::function<juce::TableHeaderComponent* (juce::Component&)> headerIn = [&] (juce::Component& c) -> juce::TableHeaderComponent*
    {
        if (auto* h = dynamic_cast<juce::TableHeaderComponent*> (&c))
            return h;
        for (auto* child : c.getChildren())
            if (auto* h = headerIn (*child))
                return h;
        return nullptr;
    };
    auto* header = headerIn (*page);
    ASSERT_NE (header, nullptr);
    juce::StringArray columns;
    for (int i = 0; i < header->getNumColumns (false); ++i)
        columns.add (header->getColumnName (header->getColumnIdOfIndex (i, false)));
    EXPECT_EQ (columns.joinIntoString ("|"), u ("채널|도달|기준 대비|SNR|극성"));

    auto loud = [] (ChannelMeasurement m) {
        m.clipped = true;
        return m;
    };
    struct Case { std::vector<ChannelMeasurement> results; const char* advice; };
    const Case cases[] {
        { { measurement ("fl_tw", 5.0f), measurement ("fl_wf", 3.5f) },
          "FL Woofer: DSP 지연 +1.50 ms 추가\n(FL Tweeter: 가장 늦게 도착 — 지연 0 ms 그대로)" },
        // The latest overloaded: it still sets the others' delays.
        { { loud (measurement ("fl_tw", 5.0f)), measurement ("fl_wf", 3.5f) },
          "FL Woofer: DSP 지연 +1.50 ms 추가\n(FL Tweeter: 가장 늦게 도착, 입력 과부하 — 재측정 필요)" },
        // Within 0.1 ms of the latest: nothing to add, no advice.
        { { measurement ("fl_tw", 5.0f), measurement ("fl_wf", 4.95f) }, "" },
        // Too early to be measured: no delay, as in the table.
        { { measurement ("fl_tw", 5.0f), measurement ("fl_wf", 3.5f), measurement ("fr_tw", -20.0f) },
          "FL Woofer: DSP 지연 +1.50 ms 추가\n(FL Tweeter: 가장 늦게 도착 — 지연 0 ms 그대로)" },
    };
    page->setEnabledChannels ({ "fl_tw", "fl_wf", "fr_tw" });
    for (const auto& c : cases)
    {
        page->restoreResults (c.results);
        EXPECT_EQ (page->getAdviceText(), u (c.advice));
    }
}

// A loopback calibration whose recording overloaded is not made: the page
// says so, names no latency as calibrated and keeps correcting as before.
TEST_F (SweepPanelTest, AnOverloadedLoopbackCalibrationIsNotMade)
{
    auto calibrate = [this] (float gain)
    {
        Cabin loop;
        loop.gain = gain;
        page->loopbackButton.onClick();
        loop.run (*page);
        ASSERT_TRUE (UiTest::pumpUntil ([&] { return ! page->isAnalysisPending(); }, 5000));
    };
    const auto redo = u ("입력 과부하 — 입력 게인을 낮추고 다시 보정하세요");

    calibrate (1.5f);
    EXPECT_FALSE (page->isLoopbackCalibrated());
    EXPECT_EQ (page->getLoopbackText(), u ("루프백 보정 안 됨 · ") + redo);
    EXPECT_EQ (page->getStatusText(), u ("루프백 보정 실패: ") + redo);
    // A sweep is then corrected with the driver's figure (0 here): the one
    // period of loop stays in its arrival.
    Cabin cabin;
    cabin.delay = 240;
    measure ("fl_tw", cabin);
    EXPECT_NEAR (page->getResults().at ("fl_tw").delayMs, (block + 240) / 48.0f, 0.02f);
    EXPECT_FALSE (page->getResults().at ("fl_tw").correction.loopback);

    // Calibrated cleanly, then overloaded: the clean calibration stays in use.
    calibrate (1.0f);
    ASSERT_TRUE (page->isLoopbackCalibrated());
    ASSERT_EQ (page->getLoopbackText(), u ("루프백 보정됨 · 10.667 ms"));
    calibrate (1.5f);
    EXPECT_TRUE (page->isLoopbackCalibrated());
    EXPECT_EQ (page->getLoopbackText(), u ("루프백 보정 안 됨 · ") + redo + u (" (이전 보정 10.667 ms 유지)"));
    measure ("fl_tw", cabin);
    EXPECT_NEAR (page->getResults().at ("fl_tw").delayMs, 5.0f, 0.02f);
    EXPECT_EQ (page->getLoopbackText(), u ("루프백 보정됨 · 10.667 ms"));
}

TEST_F (SweepPanelTest, TheReferenceBoxNamesTheReferenceInUse)
{
    page->setEnabledChannels ({ "fl_tw", "fl_wf", "sub_l" });
    page->restoreResults ({ measurement ("fl_tw", 5.0f), measurement ("fl_wf", 3.5f), measurement ("sub_l", 10.0f) });

    auto marked = [this]
    {
        for (auto& r : page->getTableModel().rows)
            if (r.relative == u ("기준"))
                return r.name;
        return juce::String();
    };

    // The woofer chosen, then switched off: the table measures from the
    // tweeter, and so does the box (automatically, the earliest channel).
    page->referenceChoice.setSelectedId (3, juce::sendNotificationSync);
    ASSERT_EQ (page->referenceChoice.getText(), "FL Woofer");
    ASSERT_EQ (marked(), "FL Woofer");
    page->setEnabledChannels ({ "fl_tw", "sub_l" });
    EXPECT_EQ (marked(), "FL Tweeter");
    EXPECT_EQ (page->referenceChoice.getSelectedId(), 1);

    // Switched on again, the choice holds again.
    page->setEnabledChannels ({ "fl_tw", "fl_wf", "sub_l" });
    EXPECT_EQ (marked(), "FL Woofer");
    EXPECT_EQ (page->referenceChoice.getText(), "FL Woofer");
}

/** The shell's conversion of the page's measurements for the compare page. */
std::vector<ComparePanel::Take> takesOf (const std::vector<ChannelMeasurement>& list)
{
    std::vector<ComparePanel::Take> takes;
    for (auto& m : list)
        takes.push_back ({ m.id, m.name, m.colour, m.magDb, m.sampleRate, m.delayMs, m.polarityPositive, m.correction });
    return takes;
}

TEST_F (SweepPanelTest, BeforeAndAfterCompareLikeWithLikeAcrossALoopbackCalibration)
{
    ComparePanel compare;
    compare.beforeProvider = [this] { return takesOf (page->getBaseline()); };
    compare.afterProvider = [this] { return takesOf (page->exportResults()); };
    compare.onSetBefore = [this] { page->captureBaseline(); };
    auto delayTexts = [&compare]
    {
        compare.refresh();
        juce::StringArray out;
        for (auto& r : compare.getRows())
            out.add (r.id + " " + ComparePanel::delayText (r));
        return out.joinIntoString ("|");
    };
    auto calibrate = [this] (int extraLatency)
    {
        Cabin loop;
        loop.delay = extraLatency;
        page->loopbackButton.onClick();
        loop.run (*page);
        ASSERT_TRUE (UiTest::pumpUntil ([&] { return ! page->isAnalysisPending(); }, 5000));
        ASSERT_TRUE (page->isLoopbackCalibrated());
    };
    page->setEnabledChannels ({ "fl_tw", "fr_wf" });

    // Measured with the driver's latency figure (0 here): both carry the one
    // block of loop, 10.67 ms, and their first sweeps are the baseline. Then
    // the loop is calibrated. Nothing in the car changed.
    Cabin cabin;
    cabin.delay = 96;   // 2 ms
    measure ("fl_tw", cabin);
    cabin.delay = 312;  // 6.5 ms
    measure ("fr_wf", cabin);
    EXPECT_EQ (delayTexts(), u ("fl_tw 12.67 → 12.67 ms|fr_wf 17.17 → 17.17 ms"));
    calibrate (0);
    EXPECT_EQ (delayTexts(), u ("fl_tw 2.00 → 2.00 ms|fr_wf 6.50 → 6.50 ms"));
    for (auto& m : page->getBaseline())
        EXPECT_TRUE (m.correction.matches ({ true, page->getLoopbackLatencyMs() })) << m.id;

    // "지금 측정을 '보정 전'으로", then a calibration that finds 1 ms more.
    compare.setBeforeButton.onClick();
    calibrate (48);
    EXPECT_EQ (delayTexts(), u ("fl_tw 1.00 → 1.00 ms|fr_wf 5.50 → 5.50 ms"));
}

TEST_F (SweepPanelTest, BeforeAndAfterCorrectedDifferentlyNeedANewSweep)
{
    ComparePanel compare;
    compare.beforeProvider = [this] { return takesOf (page->getBaseline()); };
    compare.afterProvider = [this] { return takesOf (page->exportResults()); };
    page->setEnabledChannels ({ "fl_tw", "fr_wf" });

    // A session made with a 10.667 ms latency, then one channel measured
    // again without a calibration: its before and after were corrected
    // differently and show no delay change; the other compares as before.
    auto tw = measurement ("fl_tw", 2.0f), wf = measurement ("fr_wf", 6.5f);
    tw.correction = wf.correction = { true, 10.667f };
    page->restoreResults ({ tw, wf });
    page->setBaseline ({ tw, wf });

    Cabin cabin;
    cabin.delay = 96;
    measure ("fl_tw", cabin);
    compare.refresh();
    ASSERT_EQ (compare.getRows().size(), 2u);
    const auto& twRow = compare.getRows()[0];
    const auto& wfRow = compare.getRows()[1];
    EXPECT_EQ (ComparePanel::delayText (twRow), u ("재측정 필요"));
    EXPECT_EQ (ComparePanel::delayColour (twRow), juce::Colour (0xffff9f43));
    EXPECT_EQ (ComparePanel::delayText (wfRow), u ("6.50 → 6.50 ms"));
    EXPECT_EQ (ComparePanel::delayColour (wfRow), juce::Colour (0xffa7b5c4));
}

TEST_F (SweepPanelTest, ASequencePassesAChannelWhoseOutputIsSwitchedOffAndSaysWhy)
{
    // Three channels, measured in catalogue order (FL Tweeter, FL
    // Midwoofer, FR Tweeter); the device has two of its eight outputs
    // switched on. The second, fixed on output 3, cannot play: it is passed
    // without a sweep and the others are measured.
    page->setEnabledChannels ({ "fl_tw", "fr_tw", "fl_mw" });
    page->cardMenuResult ("fl_tw", 101);
    page->cardMenuResult ("fl_mw", 103);
    page->cardMenuResult ("fr_tw", 101);
    const auto offThree = u ("출력 3이 꺼져 있습니다 — 장치 페이지에서 켜세요.");

    Cabin cabin;
    cabin.noiseRms = 0.003f;
    EXPECT_EQ (runSequence (cabin, { -1, -1 }), (std::vector<juce::String> { "fl_tw", "fr_tw" }));
    EXPECT_EQ (page->getStatusText(), u ("전 채널 측정 완료 — 오른쪽 아래 DSP 입력값을 확인하세요. 건너뜀: FL Midwoofer (") + offThree + ")");
    EXPECT_EQ (page->getResults().size(), 2u);
    EXPECT_EQ (page->getResults().count ("fl_mw"), 0u);
    EXPECT_EQ (page->getSequenceButton().getButtonText(), u ("전 채널 연속 측정"));
    EXPECT_FALSE (page->getStopButton().isVisible());
    EXPECT_TRUE (page->getDspCard().isVisible());
    EXPECT_EQ (page->getDspCard().getRows().size(), 2u);

    // A channel that follows the page's output choice, which is switched
    // off: passed without a pause for it. Two channels on one reason are
    // named together.
    page->cardMenuResult ("fl_mw", 100);
    page->cardMenuResult ("fr_tw", 100);
    page->outputChoice.setSelectedId (3 + 2, juce::sendNotificationSync);   // "출력 4"
    EXPECT_EQ (runSequence (cabin, { -1 }), (std::vector<juce::String> { "fl_tw" }));
    EXPECT_EQ (page->getStatusText(), u ("전 채널 측정 완료 — 오른쪽 아래 DSP 입력값을 확인하세요. 건너뜀: FL Midwoofer, FR Tweeter (출력 4가 꺼져 있습니다 — 장치 페이지에서 켜세요.)"));

    // Nothing could play: nothing measured, and why.
    page->setEnabledChannels ({ "fl_mw" });
    page->cardMenuResult ("fl_mw", 103);
    EXPECT_TRUE (runSequence (cabin, {}).empty());
    EXPECT_EQ (page->getStatusText(), u ("연속 측정 실패 — 측정된 채널이 없습니다. 건너뜀: FL Midwoofer (") + offThree + ")");

    // A single sweep on that output is refused as before.
    page->measureChannel ("fl_mw");
    EXPECT_FALSE (page->isRunning());
    EXPECT_EQ (page->getStatusText(), offThree);
}

TEST_F (SweepPanelTest, ASequenceStopsWhenTheCaptureStops)
{
    page->setEnabledChannels ({ "fl_tw", "fr_tw", "fl_mw" });
    page->cardMenuResult ("fl_tw", 101);
    page->cardMenuResult ("fl_mw", 101);
    page->cardMenuResult ("fr_tw", 101);

    // The capture stops part way through the second channel: the sequence
    // ends once the input has been missing for two seconds past the sweep;
    // the first result stays, and no delay values are offered as complete.
    Cabin cabin;
    cabin.noiseRms = 0.003f;
    page->getSequenceButton().onClick();
    ASSERT_TRUE (page->isRunning());
    cabin.run (*page);
    ASSERT_TRUE (UiTest::pumpUntil ([&] { return page->isRunning(); }, 3000));
    cabin.played.clear();
    cabin.run (*page, 20);
    ASSERT_TRUE (UiTest::pumpUntil ([&] { return ! page->isSequenceRunning(); }, 8000));
    EXPECT_FALSE (page->isRunning());
    EXPECT_EQ (page->getStatusText(), u ("마이크 입력이 들어오지 않아 측정을 멈췄습니다 — 오디오 장치와 입력 연결을 확인하세요."));
    EXPECT_EQ (page->getSequenceButton().getButtonText(), u ("전 채널 연속 측정"));
    EXPECT_FALSE (page->getStopButton().isVisible());
    EXPECT_FALSE (page->getDspCard().isVisible());
    EXPECT_EQ (page->getResults().size(), 1u);
    EXPECT_EQ (page->getResults().count ("fl_tw"), 1u);
}

TEST_F (SweepPanelTest, SequenceStatesButtonsAndStatusSentences)
{
    auto& button = page->getSequenceButton();
    auto& stop = page->getStopButton();
    const int loopbackX = page->loopbackButton.getX();

    page->setEnabledChannels ({});
    button.onClick();
    EXPECT_EQ (page->getStatusText(), u ("켜진 채널이 없습니다. 채널 구성에서 측정할 채널을 켜세요."));
    EXPECT_FALSE (page->isSequenceRunning());

    // Two channels (and one the catalogue does not know), none assigned:
    // the sequence waits before the first, in catalogue order.
    page->setEnabledChannels ({ "fr_tw", "fl_tw", "gone" });
    button.onClick();
    EXPECT_TRUE (page->isSequenceRunning());
    EXPECT_TRUE (page->isSequenceWaiting());
    EXPECT_FALSE (page->isRunning());
    EXPECT_EQ (button.getButtonText(), u ("계속 — FL Tweeter"));
    EXPECT_TRUE (stop.isVisible());
    EXPECT_EQ (page->loopbackButton.getX(), loopbackX + 80);
    EXPECT_EQ (button.findColour (juce::TextButton::buttonColourId), juce::Colour (0xff1592c8));

    // While the sequence waits: card and plan clicks do nothing, the menu's
    // measure item is disabled, the others work.
    page->getChannelCards().onCardClick ("fl_tw");
    page->getCarPlan().onSpeakerClick ("fl_tw");
    EXPECT_FALSE (page->isRunning());
    auto items = itemsOf (page->buildCardMenu ("fl_tw"));
    EXPECT_FALSE (items[1].enabled);
    EXPECT_EQ (items.count (2), 0u);   // no result: no hide/show item
    EXPECT_TRUE (items[100].ticked);
    EXPECT_TRUE (items[3].enabled);

    button.onClick();   // continue
    EXPECT_FALSE (page->isSequenceWaiting());
    EXPECT_TRUE (page->isRunning());
    EXPECT_EQ (button.getButtonText(), u ("측정 중지"));
    EXPECT_EQ (button.findColour (juce::TextButton::buttonColourId), juce::Colour (0xffff5d6c));
    EXPECT_EQ (page->getStatusText(), u ("연속 측정 1 / 2 : FL Tweeter"));
    EXPECT_EQ (page->getChannelCards().getMeasuringId(), "fl_tw");

    Cabin cabin;
    cabin.run (*page);
    ASSERT_TRUE (UiTest::pumpUntil ([&] { return page->isSequenceWaiting(); }, 3000));
    EXPECT_EQ (page->getResults().count ("fl_tw"), 1u);
    EXPECT_EQ (button.getButtonText(), u ("계속 — FR Tweeter"));

    // Stopped while waiting: the sequence sentence stays.
    stop.onClick();
    EXPECT_FALSE (page->isSequenceRunning());
    EXPECT_FALSE (stop.isVisible());
    EXPECT_EQ (page->loopbackButton.getX(), loopbackX);
    EXPECT_EQ (button.getButtonText(), u ("전 채널 연속 측정"));
    EXPECT_EQ (page->getStatusText(), u ("연속 측정을 멈췄습니다."));

    // Stopped during a sweep: "중지됨" comes last.
    page->cardMenuResult ("fl_tw", 101);
    button.onClick();
    EXPECT_TRUE (page->isRunning());
    EXPECT_EQ (page->outputIndex.load(), 0);
    button.onClick();
    EXPECT_FALSE (page->isRunning());
    EXPECT_FALSE (page->isSequenceRunning());
    EXPECT_EQ (page->getStatusText(), u ("중지됨"));

    // A single sweep outside the sequence: the button stops it, no sequence sentence.
    page->measureChannel ("fr_tw");
    ASSERT_TRUE (page->isRunning());
    button.onClick();
    EXPECT_FALSE (page->isRunning());
    EXPECT_EQ (page->getStatusText(), u ("중지됨"));

    // One channel: measured at once, on the chosen output.
    page->setEnabledChannels ({ "fr_tw" });
    page->outputChoice.setSelectedId (3, juce::sendNotificationSync);
    page->outputIndex = -1;
    button.onClick();
    EXPECT_TRUE (page->isRunning());
    EXPECT_EQ (page->outputIndex.load(), 1);
    EXPECT_EQ (page->getStatusText(), u ("연속 측정 1 / 1 : FR Tweeter"));
    cabin.output = 1;
    cabin.played.clear();
    cabin.run (*page);
    ASSERT_TRUE (UiTest::pumpUntil ([&] { return ! page->isSequenceRunning(); }, 3000));
    EXPECT_EQ (page->getStatusText(), u ("전 채널 측정 완료 — 오른쪽 아래 DSP 입력값을 확인하세요."));
    EXPECT_TRUE (page->getDspCard().isVisible());
    EXPECT_TRUE (page->getIRLanes().isAfterDelay());

    // In another view the card stays hidden until view 1 comes back; a reset hides it.
    page->setView (2);
    EXPECT_FALSE (page->getDspCard().isVisible());
    page->setView (1);
    EXPECT_TRUE (page->getDspCard().isVisible());
    page->resetButton.onClick();
    EXPECT_FALSE (page->getDspCard().isVisible());
    EXPECT_FALSE (page->getIRLanes().isAfterDelay());
}

TEST_F (SweepPanelTest, CardMenuItemsAndResults)
{
    page->restoreResults ({ restored ("fl_tw", 2.0f) });

    auto items = itemsOf (page->buildCardMenu ("fl_tw"));
    EXPECT_EQ (items[1].text, u ("이 채널 측정"));
    EXPECT_TRUE (items[1].enabled);
    EXPECT_EQ (items[-1].text, u ("출력 지정 (연속 측정 자동 진행)"));
    EXPECT_EQ (items[100].text, u ("상단 출력 설정 따름"));
    EXPECT_TRUE (items[100].ticked);
    for (int k = 101; k <= 108; ++k)
    {
        EXPECT_EQ (items[k].text, "Out " + juce::String (k - 100));
        EXPECT_FALSE (items[k].ticked);
    }
    EXPECT_EQ (items[2].text, u ("그래프에서 숨기기"));
    EXPECT_EQ (items[3].text, u ("그래프 색 바꾸기..."));

    page->cardMenuResult ("fl_tw", 105);
    page->cardMenuResult ("fl_tw", 105);   // the ticked item again keeps it
    page->cardMenuResult ("fl_tw", 2);
    items = itemsOf (page->buildCardMenu ("fl_tw"));
    EXPECT_FALSE (items[100].ticked);
    EXPECT_TRUE (items[105].ticked);
    EXPECT_EQ (items[2].text, u ("그래프에 표시"));
    EXPECT_EQ (page->getOutputAssignments().at ("fl_tw"), 4);
    EXPECT_EQ (page->outputFor ("fl_tw"), 4);
    EXPECT_EQ (page->getChannelCards().getCards()[0].outputText, "Out 5");

    // Dismissed or unknown results change nothing but the refresh.
    page->cardMenuResult ("fl_tw", 0);
    page->cardMenuResult ("fl_tw", 77);
    EXPECT_EQ (page->getOutputAssignments().at ("fl_tw"), 4);

    page->cardMenuResult ("fl_tw", 100);
    EXPECT_EQ (page->getOutputAssignments().count ("fl_tw"), 0u);
    page->outputChoice.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (page->outputFor ("fl_tw"), -1);
    EXPECT_TRUE (page->getChannelCards().getCards()[0].outputText.isEmpty());

    // "이 채널 측정" measures on the assigned output.
    ASSERT_TRUE (FakeAudioDeviceType::activateOutputs (engine.deviceManager, 8));
    page->cardMenuResult ("fr_tw", 108);
    page->cardMenuResult ("fr_tw", 1);
    EXPECT_TRUE (page->isRunning());
    EXPECT_EQ (page->outputIndex.load(), 7);
    EXPECT_FALSE (itemsOf (page->buildCardMenu ("fr_tw"))[1].enabled);   // a sweep runs
    page->stopActivity();
}

// The cards' outputs and the page's output choice go into a session and come
// back on loading it into a fresh page: a loaded channel measured again plays
// on its own output and no other. A session that does not keep them (a file
// of an earlier version) leaves the page's outputs as they are.
TEST_F (SweepPanelTest, ASessionKeepsTheOutputsAndALoadedChannelPlaysOnItsOwnOutputOnly)
{
    ASSERT_TRUE (FakeAudioDeviceType::activateOutputs (engine.deviceManager, 8));
    page->restoreResults ({ restored ("fl_wf", 2.0f), restored ("fl_tw", 1.0f) });
    page->outputChoice.setSelectedId (3, juce::sendNotificationSync);   // "출력 2"
    page->cardMenuResult ("fl_wf", 103);                                 // Out 3
    page->cardMenuResult ("sub_l", 108);                                 // Out 8, not measured

    Session::Data saved;
    saved.channels = page->exportForSession();
    saved.sweepOutputs = page->exportOutputs();
    const auto file = juce::File::createTempFile (".vyr");
    juce::String error;
    ASSERT_TRUE (writeSessionFile (saved, file, error)) << error;
    Session::Data loaded;
    ASSERT_TRUE (readSessionFile (loaded, file, error)) << error;
    file.deleteFile();

    // A fresh page, as after a new start, takes the session in (outputs, then results).
    page = std::make_unique<SweepPanel> (engine);
    page->setSize (1296, 682);
    page->lengthChoice.setSelectedId (1, juce::sendNotificationSync);
    ASSERT_TRUE (page->getOutputAssignments().empty());
    page->restoreOutputs (loaded.sweepOutputs);
    page->restoreResults (std::move (loaded.channels));

    EXPECT_EQ (page->outputChoice.getSelectedId(), 3);
    EXPECT_EQ (page->getOutputAssignments(), (std::map<juce::String, int> { { "fl_wf", 2 }, { "sub_l", 7 } }));
    EXPECT_EQ (page->outputFor ("fl_wf"), 2);
    EXPECT_EQ (page->outputFor ("fl_tw"), 1);
    const auto& cards = page->getChannelCards().getCards();
    const auto card = std::find_if (cards.begin(), cards.end(), [] (const auto& c) { return c.id == "fl_wf"; });
    ASSERT_NE (card, cards.end());
    EXPECT_EQ (card->outputText, "Out 3");
    EXPECT_EQ (itemsOf (page->buildCardMenu ("fl_wf"))[103].ticked, true);

    // Measured again from its card: the sweep goes to output 3 alone.
    page->cardMenuResult ("fl_wf", 1);
    ASSERT_TRUE (page->isRunning());
    std::vector<std::vector<float>> outs (8, std::vector<float> (block));
    std::vector<float> in (block, 0.0f);
    std::vector<float*> outPtrs;
    for (auto& o : outs)
        outPtrs.push_back (o.data());
    const float* ins[] { in.data() };
    std::vector<double> energy (8, 0.0);
    for (int b = 0; b < 2000 && page->isRunning(); ++b)
    {
        page->audioDeviceIOCallbackWithContext (ins, 1, outPtrs.data(), 8, block, {});
        for (size_t k = 0; k < 8; ++k)
            for (float v : outs[k])
                energy[k] += (double) v * v;
    }
    EXPECT_FALSE (page->isRunning());
    page->stopActivity();
    for (size_t k = 0; k < 8; ++k)
    {
        if (k == 2)
            EXPECT_GT (energy[k], 1.0) << "output " << k + 1;
        else
            EXPECT_EQ (energy[k], 0.0) << "output " << k + 1;
    }

    // A session that does not say leaves the page's own outputs.
    Session::Data old;
    ASSERT_TRUE (writeSessionFile (old, file, error)) << error;
    ASSERT_TRUE (readSessionFile (old, file, error)) << error;
    file.deleteFile();
    EXPECT_FALSE (old.sweepOutputs.kept);
    page->restoreOutputs (old.sweepOutputs);
    EXPECT_EQ (page->outputChoice.getSelectedId(), 3);
    EXPECT_EQ (page->getOutputAssignments().size(), 2u);

    // One that keeps none, on all outputs: the page's go.
    Session::SweepOutputs none;
    none.kept = true;
    page->restoreOutputs (none);
    EXPECT_EQ (page->outputChoice.getSelectedId(), 1);
    EXPECT_TRUE (page->getOutputAssignments().empty());
    EXPECT_EQ (page->outputFor ("fl_wf"), -1);
}

TEST_F (SweepPanelTest, PageAfterASequenceRenders)
{
    Fonts::installDefault();
    juce::LookAndFeel::setDefaultLookAndFeel (&lnf);
    page->setEnabledChannels ({ "fl_tw", "fl_mw", "ce_tw", "fr_tw", "fr_mw", "sub_l" });
    struct Path { const char* id; int delay; float gain; };
    const Path paths[] { { "fl_tw", 100, 0.5f }, { "fl_mw", 120, 0.4f }, { "ce_tw", 140, 0.5f },
                         { "fr_tw", 160, -0.5f }, { "fr_mw", 175, 0.4f }, { "sub_l", 260, 0.3f } };
    for (auto& p : paths)
        page->cardMenuResult (p.id, 101);   // everything on output 1, one channel at a time

    Cabin cabin;
    page->getSequenceButton().onClick();
    for (int step = 0; step < 6; ++step)
    {
        ASSERT_TRUE (UiTest::pumpUntil ([&] { return page->isRunning() || ! page->isSequenceRunning(); }, 3000));
        ASSERT_TRUE (page->isRunning());
        EXPECT_EQ (page->getChannelCards().getMeasuringId(), paths[step].id);
        cabin.delay = paths[step].delay;
        cabin.gain = paths[step].gain;
        cabin.played.clear();
        cabin.run (*page);
        ASSERT_TRUE (UiTest::pumpUntil ([&] { return ! page->isAnalysisPending(); }, 5000));
    }
    ASSERT_TRUE (UiTest::pumpUntil ([&] { return ! page->isSequenceRunning(); }, 3000));
    EXPECT_EQ (page->getStatusText(), u ("전 채널 측정 완료 — 오른쪽 아래 DSP 입력값을 확인하세요."));
    EXPECT_TRUE (page->getDspCard().isVisible());
    EXPECT_EQ (page->getDspCard().getRows()[5].delay, "+0.00 ms");
    EXPECT_EQ (page->getDspCard().getRows()[3].polarity, u ("극성 반전"));
    writePng (*page, "page_after_sequence.png");

    // A channel being measured: rings frozen at phase 0, the card lifted.
    page->measureChannel ("fr_mw");
    ASSERT_TRUE (page->isRunning());
    EXPECT_EQ (page->getCarPlan().getPulsePhase(), 0.0);
    writePng (*page, "page_measuring.png");
    page->stopActivity();
}

TEST_F (SweepPanelTest, DspValuesCardSitsLowerRightBesideTheLanesAndCloses)
{
    // Early and late arrivals put peaks at both ends of the lane axis, as
    // measured and after the delays: the card covers none of the lanes, sits
    // at the lower right of the view (as the status says) and closes with "×".
    page->setEnabledChannels ({ "fl_tw", "fl_mw", "fr_tw", "fr_mw", "sub_l" });
    page->restoreResults ({ measurement ("fl_tw", 1.2f), measurement ("fl_mw", 2.0f), measurement ("fr_tw", 0.4f),
                            measurement ("fr_mw", 9.0f), measurement ("sub_l", 30.0f) });
    page->setView (1);
    auto& card = page->getDspCard();
    auto& lanes = page->getIRLanes();
    EXPECT_TRUE (Fonts::canDraw (juce::Font (14.0f, juce::Font::bold), card.getCloseButton().getButtonText()[0]));

    for (auto size : { juce::Point<int> (1296, 682), juce::Point<int> (956, 418) })
    {
        page->setSize (size.x, size.y);
        const auto lanesAlone = lanes.getBounds();
        card.setShown (true);
        ASSERT_TRUE (card.isVisible());
        for (bool afterDelay : { false, true })
        {
            lanes.setMode (afterDelay);
            EXPECT_FALSE (card.getBounds().intersects (lanes.getBounds()))
                << size.toString() << (afterDelay ? " after the delays" : " as measured") << ": card " << card.getBounds().toString()
                << ", lanes " << lanes.getBounds().toString();
        }
        const auto view = lanes.getBounds().getUnion (card.getBounds());
        EXPECT_GT (card.getBounds().getCentreX(), view.getCentreX()) << size.toString();
        EXPECT_GT (card.getBounds().getCentreY(), view.getCentreY()) << size.toString();
        writePng (*page, "dsp_card_" + juce::String (size.x) + ".png");

        UiTest::click (card.getCloseButton());
        EXPECT_FALSE (card.isShown());
        EXPECT_FALSE (card.isVisible());
        EXPECT_EQ (lanes.getBounds(), lanesAlone) << "the lanes take their room back";
    }
}

TEST_F (SweepPanelTest, TheStateMarkMovesWithWhatASessionKeepsAndNotWithTheView)
{
    // One page taken through the changes in turn: each either moves the mark
    // (a session saved before would now differ) or leaves it.
    Cabin cabin;
    cabin.delay = 100;
    Session::SweepOutputs outputs;
    outputs.kept = true;
    outputs.choice = 4;
    outputs.assignments.push_back ({ "fl_tw", 2 });

    const struct
    {
        const char* change;
        std::function<void()> make;
        bool moves;
    } changes[] = {
        { "a measurement", [&] { measure ("fl_tw", cabin); }, true },
        { "the smoothing", [&] { page->smoothingChoice.setSelectedId (4, juce::sendNotificationSync); }, false },
        { "the phase mode", [&] { page->phaseModeChoice.setSelectedId (2, juce::sendNotificationSync); }, false },
        { "a curve hidden", [&] { page->cardMenuResult ("fl_tw", 2); }, false },
        { "the view", [&] { page->setView (2); }, false },
        { "a zoom", [&] { page->getMagnitudeChart().zoomX (2.0f); }, false },
        { "the time offset", [&] { page->offsetSlider.setValue (1.5, juce::sendNotificationSync); }, false },
        { "a loopback calibration correcting the result anew", [&] {
              page->loopbackButton.onClick();
              cabin.played.clear();
              cabin.run (*page);
              ASSERT_TRUE (UiTest::pumpUntil ([&] { return ! page->isAnalysisPending(); }, 5000));
              ASSERT_TRUE (page->isLoopbackCalibrated());
          }, true },
        { "a card's output", [&] { page->cardMenuResult ("fl_tw", 103); }, true },
        { "the card back on the page's output", [&] { page->cardMenuResult ("fl_tw", 100); }, true },
        { "the output choice", [&] { page->outputChoice.setSelectedId (3, juce::sendNotificationSync); }, true },
        { "outputs restored", [&] { page->restoreOutputs (outputs); }, true },
        { "outputs a session did not keep", [&] { page->restoreOutputs ({}); }, false },
        { "the baseline captured", [&] { page->captureBaseline(); }, true },
        { "the baseline set", [&] { page->setBaseline ({ measurement ("fl_tw", 2.0f) }); }, true },
        { "results restored", [&] { page->restoreResults ({ measurement ("fr_tw", 1.0f) }); }, true },
        { "the results cleared", [&] { page->resetButton.onClick(); }, true },
    };
    for (const auto& c : changes)
    {
        SCOPED_TRACE (c.change);
        const auto before = page->getStateMark();
        c.make();
        EXPECT_EQ (page->getStateMark() != before, c.moves);
    }
    EXPECT_TRUE (page->getResults().empty());
}

TEST_F (SweepPanelTest, ASaveCopiesTheListsHeldAtThePressThroughTheirLoanOrNothing)
{
    // The save's filler and the comparison's magnitudes are lent by one
    // mechanism: what withdraws one withdraws the other.
    struct Press
    {
        std::vector<ChannelMeasurement> channels, before;
        SweepPanel::ListsFiller fill;
        std::shared_ptr<ListLoan> magnitudes;
    };
    auto a = measurement ("fl_tw", 1.0f), b = measurement ("fr_tw", 2.0f), old = measurement ("fl_tw", 3.0f);
    old.magDb.assign (old.magDb.size(), -6.0f);
    old.ir.assign (900, 0.25f);
    auto press = [&]
    {
        page = std::make_unique<SweepPanel> (engine);
        page->restoreResults ({ a, b });
        page->setBaseline ({ old });
        Press p;
        p.channels = page->exportForSession (false);
        p.before = page->getBaseline (SweepPanel::noLists);
        p.fill = page->listsFiller();
        p.magnitudes = page->lendMagnitudes (p.channels, false);
        return p;
    };

    const struct
    {
        const char* between;
        std::function<void (Press&)> make;
        bool kept;
    } cases[] = {
        { "nothing", [] (Press&) {}, true },
        { "the smoothing", [&] (Press&) { page->smoothingChoice.setSelectedId (5, juce::sendNotificationSync); }, true },
        { "the phase mode", [&] (Press&) { page->phaseModeChoice.setSelectedId (2, juce::sendNotificationSync); }, true },
        { "the output choice", [&] (Press&) { page->outputChoice.setSelectedId (2, juce::sendNotificationSync); }, true },
        { "results restored", [&] (Press&) { page->restoreResults ({ a, b }); }, false },
        { "the baseline set anew", [&] (Press&) { page->setBaseline ({ old }); }, false },
        { "the baseline captured", [&] (Press&) { page->captureBaseline(); }, false },
        { "the results cleared", [&] (Press&) { page->resetButton.onClick(); }, false },
        { "the page gone", [&] (Press&) { page.reset(); }, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.between);
        auto p = press();
        c.make (p);
        EXPECT_EQ (p.fill (p.channels, p.before), c.kept);
        EXPECT_EQ (p.magnitudes->isWithdrawn(), ! c.kept);
        ASSERT_EQ (p.channels.size(), 2u);
        ASSERT_EQ (p.before.size(), 1u);
        for (auto [m, from] : { std::pair { &p.channels[0], &a }, std::pair { &p.channels[1], &b }, std::pair { &p.before[0], &old } })
        {
            SCOPED_TRACE (m->id);
            EXPECT_EQ (m->ir, c.kept ? from->ir : std::vector<float>());
            EXPECT_EQ (m->magDb, c.kept ? from->magDb : std::vector<float>());
            EXPECT_EQ (m->phaseDeg, c.kept ? from->phaseDeg : std::vector<float>());
        }
        std::vector<float> magnitude;
        EXPECT_EQ (p.magnitudes->copy (1, magnitude), c.kept);
        EXPECT_EQ (magnitude, c.kept ? b.magDb : std::vector<float>());
    }

    // A record naming a measurement the page did not hold at the press is
    // not filled, not even in part.
    auto p = press();
    p.before.push_back (measurement ("rl_tw", 1.0f));
    p.before.back().magDb.clear();
    EXPECT_FALSE (p.fill (p.channels, p.before));
    for (const auto& m : p.channels)
        EXPECT_TRUE (m.magDb.empty()) << m.id;
}

TEST_F (SweepPanelTest, AChangeDuringTheSavesCopyLeavesTheRecordWholeOrUnfilled)
{
    // The writer copies on its own thread while the results are replaced: it
    // ends with every list as it was at the press, or with none.
    std::vector<ChannelMeasurement> large;
    for (const char* id : { "fl_tw", "fr_tw", "fl_wf", "fr_wf" })
    {
        auto m = measurement (id, 1.0f);
        m.ir.assign (1u << 19, 0.5f);
        m.magDb.assign (1u << 19, -3.0f);
        m.phaseDeg.assign (1u << 19, 45.0f);
        large.push_back (std::move (m));
    }
    for (int attempt = 0; attempt < 12; ++attempt)
    {
        SCOPED_TRACE (attempt);
        page->restoreResults (large);
        page->captureBaseline();
        auto channels = page->exportForSession (false);
        auto before = page->getBaseline (SweepPanel::noLists);
        auto fill = page->listsFiller();

        bool filled = false;
        std::thread writer ([&] { filled = fill (channels, before); });
        std::this_thread::sleep_for (std::chrono::microseconds (250 * attempt));
        page->restoreResults ({ measurement ("fl_tw", 2.0f) });
        writer.join();

        ASSERT_EQ (channels.size(), large.size());
        for (size_t i = 0; i < channels.size(); ++i)
            for (auto [got, was] : { std::pair { &channels[i].ir, &large[i].ir }, std::pair { &channels[i].magDb, &large[i].magDb },
                                     std::pair { &channels[i].phaseDeg, &large[i].phaseDeg } })
                ASSERT_TRUE (*got == (filled ? *was : std::vector<float>())) << channels[i].id;
        for (const auto& m : before)
            ASSERT_EQ (m.ir.size(), filled ? large[0].ir.size() : 0u) << m.id;
    }
}
