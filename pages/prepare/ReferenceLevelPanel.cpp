#include "pages/prepare/ReferenceLevelPanel.h"

#include "core/AudioEngine.h"
#include "core/EngineFilters.h"
#include "core/MicCalibration.h"
#include "core/ReferenceLevels.h"
#include "widgets/NumberEntry.h"

#include <algorithm>
#include <cmath>

namespace
{
juce::String u (const char* s) { return juce::String::fromUTF8 (s); }

const char* const autoSaveNote = "값은 자동 저장되고 다음 실행 때 복원됩니다.";

constexpr juce::uint32 pageColour = 0xff07101a;
constexpr juce::uint32 cardColour = 0xff0d1925;
constexpr juce::uint32 outlineColour = 0x99253a4f;
constexpr juce::uint32 captionColour = 0xffa7b5c4;
constexpr juce::uint32 hintColour = 0xff6f8094;
constexpr juce::uint32 accentColour = 0xff1592c8;
constexpr juce::uint32 textColour = 0xffecf1f6;
constexpr juce::uint32 trackColour = 0xff132231;
constexpr juce::uint32 goodColour = 0xff3ddc97;
constexpr juce::uint32 warnColour = 0xffff9f43;
constexpr juce::uint32 badColour = 0xffff5d6c;

// The calibration offset ReferenceLevels keeps; anything outside it would be
// clamped silently at the next start.
constexpr float minOffsetDb = -60.0f;
constexpr float maxOffsetDb = 200.0f;

juce::String oneDecimal (float v) { return juce::String (v, 1); }

void styleText (juce::Label& label, juce::uint32 colour, float height,
                juce::Justification just = juce::Justification::topLeft)
{
    label.setColour (juce::Label::textColourId, juce::Colour (colour));
    label.setFont (juce::Font (height));
    label.setJustificationType (just);
    label.setMinimumHorizontalScale (1.0f);   // long texts wrap instead of being squeezed
}

void styleHeading (juce::Label& label, const char* text)
{
    label.setText (u (text), juce::dontSendNotification);
    label.setFont (juce::Font (11.5f, juce::Font::bold));
    label.setColour (juce::Label::textColourId, juce::Colour (captionColour));
}

void styleSlider (juce::Slider& s, double lo, double hi, const char* suffix)
{
    s.setSliderStyle (juce::Slider::LinearHorizontal);
    s.setTextBoxStyle (juce::Slider::TextBoxRight, false, 84, 22);
    s.setRange (lo, hi, 0.5);
    s.setTextValueSuffix (suffix);
    NumberEntry::guardTextBox (s);
    s.setColour (juce::Slider::textBoxTextColourId, juce::Colour (textColour));
    s.setColour (juce::Slider::textBoxBackgroundColourId, juce::Colour (trackColour));
    s.setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (0xff253a4f));
    s.setColour (juce::Slider::textBoxHighlightColourId, juce::Colour (0x661592c8));
}

void styleFlatButton (juce::TextButton& b, juce::uint32 face, juce::uint32 text)
{
    b.setColour (juce::TextButton::buttonColourId, juce::Colour (face));
    b.setColour (juce::TextButton::textColourOffId, juce::Colour (text));
    b.setColour (juce::TextButton::textColourOnId, juce::Colour (text));
}

int presetFor (float level)
{
    if (std::abs (level - 94.0f) < 0.01f)
        return 1;
    if (std::abs (level - 114.0f) < 0.01f)
        return 2;
    return 3;
}

// Takes h (clipped to what is left, never negative) off the top of area.
juce::Rectangle<int> take (juce::Rectangle<int>& area, int h)
{
    return area.removeFromTop (std::max (0, std::min (h, area.getHeight())));
}

void gap (juce::Rectangle<int>& area, int h) { take (area, h); }

juce::Rectangle<int> left (juce::Rectangle<int>& row, int w)
{
    return row.removeFromLeft (std::max (0, std::min (w, row.getWidth())));
}
} // namespace

