/*
 * Stores what the user sets on the page in the shared level settings and runs the audio that the
 * readouts depend on. A slider change goes through its handler into levels and is saved at once.
 * Reference and monitor are two separate switches on one audio callback: each start or stop first
 * sets its own running state and then calls updateAudioState(), which keeps the callback on while
 * at least one of them is on. The callback passes RMS, peak and the clip flag to the timer and the
 * painting through atomics.
 */
#include "pages/prepare/ReferenceLevelPanel.h"

#include "core/AudioEngine.h"
#include "core/EngineFilters.h"
#include "core/ReferenceLevels.h"
#include "core/Utf8.h"
#include "widgets/NumberEntry.h"
#include "widgets/VYRLookAndFeel.h"

#include <algorithm>
#include <cmath>

// The page's controls, its values and their saving, the reference signal,
// the microphone monitor and the audio callback. The calibration is in
// ReferenceLevelCalibration.cpp, the readouts, layout and painting in
// ReferenceLevelDisplay.cpp.

namespace
{
// Shown when the page opens and again when a save works after one that failed.
const char* const autoSaveNote = "값은 자동 저장되고 다음 실행 때 복원됩니다.";

void styleText (juce::Label& label, juce::uint32 colour, float height,
                juce::Justification just = juce::Justification::topLeft)
{
    label.setColour (juce::Label::textColourId, juce::Colour (colour));
    label.setFont (juce::Font (height));
    label.setJustificationType (just);
    label.setMinimumHorizontalScale (1.0f);   // long texts wrap instead of being squeezed
}

// Takes the raw literal and converts it with utf8() itself, so callers pass Korean text without
// wrapping it.
void styleHeading (juce::Label& label, const char* text)
{
    label.setText (utf8 (text), juce::dontSendNotification);
    label.setFont (juce::Font (11.5f, juce::Font::bold));
    label.setColour (juce::Label::textColourId, juce::Colour (VYRLookAndFeel::secondaryText));
}

// Must run before the slider gets its value: setValue() clamps to the current range, and a new
// JUCE slider runs from 0 to 10, so -20 would become 0. Values snap to steps of 0.5.
void styleSlider (juce::Slider& s, double lo, double hi, const char* suffix)
{
    s.setSliderStyle (juce::Slider::LinearHorizontal);
    s.setTextBoxStyle (juce::Slider::TextBoxRight, false, 84, 22);
    s.setRange (lo, hi, 0.5);
    s.setTextValueSuffix (suffix);
    NumberEntry::guardTextBox (s);
    s.setColour (juce::Slider::textBoxTextColourId, juce::Colour (VYRLookAndFeel::mainText));
    s.setColour (juce::Slider::textBoxBackgroundColourId, juce::Colour (VYRLookAndFeel::controlFace));
    s.setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (VYRLookAndFeel::outline));
    s.setColour (juce::Slider::textBoxHighlightColourId, juce::Colour (0x661592c8));
}

void styleFlatButton (juce::TextButton& b, juce::uint32 face, juce::uint32 text)
{
    b.setColour (juce::TextButton::buttonColourId, juce::Colour (face));
    b.setColour (juce::TextButton::textColourOffId, juce::Colour (text));
    b.setColour (juce::TextButton::textColourOnId, juce::Colour (text));
}

// Returns the item ids that the constructor gives calibratorPresetBox; 3 stands for a level typed
// by hand. The small tolerance allows for float rounding and is far below the slider's 0.5 step,
// so 94 gives 1 and 94.5 gives 3.
int presetFor (float level)
{
    if (std::abs (level - 94.0f) < 0.01f)
        return 1;
    if (std::abs (level - 114.0f) < 0.01f)
        return 2;
    return 3;
}
} // namespace

