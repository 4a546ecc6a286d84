/*
 * Drives the reference level page through its widgets, timer and audio callback, then checks what
 * it stores in ReferenceLevels, MicCalibration and the engine, and what its labels say. Both
 * stores are process-wide singletons shared with the pages of MainComponent, so the fixture resets
 * them around each test. Levels come in two ways: Feeder pushes sample blocks through the
 * callback, or a test writes the page's level fields directly to hit a limit exactly.
 * timerCallback must then run before a readout or advice label is compared. Slider changes are
 * sent synchronously, so their effects can be checked on the next line.
 */
#include <gtest/gtest.h>

#include "tests/support/ChartTestHelpers.h"
#include "tests/support/FakeAudioDevice.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/NamedPipe.h"
#include "tests/support/UiTestSupport.h"

#include "core/AudioEngine.h"
#include "core/EngineFilters.h"
#include "core/MicCalibration.h"
#include "core/Platform.h"
#include "core/ReferenceLevels.h"
#include "pages/prepare/ReferenceLevelPanel.h"
#include "pages/response/RTAPanel.h"
#include "pages/response/SPLPanel.h"
#include "pages/verify/SoundMeterPanel.h"
#include "shell/MainComponent.h"
#include "shell/StatusBar.h"
#include "widgets/Fonts.h"
#include "widgets/VYRLookAndFeel.h"

#include <cmath>
#include <vector>

namespace
{
// The expected texts are Korean in UTF-8. They need an explicit conversion, because juce::String's
// plain char constructor is meant for ASCII.
juce::String u (const char* s) { return juce::String::fromUTF8 (s); }

// ASSERT_TRUE returns from this helper only. A failed write marks the test as failed, but the
// caller carries on with its other checks.
void writePng (const juce::Image& image, const juce::String& name)
{
    ASSERT_TRUE (UiTest::writePng (image, juce::File (VYR_TEST_OUTPUT_DIR), "prepare", name));
}

// Puts both singletons back to a known state, on disk as well as in memory, since a later
// MainComponent or ReferenceLevels reads the stored settings. The frequency curve lives in
// MicCalibration and needs its own clear.
void resetLevels()
{
    auto& levels = ReferenceLevels::instance();
    levels.resetToDefaults();
    levels.micInputChannel = 0;
    levels.save();
    MicCalibration::instance().clear();
}

/** Feeds the page's callback as the engine's device would: blocks of 512 on
    input 0, after the framework's start call. */
struct Feeder
{
    // The device member is declared below but is already built when this body runs, because member
    // initialisers come first. The page must outlive the feeder, which holds it by reference.
    explicit Feeder (ReferenceLevelPanel& p) : page (p) { page.audioDeviceAboutToStart (&device); }

    // Sends the same mono block count times. With a constant value the RMS and the peak both equal
    // that value, so the expected dB figure follows directly. A spike replaces one sample in each
    // of the blocks; spikeAt must stay below 512, and -1 means no spike.
    void blocks (int count, float value, int spikeAt = -1, float spike = 0.0f)
    {
        std::vector<float> in (512, value), out (512);
        if (spikeAt >= 0)
            in[(size_t) spikeAt] = spike;
        const float* ins[1] = { in.data() };
        float* outs[1] = { out.data() };
        for (int i = 0; i < count; ++i)
            page.audioDeviceIOCallbackWithContext (ins, 1, outs, 1, 512, {});
    }

    ReferenceLevelPanel& page;
    FakeAudioDevice device { 48000.0, 512 };
};

// Members are built before the constructor body and destroyed after the destructor body, so the
// default look-and-feel pointer never refers to a dead lnf. A test's local components are gone
// before that pointer is cleared.
class ReferenceLevelTest : public ::testing::Test
{
protected:
    ReferenceLevelTest() { resetLevels(); juce::LookAndFeel::setDefaultLookAndFeel (&lnf); }
    ~ReferenceLevelTest() override { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); resetLevels(); }

    VYRLookAndFeel lnf;
};
} // namespace

