#include <gtest/gtest.h>

#include "core/AudioEngine.h"
#include "pages/level/ImagingPanel.h"
#include "tests/support/ArrivalSignals.h"
#include "tests/support/FakeAudioDevice.h"
#include "tests/support/UiTestSupport.h"
#include "tests/support/Voices.h"

#include <cmath>
#include <deque>
#include <functional>

namespace
{
juce::String u (const char* s) { return juce::String::fromUTF8 (s); }

ImagingPanel::SideResult side (const std::vector<float>& grid, float level, float arrivalMs)
{
    ImagingPanel::SideResult r;
    r.valid = true;
    r.arrivalMs = arrivalMs;
    r.smoothedDb.assign (grid.size(), level);
    return r;
}
} // namespace

TEST (ImagingMaths, GridAndVerdicts)
{
    auto g3 = ImagingPanel::displayGrid (3), g24 = ImagingPanel::displayGrid (24);
    ASSERT_EQ (g3.size(), 30u);
    EXPECT_NEAR (g3.back(), 16255.0f, 1.0f);
    ASSERT_EQ (g24.size(), 240u);
    EXPECT_NEAR (g24.back(), 19897.0f, 1.0f);

    auto v = ImagingPanel::verdictFor (side (g3, -20.0f, 1.0f), side (g3, -20.0f, 1.0f), g3);
    EXPECT_EQ (v.title, u ("중앙 - 대시보드 정중앙에서 들립니다"));
    EXPECT_EQ (v.detail, u ("레벨차 0.00 dB (왼쪽이 큼)   ·   도달차 0.000 ms (왼쪽이 빠름)"));
    EXPECT_EQ (v.colour, 0xff3ddc97u);

    v = ImagingPanel::verdictFor (side (g3, -19.0f, 1.0f), side (g3, -20.0f, 1.0f), g3);
    EXPECT_EQ (v.title, u ("중앙 - 대시보드 정중앙에서 들립니다"));
    EXPECT_FLOAT_EQ (v.position, -0.1f);

    v = ImagingPanel::verdictFor (side (g3, -10.0f, 3.0f), side (g3, -20.0f, 1.0f), g3);
    EXPECT_FLOAT_EQ (v.position, 1.0f);
    EXPECT_EQ (v.title, u ("오른쪽으로 치우쳐 있습니다"));

    // Differences that cancel to exactly 0 outside the centre thresholds.
    v = ImagingPanel::verdictFor (side (g3, -10.0f, 0.7f), side (g3, -20.0f, 0.0f), g3);
    EXPECT_FLOAT_EQ (v.position, 0.0f);
    EXPECT_EQ (v.title, u ("오른쪽으로 치우쳐 있습니다"));

    EXPECT_EQ (ImagingPanel::verdictFor ({}, side (g3, 0.0f, 0.0f), g3).title, u ("측정 전"));
}

TEST (ImagingMaths, BandsAdviceAndLevelGrid)
{
    const auto grid = ImagingPanel::displayGrid (24);
    auto left = side (grid, -20.0f, 0.0f), right = side (grid, -20.0f, 0.0f);
    for (size_t k = 0; k < grid.size(); ++k)
        if (grid[k] >= 1199.0f && grid[k] <= 2520.0f)
            left.smoothedDb[k] = -17.7f;
    const auto regions = ImagingPanel::findRegionsIn (left, right, grid);
    ASSERT_EQ (regions.size(), 1u);
    EXPECT_EQ (ImagingPanel::formatBandHz (regions[0].loHz) + " - " + ImagingPanel::formatBandHz (regions[0].hiHz), juce::String ("1.2k - 2.5k"));
    EXPECT_NEAR (regions[0].meanDiffDb, 2.3f, 1e-4f);
    EXPECT_EQ (ImagingPanel::fixAdvice (regions[0]), u ("왼쪽을 2.3 dB 내리거나 오른쪽을 그만큼 올리세요"));

    // At 1/24 octave a band needs seven points (a quarter octave).
    auto narrow = side (grid, -20.0f, 0.0f);
    for (int k = 100; k < 106; ++k)
        narrow.smoothedDb[(size_t) k] = -17.0f;
    EXPECT_TRUE (ImagingPanel::findRegionsIn (narrow, right, grid).empty());
    narrow.smoothedDb[106] = -17.0f;
    EXPECT_EQ (ImagingPanel::findRegionsIn (narrow, right, grid).size(), 1u);

    // A point 25 dB below its side's maximum ends the band.
    narrow.smoothedDb[103] = -60.0f;
    narrow.smoothedDb[0] = -30.0f;
    EXPECT_TRUE (ImagingPanel::findRegionsIn (narrow, right, grid).empty());

    EXPECT_EQ (ImagingPanel::levelGrid (12.0f), (std::vector<int> { -9, -6, -3, 0, 3, 6, 9 }));
    EXPECT_EQ (ImagingPanel::levelGrid (15.0f), (std::vector<int> { -12, -6, 0, 6, 12 }));
}

