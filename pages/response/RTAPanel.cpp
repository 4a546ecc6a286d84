/*
 * Builds the analyser page, wires its controls to handlers and runs the measurement.
 * startMeasurement registers the audio callback and a 33 ms timer; the ticks that the timer drives
 * fill the curves, levels and flags that the handlers here read. stopActivity undoes the start in
 * the mode it was made in, so the mode may change only after a stop. Calibration, averaging and
 * target handlers change shared state and then clear or recompute what was derived from it. Two
 * charts are kept in step: one for the analyser and one for the transfer function.
 */
#include "pages/response/RTAPanel.h"

#include "core/AudioEngine.h"
#include "core/BlockPieces.h"
#include "core/EngineFilters.h"
#include "core/TransferFunctionEngine.h"
#include "core/Utf8.h"
#include "widgets/NumberEntry.h"
#include "widgets/PhaseCoherenceStrip.h"
#include "widgets/SpectrumDisplay.h"
#include "widgets/StoppedReading.h"
#include "widgets/VYRLookAndFeel.h"

// The page's construction, what the shell hands it, its run state and its
// controls (the other jobs: see RTAPanel.h).

namespace
{
// Indexed by the position of the smoothing control, so the order must match the labels given to
// setOptions. The last entry, labelled FFT, passes a fraction of 0.
const float smoothingFractions[5] = { 1.0f / 3.0f, 1.0f / 6.0f, 1.0f / 12.0f, 1.0f / 24.0f, 0.0f };

// Bottom and top in dB, indexed by the range box's id minus 1. Ids 1 to 5 are dBFS ranges and 6 to
// 8 are SPL ranges; setCalibration relies on that split.
const std::pair<float, float> rangePresets[8] = { { -90.0f, 15.0f }, { -60.0f, 10.0f }, { -80.0f, 10.0f }, { -40.0f, 10.0f },
                                                  { -120.0f, 15.0f }, { 0.0f, 110.0f }, { 20.0f, 100.0f }, { 30.0f, 90.0f } };
} // namespace

