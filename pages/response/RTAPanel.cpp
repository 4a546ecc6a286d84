#include "pages/response/RTAPanel.h"

#include "core/AudioEngine.h"
#include "core/CurveTools.h"
#include "core/EngineFilters.h"
#include "core/MicCalibration.h"
#include "core/OctaveSmoothing.h"
#include "core/SpectrumAnalyser.h"
#include "core/TransferFunctionEngine.h"
#include "widgets/CardFrame.h"
#include "widgets/NumberEntry.h"
#include "widgets/NumberText.h"
#include "widgets/PhaseCoherenceStrip.h"
#include "widgets/SpectrumDisplay.h"
#include "widgets/VYRLookAndFeel.h"

#include <cmath>

namespace
{
juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

const float smoothingFractions[5] = { 1.0f / 3.0f, 1.0f / 6.0f, 1.0f / 12.0f, 1.0f / 24.0f, 0.0f };

const std::pair<float, float> rangePresets[8] = { { -90.0f, 15.0f }, { -60.0f, 10.0f }, { -80.0f, 10.0f }, { -40.0f, 10.0f },
                                                  { -120.0f, 15.0f }, { 0.0f, 110.0f }, { 20.0f, 100.0f }, { 30.0f, 90.0f } };

constexpr std::uint32_t green = 0xff3ddc97, orange = 0xffff9f43, red = 0xffff5d6c;

/** Bin range of [loHz, hiHz] for bins of width w, both ends limited to 1 … last. */
std::pair<int, int> binRange (double loHz, double hiHz, double w, int last)
{
    auto clampBin = [last] (int k) { return k <= 0 ? 1 : (k > last ? last : k); };
    return { clampBin ((int) std::min (loHz / w, (double) last + 1.0)), clampBin ((int) std::min (hiHz / w, (double) last + 1.0)) };
}
} // namespace

RTAPanel::RTAPanel (AudioEngine& e)
    : engine (e)
{
    chart.setEmptyText (utf8 ("측정 시작을 누르면 마이크가 듣는 스펙트럼이 여기에 나타납니다"));
    chart.setDbRange (-90.0f, 15.0f);
    addAndMakeVisible (chart);
    addAndMakeVisible (strip);

    snrGauge.setCaption (utf8 ("신호 대 소음"));
    inputGauge.setCaption (utf8 ("입력 레벨 dBFS"));
    targetGauge.setCaption (utf8 ("목표 편차 dB"));
    for (auto* gauge : { &snrGauge, &inputGauge, &targetGauge })
        addAndMakeVisible (*gauge);

    adviceLink.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff1592c8));
    adviceLink.setColour (juce::TextButton::textColourOffId, juce::Colour (0xffecf1f6));
    adviceLink.onClick = [this] { openAdviceLink(); };
    addChildComponent (adviceLink);

    hint.setText (utf8 ("신호 대 소음 = 지금 입력 레벨 − 이번 측정에서 가장 조용했던 순간의 레벨"), juce::dontSendNotification);
    hint.setFont (juce::Font (12.0f));
    hint.setColour (juce::Label::textColourId, juce::Colour (0xff6f8094));
    hint.setJustificationType (juce::Justification::centred);
    hint.setMinimumHorizontalScale (0.7f);
    addAndMakeVisible (hint);

    modeBox.addItem ("RTA", 1);
    modeBox.addItem (utf8 ("전달함수"), 2);
    modeBox.setSelectedId (1, juce::dontSendNotification);
    modeBox.onChange = [this] { modeChanged(); };
    addAndMakeVisible (modeBox);

    startButton.setButtonText (utf8 ("측정 시작"));
    styleRunToggle (startButton);
    startButton.setClickingTogglesState (false);
    startButton.onClick = [this] { startMeasurement(); };
    addAndMakeVisible (startButton);

    smoothing.setOptions ({ "1/3", "1/6", "1/12", "1/24", "FFT" });
    smoothing.setSelectedIndex (1, false);
    smoothing.onChange = [this] (int index) { smoothingChanged (index); };
    addAndMakeVisible (smoothing);

    averaging.setOptions ({ utf8 ("빠름"), utf8 ("5초"), utf8 ("누적") });
    averaging.setSelectedIndex (0, false);
    averaging.onChange = [this] (int index) { averagingChanged (index); };
    addAndMakeVisible (averaging);

    const char* ranges[] = { "-90 ~ +15 dB", "-60 ~ +10 dB", "-80 ~ +10 dB", "-40 ~ +10 dB", "-120 ~ +15 dB",
                             "0 ~ 110 dBSPL", "20 ~ 100 dBSPL", "30 ~ 90 dBSPL" };
    for (int i = 0; i < 8; ++i)
        rangeBox.addItem (ranges[i], i + 1);
    rangeBox.setSelectedId (1, juce::dontSendNotification);
    rangeBox.onChange = [this] { rangeChanged(); };
    addAndMakeVisible (rangeBox);

    for (auto* toggle : { &peakButton, &targetButton })
    {
        toggle->setColour (juce::TextButton::buttonOnColourId, juce::Colour (0x2e4fd1ff));
        toggle->setColour (juce::TextButton::textColourOnId, juce::Colour (0xff4fd1ff));
    }
    peakButton.setButtonText (utf8 ("피크 홀드"));
    peakButton.onClick = [this] { togglePeakHold(); };
    addAndMakeVisible (peakButton);
    targetButton.setButtonText (utf8 ("목표 곡선"));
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
    referenceSlider.setValue (94.0, juce::sendNotificationAsync);
    addAndMakeVisible (referenceSlider);

    referenceLabel.setText (utf8 ("기준 SPL 94.0 dB"), juce::dontSendNotification);
    referenceLabel.setColour (juce::Label::textColourId, juce::Colour (0xffa7b5c4));
    NumberEntry::attach (referenceLabel, referenceSlider, 1, nullptr);
    addAndMakeVisible (referenceLabel);

    calibrationStatus.setText (utf8 ("보정 안 됨 (dBFS)"), juce::dontSendNotification);
    calibrationStatus.setColour (juce::Label::textColourId, juce::Colour (0xff6f8094));
    addAndMakeVisible (calibrationStatus);

    calibrateButton.setButtonText (utf8 ("보정"));
    calibrateButton.onClick = [this] { calibrateFromInput(); };
    addAndMakeVisible (calibrateButton);

    ncBox.addItem (utf8 ("NC: 끔"), 1);
    for (int i = 0; i < 11; ++i)
        ncBox.addItem ("NC-" + juce::String (15 + 5 * i), i + 2);
    ncBox.setSelectedId (1, juce::dontSendNotification);
    ncBox.onChange = [this] { ncCurveChanged(); };
    addAndMakeVisible (ncBox);

    ncStatus.setText (utf8 ("측정 NC: --"), juce::dontSendNotification);
    ncStatus.setColour (juce::Label::textColourId, juce::Colour (0xffa7b5c4));
    addAndMakeVisible (ncStatus);

    transferChart = std::make_unique<SpectrumDisplay>();
    transferChart->sampleRate = 48000.0;
    transferChart->setFftSize (16384);
    transferChart->setDbRange (-90.0f, 15.0f);
    addChildComponent (*transferChart);

    phaseStrip = std::make_unique<PhaseCoherenceStrip>();
    addChildComponent (*phaseStrip);

    updateAdvice();
}

