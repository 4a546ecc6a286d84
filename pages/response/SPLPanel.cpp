/*
 * Plays noise through the engine, measures it with the microphone and shows the level, a smoothed
 * spectrum, a target curve and a Harman score. start() opens the run by bringing up the noise, the
 * audio callback, the transfer function and a 200 ms timer; stopActivity() takes them down and
 * greys the last readings. The audio callback only captures and sets flags, while timerCallback()
 * collects level, spectrum and the verdict on whether the noise is heard, then hands them to
 * processTick() for correction, smoothing, drawing and scoring. That verdict, kept in playedNoise,
 * decides whether a score, a target fit or a target curve is shown at all.
 */
#include "pages/response/SPLPanel.h"

#include "core/AudioEngine.h"
#include "core/CurveTools.h"
#include "core/HarmanScore.h"
#include "core/MicCalibration.h"
#include "core/OctaveSmoothing.h"
#include "core/PlayedNoiseCheck.h"
#include "core/ResponseLevels.h"
#include "core/TransferFunctionEngine.h"
#include "core/Utf8.h"
#include "widgets/HarmanGaugeComponent.h"
#include "widgets/MicSpectrumChart.h"
#include "widgets/NumberEntry.h"
#include "widgets/SpectrumDisplay.h"
#include "widgets/StoppedReading.h"
#include "widgets/VYRLookAndFeel.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr juce::uint32 warnColour = VYRLookAndFeel::caution;

    void styleLabel (juce::Label& label, juce::uint32 colour)
    {
        label.setColour (juce::Label::textColourId, juce::Colour (colour));
        label.setJustificationType (juce::Justification::centredLeft);
    }

    juce::String oneDecimal (double v) { return juce::String (v, 1); }
}