// The run toggle is handed startButton, which must therefore stay declared before it in the class.
// Controls are given their start values to match the fields' defaults, and updateAdvice comes last
// because the widgets have to exist by then.
RTAPanel::RTAPanel (AudioEngine& e)
    : engine (e),
      run (startButton, utf8 ("측정 시작"), utf8 ("측정 중지"), [this] { startMeasurement(); }, [this] { stopActivity(); })
{
    chart.setEmptyText (utf8 ("측정 시작을 누르면 마이크가 듣는 스펙트럼이 여기에 나타납니다"));
    // Same limits as range preset 1, which is selected below without a notification, so
    // rangeChanged does not set them at this point.
    chart.setDbRange (-90.0f, 15.0f);
    addAndMakeVisible (chart);
    addAndMakeVisible (strip);

    snrGauge.setCaption (utf8 ("신호 대 소음"));
    inputGauge.setCaption (utf8 ("입력 레벨 dBFS"));
    targetGauge.setCaption (utf8 ("목표 편차 dB"));
    for (auto* gauge : { &snrGauge, &inputGauge, &targetGauge })
        addAndMakeVisible (*gauge);

    adviceLink.setColour (juce::TextButton::buttonColourId, juce::Colour (VYRLookAndFeel::accent));
    adviceLink.setColour (juce::TextButton::textColourOffId, juce::Colour (VYRLookAndFeel::mainText));
    adviceLink.onClick = [this] { openAdviceLink(); };
    addChildComponent (adviceLink);

    hint.setText (utf8 ("신호 대 소음 = 지금 입력 레벨 − 이번 측정에서 가장 조용했던 순간의 레벨"), juce::dontSendNotification);
    hint.setFont (juce::Font (12.0f));
    hint.setColour (juce::Label::textColourId, juce::Colour (VYRLookAndFeel::mutedText));
    hint.setJustificationType (juce::Justification::centred);
    hint.setMinimumHorizontalScale (0.7f);
    addAndMakeVisible (hint);

    // modeChanged tests for id 2 to recognise the transfer function.
    modeBox.addItem ("RTA", 1);
    modeBox.addItem (utf8 ("전달함수"), 2);
    modeBox.setSelectedId (1, juce::dontSendNotification);
    modeBox.onChange = [this] { modeChanged(); };
    addAndMakeVisible (modeBox);

    // The page's start and stop set the button's state, not the click itself.
    startButton.setClickingTogglesState (false);
    addAndMakeVisible (startButton);

    smoothing.setOptions ({ "1/3", "1/6", "1/12", "1/24", "FFT" });
    // Index 1 is 1/6 octave, the value smoothingFraction starts with.
    smoothing.setSelectedIndex (1, false);
    smoothing.onChange = [this] (int index) { smoothingChanged (index); };
    addAndMakeVisible (smoothing);

    averaging.setOptions ({ utf8 ("빠름"), utf8 ("5초"), utf8 ("누적") });
    averaging.setSelectedIndex (0, false);
    averaging.onChange = [this] (int index) { averagingChanged (index); };
    addAndMakeVisible (averaging);

    const char* ranges[] = { "-90 ~ +15 dB", "-60 ~ +10 dB", "-80 ~ +10 dB", "-40 ~ +10 dB", "-120 ~ +15 dB",
                             "0 ~ 110 dBSPL", "20 ~ 100 dBSPL", "30 ~ 90 dBSPL" };
    // Combo box ids start at 1 because JUCE keeps 0 for "nothing selected". The texts must stay in
    // the order of rangePresets.
    for (int i = 0; i < 8; ++i)
        rangeBox.addItem (ranges[i], i + 1);
    rangeBox.setSelectedId (1, juce::dontSendNotification);
    rangeBox.onChange = [this] { rangeChanged(); };
    addAndMakeVisible (rangeBox);

    for (auto* toggle : { &peakButton, &targetButton })
    {
        toggle->setColour (juce::TextButton::buttonOnColourId, juce::Colour (0x2e4fd1ff));
        toggle->setColour (juce::TextButton::textColourOnId, juce::Colour (VYRLookAndFeel::highlight));
    }
    peakButton.setButtonText (utf8 ("피크 홀드"));
    peakButton.onClick = [this] { togglePeakHold(); };
    addAndMakeVisible (peakButton);
    targetButton.setButtonText (utf8 ("목표 곡선"));
    // Matches showTarget, which starts as true.
    targetButton.setToggleState (true, juce::dontSendNotification);
    targetButton.onClick = [this] { toggleTarget(); };
    addAndMakeVisible (targetButton);

    snapshotA.setButtonText (utf8 ("스냅샷 A"));
    snapshotA.onClick = [this] { takeSnapshot (0); };
    addAndMakeVisible (snapshotA);
    snapshotB.setButtonText (utf8 ("스냅샷 B"));
    snapshotB.onClick = [this] { takeSnapshot (1); };
    addAndMakeVisible (snapshotB);
    resetButton.setButtonText (utf8 ("초기화"));
    resetButton.onClick = [this] { resetView(); };
    addAndMakeVisible (resetButton);
    clearPeaksButton.setButtonText (utf8 ("피크 지우기"));
    clearPeaksButton.onClick = [this] { clearPeaks(); };
    addAndMakeVisible (clearPeaksButton);

    referenceSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    referenceSlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    referenceSlider.setRange (50.0, 130.0, 0.1);
    referenceSlider.onValueChange = [this] { referenceSplChanged(); };
    // The asynchronous notification reaches referenceSplChanged after construction, when the label
    // has its text and the slider its value.
    referenceSlider.setValue (94.0, juce::sendNotificationAsync);
    addAndMakeVisible (referenceSlider);

    referenceLabel.setText (utf8 ("기준 SPL 94.0 dB"), juce::dontSendNotification);
    referenceLabel.setColour (juce::Label::textColourId, juce::Colour (VYRLookAndFeel::secondaryText));
    NumberEntry::attach (referenceLabel, referenceSlider, 1, nullptr);
    addAndMakeVisible (referenceLabel);

    calibrationStatus.setText (utf8 ("보정 안 됨 (dBFS)"), juce::dontSendNotification);
    calibrationStatus.setColour (juce::Label::textColourId, juce::Colour (VYRLookAndFeel::mutedText));
    addAndMakeVisible (calibrationStatus);

    calibrateButton.setButtonText (utf8 ("보정"));
    calibrateButton.onClick = [this] { calibrateFromInput(); };
    addAndMakeVisible (calibrateButton);

    ncBox.addItem (utf8 ("NC: 끔"), 1);
    // Ids 2 to 12 stand for NC-15 to NC-65 in steps of 5: i = 0 gives NC-15 with id 2, i = 10
    // gives NC-65 with id 12. tickRta subtracts 2 to find the table row.
    for (int i = 0; i < 11; ++i)
        ncBox.addItem ("NC-" + juce::String (15 + 5 * i), i + 2);
    ncBox.setSelectedId (1, juce::dontSendNotification);
    ncBox.onChange = [this] { ncCurveChanged(); };
    addAndMakeVisible (ncBox);

    ncStatus.setText (utf8 ("측정 NC: --"), juce::dontSendNotification);
    ncStatus.setColour (juce::Label::textColourId, juce::Colour (VYRLookAndFeel::secondaryText));
    addAndMakeVisible (ncStatus);

    transferChart = std::make_unique<SpectrumDisplay>();
    // A starting value; tickTransfer replaces it with the rate of the result it shows.
    transferChart->sampleRate = 48000.0;
    transferChart->setFftSize (16384);
    transferChart->setDbRange (-90.0f, 15.0f);
    // Stays hidden because the page starts in RTA mode; modeChanged swaps the two charts.
    addChildComponent (*transferChart);

    phaseStrip = std::make_unique<PhaseCoherenceStrip>();
    addChildComponent (*phaseStrip);

    // The gauges, the hint and the advice link live in the column of cards.
    for (auto* c : std::initializer_list<juce::Component*> { &snrGauge, &inputGauge, &targetGauge, &adviceLink, &hint })
        cardsScroller.getContent().addChildComponent (c);
    cardsScroller.paintContent = [this] (juce::Graphics& g) { paintCards (g); };
    addAndMakeVisible (cardsScroller);

    deviceNotice.onChange = [this] { updateAdvice(); };
    updateAdvice();
}