ReferenceLevelPanel::ReferenceLevelPanel (AudioEngine& e)
    : engine (e), levels (&ReferenceLevels::instance()),
      referenceRun (referenceButton, u ("기준 신호 재생"), u ("중지"),
                    [this] { startReference(); }, [this] { stopReference(); }),
      monitorRun (monitorButton, u ("마이크 모니터 시작"), u ("마이크 모니터 중지"),
                  [this] { monitorRun.setRunning (true); updateAudioState(); },
                  [this] { monitorRun.setRunning (false); updateAudioState(); })
{
    intro.setText (u ("앱이 차량 앰프/DSP로 보내는 출력 레벨과, 마이크 입력 레벨이 절대 dB SPL로 얼마인지를 정합니다.\n"
                      "절대 음압을 보여주는 모든 화면(목표 대비 점수, RTA, 응답 분석)이 여기서 정한 마이크 기준을 씁니다."),
                   juce::dontSendNotification);
    styleText (intro, captionColour, 11.5f);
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

    styleText (referenceStatus, accentColour, 12.0f);
    addAndMakeVisible (referenceStatus);

    usage.setText (u ("사용법: 기준 신호를 재생한 뒤, 측정 SPL이 위 목표와 같아질 때까지 헤드유닛/DSP 마스터 볼륨을 올리세요. "
                      "그 볼륨 위치를 기록해 두세요 -- 이후 모든 측정의 출발점입니다."),
                   juce::dontSendNotification);
    styleText (usage, hintColour, 11.0f);
    addAndMakeVisible (usage);

    addAndMakeVisible (monitorButton);

    inputReadout.setText (u ("입력: -- dBFS"), juce::dontSendNotification);
    inputReadout.setColour (juce::Label::textColourId, juce::Colour (hintColour));
    inputReadout.setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), 12.0f, juce::Font::bold));
    addAndMakeVisible (inputReadout);

    styleHeading (calibratorHeading, "기준기 음압   (dB SPL)");
    addAndMakeVisible (calibratorHeading);

    calibratorPresetBox.addItem (u ("94 dB SPL  (캘리브레이터, 1 kHz)"), 1);
    calibratorPresetBox.addItem (u ("114 dB SPL  (캘리브레이터, 1 kHz)"), 2);
    calibratorPresetBox.addItem (u ("직접 입력"), 3);
    calibratorPresetBox.setSelectedId (presetFor (levels->micRefSPL.load()), juce::dontSendNotification);
    calibratorPresetBox.onChange = [this] { selectCalibratorPreset(); };
    addAndMakeVisible (calibratorPresetBox);

    styleSlider (calibratorSlider, 50.0, 130.0, " dB");
    calibratorSlider.setValue (levels->micRefSPL.load(), juce::dontSendNotification);
    calibratorSlider.onValueChange = [this] { setCalibratorLevel(); };
    addAndMakeVisible (calibratorSlider);

    calibrateButton.setButtonText (u ("마이크 보정"));
    styleFlatButton (calibrateButton, accentColour, 0xffffffff);
    calibrateButton.onClick = [this] { calibrate(); };
    addAndMakeVisible (calibrateButton);

    clearButton.setButtonText (u ("지우기"));
    styleFlatButton (clearButton, trackColour, captionColour);
    clearButton.onClick = [this] { clearCalibration(); };
    addAndMakeVisible (clearButton);

    styleText (calibrationStatus, hintColour, 11.5f);
    addAndMakeVisible (calibrationStatus);

    styleHeading (fileHeading, "마이크 보정 파일   (주파수 응답)");
    addAndMakeVisible (fileHeading);

    loadButton.setButtonText (u ("보정 파일 불러오기..."));
    styleFlatButton (loadButton, trackColour, textColour);
    loadButton.onClick = [this] { chooseCalibrationFile(); };
    addAndMakeVisible (loadButton);

    removeButton.setButtonText (u ("제거"));
    styleFlatButton (removeButton, trackColour, captionColour);
    removeButton.onClick = [this] { removeCalibrationFile(); };
    addAndMakeVisible (removeButton);

    styleText (fileInfo, hintColour, 11.5f, juce::Justification::centredLeft);
    addAndMakeVisible (fileInfo);

    styleHeading (inputTargetHeading, "목표 입력 레벨   (마이크 녹음 레벨, dBFS RMS)");
    addAndMakeVisible (inputTargetHeading);

    styleSlider (inputTargetSlider, -40.0, -3.0, " dBFS");
    inputTargetSlider.setValue (levels->inputTargetDBFS.load(), juce::dontSendNotification);
    inputTargetSlider.onValueChange = [this] { setInputTarget(); };
    addAndMakeVisible (inputTargetSlider);

    styleText (inputAdvice, hintColour, 11.0f);
    addAndMakeVisible (inputAdvice);

    defaultsButton.setButtonText (u ("기본값으로"));
    styleFlatButton (defaultsButton, trackColour, captionColour);
    defaultsButton.onClick = [this] { restoreDefaults(); };
    addAndMakeVisible (defaultsButton);

    statusLine.setText (u (autoSaveNote), juce::dontSendNotification);
    styleText (statusLine, hintColour, 11.0f, juce::Justification::centredLeft);
    addAndMakeVisible (statusLine);

    refreshCalibrationFile();
    refreshCalibrationStatus();
    timerCallback();
    startTimer (250);
}

