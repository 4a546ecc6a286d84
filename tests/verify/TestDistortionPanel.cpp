#include <gtest/gtest.h>

#include "core/AudioEngine.h"
#include "core/DropoutCheck.h"
#include "core/Fft.h"
#include "core/FftOrder.h"
#include "pages/verify/DistortionPanel.h"
#include "tests/support/ArrivalSignals.h"
#include "tests/support/DistortionRun.h"
#include "tests/support/FakeAudioDevice.h"
#include "tests/support/UiTestSupport.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <random>

namespace
{
juce::String u (const char* s) { return juce::String::fromUTF8 (s); }

DistortionResult sampleResult()
{
    DistortionResult r;
    r.valid = true;
    for (float f = 30.0f; f <= 4400.0f; f *= std::pow (2.0f, 1.0f / 12.0f))
    {
        r.freqs.push_back (f);
        r.thdPct.push_back (f < 100.0f ? 3.0f : 0.5f);
        r.rubBuzzPct.push_back (0.1f);
        for (auto* h : { &r.h2Pct, &r.h3Pct, &r.h4Pct, &r.h5Pct })
            h->push_back (0.2f);
    }
    r.worstThdPct = 3.0f;
    r.worstThdHz = 47.6f;
    r.worstRubPct = 0.1f;
    r.worstRubHz = 1000.0f;
    r.noiseFloorPct = 0.0123f;
    r.fromHz = 30.0f;
    r.toHz = 4400.0f;
    r.ratedFromHz = 60.0f;
    return r;
}
} // namespace

TEST (DistortionTexts, TableSummaryAndStatus)
{
    const auto r = sampleResult();
    const auto lines = juce::StringArray::fromLines (DistortionPanel::tableText (r));
    ASSERT_EQ (lines.size(), 3);
    EXPECT_EQ (lines[0], juce::String ("Hz           31      63     125     250     500      1k      2k      4k"));
    EXPECT_EQ (lines[1], juce::String ("THD%          -    3.00    0.50    0.50    0.50    0.50    0.50    0.50"));
    EXPECT_EQ (lines[2], juce::String ("Rub%          -    0.10    0.10    0.10    0.10    0.10    0.10    0.10"));

    // The nearest point 25 % or more away: "-".
    auto gap = r;
    gap.freqs = { 30.0f, 63.0f };
    gap.thdPct = { 1.0f, 1.0f };
    gap.rubBuzzPct = { 0.0f, 0.0f };
    gap.ratedFromHz = 0.0f;
    EXPECT_EQ (juce::StringArray::fromLines (DistortionPanel::tableText (gap))[1],
               juce::String ("THD%       1.00    1.00       -       -       -       -       -       -"));

    // A point whose harmonics all lie in the noise (0): no figure.
    gap.thdPct = { 1.0f, 0.0f };
    gap.rubBuzzPct = { 0.0f, 0.2f };
    const auto quiet = juce::StringArray::fromLines (DistortionPanel::tableText (gap));
    EXPECT_EQ (quiet[1], juce::String ("THD%       1.00       -       -       -       -       -       -       -"));
    EXPECT_EQ (quiet[2], juce::String ("Rub%          -    0.20       -       -       -       -       -       -"));

    // 47.6 Hz reads 48 Hz, as in the reports and the AUTO verdict.
    EXPECT_EQ (DistortionPanel::summaryText (r), u ("최대 THD (사용 대역) 3.00% @ 48 Hz      Rub&Buzz 0.10% @ 1000 Hz"));
    auto belowNoise = r;
    belowNoise.worstThdPct = belowNoise.worstThdHz = 0.0f;
    belowNoise.worstRubPct = 0.0f;
    EXPECT_EQ (DistortionPanel::summaryText (belowNoise), u ("최대 THD (사용 대역) 노이즈 이하"));
    auto noRub = r;
    noRub.worstRubPct = 0.0f;
    EXPECT_EQ (DistortionPanel::summaryText (noRub), u ("최대 THD (사용 대역) 3.00% @ 48 Hz"));

    const auto status = juce::StringArray::fromLines (DistortionPanel::statusText (r));
    ASSERT_EQ (status.size(), 3);
    EXPECT_EQ (status[0], u ("대표값 기준 대역 60 Hz 이상 (유닛이 제 출력을 내는 구간)"));
    EXPECT_TRUE (status[1].startsWith (u ("표시 구간 30 ~ 4400 Hz   (")));
    EXPECT_EQ (status[2], u ("측정 노이즈 플로어 0.012% — 이보다 낮은 값은 측정 한계입니다."));
    auto buzzy = r;
    buzzy.worstRubPct = 1.6f;
    EXPECT_TRUE (DistortionPanel::statusText (buzzy).endsWith (u ("보이스코일 마찰을 의심하세요.")));
    buzzy.worstRubPct = 1.4f;   // above 1 %, not above half of 3 %
    EXPECT_FALSE (DistortionPanel::statusText (buzzy).contains (u ("※")));
}