RTAPanel::~RTAPanel()
{
    // Unregisters the audio callback and releases the transfer function before the members they
    // use are destroyed.
    stopActivity();
}

// Shell inputs ------------------------------------------------------------------

void RTAPanel::setTarget (const std::vector<float>& freqs, const std::vector<float>& dB)
{
    // The transfer chart takes the target's own points, while the RTA chart and the comparison
    // need it on the shared grid.
    transferChart->setTarget (freqs, dB);
    targetCurve = curveToGrid (freqs, dB);
    chart.setTarget (targetCurve);
    // A curve already measured is compared again at once, so a new target also counts after the
    // run has stopped.
    if (! currentCurve.empty())
        compareWithTarget();
    updateAdvice();
}

// Switches the page between dBFS and dB SPL. Without calibration the offset is forced to 0,
// whatever the caller passes.
void RTAPanel::setCalibration (bool isCalibrated, float offsetDb)
{
    calibrated = isCalibrated;
    calOffsetDb = isCalibrated ? offsetDb : 0.0f;

    calibrateButton.setButtonText (calibrated ? utf8 ("보정 지우기") : utf8 ("보정"));
    if (calibrated)
    {
        calibrationStatus.setText (utf8 ("보정값 ") + juce::String (calOffsetDb, 1) + utf8 (" dB  (dB SPL)"), juce::dontSendNotification);
        calibrationStatus.setColour (juce::Label::textColourId, juce::Colour (green));
    }
    else
    {
        calibrationStatus.setText (utf8 ("보정 안 됨 (dBFS)"), juce::dontSendNotification);
        calibrationStatus.setColour (juce::Label::textColourId, juce::Colour (VYRLookAndFeel::mutedText));
    }
    chart.setUnitLabel (calibrated ? "dB SPL" : "dBFS");

    // Moves to a range that fits the new unit and leaves a fitting one alone. With id 3 selected,
    // calibrating picks id 7 (20 to 100); with id 6, clearing picks id 1. The synchronous
    // notification runs rangeChanged, which updates both charts.
    const int range = rangeBox.getSelectedId();
    if (calibrated && range <= 5)
        rangeBox.setSelectedId (7, juce::sendNotificationSync);
    else if (! calibrated && range >= 6)
        rangeBox.setSelectedId (1, juce::sendNotificationSync);

    // Peaks and averages were gathered with the old offset and would mix two units if kept. The
    // peak value -200 lies below the bottom of the presets, so the next spectrum replaces it.
    std::fill (transferChart->peakCurve.begin(), transferChart->peakCurve.end(), -200.0f);
    chart.clearPeak();
    clearAverage();
    updateAdvice();
}