RTAPanel::~RTAPanel()
{
    stopActivity();
}

// Spectrum processing ---------------------------------------------------------

void RTAPanel::smoothSpectrum (std::vector<float>& spectrumDb, double fs, float fraction)
{
    smoothOctaveFraction (spectrumDb, fs, fraction);
}

std::array<float, 8> RTAPanel::octaveBandLevels (const std::vector<float>& S, double fs)
{
    std::array<float, 8> levels;
    levels.fill (-120.0f);
    const int n = (int) S.size();
    if (n < 4 || ! (fs > 0.0) || ! std::isfinite (fs))
        return levels;

    const int last = n - 1;
    const double w = fs * 0.5 / std::max (last, 1);
    std::vector<double> prefix ((size_t) n + 1, 0.0);
    for (int k = 0; k < n; ++k)
        prefix[(size_t) k + 1] = prefix[(size_t) k] + std::pow (10.0, S[(size_t) k] / 10.0);

    const auto& centres = RtaChart::octaveCentres();
    for (size_t b = 0; b < 8; ++b)
    {
        const double fc = (double) centres[b];
        const auto [lo, hi] = binRange (fc / std::sqrt (2.0), fc * std::sqrt (2.0), w, last);
        if (lo < hi)
            levels[b] = (float) (10.0 * std::log10 (prefix[(size_t) hi + 1] - prefix[(size_t) lo] + 1.0e-20));
    }
    return levels;
}

std::vector<float> RTAPanel::binsToGrid (const std::vector<float>& S, double fs)
{
    const int n = (int) S.size();
    if (n < 4 || ! (fs > 0.0) || ! std::isfinite (fs))
        return {};

    const double w = fs * 0.5 / std::max (n - 1, 1);
    std::vector<float> grid ((size_t) RtaChart::gridSize);
    for (int i = 0; i < RtaChart::gridSize; ++i)
    {
        const double x = RtaChart::gridFrequency (i) / w;
        const int k = juce::jlimit (0, n - 2, (int) std::min (x, (double) n));
        const double t = juce::jlimit (0.0, 1.0, x - k);
        grid[(size_t) i] = (float) (S[(size_t) k] + (S[(size_t) k + 1] - S[(size_t) k]) * t);
    }
    return grid;
}

std::vector<float> RTAPanel::curveToGrid (const std::vector<float>& F, const std::vector<float>& D)
{
    const size_t m = std::min (F.size(), D.size());
    if (m < 2)
        return {};

    std::vector<float> grid ((size_t) RtaChart::gridSize);
    size_t j = 0;
    for (int i = 0; i < RtaChart::gridSize; ++i)
    {
        const float f = RtaChart::gridFrequency (i);
        while (j + 2 < m && f > F[j + 1])
            ++j;
        const float a = std::log10 (std::max (F[j], 1.0f));
        const float c = std::log10 (std::max (F[j + 1], 1.0f));
        const float t = c <= a ? 0.0f : juce::jlimit (0.0f, 1.0f, (std::log10 (f) - a) / (c - a));
        grid[(size_t) i] = D[j] + (D[j + 1] - D[j]) * t;
    }
    return grid;
}

// Rating ------------------------------------------------------------------------

const std::array<RTAPanel::NcRow, 11>& RTAPanel::ncCurveTable()
{
    static const std::array<NcRow, 11> table { {
        { 15, { 47, 36, 29, 22, 17, 14, 12, 11 } },
        { 20, { 51, 40, 33, 26, 22, 19, 17, 16 } },
        { 25, { 54, 44, 37, 31, 27, 24, 22, 21 } },
        { 30, { 57, 48, 41, 35, 31, 29, 28, 27 } },
        { 35, { 60, 52, 45, 40, 36, 34, 33, 32 } },
        { 40, { 64, 56, 50, 45, 41, 39, 38, 37 } },
        { 45, { 67, 60, 54, 49, 46, 44, 43, 42 } },
        { 50, { 71, 64, 58, 54, 51, 49, 48, 47 } },
        { 55, { 74, 67, 62, 58, 56, 54, 53, 52 } },
        { 60, { 77, 71, 67, 63, 61, 59, 58, 57 } },
        { 65, { 80, 75, 71, 68, 66, 64, 63, 62 } },
    } };
    return table;
}

