#include <gtest/gtest.h>

#include "core/AudioEngine.h"
#include "core/OctaveSmoothing.h"
#include "core/SpectrumAnalyser.h"
#include "core/Utf8.h"
#include "pages/response/RTAPanel.h"
#include "tests/support/ChartTestHelpers.h"
#include "tests/support/FakeAudioDevice.h"
#include "widgets/PhaseCoherenceStrip.h"
#include "widgets/SpectrumDisplay.h"
#include "widgets/StoppedReading.h"
#include "widgets/VYRLookAndFeel.h"

#include <cmath>
#include <random>

namespace
{
std::vector<float> gridFrequencies()
{
    std::vector<float> f (480);
    for (int i = 0; i < 480; ++i)
        f[(size_t) i] = RtaChart::gridFrequency (i);
    return f;
}

// Brute-force power mean of bins lo … hi around every bin: an independent
// reading of the smoothing rule without prefix sums.
std::vector<float> bruteSmooth (const std::vector<float>& s, double fraction)
{
    auto out = s;
    const int last = (int) s.size() - 1;
    for (int i = 1; i <= last; ++i)
    {
        int lo = (int) (i * std::pow (2.0, -fraction / 2)), hi = (int) (i * std::pow (2.0, fraction / 2));
        lo = std::clamp (lo, 1, last);
        hi = std::clamp (hi, 1, last);
        if (lo >= hi)
            continue;
        double p = 0;
        for (int k = lo; k <= hi; ++k)
            p += std::pow (10.0, s[(size_t) k] / 10.0);
        out[(size_t) i] = (float) (10 * std::log10 (p / (hi - lo + 1) + 1e-20));
    }
    return out;
}

struct RtaPageTest : ::testing::Test
{
    // The page starts only on a device: the test's own, whose blocks the
    // test delivers itself.
    RtaPageTest() { EXPECT_TRUE (FakeAudioDeviceType::openIn (engine.deviceManager)); }

    AudioEngine engine;
    RTAPanel page { engine };

    // A full analyser frame of white noise at the given RMS, so every tick
    // finds a spectrum; the page's callback sees it arrive.
    void feedNoise (float rms)
    {
        std::mt19937 rng (3);
        std::normal_distribution<float> n (0.0f, rms);
        std::vector<float> block (16384);
        for (auto& x : block)
            x = n (rng);
        engine.micAnalyser->push (block.data(), (int) block.size());
        const float* inputs[] = { block.data() };
        page.audioDeviceIOCallbackWithContext (inputs, 1, nullptr, 0, (int) block.size(), {});
    }
};
} // namespace

TEST (RtaProcessing, SmoothingFollowsThePowerMeanRule)
{
    std::mt19937 rng (1);
    std::uniform_real_distribution<float> u (-90.0f, 0.0f);
    std::vector<float> s (200);
    for (auto& v : s)
        v = u (rng);

    for (float fraction : { 1.0f / 3.0f, 1.0f / 6.0f, 1.0f / 24.0f })
    {
        auto smoothed = s;
        RTAPanel::smoothSpectrum (smoothed, 48000.0, fraction);
        const auto expected = bruteSmooth (s, fraction);
        for (size_t i = 0; i < s.size(); ++i)
            EXPECT_NEAR (smoothed[i], expected[i], 1.0e-4f) << "bin " << i << " fraction " << fraction;
        EXPECT_EQ (smoothed[0], s[0]);
    }

    // 1/3 octave: bin 2 is the power mean of bins 1 and 2; bin 1 stays.
    std::vector<float> small { 5.0f, -10.0f, 0.0f, -3.0f, -6.0f };
    auto t = small;
    RTAPanel::smoothSpectrum (t, 48000.0, 1.0f / 3.0f);
    EXPECT_FLOAT_EQ (t[1], -10.0f);
    EXPECT_NEAR (t[2], 10.0 * std::log10 ((0.1 + 1.0) / 2.0), 1.0e-5);

    // Untouched: no smoothing, three bins, or an unusable rate.
    struct Case { std::vector<float> in; float fraction; double fs; };
    const Case untouched[] = { { small, 0.0f, 48000.0 }, { { 1.0f, -4.0f, 2.0f }, 1.0f / 3.0f, 48000.0 },
                               { small, 1.0f / 3.0f, 0.0 }, { small, 1.0f / 3.0f, std::nan ("") } };
    for (auto& c : untouched)
    {
        auto copy = c.in;
        smoothOctaveFraction (copy, c.fs, c.fraction);
        EXPECT_EQ (copy, c.in);
    }

    std::vector<float> quiet (8193, -120.0f);
    RTAPanel::smoothSpectrum (quiet, 48000.0, 1.0f / 6.0f);
    for (float v : quiet)
        EXPECT_NEAR (v, -120.0f, 1.0e-3f);
}

