// The SPL page without a device: the level gate of the score, the score
// text, the default target, calibration (refused without a signal, taken
// from the reference page), the engine's flags across a run, and a PNG.
#include <gtest/gtest.h>

#include "core/AudioEngine.h"
#include "core/Utf8.h"
#include "pages/response/SPLPanel.h"
#include "tests/support/ChartTestHelpers.h"
#include "tests/support/FakeAudioDevice.h"
#include "tests/support/UiTestSupport.h"
#include "widgets/Fonts.h"
#include "widgets/HarmanGaugeComponent.h"
#include "widgets/SpectrumDisplay.h"
#include "widgets/StoppedReading.h"
#include "widgets/VYRLookAndFeel.h"

#include <cmath>

namespace
{
// Pink noise's analyser spectrum that follows the default target exactly
// once the tilt of +10·log10(f/1000) is added.
std::vector<float> defaultTargetSpectrum (float offsetDb)
{
    std::vector<float> s (8193);
    for (size_t k = 0; k < s.size(); ++k)
    {
        const float f = std::max (1.0f, (float) k * 24000.0f / 8192.0f);
        s[k] = offsetDb + SPLPanel::defaultTargetDb (f) - 10.0f * std::log10 (f / 1000.0f);
    }
    return s;
}

struct SPLTest : ::testing::Test
{
    SPLTest()
    {
        page = std::make_unique<SPLPanel> (engine);
        page->setBounds (0, 0, 1296, 682);
        page->playedNoise = SPLPanel::NoiseHeard::heard;   // the synthetic spectra stand for a heard noise
    }
    ~SPLTest() override { page.reset(); }

    AudioEngine engine;
    std::unique_ptr<SPLPanel> page;
};
}

TEST_F (SPLTest, ConstructorSetsQuarterVolumeAndDefaults)
{
    EXPECT_EQ (page->volumeSlider.getValue(), 25.0);
    EXPECT_NEAR (engine.gain.load(), 0.0625f, 1e-6f);
    EXPECT_EQ (page->refSplLabel.getText(), utf8 ("기준 SPL: 94.0 dBSPL"));
    EXPECT_EQ (page->targetLevelLabel.getText(), utf8 ("목표 레벨: -10.0 dB"));
    EXPECT_FALSE (page->targetLevelTouched);
    EXPECT_FLOAT_EQ (page->smoothingOctaves, 1.0f / 6.0f);

    const std::pair<int, float> ids[] = { { 1, 1.0f / 3.0f }, { 4, 1.0f / 24.0f }, { 5, 0.0f }, { 9, 0.0f }, { 0, 1.0f / 3.0f } };
    for (auto [id, oct] : ids)
    {
        page->setSmoothingId (id);
        EXPECT_FLOAT_EQ (page->smoothingOctaves, oct) << id;
    }
}

TEST_F (SPLTest, LevelGateAndScoreText)
{
    page->setSmoothingId (5);

    page->processTick (-50.0f, defaultTargetSpectrum (-40.0f));
    EXPECT_TRUE (page->gauge->hasValue);
    EXPECT_GT (page->score, 99.0f);
    EXPECT_EQ (page->statusLabel.getText(), utf8 ("Harman 점수: ") + juce::String ((int) page->score) + " / 100");
    // The one automatic fit moved the target level to the 1 kHz band.
    EXPECT_TRUE (page->targetLevelTouched);
    EXPECT_NEAR (page->targetLevelSlider.getValue(), -40.0, 0.2);

    page->processTick (-50.1f, defaultTargetSpectrum (-40.0f));
    EXPECT_FALSE (page->gauge->hasValue);
    EXPECT_EQ (page->score, 0.0f);
    EXPECT_EQ (page->statusLabel.getText(), utf8 ("신호가 너무 작습니다 (-50.1 dBFS) — 볼륨을 올리세요"));
    EXPECT_EQ (page->statusLabel.findColour (juce::Label::textColourId), juce::Colour (0xffff9f43));
}