// Follows one calibration from the audio input to the stored values, the page's texts and the
// three pages that use the offset, then undoes it and leaves the page.
TEST_F (ReferenceLevelTest, CalibrationReachesTheThreePagesThroughTheShell)
{
    auto main = std::make_unique<MainComponent>();
    ASSERT_TRUE (FakeAudioDeviceType::openIn (main->getEngine().deviceManager));   // the page starts only on a device
    auto* page = main->getReferenceLevel();
    main->showPanel ("reflevel");

    page->toggleMonitor();
    ASSERT_TRUE (page->isAudioActive());
    Feeder feed (*page);
    // An amplitude of 10^(-30/20), about 0.0316, is -30 dBFS. Fifty blocks are 25600 samples, a
    // little over half a second at 48 kHz.
    feed.blocks (50, (float) std::pow (10.0, -30.0 / 20.0));
    ASSERT_NEAR (page->inputRmsDb.load(), -30.0f, 1e-3f);

    // The offset is the calibrator level minus the measured RMS: 94 - (-30) = 124. Adding it to a
    // dBFS reading gives dB SPL, which is why 0 dBFS shows as 124.0 dB SPL.
    page->calibrate();
    auto& levels = ReferenceLevels::instance();
    EXPECT_NEAR (levels.micCalOffset.load(), 124.0f, 1e-3f);
    EXPECT_TRUE (levels.micCalibrated.load());
    EXPECT_EQ (page->statusLine.getText(), u ("마이크를 94.0 dB SPL 기준으로 보정했습니다."));
    EXPECT_EQ (page->calibrationStatus.getText(), u ("보정됨:   오프셋 +124.0 dB      0 dBFS = 124.0 dB SPL"));

    // Each page's own reading: SPL (offset, calibrated), RTA (calibrated,
    // offset) and the sound meter (offset only when calibrated).
    EXPECT_NEAR (main->getSpl()->getCalibrationOffset(), 124.0f, 1e-3f);
    EXPECT_TRUE (main->getSpl()->isCalibrated());
    EXPECT_NEAR (main->getRta()->getCalibrationOffset(), 124.0f, 1e-3f);
    EXPECT_TRUE (main->getRta()->isCalibrated());
    EXPECT_NEAR (main->getSoundMeter()->getCalibrationOffset(), 124.0f, 1e-3f);

    // The readout adds the SPL once calibrated.
    page->timerCallback();
    // -30 + 124 gives back the calibrator's 94.0 dB SPL. RMS and peak agree because the fed signal
    // is constant.
    EXPECT_TRUE (page->inputReadout.getText().startsWith (u ("입력: -30.0 dBFS    피크 -30.0 dBFS    =  94.0 dB SPL")))
        << page->inputReadout.getText();

    // A new shell hands the stored calibration to the pages at start-up.
    {
        // The first shell is still alive here and both share the ReferenceLevels singleton.
        // Nothing calibrates on the second one, so its values can only come from its own start-up.
        auto second = std::make_unique<MainComponent>();
        EXPECT_NEAR (second->getRta()->getCalibrationOffset(), 124.0f, 1e-3f);
        EXPECT_TRUE (second->getSpl()->isCalibrated());
    }

    // "기본값으로" sends (0, false).
    page->restoreDefaults();
    EXPECT_FALSE (main->getSpl()->isCalibrated());
    EXPECT_EQ (main->getSpl()->getCalibrationOffset(), 0.0f);
    EXPECT_FALSE (main->getRta()->isCalibrated());
    EXPECT_EQ (main->getSoundMeter()->getCalibrationOffset(), 0.0f);
    EXPECT_EQ (page->calibrationStatus.getText(), u ("보정 안 됨 -- SPL 값이 dBFS 원값으로 표시됩니다."));
    EXPECT_EQ (page->statusLine.getText(), u ("기본값으로 되돌렸습니다."));

    // Leaving the page turns the monitor off and unregisters the meter.
    main->showPanel ("device");
    // Navigation alone has to stop the audio, as the test makes no stop call. The RMS going back
    // to -120 shows that the old -30 dBFS reading isn't left behind.
    EXPECT_FALSE (page->isAudioActive());
    EXPECT_EQ (page->inputRmsDb.load(), -120.0f);
}

// Checks both reasons for refusing a calibration, too little input and an offset out of range, on
// each side of its limit. A refusal must leave the stored values alone and announce nothing.
TEST_F (ReferenceLevelTest, CalibrationIsRefusedOutsideItsLimits)
{
    AudioEngine engine;
    ASSERT_TRUE (FakeAudioDeviceType::openIn (engine.deviceManager));   // the page starts only on a device
    ReferenceLevelPanel page (engine);
    // Records each callback in order, so the test can tell one announcement from none or from
    // several.
    std::vector<std::pair<float, bool>> announced;
    page.onCalibrationChanged = [&] (float o, bool c) { announced.push_back ({ o, c }); };
    auto& levels = ReferenceLevels::instance();

    // Neither monitor nor reference: nothing happens.
    page.inputRmsDb = -30.0f;
    page.calibrate();
    EXPECT_EQ (page.statusLine.getText(), u ("보정 전에 마이크 모니터를 켜세요."));
    EXPECT_FALSE (levels.micCalibrated.load());

    // With only the reference running it works; -80.0 is still enough.
    page.startReference();
    ASSERT_TRUE (page.isAudioActive());
    struct Case { float calibrator, rms; bool accepted; const char* status; };
    // In the first row the offset would be 94 + 80.1 = 174.1 dB, well in range, so only the quiet
    // input can cause the refusal. The last row gives 130 + 70 = 200 dB and is accepted, so the
    // upper limit itself is allowed.
    const Case cases[] = {
        { 94.0f, -80.1f, false, "입력이 너무 작아 보정할 수 없습니다 -- 마이크와 게인을 확인하세요." },
        { 94.0f, -80.0f, true, "마이크를 94.0 dB SPL 기준으로 보정했습니다." },
        // 130 − (−75) = 205 dB would be clamped to 200 at the next start.
        { 130.0f, -75.0f, false, "보정값이 허용 범위(-60 ~ 200 dB) 밖입니다 -- 입력 게인과 기준기 음압을 확인하세요." },
        { 130.0f, -70.0f, true, "마이크를 130.0 dB SPL 기준으로 보정했습니다." },
    };
    for (const auto& c : cases)
    {
        // 1.5 is a marker that none of the accepted rows can produce (they give 174 and 200).
        // Finding it again after a refusal proves the offset wasn't written.
        levels.micCalOffset = 1.5f;
        levels.micCalibrated = false;
        announced.clear();
        // The synchronous notification runs the slider's handler before calibrate is called, so
        // the new calibrator level is already in force.
        page.calibratorSlider.setValue (c.calibrator, juce::sendNotificationSync);
        page.inputRmsDb = c.rms;
        page.calibrate();
        EXPECT_EQ (page.statusLine.getText(), u (c.status)) << c.rms;
        EXPECT_EQ (levels.micCalibrated.load(), c.accepted) << c.rms;
        EXPECT_EQ (levels.micCalOffset.load(), c.accepted ? c.calibrator - c.rms : 1.5f) << c.rms;
        // One announcement per accepted calibration. It also shows that moving the calibrator
        // slider announces nothing by itself, since the list was cleared before the move.
        EXPECT_EQ (announced.size(), c.accepted ? 1u : 0u) << c.rms;
    }

    page.clearCalibration();
    ASSERT_EQ (announced.back(), std::make_pair (0.0f, false));
    EXPECT_EQ (page.statusLine.getText(), u ("마이크 보정을 지웠습니다 -- 다시 dBFS 원값으로 표시됩니다."));
    page.stopActivity();
}