int RTAPanel::rateNoiseCriterion (const std::array<float, 8>& bands)
{
    for (auto& row : ncCurveTable())
    {
        bool below = true;
        for (size_t j = 0; j < 8; ++j)
            below = below && bands[j] <= row.levels[j];
        if (below)
            return row.number;
    }
    return 99;
}

juce::String RTAPanel::signedDbText (float x)
{
    return juce::String (x >= 0.0f ? "+" : utf8 ("\xe2\x88\x92")) + juce::String (std::abs (x), 1);
}

juce::String RTAPanel::frequencyText (float hz)
{
    if (hz >= 10000.0f)
        return NumberText::general (hz / 1000.0f) + " kHz";
    if (hz >= 1000.0f)
        return juce::String (hz / 1000.0f, 1) + " kHz";
    return juce::String ((int) std::nearbyint (hz)) + " Hz";
}

juce::uint32 RTAPanel::inputLevelColour (float L)
{
    if (L > -1.0f)
        return red;
    if ((L > -6.0f && L <= -1.0f) || L < -50.0f)
        return orange;
    return green;
}

// Shell inputs ------------------------------------------------------------------

void RTAPanel::setTarget (const std::vector<float>& freqs, const std::vector<float>& dB)
{
    transferChart->setTarget (freqs, dB);
    targetCurve = curveToGrid (freqs, dB);
    chart.setTarget (targetCurve);
    if (! currentCurve.empty())
        compareWithTarget();
    updateAdvice();
}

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
        calibrationStatus.setColour (juce::Label::textColourId, juce::Colour (0xff6f8094));
    }
    chart.setUnitLabel (calibrated ? "dB SPL" : "dBFS");

    const int range = rangeBox.getSelectedId();
    if (calibrated && range <= 5)
        rangeBox.setSelectedId (7, juce::sendNotificationSync);
    else if (! calibrated && range >= 6)
        rangeBox.setSelectedId (1, juce::sendNotificationSync);

    std::fill (transferChart->peakCurve.begin(), transferChart->peakCurve.end(), -200.0f);
    chart.clearPeak();
    clearAverage();
    updateAdvice();
}

// Run state ---------------------------------------------------------------------

void RTAPanel::startMeasurement()
{
    if (running)
    {
        stopActivity();
        return;
    }

    running = true;
    startButton.setButtonText (utf8 ("측정 중지"));
    startButton.setToggleState (true, juce::dontSendNotification);

    if (transferMode)
    {
        // No level control of its own: the noise starts at the default level,
        // not at whatever gain the page that played last left in the engine.
        engine.gain.exchange (pinkNoiseGain (defaultPinkNoiseDbfs));
        engine.mode.store (1);
        engine.referenceAnalyser->reset();
        engine.micAnalyser->reset();
        engine.outputEnabled.exchange (true);
        engine.acquireTransferFunction();
    }
    else
    {
        haveQuietest = false;
        signalAboveNoise = false;
        levelHistory.clear();
        pullTarget();
        engine.deviceManager.addAudioCallback (this);
    }

    startTimer (33);
}

void RTAPanel::stopActivity()
{
    if (! running)
        return;

    running = false;
    startButton.setButtonText (utf8 ("측정 시작"));
    startButton.setToggleState (false, juce::dontSendNotification);

    if (transferMode)
    {
        engine.stopOutput();
        engine.releaseTransferFunction();
    }
    else
    {
        engine.deviceManager.removeAudioCallback (this);
    }

    stopTimer();
    updateAdvice();
}

bool RTAPanel::deviceInterrupted (const juce::String& reason)
{
    return stopForDevice (running, &ncStatus, reason);
}

void RTAPanel::pullTarget()
{
    if (! targetCurve.empty() || ! targetProvider)
        return;
    std::vector<float> freqs, dB;
    if (targetProvider (freqs, dB) && ! freqs.empty())
        setTarget (freqs, dB);
}

// Audio -------------------------------------------------------------------------

void RTAPanel::audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputChannelData,
                                                 int numOutputChannels, int numSamples,
                                                 const juce::AudioIODeviceCallbackContext&)
{
    for (int c = 0; c < numOutputChannels; ++c)
        if (outputChannelData[c] != nullptr)
            juce::FloatVectorOperations::clear (outputChannelData[c], numSamples);
}

void RTAPanel::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    if (device != nullptr && device->getCurrentSampleRate() > 0.0)
        sampleRate = device->getCurrentSampleRate();
}

void RTAPanel::audioDeviceStopped() {}

// Ticks -------------------------------------------------------------------------

void RTAPanel::timerCallback()
{
    if (transferMode)
        tickTransfer();
    else
        tickRta();
}

