/*
 * Sets, clears and shows the two parts of the microphone calibration: the level offset kept in
 * levels and the response curve kept in MicCalibration. Changes to the offset made here end in
 * saveCalibration(), which saves, refreshes the status and informs onCalibrationChanged; changes
 * to the curve end in refreshCalibrationFile(), which shows what MicCalibration then holds. A save
 * that fails undoes nothing: the new values stay in use and the user is told.
 */
#include "pages/prepare/ReferenceLevelPanel.h"

#include "core/MicCalibration.h"
#include "core/ReferenceLevels.h"
#include "core/Utf8.h"
#include "widgets/VYRLookAndFeel.h"

#include <cmath>

// The reference level page's microphone calibration: the dBFS-to-SPL offset
// from a calibrator reading, and the microphone's frequency-response file.

namespace
{
// The calibration offset ReferenceLevels keeps; anything outside it would be
// clamped silently at the next start.
constexpr float minOffsetDb = -60.0f;
constexpr float maxOffsetDb = 200.0f;
} // namespace

void ReferenceLevelPanel::calibrate()
{
    // Without a running monitor, inputRmsDb holds no live level to calibrate from.
    if (! isAudioActive())
    {
        statusLine.setText (utf8 ("보정 전에 마이크 모니터를 켜세요."), juce::dontSendNotification);
        return;
    }

    const float r = inputRmsDb.load();
    if (r < -80.0f)
    {
        statusLine.setText (utf8 ("입력이 너무 작아 보정할 수 없습니다 -- 마이크와 게인을 확인하세요."),
                            juce::dontSendNotification);
        return;
    }

    const float calibrator = (float) calibratorSlider.getValue();
    // The offset is what must be added to a dBFS level to get SPL: a calibrator at 94 dB read as
    // -26 dBFS gives 120, so 0 dBFS equals 120 dB SPL.
    const float offset = calibrator - r;
    // The finite test is needed because a NaN level passes both range comparisons, and the check
    // for a weak input as well.
    if (! std::isfinite (offset) || offset < minOffsetDb || offset > maxOffsetDb)
    {
        statusLine.setText (utf8 ("보정값이 허용 범위(-60 ~ 200 dB) 밖입니다 -- 입력 게인과 기준기 음압을 확인하세요."),
                            juce::dontSendNotification);
        return;
    }

    // Reached only after all checks, so a refused attempt leaves the earlier calibration as it
    // was.
    levels->micCalOffset = offset;
    levels->micCalibrated = true;
    saveCalibration (utf8 ("마이크를 ") + juce::String (calibrator, 1) + utf8 (" dB SPL 기준으로 보정했습니다."));
}

void ReferenceLevelPanel::clearCalibration()
{
    levels->micCalOffset = 0.0f;
    levels->micCalibrated = false;
    saveCalibration (utf8 ("마이크 보정을 지웠습니다 -- 다시 dBFS 원값으로 표시됩니다."));
}

void ReferenceLevelPanel::saveCalibration (const juce::String& doneText)
{
    const bool saved = levels->save();
    refreshCalibrationStatus();
    // Listeners are informed even when saving failed, because the new values are already in use
    // for this run.
    notifyCalibrationChanged();
    statusLine.setText (doneText, juce::dontSendNotification);
    if (! saved)
        showSettingsNotSaved();
}

void ReferenceLevelPanel::notifyCalibrationChanged()
{
    // Calling an empty std::function would throw.
    if (onCalibrationChanged)
        onCalibrationChanged (levels->micCalOffset.load(), levels->micCalibrated.load());
}

void ReferenceLevelPanel::refreshCalibrationStatus()
{
    if (levels->micCalibrated.load())
    {
        const float offset = levels->micCalOffset.load();
        const auto t = juce::String (offset, 1);
        // Only a positive offset needs a sign added: 120 becomes "+120.0", while a negative number
        // brings its own minus.
        const auto s = offset > 0.0f ? "+" + t : t;
        calibrationStatus.setText (utf8 ("보정됨:   오프셋 ") + s + utf8 (" dB      0 dBFS = ") + t + utf8 (" dB SPL"),
                                   juce::dontSendNotification);
        calibrationStatus.setColour (juce::Label::textColourId, juce::Colour (VYRLookAndFeel::switchOn));
    }
    else
    {
        calibrationStatus.setText (utf8 ("보정 안 됨 -- SPL 값이 dBFS 원값으로 표시됩니다."), juce::dontSendNotification);
        calibrationStatus.setColour (juce::Label::textColourId, juce::Colour (VYRLookAndFeel::mutedText));
    }
}