TEST (DistortionChartView, LimitsAndLabels)
{
    DistortionChart chart;
    chart.setSize (900, 400);
    for (int i = 0; i < 60; ++i)
    {
        chart.zoomX (1.25f);
        chart.zoomY (1.25f);
    }
    EXPECT_GE (chart.fmin, 5.0f);
    EXPECT_LE (chart.fmax, 24000.0f);
    EXPECT_GE (chart.pmin, 0.0001f);
    EXPECT_LE (chart.pmax, 200.0f);
    for (int i = 0; i < 100; ++i)
    {
        chart.zoomX (0.8f);
        chart.zoomY (0.8f);
    }
    EXPECT_GE (chart.fmax / chart.fmin, 1.05f * 0.9999f);
    EXPECT_GE (chart.pmax / chart.pmin, 1.2f * 0.9999f);
    struct Case { float p; const char* text; };
    for (const auto c : { Case { 0.05f, "0.05%" }, Case { 20.0f, "20%" }, Case { 0.3f, "0.3%" }, Case { 0.002f, "0.002%" }, Case { 1.0f, "1%" } })
        EXPECT_EQ (DistortionChart::percentLabel (c.p), juce::String (c.text));
}

TEST (DistortionPage, SweepWithAKnownNonlinearity)
{
    AudioEngine engine;
    ASSERT_TRUE (FakeAudioDeviceType::openIn (engine.deviceManager));
    DistortionPanel page (engine);
    page.setBounds (0, 0, 1296, 682);
    page.durationBox.setSelectedId (1, juce::dontSendNotification);   // 1 s
    page.startSweep();
    EXPECT_EQ (page.getSweep().sweep.size(), 48000u);
    // Half a second of background before the sweep, half a second after it.
    EXPECT_EQ (page.getRecordLength(), 24000 + 48000 + 24000);
    EXPECT_EQ (page.startButton.getButtonText(), u ("중지"));
    page.timerCallback();
    EXPECT_EQ (page.statusLabel.getText(), u ("측정 중... 0%"));

    const float a2 = 0.1f, a3 = 0.1f, A = 0.25f;
    const auto played = runDistortionSweep (page, a2, a3);
    // Silence while the background is recorded, then the sweep.
    ASSERT_GT (played.size(), 24000u + 48000u);
    EXPECT_TRUE (std::all_of (played.begin(), played.begin() + 24000, [] (float v) { return v == 0.0f; }));
    EXPECT_NEAR (*std::max_element (played.begin() + 24000, played.begin() + 72000), A, 1e-4f);
    ASSERT_TRUE (UiTest::pumpUntil ([&] { return ! page.isRunning(); }, 5000));
    ASSERT_TRUE (page.lastResult.valid) << page.statusLabel.getText();
    EXPECT_EQ (page.startButton.getButtonText(), u ("스윕 시작"));
    EXPECT_EQ (page.lastResultChannelName, u ("출력: 전체"));
    EXPECT_TRUE (page.getChart().getResult().valid);

    // Closed forms for a memoryless polynomial: H2 = a2·A/2, H3 = a3·A²/4 (of the fundamental).
    const double h2 = a2 * A / 2.0 * 100.0, h3 = a3 * A * A / 4.0 * 100.0;
    const auto& r = page.lastResult;
    // Every point reads both harmonics: the background that a harmonic must
    // stand above is recorded before the sweep (what followed it held the
    // step of the DC offset that the square term adds, and withheld the
    // small H3 at a point or two).
    int checked = 0;
    for (size_t i = 0; i < r.freqs.size(); ++i)
    {
        if (r.freqs[i] < 100.0f || r.freqs[i] > 1500.0f)
            continue;
        EXPECT_NEAR (r.h2Pct[i], h2, 0.1 * h2) << r.freqs[i];
        EXPECT_NEAR (r.h3Pct[i], h3, 0.1 * h3) << r.freqs[i];
        ++checked;
    }
    EXPECT_GT (checked, 20);
    EXPECT_TRUE (page.summaryLabel.getText().startsWith (u ("최대 THD (사용 대역) ")));
}