TEST (ImagingPage, PreviewToneZoomAndTinyPage)
{
    AudioEngine engine;
    ASSERT_TRUE (FakeAudioDeviceType::openIn (engine.deviceManager));
    ImagingPanel page (engine);
    page.setBounds (0, 0, 1296, 682);
    EXPECT_EQ (page.previewCaption.getText(), u ("목록에서 대역을 고르면 그 주파수를 들려줍니다"));
    EXPECT_FALSE (page.listenLeft.isEnabled());
    EXPECT_EQ (page.leftOutputs.selected(), std::vector<int> { 0 });
    EXPECT_EQ (page.rightOutputs.selected(), std::vector<int> { 1 });

    page.smoothingBox.setSelectedId (24, juce::sendNotificationSync);
    const auto& grid = page.getGrid();
    auto left = side (grid, -20.0f, 0.0f), right = side (grid, -20.0f, 0.0f);
    for (size_t k = 0; k < grid.size(); ++k)
        if (grid[k] >= 1199.0f && grid[k] <= 2520.0f)
            left.smoothedDb[k] = -17.7f;
    page.setResultsForTest (left, right);
    page.findRegions();
    page.updatePreviewControls();
    ASSERT_EQ (page.getRegions().size(), 1u);
    // The band's grid ends lie just inside 1.2 and 2.5 kHz; the tone is at
    // their geometric centre (1732.05 Hz for exactly 1200 and 2500 Hz).
    const auto& band = page.getRegions()[0];
    const float centre = std::sqrt (band.loHz * band.hiHz);
    EXPECT_EQ (page.previewCaption.getText(), juce::String (juce::roundToInt (centre)) + u (" Hz 사인파로 듣기"));
    EXPECT_NEAR (centre, 1732.05f, 2.0f);

    // The tone on the left output only.
    page.startPreview (1);
    EXPECT_FLOAT_EQ (page.getPreviewHz(), centre);
    FakeAudioDevice device (48000.0, 512);
    page.audioDeviceAboutToStart (&device);
    std::vector<float> o1 (512), o2 (512);
    float* outs[] = { o1.data(), o2.data() };
    float peak1 = 0.0f, peak2 = 0.0f;
    for (int b = 0; b < 10; ++b)
    {
        page.audioDeviceIOCallbackWithContext (nullptr, 0, outs, 2, 512, {});
        for (int i = 0; i < 512; ++i)
        {
            peak1 = std::max (peak1, std::abs (o1[(size_t) i]));
            peak2 = std::max (peak2, std::abs (o2[(size_t) i]));
        }
    }
    EXPECT_NEAR (peak1, 0.25f, 0.01f);
    EXPECT_EQ (peak2, 0.0f);
    page.stopPreview();
    EXPECT_EQ (page.getPreviewMode(), 0);
    EXPECT_FALSE (page.isCallbackRegistered());

    // "X+" never shrinks the range below 5 %.
    for (int i = 0; i < 100; ++i)
        page.zoomFrequency (0.8f);
    EXPECT_GE (page.viewHighHz, 1.049f * page.viewLowHz);
    EXPECT_TRUE (std::isfinite (page.viewLowHz));

    page.setBounds (0, 0, 30, 20);
    juce::Image image (juce::Image::ARGB, 30, 20, true);
    juce::Graphics g (image);
    page.paintEntireComponent (g, false);
}