void RTAPanel::tickRta()
{
    auto& spectrum = scratchSpectrum;
    if (! engine.micAnalyser->getLatest (spectrum))
        return;

    MicCalibration::instance().applyToSpectrum (spectrum, sampleRate);

    double total = 0.0;
    for (float s : spectrum)
        total += std::pow (10.0, s / 10.0);
    inputLevelDb = (float) (10.0 * std::log10 (total + 1.0e-20));

    const bool withOffset = std::abs (calOffsetDb) > 0.001f;
    bandLevels = octaveBandLevels (spectrum, sampleRate);
    if (withOffset)
        for (auto& b : bandLevels)
            b += calOffsetDb;

    smoothOctaveFraction (spectrum, sampleRate, smoothingFraction, scratchPrefix);
    if (withOffset)
        for (auto& s : spectrum)
            s += calOffsetDb;
    spectrumBins = spectrum;

    currentCurve = binsToGrid (spectrumBins, sampleRate);
    chart.setCurrent (currentCurve);
    if (currentCurve.size() >= 2)
        strip.pushColumn (currentCurve);

    levelHistory.push_back (inputLevelDb);
    while (levelHistory.size() > 15)
        levelHistory.pop_front();
    double power = 0.0;
    for (float x : levelHistory)
        power += std::pow (10.0, x / 10.0);
    meanLevelDb = (float) (10.0 * std::log10 (power / (double) levelHistory.size() + 1.0e-20));
    if (levelHistory.size() >= 15 && (! haveQuietest || meanLevelDb < quietestLevelDb))
    {
        quietestLevelDb = meanLevelDb;
        haveQuietest = true;
    }
    signalAboveNoise = haveQuietest && meanLevelDb - quietestLevelDb >= minSignalToNoiseDb;

    // Noise criterion.
    ncRating = calibrated ? rateNoiseCriterion (bandLevels) : -1;
    const int ncId = ncBox.getSelectedId();
    if (ncId == 1)
        ncStatus.setText (utf8 ("측정 NC: --"), juce::dontSendNotification);
    else if (! calibrated)
        ncStatus.setText (utf8 ("측정 NC: 보정 후 표시"), juce::dontSendNotification);
    else if (ncRating == 99)
        ncStatus.setText (utf8 ("측정 NC: NC-65 초과"), juce::dontSendNotification);
    else
        ncStatus.setText (utf8 ("측정 NC: NC-") + juce::String (ncRating), juce::dontSendNotification);
    if (ncId >= 2 && ncId <= 12)
    {
        const auto& row = ncCurveTable()[(size_t) (ncId - 2)];
        chart.setNcOverlay (std::vector<float> (row.levels.begin(), row.levels.end()),
                            std::vector<float> (bandLevels.begin(), bandLevels.end()));
    }

    if (averagingOn && ! currentCurve.empty())
    {
        addToAverage (currentCurve);
        chart.setAverage (averageCurve);
    }

    compareWithTarget();
    updateAdvice();
}

void RTAPanel::addToAverage (const std::vector<float>& curve)
{
    // A running sum replaces re-averaging every stored curve on every tick:
    // "5초" subtracts the curve that leaves its window, "누적" stores none.
    if (averageSum.size() != curve.size())
        clearAverage();
    if (averageSum.empty())
        averageSum.assign (curve.size(), 0.0);

    for (size_t j = 0; j < curve.size(); ++j)
        averageSum[j] += curve[j];
    ++averageCount;

    if (maxAverageFrames <= 150)
    {
        averageFrames.push_back (curve);
        if ((int) averageFrames.size() > maxAverageFrames)
        {
            const auto& oldest = averageFrames.front();
            for (size_t j = 0; j < oldest.size(); ++j)
                averageSum[j] -= oldest[j];
            averageFrames.pop_front();
            --averageCount;
        }
    }

    averageCurve.resize (curve.size());
    for (size_t j = 0; j < curve.size(); ++j)
        averageCurve[j] = (float) (averageSum[j] / (double) averageCount);
}

void RTAPanel::clearAverage()
{
    averageFrames.clear();
    averageSum.clear();
    averageCount = 0;
    averageCurve.clear();
    chart.setAverage (averageCurve);
}

void RTAPanel::tickTransfer()
{
    auto& tf = *engine.transferFunction;
    if (! tf.newResult.load())
        return;

    const auto snap = tf.getSnapshot();
    if (! snap.valid)
        return;

    auto magnitude = snap.magnitudeDb;
    MicCalibration::instance().applyToSpectrum (magnitude, snap.sampleRate);
    smoothOctaveFraction (magnitude, snap.sampleRate, smoothingFraction, scratchPrefix);
    transferChart->sampleRate = snap.sampleRate;
    transferChart->setTrace (0, magnitude, 0xff4fd1ff, "H1 Magnitude", true, false);
    spectrumBins = magnitude;

    auto phase = snap.phaseDeg;
    removeArrivalPhase (phase, snap.sampleRate, snap.delayMs);
    smoothPhase (phase, snap.sampleRate, smoothingFraction, &snap.coherence);
    phaseStrip->setData (phase, snap.coherence, snap.sampleRate);
}

// Controls ----------------------------------------------------------------------

std::vector<juce::Component*> RTAPanel::rtaOnlyComponents()
{
    return { &referenceSlider, &referenceLabel, &calibrateButton, &calibrationStatus, &ncBox, &ncStatus,
             &averaging, &snapshotA, &snapshotB, &targetButton, &chart, &strip };
}

void RTAPanel::modeChanged()
{
    if (running)
        stopActivity();

    transferMode = modeBox.getSelectedId() == 2;
    // The result card belongs to the measurement of the mode left.
    clearDeviation();
    levelHistory.clear();
    haveQuietest = false;
    signalAboveNoise = false;
    ncRating = -1;
    transferChart->clearAllTraces();
    transferChart->repaint();
    phaseStrip->clear();

    for (auto* c : rtaOnlyComponents())
        c->setVisible (! transferMode);
    transferChart->setVisible (transferMode);
    phaseStrip->setVisible (transferMode);

    resized();
    updateAdvice();
    repaint();
}