TEST (DistortionPage, MainsHumIsNoDistortion)
{
    // The default 2 s sweep at -12 dBFS through a linear path, with mains hum
    // at -34 dBFS in the microphone: no THD above 1 % anywhere (the hum at
    // 100 and 150 Hz used to read as 5.7 % near 50 Hz); with 3 % of 2nd
    // harmonic (a2 = 2 · 0.03 / 0.25) the page still reads 3 % wherever H2
    // stands above the hum.
    struct Case { float a2; bool distorted; };
    for (const auto c : { Case { 0.0f, false }, Case { 0.24f, true } })
    {
        SCOPED_TRACE (c.a2);
        AudioEngine engine;
        ASSERT_TRUE (FakeAudioDeviceType::openIn (engine.deviceManager));
        DistortionPanel page (engine);
        page.setBounds (0, 0, 1296, 682);
        page.startSweep();
        runDistortionSweep (page, c.a2, 0.0f, 1000, 0.02);
        ASSERT_TRUE (UiTest::pumpUntil ([&] { return ! page.isRunning(); }, 5000));
        const auto& r = page.lastResult;
        ASSERT_TRUE (r.valid) << page.statusLabel.getText();
        int measured = 0;
        for (size_t i = 0; i < r.freqs.size(); ++i)
        {
            if (! c.distorted)
                EXPECT_LT (r.thdPct[i], 1.0f) << r.freqs[i];
            else if (r.h2Pct[i] > 0.0f)
            {
                EXPECT_NEAR (r.thdPct[i], 3.0f, 0.5f) << r.freqs[i];
                ++measured;
            }
        }
        if (c.distorted)
        {
            EXPECT_GT (measured, 60);
            EXPECT_NEAR (r.worstThdPct, 3.0f, 0.5f);
            EXPECT_TRUE (page.summaryLabel.getText().startsWith (u ("최대 THD (사용 대역) 3."))) << page.summaryLabel.getText();
        }
        else
        {
            EXPECT_LT (r.worstThdPct, 1.0f) << r.worstThdHz;
        }
    }
}