ReferenceLevelPanel::~ReferenceLevelPanel()
{
    stopActivity();
    stopTimer();
}

//==============================================================================
float ReferenceLevelPanel::referenceGain (float levelDbfs)
{
    return pinkNoiseGain (levelDbfs);
}

void ReferenceLevelPanel::setOutputReference()
{
    const auto value = (float) outputRefSlider.getValue();
    levels->outputRefDBFS = value;
    if (isRunning())
        engine.gain.exchange (referenceGain (value));
    saveLevels();
    repaint();
}

void ReferenceLevelPanel::setTargetSpl()
{
    levels->targetSPL = (float) targetSplSlider.getValue();
    saveLevels();
}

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
    const int id = presetFor (value);
    if (id != calibratorPresetBox.getSelectedId())
        calibratorPresetBox.setSelectedId (id, juce::dontSendNotification);
    saveLevels();
}

void ReferenceLevelPanel::setInputTarget()
{
    levels->inputTargetDBFS = (float) inputTargetSlider.getValue();
    saveLevels();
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

    savedEqEnabled = engine.eqEnabled.load();
    savedCrossoverEnabled = engine.crossoverEnabled.load();
    engine.eqEnabled = false;
    engine.crossoverEnabled = false;

    engine.gain.exchange (referenceGain ((float) outputRefSlider.getValue()));
    engine.startOutput (1);

    referenceHasPlayed = true;
    referenceRun.setRunning (true);
    updateAudioState();
}

void ReferenceLevelPanel::stopReference()
{
    if (! isRunning())
        return;

    engine.stopOutput();
    engine.eqEnabled = savedEqEnabled;
    engine.crossoverEnabled = savedCrossoverEnabled;

    referenceRun.setRunning (false);
    updateAudioState();
}

void ReferenceLevelPanel::toggleMonitor()
{
    monitorRun.toggle();
}

void ReferenceLevelPanel::stopActivity()
{
    stopReference();
    if (isMonitorRunning())
        monitorRun.setRunning (false);
    updateAudioState();
}

bool ReferenceLevelPanel::deviceInterrupted (const juce::String& reason)
{
    return stopForDevice (isRunning() || isMonitorRunning(), &statusLine, reason);
}