TEST (RtaProcessing, OctaveBandsGridAndCurveMapping)
{
    // 0 dB in every bin: each band is 10·log10(number of bins it sums).
    const std::vector<float> flat (8193, 0.0f);
    const auto bands = RTAPanel::octaveBandLevels (flat, 48000.0);
    EXPECT_NEAR (bands[0], 10.0 * std::log10 (30 - 15 + 1), 1.0e-4);        // 63 Hz: bins 15 … 30
    EXPECT_NEAR (bands[7], 10.0 * std::log10 (3861 - 1930 + 1), 1.0e-4);    // 8 kHz: bins 1930 … 3861
    // At 8 kHz the 8 kHz band lies above half the rate: it stays −120.
    EXPECT_EQ (RTAPanel::octaveBandLevels (flat, 8000.0)[7], -120.0f);
    EXPECT_EQ (RTAPanel::octaveBandLevels ({ 0.0f, 0.0f, 0.0f }, 48000.0)[3], -120.0f);

    // Grid point 0 (20 Hz) at 48 kHz lies at x = 6.827 between bins 6 and 7.
    std::vector<float> ramp (8193);
    for (size_t k = 0; k < ramp.size(); ++k)
        ramp[k] = (float) k;
    const auto grid = RTAPanel::binsToGrid (ramp, 48000.0);
    ASSERT_EQ (grid.size(), 480u);
    EXPECT_NEAR (grid[0], 20.0 / (48000.0 * 0.5 / 8192.0), 1.0e-3);
    EXPECT_NEAR (grid[0], 6.827f, 1.0e-3f);
    EXPECT_TRUE (RTAPanel::binsToGrid ({ 1.0f, 2.0f, 3.0f }, 48000.0).empty());
    EXPECT_TRUE (RTAPanel::binsToGrid (ramp, 0.0).empty());
    // Above the last bin the value is the last bin's.
    EXPECT_FLOAT_EQ (RTAPanel::binsToGrid ({ 0.0f, 1.0f, 2.0f, 3.0f, 4.0f }, 16000.0)[479], 4.0f);

    // Curves: linear in log frequency, ends held, 0 Hz read as 1 Hz.
    const auto line = RTAPanel::curveToGrid ({ 20.0f, 20000.0f }, { 0.0f, -10.0f });
    ASSERT_EQ (line.size(), 480u);
    for (int i = 0; i < 480; i += 47)
        EXPECT_NEAR (line[(size_t) i], -10.0f * (float) i / 479.0f, 1.0e-4f) << i;
    const auto fromZero = RTAPanel::curveToGrid ({ 0.0f, 100.0f }, { 0.0f, 10.0f });
    EXPECT_NEAR (fromZero[0], 10.0f * std::log10 (20.0f) / 2.0f, 1.0e-4f);
    const auto late = RTAPanel::curveToGrid ({ 100.0f, 1000.0f, 10000.0f }, { 4.0f, 0.0f, -2.0f });
    for (int i = 0; RtaChart::gridFrequency (i) < 100.0f; ++i)
        EXPECT_EQ (late[(size_t) i], 4.0f);
    EXPECT_EQ (late[479], -2.0f);
    EXPECT_TRUE (RTAPanel::curveToGrid ({ 100.0f }, { 1.0f }).empty());

    EXPECT_FLOAT_EQ (RtaChart::gridFrequency (0), 20.0f);
    EXPECT_NEAR (RtaChart::gridFrequency (479), 20000.0f, 0.05f);
}

