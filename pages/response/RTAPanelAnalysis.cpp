/*
 * Turns microphone spectra and transfer-function results into what the page shows. On each timer
 * tick the watchdog is checked first, then one of two paths runs by mode. The RTA path corrects
 * the spectrum, takes its level and octave bands, smooths it, maps it to the grid, and then
 * updates the noise floor, rating and average before comparing with the target. The order matters,
 * since later steps use values set earlier in the same tick. The transfer path corrects and
 * smooths the magnitude, and removes the delay from the phase before smoothing it.
 */
#include "pages/response/RTAPanel.h"

#include "core/AudioEngine.h"
#include "core/CurveTools.h"
#include "core/MicCalibration.h"
#include "core/OctaveSmoothing.h"
#include "core/SpectrumAnalyser.h"
#include "core/TransferFunctionEngine.h"
#include "core/Utf8.h"
#include "widgets/NumberText.h"
#include "widgets/PhaseCoherenceStrip.h"
#include "widgets/SpectrumDisplay.h"

#include <cmath>

// The analysis: the spectrum on the chart's grid, the octave bands and their
// noise rating, the average, the transfer function's traces and the
// comparison with the target.

namespace
{
/** Bin range of [loHz, hiHz] for bins of width w, both ends limited to 1 … last. */
std::pair<int, int> binRange (double loHz, double hiHz, double w, int last)
{
    // Bin 0 is left out because it holds the DC part, not a frequency in a band.
    auto clampBin = [last] (int k) { return k <= 0 ? 1 : (k > last ? last : k); };
    // The quotient is limited before the cast, since converting a double too large for an int is
    // undefined. With w = 2.93 Hz, the band from 707 to 1414 Hz gives bins 241 to 482.
    return { clampBin ((int) std::min (loHz / w, (double) last + 1.0)), clampBin ((int) std::min (hiHz / w, (double) last + 1.0)) };
}

} // namespace

// Spectrum processing ---------------------------------------------------------

void RTAPanel::smoothSpectrum (std::vector<float>& spectrumDb, double fs, float fraction)
{
    smoothOctaveFraction (spectrumDb, fs, fraction);
}

// Adds up power per octave from a spectrum in dB. Bands that get no sum keep -120.
std::array<float, 8> RTAPanel::octaveBandLevels (const std::vector<float>& S, double fs)
{
    std::array<float, 8> levels;
    levels.fill (-120.0f);
    const int n = (int) S.size();
    // Written as a negated comparison so that a NaN rate is refused as well.
    if (n < 4 || ! (fs > 0.0) || ! std::isfinite (fs))
        return levels;

    const int last = n - 1;
    // The bins run from 0 Hz to half the sample rate, both included, so n bins have n - 1 steps
    // between them.
    const double w = fs * 0.5 / std::max (last, 1);
    // prefix[k] holds the power of the bins below k, so a band's sum from lo to hi is one
    // subtraction: prefix[hi + 1] - prefix[lo].
    std::vector<double> prefix ((size_t) n + 1, 0.0);
    for (int k = 0; k < n; ++k)
        prefix[(size_t) k + 1] = prefix[(size_t) k] + std::pow (10.0, S[(size_t) k] / 10.0);

    const auto& centres = RtaChart::octaveCentres();
    for (size_t b = 0; b < 8; ++b)
    {
        const double fc = (double) centres[b];
        const auto [lo, hi] = binRange (fc / std::sqrt (2.0), fc * std::sqrt (2.0), w, last);
        // A band wholly above the last bin has both ends limited to the same bin and is skipped
        // here. The 1.0e-20 keeps the logarithm finite for zero power.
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
        // The grid frequency as a fractional bin number. With 8193 bins at 48 kHz, 1000 Hz is
        // 341.33, so the result lies a third of the way from bin 341 to 342.
        const double x = RtaChart::gridFrequency (i) / w;
        // k stops at n - 2 so that k + 1 exists. Beyond the last bin t becomes 1 and the last
        // level is held.
        const int k = juce::jlimit (0, n - 2, (int) std::min (x, (double) n));
        const double t = juce::jlimit (0.0, 1.0, x - k);
        grid[(size_t) i] = (float) (S[(size_t) k] + (S[(size_t) k + 1] - S[(size_t) k]) * t);
    }
    return grid;
}

std::vector<float> RTAPanel::curveToGrid (const std::vector<float>& F, const std::vector<float>& D)
{
    // Lists of unequal length are cut to the shorter one.
    const size_t m = std::min (F.size(), D.size());
    if (m < 2)
        return {};

    std::vector<float> grid ((size_t) RtaChart::gridSize);
    size_t j = 0;
    for (int i = 0; i < RtaChart::gridSize; ++i)
    {
        const float f = RtaChart::gridFrequency (i);
        // j moves forward and does not return, so F must be in rising order, as the grid is. The
        // limit keeps j + 1 within the list.
        while (j + 2 < m && f > F[j + 1])
            ++j;
        const float a = std::log10 (std::max (F[j], 1.0f));
        const float c = std::log10 (std::max (F[j + 1], 1.0f));
        // Two points at the same frequency would divide by zero, so t is 0 there. Outside the
        // curve its end levels are held. Between 100 Hz at 0 dB and 1000 Hz at -6 dB, 316 Hz gives
        // t = 0.5 and -3 dB.
        const float t = c <= a ? 0.0f : juce::jlimit (0.0f, 1.0f, (std::log10 (f) - a) / (c - a));
        grid[(size_t) i] = D[j] + (D[j + 1] - D[j]) * t;
    }
    return grid;
}