void ReferenceLevelPanel::updateAudioState()
{
    const bool want = isMonitorRunning() || isRunning();
    if (want == audioActive)
        return;

    if (want)
    {
        engine.deviceManager.addAudioCallback (this);
        audioActive = true;
        startTimer (66);
    }
    else
    {
        engine.deviceManager.removeAudioCallback (this);
        audioActive = false;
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
    sampleRate = device != nullptr ? device->getCurrentSampleRate() : 48000.0;
    inputMeter.prepare ((int) (0.5 * sampleRate));
}

void ReferenceLevelPanel::audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs,
                                                            float* const* outputs, int numOutputs,
                                                            int numSamples, const juce::AudioIODeviceCallbackContext&)
{
    for (int c = 0; c < numOutputs; ++c)
        if (outputs[c] != nullptr)
            juce::FloatVectorOperations::clear (outputs[c], numSamples);

    if (numInputs <= 0 || inputs == nullptr || numSamples <= 0)
        return;

    const int ch = juce::jlimit (0, numInputs - 1, engine.micInputChannel.load());
    const float* mic = inputs[ch];
    if (mic == nullptr || inputMeter.getWindowSize() == 0)
        return;

    inputMeter.push (mic, numSamples);
    inputRmsDb.store (inputMeter.getLevelDb());

    const auto range = juce::FloatVectorOperations::findMinAndMax (mic, numSamples);
    const float p = std::max (std::abs (range.getStart()), std::abs (range.getEnd()));
    if (p >= 0.999f)
        inputClipped.store (true);

    // The held peak follows a louder block at once and falls 0.5 dB per
    // block otherwise, never below the meter's floor.
    const float pDb = 20.0f * std::log10 (p + 1e-10f);
    const float held = std::max (-120.0f, inputPeakDb.load() - 0.5f);
    inputPeakDb.store (std::max (pDb, held));
}

//==============================================================================
void ReferenceLevelPanel::calibrate()
{
    if (! audioActive)
    {
        statusLine.setText (u ("보정 전에 마이크 모니터를 켜세요."), juce::dontSendNotification);
        return;
    }

    const float r = inputRmsDb.load();
    if (r < -80.0f)
    {
        statusLine.setText (u ("입력이 너무 작아 보정할 수 없습니다 -- 마이크와 게인을 확인하세요."),
                            juce::dontSendNotification);
        return;
    }

    const float calibrator = (float) calibratorSlider.getValue();
    const float offset = calibrator - r;
    if (! std::isfinite (offset) || offset < minOffsetDb || offset > maxOffsetDb)
    {
        statusLine.setText (u ("보정값이 허용 범위(-60 ~ 200 dB) 밖입니다 -- 입력 게인과 기준기 음압을 확인하세요."),
                            juce::dontSendNotification);
        return;
    }

    levels->micCalOffset = offset;
    levels->micCalibrated = true;
    const bool saved = levels->save();
    refreshCalibrationStatus();
    notifyCalibrationChanged();
    statusLine.setText (u ("마이크를 ") + oneDecimal (calibrator) + u (" dB SPL 기준으로 보정했습니다."),
                        juce::dontSendNotification);
    if (! saved)
        showSettingsNotSaved();
}

void ReferenceLevelPanel::clearCalibration()
{
    levels->micCalOffset = 0.0f;
    levels->micCalibrated = false;
    const bool saved = levels->save();
    refreshCalibrationStatus();
    notifyCalibrationChanged();
    statusLine.setText (u ("마이크 보정을 지웠습니다 -- 다시 dBFS 원값으로 표시됩니다."), juce::dontSendNotification);
    if (! saved)
        showSettingsNotSaved();
}

void ReferenceLevelPanel::restoreDefaults()
{
    levels->resetToDefaults();
    outputRefSlider.setValue (-20.0, juce::dontSendNotification);
    targetSplSlider.setValue (85.0, juce::dontSendNotification);
    calibratorSlider.setValue (94.0, juce::sendNotificationSync);
    inputTargetSlider.setValue (-18.0, juce::dontSendNotification);

    const bool saved = levels->save();
    refreshCalibrationStatus();
    notifyCalibrationChanged();
    statusLine.setText (u ("기본값으로 되돌렸습니다."), juce::dontSendNotification);
    if (! saved)
        showSettingsNotSaved();
    repaint();
}

