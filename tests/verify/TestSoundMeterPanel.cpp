// The sound meter page driven through its audio callback with synthetic
// blocks: levels under Z, A and C weighting, calibration, the typed fields,
// the generator routing, the analysis helpers and the saved traces.
#include <gtest/gtest.h>

#include "core/AudioEngine.h"
#include "pages/verify/SoundMeterPanel.h"
#include "tests/support/FakeAudioDevice.h"
#include "tests/support/UiTestSupport.h"
#include "widgets/DeviceNotice.h"
#include "widgets/StoppedReading.h"
#include "widgets/VYRLookAndFeel.h"

#include <chrono>
#include <cmath>
#include <thread>

namespace
{
juce::String u (const char* s) { return juce::String::fromUTF8 (s); }
constexpr double twoPi = 6.283185307179586;

using UiTest::click;

struct SoundMeterTest : ::testing::Test
{
    SoundMeterTest()
    {
        juce::LookAndFeel::setDefaultLookAndFeel (&lnf);
        EXPECT_TRUE (FakeAudioDeviceType::openIn (engine.deviceManager));
    }
    ~SoundMeterTest() override { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }

    /** Feeds seconds of a sine (amplitude 1) at f through the page's callback
        and takes one reading. */
    static void feedSine (SoundMeterPanel& page, double f, double fs, double seconds = 1.0)
    {
        const int block = 512;
        std::vector<float> in ((size_t) block), out1 ((size_t) block), out2 ((size_t) block);
        float* outs[] = { out1.data(), out2.data() };
        const float* ins[] = { in.data() };
        static long long position = 0;
        for (int b = 0; b < (int) (seconds * fs / block); ++b)
        {
            for (int i = 0; i < block; ++i, ++position)
                in[(size_t) i] = (float) std::sin (twoPi * f * (double) position / fs);
            page.audioDeviceIOCallbackWithContext (ins, 1, outs, 2, block, {});
        }
        page.timerCallback();
    }