// Rating ------------------------------------------------------------------------

const std::array<RTAPanel::NcRow, 11>& RTAPanel::ncCurveTable()
{
    // Rows must stay in rising order, because rateNoiseCriterion returns the first that fits and
    // the NC box's ids index them directly. The levels run from the lowest octave band to the
    // highest.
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
    // One band over its limit rejects a row. With the fifth band at 33 dB and the others at 0,
    // NC-30 fails (31) and NC-35 fits (36). The 99 returned after the loop is a mark that tickRta
    // shows as above NC-65.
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
    // The sign is written apart from the absolute value to get a true minus sign instead of a
    // hyphen. Zero reads "+0.0".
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
    // Red above -1 dBFS, orange from there down to just above -6 and again below -50, green
    // between: -30 is green.
    if (L > -1.0f)
        return red;
    if ((L > -6.0f && L <= -1.0f) || L < -50.0f)
        return orange;
    return green;
}

// Ticks -------------------------------------------------------------------------

void RTAPanel::timerCallback()
{
    // Tested before either tick, and the return keeps a stopped run from taking another reading.
    // The run is stopped first, then the reason is shown.
    if (inputWatchdog.expired())
    {
        stopActivity();
        deviceNotice.show (DeviceNotice::noInputText());
        return;
    }

    if (transferMode)
        tickTransfer();
    else
        tickRta();
}