TEST (DistortionPage, StopNoSignalAndAQueuedCompletion)
{
    AudioEngine engine;
    ASSERT_TRUE (FakeAudioDeviceType::openIn (engine.deviceManager));
    auto page = std::make_unique<DistortionPanel> (engine);
    FakeAudioDevice device (48000.0, 512);
    std::vector<float> o1 (512), o2 (512), silence (512, 0.0f);
    float* outs[] = { o1.data(), o2.data() };
    auto runSilently = [&]
    {
        page->audioDeviceAboutToStart (&device);
        for (int b = 0; b < 200 && page->isRunning(); ++b)
        {
            const float* ins[] = { silence.data() };
            page->audioDeviceIOCallbackWithContext (ins, 1, outs, 2, 512, {});
        }
    };

    // Stopped mid-sweep: no analysis, and the status no longer reads as
    // measuring.
    page->startSweep();
    page->timerCallback();
    ASSERT_EQ (page->statusLabel.getText(), u ("측정 중... 0%"));
    page->startButton.onClick();
    EXPECT_FALSE (page->isRunning());
    EXPECT_EQ (page->startButton.getButtonText(), u ("스윕 시작"));
    EXPECT_EQ (page->statusLabel.getText(), u ("중지됨"));
    EXPECT_FALSE (page->lastResult.valid);

    // A run whose input stays silent completes with the sentence that
    // nothing came back, and shows no result.
    page->durationBox.setSelectedId (1, juce::dontSendNotification);
    page->startSweep();
    runSilently();
    ASSERT_TRUE (UiTest::pumpUntil ([&] { return ! page->isRunning(); }, 5000));
    EXPECT_EQ (page->statusLabel.getText(),
               u ("모든 출력에서 돌아온 신호가 없습니다 — 마이크에 스윕이 들리지 않습니다. 라우팅, 앰프, 출력 레벨을 확인하세요."));
    EXPECT_FALSE (page->lastResult.valid);
    EXPECT_FALSE (page->getChart().getResult().valid);
    EXPECT_TRUE (page->summaryLabel.getText().isEmpty());
    EXPECT_EQ (page->startButton.getButtonText(), u ("스윕 시작"));

    // Stopped while the complete recording waits to be judged: no analysis.
    page->startSweep();
    runSilently();
    UiTest::pump (20);
    ASSERT_TRUE (page->isRunning());
    page->startButton.onClick();
    UiTest::pump (150);
    EXPECT_FALSE (page->isRunning());
    EXPECT_EQ (page->statusLabel.getText(), u ("중지됨"));

    // The completion is queued; the page goes away before it runs.
    page->startSweep();
    runSilently();
    page.reset();
    UiTest::pump (50);
}

TEST (DistortionPage, ASweepDuringWhichTheDeviceLostABlockIsNoResult)
{
    AudioEngine engine;
    ASSERT_TRUE (FakeAudioDeviceType::openIn (engine.deviceManager));
    auto* device = dynamic_cast<FakeAudioDevice*> (engine.deviceManager.getCurrentAudioDevice());
    ASSERT_NE (device, nullptr);
    DistortionPanel page (engine);
    page.setBounds (0, 0, 1296, 682);
    page.durationBox.setSelectedId (1, juce::dontSendNotification);   // 1 s
    page.audioDeviceAboutToStart (device);

    // A clean path (input = output) whose 10th block (in the background
    // before the sweep) or 60th block the device loses, or the block before
    // its last, of which the device tells only two blocks later
    // (after the recording is complete, as a JACK server's notice may come).
    // From the recording's end on, the device runs on in real time. The
    // recording: half a second of background, the sweep, half a second.
    const int lastBlock = (96000 + 511) / 512 - 1;
    struct Case { int dropAt, countAfter; };
    for (const auto c : { Case { 10, 0 }, Case { 60, 0 }, Case { lastBlock, 2 } })
    {
        SCOPED_TRACE (c.dropAt);
        page.startSweep();
        std::vector<float> o1 (512), o2 (512), in (512, 0.0f);
        float* outs[] = { o1.data(), o2.data() };
        for (int b = 0; b < 1000 && page.isRunning(); ++b)
        {
            const float* ins[] = { in.data() };
            BlockRun { device, c.dropAt, c.countAfter }.deliver (page, b, ins, 1, outs, 2, 512);
            std::copy (o1.begin(), o1.end(), in.begin());
            UiTest::pump (b >= lastBlock ? 10 : 0);
        }
        ASSERT_TRUE (UiTest::pumpUntil ([&] { return ! page.isRunning(); }, 5000));
        EXPECT_FALSE (page.lastResult.valid);
        EXPECT_FALSE (page.getChart().getResult().valid);
        EXPECT_TRUE (page.summaryLabel.getText().isEmpty()) << page.summaryLabel.getText();
        EXPECT_EQ (page.statusLabel.getText(), DropoutCheck::droppedText());
    }
}