TEST (RtaRating, NoiseCriterionTableAndTexts)
{
    const auto& table = RTAPanel::ncCurveTable();
    ASSERT_EQ (table.size(), 11u);
    EXPECT_EQ (table[3].number, 30);
    EXPECT_EQ (table[10].levels, (std::array<float, 8> { 80, 75, 71, 68, 66, 64, 63, 62 }));

    // Every row rates itself; 0.1 dB more in any band rates higher.
    for (auto& row : table)
    {
        EXPECT_EQ (RTAPanel::rateNoiseCriterion (row.levels), row.number);
        for (size_t j = 0; j < 8; ++j)
        {
            auto louder = row.levels;
            louder[j] += 0.1f;
            EXPECT_GE (RTAPanel::rateNoiseCriterion (louder), row.number + 5) << row.number << " band " << j;
        }
    }
    auto aboveTop = table[10].levels;
    aboveTop[4] += 0.5f;
    EXPECT_EQ (RTAPanel::rateNoiseCriterion (aboveTop), 99);

    struct Text { float x; const char* text; };
    for (auto& c : { Text { -6.3f, "\xe2\x88\x92" "6.3" }, Text { 0.0f, "+0.0" }, Text { 2.26f, "+2.3" } })
        EXPECT_EQ (RTAPanel::signedDbText (c.x), utf8 (c.text));
    struct Freq { float hz; const char* text; };
    for (auto& c : { Freq { 12500.0f, "12.5 kHz" }, Freq { 11313.7f, "11.3137 kHz" }, Freq { 1990.6f, "2.0 kHz" },
                     Freq { 999.4f, "999 Hz" }, Freq { 62.5f, "62 Hz" }, Freq { 20000.0f, "20 kHz" } })
        EXPECT_EQ (RTAPanel::frequencyText (c.hz), utf8 (c.text));

    struct Gauge { float level; juce::uint32 colour; };
    for (auto& c : { Gauge { -0.5f, 0xffff5d6c }, Gauge { -3.0f, 0xffff9f43 }, Gauge { -20.0f, VYRLookAndFeel::switchOn },
                     Gauge { -55.0f, 0xffff9f43 }, Gauge { -6.0f, VYRLookAndFeel::switchOn }, Gauge { -1.0f, 0xffff9f43 } })
        EXPECT_EQ (RTAPanel::inputLevelColour (c.level), c.colour) << c.level;
}