TEST_F (SPLTest, NothingOfTheSpectrumCountsUntilTheNoiseIsHeard)
{
    // A spectrum that scores, at a level well above the gate: before
    // the first judgement and while the noise is not heard it gives no
    // score, no target level (neither the automatic fit nor "맞춤") and no
    // target on the chart; once heard, all of them.
    page->setSmoothingId (5);
    page->setTarget ({ 20.0f, 20000.0f }, { 0.0f, 0.0f });
    struct Case { SPLPanel::NoiseHeard noise; juce::String status; juce::uint32 colour; };
    const Case cases[] { { SPLPanel::NoiseHeard::notYetJudged, SPLPanel::judgingNoiseText(), VYRLookAndFeel::mutedText },
                         { SPLPanel::NoiseHeard::notHeard, SPLPanel::noiseUnheardText(), 0xffff9f43 } };
    for (const auto& c : cases)
    {
        page->playedNoise = c.noise;
        page->processTick (-20.0f, defaultTargetSpectrum (-40.0f));
        page->fitTargetLevel();
        EXPECT_FALSE (page->gauge->hasValue);
        EXPECT_EQ (page->score, 0.0f);
        EXPECT_EQ (page->statusLabel.getText(), c.status);
        EXPECT_EQ (page->statusLabel.findColour (juce::Label::textColourId), juce::Colour (c.colour));
        EXPECT_FALSE (page->targetLevelTouched);
        EXPECT_EQ (page->targetLevelSlider.getValue(), -10.0);
        EXPECT_TRUE (page->chart->targetDb.empty());
    }

    page->playedNoise = SPLPanel::NoiseHeard::heard;
    page->processTick (-20.0f, defaultTargetSpectrum (-40.0f));
    EXPECT_TRUE (page->gauge->hasValue);
    EXPECT_GT (page->score, 50.0f);
    EXPECT_NEAR (page->targetLevelSlider.getValue(), -40.0, 0.2);
    EXPECT_FALSE (page->chart->targetDb.empty());

    // Heard no more: the score and the target go again.
    page->playedNoise = SPLPanel::NoiseHeard::notHeard;
    page->processTick (-20.0f, defaultTargetSpectrum (-40.0f));
    EXPECT_FALSE (page->gauge->hasValue);
    EXPECT_TRUE (page->chart->targetDb.empty());
}

TEST_F (SPLTest, ScoreTextTruncates)
{
    // A response 3 dB per octave too bright above 1 kHz scores between whole
    // numbers; the text shows the integer part only.
    page->setSmoothingId (5);
    auto s = defaultTargetSpectrum (-30.0f);
    for (size_t k = 1; k < s.size(); ++k)
    {
        const float f = (float) k * 24000.0f / 8192.0f;
        if (f > 1000.0f)
            s[k] += 1.7f * std::log2 (f / 1000.0f);
    }
    page->processTick (-20.0f, s);
    ASSERT_GT (page->score - std::floor (page->score), 0.0f);
    EXPECT_EQ (page->statusLabel.getText(),
               utf8 ("Harman 점수: ") + juce::String ((int) std::floor (page->score)) + " / 100");
}

TEST_F (SPLTest, AveragingAndAppliedTargetDrawnAtTargetLevel)
{
    page->setSmoothingId (5);
    page->setTarget ({ 20.0f, 1000.0f, 20000.0f }, { 6.0f, 3.0f, 0.0f });
    std::vector<float> a (8193, -40.0f), b (8193, -30.0f);
    page->processTick (-20.0f, a);
    page->processTick (-20.0f, b);
    EXPECT_NEAR (page->displayDb[100], -38.0f, 1e-4f);   // 0.8·old + 0.2·new

    page->targetLevelSlider.setValue (-12.0, juce::sendNotificationSync);
    page->processTick (-20.0f, b);
    ASSERT_EQ (page->chart->targetDb.size(), 3u);
    EXPECT_NEAR (page->chart->targetDb[1], -12.0f, 1e-4f);
    EXPECT_NEAR (page->chart->targetDb[0], -9.0f, 1e-4f);
}

TEST_F (SPLTest, CalibrationRefusedWithoutSignal)
{
    page->setCalibration (124.0f, true);
    EXPECT_EQ (page->calibrationLabel.getText(), utf8 ("보정 오프셋: 124.0 dB  (기준 레벨)"));
    EXPECT_EQ (page->calibrationLabel.findColour (juce::Label::textColourId), juce::Colour (VYRLookAndFeel::switchOn));

    // Not running: the old +120 dB offset (214 dB) must not be stored.
    UiTest::click (page->calibrateButton);
    EXPECT_EQ (page->calOffsetDb, 124.0f);
    EXPECT_EQ (page->calibrationLabel.getText(), utf8 ("기준 신호를 먼저 재생하세요 (입력 없음)"));
    EXPECT_EQ (page->calibrationLabel.findColour (juce::Label::textColourId), juce::Colour (0xffff9f43));

    page->setCalibration (0.0f, false);
    EXPECT_EQ (page->calibrationLabel.getText(), utf8 ("보정 안 됨"));
    EXPECT_EQ (page->calOffsetDb, 0.0f);
}