    VYRLookAndFeel lnf;
    AudioEngine engine;
};

/** Drives the page's own analyser to a result: the generator's output comes
    back on the input `delay` samples (plus one block) later, through a
    one-pole low-pass of coefficient `pole` (0 = none). Frames of 2^12 keep it
    short. */
bool runAnalysis (SoundMeterPanel& page, int delay, float pole = 0.0f, int numInputs = 1)
{
    page.fftSizeBox.setSelectedId (1, juce::dontSendNotification);   // Power:12
    page.timerCallback();                                             // hands the settings over
    if (! page.isGeneratorOn())
        click (page.generatorToggle);

    const int block = 512;
    std::vector<float> history ((size_t) (block + delay), 0.0f), out1 ((size_t) block), out2 ((size_t) block);
    float* outs[] = { out1.data(), out2.data() };
    auto& analyser = page.getAnalyser();
    for (int round = 0; round < 200 && ! analyser.newResult.load(); ++round)
    {
        const int before = analyser.framesAveraged();
        for (int b = 0; b < 4; ++b)
        {
            // The first block of the history is `delay` old; a second input
            // carries the same.
            const float* ins[] = { history.data(), history.data() };
            page.audioDeviceIOCallbackWithContext (ins, numInputs, outs, 2, block, {});
            std::copy (history.begin() + block, history.end(), history.begin());
            static float state = 0.0f;
            for (int i = 0; i < block; ++i)
            {
                state = (1.0f - pole) * out1[(size_t) i] + pole * state;
                history[history.size() - (size_t) block + (size_t) i] = state;
            }
        }
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (200);
        while (analyser.framesAveraged() == before && ! analyser.newResult.load()
               && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    if (! analyser.newResult.load())
        return false;
    page.timerCallback();
    return true;
}
} // namespace

TEST_F (SoundMeterTest, LevelsUnderTheThreeWeightings)
{
    SoundMeterPanel page (engine);
    EXPECT_TRUE (page.isRunning()) << "measures from construction";
    EXPECT_EQ (page.weightingBox.getSelectedId(), 2);
    EXPECT_EQ (page.getWeighting(), 1);

    FakeAudioDevice device (48000.0, 512);
    page.audioDeviceAboutToStart (&device);

    struct Case { int weightingId; double f; float db; const char* suffix; };
    for (auto c : { Case { 1, 1000.0, -3.01f, " dB(Z)" }, Case { 2, 1000.0, -3.01f, " dB(A)" },
                    Case { 3, 1000.0, -3.01f, " dB(C)" }, Case { 2, 100.0, -22.18f, " dB(A)" },
                    Case { 3, 100.0, -3.33f, " dB(C)" }, Case { 2, 16000.0, -12.75f, " dB(A)" } })
    {
        page.weightingBox.setSelectedId (c.weightingId, juce::sendNotificationSync);
        feedSine (page, c.f, 48000.0);
        EXPECT_NEAR (page.currentLevelDb, c.db, 0.1f) << c.weightingId << " at " << c.f;
        EXPECT_EQ (page.levelLabel.getText(), juce::String (page.currentLevelDb, 1) + c.suffix);
    }

    // A new rate designs the filters anew: 16 kHz at 44.1 kHz is lower.
    FakeAudioDevice slower (44100.0, 512);
    page.audioDeviceAboutToStart (&slower);
    EXPECT_EQ (page.getSampleRate(), 44100.0);
    feedSine (page, 16000.0, 44100.0);
    EXPECT_NEAR (page.currentLevelDb, -3.01f - 10.87f, 0.1f);
    feedSine (page, 100.0, 44100.0);
    EXPECT_NEAR (page.currentLevelDb, -22.19f, 0.1f);
}

TEST_F (SoundMeterTest, CalibrationAndOffsets)
{
    SoundMeterPanel page (engine);

    // Without a device every reading is −200 dB plus the offset.
    page.timerCallback();
    EXPECT_EQ (page.levelLabel.getText(), "-200.0 dB(A)");
    page.setCalibration (10.0f, true);
    page.timerCallback();
    EXPECT_EQ (page.levelLabel.getText(), "-190.0 dB(A)");
    EXPECT_EQ (page.magnitudeField.getText(), "10.00dB");

    page.setCalibration (5.0f, false);
    EXPECT_EQ (page.getCalibrationOffset(), 0.0f);
    EXPECT_EQ (page.getMagnitudeOffset(), 0.0f);
    EXPECT_EQ (page.magnitudeField.getText(), "0.00dB");
    page.setCalibration (112.4f, true);
    EXPECT_EQ (page.magnitudeField.getText(), "112.40dB");

    // "보정..." twice with the same calibrator signal gives the same offset.
    FakeAudioDevice device (48000.0, 512);
    page.audioDeviceAboutToStart (&device);
    feedSine (page, 1000.0, 48000.0, 0.5);
    ASSERT_TRUE (page.calibrate());
    const float first = page.getCalibrationOffset();
    EXPECT_NEAR (first, 97.01f, 0.05f);
    ASSERT_TRUE (page.calibrate());
    EXPECT_FLOAT_EQ (page.getCalibrationOffset(), first);
    EXPECT_FLOAT_EQ (page.getMagnitudeOffset(), first);
    EXPECT_EQ (page.levelLabel.getText(), "94.0 dB(A)");
    page.timerCallback();
    EXPECT_EQ (page.levelLabel.getText(), "94.0 dB(A)");
    EXPECT_EQ (page.magnitudeField.getText(), juce::String (first, 2) + "dB");
}

TEST_F (SoundMeterTest, TypedFieldsAndSteps)
{
    SoundMeterPanel page (engine);
    struct Case { const char* typed; const char* shown; };
    for (auto c : { Case { "1.5", "1.50dB" }, Case { "1,5", "1.50dB" }, Case { "55", "40.00dB" }, Case { "abc", "40.00dB" },
                    Case { "x-3.2y dB", "40.00dB" }, Case { "-3.2 dB", "-3.20dB" }, Case { "1e1", "-3.20dB" },
                    Case { "-99", "-40.00dB" } })
    {
        page.magnitudeField.setText (u (c.typed), juce::sendNotificationSync);
        EXPECT_EQ (page.magnitudeField.getText(), c.shown) << c.typed;
    }

    page.magnitudeField.setText ("55", juce::sendNotificationSync);
    click (page.magnitudePlus);
    EXPECT_EQ (page.magnitudeField.getText(), "40.50dB") << "the buttons have no limit";

    page.referenceField.setText ("6", juce::sendNotificationSync);
    EXPECT_EQ (page.referenceField.getText(), "6.00dB");
    for (int i = 0; i < 100; ++i)
        click (page.referencePlus);
    EXPECT_EQ (page.referenceField.getText(), "40.00dB") << "the reference gain is clamped";
    click (page.referenceMinus);
    EXPECT_FLOAT_EQ (page.getReferenceGainDb(), 39.5f);

    EXPECT_FALSE (SoundMeterPanel::parseDbText ("--").has_value());
}

TEST_F (SoundMeterTest, GeneratorRouting)
{
    // Without a device: the meter does not run, its callback is driven by hand.
    engine.deviceManager.closeAudioDevice();
    SoundMeterPanel page (engine);
    FakeAudioDevice device (48000.0, 256);
    page.audioDeviceAboutToStart (&device);

    std::vector<float> in (256, 0.0f), out1 (256, 1.0f), out2 (256, 1.0f);
    float* outs[] = { out1.data(), out2.data() };
    const float* ins[] = { in.data() };
    auto energy = [] (const std::vector<float>& x) { double s = 0; for (float v : x) s += v * v; return s; };

    page.audioDeviceIOCallbackWithContext (ins, 1, outs, 2, 256, {});
    EXPECT_EQ (energy (out1) + energy (out2), 0.0) << "generator off: silence";

    click (page.generatorToggle);
    page.audioDeviceIOCallbackWithContext (ins, 1, outs, 2, 256, {});
    EXPECT_GT (energy (out1), 0.0);
    EXPECT_EQ (out1, out2) << "every output";

    page.outputBox.setSelectedId (3, juce::sendNotificationSync);   // output 2
    page.audioDeviceIOCallbackWithContext (ins, 1, outs, 2, 256, {});
    EXPECT_EQ (energy (out1), 0.0);
    EXPECT_GT (energy (out2), 0.0);

    page.outputBox.setSelectedId (4, juce::sendNotificationSync);   // output 3 of two
    page.audioDeviceIOCallbackWithContext (ins, 1, outs, 2, 256, {});
    EXPECT_EQ (energy (out1) + energy (out2), 0.0);

    // No inputs: only the outputs are written.
    page.audioDeviceIOCallbackWithContext (nullptr, 0, outs, 2, 256, {});

    // Without a device both input boxes hold one item, the chosen device
    // input (the reference on input 2), and are disabled.
    EXPECT_EQ (page.measurementInputBox.getNumItems(), 1);
    EXPECT_EQ (page.measurementInputBox.getItemText (0), "M:1");
    EXPECT_EQ (page.referenceInputBox.getItemText (0), "R:2");
    EXPECT_FALSE (page.measurementInputBox.isEnabled());
}

TEST_F (SoundMeterTest, BuiltWithoutADeviceTheMeterStartsWhenOneRuns)
{
    // The background meter of start-up, on an interface plugged in later;
    // but not once the user stopped it or left its page.
    for (const bool leftFirst : { false, true })
    {
        AudioEngine bare;
        SoundMeterPanel page (bare);
        EXPECT_FALSE (page.isRunning());
        EXPECT_EQ (page.startButton.getButtonText(), u ("시작"));
        EXPECT_EQ (page.statusLabel.getText(), bare.missingDeviceText());
        if (leftFirst)
            page.stopActivity();

        ASSERT_TRUE (FakeAudioDeviceType::openIn (bare.deviceManager));
        EXPECT_TRUE (UiTest::pumpUntil ([&] { return page.statusLabel.getText().isEmpty(); }));
        EXPECT_EQ (page.isRunning(), ! leftFirst) << leftFirst;
        page.stopActivity();
    }
}

TEST_F (SoundMeterTest, AnalysisHelpers)
{
    EXPECT_NEAR (SoundMeterPanel::impulsePostMsFor (14, 48000.0), 285.13f, 0.01f);
    EXPECT_FLOAT_EQ (SoundMeterPanel::impulsePostMsFor (9, 48000.0), 50.0f);
    EXPECT_FLOAT_EQ (SoundMeterPanel::impulsePostMsFor (16, 8000.0), 3000.0f);

    // ppo smoothing: bin 1 has no neighbour in its band and keeps its value,
    // bin 0 takes it, bin 2 is the power mean of bins 1 and 2.
    for (int ppo : { 6, 12, 24 })
    {
        std::vector<float> db { 0.0f, 10.0f, 20.0f, 30.0f, 40.0f };
        SoundMeterPanel::smoothMagnitude (db, ppo);
        EXPECT_FLOAT_EQ (db[1], 10.0f) << ppo;
        EXPECT_FLOAT_EQ (db[0], 10.0f) << ppo;
        EXPECT_NEAR (db[2], 10.0 * std::log10 ((10.0 + 100.0) / 2.0), 1e-4) << ppo;
    }

    SoundMeterPanel page (engine);
    page.fftSizeBox.setSelectedId (3, juce::dontSendNotification);
    page.averagingModeBox.setSelectedId (2, juce::dontSendNotification);
    page.windowBox.setSelectedId (3, juce::dontSendNotification);
    const auto c = page.analyserSettings();
    EXPECT_EQ (c.fftOrder, 14);
    EXPECT_FLOAT_EQ (c.averaging, 0.78f);
    EXPECT_EQ (c.window, 2);
    EXPECT_NEAR (c.impulsePostMs, 285.13f, 0.01f);
}

TEST_F (SoundMeterTest, AnalysisReachesTheCharts)
{
    SoundMeterPanel page (engine);
    page.setBounds (0, 0, 1296, 682);
    FakeAudioDevice device (48000.0, 512);
    page.audioDeviceAboutToStart (&device);

    EXPECT_EQ (page.delayButton.getButtonText(), "---.--ms");
    // The loop in runAnalysis adds one block: 16 + 512 samples = 11.00 ms.
    ASSERT_TRUE (runAnalysis (page, 16));
    EXPECT_EQ (page.delayButton.getButtonText(), "11.00ms");
    EXPECT_TRUE (page.getChart (0).hasLiveTrace());
    EXPECT_TRUE (page.getChart (0).getLiveTrace().timeTrace);
    EXPECT_EQ (page.getChart (2).getLiveTrace().values.size(), 2049u);
    EXPECT_EQ (page.getChart (2).getLiveTrace().name, u ("측정"));

    // The delay finder: capture, then the impulse charts draw against it.
    click (page.delayButton);
    EXPECT_FLOAT_EQ (page.getDelayReference(), 11.0f);
    EXPECT_EQ (page.driftLabel.getText(), "+0.00ms");
    EXPECT_FLOAT_EQ (page.getChart (0).getReferenceTime(), 11.0f);
    EXPECT_FLOAT_EQ (page.getChart (1).getReferenceTime(), -1.0f);
    click (page.delayButton);
    EXPECT_EQ (page.driftLabel.getText(), "---");
    EXPECT_FLOAT_EQ (page.getChart (0).getReferenceTime(), -1.0f);
}

TEST_F (SoundMeterTest, SavedTraces)
{
    SoundMeterPanel page (engine);
    page.setBounds (0, 0, 1296, 682);
    FakeAudioDevice device (48000.0, 512);
    page.audioDeviceAboutToStart (&device);

    page.saveTrace();
    EXPECT_TRUE (page.getSavedTraces().empty()) << "nothing to save before a result";
    ASSERT_EQ (page.getRows().size(), 1u);

    ASSERT_TRUE (runAnalysis (page, 24));
    page.saveTrace();
    ASSERT_EQ (page.getSavedTraces().size(), 1u);
    const auto name1 = u ("저장 1");
    EXPECT_EQ (page.getSavedTraces()[0].name, name1);
    EXPECT_EQ (page.getSavedTraces()[0].colour, 0xfffbbf24u);
    // Impulse, phase and magnitude charts each get their own quantity.
    EXPECT_TRUE (page.getChart (0).getTraces().at (name1).timeTrace);
    EXPECT_EQ (page.getChart (0).getTraces().at (name1).values, page.getImpulse());
    EXPECT_EQ (page.getChart (2).getTraces().at (name1).values, page.getMagnitude());
    EXPECT_EQ (page.getChart (1).getTraces().at (name1).values.size(), 2049u);

    for (int i = 0; i < 6; ++i)
        page.saveTrace();
    ASSERT_EQ (page.getSavedTraces().size(), 7u);
    EXPECT_EQ (page.getSavedTraces()[5].colour, 0xfffd8c73u);
    EXPECT_EQ (page.getSavedTraces()[6].colour, 0xfffbbf24u) << "the seventh save starts the palette again";
    ASSERT_EQ (page.getRows().size(), 8u);
    EXPECT_EQ (page.getRows()[3]->getY(), 44 + 40 * 2);

    // Swatch: 0xfffd8c73 → 0xff2dd4bf; the charts' curves follow.
    click (page.getRows()[6]->swatch);
    UiTest::pump (50);
    EXPECT_EQ (page.getSavedTraces()[5].colour, 0xff2dd4bfu);
    EXPECT_EQ (page.getChart (2).getTraces().at (u ("저장 6")).colour, 0xff2dd4bfu);
    for (int i = 0; i < 3; ++i)
    {
        click (page.getRows()[6]->swatch);
        UiTest::pump (50);
    }
    EXPECT_EQ (page.getSavedTraces()[5].colour, 0xffccff00u);
    click (page.getRows()[6]->swatch);
    UiTest::pump (50);
    EXPECT_EQ (page.getSavedTraces()[5].colour, 0xfffbbf24u);

    // Hiding the live row hides the live curve on every chart; saved stay.
    click (page.getRows()[0]->showToggle);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_FALSE (page.getChart (i).isShowingLive());
        EXPECT_TRUE (page.getChart (i).getTraces().at (name1).visible);
    }
    click (page.getRows()[1]->showToggle);
    EXPECT_FALSE (page.getChart (2).getTraces().at (name1).visible);
    EXPECT_FALSE (page.getSavedTraces()[0].visible);

    // Renaming: blanks or another trace's name put the old name back.
    auto& label = page.getRows()[2]->nameLabel;
    label.setText ("   ", juce::sendNotificationSync);
    EXPECT_EQ (label.getText(), u ("저장 2"));
    label.setText (name1, juce::sendNotificationSync);
    EXPECT_EQ (label.getText(), u ("저장 2"));
    EXPECT_EQ (page.getSavedTraces()[1].name, u ("저장 2"));
    label.setText (" front ", juce::sendNotificationSync);
    UiTest::pump (50);
    EXPECT_EQ (page.getSavedTraces()[1].name, "front");
    EXPECT_EQ (page.getChart (2).getTraces().count ("front"), 1u);
    EXPECT_EQ (page.getChart (2).getTraces().count (u ("저장 2")), 0u);

    // Deleting the first trace moves the others up by 40 px.
    const int yBefore = page.getRows()[2]->getY();
    click (page.getRows()[1]->deleteButton);
    UiTest::pump (50);
    ASSERT_EQ (page.getSavedTraces().size(), 6u);
    EXPECT_EQ (page.getSavedTraces()[0].name, "front");
    EXPECT_EQ (page.getRows()[1]->getY(), yBefore - 40);
    EXPECT_EQ (page.getChart (2).getTraces().count (name1), 0u);

    // A new save takes the next free number ("저장 7" is still held).
    page.saveTrace();
    EXPECT_EQ (page.getSavedTraces().back().name, u ("저장 8"));
    EXPECT_EQ (page.getChart (2).getTraces().size(), 7u) << "no curve lost under a shared name";
}

TEST_F (SoundMeterTest, RendersThePageWithAResultAndTwoSavedTraces)
{
    SoundMeterPanel page (engine);
    page.setLookAndFeel (&lnf);   // as the main component sets it on itself
    page.setBounds (0, 0, 1296, 682);
    FakeAudioDevice device (48000.0, 512);
    page.audioDeviceAboutToStart (&device);
    feedSine (page, 1000.0, 48000.0, 0.2);

    ASSERT_TRUE (runAnalysis (page, 40, 0.6f));
    page.saveTrace();
    click (page.generatorToggle);
    ASSERT_TRUE (runAnalysis (page, 100, 0.3f));
    page.saveTrace();
    click (page.generatorToggle);
    ASSERT_TRUE (runAnalysis (page, 70, 0.0f));
    UiTest::pump (50);

    const auto image = page.createComponentSnapshot (page.getLocalBounds(), true, 1.0f);
    ASSERT_TRUE (UiTest::writePng (image, juce::File (VYR_TEST_OUTPUT_DIR), "verify", "soundmeter-page.png"));
    ASSERT_EQ (page.getRows().size(), 3u);
    EXPECT_EQ (page.getRows()[2]->infoLabel.getText(), page.getSavedTraces()[1].delayMs == 0.0f
                                                            ? juce::String ("0.00ms")
                                                            : juce::String (page.getSavedTraces()[1].delayMs, 2) + "ms");

    // Two charts, then one: the charts share the height above the controls.
    page.chartCountBox.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (page.getChart (0).getHeight(), 682 - 56);
    EXPECT_FALSE (page.getChart (1).isVisible());
    page.chartCountBox.setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (page.getChart (2).getBounds(), juce::Rectangle<int> (0, 2 * 626 / 3, 1126, 626 - 2 * 626 / 3));
    EXPECT_EQ (page.saveButton.getRight(), 1296 - 4 - 1);
    page.setLookAndFeel (nullptr);
}

TEST_F (SoundMeterTest, SpectrumAveraging)
{
    // Each tick sees one new microphone spectrum of a 1 kHz tone whose level
    // rises by 1 dB per tick; the expected averages are built from the
    // analyser's own spectra in dB.
    struct Case { int mode, amount; const char* what; };
    for (auto c : { Case { 2, 2, "FIFO of the last 8" }, Case { 1, 5, "LPF at 0.25 Hz" }, Case { 3, 1, "off" } })
    {
        SoundMeterPanel page (engine);
        page.averagingModeBox.setSelectedId (c.mode, juce::dontSendNotification);
        page.averagingAmountBox.setSelectedId (c.amount, juce::dontSendNotification);
        engine.micAnalyser->reset();

        const size_t k = 341;   // 1 kHz at 16384 points and 48 kHz: bin 341.33
        std::vector<float> seen, block (16384), latest;
        for (int tick = 0; tick < 12; ++tick)
        {
            const double a = 0.01 * std::pow (10.0, tick / 20.0);
            for (size_t i = 0; i < block.size(); ++i)
                block[i] = (float) (a * std::sin (twoPi * 1000.0 * (double) i / 48000.0));
            engine.micAnalyser->push (block.data(), (int) block.size());
            ASSERT_TRUE (engine.micAnalyser->getLatest (latest));
            seen.push_back (latest[k]);
            page.timerCallback();
        }

        double expected = 0.0;
        if (c.mode == 2)
        {
            for (size_t i = 4; i < 12; ++i)
                expected += seen[i] / 8.0;
        }
        else if (c.mode == 1)
        {
            const double alpha = 1.0 - std::exp (-twoPi * 0.25 / 15.0);
            expected = seen[0];
            for (size_t i = 1; i < 12; ++i)
                expected = (1.0 - alpha) * expected + alpha * seen[i];
        }
        else
        {
            expected = seen.back();
        }
        ASSERT_EQ (page.getSpectrum().size(), 8193u) << c.what;
        EXPECT_NEAR (page.getSpectrum()[k], expected, 1e-3) << c.what;
    }
}

TEST_F (SoundMeterTest, ReferenceGainOffsetAndLoopbackReference)
{
    // The level is read as the mean over 500 Hz - 2 kHz. One bin of a
    // 20-frame estimate from random pink noise scatters by 0.09-0.11 dB
    // (standard deviation over 100 runs, up to 0.29 dB off); the mean of the
    // band by 0.003 dB (at most 0.05 dB off, the loop's low-pass included).
    const auto bandMean = [] (const std::vector<float>& magnitude)
    {
        const auto first = (size_t) std::lround (500.0 / (48000.0 / 4096)), last = (size_t) std::lround (2000.0 / (48000.0 / 4096));
        double sum = 0.0;
        for (size_t j = first; j <= last; ++j)
            sum += magnitude[j];
        return (float) (sum / (double) (last - first + 1));
    };
    struct Case { const char* gain; const char* offset; bool loopback; float db; };
    for (auto c : { Case { "6", "0", false, -6.02f }, Case { "0", "1.5", false, 1.5f },
                    Case { "-3", "0", true, 3.01f } })
    {
        SoundMeterPanel page (engine);
        FakeAudioDevice device (48000.0, 512);
        page.audioDeviceAboutToStart (&device);
        page.smoothingBox.setSelectedId (1, juce::dontSendNotification);
        page.referenceField.setText (c.gain, juce::sendNotificationSync);
        page.magnitudeField.setText (c.offset, juce::sendNotificationSync);
        if (c.loopback)
        {
            click (page.referenceToggle);
            EXPECT_EQ (page.referenceToggle.getButtonText(), u ("기준: 켬"));
        }
        // With the loopback reference on input 2 carrying what the
        // microphone hears, only the reference gain remains.
        ASSERT_TRUE (runAnalysis (page, 30, 0.2f, c.loopback ? 2 : 1)) << c.gain;
        ASSERT_EQ (page.getMagnitude().size(), 2049u);
        EXPECT_NEAR (bandMean (page.getMagnitude()), c.db, 0.2f) << c.gain << " " << c.offset;
        if (c.loopback)
        {
            EXPECT_EQ (page.delayButton.getButtonText(), "0.00ms");
        }
    }
}

TEST_F (SoundMeterTest, PaintsAfterEveryChartTypeChangeWithLiveAndSavedCurves)
{
    // From start-up the spectrum chart holds the live microphone spectrum;
    // after an analysis and a save every chart also holds saved curves of its
    // own kind. Each chart then goes through all seven types, the page is
    // painted after each change and again after the next timer tick.
    SoundMeterPanel page (engine);
    page.setLookAndFeel (&lnf);
    page.setBounds (0, 0, 1296, 682);
    FakeAudioDevice device (48000.0, 512);
    page.audioDeviceAboutToStart (&device);
    page.getChart (2).typeBox.setSelectedId (6, juce::sendNotificationSync);
    std::vector<float> block (16384);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = (float) (0.1 * std::sin (twoPi * 1000.0 * (double) i / 48000.0));
    engine.micAnalyser->reset();
    engine.micAnalyser->push (block.data(), (int) block.size());
    page.timerCallback();
    ASSERT_TRUE (page.getChart (2).hasLiveTrace());
    EXPECT_FALSE (page.getChart (2).getLiveTrace().timeTrace);

    page.getChart (2).typeBox.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_FALSE (page.createComponentSnapshot (page.getLocalBounds(), true, 1.0f).isNull());

    ASSERT_TRUE (runAnalysis (page, 40, 0.3f));
    page.saveTrace();

    for (int chart = 0; chart < 3; ++chart)
        for (int id : { 2, 1, 3, 1, 4, 1, 5, 1, 6, 1, 7, 1 })
        {
            page.getChart (chart).typeBox.setSelectedId (id, juce::sendNotificationSync);
            EXPECT_FALSE (page.createComponentSnapshot (page.getLocalBounds(), true, 1.0f).isNull());
            page.timerCallback();
            EXPECT_FALSE (page.createComponentSnapshot (page.getLocalBounds(), true, 1.0f).isNull());
        }
    page.setLookAndFeel (nullptr);
}

TEST_F (SoundMeterTest, AStoppedMetersLevelStaysGreyAndDated)
{
    // The level ("-3.0 dB(A)" in green) of a meter that stops, whatever
    // stops it (the user, the device gone, its input that stops arriving),
    // stays grey, and the status line says when it was read (or why the
    // meter stopped); a start refused because the microphone's input is
    // switched off leaves it so; the next reading is green again.
    SoundMeterPanel page (engine);
    page.setBounds (0, 0, 1296, 682);
    FakeAudioDevice device (48000.0, 512);
    const juce::Colour green (0xff34d399);
    auto colour = [&] { return page.levelLabel.findColour (juce::Label::textColourId); };
    auto measure = [&]
    {
        if (! page.isRunning())
            page.startMeasurement();
        ASSERT_TRUE (page.isRunning());
        page.audioDeviceAboutToStart (&device);
        feedSine (page, 1000.0, 48000.0, 0.2);
        EXPECT_NEAR (page.currentLevelDb, -3.01f, 0.1f);
        EXPECT_EQ (colour(), green);
        EXPECT_FALSE (page.isReadingStale());
    };

    const auto reason = u ("오디오 장치가 사라졌습니다.");
    struct Stop { const char* how; std::function<void()> stop; std::function<juce::String()> status; };
    const Stop stops[] = {
        { "by the user", [&] { click (page.startButton); }, [&] { return StoppedReading::text (page.lastReadingAt); } },
        { "for the device", [&] { engine.deviceManager.closeAudioDevice(); page.deviceInterrupted (reason); },
          [&] { return reason; } },
        // The watchdog: no block for a second.
        { "for the input", [&] { std::this_thread::sleep_for (std::chrono::milliseconds (1100)); page.timerCallback(); },
          [] { return DeviceNotice::noInputText(); } },
    };
    for (const auto& s : stops)
    {
        if (engine.deviceManager.getCurrentAudioDevice() == nullptr)
            ASSERT_TRUE (FakeAudioDeviceType::reopenIn (engine.deviceManager));
        measure();
        const auto text = page.levelLabel.getText();
        s.stop();
        ASSERT_FALSE (page.isRunning()) << s.how;
        EXPECT_TRUE (page.isReadingStale()) << s.how;
        EXPECT_EQ (page.levelLabel.getText(), text) << s.how;
        EXPECT_EQ (colour(), juce::Colour (StoppedReading::colour)) << s.how;
        EXPECT_EQ (page.statusLabel.getText(), s.status()) << s.how;
    }

    // Refused: the microphone's input is not on the device.
    engine.micInputChannel = 7;
    page.startMeasurement();
    EXPECT_FALSE (page.isRunning());
    EXPECT_EQ (colour(), juce::Colour (StoppedReading::colour));
    engine.micInputChannel = 0;

    measure();
    EXPECT_NE (page.statusLabel.getText(), StoppedReading::text (page.lastReadingAt));
}