ReferenceLevelPanel::ReferenceLevelPanel (AudioEngine& e)
    : engine (e), levels (&ReferenceLevels::instance()),
      referenceRun (referenceButton, utf8 ("기준 신호 재생"), utf8 ("중지"),
                    [this] { startReference(); }, [this] { stopReference(); }),
      referenceNoise (e),
      monitorRun (monitorButton, utf8 ("마이크 모니터 시작"), utf8 ("마이크 모니터 중지"),
                  [this] { startMonitor(); },
                  [this] { monitorRun.setRunning (false); updateAudioState(); }),
      callback (e.deviceManager, *this)
{
    // Controls with a stored value get it without a notification and before their handler is
    // attached, so opening the page does not write the settings back.
    intro.setText (utf8 ("앱이 차량 앰프/DSP로 보내는 출력 레벨과, 마이크 입력 레벨이 절대 dB SPL로 얼마인지를 정합니다.\n"
                         "절대 음압을 보여주는 모든 화면(목표 대비 점수, RTA, 응답 분석)이 여기서 정한 마이크 기준을 씁니다."),
                   juce::dontSendNotification);
    styleText (intro, VYRLookAndFeel::secondaryText, 11.5f);
    addAndMakeVisible (intro);

    styleHeading (outputHeading, "출력 기준 레벨   (테스트 신호, dBFS RMS)");
    addAndMakeVisible (outputHeading);
    styleHeading (targetHeading, "청취 위치 목표 SPL   (dB SPL)");
    addAndMakeVisible (targetHeading);

    styleSlider (outputRefSlider, -40.0, -6.0, " dBFS");
    outputRefSlider.setValue (levels->outputRefDBFS.load(), juce::dontSendNotification);
    outputRefSlider.onValueChange = [this] { setOutputReference(); };
    addAndMakeVisible (outputRefSlider);

    styleSlider (targetSplSlider, 50.0, 110.0, " dB");
    targetSplSlider.setValue (levels->targetSPL.load(), juce::dontSendNotification);
    targetSplSlider.onValueChange = [this] { setTargetSpl(); };
    addAndMakeVisible (targetSplSlider);

    addAndMakeVisible (referenceButton);

    styleText (referenceStatus, VYRLookAndFeel::accent, 12.0f);
    addAndMakeVisible (referenceStatus);

    usage.setText (utf8 ("사용법: 기준 신호를 재생한 뒤, 측정 SPL이 위 목표와 같아질 때까지 헤드유닛/DSP 마스터 볼륨을 올리세요. "
                         "그 볼륨 위치를 기록해 두세요 -- 이후 모든 측정의 출발점입니다."),
                   juce::dontSendNotification);
    styleText (usage, VYRLookAndFeel::mutedText, 11.0f);
    addAndMakeVisible (usage);

    addAndMakeVisible (monitorButton);

    inputReadout.setText (utf8 ("입력: -- dBFS"), juce::dontSendNotification);
    inputReadout.setColour (juce::Label::textColourId, juce::Colour (VYRLookAndFeel::mutedText));
    inputReadout.setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), 12.0f, juce::Font::bold));
    addAndMakeVisible (inputReadout);

    styleHeading (calibratorHeading, "기준기 음압   (dB SPL)");
    addAndMakeVisible (calibratorHeading);

    calibratorPresetBox.addItem (utf8 ("94 dB SPL  (캘리브레이터, 1 kHz)"), 1);
    calibratorPresetBox.addItem (utf8 ("114 dB SPL  (캘리브레이터, 1 kHz)"), 2);
    calibratorPresetBox.addItem (utf8 ("직접 입력"), 3);
    calibratorPresetBox.setSelectedId (presetFor (levels->micRefSPL.load()), juce::dontSendNotification);
    calibratorPresetBox.onChange = [this] { selectCalibratorPreset(); };
    addAndMakeVisible (calibratorPresetBox);

    styleSlider (calibratorSlider, 50.0, 130.0, " dB");
    calibratorSlider.setValue (levels->micRefSPL.load(), juce::dontSendNotification);
    calibratorSlider.onValueChange = [this] { setCalibratorLevel(); };
    addAndMakeVisible (calibratorSlider);

    calibrateButton.setButtonText (utf8 ("마이크 보정"));
    styleFlatButton (calibrateButton, VYRLookAndFeel::accent, 0xffffffff);
    calibrateButton.onClick = [this] { calibrate(); };
    addAndMakeVisible (calibrateButton);

    clearButton.setButtonText (utf8 ("지우기"));
    styleFlatButton (clearButton, VYRLookAndFeel::controlFace, VYRLookAndFeel::secondaryText);
    clearButton.onClick = [this] { clearCalibration(); };
    addAndMakeVisible (clearButton);

    styleText (calibrationStatus, VYRLookAndFeel::mutedText, 11.5f);
    addAndMakeVisible (calibrationStatus);

    styleHeading (fileHeading, "마이크 보정 파일   (주파수 응답)");
    addAndMakeVisible (fileHeading);

    loadButton.setButtonText (utf8 ("보정 파일 불러오기..."));
    styleFlatButton (loadButton, VYRLookAndFeel::controlFace, VYRLookAndFeel::mainText);
    loadButton.onClick = [this] { chooseCalibrationFile(); };
    addAndMakeVisible (loadButton);

    removeButton.setButtonText (utf8 ("제거"));
    styleFlatButton (removeButton, VYRLookAndFeel::controlFace, VYRLookAndFeel::secondaryText);
    removeButton.onClick = [this] { removeCalibrationFile(); };
    addAndMakeVisible (removeButton);

    styleText (fileInfo, VYRLookAndFeel::mutedText, 11.5f, juce::Justification::centredLeft);
    addAndMakeVisible (fileInfo);

    styleHeading (inputTargetHeading, "목표 입력 레벨   (마이크 녹음 레벨, dBFS RMS)");
    addAndMakeVisible (inputTargetHeading);

    styleSlider (inputTargetSlider, -40.0, -3.0, " dBFS");
    inputTargetSlider.setValue (levels->inputTargetDBFS.load(), juce::dontSendNotification);
    inputTargetSlider.onValueChange = [this] { setInputTarget(); };
    addAndMakeVisible (inputTargetSlider);

    styleText (inputAdvice, VYRLookAndFeel::mutedText, 11.0f);
    addAndMakeVisible (inputAdvice);

    defaultsButton.setButtonText (utf8 ("기본값으로"));
    styleFlatButton (defaultsButton, VYRLookAndFeel::controlFace, VYRLookAndFeel::secondaryText);
    defaultsButton.onClick = [this] { restoreDefaults(); };
    addAndMakeVisible (defaultsButton);

    statusLine.setText (utf8 (autoSaveNote), juce::dontSendNotification);
    styleText (statusLine, VYRLookAndFeel::mutedText, 11.0f, juce::Justification::centredLeft);
    addAndMakeVisible (statusLine);

    refreshCalibrationFile();
    refreshCalibrationStatus();
    // Called once by hand so that the labels have their texts before the first tick, 250 ms later.
    timerCallback();
    startTimer (250);
}