TEST_F (SPLTest, RunSavesAndRestoresEngineFlags)
{
    ASSERT_TRUE (FakeAudioDeviceType::openIn (engine.deviceManager));   // a page starts only on a device
    engine.eqEnabled = true;
    engine.crossoverEnabled = true;
    page->stopActivity();   // stopped: nothing changes
    EXPECT_TRUE (engine.eqEnabled.load());

    UiTest::click (page->startButton);
    ASSERT_TRUE (page->isRunning());
    EXPECT_EQ (page->startButton.getButtonText(), utf8 ("중지"));
    EXPECT_FALSE (engine.eqEnabled.load());
    EXPECT_FALSE (engine.crossoverEnabled.load());

    // A running page with a level refuses below -80 dBFS and calibrates above.
    page->micDbfs = -80.1f;
    page->calibrate();
    EXPECT_EQ (page->calOffsetDb, 0.0f);
    page->micDbfs = -30.0f;
    page->calibrate();
    EXPECT_FLOAT_EQ (page->calOffsetDb, 124.0f);
    EXPECT_EQ (page->calibrationLabel.getText(), utf8 ("보정 오프셋: 124.0 dB"));

    page->stopActivity();
    EXPECT_FALSE (page->isRunning());
    EXPECT_EQ (page->startButton.getButtonText(), utf8 ("시작"));
    EXPECT_TRUE (engine.eqEnabled.load());
    EXPECT_TRUE (engine.crossoverEnabled.load());
}

TEST_F (SPLTest, TransferModeWhileStoppedOnlyFlips)
{
    ASSERT_TRUE (FakeAudioDeviceType::openIn (engine.deviceManager));   // a page starts only on a device
    UiTest::click (page->transferButton);
    EXPECT_TRUE (page->transferMode);
    EXPECT_EQ (engine.tfUsers, 0);
    page->start();
    EXPECT_EQ (engine.tfUsers, 1);
    page->stopActivity();
    EXPECT_EQ (engine.tfUsers, 0);
}

TEST_F (SPLTest, RendersPage)
{
    Fonts::installDefault();
    VYRLookAndFeel lnf;
    page->setLookAndFeel (&lnf);
    page->setSmoothingId (2);
    page->setTarget ({ 20.0f, 200.0f, 2000.0f, 20000.0f }, { 6.0f, 3.0f, 0.0f, -6.0f });
    page->setCalibration (124.0f, true);
    page->processTick (-24.0f, defaultTargetSpectrum (-45.0f));
    page->resized();
    auto image = page->createComponentSnapshot (page->getLocalBounds(), true, 1.0f);
    EXPECT_TRUE (UiTest::writePng (image, juce::File (VYR_TEST_OUTPUT_DIR), "pages", "spl.png"));

    // The averaged spectrum across the plot (the gauge hides its upper right),
    // the target curve over it, and the gauge over the chart's corner showing
    // the score's number in the score's colour.
    const auto plot = ChartTest::areaIn (*page, *page->chart, page->chart->getPlotArea());
    EXPECT_TRUE (ChartTest::curveAcross (image, juce::Colour (0xff4fd1ff), plot, 0.7f));
    const auto targetColour = juce::Colour (0xff09131d).overlaidWith (juce::Colour (0xe6ffb547));
    // Dashed, and partly under the spectrum's translucent fill: its reach.
    const auto target = ChartTest::boundsOf (image, targetColour, plot, 40);
    EXPECT_GT (target.getWidth(), plot.getWidth() * 95 / 100) << target.toString();
    const auto gauge = ChartTest::areaIn (*page, *page->gauge);
    EXPECT_TRUE (page->chart->getBounds().contains (gauge)) << gauge.toString();
    EXPECT_LT (gauge.getY() - plot.getY(), 20);
    EXPECT_GT (gauge.getCentreX(), plot.getCentreX());
    ASSERT_GT (page->score, 0.0f);
    const auto number = ChartTest::areaIn (*page, *page->gauge, page->gauge->getGeometry().numberBox);
    EXPECT_FALSE (ChartTest::boundsOf (image, juce::Colour (HarmanGaugeComponent::scoreColour (page->score)),
                                       number.reduced (number.getWidth() / 4, 0), 20).isEmpty());
    page->setLookAndFeel (nullptr);
}