TEST_F (RtaPageTest, DeviationClassificationAndAdvice)
{
    const auto f = gridFrequencies();
    std::vector<float> target (480);
    for (size_t i = 0; i < 480; ++i)
        target[i] = -0.002f * (float) i;
    page.setTarget (f, target);
    EXPECT_EQ (page.advice.adviceText, utf8 ("측정 시작을 누르면 결과와 다음 할 일을 알려 드려요."));
    EXPECT_FALSE (page.adviceLink.isVisible());

    auto judge = [&] (const std::vector<float>& curve)
    {
        page.signalAboveNoise = true;
        page.currentCurve = curve;
        page.classifyDeviation (curve);
        page.updateAdvice();
    };

    // Target plus a constant: no deviation at all.
    auto shifted = target;
    for (auto& v : shifted)
        v += 7.5f;
    judge (shifted);
    EXPECT_TRUE (page.deviation.hasDeviation);
    EXPECT_NEAR (page.deviation.rmsDeviationDb, 0.0f, 1.0e-5f);
    EXPECT_FALSE (page.deviation.hasLargest);
    EXPECT_FALSE (page.chart.marker.visible);
    EXPECT_EQ (page.advice.advicePageId, "spl");
    EXPECT_EQ (page.advice.adviceText, utf8 ("목표 곡선에 잘 맞아요 (평균 0.0 dB). 목표 대비 점수에서 최종 확인하세요."));
    EXPECT_EQ (page.adviceLink.getButtonText(), utf8 ("목표 대비 점수 열기 →"));
    EXPECT_TRUE (page.adviceLink.isVisible());

    // A −6 dB dip on two grid points near 1 kHz: narrow, "sweep".
    auto dip = target;
    size_t k = 0;
    while (f[k] < 1000.0f)
        ++k;
    dip[k - 1] -= 6.0f;
    dip[k] -= 6.0f;
    judge (dip);
    ASSERT_TRUE (page.deviation.hasLargest);
    EXPECT_LT (page.deviation.largestDeviationDb, -5.9f);
    EXPECT_NEAR (page.deviation.largestWidthOct, 2.0f / 47.9f, 0.003f);
    EXPECT_EQ (page.deviation.deviationLabel, utf8 ("EQ보다 위치·위상 확인"));
    EXPECT_EQ (page.deviation.largestFreqHz, f[k - 1]);   // the lower frequency wins the tie
    EXPECT_TRUE (page.chart.marker.visible);
    EXPECT_EQ (page.chart.marker.levelDb, dip[k - 1]);
    EXPECT_EQ (page.advice.advicePageId, "sweep");
    EXPECT_EQ (page.adviceLink.getButtonText(), utf8 ("타임 얼라인먼트 열기 →"));

    // A broad +4 dB bump over an octave: "EQ로 줄이기 좋음".
    auto bump = target;
    for (size_t i = 0; i < 480; ++i)
        if (f[i] >= 1000.0f && f[i] <= 2000.0f)
            bump[i] += 4.0f;
    judge (bump);
    EXPECT_EQ (page.deviation.deviationLabel, utf8 ("EQ로 줄이기 좋음"));
    EXPECT_LE (page.deviation.rmsDeviationDb, 3.0f);
    EXPECT_EQ (page.advice.advicePageId, "spl");

    // rms exactly 3.0: alternating ±3 over the 256 points of 200 Hz … 8 kHz.
    auto alternating = target;
    int sign = 1, count = 0;
    for (size_t i = 0; i < 480; ++i)
        if (f[i] >= 200.0f && f[i] <= 8000.0f)
        {
            alternating[i] += 3.0f * (float) sign;
            sign = -sign;
            ++count;
        }
    ASSERT_EQ (count, 256);
    judge (alternating);
    EXPECT_EQ (page.deviation.rmsDeviationDb, 3.0f);
    EXPECT_EQ (page.advice.advicePageId, "spl");
    EXPECT_EQ (page.targetGauge.colour, VYRLookAndFeel::switchOn);

    // More than 3 dB: "eq_recommend".
    for (size_t i = 0; i < 480; ++i)
        alternating[i] = target[i] + (alternating[i] - target[i]) * 1.5f;
    judge (alternating);
    EXPECT_EQ (page.advice.advicePageId, "eq_recommend");
    EXPECT_EQ (page.advice.adviceText, utf8 ("목표와 평균 4.5 dB 차이예요. EQ 자동 추천으로 넓은 차이부터 맞춰 보세요."));

    // The link opens the page through the shell's callback.
    juce::String opened;
    page.onOpenPanel = [&] (const juce::String& id) { opened = id; };
    page.openAdviceLink();
    EXPECT_EQ (opened, "eq_recommend");

    // No target: the advice points at the target page.
    page.setTarget ({ 100.0f }, { 0.0f });
    EXPECT_TRUE (page.targetCurve.empty());
    EXPECT_EQ (page.advice.advicePageId, "target");

    // Transfer-function mode: no link, every gauge cleared.
    page.modeBox.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_TRUE (page.transferMode);
    EXPECT_TRUE (page.advice.advicePageId.isEmpty());
    EXPECT_FALSE (page.adviceLink.isVisible());
    EXPECT_EQ (page.targetGauge.text, "-");
    EXPECT_EQ (page.inputGauge.text, "-");
}