// Run state ---------------------------------------------------------------------

void RTAPanel::startMeasurement()
{
    // Calling this during a run ends it, so the method works as a toggle.
    if (run.isRunning())
    {
        stopActivity();
        return;
    }

    // Without a device the page would wait for a spectrum that never comes.
    if (! deviceNotice.micReady())
        return;

    if (transferMode)
    {
        // No level control of its own: the noise starts at the default level,
        // not at whatever gain the page that played last left in the engine.
        engine.gain.exchange (pinkNoiseGain (defaultPinkNoiseDbfs));
        // The output is started before the run state, callback or timer is touched, so a failure
        // can return with nothing to undo.
        if (! engine.startOutput (1))
        {
            deviceNotice.show (engine.missingDeviceText());
            return;
        }
        // Paired with releaseTransferFunction in stopActivity.
        engine.acquireTransferFunction();
    }
    else
    {
        // The noise floor belongs to one run. tickRta needs 15 fresh levels before it sets a new
        // quietest level and lets the comparison with the target begin.
        haveQuietest = false;
        signalAboveNoise = false;
        levelHistory.clear();
        pullTarget();
    }

    run.setRunning (true);
    // Armed before the callback is registered, because blocks can arrive on the audio thread as
    // soon as addAudioCallback has run.
    inputWatchdog.armStream();
    engine.deviceManager.addAudioCallback (this);
    // About 30 ticks a second, which makes the 150 curves of the "5초" average last about five
    // seconds.
    startTimer (33);
}

// Ends the run but leaves its readings on screen, marked as old. The destructor, modeChanged, the
// watchdog branch of the timer and a second start come through here.
void RTAPanel::stopActivity()
{
    // Without this check a repeated call in transfer mode would release a transfer function that
    // had not been acquired.
    if (! run.isRunning())
        return;

    run.setRunning (false);

    engine.deviceManager.removeAudioCallback (this);
    // transferMode must still hold the value the run began with, or the output and the transfer
    // function would stay held. modeChanged therefore stops first and switches afterwards.
    if (transferMode)
    {
        engine.stopOutput();
        engine.releaseTransferFunction();
    }

    stopTimer();
    markReadingsStale();
    updateAdvice();
}

// Both ticks call this once they hold new data. It stores the time that the stale label shows
// later, and returns early when nothing is greyed.
void RTAPanel::markReadingsCurrent()
{
    lastReadingAt = juce::Time::getCurrentTime();
    // The RTA chart keeps its own mark across a switch of mode.
    if (! readingsStale && ! chart.isStale())
        return;
    readingsStale = false;
    chart.setStale ({});
    targetGauge.setAlpha (1.0f);
    phaseStrip->setAlpha (1.0f);
    ncStatus.setColour (juce::Label::textColourId, juce::Colour (VYRLookAndFeel::secondaryText));
    cardsScroller.getContent().repaint();
}

void RTAPanel::markReadingsStale()
{
    // A default time means no reading has come since construction or the last change of mode, so
    // there is nothing to mark.
    if (lastReadingAt == juce::Time())
        return;
    readingsStale = true;
    if (transferMode)
    {
        // Trace 0 is set again with the same bins in the grey colour. The bins come from transfer
        // mode here, since modeChanged resets lastReadingAt and a transfer tick must have set it
        // again.
        if (! spectrumBins.empty())
            transferChart->setTrace (0, spectrumBins, StoppedReading::colour, "H1 Magnitude", true, false);
        phaseStrip->setAlpha (StoppedReading::alpha);
    }
    else
    {
        chart.setStale (StoppedReading::text (lastReadingAt));
    }
    targetGauge.setAlpha (StoppedReading::alpha);
    ncStatus.setColour (juce::Label::textColourId, juce::Colour (StoppedReading::colour));
    cardsScroller.getContent().repaint();
}