TEST_F (SPLTest, TheReadoutIsInDbSplOnlyWhenCalibrated)
{
    // Without a calibration the level is the microphone's, in dBFS: no
    // "-31.5 dBSPL". The page's own "보정" makes it calibrated.
    struct Case { float dbfs, offset; bool calibrated; const char* text; };
    const Case cases[] = {
        { -31.5f, 0.0f, false, "SPL: -31.5 dBFS  (보정 전)" },
        { -31.5f, 124.0f, true, "SPL: 92.5 dBSPL  (-31.5 dBFS)" },
        { -31.5f, 0.0f, true, "SPL: -31.5 dBSPL  (-31.5 dBFS)" },   // a calibration that adds nothing is still one
    };
    for (const auto& c : cases)
        EXPECT_EQ (SPLPanel::readoutText (c.dbfs, c.offset, c.calibrated), utf8 (c.text));

    // Through the page: a level read while uncalibrated, then after "보정".
    ASSERT_TRUE (FakeAudioDeviceType::openIn (engine.deviceManager));
    page->start();
    ASSERT_TRUE (page->isRunning());
    std::vector<float> block (4800);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = 0.0375f * std::sin (0.1309f * (float) i);   // about -31.5 dBFS
    const float* inputs[] = { block.data() };
    page->audioDeviceIOCallbackWithContext (inputs, 1, nullptr, 0, (int) block.size(), {});
    page->timerCallback();
    EXPECT_TRUE (page->readoutLabel.getText().endsWith (utf8 (" dBFS  (보정 전)"))) << page->readoutLabel.getText();
    EXPECT_FALSE (page->readoutLabel.getText().contains ("dBSPL"));
    page->calibrate();
    EXPECT_TRUE (page->isCalibrated());
    page->timerCallback();
    EXPECT_TRUE (page->readoutLabel.getText().startsWith ("SPL: 94.0 dBSPL")) << page->readoutLabel.getText();
    page->stopActivity();
}

TEST_F (SPLTest, TheAutomaticFitLandsOnTheMeasuredLevel)
{
    // Pink noise at a quarter of the volume reads some -70 dB a bin at
    // 1 kHz: the fit follows it (it used to stop at -60, the slider's end),
    // and the drawn target passes through the measurement there.
    page->setSmoothingId (5);
    page->setTarget ({ 20.0f, 20000.0f }, { 0.0f, 0.0f });
    for (float level : { -72.0f, -88.5f })
    {
        page->targetLevelTouched = false;
        page->displayDb.clear();
        page->processTick (-30.0f, std::vector<float> (8193, level));
        EXPECT_NEAR (page->targetLevelSlider.getValue(), level, 0.05) << level;
        EXPECT_EQ (page->targetLevelLabel.getText(), utf8 ("목표 레벨: ") + juce::String (level, 1) + " dB");
        ASSERT_EQ (page->chart->targetDb.size(), 2u);
        EXPECT_NEAR (page->chart->targetDb[0], level, 0.05f);
    }
    // "맞춤" reaches as far.
    page->targetLevelSlider.setValue (0.0, juce::sendNotificationSync);
    page->fitTargetLevel();
    EXPECT_NEAR (page->targetLevelSlider.getValue(), -88.5, 0.05);
}