TEST_F (RtaPageTest, NoDeviationFromASpectrumThatIsNotAboveTheNoise)
{
    const auto f = gridFrequencies();
    page.setTarget (f, std::vector<float> (480, 0.0f));
    const auto noiseAdvice = utf8 ("마이크에 들어온 소리가 이번 측정에서 가장 조용했던 순간보다 15 dB 이상 크지 않아 목표와 "
                                   "비교하지 않았어요. 조용한 상태에서 측정을 시작한 뒤 신호를 재생하세요.");
    auto tick = [&] (int n)
    {
        for (int i = 0; i < n; ++i)
            page.timerCallback();
    };

    // Only the room's noise: the signal-to-noise reading stays at 0 dB.
    page.startMeasurement();
    feedNoise (0.001f);
    tick (20);
    ASSERT_TRUE (page.haveQuietest);
    EXPECT_EQ (page.snrGauge.text, "0");
    EXPECT_FALSE (page.deviation.hasDeviation);
    EXPECT_FALSE (page.deviation.hasLargest);
    EXPECT_FALSE (page.chart.marker.visible);
    EXPECT_EQ (page.targetGauge.text, "-");
    EXPECT_EQ (page.advice.adviceText, noiseAdvice);
    EXPECT_FALSE (page.adviceLink.isVisible());

    // A signal 40 dB above it is compared with the target.
    feedNoise (0.1f);
    tick (15);
    EXPECT_TRUE (page.deviation.hasDeviation);
    EXPECT_NE (page.targetGauge.text, "-");
    EXPECT_NE (page.advice.adviceText, noiseAdvice);
    EXPECT_TRUE (page.adviceLink.isVisible());

    // Back in the noise, the comparison goes with it; a new target does not
    // bring it back.
    feedNoise (0.001f);
    tick (15);
    EXPECT_FALSE (page.deviation.hasDeviation);
    page.setTarget (f, std::vector<float> (480, 1.0f));
    EXPECT_FALSE (page.deviation.hasDeviation);
    EXPECT_EQ (page.advice.adviceText, noiseAdvice);

    // The result card of one mode does not stay in the other.
    feedNoise (0.1f);
    tick (15);
    ASSERT_TRUE (page.deviation.hasDeviation);
    page.setCalibration (true, 100.0f);
    tick (1);
    ASSERT_NE (page.ncRating, -1);
    page.modeBox.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_FALSE (page.deviation.hasDeviation);
    EXPECT_FALSE (page.deviation.hasLargest);
    EXPECT_TRUE (page.levelHistory.empty());   // the level tile reads "--"
    EXPECT_EQ (page.ncRating, -1);
    page.modeBox.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_FALSE (page.deviation.hasDeviation);
    EXPECT_TRUE (page.levelHistory.empty());
}

TEST_F (RtaPageTest, SignalToNoiseGaugeThresholds)
{
    // Fifteen ticks of quiet noise, then fifteen of the same noise a dB
    // louder: the gauge reads a over a 40 dB scale, red below 15 dB, orange
    // from 15, green from 30, and the comparison with the target starts where
    // the red ends.
    const struct { float a; juce::uint32 colour; const char* text; } cases[] = {
        { 0.0f, 0xffff5d6c, "0" },   { 14.98f, 0xffff5d6c, "15" }, { 15.02f, 0xffff9f43, "15" },
        { 29.98f, 0xffff9f43, "30" }, { 30.02f, VYRLookAndFeel::switchOn, "30" }, { 52.0f, VYRLookAndFeel::switchOn, "52" },
    };
    for (const auto& c : cases)
    {
        page.startMeasurement();
        feedNoise (0.001f);
        for (int i = 0; i < 15; ++i)
            page.timerCallback();
        feedNoise (0.001f * std::pow (10.0f, c.a / 20.0f));
        for (int i = 0; i < 15; ++i)
            page.timerCallback();
        EXPECT_EQ (page.snrGauge.colour, c.colour) << c.a;
        EXPECT_EQ (page.snrGauge.text, c.text) << c.a;
        EXPECT_NEAR (page.snrGauge.value.target, std::min (c.a / 40.0f, 1.0f), 1e-3f) << c.a;
        EXPECT_EQ (page.signalAboveNoise, c.a >= 15.0f) << c.a;
        page.stopActivity();
        EXPECT_EQ (page.snrGauge.text, "-") << "cleared when stopped";
    }
}

TEST_F (RtaPageTest, CalibrationRangeAndStatus)
{
    EXPECT_EQ (page.calibrationStatus.getText(), utf8 ("보정 안 됨 (dBFS)"));
    EXPECT_EQ (page.rangeBox.getSelectedId(), 1);

    page.setCalibration (true, 124.0f);
    EXPECT_EQ (page.calibrationStatus.getText(), utf8 ("보정값 124.0 dB  (dB SPL)"));
    EXPECT_EQ (page.calibrateButton.getButtonText(), utf8 ("보정 지우기"));
    EXPECT_EQ (page.chart.unitLabel, "dB SPL");
    EXPECT_EQ (page.rangeBox.getSelectedId(), 7);
    EXPECT_EQ (page.chart.viewDbMin, 20.0f);
    EXPECT_EQ (page.chart.viewDbMax, 100.0f);

    page.rangeBox.setSelectedId (8, juce::sendNotificationSync);
    page.calibrateFromInput();   // clears
    EXPECT_FALSE (page.calibrated);
    EXPECT_EQ (page.rangeBox.getSelectedId(), 1);
    EXPECT_EQ (page.chart.unitLabel, "dBFS");

    // Not running: no calibration, the hint in orange.
    page.calibrateFromInput();
    EXPECT_FALSE (page.calibrated);
    EXPECT_EQ (page.calibrationStatus.getText(), utf8 ("기준 신호를 먼저 재생하세요 (입력 없음)"));
    EXPECT_EQ (page.calibrationStatus.findColour (juce::Label::textColourId), juce::Colour (0xffff9f43));

    // A tiny offset counts as calibrated but is not added to the levels.
    feedNoise (0.01f);
    page.timerCallback();
    const auto plain = page.currentCurve;
    const auto plainBands = page.bandLevels;
    page.setCalibration (true, 0.0005f);
    page.timerCallback();
    EXPECT_EQ (page.currentCurve, plain);
    EXPECT_EQ (page.bandLevels, plainBands);
}