namespace
{
/** Runs a started measurement to its end through a simulated cabin: output 1
    at gainLeft, output 2 at gainRight and 24 samples (0.5 ms) later, white
    noise of noiseRms on top; the timer ticks every ninth block, 5 ms later
    (so that the margin after a side's last block passes in time), and once
    more right after block lookAt. While a side is analysed no block comes:
    the run waits for the analysis's result, so that a side's blocks are
    numbered the same however long the analysis takes. Given a device, the
    blocks go through it, and it loses block dropAt, counting it countAfter
    blocks later. */
void runCabin (ImagingPanel& page, float gainLeft, float gainRight, float noiseRms = 0.0f,
               FakeAudioDevice* device = nullptr, int dropAt = -1, int countAfter = 0, int lookAt = -1)
{
    std::deque<float> line (2000, 0.0f);
    std::vector<float> o1 (512), o2 (512), in (512);
    float* outs[] = { o1.data(), o2.data() };
    juce::Random random (3);
    int blocks = 0;
    while (page.getState() != 0 && blocks < 2000)
    {
        if (page.isAnalysing())
        {
            ASSERT_TRUE (UiTest::pumpUntil ([&page] { return ! page.isAnalysing(); }, 30000)) << "no analysis result";
            continue;
        }
        const float* ins[] = { in.data() };
        BlockRun { device, dropAt, countAfter }.deliver (page, blocks, ins, 1, outs, 2, 512);
        for (int i = 0; i < 512; ++i)
        {
            line.push_back (o2[(size_t) i]);
            in[(size_t) i] = gainLeft * o1[(size_t) i] + gainRight * line[line.size() - 1 - 24]
                             + noiseRms * 1.7320508f * (2.0f * random.nextFloat() - 1.0f);
            line.pop_front();
        }
        if (blocks == lookAt)
            page.timerCallback();
        if (++blocks % 9 == 0)
        {
            juce::Thread::sleep (5);
            page.timerCallback();
        }
    }
}
/** The page on a 48 kHz device of 512-sample blocks, measuring with 2 s sweeps. */
struct SyntheticDevice
{
    SyntheticDevice()
    {
        page.setBounds (0, 0, 1296, 682);
        page.lengthBox.setSelectedId (2, juce::dontSendNotification);
        page.audioDeviceAboutToStart (&device);
    }

    AudioEngine engine;
    const bool deviceOpen = FakeAudioDeviceType::openIn (engine.deviceManager);
    ImagingPanel page { engine };
    FakeAudioDevice device { 48000.0, 512 };
};
} // namespace

TEST (ImagingPage, WholeMeasurementWithSyntheticBlocks)
{
    // Left output 1.5 dB louder, right output 24 samples (0.5 ms) later.
    SyntheticDevice bench;
    auto& page = bench.page;
    page.startMeasurement();
    ASSERT_EQ (page.getState(), 1);
    EXPECT_EQ (page.getCaptureTarget(), 96000 + 24000);

    runCabin (page, std::pow (10.0f, 1.5f / 20.0f), 1.0f);
    ASSERT_EQ (page.getState(), 0);
    EXPECT_EQ (page.statusLabel.getText(), u ("측정 완료"));
    ASSERT_TRUE (page.getLeft().valid && page.getRight().valid);
    EXPECT_NEAR (page.getRight().arrivalMs - page.getLeft().arrivalMs, 0.5f, 0.005f);
    const auto verdict = page.judgeCentre();
    EXPECT_TRUE (verdict.detail.startsWith (u ("레벨차 1.50 dB (왼쪽이 큼)"))) << verdict.detail;
    EXPECT_FALSE (page.isCallbackRegistered());

    // A new run stopped part way: no verdict, and no bands left to play.
    ASSERT_FALSE (page.getRegions().empty());
    page.startMeasurement();
    page.stopButton.onClick();
    EXPECT_EQ (page.judgeCentre().title, u ("측정 전"));
    EXPECT_TRUE (page.getRegions().empty());
    EXPECT_FALSE (page.listenLeft.isEnabled());
}