SPLPanel::SPLPanel (AudioEngine& e)
    : engine (e),
      run (startButton, utf8 ("시작"), utf8 ("중지"), [this] { start(); }, [this] { stopActivity(); }),
      noise (e),
      callback (e.deviceManager, *this)
{
    chart = MicSpectrumChart::make();
    gauge = std::make_unique<HarmanGaugeComponent>();
    addAndMakeVisible (*chart);
    // Added after the chart so that it lies in front of it; resized() places it over the chart's
    // upper right corner.
    addAndMakeVisible (*gauge);

    addAndMakeVisible (startButton);

    volumeSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    volumeSlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    volumeSlider.setRange (5.0, 100.0, 1.0);
    volumeSlider.onValueChange = [this]
    {
        applyVolume();
        // The leading :: is needed: inside the class the plain name means the label member, which
        // hides the free function.
        volumeLabel.setText (::volumeLabel (volumeSlider.getValue()), juce::dontSendNotification);
    };
    volumeSlider.setValue (gainToVolumePercent (0.064), juce::dontSendNotification);
    addAndMakeVisible (volumeSlider);
    styleLabel (volumeLabel, VYRLookAndFeel::secondaryText);
    volumeLabel.setFont (juce::Font (10.5f));
    addAndMakeVisible (volumeLabel);
    // The value above was set without notification, so the handler is called by hand to push the
    // gain to the engine and fill in the label.
    volumeSlider.onValueChange();

    refSplSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    refSplSlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    refSplSlider.setRange (50.0, 130.0, 0.1);
    refSplSlider.setValue (94.0, juce::dontSendNotification);
    refSplSlider.onValueChange = [this]
    {
        refSplLabel.setText (utf8 ("기준 SPL: ") + oneDecimal (refSplSlider.getValue()) + " dBSPL",
                             juce::dontSendNotification);
    };
    addAndMakeVisible (refSplSlider);
    styleLabel (refSplLabel, VYRLookAndFeel::secondaryText);
    refSplSlider.onValueChange();
    NumberEntry::attach (refSplLabel, refSplSlider, 1, nullptr);
    addAndMakeVisible (refSplLabel);

    calibrateButton.setButtonText (utf8 ("보정"));
    calibrateButton.onClick = [this] { calibrate(); };
    addAndMakeVisible (calibrateButton);
    calibrationLabel.setText (utf8 ("보정 안 됨"), juce::dontSendNotification);
    styleLabel (calibrationLabel, VYRLookAndFeel::mutedText);
    addAndMakeVisible (calibrationLabel);

    readoutLabel.setText (utf8 ("마이크: -- dBFS"), juce::dontSendNotification);
    styleLabel (readoutLabel, VYRLookAndFeel::accent);
    addAndMakeVisible (readoutLabel);

    const auto tip = utf8 ("그래프에서 목표 커브가 그려지는 높이만 바꾸는 표시용 값입니다.\n"
                           "Harman 점수는 실측과 목표를 각각의 1kHz에 맞춘 뒤 모양만 비교합니다 —\n"
                           "이 값을 올리거나 내려도 점수는 바뀌지 않습니다.\n"
                           "점수가 낮으면 레벨이 아니라 주파수 밸런스가 다른 것입니다.");
    targetLevelSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    targetLevelSlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    targetLevelSlider.setRange (targetLevelMin, targetLevelMax, 0.1);
    targetLevelSlider.setValue (-10.0, juce::dontSendNotification);
    targetLevelSlider.setTooltip (tip);
    // Runs for a drag and for fitTargetLevel(), and marks the level as chosen so that
    // processTick() no longer fits it by itself. Values set with dontSendNotification bypass this,
    // which is why the label text is also written separately in those places.
    targetLevelSlider.onValueChange = [this]
    {
        targetLevelTouched = true;
        targetLevelLabel.setText (utf8 ("목표 레벨: ") + oneDecimal (targetLevelSlider.getValue()) + " dB",
                                  juce::dontSendNotification);
    };
    addAndMakeVisible (targetLevelSlider);
    targetLevelLabel.setText (utf8 ("목표 레벨: -10.0 dB"), juce::dontSendNotification);
    styleLabel (targetLevelLabel, VYRLookAndFeel::notice);
    addAndMakeVisible (targetLevelLabel);

    fitButton.setButtonText (utf8 ("맞춤"));
    fitButton.setTooltip (tip);
    fitButton.onClick = [this] { fitTargetLevel(); };
    addAndMakeVisible (fitButton);

    smoothingBox.addItem ("1/3 Oct", 1);
    smoothingBox.addItem ("1/6 Oct", 2);
    smoothingBox.addItem ("1/12 Oct", 3);
    smoothingBox.addItem ("1/24 Oct", 4);
    smoothingBox.addItem (utf8 ("끔"), 5);
    smoothingBox.setSelectedId (2, juce::dontSendNotification);
    smoothingBox.onChange = [this] { setSmoothingId (smoothingBox.getSelectedId()); };
    addAndMakeVisible (smoothingBox);

    barsButton.setButtonText (utf8 ("막대"));
    barsButton.onClick = [this]
    {
        chart->barMode = ! chart->barMode;
        chart->repaint();
        barsButton.setToggleState (chart->barMode, juce::dontSendNotification);
    };
    addAndMakeVisible (barsButton);

    transferButton.setButtonText (utf8 ("전달함수"));
    transferButton.onClick = [this] { setTransferMode (! transferMode); };
    addAndMakeVisible (transferButton);

    styleLabel (statusLabel, VYRLookAndFeel::mutedText);
    addAndMakeVisible (statusLabel);
}

SPLPanel::~SPLPanel()
{
    // Ends a run while the members it uses still exist: afterwards neither the device callback nor
    // the timer refers to this panel, and the engine has its averaging setting back.
    stopActivity();
}

// Sets the calibration from outside. With isCal false the given offset is ignored and the stored
// one returns to 0.
void SPLPanel::setCalibration (float offsetDb, bool isCal)
{
    calibrated = isCal;
    if (isCal)
    {
        calOffsetDb = offsetDb;
        calibrationLabel.setText (utf8 ("보정 오프셋: ") + oneDecimal (offsetDb) + utf8 (" dB  (기준 레벨)"),
                                  juce::dontSendNotification);
        calibrationLabel.setColour (juce::Label::textColourId, juce::Colour (VYRLookAndFeel::switchOn));
    }
    else
    {
        calOffsetDb = 0.0f;
        calibrationLabel.setText (utf8 ("보정 안 됨"), juce::dontSendNotification);
        calibrationLabel.setColour (juce::Label::textColourId, juce::Colour (VYRLookAndFeel::mutedText));
    }
    repaint();
}

// Stores the curve as given. The lengths are compared where the curve is used: if they differ, or
// the curve is empty, scoring falls back to defaultTargetDb() and no new target is drawn.
void SPLPanel::setTarget (const std::vector<float>& freqs, const std::vector<float>& dB)
{
    targetFreqs = freqs;
    targetDb = dB;
}

//==============================================================================
void SPLPanel::toggleRunning()
{
    run.toggle();
}