// Walks the two kinds of advice, input gain against the input target and head unit volume against
// the target SPL, then checks that clipping takes priority over the level advice.
TEST_F (ReferenceLevelTest, AdviceOnInputGainAndVolume)
{
    AudioEngine engine;
    ASSERT_TRUE (FakeAudioDeviceType::openIn (engine.deviceManager));   // the page starts only on a device
    ReferenceLevelPanel page (engine);
    auto& levels = ReferenceLevels::instance();

    page.timerCallback();
    EXPECT_EQ (page.inputReadout.getText(), u ("입력: -- dBFS   (모니터 꺼짐)"));
    // Nothing has played yet: the status says the reference is off, not that it stopped.
    EXPECT_EQ (page.referenceStatus.getText(),
               u ("기준 신호가 꺼져 있습니다 -- '기준 신호 재생'을 누르면 핑크노이즈가 나갑니다."));

    page.toggleMonitor();
    EXPECT_EQ (page.monitorButton.getButtonText(), u ("마이크 모니터 중지"));
    page.inputTargetSlider.setValue (-18.0, juce::sendNotificationSync);

    struct Input { float rms; const char* advice; };
    // With the target at -18 dBFS the accepted band reaches 1.5 dB either way, ends included:
    // -19.5 and -16.5 both match. Outside it the advice is the full distance to the target, so -20
    // asks for 2.0 dB more and -12 for 6.0 dB less. At -80.5 the input counts as missing and no
    // gain figure is given.
    const Input inputs[] = {
        { -19.5f, "입력 레벨이 목표에 맞습니다." },
        { -16.5f, "입력 레벨이 목표에 맞습니다." },
        { -20.0f, "목표 입력 레벨이 되도록 입력 게인을 2.0 dB 올리세요." },
        { -12.0f, "목표 입력 레벨이 되도록 입력 게인을 6.0 dB 낮추세요." },
        { -80.5f, "쓸 수 있는 입력 신호가 없습니다 -- 마이크, 케이블, 팬텀 전원을 확인하세요." },
    };
    for (const auto& c : inputs)
    {
        page.inputRmsDb = c.rms;
        // Called by hand so that the labels are refreshed from the new level at once, without
        // waiting for a timer tick.
        page.timerCallback();
        EXPECT_EQ (page.inputAdvice.getText(), u (c.advice)) << c.rms;
    }

    // Uncalibrated reference.
    page.startReference();
    page.timerCallback();
    EXPECT_EQ (page.referenceStatus.getText(),
               u ("핑크노이즈 재생 중: -20.0 dBFS.\n마이크가 보정되지 않았습니다 -- 목표 SPL과 비교하려면 오른쪽에서 보정하세요."));

    // Calibrated with offset 100, target 85 dB SPL.
    levels.micCalOffset = 100.0f;
    levels.micCalibrated = true;
    page.targetSplSlider.setValue (85.0, juce::sendNotificationSync);
    struct Spl { float rms; const char* status; };
    // Measured SPL is RMS plus 100. -16.0 gives 84.0, exactly 1 dB under the target and still
    // accepted; -16.1 gives 83.9 and asks for 1.1 dB more; -13.0 gives 87.0 and asks for 2.0 dB
    // less.
    const Spl spls[] = {
        { -16.0f, "재생 레벨 -20.0 dBFS   ->   측정 84.0 dB SPL\n목표에 맞습니다 -- 지금 헤드유닛 볼륨 위치를 기록해 두세요." },
        { -16.1f, "재생 레벨 -20.0 dBFS   ->   측정 83.9 dB SPL\n헤드유닛 볼륨을 1.1 dB 올리세요." },
        { -13.0f, "재생 레벨 -20.0 dBFS   ->   측정 87.0 dB SPL\n헤드유닛 볼륨을 2.0 dB 낮추세요." },
    };
    for (const auto& c : spls)
    {
        page.inputRmsDb = c.rms;
        page.timerCallback();
        EXPECT_EQ (page.referenceStatus.getText(), u (c.status)) << c.rms;
    }

    // A clipped input wins over the level advice and turns the readout red.
    page.inputRmsDb = -18.0f;
    page.inputClipped = true;
    page.timerCallback();
    EXPECT_EQ (page.inputAdvice.getText(), u ("입력이 클리핑됩니다 -- 인터페이스 입력 게인을 낮추고 모니터를 다시 켜세요."));
    EXPECT_TRUE (page.inputReadout.getText().endsWith (u ("    클리핑")));
    EXPECT_EQ (page.inputReadout.findColour (juce::Label::textColourId).getARGB(), 0xffff5d6c);
    page.stopActivity();
    // Stopping resets the clip flag. The reference has played by now, so the status says it was
    // stopped, unlike the text for a page that has not played yet.
    EXPECT_FALSE (page.inputClipped.load());
    page.timerCallback();
    EXPECT_EQ (page.referenceStatus.getText(), u ("기준 신호를 멈췄습니다."));
}