TEST (ImagingPage, ASideThatNeverSoundedEndsTheRunWithoutVerdictOrBands)
{
    SyntheticDevice bench;
    auto& page = bench.page;

    struct Case { float left, right; bool leftValid; const char* status; };
    const Case cases[] {
        { 0.0f, 1.0f, false, "왼쪽 출력에서 돌아온 신호가 없습니다 — 라우팅, 앰프, 출력 레벨을 확인하세요." },
        { 1.0f, 0.0f, true, "오른쪽 출력에서 돌아온 신호가 없습니다 — 라우팅, 앰프, 출력 레벨을 확인하세요." },
    };
    for (const auto& c : cases)
    {
        // A good run first, with a band to list.
        page.startMeasurement();
        runCabin (page, 1.6f, 1.0f, 0.001f);
        ASSERT_EQ (page.statusLabel.getText(), u ("측정 완료"));
        ASSERT_FALSE (page.getRegions().empty());

        // Then one side muted in the cabin's noise.
        page.startMeasurement();
        runCabin (page, c.left, c.right, 0.001f);
        EXPECT_EQ (page.getState(), 0);
        EXPECT_EQ (page.statusLabel.getText(), u (c.status));
        EXPECT_EQ (page.getLeft().valid, c.leftValid);
        EXPECT_FALSE (page.getRight().valid);
        EXPECT_EQ (page.judgeCentre().title, u ("측정 전"));
        EXPECT_TRUE (page.getRegions().empty());
        EXPECT_FALSE (page.listenLeft.isEnabled());
        EXPECT_FALSE (page.isCallbackRegistered());
    }
}

TEST (ImagingPage, ACaptureThatStopsEndsTheRunAfterItsLengthAndTwoSeconds)
{
    SyntheticDevice bench;
    auto& page = bench.page;
    page.startMeasurement();
    runCabin (page, 1.6f, 1.0f, 0.001f);
    ASSERT_EQ (page.statusLabel.getText(), u ("측정 완료"));
    const auto verdict = page.judgeCentre();
    page.startMeasurement();

    // The left side comes in (as loud as the right one now), then the blocks
    // stop during the right side.
    std::vector<float> o1 (512), o2 (512), in (512);
    float* outs[] = { o1.data(), o2.data() };
    for (int blocks = 0; page.getState() != 3 && blocks < 2000; ++blocks)
    {
        const float* ins[] = { in.data() };
        page.audioDeviceIOCallbackWithContext (ins, 1, outs, 2, 512, {});
        in = o1;
        if (blocks % 9 == 8)
        {
            juce::Thread::sleep (5);
            page.timerCallback();
        }
    }
    ASSERT_EQ (page.getState(), 3);
    ASSERT_TRUE (page.getLeft().valid);
    const auto lastBlock = juce::Time::getMillisecondCounterHiRes();

    ASSERT_TRUE (UiTest::pumpUntil ([&] { return page.getState() == 0; }, 8000));
    EXPECT_GE (juce::Time::getMillisecondCounterHiRes() - lastBlock, 4500.0);
    EXPECT_EQ (page.statusLabel.getText(), u ("마이크 입력이 들어오지 않아 측정을 멈췄습니다 — 오디오 장치와 입력 연결을 확인하세요."));
    // The run gives no result: the one measured before it is back, its left
    // side not replaced by the new one.
    EXPECT_EQ (page.judgeCentre().title, verdict.title);
    EXPECT_EQ (page.judgeCentre().detail, verdict.detail);
    EXPECT_FALSE (page.isCallbackRegistered());
    EXPECT_TRUE (page.startButton.isEnabled());
}