// Brings a run up. The guard matters because a second pass would acquire the transfer function
// twice and save this page's own averaging as the value to restore.
void SPLPanel::start()
{
    if (isRunning())
        return;

    // Without a device the page would say it measures while nothing plays.
    // The noise starts at this page's volume.
    if (! deviceNotice.micReady() || ! noise.start (volumeGain()))
    {
        // The microphone check may already have put up a more exact notice; the general text is
        // used only when none is shown.
        if (! deviceNotice.isShown())
            deviceNotice.show (engine.missingDeviceText());
        run.setRunning (false);
        return;
    }
    // Armed before the callback is registered, so that the first block to arrive already counts
    // for this run.
    inputWatchdog.armStream();
    callback.set (true);
    // The transfer function runs in both modes: it tells whether the
    // microphone hears the noise at all.
    engine.acquireTransferFunction();
    // exchange sets this page's averaging and returns the previous one in a single step;
    // stopActivity() writes that value back.
    savedTransferAveraging = engine.transferFunction->averaging.exchange (playedNoiseAveraging);
    // A verdict from an earlier run must not carry over. Until a valid snapshot is judged, the
    // score stays at 0 and the target is hidden.
    playedNoise = NoiseHeard::notYetJudged;

    run.setRunning (true);
    startTimer (200);
}

// Undoes start(). Returning early when nothing runs keeps the transfer function from being
// released without a matching acquire, so repeated calls, including the destructor's, do no harm.
void SPLPanel::stopActivity()
{
    if (! isRunning())
        return;

    run.setRunning (false);
    callback.set (false);
    // Restored before the release, while this page still holds the transfer function.
    engine.transferFunction->averaging.store (savedTransferAveraging);
    engine.releaseTransferFunction();
    noise.stop();
    stopTimer();
    markReadingsStale();
}

// Called on each reading. The time is always renewed, but colour and opacity are restored only on
// the first reading after a stop.
void SPLPanel::markReadingsCurrent()
{
    lastReadingAt = juce::Time::getCurrentTime();
    if (! readingsStale)
        return;
    readingsStale = false;
    readoutLabel.setColour (juce::Label::textColourId, juce::Colour (VYRLookAndFeel::accent));
    gauge->setAlpha (1.0f);
}

void SPLPanel::markReadingsStale()
{
    // A default Time means no reading was ever taken, so there is nothing to grey out or date.
    if (lastReadingAt == juce::Time())
        return;
    readingsStale = true;
    readoutLabel.setColour (juce::Label::textColourId, juce::Colour (StoppedReading::colour));
    gauge->setAlpha (StoppedReading::alpha);
    if (! displayDb.empty())
        chart->setTrace (0, displayDb, StoppedReading::colour, "SPL", true, false);

    // The status line says when they were read, with what it said of them
    // (the score, or why there was none). A device notice shown later takes
    // the line and gives it back when it goes.
    auto said = statusLabel.getText();
    setStatus (StoppedReading::text (lastReadingAt) + (said.isNotEmpty() ? utf8 (" — ") + said : juce::String()), VYRLookAndFeel::mutedText);
}

// For example, -30 dBFS with an offset of 120 gives "SPL: 90.0 dBSPL  (-30.0 dBFS)"; uncalibrated,
// the same level is shown as -30.0 dBFS and the offset is ignored.
juce::String SPLPanel::readoutText (float levelDbfs, float offsetDb, bool isCalibrated)
{
    // Without a calibration there is no sound pressure: the level is the
    // microphone's, in dBFS.
    if (! isCalibrated)
        return "SPL: " + oneDecimal (levelDbfs) + utf8 (" dBFS  (보정 전)");
    return "SPL: " + oneDecimal (levelDbfs + offsetDb) + " dBSPL  (" + oneDecimal (levelDbfs) + " dBFS)";
}

float SPLPanel::volumeGain() const
{
    return volumeDbToGain (volumePercentToDb (volumeSlider.getValue()));
}

void SPLPanel::applyVolume()
{
    engine.gain.exchange (volumeGain());
}

bool SPLPanel::deviceInterrupted (const juce::String& reason)
{
    return stopForDevice (isRunning(), deviceNotice, reason);
}