bool RTAPanel::deviceInterrupted (const juce::String& reason)
{
    return stopForDevice (run.isRunning(), deviceNotice, reason);
}

// Asks the shell for a target only while none is held, so one given through setTarget is not
// replaced. An unset provider, a false result or empty frequencies leave the state unchanged.
void RTAPanel::pullTarget()
{
    if (! targetCurve.empty() || ! targetProvider)
        return;
    std::vector<float> freqs, dB;
    if (targetProvider (freqs, dB) && ! freqs.empty())
        setTarget (freqs, dB);
}

// Audio -------------------------------------------------------------------------

void RTAPanel::audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                                 float* const* outputChannelData, int numOutputChannels, int numSamples,
                                                 const juce::AudioIODeviceCallbackContext&)
{
    // JUCE does not promise cleared output buffers, so silence has to be written. In transfer mode
    // the noise comes from the engine, not from this callback.
    BlockPieces::clearOutputs (outputChannelData, numOutputChannels, numSamples);

    // The engine analyses the microphone; the page only notes that it arrives.
    if (engine.micInput (inputChannelData, numInputChannels) != nullptr)
        inputWatchdog.blockArrived();
}

void RTAPanel::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    // Keeps the last usable rate when the device reports none; tickRta needs it to turn bin
    // numbers into frequencies.
    if (device != nullptr && device->getCurrentSampleRate() > 0.0)
        sampleRate = device->getCurrentSampleRate();
}

// Nothing to do here: once blocks stop arriving, the watchdog checked in timerCallback ends the
// run.
void RTAPanel::audioDeviceStopped() {}

// Controls ----------------------------------------------------------------------

std::vector<juce::Component*> RTAPanel::rtaOnlyComponents()
{
    // modeChanged hides these in transfer mode. Smoothing, range and peak hold are left out
    // because both modes use them.
    return { &referenceSlider, &referenceLabel, &calibrateButton, &calibrationStatus, &ncBox, &ncStatus,
             &averaging, &snapshotA, &snapshotB, &targetButton, &chart, &strip };
}

void RTAPanel::modeChanged()
{
    // Has to come before transferMode changes, because stopActivity reads it to decide what to
    // release.
    if (run.isRunning())
        stopActivity();

    transferMode = modeBox.getSelectedId() == 2;
    // The result card belongs to the measurement of the mode left.
    clearDeviation();
    // The noise floor and rating start over; -1 means no rating.
    levelHistory.clear();
    haveQuietest = false;
    signalAboveNoise = false;
    ncRating = -1;
    transferChart->clearAllTraces();
    transferChart->repaint();
    phaseStrip->clear();
    // The other mode's readings are gone; the RTA chart keeps its own mark.
    lastReadingAt = {};
    readingsStale = false;
    targetGauge.setAlpha (1.0f);
    phaseStrip->setAlpha (1.0f);

    for (auto* c : rtaOnlyComponents())
        c->setVisible (! transferMode);
    transferChart->setVisible (transferMode);
    phaseStrip->setVisible (transferMode);

    // The visible components have changed, so the layout is worked out again.
    resized();
    updateAdvice();
    repaint();
}

void RTAPanel::smoothingChanged (int index)
{
    // Takes effect with the next tick; the curve on screen is not smoothed again.
    smoothingFraction = smoothingFractions[juce::jlimit (0, 4, index)];
}

void RTAPanel::averagingChanged (int index)
{
    // Index 0 turns averaging off and 1 keeps a window of 150 curves. The 100000 of index 2 serves
    // as a mark: above 150, addToAverage stores no curves and lets the sum grow. The average is
    // cleared because a sum built one way cannot be continued the other way.
    averagingOn = index > 0;
    maxAverageFrames = index == 2 ? 100000 : 150;
    clearAverage();
}

void RTAPanel::rangeChanged()
{
    // The id is 0 when nothing is selected, which would index before the table.
    const int id = rangeBox.getSelectedId();
    if (id < 1 || id > 8)
        return;
    const auto [bottom, top] = rangePresets[id - 1];
    // Both charts get the range, so it survives a change of mode.
    transferChart->setDbRange (bottom, top);
    chart.setDbRange (bottom, top);
}