TEST (ImagingPage, ARunDuringWhichTheDeviceDroppedABlockKeepsTheEarlierResult)
{
    // A 2 s side records 235 blocks; the right side starts 50 to 150 blocks
    // after the left one ends. A run that loses a block on either side gives
    // no result and says so; the result measured before it stays, verdict
    // and bands with it, as on the sweep, distortion and impedance pages (the
    // figure line read "측정 전"). So does a run whose left side's block
    // before its last is lost and told only two blocks later, with the timer
    // looking right after its last block.
    SyntheticDevice bench;
    auto& page = bench.page;
    auto* device = dynamic_cast<FakeAudioDevice*> (bench.engine.deviceManager.getCurrentAudioDevice());
    ASSERT_NE (device, nullptr);

    struct Case { const char* side; int dropAt; int countAfter = 0, lookAt = -1; };
    const Case cases[] { { "left", 100 }, { "right", 450 }, { "left's last block, told late", 234, 2, 235 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.side);
        page.startMeasurement();
        runCabin (page, 1.6f, 1.0f, 0.001f);
        ASSERT_EQ (page.statusLabel.getText(), u ("측정 완료"));
        const auto verdict = page.judgeCentre();
        const auto bands = page.getRegions().size();
        ASSERT_GT (bands, 0u);

        // The same cabin with the left side 3 dB quieter, broken by the drop.
        page.startMeasurement();
        runCabin (page, 1.6f / 1.41f, 1.0f, 0.001f, device, c.dropAt, c.countAfter, c.lookAt);
        EXPECT_EQ (page.getState(), 0);
        EXPECT_EQ (page.statusLabel.getText(), u ("측정 중 오디오가 끊겼습니다 — 다시 측정하세요"));
        EXPECT_TRUE (page.getLeft().valid && page.getRight().valid);
        EXPECT_EQ (page.judgeCentre().title, verdict.title);
        EXPECT_EQ (page.judgeCentre().detail, verdict.detail);
        EXPECT_EQ (page.getRegions().size(), bands);
        EXPECT_FALSE (page.isCallbackRegistered());
        EXPECT_TRUE (page.startButton.isEnabled());
    }
}

TEST (ImagingPage, ALowLoudspeakerInHumIsFoundWhereItsCleanRecordingPutsIt)
{
    // The capture starts with the sweep, so the car's hum starts abruptly
    // with it; that start rings in the low bands just where a subwoofer or
    // a woofer arrives. A subwoofer 20 dB and a woofer 30 dB under the hum
    // (RMS over the sweep's length, through a cabin): each side is found,
    // within a millisecond of where the same recording without hum puts it.
    using namespace arrivalSignals;
    SyntheticDevice bench;
    bench.page.startMeasurement();   // makes the 2 s sweep
    bench.page.stopButton.onClick();
    const auto& sweep = bench.page.getSweep();
    ASSERT_EQ (sweep.sweep.size(), 96000u);
    const auto length = sweep.sweep.size() + 24000;

    struct Case { const char* kind; const char* hum; double db; unsigned seed; };
    const Case cases[] { { "sub", "hum50", -20.0, 1 }, { "sub", "hum60", -20.0, 2 }, { "sub", "hum50", -20.0, 3 },
                         { "woofer", "hum50", -30.0, 4 }, { "woofer-", "hum60", -30.0, 5 } };
    for (const auto& c : cases)
    {
        const std::string what = std::string (c.kind) + " in " + c.hum + ", seed " + std::to_string (c.seed);
        const auto heard = convolve (played (sweep, length), cascade (loudspeakerPath (c.kind), cabinResponse (c.seed, c.seed % 2 == 1)));
        const auto clean = soundAt (heard, length, 100 + 30 * c.seed, sweep.sweep.size(), 0.01 * std::pow (10.0, c.db / 20.0));
        auto inHum = roomNoise (c.hum, length, 100 + c.seed, 0.01);
        for (size_t i = 0; i < length; ++i)
            inHum[i] += clean[i];

        const auto reference = bench.page.analyseSide (clean);
        const auto side = bench.page.analyseSide (inHum);
        ASSERT_TRUE (reference.valid) << what;
        EXPECT_TRUE (side.valid && ! side.noArrival) << what;
        EXPECT_NEAR (side.arrivalMs, reference.arrivalMs, 1.0f) << what;
    }
}