ReferenceLevelPanel::~ReferenceLevelPanel()
{
    // Has to come before stopTimer(): when audio was active, updateAudioState() restarts the timer
    // at its idle rate, and the other order would leave it running during destruction.
    stopActivity();
    stopTimer();
}

//==============================================================================
float ReferenceLevelPanel::referenceGain (float levelDbfs)
{
    // Used both for starting the noise and for changing it while it plays, so a given slider value
    // sounds equally loud either way.
    return pinkNoiseGain (levelDbfs);
}

void ReferenceLevelPanel::setOutputReference()
{
    const auto value = (float) outputRefSlider.getValue();
    levels->outputRefDBFS = value;
    // A playing reference follows the slider at once. Otherwise nothing needs changing, because
    // startReference() reads the slider itself.
    if (isRunning())
        engine.gain.exchange (referenceGain (value));
    saveLevels();
    // The headroom warning is decided in paint(), and while audio is off the timer does not
    // repaint.
    repaint();
}

// No repaint is needed: the status text that compares against this target is rewritten on the next
// timer tick.
void ReferenceLevelPanel::setTargetSpl()
{
    levels->targetSPL = (float) targetSplSlider.getValue();
    saveLevels();
}

// Only moves the slider; the synchronous notification lets setCalibratorLevel() store and save the
// value. Going from 94 to the second preset stores 114, and presetFor() then returns the id
// already selected. Item 3 leaves the slider where it is.
void ReferenceLevelPanel::selectCalibratorPreset()
{
    const int id = calibratorPresetBox.getSelectedId();
    if (id == 1)
        calibratorSlider.setValue (94.0, juce::sendNotificationSync);
    else if (id == 2)
        calibratorSlider.setValue (114.0, juce::sendNotificationSync);
}