TEST_F (RtaPageTest, TicksFillHistoryNcStatusAndAverages)
{
    feedNoise (0.01f);
    page.levelHistory.clear();

    for (int tick = 1; tick <= 15; ++tick)
    {
        page.timerCallback();
        EXPECT_EQ (page.haveQuietest, tick == 15) << tick;
    }
    EXPECT_EQ (page.currentCurve.size(), 480u);
    EXPECT_EQ (page.strip.columnCount, 15);
    EXPECT_NEAR (page.meanLevelDb, page.inputLevelDb, 1.0e-3f);
    EXPECT_NEAR (page.quietestLevelDb, page.meanLevelDb, 1.0e-6f);

    // NC status: off, uncalibrated, and far above NC-65.
    EXPECT_EQ (page.ncStatus.getText(), utf8 ("측정 NC: --"));
    page.ncBox.setSelectedId (5, juce::sendNotificationSync);   // NC-30
    page.timerCallback();
    EXPECT_EQ (page.ncStatus.getText(), utf8 ("측정 NC: 보정 후 표시"));
    EXPECT_EQ (page.ncRating, -1);
    EXPECT_EQ (page.chart.ncCurve, std::vector<float> ({ 57, 48, 41, 35, 31, 29, 28, 27 }));
    EXPECT_EQ (page.chart.ncBands.size(), 8u);
    page.setCalibration (true, 200.0f);
    page.timerCallback();
    EXPECT_EQ (page.ncRating, 99);
    EXPECT_EQ (page.ncStatus.getText(), utf8 ("측정 NC: NC-65 초과"));
    page.ncBox.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_TRUE (page.chart.ncCurve.empty());

    // "5초" keeps exactly 150 curves: the running mean equals the mean of the last 150.
    page.averaging.setSelectedIndex (1, true);
    ASSERT_TRUE (page.averagingOn);
    for (int k = 1; k <= 151; ++k)
        page.addToAverage (std::vector<float> (480, (float) k));
    EXPECT_EQ (page.averageFrames.size(), 150u);
    EXPECT_FLOAT_EQ (page.averageCurve[17], 76.5f);   // mean of 2 … 151

    // "누적" starts over and keeps the mean of every curve without storing them.
    page.averaging.setSelectedIndex (2, true);
    EXPECT_TRUE (page.averageCurve.empty());
    for (int k = 1; k <= 400; ++k)
        page.addToAverage (std::vector<float> (480, (float) k));
    EXPECT_TRUE (page.averageFrames.empty());
    EXPECT_FLOAT_EQ (page.averageCurve[0], 200.5f);

    // A snapshot takes the average while averaging.
    page.takeSnapshot (1);
    EXPECT_EQ (page.chart.snapshots[1], page.averageCurve);
}

TEST_F (RtaPageTest, SnapshotBeforeDataAndModeSwitchStops)
{
    page.takeSnapshot (0);
    EXPECT_TRUE (page.chart.snapshots[0].empty());
    EXPECT_EQ (page.ncStatus.getText(), utf8 ("먼저 측정을 시작하세요"));

    // Before any input has arrived the page runs and analyses nothing.
    page.startMeasurement();
    EXPECT_TRUE (page.isRunning());
    EXPECT_EQ (page.startButton.getButtonText(), utf8 ("측정 중지"));
    page.timerCallback();
    EXPECT_TRUE (page.currentCurve.empty());

    page.modeBox.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_FALSE (page.isRunning());
    EXPECT_EQ (page.startButton.getButtonText(), utf8 ("측정 시작"));
    EXPECT_FALSE (page.chart.isVisible());
    EXPECT_TRUE (page.transferChart->isVisible());
}