namespace
{
/** Runs a started measurement on recordings made beforehand: whenever the
    status line changes to a side's start (or its start again), the input
    starts over with capture(left, take), take counting that side's captures
    from 1. Returns every status line the run showed. */
juce::StringArray runCaptures (ImagingPanel& page, const std::function<std::vector<float> (bool left, int take)>& capture)
{
    std::vector<float> o1 (512), o2 (512), in (512);
    float* outs[] = { o1.data(), o2.data() };
    juce::StringArray shown { page.statusLabel.getText() };
    int takes[2] = { 1, 0 };
    auto source = capture (true, 1);
    size_t at = 0;
    for (int blocks = 0; page.getState() != 0 && blocks < 3000;)
    {
        for (size_t i = 0; i < in.size(); ++i, ++at)
            in[i] = at < source.size() ? source[at] : 0.0f;
        const float* ins[] = { in.data() };
        page.audioDeviceIOCallbackWithContext (ins, 1, outs, 2, 512, {});
        if (++blocks % 9 == 0)
        {
            juce::Thread::sleep (5);
            page.timerCallback();
        }
        if (page.statusLabel.getText() != shown[shown.size() - 1])
        {
            shown.add (page.statusLabel.getText());
            at = 0;
            if (page.getState() == 1 || page.getState() == 3)
            {
                const bool left = page.getState() == 1;
                source = capture (left, ++takes[left ? 0 : 1]);
            }
        }
    }
    return shown;
}

/** The same with the left side's first `knockedLeft` captures carrying
    `event` at `eventAt`. */
juce::StringArray runRecordings (ImagingPanel& page, const std::vector<float>& left, const std::vector<float>& right,
                                 const std::vector<float>& event, size_t eventAt, int knockedLeft)
{
    return runCaptures (page, [&] (bool isLeft, int take) {
        auto x = isLeft ? left : right;
        if (isLeft && take <= knockedLeft)
            for (size_t k = 0; k < event.size() && eventAt + k < x.size(); ++k)
                x[eventAt + k] += event[k];
        return x;
    });
}
} // namespace

