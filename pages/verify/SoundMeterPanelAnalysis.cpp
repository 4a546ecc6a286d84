/*
 * Turns what the audio callback and the analyser leave behind into readings for the screen. Each
 * timer tick averages the microphone spectrum, reads the level, takes over a new analyser result
 * and then feeds the charts, which draw the members that the earlier steps have just filled. The
 * current box selections go back to the analyser at the end of the tick. The delay reference is
 * shared state: a negative value means that none is set, and takeAnalysisResult shows the drift
 * only while one is.
 */
#include "pages/verify/SoundMeterPanel.h"

#include "core/AudioEngine.h"
#include "core/CurveTools.h"
#include "core/MicCalibration.h"

#include <algorithm>
#include <cmath>

// The message thread's side of the meter: the level reading, the averaged
// microphone spectrum and the dual-channel analysis result with its arrival
// time and drift.

float SoundMeterPanel::ringRmsDb() const
{
    // The reading covers the newest 50 ms, for example 2400 samples at 48000 Hz, and no more than
    // the ring holds.
    const int length = std::min (ringSize, (int) (sampleRate.load() * 0.05));
    // This acquire pairs with the release store in the audio callback, so the samples stored
    // before the index moved are visible here.
    const int end = writeIndex.load (std::memory_order_acquire);
    double sum = 0.0;
    for (int i = 1; i <= length; ++i)
    {
        // i = 1 is the newest sample. Just after the writer has wrapped, end - i is negative and
        // the mask brings it back to the ring's far end.
        const float x = ring[(size_t) ((end - i) & ringMask)].load (std::memory_order_relaxed);
        sum += (double) x * x;
    }
    const double rms = length > 0 ? std::sqrt (sum / length) : 0.0;
    // The small addend keeps log10 away from zero: silence, or a length of 0, reads -200 dB
    // instead of minus infinity.
    return (float) (20.0 * std::log10 (rms + 1e-10));
}

void SoundMeterPanel::readLevel()
{
    level = ringRmsDb() + levelOffset;
    currentLevelDb = level;
    const char* suffix[] = { " dB(Z)", " dB(A)", " dB(C)" };
    // The suffixes stand in the same order as the filters array that audioDeviceAboutToStart
    // designs, so one weighting value selects both.
    levelLabel.setText (juce::String (level, 1) + suffix[juce::jlimit (0, 2, weighting.load())],
                        juce::dontSendNotification);
    // Only a running meter's reading is current (a calibration while it is
    // stopped reads the level it stopped at again).
    if (running)
    {
        lastReadingAt = juce::Time::getCurrentTime();
        readingStale = false;
        levelLabel.setColour (juce::Label::textColourId, juce::Colour (0xff34d399));
    }
}

void SoundMeterPanel::timerCallback()
{
    if (running && inputWatchdog.expired())
    {
        // An input switched off or missing is named; the meter starts again
        // once a device runs with it.
        const auto problem = engine.micProblem();
        stopActivity();
        notice.show (problem.isNotEmpty() ? problem : DeviceNotice::noInputText());
        // Only a problem that the engine can name arms the restart; input that stops for no stated
        // reason leaves this false.
        startWithDevice = problem.isNotEmpty();
        return;
    }

    averageSpectrum();
    readLevel();
    takeAnalysisResult();
    feedCharts();
    // The boxes are read again on each tick, so a changed selection reaches the analyser without
    // further wiring.
    if (analyser != nullptr)
        analyser->setSettings (analyserSettings());
}

TransferFunctionConfig SoundMeterPanel::analyserSettings() const
{
    TransferFunctionConfig c;
    const int fftId = fftSizeBox.getSelectedId();
    // Ids 1 to 5 give orders 12 to 16, which is 4096 to 65536 points. A box with no selection
    // returns 0 and is clamped to the smallest.
    c.fftOrder = juce::jlimit (1, 5, fftId) + 11;
    const int mode = averagingModeBox.getSelectedId();
    // The same box steers averageSpectrum, where 1 is the low pass, 2 the block mean and 3 no
    // averaging.
    c.averaging = mode == 1 ? 0.96f : mode == 2 ? 0.78f : 0.65f;
    c.minFrames = 20;
    c.impulsePreMs = 5.0f;
    c.sampleRate = sampleRate.load();
    c.impulsePostMs = impulsePostMsFor (c.fftOrder, c.sampleRate);
    c.window = juce::jlimit (1, 4, windowBox.getSelectedId()) - 1;
    return c;
}