void RTAPanel::tickRta()
{
    // A member buffer is reused so that its memory can serve from tick to tick.
    auto& spectrum = scratchSpectrum;
    if (! engine.micAnalyser->getLatest (spectrum))
        return;

    // Applied first, so the level, the bands and the curve share the same microphone correction.
    MicCalibration::instance().applyToSpectrum (spectrum, sampleRate);

    // Powers are added, not decibels: two bins at -30 dB give -27 dB. The level stays without the
    // SPL offset, which calibrateFromInput depends on.
    double total = 0.0;
    for (float s : spectrum)
        total += std::pow (10.0, s / 10.0);
    inputLevelDb = (float) (10.0 * std::log10 (total + 1.0e-20));

    const bool withOffset = std::abs (calOffsetDb) > 0.001f;
    // The bands are taken before smoothing and before the offset is added to the spectrum. They
    // get the offset separately, so it is counted once.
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
    markReadingsCurrent();
    chart.setCurrent (currentCurve);
    if (currentCurve.size() >= 2)
        strip.pushColumn (currentCurve);

    // Averages the power of the last 15 levels, about half a second at the timer's rate, so one
    // loud or quiet tick does not set the reading.
    levelHistory.push_back (inputLevelDb);
    while (levelHistory.size() > 15)
        levelHistory.pop_front();
    double power = 0.0;
    for (float x : levelHistory)
        power += std::pow (10.0, x / 10.0);
    meanLevelDb = (float) (10.0 * std::log10 (power / (double) levelHistory.size() + 1.0e-20));
    // A shorter history could give a false floor, so the quietest level waits for a full window.
    if (levelHistory.size() >= 15 && (! haveQuietest || meanLevelDb < quietestLevelDb))
    {
        quietestLevelDb = meanLevelDb;
        haveQuietest = true;
    }
    // With a quietest level of -60 dB, a mean of -42 gives 18 dB and passes the limit of 15, while
    // -50 gives 10 and does not. Both levels lack the SPL offset, so calibration does not alter
    // the result.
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
    // Id 2 is the first row, NC-15. Id 1 means off and has no row.
    if (ncId >= 2 && ncId <= 12)
    {
        const auto& row = ncCurveTable()[(size_t) (ncId - 2)];
        chart.setNcOverlay (std::vector<float> (row.levels.begin(), row.levels.end()),
                            std::vector<float> (bandLevels.begin(), bandLevels.end()));
    }

    // Comes before compareWithTarget so that the comparison sees an average that includes this
    // tick's curve.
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
    // Empty on the first curve, and after a change of length has cleared the old sum.
    if (averageSum.empty())
        averageSum.assign (curve.size(), 0.0);

    // The mean is taken over decibel values, not over power.
    for (size_t j = 0; j < curve.size(); ++j)
        averageSum[j] += curve[j];
    ++averageCount;

    // A limit of 150 or less means a sliding window; above it no curve is stored.
    if (maxAverageFrames <= 150)
    {
        averageFrames.push_back (curve);
        // The new curve is already in the sum when the oldest leaves. The 151st curve raises the
        // count to 151 and the removal brings it back to 150. The reference to the oldest ends
        // with pop_front, so it is subtracted first.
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
    // Frames, sum and count describe the same set of curves and must be emptied together. The
    // chart gets the empty curve too, so no old average stays on it.
    averageFrames.clear();
    averageSum.clear();
    averageCount = 0;
    averageCurve.clear();
    chart.setAverage (averageCurve);
}

void RTAPanel::tickTransfer()
{
    auto& tf = *engine.transferFunction;
    // Without a new result the tick ends, and the traces stay as they are.
    if (! tf.newResult.load())
        return;

    const auto snap = tf.getSnapshot();
    if (! snap.valid)
        return;

    // The snapshot is const and the steps below work in place, hence the copy. They use the
    // snapshot's own sample rate, which belongs to its bins.
    auto magnitude = snap.magnitudeDb;
    MicCalibration::instance().applyToSpectrum (magnitude, snap.sampleRate);
    smoothOctaveFraction (magnitude, snap.sampleRate, smoothingFraction, scratchPrefix);
    markReadingsCurrent();
    transferChart->sampleRate = snap.sampleRate;
    transferChart->setTrace (0, magnitude, VYRLookAndFeel::highlight, "H1 Magnitude", true, false);
    // Kept for takeSnapshot and for drawing the trace in grey once the run stops.
    spectrumBins = magnitude;

    auto phase = snap.phaseDeg;
    // A delay turns the phase steadily with frequency: 1 ms is a full turn per 1000 Hz. It is
    // removed before smoothing, which would otherwise average across those turns.
    removeArrivalPhase (phase, snap.sampleRate, snap.delayMs);
    smoothPhase (phase, snap.sampleRate, smoothingFraction, &snap.coherence);
    phaseStrip->setData (phase, snap.coherence, snap.sampleRate);
}

// Rating and advice -------------------------------------------------------------

void RTAPanel::classifyDeviation (const std::vector<float>& C)
{
    deviation.hasDeviation = false;
    deviation.hasLargest = false;

    const auto& T = targetCurve;
    // Either curve is empty until there is a target or a reading, and the flags cleared above then
    // say there is no deviation.
    if (T.size() != (size_t) RtaChart::gridSize || C.size() != (size_t) RtaChart::gridSize)
        return;

    // Grid indices from 200 to 8000 Hz; the comparison leaves out what lies outside.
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

    // The mean difference is taken off, so the shapes are compared and not the loudness.
    // Differences of 2, 2 and 8 dB have the mean 4 and leave -2, -2 and 4.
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
        // The strict comparison keeps the lower frequency when two differences are equally large.
        if (std::abs (d[k]) > std::abs (d[g]))
            g = k;
        squares += (double) d[k] * d[k];
    }
    deviation.rmsDeviationDb = (float) std::sqrt (squares / (double) d.size());
    deviation.hasDeviation = true;

    const float l = d[g];
    const float half = 0.5f * std::abs (l);
    // Widens from the largest point while neighbours have its sign and exceed half its size. For
    // -6 dB, a neighbour at -3.5 belongs to it and one at -3 ends it.
    size_t u = g, e = g;
    while (u > 0 && d[u - 1] * l > 0.0f && std::abs (d[u - 1]) > half)
        --u;
    while (e + 1 < d.size() && d[e + 1] * l > 0.0f && std::abs (d[e + 1]) > half)
        ++e;

    const int gi = W[g];
    deviation.largestFreqHz = RtaChart::gridFrequency (gi);
    deviation.largestDeviationDb = l;
    // The upper edge is the next grid point, so a single point still has a width of one step.
    deviation.largestWidthOct = std::log2 (RtaChart::gridFrequency (W[e] + 1) / RtaChart::gridFrequency (W[u]));
    deviation.hasLargest = std::abs (l) >= 1.5f;

    if (deviation.hasLargest)
    {
        // From 1000 to 1150 Hz is 0.20 octave and counts as narrow. Width and sign together choose
        // one of four labels.
        const bool narrow = deviation.largestWidthOct < 0.25f;
        if (l < 0.0f)
            deviation.deviationLabel = narrow ? utf8 ("EQ보다 위치·위상 확인") : utf8 ("넓은 딥 · 부스트는 +3 dB 이내로");
        else
            deviation.deviationLabel = narrow ? utf8 ("좁은 봉우리 · 공진 확인 후 좁은 컷") : utf8 ("EQ로 줄이기 좋음");

        RtaChart::Marker m;
        m.visible = true;
        m.freqHz = deviation.largestFreqHz;
        // The marker sits on the measured curve, while its text gives the difference after the
        // mean has been removed.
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
    // Clearing in the other case removes a deviation found earlier in the run once the signal
    // falls back towards the noise.
    if (signalAboveNoise)
        classifyDeviation (averagingOn && ! averageCurve.empty() ? averageCurve : currentCurve);
    else
        clearDeviation();
}

void RTAPanel::clearDeviation()
{
    // The numbers keep their old values; the two flags tell whether they count.
    deviation.hasDeviation = false;
    deviation.hasLargest = false;
    deviation.deviationLabel = {};
    chart.setMarker ({});
}