void ReferenceLevelPanel::saveLevels()
{
    // A later save that works stores the earlier changes too: the warning
    // then gives way to the usual note.
    if (! levels->save())
        showSettingsNotSaved();
    else if (statusLine.getText() == u (ReferenceLevels::notSavedText))
        statusLine.setText (u (autoSaveNote), juce::dontSendNotification);
}

void ReferenceLevelPanel::showSettingsNotSaved()
{
    statusLine.setText (u (ReferenceLevels::notSavedText), juce::dontSendNotification);
}

void ReferenceLevelPanel::notifyCalibrationChanged()
{
    if (onCalibrationChanged)
        onCalibrationChanged (levels->micCalOffset.load(), levels->micCalibrated.load());
}

void ReferenceLevelPanel::refreshCalibrationStatus()
{
    if (levels->micCalibrated.load())
    {
        const float offset = levels->micCalOffset.load();
        const auto t = oneDecimal (offset);
        const auto s = offset > 0.0f ? "+" + t : t;
        calibrationStatus.setText (u ("보정됨:   오프셋 ") + s + u (" dB      0 dBFS = ") + t + u (" dB SPL"),
                                   juce::dontSendNotification);
        calibrationStatus.setColour (juce::Label::textColourId, juce::Colour (goodColour));
    }
    else
    {
        calibrationStatus.setText (u ("보정 안 됨 -- SPL 값이 dBFS 원값으로 표시됩니다."), juce::dontSendNotification);
        calibrationStatus.setColour (juce::Label::textColourId, juce::Colour (hintColour));
    }
}