float SoundMeterPanel::impulsePostMsFor (int order, double rate)
{
    // The length after the peak follows the length of one frame. Order 12 at 48000 Hz lasts 85.3
    // ms and gives 85.3 * 0.85 - 5, about 67.5 ms; at 96000 Hz the same order would give 31 ms and
    // is raised to 50.
    const double frameMs = std::pow (2.0, order) * 1000.0 / std::max (1.0, rate);
    return (float) juce::jlimit (50.0, 3000.0, frameMs * 0.85 - 5.0);
}

void SoundMeterPanel::averageSpectrum()
{
    if (engine.micAnalyser == nullptr)
        return;

    std::vector<float> copy;
    if (! engine.micAnalyser->getLatest (copy))
        return;
    MicCalibration::instance().applyToSpectrum (copy, sampleRate.load());

    const int mode = averagingModeBox.getSelectedId();
    const int amount = averagingAmountBox.getSelectedId();

    if (mode == 3)
    {
        spectrum = std::move (copy);
        return;
    }

    if (mode == 1)
    {
        // Amount 1 takes fc = 0.25, so alpha is 1 - exp(-0.105), about 0.10, and a new spectrum
        // counts for a tenth. Amount 3 takes fc = 1.0 and alpha is about 0.34, which follows
        // changes faster.
        const float fc = amount == 2 ? 0.5f : amount == 3 ? 1.0f : 0.25f;
        const float alpha = juce::jlimit (0.01f, 0.99f, 1.0f - std::exp (-2.0f * juce::MathConstants<float>::pi * fc / 15.0f));
        // A spectrum of another length starts the average over.
        if (lowPassState.size() != copy.size())
            lowPassState = copy;
        else
            for (size_t i = 0; i < copy.size(); ++i)
                lowPassState[i] = (1.0f - alpha) * lowPassState[i] + alpha * copy[i];
        spectrum = lowPassState;
        return;
    }

    const int depths[] = { 4, 8, 16, 32, 64, 100 };
    const int depth = depths[juce::jlimit (1, 6, amount) - 1];
    // The mean is taken bin by bin, so spectra of another length must not stay in the same
    // history.
    if (! fifoHistory.empty() && fifoHistory.back().size() != copy.size())
        fifoHistory.clear();
    fifoHistory.push_back (std::move (copy));
    // A smaller depth drops the surplus oldest entries at once. Since depth is at least 4, the
    // entry just pushed survives, so front() and the division by the size below are valid.
    while ((int) fifoHistory.size() > depth)
        fifoHistory.pop_front();

    const size_t length = fifoHistory.front().size();
    std::vector<double> sum (length, 0.0);
    for (const auto& entry : fifoHistory)
        for (size_t i = 0; i < std::min (length, entry.size()); ++i)
            sum[i] += entry[i];
    spectrum.resize (length);
    for (size_t i = 0; i < length; ++i)
        spectrum[i] = (float) (sum[i] / (double) fifoHistory.size());
}

// Replaces each bin by the mean power of a band 1/p octave wide around it. Averaging powers rather
// than dB values lets strong bins weigh as they do in energy.
void SoundMeterPanel::smoothMagnitude (std::vector<float>& dB, int p)
{
    const int m = (int) dB.size();
    if (p <= 0 || m < 2)
        return;

    // prefix[k] holds the power of all bins below k, so a band lo..hi sums to prefix[hi + 1] -
    // prefix[lo] whatever its width.
    std::vector<double> prefix ((size_t) m + 1, 0.0);
    for (int k = 0; k < m; ++k)
        prefix[(size_t) k + 1] = prefix[(size_t) k] + std::pow (10.0, dB[(size_t) k] / 10.0);

    const double down = std::pow (2.0, -0.5 / p), up = std::pow (2.0, 0.5 / p);
    std::vector<float> out (dB);
    for (int k = 1; k < m; ++k)
    {
        // With p = 6, bin 100 averages bins 94 to 105. Bin 0 is kept out of every band by the
        // lower limit of 1.
        const int lo = juce::jlimit (1, m - 1, (int) (down * k));
        const int hi = juce::jlimit (1, m - 1, (int) (up * k));
        if (lo < hi)
            out[(size_t) k] = (float) (10.0 * std::log10 ((prefix[(size_t) hi + 1] - prefix[(size_t) lo]) / (hi - lo + 1) + 1e-20));
    }
    // Bin 0 has no octave band around it, so it takes its neighbour's value.
    out[0] = out[1];
    dB = std::move (out);
}