// Traces the held peak block by block: set by a loud sample, lowered in steps of 0.5 dB, held at
// the current block's peak, and finally held at -120 dB.
TEST_F (ReferenceLevelTest, HeldPeakFallsToTheBlockPeakAndStopsAtTheFloor)
{
    AudioEngine engine;
    ASSERT_TRUE (FakeAudioDeviceType::openIn (engine.deviceManager));   // the page starts only on a device
    ReferenceLevelPanel page (engine);
    page.toggleMonitor();
    Feeder feed (page);

    // One sample of 0.999 marks clipping.
    feed.blocks (1, 0.0f, 100, 0.999f);
    EXPECT_TRUE (page.inputClipped.load());
    // About -0.009 dB. The small constant keeps the logarithm finite for a zero peak and is added
    // here so that the expected value is formed from the same kind of sum.
    const float top = 20.0f * std::log10 (0.999f + 1e-10f);
    EXPECT_NEAR (page.inputPeakDb.load(), top, 1e-4f);

    // Quieter blocks: 0.5 dB per block, but never below the block's own peak.
    feed.blocks (1, 0.5f);
    EXPECT_NEAR (page.inputPeakDb.load(), top - 0.5f, 1e-4f);
    // Forty steps could take the peak down by 20 dB, but it stops at 20·log10(0.5), about -6.02
    // dB, the peak of these blocks.
    feed.blocks (40, 0.5f);
    EXPECT_NEAR (page.inputPeakDb.load(), -6.0206f, 1e-3f);

    // Silence: the peak falls to the meter's floor and stays there.
    feed.blocks (400, 0.0f);
    EXPECT_EQ (page.inputPeakDb.load(), -120.0f);
    EXPECT_TRUE (page.inputClipped.load());   // until the callback goes
    page.timerCallback();
    EXPECT_NE (page.inputReadout.getText().indexOf (u ("피크 -120.0 dBFS")), -1) << page.inputReadout.getText();
}

