#include <gtest/gtest.h>

#include "core/AudioEngine.h"
#include "core/SpectrumAnalyser.h"
#include "core/TransferFunctionEngine.h"
#include "core/Utf8.h"
#include "pages/response/RTAPanel.h"
#include "tests/support/LoopClient.h"
#include "tests/support/UiTestSupport.h"
#include "widgets/PhaseCoherenceStrip.h"
#include "widgets/SpectrumDisplay.h"

#include <cmath>
#include <cstdlib>

// The page against a car of one path: the engine's output 1 reaches the
// microphone input unchanged (one JACK period late); output 2 is silent.

namespace
{
// Mean of a grid curve over ±1/2 octave around f: wide enough that a few
// seconds of noise give a steady figure even at 100 Hz.
float around (const std::vector<float>& curve, float hz)
{
    double sum = 0;
    int n = 0;
    for (int i = 0; i < 480; ++i)
    {
        const float f = RtaChart::gridFrequency (i);
        if (std::abs (std::log2 (f / hz)) < 0.5f)
        {
            sum += curve[(size_t) i];
            ++n;
        }
    }
    return n > 0 ? (float) (sum / n) : -999.0f;
}

struct RtaJack : ::testing::Test
{
    void SetUp() override
    {
        if (std::getenv ("JACK_DEFAULT_SERVER") == nullptr)
            GTEST_SKIP() << "needs the private JACK server of tests/with_jack.sh";

        ASSERT_TRUE (loop.isOpen());
        engine = std::make_unique<AudioEngine>();
        engine->initialiseDevice();
        ASSERT_NE (engine->deviceManager.getCurrentAudioDevice(), nullptr);
        ASSERT_GE (loop.connectProgram(), 3);
        LoopTest::Path silent;
        silent.muted = true;
        loop.setPath (1, silent);
        page = std::make_unique<RTAPanel> (*engine);
    }

    void TearDown() override
    {
        page.reset();
        if (engine != nullptr)
            engine->shutdown();
        engine.reset();
    }

    LoopTest::LoopClient loop;
    std::unique_ptr<AudioEngine> engine;
    std::unique_ptr<RTAPanel> page;
};
} // namespace

TEST_F (RtaJack, RtaModeMeasuresPinkNoiseAndCalibrates)
{
    ASSERT_TRUE (engine->startOutput (1));   // another page's signal: the RTA only listens
    page->smoothing.setSelectedIndex (0, true);    // 1/3 octave
    page->averaging.setSelectedIndex (2, true);    // "누적"
    page->startMeasurement();
    ASSERT_TRUE (page->isRunning());
    EXPECT_EQ (page->sampleRate, 48000.0);

    // The quietest level appears with the 15th tick that had a spectrum.
    page->stopTimer();
    std::vector<float> probe;
    ASSERT_TRUE (UiTest::pumpUntil ([&] { return engine->micAnalyser->getLatest (probe); }, 10000));
    for (int tick = 1; tick <= 15; ++tick)
    {
        page->timerCallback();
        EXPECT_EQ (page->haveQuietest, tick == 15) << tick;
    }
    EXPECT_EQ (page->levelHistory.size(), 15u);
    EXPECT_GT (page->inputLevelDb, -40.0f);
    page->startTimer (33);

    // Average over five more seconds of live ticks (timer-driven).
    UiTest::pump (5000);
    ASSERT_EQ (page->averageCurve.size(), 480u);
    const auto& avg = page->averageCurve;
    for (float hz : { 100.0f, 200.0f, 400.0f, 800.0f, 1600.0f, 3200.0f, 6400.0f })
        EXPECT_NEAR (around (avg, hz * 2.0f) - around (avg, hz), -3.0f, 1.0f) << hz;
    const float slope = (around (avg, 10000.0f) - around (avg, 100.0f)) / std::log2 (100.0f);
    EXPECT_NEAR (slope, -3.0f, 0.3f);

    // "보정" with the reference at 94.0: offset 94 − the latest input level.
    page->referenceSlider.setValue (94.0, juce::sendNotificationSync);
    page->stopTimer();
    const float level = page->inputLevelDb;
    page->calibrateFromInput();
    EXPECT_TRUE (page->calibrated);
    EXPECT_FLOAT_EQ (page->calOffsetDb, 94.0f - level);
    EXPECT_EQ (page->calibrationStatus.getText(), utf8 ("보정값 ") + juce::String (94.0f - level, 1) + utf8 (" dB  (dB SPL)"));
    EXPECT_EQ (page->rangeBox.getSelectedId(), 7);
    EXPECT_EQ (page->chart.unitLabel, "dB SPL");
    page->calibrateFromInput();   // clears again
    EXPECT_FALSE (page->calibrated);

    // Without a signal: the hint, no calibration.
    engine->stopOutput();
    page->startTimer (33);
    ASSERT_TRUE (UiTest::pumpUntil ([&] { return page->inputLevelDb < -80.0f; }, 10000));
    page->calibrateFromInput();
    EXPECT_FALSE (page->calibrated);
    EXPECT_EQ (page->calibrationStatus.getText(), utf8 ("기준 신호를 먼저 재생하세요 (입력 없음)"));

    page->stopActivity();
    EXPECT_FALSE (page->isRunning());
    EXPECT_FALSE (page->isTimerRunning());
}