TEST_F (SPLTest, AStoppedRunsReadingsStayGreyAndDated)
{
    // However a run stops (the user, the device gone, its input that stops
    // arriving), the readout, the score's dial and the spectrum stay on
    // screen grey, and the status line says when they were read (or why the
    // run stopped); a start refused because the microphone's input is
    // switched off leaves them so; the next reading makes them current.
    ASSERT_TRUE (FakeAudioDeviceType::openIn (engine.deviceManager));
    page->setSmoothingId (5);
    page->setCalibration (124.0f, true);
    std::vector<float> block (4800, 0.05f);
    const float* inputs[] = { block.data() };
    auto measure = [&]
    {
        page->start();
        ASSERT_TRUE (page->isRunning());
        page->audioDeviceIOCallbackWithContext (inputs, 1, nullptr, 0, (int) block.size(), {});
        page->timerCallback();
        page->playedNoise = SPLPanel::NoiseHeard::heard;
        page->processTick (-26.0f, defaultTargetSpectrum (-40.0f));
        ASSERT_TRUE (page->gauge->hasValue);
        EXPECT_FALSE (page->readingsStale);
        EXPECT_EQ (page->readoutLabel.findColour (juce::Label::textColourId), juce::Colour (VYRLookAndFeel::accent));
        EXPECT_EQ (page->gauge->getAlpha(), 1.0f);
        EXPECT_EQ (page->chart->traces[0].colour, VYRLookAndFeel::highlight);
    };
    const auto reason = utf8 ("오디오 장치가 사라졌습니다.");
    struct Stop { const char* how; std::function<void()> stop; juce::String status; };
    const Stop stops[] = {
        { "by the user", [&] { UiTest::click (page->startButton); }, {} },
        { "for the device", [&] { page->deviceInterrupted (reason); }, reason },
        { "for the input", [&] { page->stopActivity(); page->deviceNotice.show (DeviceNotice::noInputText()); },
          DeviceNotice::noInputText() },
    };
    for (const auto& s : stops)
    {
        measure();
        const auto readout = page->readoutLabel.getText();
        s.stop();
        ASSERT_FALSE (page->isRunning()) << s.how;
        EXPECT_TRUE (page->readingsStale) << s.how;
        EXPECT_EQ (page->readoutLabel.getText(), readout) << s.how;
        EXPECT_EQ (page->readoutLabel.findColour (juce::Label::textColourId), juce::Colour (StoppedReading::colour)) << s.how;
        EXPECT_TRUE (page->gauge->hasValue) << s.how;
        EXPECT_LT (page->gauge->getAlpha(), 1.0f) << s.how;
        EXPECT_EQ (page->chart->traces[0].colour, StoppedReading::colour) << s.how;
        const auto dated = StoppedReading::text (page->lastReadingAt);
        EXPECT_TRUE (dated.startsWith (utf8 ("중지됨 · ")));
        if (s.status.isEmpty())
            EXPECT_EQ (page->statusLabel.getText(), dated + utf8 (" — Harman 점수: ") + juce::String ((int) page->score) + " / 100");
        else
            EXPECT_EQ (page->statusLabel.getText(), s.status) << s.how;
    }

    // The microphone's input switched off: the start is refused, the
    // readings stay as they were.
    engine.micInputChannel = 7;
    page->start();
    EXPECT_FALSE (page->isRunning());
    EXPECT_TRUE (page->readingsStale);
    EXPECT_EQ (page->readoutLabel.findColour (juce::Label::textColourId), juce::Colour (StoppedReading::colour));
    engine.micInputChannel = 0;

    measure();
    page->stopActivity();
}

TEST_F (SPLTest, RendersAStoppedPageGrey)
{
    Fonts::installDefault();
    VYRLookAndFeel lnf;
    page->setLookAndFeel (&lnf);
    ASSERT_TRUE (FakeAudioDeviceType::openIn (engine.deviceManager));
    page->setSmoothingId (2);
    page->setTarget ({ 20.0f, 200.0f, 2000.0f, 20000.0f }, { 6.0f, 3.0f, 0.0f, -6.0f });
    page->setCalibration (124.0f, true);
    page->start();
    std::vector<float> block (4800, 0.05f);
    const float* inputs[] = { block.data() };
    page->audioDeviceIOCallbackWithContext (inputs, 1, nullptr, 0, (int) block.size(), {});
    page->timerCallback();
    page->playedNoise = SPLPanel::NoiseHeard::heard;
    page->processTick (-24.0f, defaultTargetSpectrum (-45.0f));
    page->deviceInterrupted (utf8 ("오디오 장치가 사라졌습니다."));
    page->resized();
    auto image = page->createComponentSnapshot (page->getLocalBounds(), true, 1.0f);
    EXPECT_TRUE (UiTest::writePng (image, juce::File (VYR_TEST_OUTPUT_DIR), "pages", "spl-stopped.png"));

    // No spectrum in the live colour, but a grey one across the plot; the
    // score's number not in its colour.
    const auto plot = ChartTest::areaIn (*page, *page->chart, page->chart->getPlotArea());
    EXPECT_FALSE (ChartTest::curveAcross (image, juce::Colour (VYRLookAndFeel::highlight), plot, 0.2f));
    EXPECT_TRUE (ChartTest::curveAcross (image, juce::Colour (StoppedReading::colour), plot, 0.7f));
    const auto number = ChartTest::areaIn (*page, *page->gauge, page->gauge->getGeometry().numberBox);
    EXPECT_TRUE (ChartTest::boundsOf (image, juce::Colour (HarmanGaugeComponent::scoreColour (page->score)),
                                      number.reduced (number.getWidth() / 4, 0), 20).isEmpty());
    page->stopActivity();
    page->setLookAndFeel (nullptr);
}