// Checks that the reference bypasses EQ and crossover while it plays, that its gain follows the
// slider, and that the calibrator presets and slider stay in step.
TEST_F (ReferenceLevelTest, ReferencePlaysFlatAtTheSliderLevel)
{
    AudioEngine engine;
    ASSERT_TRUE (FakeAudioDeviceType::openIn (engine.deviceManager));   // the page starts only on a device
    // Both start switched on, so that the test can see them go off with the reference and come
    // back when it stops.
    engine.eqEnabled = true;
    engine.crossoverEnabled = true;
    auto& levels = ReferenceLevels::instance();
    levels.outputRefDBFS = -50.0f;   // the settings file accepts it; the slider stops at -40

    ReferenceLevelPanel page (engine);
    // The slider clamps its display to -40, but building the page must not write that clamped
    // value over the stored -50.
    EXPECT_EQ (page.outputRefSlider.getValue(), -40.0);
    EXPECT_EQ (levels.outputRefDBFS.load(), -50.0f);

    page.toggleReference();
    EXPECT_TRUE (page.isRunning());
    EXPECT_TRUE (engine.outputEnabled.load());
    EXPECT_EQ (engine.mode.load(), 1);
    EXPECT_FALSE (engine.eqEnabled.load());
    EXPECT_FALSE (engine.crossoverEnabled.load());
    // The gain in dB is the wanted level minus the noise's own RMS level, so the output lands on
    // the slider's value. It is -40 and not the stored -50 that counts here.
    EXPECT_NEAR (20.0 * std::log10 (engine.gain.load()), -40.0 - pinkNoiseRms(), 1e-4);
    EXPECT_EQ (page.referenceButton.getButtonText(), u ("중지"));

    // Moving the slider stores the level and follows it while playing.
    page.outputRefSlider.setValue (-26.0, juce::sendNotificationSync);
    EXPECT_EQ (levels.outputRefDBFS.load(), -26.0f);
    EXPECT_NEAR (20.0 * std::log10 (engine.gain.load()), -26.0 - pinkNoiseRms(), 1e-4);

    page.toggleReference();
    EXPECT_FALSE (engine.outputEnabled.load());
    EXPECT_TRUE (engine.eqEnabled.load());
    EXPECT_TRUE (engine.crossoverEnabled.load());
    EXPECT_FALSE (page.referenceButton.getToggleState());
    EXPECT_FALSE (page.isAudioActive());

    // Asks for a gain of -100.5 dB. The result is exactly zero instead of the tiny factor of about
    // 0.0000094 that the plain formula would give.
    EXPECT_EQ (ReferenceLevelPanel::referenceGain (pinkNoiseRms() - 100.5f), 0.0f);

    // Calibrator presets follow the level and set it.
    struct Preset { double level; int id; };
    // The order matters: the level starts at its default of 94, and a JUCE slider sends no change
    // for a value it already has. Going through 114 and 100 first makes each step a real change.
    for (auto c : { Preset { 114.0, 2 }, Preset { 100.0, 3 }, Preset { 94.0, 1 } })
    {
        page.calibratorSlider.setValue (c.level, juce::sendNotificationSync);
        EXPECT_EQ (page.calibratorPresetBox.getSelectedId(), c.id) << c.level;
        EXPECT_EQ (levels.micRefSPL.load(), (float) c.level);
    }
    page.calibratorPresetBox.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (page.calibratorSlider.getValue(), 114.0);
    // Entry 3 carries no level of its own. It was shown for 100 above, yet choosing it leaves the
    // slider at 114.
    page.calibratorPresetBox.setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (page.calibratorSlider.getValue(), 114.0);
}

// Checks the layout as a pure function of size, on both sides of the 868 px switch, and then the
// limit of the headroom warning.
TEST_F (ReferenceLevelTest, LayoutStacksBelow868AndWarnsAboveMinus12)
{
    struct Case { int width; bool stacked; };
    for (auto c : { Case { 867, true }, Case { 868, false }, Case { 1296, false } })
    {
        const auto l = ReferenceLevelPanel::computeLayout (c.width, 682);
        EXPECT_EQ (l.micCard.getY() > l.outputCard.getBottom(), c.stacked) << c.width;
        EXPECT_EQ (l.micCard.getX() > l.outputCard.getRight(), ! c.stacked) << c.width;
        EXPECT_EQ (l.header, juce::Rectangle<int> (4, 4, c.width - 8, 46));
        // The bar is 34 px high and starts 38 px above the page's end, which leaves the same 4 px
        // margin as at the sides: 644 + 34 = 678 of 682.
        EXPECT_EQ (l.bottomBar, juce::Rectangle<int> (4, 682 - 38, c.width - 8, 34));
    }

    // A page far too small still lays out without negative sizes.
    const auto tiny = ReferenceLevelPanel::computeLayout (20, 30);
    EXPECT_GE (tiny.micCard.getHeight(), 0);

    AudioEngine engine;
    ReferenceLevelPanel page (engine);
    // The warning needs a level strictly above -12, so -12 itself stays quiet and -11.5 triggers
    // it. No audio device is opened here; the sliders work without one.
    page.outputRefSlider.setValue (-12.0, juce::sendNotificationSync);
    EXPECT_FALSE (page.showsHeadroomWarning());
    page.outputRefSlider.setValue (-11.5, juce::sendNotificationSync);
    EXPECT_TRUE (page.showsHeadroomWarning());
}