void RTAPanel::smoothingChanged (int index)
{
    smoothingFraction = smoothingFractions[juce::jlimit (0, 4, index)];
}

void RTAPanel::averagingChanged (int index)
{
    averagingOn = index > 0;
    maxAverageFrames = index == 2 ? 100000 : 150;
    clearAverage();
}

void RTAPanel::rangeChanged()
{
    const int id = rangeBox.getSelectedId();
    if (id < 1 || id > 8)
        return;
    const auto [bottom, top] = rangePresets[id - 1];
    transferChart->setDbRange (bottom, top);
    chart.setDbRange (bottom, top);
}

void RTAPanel::togglePeakHold()
{
    peakHold = ! peakHold;
    peakButton.setToggleState (peakHold, juce::dontSendNotification);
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
        const auto& source = averagingOn && ! averageCurve.empty() ? averageCurve : currentCurve;
        if (! source.empty())
        {
            chart.setSnapshot (slot, source);
            return;
        }
    }
    else if (! spectrumBins.empty())
    {
        transferChart->setTrace (3 + slot, spectrumBins, slot == 0 ? 0xff8c6bff : 0xffa7b5c4,
                                 slot == 0 ? "Snap A" : "Snap B", false, false);
        return;
    }
    ncStatus.setText (utf8 ("먼저 측정을 시작하세요"), juce::dontSendNotification);
}

void RTAPanel::resetView()
{
    chart.resetView();
    transferChart->minHz = transferChart->homeMinHz = 20.0f;
    transferChart->maxHz = transferChart->homeMaxHz = 20000.0f;
    transferChart->repaint();
    rangeChanged();
}

void RTAPanel::calibrateFromInput()
{
    if (calibrated)
    {
        setCalibration (false, 0.0f);
        return;
    }
    if (! running || inputLevelDb < -80.0f)
    {
        calibrationStatus.setText (utf8 ("기준 신호를 먼저 재생하세요 (입력 없음)"), juce::dontSendNotification);
        calibrationStatus.setColour (juce::Label::textColourId, juce::Colour (orange));
        return;
    }
    setCalibration (true, (float) referenceSlider.getValue() - inputLevelDb);
}

void RTAPanel::referenceSplChanged()
{
    referenceLabel.setText (utf8 ("기준 SPL ") + juce::String (referenceSlider.getValue(), 1) + " dB", juce::dontSendNotification);
}

void RTAPanel::ncCurveChanged()
{
    if (ncBox.getSelectedId() == 1)
        chart.setNcOverlay ({}, {});
}

void RTAPanel::openAdviceLink()
{
    if (onOpenPanel && advice.advicePageId.isNotEmpty())
        onOpenPanel (advice.advicePageId);
}

void RTAPanel::visibilityChanged()
{
    if (isVisible())
    {
        pullTarget();
        updateAdvice();
    }
}

// Rating and advice -------------------------------------------------------------

void RTAPanel::classifyDeviation (const std::vector<float>& C)
{
    deviation.hasDeviation = false;
    deviation.hasLargest = false;

    const auto& T = targetCurve;
    if (T.size() != (size_t) RtaChart::gridSize || C.size() != (size_t) RtaChart::gridSize)
        return;

    std::vector<int> W;
    for (int i = 0; i < RtaChart::gridSize; ++i)
    {
        const float f = RtaChart::gridFrequency (i);
        if (f >= 200.0f && f <= 8000.0f)
            W.push_back (i);
    }
    if (W.size() < 8)
    {
        chart.setMarker ({});
        return;
    }

    double sum = 0.0;
    for (int i : W)
        sum += C[(size_t) i] - T[(size_t) i];
    const double offset = sum / (double) W.size();

    std::vector<float> d (W.size());
    for (size_t k = 0; k < W.size(); ++k)
        d[k] = (float) (C[(size_t) W[k]] - T[(size_t) W[k]] - offset);

    size_t g = 0;
    double squares = 0.0;
    for (size_t k = 0; k < d.size(); ++k)
    {
        if (std::abs (d[k]) > std::abs (d[g]))
            g = k;
        squares += (double) d[k] * d[k];
    }
    deviation.rmsDeviationDb = (float) std::sqrt (squares / (double) d.size());
    deviation.hasDeviation = true;

    const float l = d[g];
    const float half = 0.5f * std::abs (l);
    size_t u = g, e = g;
    while (u > 0 && d[u - 1] * l > 0.0f && std::abs (d[u - 1]) > half)
        --u;
    while (e + 1 < d.size() && d[e + 1] * l > 0.0f && std::abs (d[e + 1]) > half)
        ++e;

    const int gi = W[g];
    deviation.largestFreqHz = RtaChart::gridFrequency (gi);
    deviation.largestDeviationDb = l;
    deviation.largestWidthOct = std::log2 (RtaChart::gridFrequency (W[e] + 1) / RtaChart::gridFrequency (W[u]));
    deviation.hasLargest = std::abs (l) >= 1.5f;

    if (deviation.hasLargest)
    {
        const bool narrow = deviation.largestWidthOct < 0.25f;
        if (l < 0.0f)
            deviation.deviationLabel = narrow ? utf8 ("EQ보다 위치·위상 확인") : utf8 ("넓은 딥 · 부스트는 +3 dB 이내로");
        else
            deviation.deviationLabel = narrow ? utf8 ("좁은 봉우리 · 공진 확인 후 좁은 컷") : utf8 ("EQ로 줄이기 좋음");

        RtaChart::Marker m;
        m.visible = true;
        m.freqHz = deviation.largestFreqHz;
        m.levelDb = C[(size_t) gi];
        m.text = frequencyText (deviation.largestFreqHz) + " " + signedDbText (l) + utf8 (" dB · ") + deviation.deviationLabel;
        m.colour = orange;
        chart.setMarker (m);
    }
    else
    {
        chart.setMarker ({});
        deviation.deviationLabel = {};
    }
}