TEST_F (RtaPageTest, AStoppedRunsReadingsStayGreyAndDated)
{
    // However a run stops (the user, the device gone, its input that stops
    // arriving, the other mode), the spectrum and the result card stay on
    // screen grey, under the time of the last spectrum; a start refused
    // because the microphone's input is switched off leaves them so; the
    // next spectrum makes them current again.
    page.setBounds (0, 0, 1296, 682);
    page.setTarget (gridFrequencies(), std::vector<float> (480, 0.0f));
    page.setCalibration (true, 100.0f);
    auto livePixels = [this]
    {
        const auto image = ChartTest::render (page.chart);
        return ChartTest::countPixels (image, [] (juce::Colour c) { return ChartTest::near (c, juce::Colour (VYRLookAndFeel::highlight), 16); });
    };
    auto measure = [&]
    {
        page.startMeasurement();
        ASSERT_TRUE (page.isRunning());
        feedNoise (0.001f);
        for (int i = 0; i < 15; ++i)
            page.timerCallback();
        feedNoise (0.1f);
        for (int i = 0; i < 15; ++i)
            page.timerCallback();
        ASSERT_TRUE (page.deviation.hasDeviation);
        EXPECT_FALSE (page.readingsStale);
        EXPECT_FALSE (page.chart.isStale());
        EXPECT_GT (livePixels(), 200);
        EXPECT_EQ (page.targetGauge.getAlpha(), 1.0f);
    };

    struct Stop { const char* how; std::function<void()> stop; };
    const Stop stops[] = {
        { "by the user", [&] { page.startMeasurement(); } },
        { "for the device", [&] { page.deviceInterrupted (utf8 ("오디오 장치가 사라졌습니다.")); } },
        { "for the input", [&] { page.stopActivity(); page.deviceNotice.show (DeviceNotice::noInputText()); } },
    };
    for (const auto& s : stops)
    {
        measure();
        const auto curve = page.currentCurve;
        s.stop();
        ASSERT_FALSE (page.isRunning()) << s.how;
        EXPECT_TRUE (page.readingsStale) << s.how;
        EXPECT_EQ (page.chart.current, curve) << s.how;               // still shown
        EXPECT_EQ (page.chart.staleText, StoppedReading::text (page.lastReadingAt)) << s.how;
        EXPECT_TRUE (page.chart.staleText.startsWith (utf8 ("중지됨 · "))) << s.how;
        EXPECT_EQ (livePixels(), 0) << s.how;                         // nothing in the live colour
        EXPECT_LT (page.targetGauge.getAlpha(), 1.0f) << s.how;
        EXPECT_EQ (page.ncStatus.findColour (juce::Label::textColourId), juce::Colour (StoppedReading::colour)) << s.how;
    }

    // Refused: the microphone's input is not on the device.
    engine.micInputChannel = 7;
    page.startMeasurement();
    EXPECT_FALSE (page.isRunning());
    EXPECT_TRUE (page.chart.isStale());
    EXPECT_EQ (livePixels(), 0);
    engine.micInputChannel = 0;

    // Another mode: the transfer function's readings, too, go grey when it stops.
    measure();
    page.modeBox.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_TRUE (page.chart.isStale());
    page.startMeasurement();
    ASSERT_TRUE (page.isRunning());
    page.spectrumBins.assign (8193, -20.0f);
    page.lastReadingAt = juce::Time::getCurrentTime();
    page.stopActivity();
    EXPECT_TRUE (page.readingsStale);
    EXPECT_EQ (page.transferChart->traces[0].colour, StoppedReading::colour);
    EXPECT_LT (page.phaseStrip->getAlpha(), 1.0f);

    // Back to the RTA: its chart kept its own mark, and the next spectrum
    // makes it current again.
    page.modeBox.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_TRUE (page.chart.isStale());
    measure();
    EXPECT_EQ (page.ncStatus.findColour (juce::Label::textColourId), juce::Colour (VYRLookAndFeel::secondaryText));
}