void SPLPanel::calibrate()
{
    // Without a measured signal the offset would be meaningless (the level
    // starts at -120 dBFS), so nothing is stored.
    if (! isRunning() || micDbfs < -80.0f)
    {
        calibrationLabel.setText (utf8 ("기준 신호를 먼저 재생하세요 (입력 없음)"), juce::dontSendNotification);
        calibrationLabel.setColour (juce::Label::textColourId, juce::Colour (warnColour));
        return;
    }

    // The offset is what must be added to the measured level to reach the reference: with 94.0
    // dBSPL set and -26.0 dBFS measured it is 120.0 dB.
    calOffsetDb = (float) refSplSlider.getValue() - micDbfs;
    calibrated = true;
    calibrationLabel.setText (utf8 ("보정 오프셋: ") + oneDecimal (calOffsetDb) + " dB", juce::dontSendNotification);
}

void SPLPanel::fitTargetLevel()
{
    // A spectrum without the noise is the car's own: no level to fit to.
    if (displayDb.empty() || playedNoise != NoiseHeard::heard)
        return;
    // The bins run from 0 Hz to half the sample rate inclusive, so there is one interval fewer
    // than bins: 4097 bins at 48 kHz are 24000 / 4096 ≈ 5.86 Hz apart. The lower limit of 1 avoids
    // dividing by zero for a single bin.
    const double binHz = sampleRate * 0.5 / (double) std::max ((int) displayDb.size() - 1, 1);
    // Notifies synchronously, so the slider's handler updates the label and marks the level as
    // chosen before this returns. The slider keeps the value within its range and on its 0.1 dB
    // step.
    targetLevelSlider.setValue (bandAverageDb (displayDb, binHz, 1000.0f, 1.0f / 3.0f), juce::sendNotificationSync);
}

// Only selects which spectrum the next timer tick takes; the transfer function runs in both modes,
// so nothing has to be started or stopped here.
void SPLPanel::setTransferMode (bool on)
{
    if (on == transferMode)
        return;
    transferMode = on;
    transferButton.setToggleState (on, juce::dontSendNotification);
}

void SPLPanel::setSmoothingId (int id)
{
    static constexpr float widths[] = { 1.0f / 3.0f, 1.0f / 6.0f, 1.0f / 12.0f, 1.0f / 24.0f, 0.0f };
    // Ids count from 1, the table from 0: id 2 gives 1/6 octave, id 5 gives 0, the "off" entry.
    // Ids outside 1 to 5 are clamped, so 0 (nothing selected) gives 1/3 octave.
    smoothingOctaves = widths[juce::jlimit (1, 5, id) - 1];
}

//==============================================================================
float SPLPanel::defaultTargetDb (float hz)
{
    if (hz <= 2000.0f)
        return 0.0f;
    // Falls 3 dB per octave above 2 kHz: 4 kHz gives -3 dB, 8 kHz gives -6 dB. At 2 kHz it meets
    // the flat part without a step.
    return -3.0f * std::log2 (hz / 2000.0f);
}

float SPLPanel::calcHarmanScore (const std::vector<float>& spectrum) const
{
    // interpolateCurve() pairs the two lists by index, so a target of unequal lengths counts as
    // none.
    const bool haveTarget = ! targetDb.empty() && targetDb.size() == targetFreqs.size();
    return harmanScore (spectrum, sampleRate, [this, haveTarget] (float f)
    {
        return haveTarget ? interpolateCurve (targetFreqs, targetDb, f) : defaultTargetDb (f);
    }, ! transferMode);
}

juce::String SPLPanel::noiseUnheardText()
{
    return utf8 ("마이크에 재생한 노이즈가 들리지 않습니다 — 출력과 앰프 연결을 확인하세요.");
}

juce::String SPLPanel::judgingNoiseText()
{
    return utf8 ("재생한 노이즈가 마이크에 들리는지 확인하는 중...");
}

void SPLPanel::setStatus (const juce::String& s, juce::uint32 colour)
{
    statusLabel.setText (s, juce::dontSendNotification);
    statusLabel.setColour (juce::Label::textColourId, juce::Colour (colour));
}