TEST (DistortionPage, TheLastResultStaysUntilANewOneIsIn)
{
    // A sweep on all outputs with a result; then, on output 2, which reaches
    // no loudspeaker here (the microphone hears output 1 only), one refused
    // for a lost block, one that holds nothing of the sweep and one stopped
    // part way: the chart, summary, table, the result the session reads and
    // its channel name stay the first sweep's. A new result on output 1 then
    // replaces them, under its own output's name.
    AudioEngine engine;
    ASSERT_TRUE (FakeAudioDeviceType::openIn (engine.deviceManager));
    auto* device = dynamic_cast<FakeAudioDevice*> (engine.deviceManager.getCurrentAudioDevice());
    ASSERT_NE (device, nullptr);
    DistortionPanel page (engine);
    page.setBounds (0, 0, 1296, 682);
    page.durationBox.setSelectedId (1, juce::dontSendNotification);   // 1 s
    page.audioDeviceAboutToStart (device);
    int results = 0;
    page.onResult = [&] { ++results; };

    // Output 1 through y = x + a2·x²; the device loses block dropAt; blocks
    // run up to `blocks` (the recording takes 188).
    auto run = [&] (float a2, int dropAt, int blocks = 1000)
    {
        page.startSweep();
        std::vector<float> o1 (512), o2 (512), in (512, 0.0f);
        float* outs[] = { o1.data(), o2.data() };
        for (int b = 0; b < blocks && page.isRunning(); ++b)
        {
            if (b == dropAt)
                device->dropNextBlock();
            const float* ins[] = { in.data() };
            device->deliver (page, ins, 1, outs, 2, 512);
            for (size_t i = 0; i < 512; ++i)
                in[i] = o1[i] + a2 * o1[i] * o1[i];
        }
    };
    const auto stopped = juce::String::fromUTF8 ("중지됨");

    run (0.2f, -1);
    ASSERT_TRUE (UiTest::pumpUntil ([&] { return ! page.isRunning(); }, 5000));
    ASSERT_TRUE (page.lastResult.valid) << page.statusLabel.getText();
    EXPECT_EQ (page.lastResultChannelName, u ("출력: 전체"));
    const auto first = page.lastResult;
    const auto summary = page.summaryLabel.getText(), table = page.tableLabel.getText();
    ASSERT_TRUE (summary.isNotEmpty() && table.isNotEmpty());
    EXPECT_EQ (results, 1);

    page.outputBox.setSelectedId (3, juce::sendNotificationSync);   // "출력: 2"
    struct Case { const char* what; int dropAt; bool stop; juce::String status; };
    const Case cases[] { { "refused", 60, false, DropoutCheck::droppedText() },
                         { "no sweep", -1, false, u ("출력 2에서 돌아온 신호가 없습니다 — 마이크에 스윕이 들리지 않습니다. "
                                                      "라우팅, 앰프, 출력 레벨을 확인하세요.") },
                         { "stopped", -1, true, stopped } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        run (0.05f, c.dropAt, c.stop ? 50 : 1000);
        if (c.stop)
            page.startButton.onClick();
        ASSERT_TRUE (UiTest::pumpUntil ([&] { return ! page.isRunning(); }, 5000));
        EXPECT_EQ (page.statusLabel.getText(), c.status);
        EXPECT_TRUE (page.lastResult.valid);
        EXPECT_EQ (page.lastResult.thdPct, first.thdPct);
        EXPECT_EQ (page.lastResult.worstThdPct, first.worstThdPct);
        EXPECT_EQ (page.lastResultChannelName, u ("출력: 전체"));
        EXPECT_EQ (page.getChart().getResult().thdPct, first.thdPct);
        EXPECT_EQ (page.summaryLabel.getText(), summary);
        EXPECT_EQ (page.tableLabel.getText(), table);
        EXPECT_EQ (results, 1);
    }

    // A new result on output 1 replaces the first: a quarter of its second
    // harmonic.
    page.outputBox.setSelectedId (2, juce::sendNotificationSync);   // "출력: 1"
    run (0.05f, -1);
    ASSERT_TRUE (UiTest::pumpUntil ([&] { return ! page.isRunning(); }, 5000));
    ASSERT_TRUE (page.lastResult.valid);
    EXPECT_NEAR (page.lastResult.worstThdPct, first.worstThdPct / 4.0f, 0.1f * first.worstThdPct);
    EXPECT_EQ (page.lastResultChannelName, u ("출력: 1"));
    EXPECT_EQ (page.getChart().getResult().worstThdPct, page.lastResult.worstThdPct);
    EXPECT_NE (page.summaryLabel.getText(), summary);
    EXPECT_EQ (results, 2);
}