TEST (ImagingPage, AnEventOnASidesOwnSoundMeasuresItOnceMoreThenKeepsTheEarlierResult)
{
    // The left side is a subwoofer; knocking on the car (100 ms of noise of
    // RMS 0.33) lands where the sweep plays its loudest octaves. Knocked
    // once, the side is measured again and the run ends well; knocked twice,
    // the run gives no result, says why, and the result measured before it
    // stays (the left side read as never measured).
    using namespace arrivalSignals;
    SyntheticDevice bench;
    auto& page = bench.page;
    page.startMeasurement();   // makes the 2 s sweep
    page.stopButton.onClick();
    const auto& sweep = page.getSweep();
    const size_t length = sweep.sweep.size() + 24000, delay = 100;
    auto left = subwooferPath (played (sweep, length));
    std::vector<float> right (length, 0.0f);
    std::mt19937 random (11);
    std::normal_distribution<float> gauss (0.0f, 1e-4f);
    for (size_t k = length; k-- > delay;)
    {
        left[k] = 0.1f * left[k - delay] + gauss (random);
        right[k] = (k - delay < sweep.sweep.size() ? 0.2f * sweep.sweep[k - delay] : 0.0f) + gauss (random);
    }
    std::mt19937 knocking (2);
    std::uniform_real_distribution<float> uniform (-0.33f * std::sqrt (3.0f), 0.33f * std::sqrt (3.0f));
    std::vector<float> knock (4800);
    for (size_t k = 0; k < knock.size(); ++k)
        knock[k] = uniform (knocking) * std::min ({ 1.0f, (float) k / 48.0f, (float) (knock.size() - k) / 48.0f });
    const size_t knockAt = 18000;   // the sweep plays about 70 to 100 Hz there
    ASSERT_TRUE (page.analyseSide (left).valid);

    page.startMeasurement();
    ASSERT_EQ (runRecordings (page, left, right, knock, knockAt, 0).joinIntoString ("|"),
               u ("왼쪽 측정 중...|전환 중...|오른쪽 측정 중...|측정 완료"));
    ASSERT_TRUE (page.getLeft().valid && page.getRight().valid);
    const float leftArrival = page.getLeft().arrivalMs;
    EXPECT_NEAR (leftArrival, page.analyseSide (left).arrivalMs, 0.03f);

    page.startMeasurement();
    EXPECT_EQ (runRecordings (page, left, right, knock, knockAt, 1).joinIntoString ("|"),
               u ("왼쪽 측정 중...|측정 중 충격음이 들어왔습니다 — 왼쪽을 다시 측정합니다|전환 중...|오른쪽 측정 중...|측정 완료"));
    ASSERT_TRUE (page.getLeft().valid && page.getRight().valid);
    EXPECT_NEAR (page.getLeft().arrivalMs, leftArrival, 0.03f);
    const auto verdict = page.judgeCentre();
    const auto bands = page.getRegions().size();

    page.startMeasurement();
    EXPECT_EQ (runRecordings (page, left, right, knock, knockAt, 2).joinIntoString ("|"),
               u ("왼쪽 측정 중...|측정 중 충격음이 들어왔습니다 — 왼쪽을 다시 측정합니다|측정 중 충격음이 들어왔습니다 — 다시 측정하세요"));
    EXPECT_EQ (page.getState(), 0);
    ASSERT_TRUE (page.getLeft().valid && page.getRight().valid);
    EXPECT_EQ (page.getLeft().arrivalMs, leftArrival);
    EXPECT_EQ (page.judgeCentre().detail, verdict.detail);
    EXPECT_EQ (page.getRegions().size(), bands);
    EXPECT_FALSE (page.isCallbackRegistered());
    EXPECT_TRUE (page.startButton.isEnabled());
}