//==============================================================================
void ReferenceLevelPanel::chooseCalibrationFile()
{
    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    const auto start = documents.isDirectory() ? documents : juce::File();

    // Kept in a member because launchAsync returns at once and the chooser must live until the
    // dialog is closed. The callback holds a safe pointer, as the panel may be gone by then.
    fileChooser = std::make_unique<juce::FileChooser> (utf8 ("마이크 보정 파일 선택 (UMIK-1 등)"), start,
                                                       "*.txt;*.cal;*.frd;*.csv");
    juce::Component::SafePointer<ReferenceLevelPanel> safe (this);
    fileChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                              [safe] (const juce::FileChooser& chooser)
                              {
                                  if (safe != nullptr)
                                      safe->loadCalibrationFile (chooser);
                              });
}

void ReferenceLevelPanel::loadCalibrationFile (const juce::FileChooser& chooser)
{
    // A cancelled dialog gives an empty File, which the overload below ignores, so the status line
    // keeps its text.
    loadCalibrationFile (chooser.getResult());
}

void ReferenceLevelPanel::loadCalibrationFile (const juce::File& file)
{
    if (file.getFullPathName().isEmpty())
        return;

    juce::String error;
    if (MicCalibration::instance().loadFile (file, error))
    {
        statusLine.setText (utf8 ("마이크 보정 파일을 적용했습니다: ") + file.getFileName(), juce::dontSendNotification);
        if (! levels->lastSaveSucceeded())
            showSettingsNotSaved();   // the curve is used, but the next start will not reload it
    }
    else
        statusLine.setText (error, juce::dontSendNotification);

    // Done after a failure too, because the row shows what MicCalibration holds now and not the
    // file just tried.
    refreshCalibrationFile();
}

void ReferenceLevelPanel::removeCalibrationFile()
{
    MicCalibration::instance().clear();
    refreshCalibrationFile();
    statusLine.setText (utf8 ("마이크 보정 파일을 해제했습니다 -- 이제 마이크 자체의 응답 오차가 측정에 그대로 남습니다."),
                        juce::dontSendNotification);
    // Reads the outcome of the latest save and starts none itself, so it has to come after
    // clear(). The warning follows the status text so that it is not overwritten.
    if (! levels->lastSaveSucceeded())
        showSettingsNotSaved();
}

void ReferenceLevelPanel::showStoredCalibrationUnread (const juce::String& reason)
{
    statusLine.setText (utf8 ("저장된 마이크 보정 파일을 읽을 수 없습니다: ") + reason
                            + utf8 (" 이번 실행은 보정 없이 측정하고, 다음 실행 때 다시 읽습니다."),
                        juce::dontSendNotification);
}

void ReferenceLevelPanel::refreshCalibrationFile()
{
    auto& cal = MicCalibration::instance();
    const bool loaded = cal.isLoaded();
    // Matters only while no curve is loaded; a loaded one takes precedence in the display.
    const auto unread = cal.getUnreadStoredPath();
    if (loaded)
    {
        auto text = cal.getFileName() + "   " + cal.getSummary();
        if (cal.hasSensitivity())
            text << utf8 ("  ·  감도 ") << juce::String (cal.getSensitivity(), 3) << " dB";
        fileInfo.setText (text, juce::dontSendNotification);
        fileInfo.setColour (juce::Label::textColourId, juce::Colour (VYRLookAndFeel::switchOn));
    }
    else if (unread.isNotEmpty())
    {
        // Kept for the next start; "제거" forgets it.
        fileInfo.setText (utf8 ("읽을 수 없음 -- ") + unread + utf8 ("  (보정 없이 측정 중)"), juce::dontSendNotification);
        fileInfo.setColour (juce::Label::textColourId, juce::Colour (VYRLookAndFeel::caution));
    }
    else
    {
        fileInfo.setText (utf8 ("없음 -- 마이크 자체의 주파수 특성이 측정값에 그대로 섞입니다."), juce::dontSendNotification);
        fileInfo.setColour (juce::Label::textColourId, juce::Colour (VYRLookAndFeel::mutedText));
    }
    // Stays enabled for a path that could not be read, so that the user can drop it without first
    // loading another file.
    removeButton.setEnabled (loaded || unread.isNotEmpty());
}