void SoundMeterPanel::takeAnalysisResult()
{
    if (analyser == nullptr || ! analyser->newResult.load())
        return;

    const auto snap = analyser->getSnapshot();
    // An invalid snapshot leaves the previous curves, delay and drift on show.
    if (! snap.valid)
        return;

    impulse = snap.impulse;
    delayMs = snap.delayMs;
    impulsePeakIndex = snap.impulsePeak;

    const int ppoIds[] = { 0, 6, 12, 24 };
    const int ppo = ppoIds[juce::jlimit (1, 4, smoothingBox.getSelectedId()) - 1];
    const double rate = sampleRate.load();

    // Calibration comes before smoothing so that its correction is smoothed along with the curve.
    // The offset is one constant in dB and only shifts the finished result.
    magnitude = snap.magnitudeDb;
    MicCalibration::instance().applyToSpectrum (magnitude, snap.sampleRate);
    if (ppo > 0)
        smoothMagnitude (magnitude, ppo);
    if (std::abs (magnitudeOffset) > 0.001f)
        for (auto& v : magnitude)
            v += magnitudeOffset;

    phase = snap.phaseDeg;
    coherence = snap.coherence;
    if (! phase.empty())
    {
        // The arrival delay turns the phase further with rising frequency, so it is taken out
        // before neighbouring bins are averaged.
        removeArrivalPhase (phase, rate, snap.peakMs);
        if (ppo > 0)
            smoothPhase (phase, rate, 1.0f / (float) ppo, &coherence);
    }
    groupDelay = snap.groupDelayMs;

    delayButton.setButtonText (juce::String (delayMs, 2) + "ms");
    if (delayReference >= 0.0f)
    {
        // A positive drift means a later arrival: with a reference of 12.00 ms, a delay of 12.35
        // shows "+0.35ms". Less than 0.1 ms either way counts as no drift in the colour.
        const float d = delayMs - delayReference;
        driftLabel.setText ((d >= 0.0f ? "+" : "") + juce::String (d, 2) + "ms", juce::dontSendNotification);
        driftLabel.setColour (juce::Label::textColourId,
                              juce::Colour (std::abs (d) < 0.1f ? 0xff34d399 : d > 0.0f ? 0xfffbbf24 : 0xfff87171));
    }
}

void SoundMeterPanel::toggleDelayReference()
{
    if (delayReference < 0.0f)
    {
        // The delay of the last result taken becomes the zero point, so the drift starts at +0.00
        // until the next result arrives.
        delayReference = delayMs;
        delayButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff0a2a18));
        delayButton.setColour (juce::TextButton::textColourOffId, juce::Colour (0xff34d399));
        driftLabel.setText ("+0.00ms", juce::dontSendNotification);
        driftLabel.setColour (juce::Label::textColourId, juce::Colour (0xff34d399));
    }
    else
    {
        delayReference = -1.0f;
        delayButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff0a1828));
        delayButton.setColour (juce::TextButton::textColourOffId, juce::Colour (0xff60a5fa));
        driftLabel.setText ("---", juce::dontSendNotification);
        driftLabel.setColour (juce::Label::textColourId, juce::Colour (0xff3d5978));
    }

    // Impulse charts get the value in both directions, including the -1 that stands for no
    // reference.
    for (auto& chart : charts)
        if (chart->getType() == SMChartType::Impulse)
            chart->setReferenceTime (delayReference);
}