//==============================================================================
void ReferenceLevelPanel::timerCallback()
{
    const float r = inputRmsDb.load();
    const float k = inputPeakDb.load();
    const bool clipped = inputClipped.load();
    const bool calibrated = levels->micCalibrated.load();
    const float o = levels->micCalOffset.load();

    if (audioActive)
    {
        auto text = u ("입력: ") + oneDecimal (r) + u (" dBFS    피크 ") + oneDecimal (k) + " dBFS";
        if (calibrated)
            text << "    =  " << oneDecimal (o + r) << " dB SPL";
        if (clipped)
            text << u ("    클리핑");
        inputReadout.setText (text, juce::dontSendNotification);
        inputReadout.setColour (juce::Label::textColourId, juce::Colour (clipped ? badColour : accentColour));
    }
    else
    {
        inputReadout.setText (u ("입력: -- dBFS   (모니터 꺼짐)"), juce::dontSendNotification);
        inputReadout.setColour (juce::Label::textColourId, juce::Colour (hintColour));
    }

    const float t = (float) inputTargetSlider.getValue();
    juce::String advice;
    juce::uint32 adviceColour = hintColour;
    if (! audioActive)
    {
        advice = u ("마이크 모니터를 켜고 기준 신호를 재생한 뒤, 입력 레벨이 위 목표에 닿을 때까지 오디오 인터페이스의 입력 게인을 조절하세요. "
                    "그래야 피크에 여유를 남기면서 작은 소리가 변환기 잡음에 묻히지 않습니다.");
    }
    else if (r < -80.0f)
    {
        advice = u ("쓸 수 있는 입력 신호가 없습니다 -- 마이크, 케이블, 팬텀 전원을 확인하세요.");
        adviceColour = warnColour;
    }
    else if (clipped)
    {
        advice = u ("입력이 클리핑됩니다 -- 인터페이스 입력 게인을 낮추고 모니터를 다시 켜세요.");
        adviceColour = badColour;
    }
    else if (std::abs (t - r) <= 1.5f)
    {
        advice = u ("입력 레벨이 목표에 맞습니다.");
        adviceColour = goodColour;
    }
    else
    {
        advice = u ("목표 입력 레벨이 되도록 입력 게인을 ") + oneDecimal (std::abs (t - r))
               + (t - r > 0.0f ? u (" dB 올리세요.") : u (" dB 낮추세요."));
        adviceColour = warnColour;
    }
    inputAdvice.setText (advice, juce::dontSendNotification);
    inputAdvice.setColour (juce::Label::textColourId, juce::Colour (adviceColour));

    const float x = (float) outputRefSlider.getValue();
    juce::String status;
    juce::uint32 statusColour = hintColour;
    if (isRunning() && calibrated)
    {
        const float s = o + r;
        const float target = (float) targetSplSlider.getValue();
        status = u ("재생 레벨 ") + oneDecimal (x) + u (" dBFS   ->   측정 ") + oneDecimal (s) + u (" dB SPL\n");
        if (r < -80.0f)
        {
            status << u ("마이크에 신호가 없습니다 -- 앰프가 켜져 있고 마이크가 청취 위치에 있는지 확인하세요.");
            statusColour = warnColour;
        }
        else if (std::abs (target - s) <= 1.0f)
        {
            status << u ("목표에 맞습니다 -- 지금 헤드유닛 볼륨 위치를 기록해 두세요.");
            statusColour = goodColour;
        }
        else
        {
            status << u ("헤드유닛 볼륨을 ") << oneDecimal (std::abs (target - s))
                   << (target - s > 0.0f ? u (" dB 올리세요.") : u (" dB 낮추세요."));
            statusColour = accentColour;
        }
    }
    else if (isRunning())
    {
        status = u ("핑크노이즈 재생 중: ") + oneDecimal (x)
               + u (" dBFS.\n마이크가 보정되지 않았습니다 -- 목표 SPL과 비교하려면 오른쪽에서 보정하세요.");
        statusColour = warnColour;
    }
    else if (referenceHasPlayed)
    {
        status = u ("기준 신호를 멈췄습니다.");
    }
    else
    {
        status = u ("기준 신호가 꺼져 있습니다 -- '기준 신호 재생'을 누르면 핑크노이즈가 나갑니다.");
    }
    referenceStatus.setText (status, juce::dontSendNotification);
    referenceStatus.setColour (juce::Label::textColourId, juce::Colour (statusColour));

    if (audioActive)
        repaint();
}

