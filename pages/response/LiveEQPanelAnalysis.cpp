/*
 * Runs the page's periodic tick and keeps the curves it compares against. A tick fetches the
 * latest reference and microphone spectra, calibrates the microphone, measures its level, draws
 * the traces, updates the smoothed Harman score and finally passes the data to correct().
 * Calibration has to come first because everything after it reads the same micData. On a hidden
 * page the delay history and the level are still updated, but drawing, scoring and correction are
 * skipped. Smoothing for display is done on copies, so correct() receives unsmoothed spectra.
 */
#include "pages/response/LiveEQPanel.h"

#include "core/AudioEngine.h"
#include "core/CurveTools.h"
#include "core/HarmanScore.h"
#include "core/LiveEqMath.h"
#include "core/MicCalibration.h"
#include "core/ResponseLevels.h"
#include "core/Utf8.h"
#include "widgets/VYRLookAndFeel.h"

#include <algorithm>
#include <cmath>

// The page's tick: the generated and measured spectra (or the transfer
// function), the target and crossover traces and the Harman score.

namespace
{
constexpr juce::uint32 sourceTraceColour = VYRLookAndFeel::highlight;
constexpr juce::uint32 microphoneTraceColour = 0xffffd60a;
constexpr juce::uint32 crossoverTraceColour = 0xfffbbf24;
} // namespace

void LiveEQPanel::setTarget (const std::vector<float>& freqs, const std::vector<float>& dB)
{
    // The chart draws the target, while the copies below serve targetAt(). Passing empty vectors
    // returns targetAt() to its built-in slope.
    chart->setTarget (freqs, dB);
    targetFreqs = freqs;
    targetDb = dB;
}

void LiveEQPanel::setCrossoverCurve (const std::vector<float>& freqs, const std::vector<float>& dB)
{
    // Stored even while the trace is switched off, so that toggleCrossover() can show it later.
    crossoverFreqs = freqs;
    crossoverDb = dB;
    if (showCrossover)
        showCrossoverTrace();
}

void LiveEQPanel::showCrossoverTrace()
{
    chart->sampleRate = engine.sampleRate.load();
    chart->setTrace (2, crossoverDb, crossoverTraceColour, utf8 ("크로스오버").toStdString(), false, true);
}

float LiveEQPanel::targetAt (float f) const
{
    // Curves of unequal length are treated like a missing target.
    if (! targetDb.empty() && targetDb.size() == targetFreqs.size())
        return interpolateCurve (targetFreqs, targetDb, f);
    // Written as a negation so that NaN is caught along with zero and negative frequencies, before
    // the logarithm.
    if (! (f > 0.0f))
        return 0.0f;
    // Flat up to 2 kHz because of the max(): 1 kHz gives 0 dB, 4 kHz gives -3 dB and 16 kHz gives
    // -9 dB.
    return -3.0f * std::log2 (std::max (f, 2000.0f) / 2000.0f);
}