// Loads one good file, then checks that a missing, an oversized and an unparsable file each report
// their reason and leave the loaded curve and its description as they were.
TEST_F (ReferenceLevelTest, CalibrationFileLoadsAndBadFilesKeepTheCurve)
{
    AudioEngine engine;
    ReferenceLevelPanel page (engine);
    EXPECT_FALSE (page.removeButton.isEnabled());
    EXPECT_EQ (page.fileInfo.getText(), u ("없음 -- 마이크 자체의 주파수 특성이 측정값에 그대로 섞입니다."));

    // Used only for a unique path, which is then turned into a directory. It is deleted
    // recursively at the end, because a plain delete fails on a directory that still has files in
    // it.
    juce::TemporaryFile tempDir;
    auto dir = tempDir.getFile();
    dir.createDirectory();
    auto good = dir.getChildFile ("umik.txt");
    good.replaceWithText ("\"Sens Factor =-1.2345dB, SERNO: 7000001\"\n20 -1.0\n1000 0.0\n20000 2.5\n");
    auto text = dir.getChildFile ("notes.txt");
    text.replaceWithText ("this is not a calibration\n");
    auto big = dir.getChildFile ("big.txt");
    {
        // Five writes of 1 MiB make a 5 MiB file. The inner scope closes the stream, so the data
        // is on disk before the file is loaded.
        juce::FileOutputStream out (big);
        juce::MemoryBlock block (1 << 20, true);
        for (int i = 0; i < 5; ++i)
            out.write (block.getData(), block.getSize());
    }

    page.loadCalibrationFile (good);
    EXPECT_EQ (page.statusLine.getText(), u ("마이크 보정 파일을 적용했습니다: umik.txt"));
    EXPECT_TRUE (page.removeButton.isEnabled());
    const auto loadedInfo = page.fileInfo.getText();
    EXPECT_TRUE (loadedInfo.startsWith ("umik.txt   ")) << loadedInfo;
    // The sensitivity is shown with three decimals and -1.2345 lies halfway between two of them,
    // so either rounding is accepted.
    EXPECT_TRUE (loadedInfo.endsWith (u ("  ·  감도 -1.234 dB")) || loadedInfo.endsWith (u ("  ·  감도 -1.235 dB")))
        << loadedInfo;

    for (auto bad : { dir.getChildFile ("missing.txt"), big, text })
    {
        juce::String expected;
        // A separate instance supplies the loader's own error text for each file without touching
        // the singleton, whose curve must survive. The page has to show that text unchanged.
        MicCalibration probe;
        EXPECT_FALSE (probe.loadFile (bad, expected));
        page.loadCalibrationFile (bad);
        EXPECT_EQ (page.statusLine.getText(), expected) << bad.getFileName();
        EXPECT_EQ (page.fileInfo.getText(), loadedInfo);
        EXPECT_TRUE (MicCalibration::instance().isLoaded());
    }

    // A cancelled dialog (no path) changes nothing.
    page.loadCalibrationFile (juce::File());
    EXPECT_EQ (page.fileInfo.getText(), loadedInfo);

    page.removeCalibrationFile();
    EXPECT_FALSE (page.removeButton.isEnabled());
    EXPECT_FALSE (MicCalibration::instance().isLoaded());
    EXPECT_EQ (page.statusLine.getText(),
               u ("마이크 보정 파일을 해제했습니다 -- 이제 마이크 자체의 응답 오차가 측정에 그대로 남습니다."));
    dir.deleteRecursively();
}