void ReferenceLevelPanel::setCalibratorLevel()
{
    const auto value = (float) calibratorSlider.getValue();
    levels->micRefSPL = value;
    // Keeps the box in step when the slider is moved directly: from 94 to 94.5 it changes to item
    // 3. It is set without a notification so that it does not call selectCalibratorPreset() in
    // return.
    const int id = presetFor (value);
    if (id != calibratorPresetBox.getSelectedId())
        calibratorPresetBox.setSelectedId (id, juce::dontSendNotification);
    saveLevels();
}

void ReferenceLevelPanel::setInputTarget()
{
    levels->inputTargetDBFS = (float) inputTargetSlider.getValue();
    saveLevels();
    // The target is drawn as a mark on the meter, which the timer does not repaint while audio is
    // off.
    repaint();
}

//==============================================================================
void ReferenceLevelPanel::toggleReference()
{
    referenceRun.toggle();
}

void ReferenceLevelPanel::startReference()
{
    if (isRunning())
        return;

    // Without a device nothing would play while the page said it does.
    if (! deviceNotice.deviceReady() || ! referenceNoise.start (referenceGain ((float) outputRefSlider.getValue())))
    {
        // A notice already on the page is kept; the general text is used only when there is none.
        if (! deviceNotice.isShown())
            deviceNotice.show (engine.missingDeviceText());
        referenceRun.setRunning (false);
        return;
    }
    referenceHasPlayed = true;
    referenceRun.setRunning (true);
    // Reads isRunning(), so it has to follow setRunning().
    updateAudioState();
}

void ReferenceLevelPanel::stopReference()
{
    if (! isRunning())
        return;

    referenceNoise.stop();
    referenceRun.setRunning (false);
    // With the monitor still on this changes nothing, and the input levels go on being measured.
    updateAudioState();
}

void ReferenceLevelPanel::startMonitor()
{
    // Without a usable microphone the switch is put back and the audio callback is left as it was.
    if (! deviceNotice.micReady())
    {
        monitorRun.setRunning (false);
        return;
    }
    monitorRun.setRunning (true);
    updateAudioState();
}

void ReferenceLevelPanel::toggleMonitor()
{
    monitorRun.toggle();
}

// Safe to call in any state, since each step does nothing when its part is already off. The last
// call is needed although stopReference() makes one too: that one comes while the monitor still
// counts as running, and it is skipped altogether when no reference was playing.
void ReferenceLevelPanel::stopActivity()
{
    stopReference();
    if (isMonitorRunning())
        monitorRun.setRunning (false);
    updateAudioState();
}

bool ReferenceLevelPanel::deviceInterrupted (const juce::String& reason)
{
    return stopForDevice (isRunning() || isMonitorRunning(), deviceNotice, reason);
}