TEST (DistortionPage, NoiseAloneIsNoResult)
{
    // A sweep into an output that reaches no loudspeaker: the microphone
    // records only the car's noise (white, mains hum or rumble, at 5e-4 or
    // 5e-3 RMS), at every sweep length. No figure from it: the page says that
    // nothing came back from the output, and the result it had stays.
    AudioEngine engine;
    ASSERT_TRUE (FakeAudioDeviceType::openIn (engine.deviceManager));
    DistortionPanel page (engine);
    page.setBounds (0, 0, 1296, 682);
    page.durationBox.setSelectedId (1, juce::dontSendNotification);
    page.startSweep();
    runDistortionSweep (page, 0.1f, 0.0f);
    ASSERT_TRUE (UiTest::pumpUntil ([&] { return ! page.isRunning(); }, 5000));
    ASSERT_TRUE (page.lastResult.valid) << page.statusLabel.getText();
    const auto first = page.lastResult;
    const auto summary = page.summaryLabel.getText();

    page.outputBox.setSelectedId (3, juce::sendNotificationSync);   // "출력: 2", which the device has
    unsigned seed = 1;
    for (int durationId : { 1, 2, 3 })
        for (const char* kind : { "white", "hum50", "brown" })
        {
            const double rms = seed % 2 == 0 ? 5e-4 : 5e-3;
            SCOPED_TRACE (juce::String (kind) + " " + juce::String (rms) + ", sweep id " + juce::String (durationId));
            page.durationBox.setSelectedId (durationId, juce::dontSendNotification);
            page.startSweep();
            runDistortionRecording (page, arrivalSignals::roomNoise (kind, (size_t) page.getRecordLength(), seed++, rms));
            ASSERT_TRUE (UiTest::pumpUntil ([&] { return ! page.isRunning(); }, 10000));
            EXPECT_EQ (page.statusLabel.getText(), u ("출력 2에서 돌아온 신호가 없습니다 — 마이크에 스윕이 들리지 않습니다. "
                                                       "라우팅, 앰프, 출력 레벨을 확인하세요."));
            EXPECT_EQ (page.lastResult.thdPct, first.thdPct);
            EXPECT_EQ (page.getChart().getResult().thdPct, first.thdPct);
            EXPECT_EQ (page.summaryLabel.getText(), summary);
        }
}