TEST_F (RtaJack, TransferFunctionModeShowsAFlatLoopAndReleasesTheEngine)
{
    page->modeBox.setSelectedId (2, juce::sendNotificationSync);
    ASSERT_TRUE (page->transferMode);
    page->startMeasurement();
    EXPECT_TRUE (engine->outputEnabled.load());
    EXPECT_EQ (engine->mode.load(), 1);
    EXPECT_EQ (engine->tfUsers, 1);

    // The first results carry the start-up of the loop; the delay-aligned
    // averages settle within a few more frames.
    ASSERT_TRUE (UiTest::pumpUntil ([&] { return ! page->spectrumBins.empty(); }, 60000));
    const int settled = engine->transferFunction->framesAveraged() + 40;
    ASSERT_TRUE (UiTest::pumpUntil ([&] { return engine->transferFunction->framesAveraged() >= settled; }, 60000));
    page->spectrumBins.clear();
    ASSERT_TRUE (UiTest::pumpUntil ([&] { return ! page->spectrumBins.empty(); }, 60000));

    // A result from a stretch without xruns is flat and coherent: on a busy
    // machine a dropped JACK cycle can spoil the averages for a while, so
    // results are taken until one is clean (or the time runs out).
    juce::String worst;
    auto clean = [&]
    {
        const auto& magnitude = page->transferChart->traces[0].values;
        const auto& coherence = page->phaseStrip->coherence;
        if (magnitude.size() != coherence.size() || magnitude.size() < 2)
            return false;
        const double binHz = page->transferChart->sampleRate * 0.5 / (double) (magnitude.size() - 1);
        int checked = 0;
        for (size_t k = 0; k < magnitude.size(); ++k)
        {
            const double f = (double) k * binHz;
            if (f < 100.0 || f > 10000.0)
                continue;
            ++checked;
            if (std::abs (magnitude[k]) > 0.5f || coherence[k] <= 0.95f)
            {
                worst = juce::String (f) + " Hz: " + juce::String (magnitude[k]) + " dB, coherence " + juce::String (coherence[k]);
                return false;
            }
        }
        return checked > 1000;
    };
    const bool gotClean = UiTest::pumpUntil ([&] {
        if (page->spectrumBins.empty())
            return false;
        if (clean())
            return true;
        page->spectrumBins.clear();
        return false;
    }, 40000);
    EXPECT_TRUE (gotClean) << worst;
    EXPECT_EQ (page->transferChart->traces[0].label, "H1 Magnitude");

    page->takeSnapshot (0);
    EXPECT_EQ (page->transferChart->traces[3].label, "Snap A");

    page->stopActivity();
    EXPECT_FALSE (engine->outputEnabled.load());
    EXPECT_EQ (engine->tfUsers, 0);
    EXPECT_FALSE (engine->transferFunction->enabled.load());
    EXPECT_EQ (engine->mode.load(), 1);
}

// The transfer function keeps running when other clients change the
// program's connections, and stops, saying why, when the device is restarted
// from outside the page (the engine tells the page, as the shell relays it).
// Started again, the page no longer shows why the last run stopped.
TEST_F (RtaJack, TransferFunctionOutlivesNewConnectionsAndStopsWithTheDevice)
{
    engine->onInterrupted = [this] (const juce::String& reason) { page->deviceInterrupted (reason); };
    page->modeBox.setSelectedId (2, juce::sendNotificationSync);
    page->startMeasurement();
    ASSERT_TRUE (UiTest::pumpUntil ([&] { return engine->transferFunction->framesAveraged() > 0; }, 20000));

    {
        LoopTest::LoopClient other (2, 2, "vyr-other");
        ASSERT_EQ (other.connectProgram(), 4);
        UiTest::pump (300);
    }
    const int framesBefore = engine->transferFunction->framesAveraged();
    ASSERT_TRUE (UiTest::pumpUntil ([&] { return engine->transferFunction->framesAveraged() > framesBefore + 2; }, 20000));
    EXPECT_TRUE (engine->outputEnabled.load());
    EXPECT_TRUE (page->isRunning());

    engine->deviceManager.closeAudioDevice();
    engine->deviceManager.restartLastAudioDevice();
    ASSERT_TRUE (UiTest::pumpUntil ([&] { return ! page->isRunning(); }, 2000));
    EXPECT_EQ (page->advice.adviceText, AudioEngine::restartedText());   // shown in both modes
    EXPECT_FALSE (engine->outputEnabled.load());
    EXPECT_EQ (engine->tfUsers, 0);

    page->startMeasurement();
    ASSERT_TRUE (page->isRunning());
    const int framesAgain = engine->transferFunction->framesAveraged();
    EXPECT_TRUE (UiTest::pumpUntil ([&] { return engine->transferFunction->framesAveraged() > framesAgain + 2; }, 20000));
    EXPECT_TRUE (page->isRunning());
    for (const auto& shown : { page->advice.adviceText, page->ncStatus.getText(), page->hint.getText() })
        EXPECT_FALSE (shown.contains (AudioEngine::restartedText())) << shown;
    page->stopActivity();
}