// On a disk that takes no write every change still applies for this run; the
// status line says once per change that it was not saved, and the next
// change that can be saved stores the values the page holds.
TEST_F (ReferenceLevelTest, ChangesThatCannotBeSavedAreKeptAndSaidSo)
{
    AudioEngine engine;
    ASSERT_TRUE (FakeAudioDeviceType::openIn (engine.deviceManager));   // the page starts only on a device
    ReferenceLevelPanel page (engine);
    auto& levels = ReferenceLevels::instance();
    const auto notSaved = u ("설정을 저장하지 못했습니다 -- 바뀐 값은 이번 실행 동안만 유지됩니다.");
    const auto settings = levels.file->getFile();
    // Snapshot of the settings file. After each failed save it must still read exactly like this,
    // so a partial write would show up as well.
    const auto before = settings.loadFileAsString();

    juce::TemporaryFile calibrationFile (".txt");
    ASSERT_TRUE (calibrationFile.getFile().replaceWithText ("20 -1.0\n1000 0.0\n20000 2.5\n"));

    // A calibration is refused unless the monitor or the reference runs, and the calibration case
    // below needs to be accepted.
    page.startReference();
    page.inputRmsDb = -30.0f;
    struct Case { const char* what; std::function<void()> change; std::function<bool()> kept; };
    // The order of the rows is part of the test. The calibrator goes to 114 before the
    // calibration, which gives 114 + 30 = 144; the file is loaded before it is removed, and
    // defaults come last. Each slider gets a value it doesn't hold yet, as otherwise no change
    // would be sent.
    const std::vector<Case> cases {
        { "output reference", [&] { page.outputRefSlider.setValue (-25.0, juce::sendNotificationSync); },
          [&] { return levels.outputRefDBFS.load() == -25.0f; } },
        { "target level", [&] { page.targetSplSlider.setValue (90.0, juce::sendNotificationSync); },
          [&] { return levels.targetSPL.load() == 90.0f; } },
        { "calibrator level", [&] { page.calibratorSlider.setValue (114.0, juce::sendNotificationSync); },
          [&] { return levels.micRefSPL.load() == 114.0f; } },
        { "input target", [&] { page.inputTargetSlider.setValue (-20.0, juce::sendNotificationSync); },
          [&] { return levels.inputTargetDBFS.load() == -20.0f; } },
        { "calibration", [&] { page.calibrate(); },
          [&] { return levels.micCalibrated.load() && levels.micCalOffset.load() == 144.0f; } },
        { "calibration file", [&] { page.loadCalibrationFile (calibrationFile.getFile()); },
          [&] { return MicCalibration::instance().isLoaded(); } },
        { "calibration file removed", [&] { page.removeCalibrationFile(); },
          [&] { return ! MicCalibration::instance().isLoaded(); } },
        { "cleared calibration", [&] { page.clearCalibration(); },
          [&] { return ! levels.micCalibrated.load(); } },
        { "defaults", [&] { page.restoreDefaults(); },
          [&] { return levels.outputRefDBFS.load() == -20.0f && levels.micRefSPL.load() == 94.0f; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Cleared first, so that the message found below must come from this change and not from
        // the one before.
        page.statusLine.setText ({}, juce::dontSendNotification);
        {
            // The limit lasts only for this inner scope. The checks after it, including reading
            // the settings back, run without it.
            FileSizeLimit full (64);
            c.change();
        }
        EXPECT_EQ (page.statusLine.getText(), notSaved);
        EXPECT_TRUE (c.kept());
        EXPECT_EQ (settings.loadFileAsString(), before);
    }
    page.stopActivity();

    // With room again the next change stores everything the page holds.
    page.targetSplSlider.setValue (88.0, juce::sendNotificationSync);
    EXPECT_NE (page.statusLine.getText(), notSaved);
    // A fresh instance reads the file itself, so the comparison doesn't rest on values the
    // singleton still holds in memory.
    ReferenceLevels reread (Platform::openSettings (ReferenceLevels::settingsName));
    EXPECT_EQ (reread.targetSPL.load(), 88.0f);
    EXPECT_EQ (reread.outputRefDBFS.load(), -20.0f);
}

// A stored calibration file that cannot be read at start (a drive not
// mounted, a named pipe in its place) is kept: the settings file is not
// touched, the status bar and the page name it, this run measures without a
// curve, and the next start that finds the file loads it. "제거" forgets it.
TEST_F (ReferenceLevelTest, StartUpKeepsAndNamesAStoredCalibrationFileItCannotRead)
{
    auto& levels = ReferenceLevels::instance();
    const auto drive = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("drive");
    const auto settings = Platform::settingsFolder().getChildFile (juce::String (ReferenceLevels::settingsName) + ".settings");

    // Both rounds follow the same path: store the name, start with the file unreadable, check that
    // nothing was rewritten, then put a real file there and start again.
    for (const bool pipe : { false, true })
    {
        SCOPED_TRACE (pipe ? "named pipe" : "missing");
        const auto file = drive.getChildFile (pipe ? "pipe/UMIK 7103946.txt" : "unmounted/UMIK 7103946.txt");
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        std::unique_ptr<NamedPipe> fifo;
        if (pipe)
        {
            fifo = std::make_unique<NamedPipe> (file);
            ASSERT_TRUE (fifo->made);
        }
        ASSERT_TRUE (levels.setMicCalPath (file.getFullPathName()));
        // Taken after the path is stored, so that comparing it later covers only what the start-up
        // and shutdown of the shell did.
        const auto stored = settings.loadFileAsString();

        {
            MainComponent main;
            EXPECT_FALSE (MicCalibration::instance().isLoaded());
            // The session must name no calibration file, because the measurement runs without a
            // curve even though a path is still stored.
            EXPECT_EQ (main.assembleSession (false).micCalFile, "");
            EXPECT_EQ (main.getStatusBar()->getNoticeText(), u ("마이크 보정 파일을 읽을 수 없습니다: ") + file.getFullPathName());
            auto* page = main.getReferenceLevel();
            EXPECT_EQ (page->statusLine.getText(),
                       u ("저장된 마이크 보정 파일을 읽을 수 없습니다: ")
                           + (pipe ? u ("일반 파일이 아니어서 읽을 수 없습니다 (이름 있는 파이프): ") + file.getFullPathName() + "."
                                   : u ("파일을 찾을 수 없습니다."))
                           + u (" 이번 실행은 보정 없이 측정하고, 다음 실행 때 다시 읽습니다."));
            EXPECT_EQ (page->fileInfo.getText(), u ("읽을 수 없음 -- ") + file.getFullPathName() + u ("  (보정 없이 측정 중)"));
            // The button stays usable although no curve is loaded, since it is also the way to
            // forget the stored path.
            EXPECT_TRUE (page->removeButton.isEnabled());
        }
        EXPECT_EQ (levels.getMicCalPath(), file.getFullPathName());
        EXPECT_EQ (settings.loadFileAsString(), stored);

        // The drive is back: the next start loads the file and says nothing.
        fifo.reset();
        ASSERT_TRUE (file.replaceWithText ("20 1\n20000 -2\n"));
        MainComponent main;
        EXPECT_TRUE (MicCalibration::instance().isLoaded());
        EXPECT_EQ (main.getStatusBar()->getNoticeText(), "");
        auto* page = main.getReferenceLevel();
        EXPECT_EQ (page->statusLine.getText(), u ("값은 자동 저장되고 다음 실행 때 복원됩니다."));
        EXPECT_TRUE (page->fileInfo.getText().startsWith ("UMIK 7103946.txt   20Hz")) << page->fileInfo.getText();
        ASSERT_TRUE (file.deleteFile());
        // The curve lives in the singleton and would outlast this shell. The next round expects to
        // start with none loaded.
        MicCalibration::instance().clear();
    }

    // Unread at start, then removed on the page: forgotten.
    const auto gone = drive.getChildFile ("gone.txt");
    ASSERT_TRUE (levels.setMicCalPath (gone.getFullPathName()));
    MainComponent main;
    auto* page = main.getReferenceLevel();
    // triggerClick only posts a message in JUCE, so the click has no effect until the message loop
    // has been pumped.
    page->removeButton.triggerClick();
    UiTest::pump (20);
    EXPECT_EQ (levels.getMicCalPath(), "");
    EXPECT_FALSE (page->removeButton.isEnabled());
    EXPECT_EQ (page->fileInfo.getText(), u ("없음 -- 마이크 자체의 주파수 특성이 측정값에 그대로 섞입니다."));
}

TEST_F (ReferenceLevelTest, RendersSideBySideAndStacked)
{
    AudioEngine engine;
    ASSERT_TRUE (FakeAudioDeviceType::openIn (engine.deviceManager));   // the page starts only on a device
    ReferenceLevelPanel page (engine);
    // A font without Korean glyphs would make the pictures meaningless even if the colour checks
    // passed.
    EXPECT_TRUE (Fonts::canDraw (page.inputReadout.getFont(), 0xc785));   // 입

    // What each picture must show: both cards filled, side by side from 868 px
    // and stacked below, each with its title; the meter's target mark, and its
    // level bar (green for a level 0.635 up the scale, from the meter's left
    // end to that fraction) only while the monitor runs; the headroom warning
    // in the output card's subtitle row only above -12 dBFS.
    auto check = [&page] (const juce::Image& image, bool monitoring)
    {
        const auto layout = ReferenceLevelPanel::computeLayout (page.getWidth(), page.getHeight());
        if (page.getWidth() >= 868)
            EXPECT_EQ (layout.outputCard.getY(), layout.micCard.getY());
        else
            EXPECT_LE (layout.outputCard.getBottom(), layout.micCard.getY());
        for (auto card : { layout.outputCard, layout.micCard })
        {
            EXPECT_TRUE (ChartTest::near (image.getPixelAt (card.getCentreX(), card.getY() + 40), juce::Colour (0xff0d1925), 4))
                << card.toString();
            const auto title = juce::Rectangle<int> (card.getX() + 14, card.getY() + 8, card.getWidth() - 28, 18);
            EXPECT_FALSE (ChartTest::boundsOf (image, juce::Colour (0xffecf1f6), title, 40).isEmpty()) << card.toString();
        }

        const auto meter = page.meterBounds;
        EXPECT_TRUE (layout.micCard.contains (meter));
        EXPECT_FALSE (ChartTest::boundsOf (image, juce::Colour (0xffffb547), meter, 30).isEmpty()) << "target mark";
        const auto bar = ChartTest::boundsOf (image, juce::Colour (0xff3ddc97), meter, 30);
        if (monitoring)
        {
            // The meter runs from -60 dBFS at its left end to 0 dBFS at its right end, so -21.8
            // dBFS lies at 38.2 / 60, about 0.636.
            const float q = (page.inputRmsDb.load() + 60.0f) / 60.0f;
            ASSERT_NEAR (q, 0.635f, 0.01f);
            EXPECT_NEAR (bar.getX(), meter.getX() + 2, 2);
            // The bar is drawn inside a 2 px border on each side. With a meter 400 px wide it
            // would end near 2 + 396 · 0.636, about 253 px from the left edge.
            EXPECT_NEAR (bar.getRight(), meter.getX() + 2 + (int) ((float) (meter.getWidth() - 4) * q), 3);
        }
        else
        {
            EXPECT_TRUE (bar.isEmpty()) << bar.toString();
        }

        // Only the right half of the subtitle row is searched. The check below works both ways:
        // the warning colour must be there when the page reports a warning and absent when it
        // doesn't.
        const auto subtitleRow = juce::Rectangle<int> (layout.outputCard.getCentreX(), layout.outputCard.getY() + 26,
                                                       layout.outputCard.getWidth() / 2 - 14, 14);
        EXPECT_EQ (! ChartTest::boundsOf (image, juce::Colour (0xffff9f43), subtitleRow, 40).isEmpty(),
                   page.showsHeadroomWarning());
    };

    // One width on each side of the 868 px switch, so both arrangements are drawn. The output
    // level is still at its default of -20, so no warning is expected in these pictures.
    for (int width : { 1296, 860 })
    {
        page.setBounds (0, 0, width, 682);
        page.timerCallback();
        const auto image = page.createComponentSnapshot (page.getLocalBounds(), true, 1.0f);
        writePng (image, "reflevel_" + juce::String (width) + "_off.png");
        check (image, false);
    }

    page.outputRefSlider.setValue (-10.0, juce::sendNotificationSync);
    ASSERT_TRUE (page.showsHeadroomWarning());
    page.toggleMonitor();
    Feeder feed (page);
    // One sample of 0.3 among 511 of 0.08 raises the RMS only to about 0.081, or -21.8 dBFS, while
    // the peak goes to about -10.5 dBFS. That keeps peak and level clearly apart in the picture.
    feed.blocks (50, 0.08f, 10, 0.3f);
    page.timerCallback();
    for (int width : { 1296, 860 })
    {
        page.setBounds (0, 0, width, 682);
        const auto image = page.createComponentSnapshot (page.getLocalBounds(), true, 1.0f);
        writePng (image, "reflevel_" + juce::String (width) + "_on.png");
        check (image, true);
    }
    page.stopActivity();
}