// One tick of a run: device check, level readout, verdict on the noise, then the spectrum. The
// readout comes before the early returns below, so it keeps updating while no spectrum is
// available.
void SPLPanel::timerCallback()
{
    if (inputWatchdog.expired())
    {
        // Stopped first, because that writes the dated reading to the status line, which the
        // notice then covers and later gives back.
        stopActivity();
        deviceNotice.show (DeviceNotice::noInputText());
        return;
    }

    if (captureHasData.load())
    {
        const float level = capture.getLevelDb();
        micDbfs = level;
        readoutLabel.setText (readoutText (micDbfs, calOffsetDb, calibrated), juce::dontSendNotification);
        markReadingsCurrent();
    }

    // Each new result of the transfer function says whether the microphone
    // hears the noise played.
    TransferFunctionSnapshot snapshot;
    // Without a new result the previous verdict stands, as it does when the snapshot is not valid.
    if (engine.transferFunction != nullptr && engine.transferFunction->newResult.load())
    {
        snapshot = engine.transferFunction->getSnapshot();
        if (snapshot.valid)
            playedNoise = checkPlayedNoise (snapshot).heard ? NoiseHeard::heard : NoiseHeard::notHeard;
    }

    std::vector<float> spectrum;
    if (transferMode)
    {
        // Without a usable snapshot the tick ends here, leaving trace, score and status as they
        // were.
        if (! snapshot.valid || snapshot.magnitudeDb.empty())
            return;
        spectrum = snapshot.magnitudeDb;
        std::vector<float> mic;
        // The microphone's spectrum serves as the level reference. Each curve is passed with its
        // own sample rate, since the two may differ; if the analyser has nothing yet, the transfer
        // curve goes on unaligned.
        if (engine.micAnalyser != nullptr && engine.micAnalyser->getLatest (mic) && ! mic.empty())
            alignCurveLevel (spectrum, snapshot.sampleRate, mic, sampleRate);
    }
    else
    {
        if (engine.micAnalyser == nullptr || ! engine.micAnalyser->getLatest (spectrum) || spectrum.empty())
            return;
    }

    processTick (micDbfs, std::move (spectrum));
}

// Takes one level and one spectrum through microphone correction, octave smoothing and averaging
// over time, then draws and judges the result. It works on its own copy of the spectrum, which it
// may alter or move from.
void SPLPanel::processTick (float levelDbfs, std::vector<float> spectrum)
{
    micDbfs = levelDbfs;
    markReadingsCurrent();
    MicCalibration::instance().applyToSpectrum (spectrum, sampleRate);
    smoothOctaveFraction (spectrum, sampleRate, smoothingOctaves, smoothScratch);

    // Averages over time, with a fifth of the weight on the new value: a bin at -60 dB that now
    // reads -50 goes to -58, then -56.4. Bins can only be blended one to one, so a spectrum of
    // another length replaces the old one and the average starts anew.
    if (displayDb.size() == spectrum.size())
    {
        for (size_t i = 0; i < spectrum.size(); ++i)
            displayDb[i] = 0.8f * displayDb[i] + 0.2f * spectrum[i];
    }
    else
    {
        // The spectrum is moved from here; everything below must read displayDb.
        displayDb = std::move (spectrum);
    }

    chart->sampleRate = sampleRate;
    chart->setTrace (0, displayDb, VYRLookAndFeel::highlight, "SPL", true, false);

    // The level is tested first, so a signal below -50 dBFS gets the volume hint whatever the
    // verdict on the noise. The target further down depends on that verdict alone.
    if (micDbfs < -50.0f)
    {
        score = 0.0f;
        gauge->clear();
        setStatus (utf8 ("신호가 너무 작습니다 (") + oneDecimal (micDbfs) + utf8 (" dBFS) — 볼륨을 올리세요"), warnColour);
    }
    else if (playedNoise != NoiseHeard::heard)
    {
        score = 0.0f;
        gauge->clear();
        if (playedNoise == NoiseHeard::notHeard)
            setStatus (noiseUnheardText(), warnColour);
        else
            setStatus (judgingNoiseText(), VYRLookAndFeel::mutedText);
    }
    else
    {
        score = calcHarmanScore (displayDb);
        gauge->setScore (score);
        // The cast cuts off the fraction, so 87.9 is written as 87, while the gauge receives the
        // full value.
        setStatus (utf8 ("Harman 점수: ") + juce::String ((int) score) + " / 100", VYRLookAndFeel::mutedText);
    }

    // The target is compared with (fitted to, drawn against) the spectrum
    // only while that holds the noise played.
    if (playedNoise != NoiseHeard::heard)
    {
        chart->clearTarget();
        return;
    }

    const double binHz = sampleRate * 0.5 / (double) std::max ((int) displayDb.size() - 1, 1);
    if (! targetLevelTouched)
    {
        // Fits the level once, unless the user has already set it. Being silent, it does not run
        // the slider's handler, so label and flag are set here. The label reads the slider back
        // and so shows the value after limiting and rounding.
        targetLevelSlider.setValue (bandAverageDb (displayDb, binHz, 1000.0f, 1.0f / 3.0f), juce::dontSendNotification);
        targetLevelLabel.setText (utf8 ("목표 레벨: ") + oneDecimal (targetLevelSlider.getValue()) + " dB",
                                  juce::dontSendNotification);
        targetLevelTouched = true;
    }

    if (! targetDb.empty() && targetDb.size() == targetFreqs.size())
    {
        // Shifts the whole curve so that it passes through the slider's level at 1 kHz. With 2 dB
        // at 1 kHz and a level of -25, a point of 5 dB is drawn at 5 - 2 - 25 = -22, and the 1 kHz
        // point at -25.
        const float r = interpolateCurve (targetFreqs, targetDb, 1000.0f);
        const float t = (float) targetLevelSlider.getValue();
        std::vector<float> drawn (targetDb.size());
        for (size_t i = 0; i < drawn.size(); ++i)
            drawn[i] = targetDb[i] - r + t;
        chart->setTarget (targetFreqs, drawn);
    }
}

