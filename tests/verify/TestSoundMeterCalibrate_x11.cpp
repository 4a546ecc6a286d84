// "보정..." on the sound meter page refuses silence with a message box (a
// real window, so it runs under Xvfb) and leaves the offsets alone; a
// measurement input that cannot be saved is said in a box too.
#include <gtest/gtest.h>

#include "core/AudioEngine.h"
#include "core/ReferenceLevels.h"
#include "pages/verify/SoundMeterPanel.h"
#include "tests/support/FakeAudioDevice.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/UiTestSupport.h"
#include "widgets/VYRLookAndFeel.h"

namespace
{
juce::String u (const char* s) { return juce::String::fromUTF8 (s); }

juce::AlertWindow* currentAlert()
{
    return dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
}

void dismissAlert()
{
    if (auto* alert = currentAlert())
        alert->exitModalState (0);
    UiTest::pumpUntil ([] { return currentAlert() == nullptr; }, 2000);
}
} // namespace

TEST (SoundMeterCalibrate, RefusesSilence)
{
    VYRLookAndFeel lnf;
    juce::LookAndFeel::setDefaultLookAndFeel (&lnf);
    {
        AudioEngine engine;
        SoundMeterPanel page (engine);
        page.setCalibration (12.5f, true);

        // No input block since the start.
        EXPECT_FALSE (page.calibrate());
        ASSERT_TRUE (UiTest::pumpUntil ([] { return currentAlert() != nullptr; }, 2000));
        EXPECT_EQ (currentAlert()->getName(), u ("보정할 수 없습니다 — 마이크 입력 신호가 없습니다."));
        dismissAlert();
        EXPECT_EQ (page.getCalibrationOffset(), 12.5f);
        EXPECT_EQ (page.magnitudeField.getText(), "12.50dB");

        // Input blocks that stay below −80 dBFS.
        FakeAudioDevice device (48000.0, 512);
        page.audioDeviceAboutToStart (&device);
        std::vector<float> in (512, 1.0e-5f), out (512);
        float* outs[] = { out.data() };
        const float* ins[] = { in.data() };
        for (int i = 0; i < 20; ++i)
            page.audioDeviceIOCallbackWithContext (ins, 1, outs, 1, 512, {});
        EXPECT_FALSE (page.calibrate());
        ASSERT_TRUE (UiTest::pumpUntil ([] { return currentAlert() != nullptr; }, 2000));
        dismissAlert();
        EXPECT_EQ (page.getCalibrationOffset(), 12.5f);
        EXPECT_EQ (page.getMagnitudeOffset(), 12.5f);

        // A real signal calibrates without a box.
        page.weightingBox.setSelectedId (1, juce::sendNotificationSync);
        std::fill (in.begin(), in.end(), 0.1f);
        for (int i = 0; i < 20; ++i)
            page.audioDeviceIOCallbackWithContext (ins, 1, outs, 1, 512, {});
        EXPECT_TRUE (page.calibrate());
        EXPECT_NEAR (page.getCalibrationOffset(), 114.0f, 0.01f);
        UiTest::pump (100);
        EXPECT_EQ (currentAlert(), nullptr);
    }
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

// The measurement input is the microphone channel of every page and is kept
// with the reference levels; when that write fails the channel is still used
// for this run and one box per failed change says it will not last.
TEST (SoundMeterInput, AChannelThatCannotBeSavedIsSaidSo)
{
    VYRLookAndFeel lnf;
    juce::LookAndFeel::setDefaultLookAndFeel (&lnf);
    {
        auto& levels = ReferenceLevels::instance();
        levels.micInputChannel = 1;
        ASSERT_TRUE (levels.save());

        AudioEngine engine;
        SoundMeterPanel page (engine);
        ASSERT_EQ (page.measurementInputBox.getSelectedId(), 1);   // no device: one input
        {
            FileSizeLimit full (64);
            page.measurementInputBox.onChange();
        }
        ASSERT_TRUE (UiTest::pumpUntil ([] { return currentAlert() != nullptr; }, 2000));
        EXPECT_EQ (currentAlert()->getName(), u ("설정을 저장하지 못했습니다 -- 바뀐 값은 이번 실행 동안만 유지됩니다."));
        dismissAlert();
        EXPECT_EQ (engine.micInputChannel.load(), 0);
        EXPECT_EQ (levels.micInputChannel.load(), 0);

        // Saved this time: no box.
        page.measurementInputBox.onChange();
        UiTest::pump (100);
        EXPECT_EQ (currentAlert(), nullptr);
    }
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}