TEST (ImagingPage, AVoiceDuringARunMovesNoLevelThePageShows)
{
    // Two full-range sides through cabins in a quiet car (rumble and a
    // floor), the right one 1.94 dB quieter. Someone talks during a side:
    // the voice, deconvolved, adds to the level where the sweep passes its
    // formants, and taking its syllables out as events took the
    // loudspeaker's sound under them. Whatever a run shows is within 0.5 dB
    // of the quiet car's level difference; a side whose level a voice moved
    // is measured again, and when the voice is there again the run ends
    // with the result measured before it. Steady noise (hum, rumble, white
    // noise) measures nothing again and leaves the level where it is.
    using namespace arrivalSignals;
    SyntheticDevice bench;
    auto& page = bench.page;
    page.startMeasurement();   // makes the 2 s sweep
    page.stopButton.onClick();
    const auto sweep = page.getSweep();
    const size_t n = sweep.sweep.size() + 24000;
    std::vector<float> clean[2];
    for (int side = 0; side < 2; ++side)
    {
        const auto heard = convolve (played (sweep, n - sweep.sweep.size()),
                                     cascade (loudspeakerPath ("full"), cabinResponse ((unsigned) (21 + side), false)));
        clean[side] = soundAt (heard, n, 90, sweep.sweep.size(), 0.03 * (side == 0 ? 1.0 : std::pow (10.0, -1.94 / 20.0)));
        const auto rumble = roomNoise ("brown", n, (unsigned) (40 + side), 0.002);
        const auto floor = roomNoise ("white", n, (unsigned) (50 + side), 1e-4);
        for (size_t i = 0; i < n; ++i)
            clean[side][i] += rumble[i] + floor[i];
    }
    auto levelOf = [] (const ImagingPanel::Verdict& v) {
        return v.detail.fromFirstOccurrenceOf (u ("레벨차 "), false, false).getFloatValue();
    };
    const float quiet = levelOf (ImagingPanel::verdictFor (page.analyseSide (clean[0]), page.analyseSide (clean[1]), page.getGrid()));
    const auto whole = u ("왼쪽 측정 중...|전환 중...|오른쪽 측정 중...|측정 완료");
    page.startMeasurement();
    ASSERT_EQ (runCaptures (page, [&] (bool left, int) { return clean[left ? 0 : 1]; }).joinIntoString ("|"), whole);
    ASSERT_NEAR (levelOf (page.judgeCentre()), quiet, 0.01f);

    // A voice of `db` re the loudspeaker from `at` s for `seconds` on one
    // side (the sweep plays 300 Hz at 0.8 s, 3 kHz at 1.4 s) in its first
    // `takes` captures, or steady noise of `db` in every capture.
    struct Case { const char* what; bool left; double db, at, seconds; int takes; unsigned seed; };
    const Case cases[] {
        { "voice", true, -6.0, 0.6, 1.2, 1, 1 },     { "voice", false, -6.0, 0.9, 0.9, 1, 2 },
        { "voice", true, -10.0, 0.3, 2.0, 1, 3 },    { "voice", false, -12.0, 0.7, 1.5, 1, 4 },
        { "voice", true, -16.0, 0.8, 1.0, 1, 5 },    { "voice", false, -6.0, 0.9, 1.2, 2, 22 },
        { "voice", true, -3.0, 0.7, 1.2, 2, 26 },    { "voice", false, -5.0, 1.0, 1.2, 2, 27 },
        { "hum50", true, -10.0, 0.0, 0.0, 9, 8 },    { "brown", false, -10.0, 0.0, 0.0, 9, 9 },
        { "white", true, -20.0, 0.0, 0.0, 9, 10 },
    };
    bool measuredAgain = false, refused = false;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.what) + " " + std::to_string (c.db) + " dB, seed " + std::to_string (c.seed));
        const bool voice = std::string (c.what) == "voice";
        const auto earlier = page.judgeCentre();
        page.startMeasurement();
        const auto shown = runCaptures (page, [&] (bool left, int take) {
            auto x = clean[left ? 0 : 1];
            if (left == c.left && take <= c.takes)
            {
                const double rms = 0.03 * std::pow (10.0, c.db / 20.0);
                const auto noise = voice ? voices::talk (n, 48000.0, c.at, c.seconds, rms, c.seed + 100u * (unsigned) take)
                                         : roomNoise (c.what, n, c.seed + 100u * (unsigned) take, rms);
                for (size_t i = 0; i < n; ++i)
                    x[i] += noise[i];
            }
            return x;
        });
        const auto said = page.statusLabel.getText();
        if (! voice)
        {
            EXPECT_EQ (shown.joinIntoString ("|"), whole);
            EXPECT_NEAR (levelOf (page.judgeCentre()), quiet, 0.1f);
        }
        else if (said == u ("측정 완료"))
        {
            EXPECT_NEAR (levelOf (page.judgeCentre()), quiet, 0.5f) << shown.joinIntoString ("|");
            measuredAgain = measuredAgain || shown.joinIntoString ("|") != whole;
        }
        else
        {
            const auto side = c.left ? u ("왼쪽") : u ("오른쪽");
            EXPECT_TRUE (shown.contains (u ("측정 중 소음이 들어와 레벨이 흔들렸습니다 — ") + side + u ("을 다시 측정합니다")))
                << shown.joinIntoString ("|");
            EXPECT_EQ (said, u ("측정 중 소음이 들어와 레벨이 흔들렸습니다 — 다시 측정하세요"));
            EXPECT_EQ (page.judgeCentre().detail, earlier.detail);
            refused = true;
        }
    }
    // The table goes both ways: a side measured again that then holds, and
    // a run that ends with the result measured before it.
    EXPECT_TRUE (measuredAgain);
    EXPECT_TRUE (refused);
}