//==============================================================================
void SPLPanel::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    capture.prepare (device);
    // Read after prepare(), which has just received the device. The later bin spacing, smoothing
    // and scoring all rest on this rate.
    sampleRate = capture.getSampleRate();
    // Keeps timerCallback() from showing a level until the newly started device has delivered a
    // block.
    captureHasData = false;
}

void SPLPanel::audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs,
                                                 float* const* outputs, int numOutputs, int numSamples,
                                                 const juce::AudioIODeviceCallbackContext&)
{
    // Only a block for which process() returns a result counts as input; otherwise the watchdog is
    // not fed and can expire. The labels and the chart are left to the timer.
    if (capture.process (engine.micInput (inputs, numInputs), outputs, numOutputs, numSamples) != nullptr)
    {
        captureHasData.store (true);
        inputWatchdog.blockArrived();
    }
}

//==============================================================================
void SPLPanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (VYRLookAndFeel::windowColour));
}

void SPLPanel::resized()
{
    const int w = std::max (0, getWidth() - 12);
    const int h = std::max (0, getHeight() - 12);

    const int row1 = std::min (h, 38);
    int x = 8, remaining = w;
    // Lays out one cell and moves on: a nominal 80 takes 80 pixels of the row, gives the component
    // 76 and leaves a gap of 4. When the row is used up, later components get width 0 rather than
    // running past the edge.
    auto place = [&] (juce::Component& c, int nominal, int y, int height)
    {
        const int cell = std::min (remaining, nominal);
        c.setBounds (x, y, std::max (0, cell - 4), std::max (0, height));
        x += cell;
        remaining -= cell;
    };

    place (startButton, 80, 8, row1 - 4);
    place (volumeSlider, 90, 8, row1 - 4);
    place (volumeLabel, 88, 8, row1 - 4);
    place (refSplSlider, 110, 8, row1 - 4);
    place (refSplLabel, 130, 8, row1 - 4);
    place (calibrateButton, 90, 8, row1 - 4);
    // place() limits the cell to what is left, so the last label simply takes the rest of the row,
    // even when that is under 120.
    place (calibrationLabel, std::max (120, remaining), 8, row1 - 4);

    const int row2 = std::min (h - row1, 30);
    const int y2 = row1 + 8;
    // place() works on x and remaining by reference, so both must be reset before the second row.
    x = 8;
    remaining = w;
    place (readoutLabel, 220, y2, row2 - 4);
    place (targetLevelSlider, 110, y2, row2 - 4);
    place (targetLevelLabel, 120, y2, row2 - 4);
    place (fitButton, 48, y2, row2 - 4);
    place (smoothingBox, 90, y2, row2 - 4);
    place (barsButton, 60, y2, row2 - 4);
    place (transferButton, 90, y2, row2 - 4);
    place (statusLabel, std::max (0, remaining), y2, row2 - 4);

    const int gap = std::min (h - row1 - row2, 4);
    const int chartY = row1 + row2 + gap + 6;
    const int chartH = std::max (0, getHeight() - 6 - chartY);
    chart->setBounds (6, chartY, w, chartH);

    // The side is 40 % of the chart's smaller dimension, kept within 170 to 260: a 900 by 500
    // chart gives 200, a height of 300 would give 120 and is raised to 170.
    const int s = juce::jlimit (170, 260, (int) (0.4f * (float) std::min (chartH, w)));
    gauge->setBounds (w - s - 4, chartY + 10, s, s);
}