namespace
{
/** x through a room of the given reverberation time (s): the direct sound,
    then from 2 ms on a diffuse tail (seeded Gaussian noise decaying 60 dB
    over rt) carrying `tailShare` of the direct sound's energy. rt 0 leaves x
    as it is. */
std::vector<float> throughRoom (const std::vector<float>& x, double rt, double tailShare, unsigned seed)
{
    if (rt <= 0.0)
        return x;
    const double fs = 48000.0;
    std::vector<double> h ((size_t) (rt * fs), 0.0);
    h[0] = 1.0;
    std::mt19937 random (seed);
    std::normal_distribution<double> gauss;
    double energy = 0.0;
    for (size_t i = 96; i < h.size(); ++i)
    {
        h[i] = gauss (random) * std::exp (-6.908 * (double) i / fs / rt);
        energy += h[i] * h[i];
    }
    for (size_t i = 96; i < h.size(); ++i)
        h[i] *= std::sqrt (tailShare / energy);
    Fft fft (fftOrderFor (x.size() + h.size()));
    const auto size = (size_t) fft.getSize();
    Fft::Buffer a (2 * size, 0.0f), b (2 * size, 0.0f);
    std::copy (x.begin(), x.end(), a.begin());
    std::copy (h.begin(), h.end(), b.begin());
    fft.performRealOnlyForwardTransform (a.data(), true);
    fft.performRealOnlyForwardTransform (b.data(), true);
    for (size_t k = 0; k <= size / 2; ++k)
    {
        const std::complex<float> y = std::complex<float> (a[2 * k], a[2 * k + 1]) * std::complex<float> (b[2 * k], b[2 * k + 1]);
        a[2 * k] = y.real();
        a[2 * k + 1] = y.imag();
    }
    fft.performRealOnlyInverseTransform (a.data());
    return { a.begin(), a.begin() + (std::ptrdiff_t) x.size() };
}
} // namespace

TEST (DistortionPage, ThreePercentSecondHarmonicDryAndThroughAReverberantTail)
{
    // y = x + a2·x² at the default level (A = 0.25) with a2 = 0.24: H2 =
    // a2·A/2 = 3 % of the fundamental at every frequency, played dry and
    // into a room whose tail carries as much energy as the direct sound and
    // dies away over 1.5 s, on a floor of 1e-5. Every sweep length holds the
    // sweep and reads 3 %: dry at every point, through the room (whose
    // colouring differs between f and 2f) as the median of the points.
    struct Case { double rt, tail; };
    for (const auto c : { Case { 0.0, 0.0 }, Case { 1.5, 1.0 } })
        for (int durationId : { 1, 2, 3 })
        {
            SCOPED_TRACE (juce::String (c.rt) + " s, sweep id " + juce::String (durationId));
            AudioEngine engine;
            ASSERT_TRUE (FakeAudioDeviceType::openIn (engine.deviceManager));
            DistortionPanel page (engine);
            page.setBounds (0, 0, 1296, 682);
            page.durationBox.setSelectedId (durationId, juce::dontSendNotification);
            page.startSweep();
            auto y = distortionPlayed (page);
            for (auto& v : y)
                v += 0.24f * v * v;
            y = throughRoom (y, c.rt, c.tail, 3);
            std::mt19937 random (4);
            std::normal_distribution<float> gauss;
            for (auto& v : y)
                v += 1e-5f * gauss (random);
            runDistortionRecording (page, y);
            ASSERT_TRUE (UiTest::pumpUntil ([&] { return ! page.isRunning(); }, 10000));
            const auto& r = page.lastResult;
            ASSERT_TRUE (r.valid) << page.statusLabel.getText();
            std::vector<float> h2;
            for (size_t i = 0; i < r.freqs.size(); ++i)
                if (r.freqs[i] >= r.ratedFromHz && r.h2Pct[i] > 0.0f)
                    h2.push_back (r.h2Pct[i]);
            ASSERT_GT (h2.size(), 20u);
            std::sort (h2.begin(), h2.end());
            EXPECT_NEAR (h2[h2.size() / 2], 3.0f, 0.5f);
            if (c.rt == 0.0)
            {
                EXPECT_NEAR (h2.front(), 3.0f, 0.5f);
                EXPECT_NEAR (h2.back(), 3.0f, 0.5f);
                EXPECT_NEAR (r.worstThdPct, 3.0f, 0.5f);
            }
        }
}