void RTAPanel::compareWithTarget()
{
    if (signalAboveNoise)
        classifyDeviation (averagingOn && ! averageCurve.empty() ? averageCurve : currentCurve);
    else
        clearDeviation();
}

void RTAPanel::clearDeviation()
{
    deviation.hasDeviation = false;
    deviation.hasLargest = false;
    deviation.deviationLabel = {};
    chart.setMarker ({});
}

void RTAPanel::updateAdvice()
{
    if (running && ! transferMode && levelHistory.size() >= 15)
    {
        if (haveQuietest)
        {
            const float a = std::max (meanLevelDb - quietestLevelDb, 0.0f);
            snrGauge.setValue (a / 40.0f, juce::String ((int) std::nearbyint (a)),
                               a >= 30.0f ? green : (a >= 15.0f ? orange : red));
        }
        else
        {
            snrGauge.clear();
        }
        const float L = meanLevelDb;
        inputGauge.setValue ((L + 60.0f) / 60.0f, juce::String (juce::roundToInt (L)), inputLevelColour (L));
    }
    else
    {
        snrGauge.clear();
        inputGauge.clear();
    }

    if (deviation.hasDeviation && ! transferMode)
    {
        const float r = deviation.rmsDeviationDb;
        targetGauge.setValue (std::max (1.0f - r / 9.0f, 0.08f), juce::String (r, 1),
                              r <= 3.0f ? green : (r <= 6.0f ? orange : red));
    }
    else
    {
        targetGauge.clear();
    }

    juce::String caption;
    if (transferMode)
    {
        advice = { utf8 ("전달함수 모드는 핑크노이즈를 재생하며 응답·위상·코히런스를 봅니다."), {} };
    }
    else if (currentCurve.empty())
    {
        advice = { utf8 ("측정 시작을 누르면 결과와 다음 할 일을 알려 드려요."), {} };
    }
    else if (targetCurve.empty())
    {
        advice = { utf8 ("목표 곡선이 없어 편차를 계산할 수 없어요. 목표 곡선을 먼저 고르세요."), "target" };
        caption = utf8 ("목표 곡선 고르기 →");
    }
    else if (! signalAboveNoise)
    {
        advice = { utf8 ("마이크에 들어온 소리가 이번 측정에서 가장 조용했던 순간보다 ") + juce::String ((int) minSignalToNoiseDb)
                       + utf8 (" dB 이상 크지 않아 목표와 비교하지 않았어요. 조용한 상태에서 측정을 시작한 뒤 신호를 재생하세요."), {} };
    }
    else if (deviation.hasLargest && deviation.largestDeviationDb < 0.0f && deviation.largestWidthOct < 0.25f)
    {
        advice = { utf8 ("가장 큰 차이가 좁고 깊은 딥이에요. EQ보다 타임 얼라인먼트에서 극성과 도달 시간을 먼저 확인하세요."), "sweep" };
        caption = utf8 ("타임 얼라인먼트 열기 →");
    }
    else if (deviation.hasDeviation && deviation.rmsDeviationDb > 3.0f)
    {
        advice = { utf8 ("목표와 평균 ") + juce::String (deviation.rmsDeviationDb, 1)
                       + utf8 (" dB 차이예요. EQ 자동 추천으로 넓은 차이부터 맞춰 보세요."), "eq_recommend" };
        caption = utf8 ("EQ 자동 추천 열기 →");
    }
    else
    {
        advice = { utf8 ("목표 곡선에 잘 맞아요 (평균 ") + juce::String (deviation.rmsDeviationDb, 1)
                       + utf8 (" dB). 목표 대비 점수에서 최종 확인하세요."), "spl" };
        caption = utf8 ("목표 대비 점수 열기 →");
    }

    adviceLink.setButtonText (caption);
    adviceLink.setVisible (advice.advicePageId.isNotEmpty());
    repaint (resultCard);
    repaint (nextCard);
}

// Layout ------------------------------------------------------------------------