void ReferenceLevelPanel::updateAudioState()
{
    const bool want = isMonitorRunning() || isRunning();
    // Only a change between silent and active goes further. Starting the monitor while the
    // reference plays leaves the callback, the watchdog, the held peak and the clip flag
    // untouched.
    if (want == isAudioActive())
        return;

    callback.set (want);
    if (want)
    {
        // Starts the wait for audio blocks that timerCallback() checks; the faster timer, about 15
        // ticks a second, keeps the meter moving smoothly.
        inputWatchdog.armStream();
        startTimer (66);
    }
    else
    {
        // These resets follow callback.set(); done before it, a late block could write an old
        // level back. -120 is below the -80 dBFS silence limit and the meter's -60 dBFS end, so it
        // reads as no signal. The clip flag is released here, once both reference and monitor are
        // off.
        inputMeter.clear();
        inputRmsDb = -120.0f;
        inputPeakDb = -120.0f;
        inputClipped = false;
        startTimer (250);
    }

    repaint();
}

//==============================================================================
void ReferenceLevelPanel::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    // JUCE calls this before the device delivers its first block, so the meter is prepared by the
    // time process() runs.
    inputMeter.prepare (device);
}

// Runs on the audio thread, so it must not block or touch components. Results go out through
// atomics, which timerCallback() and paint() pick up on the message thread.
void ReferenceLevelPanel::audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs,
                                                            float* const* outputs, int numOutputs,
                                                            int numSamples, const juce::AudioIODeviceCallbackContext&)
{
    // Any block counts: the reference plays on a device without an input too.
    inputWatchdog.blockArrived();
    const float* mic = inputMeter.process (engine.micInput (inputs, numInputs), outputs, numOutputs, numSamples);
    // Without microphone data the stored levels stay as they are, but the watchdog has already
    // been told about the block.
    if (mic == nullptr)
        return;

    inputRmsDb.store (inputMeter.getLevelDb());

    // The larger magnitude of the lowest and highest sample is the block's peak: -0.5 and 0.3 give
    // 0.5, about -6 dBFS. From 0.999, roughly -0.01 dBFS, the block counts as clipped, and the
    // flag is only ever set here, not cleared.
    const auto range = juce::FloatVectorOperations::findMinAndMax (mic, numSamples);
    const float p = std::max (std::abs (range.getStart()), std::abs (range.getEnd()));
    if (p >= 0.999f)
        inputClipped.store (true);

    // The held peak follows a louder block at once and falls 0.5 dB per
    // block otherwise, never below the meter's floor.
    const float pDb = 20.0f * std::log10 (p + 1e-10f);
    // The tiny term in pDb avoids the logarithm of zero; pure silence gives -200 dB and the floor
    // of -120 wins. After a peak of -3, a block at -12 stores -3.5. The fall depends on the block
    // size: 480 samples at 48 kHz are 100 blocks a second, so 50 dB a second.
    const float held = std::max (-120.0f, inputPeakDb.load() - 0.5f);
    inputPeakDb.store (std::max (pDb, held));
}

//==============================================================================
void ReferenceLevelPanel::restoreDefaults()
{
    levels->resetToDefaults();
    // The levels are already reset, so the sliders are only brought into line without a
    // notification. These numbers have to match what resetToDefaults() sets, or the page would
    // show values other than the stored ones.
    outputRefSlider.setValue (-20.0, juce::dontSendNotification);
    targetSplSlider.setValue (85.0, juce::dontSendNotification);
    // The exception: its notification lets setCalibratorLevel() move the preset box along with the
    // slider.
    calibratorSlider.setValue (94.0, juce::sendNotificationSync);
    inputTargetSlider.setValue (-18.0, juce::dontSendNotification);

    saveCalibration (utf8 ("기본값으로 되돌렸습니다."));
    repaint();
}

void ReferenceLevelPanel::saveLevels()
{
    // A later save that works stores the earlier changes too: the warning
    // then gives way to the usual note.
    if (! levels->save())
        showSettingsNotSaved();
    else if (statusLine.getText() == utf8 (ReferenceLevels::notSavedText))
        statusLine.setText (utf8 (autoSaveNote), juce::dontSendNotification);
}

void ReferenceLevelPanel::showSettingsNotSaved()
{
    // saveLevels() looks for exactly this text later, so both have to use the same constant.
    statusLine.setText (utf8 (ReferenceLevels::notSavedText), juce::dontSendNotification);
}