//==============================================================================
void ReferenceLevelPanel::chooseCalibrationFile()
{
    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    const auto start = documents.isDirectory() ? documents : juce::File();

    fileChooser = std::make_unique<juce::FileChooser> (u ("마이크 보정 파일 선택 (UMIK-1 등)"), start,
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
    loadCalibrationFile (chooser.getResult());
}

void ReferenceLevelPanel::loadCalibrationFile (const juce::File& file)
{
    if (file.getFullPathName().isEmpty())
        return;

    juce::String error;
    if (MicCalibration::instance().loadFile (file, error))
    {
        statusLine.setText (u ("마이크 보정 파일을 적용했습니다: ") + file.getFileName(), juce::dontSendNotification);
        if (! levels->lastSaveSucceeded())
            showSettingsNotSaved();   // the curve is used, but the next start will not reload it
    }
    else
        statusLine.setText (error, juce::dontSendNotification);

    refreshCalibrationFile();
}

void ReferenceLevelPanel::removeCalibrationFile()
{
    MicCalibration::instance().clear();
    refreshCalibrationFile();
    statusLine.setText (u ("마이크 보정 파일을 해제했습니다 -- 이제 마이크 자체의 응답 오차가 측정에 그대로 남습니다."),
                        juce::dontSendNotification);
    if (! levels->lastSaveSucceeded())
        showSettingsNotSaved();
}

void ReferenceLevelPanel::refreshCalibrationFile()
{
    auto& cal = MicCalibration::instance();
    const bool loaded = cal.isLoaded();
    if (loaded)
    {
        auto text = cal.getFileName() + "   " + cal.getSummary();
        if (cal.hasSensitivity())
            text << u ("  ·  감도 ") << juce::String (cal.getSensitivity(), 3) << " dB";
        fileInfo.setText (text, juce::dontSendNotification);
        fileInfo.setColour (juce::Label::textColourId, juce::Colour (goodColour));
    }
    else
    {
        fileInfo.setText (u ("없음 -- 마이크 자체의 주파수 특성이 측정값에 그대로 섞입니다."), juce::dontSendNotification);
        fileInfo.setColour (juce::Label::textColourId, juce::Colour (hintColour));
    }
    removeButton.setEnabled (loaded);
}

//==============================================================================
ReferenceLevelPanel::Layout ReferenceLevelPanel::computeLayout (int width, int height)
{
    auto area = juce::Rectangle<int> (0, 0, std::max (0, width), std::max (0, height)).reduced (4);
    Layout l;
    l.header = take (area, 46);
    l.bottomBar = area.removeFromBottom (std::max (0, std::min (34, area.getHeight())));
    gap (area, 4);

    juce::Rectangle<int> first, second;
    if (area.getWidth() < 860)
    {
        first = area.removeFromTop (area.getHeight() / 2);
        second = area;
    }
    else
    {
        first = area.removeFromLeft (area.getWidth() / 2);
        second = area;
    }
    l.outputCard = first.reduced (4);
    l.micCard = second.reduced (4);
    return l;
}

void ReferenceLevelPanel::resized()
{
    const auto l = computeLayout (getWidth(), getHeight());

    intro.setBounds (l.header.reduced (10, 2));

    auto column = [] (juce::Rectangle<int> card)
    {
        auto c = card.reduced (14, 0);
        gap (c, 44);
        c.removeFromBottom (std::max (0, std::min (14, c.getHeight())));
        return c;
    };

    {
        auto c = column (l.outputCard);
        outputHeading.setBounds (take (c, 18));
        outputRefSlider.setBounds (take (c, 28));
        gap (c, 10);
        targetHeading.setBounds (take (c, 18));
        targetSplSlider.setBounds (take (c, 28));
        gap (c, 14);
        auto row = take (c, 34);
        referenceButton.setBounds (left (row, 200));
        gap (c, 10);
        referenceStatus.setBounds (take (c, 46));
        gap (c, 6);
        usage.setBounds (c);
    }

    {
        auto c = column (l.micCard);
        // On a low card the gaps between the rows close up first, so that
        // the last rows keep their height.
        constexpr int rows = 34 + 20 + 18 + 28 + 32 + 22 + 18 + 30 + 18 + 28, gaps = 4 + 12 + 8 + 6 + 12 + 12 + 6;
        const float share = juce::jlimit (0.0f, 1.0f, (float) (c.getHeight() - rows) / (float) gaps);
        auto space = [&c, share] (int g) { gap (c, (int) ((float) g * share)); };
        auto row = take (c, 34);
        monitorButton.setBounds (left (row, 170));
        left (row, 10);
        inputReadout.setBounds (row);
        space (4);
        meterBounds = take (c, 20);
        space (12);
        calibratorHeading.setBounds (take (c, 18));
        row = take (c, 28);
        calibratorPresetBox.setBounds (left (row, std::min (220, c.getWidth() / 2)));
        left (row, 10);
        calibratorSlider.setBounds (row);
        space (8);
        row = take (c, 32);
        calibrateButton.setBounds (left (row, 140));
        left (row, 8);
        clearButton.setBounds (left (row, 80));
        space (6);
        calibrationStatus.setBounds (take (c, 22));
        space (12);
        fileHeading.setBounds (take (c, 18));
        row = take (c, 30);
        loadButton.setBounds (left (row, 140));
        left (row, 8);
        removeButton.setBounds (left (row, 84));
        left (row, 10);
        fileInfo.setBounds (row);
        space (12);
        inputTargetHeading.setBounds (take (c, 18));
        inputTargetSlider.setBounds (take (c, 28));
        space (6);
        inputAdvice.setBounds (c);
    }

    {
        auto bar = l.bottomBar;
        left (bar, 10);
        defaultsButton.setBounds (left (bar, 150).reduced (0, 4));
        left (bar, 12);
        bar.removeFromRight (std::max (0, std::min (10, bar.getWidth())));
        statusLine.setBounds (bar.reduced (0, 2));
    }
}

void ReferenceLevelPanel::paintCard (juce::Graphics& g, juce::Rectangle<int> card, const juce::String& title,
                                     const juce::String& subtitle)
{
    const auto r = card.toFloat();
    g.setColour (juce::Colour (cardColour));
    g.fillRoundedRectangle (r, 16.0f);
    g.setColour (juce::Colour (outlineColour));
    g.drawRoundedRectangle (r.reduced (0.5f), 16.0f, 1.0f);

    const int w = std::max (0, card.getWidth() - 28);
    g.setColour (juce::Colour (textColour));
    g.setFont (juce::Font (13.0f, juce::Font::bold));
    g.drawText (title, card.getX() + 14, card.getY() + 8, w, 18, juce::Justification::centredLeft);
    g.setColour (juce::Colour (hintColour));
    g.setFont (juce::Font (10.5f));
    g.drawText (subtitle, card.getX() + 14, card.getY() + 26, w, 14, juce::Justification::centredLeft);
}

void ReferenceLevelPanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (pageColour));

    const auto l = computeLayout (getWidth(), getHeight());
    paintCard (g, l.outputCard, u ("출력 기준   (차량 앰프 / DSP로)"),
               u ("앱이 재생하는 테스트 신호 레벨과 운전석에서 나와야 할 SPL"));
    paintCard (g, l.micCard, u ("마이크 입력 기준"), u ("마이크 입력 레벨을 절대 dB SPL로 환산하는 값과 게인 목표"));

    const auto m = meterBounds;
    if (m.getWidth() > 0 && m.getHeight() > 0)
    {
        const auto q = [] (float v) { return juce::jlimit (0.0f, 1.0f, (v + 60.0f) / 60.0f); };
        const float x = (float) m.getX(), y = (float) m.getY();
        const float wm = (float) m.getWidth(), hm = (float) m.getHeight();

        g.setColour (juce::Colour (trackColour));
        g.fillRoundedRectangle (m.toFloat(), 8.0f);

        const float r = inputRmsDb.load();
        if (audioActive && r > -60.0f)
        {
            const float f = (r + 60.0f) / 60.0f;
            g.setColour (juce::Colour (f < 0.7f ? goodColour : f < 0.9f ? warnColour : badColour));
            g.fillRoundedRectangle (x + 2.0f, y + 2.0f, std::max (1.0f, (wm - 4.0f) * q (r)), hm - 4.0f, 8.0f);
        }

        const float t = (float) inputTargetSlider.getValue();
        g.setColour (juce::Colour (0xffffb547));
        g.fillRect (x + 1.0f + (wm - 4.0f) * q (t), y, 2.0f, hm);

        const float k = inputPeakDb.load();
        if (audioActive && k > -60.0f)
        {
            g.setColour (juce::Colour (0xccecf1f6));
            g.fillRect (x + 1.0f + (wm - 4.0f) * q (k), y + 2.0f, 2.0f, hm - 4.0f);
        }

        g.setColour (juce::Colour (outlineColour));
        g.drawRoundedRectangle (m.toFloat(), 8.0f, 1.0f);
    }

    if (showsHeadroomWarning())
    {
        const auto& card = l.outputCard;
        g.setColour (juce::Colour (warnColour));
        g.setFont (juce::Font (10.0f, juce::Font::bold));
        g.drawText (u ("피크가 클리핑될 수 있습니다 (핑크노이즈 피크는 RMS보다 약 12 dB 높음)"),
                    card.getX() + 14, card.getY() + 26, std::max (0, card.getWidth() - 28), 14,
                    juce::Justification::centredRight);
    }
}