void RTAPanel::resized()
{
    const int w = getWidth(), h = getHeight();
    separators.clear();

    // First row.
    auto row = juce::Rectangle<int> (0, 0, w, 44);
    firstRow = row;
    auto place = [&row] (juce::Component& c, int width) { c.setBounds (row.removeFromLeft (width).withTrimmedTop (2).withHeight (40)); };
    auto gap = [&row] (int width) { row.removeFromLeft (width); };

    place (startButton, 128);
    gap (8);
    place (modeBox, 112);
    gap (12);
    separators.push_back (row.getX());
    gap (12);
    gap (46);
    place (smoothing, smoothing.getIdealWidth());
    gap (8);
    if (! transferMode)
    {
        gap (34);
        place (averaging, averaging.getIdealWidth());
        gap (8);
    }
    place (rangeBox, 140);
    gap (8);
    place (peakButton, 92);
    gap (12);
    separators.push_back (row.getX());
    gap (12);

    // The last group keeps room to read its labels: its buttons narrow from
    // their widths down to their texts; when even that does not fit, the
    // group moves to a row of its own under the second row.
    struct GroupButton { juce::TextButton* button; int width; };
    std::vector<GroupButton> group;
    if (! transferMode)
        group = { { &targetButton, 92 }, { &snapshotA, 84 }, { &snapshotB, 84 } };
    group.push_back ({ &resetButton, 72 });
    const int groupGaps = 8 * ((int) group.size() - 1);
    int fullWidth = groupGaps, leastWidth = groupGaps;
    std::vector<int> least;
    for (auto& b : group)
    {
        const auto font = getLookAndFeel().getTextButtonFont (*b.button, 40);
        least.push_back (std::min (b.width, juce::roundToInt (font.getStringWidthFloat (b.button->getButtonText())) + 22));
        fullWidth += b.width;
        leastWidth += least.back();
    }
    const bool ownRow = row.getWidth() < leastWidth;
    const float share = row.getWidth() >= fullWidth || fullWidth == leastWidth
                            ? 1.0f
                            : (float) (row.getWidth() - leastWidth) / (float) (fullWidth - leastWidth);
    auto groupRow = ownRow ? juce::Rectangle<int> (0, 90, w, 34) : row;
    for (size_t i = 0; i < group.size(); ++i)
    {
        const int width = ownRow ? group[i].width : least[i] + (int) (share * (float) (group[i].width - least[i]));
        auto slot = groupRow.removeFromLeft (width);
        group[i].button->setBounds (ownRow ? slot.withTrimmedTop (2).withHeight (30) : slot.withTrimmedTop (2).withHeight (40));
        groupRow.removeFromLeft (8);
    }

    // Second row.
    const int y0 = 50;
    auto second = juce::Rectangle<int> (0, y0, w, 34);
    clearPeaksButton.setBounds (second.removeFromRight (110).withY (y0 + 2).withHeight (30));
    if (! transferMode)
    {
        referenceSlider.setBounds (second.removeFromLeft (140).withY (y0 + 4).withHeight (26));
        referenceLabel.setBounds (second.removeFromLeft (130));
        calibrateButton.setBounds (second.removeFromLeft (110).withY (y0 + 2).withHeight (30));
        second.removeFromLeft (8);
        calibrationStatus.setBounds (second.removeFromLeft (230));
        ncBox.setBounds (second.removeFromLeft (110).withY (y0 + 2).withHeight (30));
        second.removeFromLeft (8);
        ncStatus.setBounds (second.removeFromLeft (200));
    }

    // Content: the chart area and the column of cards.
    const int contentTop = y0 + 34 + (ownRow ? 40 : 0) + 12;
    auto content = juce::Rectangle<int> (0, contentTop, w, std::max (0, h - contentTop));
    auto column = content.removeFromRight (std::min (w < 1101 ? 300 : 360, w));
    qualityCard = column.removeFromTop (176);
    column.removeFromTop (12);
    nextCard = column.removeFromBottom (156);
    column.removeFromBottom (12);
    resultCard = column;

    auto inner = qualityCard.withTrimmedTop (34).reduced (10, 0).withHeight (std::max (0, qualityCard.getHeight() - 44));
    auto gaugeRow = inner.removeFromTop (std::max (0, inner.getHeight() - 16));
    const int third = gaugeRow.getWidth() / 3;
    snrGauge.setBounds (gaugeRow.removeFromLeft (third));
    inputGauge.setBounds (gaugeRow.removeFromLeft (third));
    targetGauge.setBounds (gaugeRow);
    hint.setBounds (inner);

    auto link = nextCard.reduced (16, 0).withTrimmedBottom (16);
    adviceLink.setBounds (link.removeFromBottom (std::min (42, std::max (0, nextCard.getHeight() - 32))));

    content.removeFromRight (12);
    if (! transferMode)
    {
        strip.setBounds (content.removeFromBottom (150));
        content.removeFromBottom (12);
        chart.setBounds (content);
    }
    else
    {
        phaseStrip->setBounds (content.removeFromBottom (110));
        content.removeFromBottom (8);
        transferChart->setBounds (content);
    }
}

// Drawing -----------------------------------------------------------------------

void RTAPanel::drawCard (juce::Graphics& g, juce::Rectangle<int> card, const juce::String& title) const
{
    drawCardFrame (g, card.toFloat(), 16.0f, 0xff0d1925, 0xff1e3043);
    g.setColour (juce::Colour (0xff6f8094));
    g.setFont (juce::Font (11.0f, juce::Font::bold));
    g.drawText (title, card.getX() + 16, card.getY() + 12, card.getWidth() - 32, 14, juce::Justification::centredLeft, true);
}

void RTAPanel::drawTile (juce::Graphics& g, juce::Rectangle<int> tile, const juce::String& value, juce::uint32 valueColour,
                         const juce::String& caption) const
{
    g.setColour (juce::Colour (0xff132231));
    g.fillRoundedRectangle (tile.toFloat(), 10.0f);
    g.setColour (juce::Colour (valueColour));
    g.setFont (juce::Font (23.0f));
    g.drawText (value, tile.getX() + 10, tile.getY() + 10, tile.getWidth() - 20, 30, juce::Justification::centredLeft, true);
    g.setColour (juce::Colour (0xff6f8094));
    g.setFont (juce::Font (12.0f));
    g.drawText (caption, tile.getX() + 10, tile.getY() + 44, tile.getWidth() - 20, 18, juce::Justification::centredLeft, true);
}