void LiveEQPanel::timerCallback()
{
    const bool visible = isVisible();
    if (visible)
        refreshTransport();

    // Read once, so that the playback check and the noise-floor learning below act on the same
    // answer within a tick.
    const bool outputOn = engine.outputEnabled.load();
    if (! outputOn && playing)
    {
        // The device stopped the output under the page: its claim goes back.
        playing = false;
        releaseTransferFunction();
    }

    std::vector<float> refData, micData;
    const bool haveRef = engine.referenceAnalyser != nullptr && engine.referenceAnalyser->getLatest (refData);
    // An empty spectrum counts as none; the bin width below is worked out from size() - 1.
    const bool haveMic = engine.micAnalyser != nullptr && engine.micAnalyser->getLatest (micData) && ! micData.empty();
    const double rate = engine.sampleRate.load();

    if (haveRef)
    {
        const auto now = juce::Time::currentTimeMillis();
        delayQueue.push_back ({ now, refData });
        // Keeps 400 ms, enough for the longest selectable delay of 300 ms, and never drops the
        // newest entry.
        while (delayQueue.size() > 1 && now - delayQueue.front().timeMs > 400)
            delayQueue.pop_front();
        // Searches from the newest entry back to the first one at least as old as the delay. With
        // 100 ms and entries aged 0, 33, 66, 99 and 132 ms, the one aged 132 is taken.
        if (displayDelayMs > 0)
            for (auto it = delayQueue.rbegin(); it != delayQueue.rend(); ++it)
                if (it->timeMs <= now - displayDelayMs)
                {
                    refData = it->spectrum;
                    break;
                }
    }

    float level = -120.0f;
    if (haveMic)
    {
        MicCalibration::instance().applyToSpectrum (micData, rate);

        // The room's floor is learnt only on this page while nothing plays:
        // hidden, the silence is another page's.
        if (! outputOn && visible)
        {
            // The first frame, or a changed spectrum size, restarts the average, since old bins
            // would no longer line up.
            if (noiseFloorDb.size() != micData.size())
            {
                noiseFloorDb = micData;
                noiseFrames = 1;
            }
            else
            {
                // Averages power, not decibels: a floor of -60 dB and a new frame at -40 dB give
                // about -49.6 dB. The tiny constant keeps the logarithm away from zero.
                for (size_t k = 0; k < micData.size(); ++k)
                    noiseFloorDb[k] = 10.0f * std::log10 (0.9f * std::pow (10.0f, noiseFloorDb[k] / 10.0f)
                                                          + 0.1f * std::pow (10.0f, micData[k] / 10.0f) + 1e-30f);
                ++noiseFrames;
            }
        }

        // The bins run from 0 to half the rate inclusive, so N bins span N - 1 steps: 8193 bins at
        // 48 kHz are about 2.93 Hz apart.
        const double binHz = rate / (2.0 * (double) std::max<size_t> (micData.size() - 1, 1));
        double power = 0.0;
        for (size_t k = 0; k < micData.size(); ++k)
        {
            const double f = (double) k * binHz;
            if (f >= 100.0 && f <= 10000.0)
                power += std::pow (10.0, 0.1 * (double) micData[k]);
        }
        // A sum over the bins, not a mean: 100 bins at -70 dB make -50 dB. Without a microphone
        // spectrum the level stays at -120 dB and counts as no signal.
        level = (float) (10.0 * std::log10 (power + 1e-20));
    }
    lastLevelDb = level;
    const bool noSignal = level < -50.0f;

    // The one new-result flag belongs to whichever page shows it: a hidden
    // page leaves it to the others.
    TransferFunctionSnapshot snapshot;
    if (visible && transferMode && engine.transferFunction != nullptr && engine.transferFunction->newResult.load())
        snapshot = engine.transferFunction->getSnapshot();

    if (visible)
    {
        std::vector<float> smoothedRef;
        if (haveRef)
        {
            smoothedRef = refData;
            smoothSpectrumOctaves (smoothedRef, rate, smoothingOctaves);
            chart->setTraceXY (0, liveEqDisplayGrid(), spectrumToDisplayGrid (smoothedRef, rate), sourceTraceColour,
                               utf8 ("원신호").toStdString(), true, false);
        }

        std::vector<float> measured;
        double measuredRate = rate;
        bool haveMeasured = false;
        // In this view a tick without a new result leaves the trace, strip and score as they were.
        if (transferMode)
        {
            if (snapshot.valid && ! snapshot.magnitudeDb.empty())
            {
                // A copy, so level alignment and smoothing leave the snapshot for correct()
                // unchanged.
                measured = snapshot.magnitudeDb;
                measuredRate = snapshot.sampleRate;
                if (haveMic)
                    alignCurveLevel (measured, measuredRate, micData, rate);
                smoothSpectrumOctaves (measured, measuredRate, smoothingOctaves);
                chart->setTraceXY (1, liveEqDisplayGrid(), spectrumToDisplayGrid (measured, measuredRate), microphoneTraceColour,
                                   utf8 ("마이크 (H1)").toStdString(), false, false);

                auto phase = snapshot.phaseDeg;
                // Must precede the smoothing: a 10 ms arrival delay turns the phase by a full
                // circle every 100 Hz, and smoothing would average across those turns.
                removeArrivalPhase (phase, measuredRate, snapshot.delayMs);
                smoothPhase (phase, measuredRate, smoothingOctaves, &snapshot.coherence);
                strip->setData (phase, snapshot.coherence, measuredRate);
                haveMeasured = true;
            }
        }
        else if (haveMic)
        {
            measured = micData;
            smoothSpectrumOctaves (measured, rate, smoothingOctaves);
            chart->setTraceXY (1, liveEqDisplayGrid(), spectrumToDisplayGrid (measured, rate), microphoneTraceColour,
                               utf8 ("마이크").toStdString(), false, false);
            haveMeasured = true;
        }

        if (haveMeasured)
        {
            if (noSignal)
            {
                // The next valid score then starts afresh instead of blending with one from before
                // the silence.
                scoreValid = false;
                gauge->clear();
            }
            else
            {
                // Subtracting the source leaves the response of the playback chain. H1 is already
                // such a ratio, so it is not subtracted again.
                if (! transferMode && smoothedRef.size() == measured.size())
                    for (size_t k = 0; k < measured.size(); ++k)
                        measured[k] -= smoothedRef[k];
                float s = harmanScore (measured, measuredRate, [this] (float f) { return targetAt (f); }, false);
                // A smoothed 80 followed by a raw 90 shows 81.5; after 15 scores the old value
                // weighs under 10 %.
                if (scoreValid)
                    s = 0.85f * scoreSmoothed + 0.15f * s;
                scoreValid = true;
                scoreSmoothed = s;
                gauge->setScore (s);
            }
        }
    }

    // A null pointer stands for a missing spectrum. The vectors are locals of this tick, so
    // correct() must copy whatever it wants to keep.
    if (visible)
        correct (haveRef ? &refData : nullptr, haveMic ? &micData : nullptr, snapshot, noSignal);
}