void RTAPanel::togglePeakHold()
{
    peakHold = ! peakHold;
    peakButton.setToggleState (peakHold, juce::dontSendNotification);
    // Here the flag is a plain field of the display, so the repaint has to be asked for.
    transferChart->peakHold = peakHold;
    transferChart->repaint();
    chart.setPeakHold (peakHold);
}

void RTAPanel::clearPeaks()
{
    std::fill (transferChart->peakCurve.begin(), transferChart->peakCurve.end(), -200.0f);
    transferChart->repaint();
    chart.clearPeak();
}

void RTAPanel::toggleTarget()
{
    showTarget = ! showTarget;
    targetButton.setToggleState (showTarget, juce::dontSendNotification);
    chart.setShowTarget (showTarget);
}

void RTAPanel::takeSnapshot (int slot)
{
    slot = juce::jlimit (0, 1, slot);
    if (! transferMode)
    {
        // Stores what the comparison uses too: the average while averaging, or the current curve
        // when the average has just been cleared.
        const auto& source = averagingOn && ! averageCurve.empty() ? averageCurve : currentCurve;
        if (! source.empty())
        {
            chart.setSnapshot (slot, source);
            return;
        }
    }
    else if (! spectrumBins.empty())
    {
        // Snapshots use traces 3 and 4, leaving trace 0 to the live magnitude.
        transferChart->setTrace (3 + slot, spectrumBins, slot == 0 ? 0xff8c6bff : VYRLookAndFeel::secondaryText,
                                 slot == 0 ? "Snap A" : "Snap B", false, false);
        return;
    }
    // Reached when there is no curve to store. The next spectrum in RTA mode overwrites this text
    // with the noise rating.
    ncStatus.setText (utf8 ("먼저 측정을 시작하세요"), juce::dontSendNotification);
}

void RTAPanel::resetView()
{
    chart.resetView();
    // Sets the home limits along with the visible ones, 20 Hz to 20 kHz. rangeChanged then
    // restores the vertical range still selected in the box.
    transferChart->minHz = transferChart->homeMinHz = 20.0f;
    transferChart->maxHz = transferChart->homeMaxHz = 20000.0f;
    transferChart->repaint();
    rangeChanged();
}

// Works as a toggle: when calibrated it clears the calibration, otherwise it takes the offset from
// the present input.
void RTAPanel::calibrateFromInput()
{
    if (calibrated)
    {
        setCalibration (false, 0.0f);
        return;
    }
    // Below -80 dBFS the input counts as no reference signal, and an offset taken from it would be
    // meaningless.
    if (! run.isRunning() || inputLevelDb < -80.0f)
    {
        calibrationStatus.setText (utf8 ("기준 신호를 먼저 재생하세요 (입력 없음)"), juce::dontSendNotification);
        calibrationStatus.setColour (juce::Label::textColourId, juce::Colour (orange));
        return;
    }
    // inputLevelDb carries no offset, so the difference is the whole correction. With the
    // reference at 94.0 dB and an input of -26.0 dBFS the offset is 120.0 dB.
    setCalibration (true, (float) referenceSlider.getValue() - inputLevelDb);
}

void RTAPanel::referenceSplChanged()
{
    referenceLabel.setText (utf8 ("기준 SPL ") + juce::String (referenceSlider.getValue(), 1) + " dB", juce::dontSendNotification);
}

void RTAPanel::ncCurveChanged()
{
    // Switching off clears the overlay at once. A chosen curve is drawn by tickRta with its next
    // spectrum, because it is shown along with the measured bands.
    if (ncBox.getSelectedId() == 1)
        chart.setNcOverlay ({}, {});
}

void RTAPanel::openAdviceLink()
{
    // Needs both a shell handler and a page id; advice without a page does nothing here.
    if (onOpenPanel && advice.advicePageId.isNotEmpty())
        onOpenPanel (advice.advicePageId);
}

void RTAPanel::visibilityChanged()
{
    // The shell may have gained a target while the page was hidden, so it is asked again on
    // showing.
    if (isVisible())
    {
        pullTarget();
        updateAdvice();
    }
}