void RTAPanel::drawResultRow (juce::Graphics& g, juce::Rectangle<int> row, const juce::String& label, const juce::String& value) const
{
    g.setColour (juce::Colour (0xff1e3043));
    g.fillRect (row.getX(), row.getY(), row.getWidth(), 1);
    g.setFont (juce::Font (13.0f));
    g.setColour (juce::Colour (0xffa7b5c4));
    g.drawText (label, row, juce::Justification::centredLeft, true);
    g.setColour (juce::Colour (0xffecf1f6));
    g.drawText (value, row, juce::Justification::centredRight, true);
}

void RTAPanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff07101a));

    g.setColour (juce::Colour (0xff1e3043));
    for (int x : separators)
        g.fillRect (x, firstRow.getY() + 8, 1, std::max (0, firstRow.getHeight() - 16));

    if (! transferMode)
    {
        g.setColour (juce::Colour (0xff6f8094));
        g.setFont (juce::Font (11.0f, juce::Font::bold));
        g.drawText (utf8 ("해상도"), smoothing.getX() - 4 - 42, firstRow.getY(), 42, firstRow.getHeight(), juce::Justification::centredRight, false);
        g.drawText (utf8 ("평균"), averaging.getX() - 4 - 30, firstRow.getY(), 30, firstRow.getHeight(), juce::Justification::centredRight, false);
    }

    if (qualityCard.getWidth() <= 0 || qualityCard.getHeight() <= 0)
        return;

    drawCard (g, qualityCard, utf8 ("측정 품질"));
    drawCard (g, resultCard, utf8 ("결과"));

    // Result tiles.
    const int W = resultCard.getWidth() - 28;
    const int tileH = std::min (resultCard.getHeight() - 50, 74);
    const int tileY = resultCard.getY() + 36;
    const int leftW = std::min (W, W / 2) - 5;
    const juce::Rectangle<int> leftTile (resultCard.getX() + 14, tileY, leftW, std::max (0, tileH));
    const juce::Rectangle<int> rightTile (leftTile.getRight() + 10, tileY, std::max (0, W - leftW - 10), std::max (0, tileH));

    const bool haveLevel = ! currentCurve.empty() && ! levelHistory.empty();
    drawTile (g, leftTile, haveLevel ? juce::String (meanLevelDb + calOffsetDb, 1) : juce::String ("--"), 0xffecf1f6,
              calibrated ? utf8 ("평균 dB SPL") : utf8 ("평균 dBFS · 보정 전"));
    if (calibrated)
        drawTile (g, rightTile, ncRating < 0 ? juce::String ("--") : (ncRating == 99 ? juce::String ("> 65") : "NC-" + juce::String (ncRating)),
                  0xffecf1f6, utf8 ("배경 소음 등급"));
    else
        drawTile (g, rightTile, utf8 ("보정 필요"), 0xff6f8094, utf8 ("배경 소음 등급"));

    // Result rows.
    int y = tileY + std::max (0, tileH) + 10;
    const juce::Rectangle<int> row1 (resultCard.getX() + 14, y, W, 26);
    const juce::Rectangle<int> row2 (resultCard.getX() + 14, y + 26, W, 26);
    drawResultRow (g, row1, utf8 ("목표 대비 (200 Hz–8 kHz)"),
                   deviation.hasDeviation ? utf8 ("평균 ") + juce::String (deviation.rmsDeviationDb, 1) + " dB"
                                          : (targetCurve.empty() ? utf8 ("목표 곡선 없음") : juce::String ("--")));
    drawResultRow (g, row2, utf8 ("가장 큰 차이"),
                   deviation.hasLargest ? frequencyText (deviation.largestFreqHz) + " " + signedDbText (deviation.largestDeviationDb) + " dB"
                                        : juce::String ("--"));
    y += 52;

    // Note on the largest difference.
    const int remaining = resultCard.getBottom() - y;
    if (deviation.hasLargest && deviation.deviationLabel.isNotEmpty() && remaining > 30)
    {
        const bool narrowDip = deviation.largestDeviationDb < 0.0f && deviation.largestWidthOct < 0.25f;
        const juce::Rectangle<int> note (resultCard.getX() + 14, y + 6, W, std::min (remaining, 52) - 6);
        g.setColour (juce::Colour (narrowDip ? 0x1fff9f43u : 0x1f4fd1ffu));
        g.fillRoundedRectangle (note.toFloat(), 8.0f);
        const juce::String text = narrowDip
            ? frequencyText (deviation.largestFreqHz) + utf8 ("는 좁고 깊은 딥이라 EQ로 채우기 어렵습니다. 스피커 위치나 위상을 먼저 확인하세요.")
            : frequencyText (deviation.largestFreqHz) + " " + signedDbText (deviation.largestDeviationDb) + utf8 (" dB · ") + deviation.deviationLabel;
        g.setColour (juce::Colour (0xffa7b5c4));
        g.setFont (juce::Font (13.0f));
        g.drawFittedText (text, note.reduced (10), juce::Justification::centredLeft, 2, 0.9f);
    }

    // Next step.
    drawCard (g, nextCard, utf8 ("다음 단계"));
    if (advice.advicePageId.isNotEmpty())
    {
        g.setColour (juce::Colour (0x991592c8));
        g.drawRoundedRectangle (nextCard.toFloat().reduced (0.5f), 16.0f, 1.0f);
    }
    int textH = nextCard.getHeight() - 52;
    if (adviceLink.isVisible())
        textH -= std::min (48, std::max (0, textH));
    g.setColour (juce::Colour (0xffa7b5c4));
    g.setFont (juce::Font (13.0f));
    g.drawFittedText (advice.adviceText, nextCard.getX() + 16, nextCard.getY() + 36, nextCard.getWidth() - 32, std::max (0, textH),
                      juce::Justification::topLeft, 3, 0.9f);
}
