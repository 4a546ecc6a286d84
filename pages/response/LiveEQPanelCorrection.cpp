/*
 * Nudges the 31 graphic EQ gains towards a target curve, one small step at a time. correct() is
 * the entry point: it checks that correction applies, then hands the tick to the transfer-function
 * path or to the microphone path. Both paths turn a measured response into per-band deviations
 * through bandDeviations(), step the shared gains array against them, and finish by pushing the
 * gains out and storing them for the current channel. The transfer path waits after a step for its
 * average to settle, while the microphone path collects a full batch of spectra before it acts.
 */
#include "pages/response/LiveEQPanel.h"

#include "core/AudioEngine.h"
#include "core/EngineFilters.h"
#include "core/LiveEqMath.h"
#include "core/Utf8.h"

#include <algorithm>
#include <cmath>

// "자동 EQ": the gains stepped towards the target on the transfer-function
// path or on averaged microphone spectra.

namespace
{
constexpr int microphoneFrames = 30;    // ticks averaged per microphone-path step
constexpr float deadBandDb = 0.8f;      // deviations below this are left alone
// A step undoes 70 % of the deviation, so the loop closes in over several steps. A band 2 dB too
// loud is asked for -1.4 dB; one 3 dB too loud would get -2.1 dB and is cut to -1.5 dB by
// maxStepDb.
constexpr float stepFactor = 0.7f;
constexpr float maxStepDb = 1.5f;
} // namespace

void LiveEQPanel::toggleAutoEq()
{
    autoEq = ! autoEq;
    autoButton.setToggleState (autoEq, juce::dontSendNotification);
    autoButton.setButtonText (autoEq ? utf8 ("자동: 켬") : utf8 ("자동 EQ"));
    // Automatic correction needs the EQ running, because correct() returns while the engine's EQ
    // flag is off. Turning the correction off again leaves the EQ on.
    if (autoEq && ! eqOn)
        switchEqOn();
}

void LiveEQPanel::bandDeviations (float out[31], const std::vector<float>& responseDb, double binHz,
                                  const bool* bandFlags) const
{
    std::fill (out, out + 31, 0.0f);
    // The negated test also rejects a NaN bin width. The zeros already written then fall below the
    // dead band, so neither caller moves a gain.
    if (responseDb.size() < 4 || ! (binHz > 0.0))
        return;

    const auto& centres = eqBandCentres();
    float difference[31];
    for (int b = 0; b < 31; ++b)
        difference[b] = bandLevelDb (responseDb, binHz, centres[(size_t) b]) - targetAt (centres[(size_t) b]);

    // The mean difference between 100 Hz and 10 kHz is taken out of all bands, so only the shape
    // of the response counts, not its level. If each band reads 6 dB above the target, each
    // deviation is 0 and nothing is corrected.
    auto meanOver = [&] (bool useFlags, int& count)
    {
        double sum = 0.0;
        count = 0;
        for (int b = 0; b < 31; ++b)
        {
            const float c = centres[(size_t) b];
            if (c < 100.0f || c > 10000.0f || (useFlags && ! bandFlags[b]))
                continue;
            sum += difference[b];
            ++count;
        }
        return count > 0 ? (float) (sum / count) : 0.0f;
    };

    int count = 0;
    float offset = meanOver (bandFlags != nullptr, count);
    // With no flagged band inside the range there is nothing to average, so the offset falls back
    // to the unflagged mean over the same range.
    if (count == 0)
        offset = meanOver (false, count);

    for (int b = 0; b < 31; ++b)
        out[b] = difference[b] - offset;
}

void LiveEQPanel::correct (const std::vector<float>* ref, const std::vector<float>* mic,
                           const TransferFunctionSnapshot& snapshot, bool noSignal)
{
    // Only the page's own playback through the switched-on EQ is corrected:
    // another page's output (EQ cleared) would drive the gains to their limits.
    if (! autoEq || noSignal || ! playing || ! engine.outputEnabled.load() || ! engine.eqEnabled.load())
        return;

    if (transferMode)
    {
        if (! snapshot.valid)
            return;
        // The transfer function is an exponential average: right after a
        // step it still shows mostly the response before it, and stepping on
        // that again overshoots and rings. Results are skipped until the
        // average has turned over.
        if (resultsToSettle > 0)
        {
            --resultsToSettle;
            return;
        }
        // The wait starts only when a gain really moved; a step without effect leaves the average
        // valid for the next result.
        if (transferStep (snapshot))
            resultsToSettle = settleResults;
    }
    else if (ref != nullptr && mic != nullptr)
    {
        microphoneStep (*ref, *mic);
    }
}

bool LiveEQPanel::transferStep (const TransferFunctionSnapshot& snapshot)
{
    const auto& magnitude = snapshot.magnitudeDb;
    const int n = (int) magnitude.size();
    if (n == 0)
        return false;
    // The n bins run from 0 Hz to half the sample rate inclusive, which makes n - 1 intervals.
    const double binHz = snapshot.sampleRate * 0.5 / (double) std::max (n - 1, 1);

    float deviation[31];
    bandDeviations (deviation, magnitude, binHz, nullptr);

    const auto& centres = eqBandCentres();
    const auto& coherence = snapshot.coherence;
    bool changed = false;
    for (int b = 0; b < 31; ++b)
    {
        // The cap at 1e9 keeps the quotient inside the range of int before the cast. With 4097
        // bins at 48 kHz a bin is about 5.86 Hz wide, so a centre of 1000 Hz gives k = 170, h = 13
        // and coherence averaged over bins 157 to 183.
        const int k = std::clamp ((int) std::min ((double) centres[(size_t) b] / binHz, 1.0e9), 1, std::max (n - 1, 1));
        const int h = std::max (1, (int) (0.08 * k));
        const int lo = std::max (k - h, 0), hi = std::min (k + h, n - 1);

        double sum = 0.0;
        int count = 0;
        for (int i = lo; i <= hi && i < (int) coherence.size(); ++i)
        {
            sum += coherence[(size_t) i];
            ++count;
        }
        const float meanCoherence = count > 0 ? (float) (sum / count) : 0.0f;

        if (std::abs (deviation[b]) < deadBandDb)
            continue;
        // Coherence scales the step: 0.3 or less blocks it, 0.7 or more lets it through whole, and
        // 0.5 halves it. Bands where the microphone does not follow the reference are thus left
        // alone.
        const float weight = std::clamp ((meanCoherence - 0.3f) / 0.4f, 0.0f, 1.0f);
        if (weight <= 0.0f)
            continue;
        const float step = std::clamp (-stepFactor * deviation[b], -maxStepDb, maxStepDb) * weight;
        const float next = stepGain (gains[(size_t) b], step);
        if (next != gains[(size_t) b])
        {
            gains[(size_t) b] = next;
            changed = true;
        }
    }

    if (changed)
    {
        pushGains();
        storeChannelGains();
    }
    return changed;
}

void LiveEQPanel::microphoneStep (const std::vector<float>& ref, const std::vector<float>& mic)
{
    micFrames.push_back (mic);
    referenceFrames.push_back (ref);
    while ((int) micFrames.size() > microphoneFrames)
        micFrames.pop_front();
    while ((int) referenceFrames.size() > microphoneFrames)
        referenceFrames.pop_front();
    // The first 29 calls only collect. Both queues are emptied once the means are formed, so no
    // spectrum counts towards two steps.
    if ((int) micFrames.size() < microphoneFrames)
        return;

    const size_t n = mic.size();
    std::vector<float> micMean (n, 0.0f), refMean (n, 0.0f);
    for (auto& frame : micFrames)
        for (size_t k = 0; k < n && k < frame.size(); ++k)
            micMean[k] += frame[k];
    for (auto& frame : referenceFrames)
        for (size_t k = 0; k < n && k < frame.size(); ++k)
            refMean[k] += frame[k];
    for (size_t k = 0; k < n; ++k)
    {
        micMean[k] /= (float) microphoneFrames;
        refMean[k] /= (float) microphoneFrames;
    }
    micFrames.clear();
    referenceFrames.clear();

    const double binHz = engine.sampleRate.load() / (double) engine.referenceAnalyser->getFftSize();
    // The size test must come first, since max_element on an empty range has no element to read. A
    // reference that peaks at -80 dB or lower carries no usable signal, and the batch is dropped.
    if (n == 0 || *std::max_element (refMean.begin(), refMean.end()) <= -80.0f)
        return;

    std::vector<float> response (n);
    for (size_t k = 0; k < n; ++k)
        response[k] = micMean[k] - refMean[k];

    const auto& centres = eqBandCentres();
    bool valid[31];
    // The noise floor is used only after 10 noise frames and when its bins match this spectrum.
    // Otherwise all bands count as valid; with it, a band must stand at least 10 dB above the
    // floor.
    const bool useFloor = noiseFrames >= 10 && noiseFloorDb.size() == n;
    for (int b = 0; b < 31; ++b)
        valid[b] = ! useFloor
                   || bandLevelDb (micMean, binHz, centres[(size_t) b]) - bandLevelDb (noiseFloorDb, binHz, centres[(size_t) b]) >= 10.0f;

    float deviation[31];
    bandDeviations (deviation, response, binHz, valid);

    bool changed = false;
    for (int b = 0; b < 31; ++b)
    {
        if (! valid[b] || std::abs (deviation[b]) < deadBandDb)
            continue;
        const float step = std::clamp (-stepFactor * deviation[b], -maxStepDb, maxStepDb);
        const float next = stepGain (gains[(size_t) b], step);
        if (next != gains[(size_t) b])
        {
            gains[(size_t) b] = next;
            changed = true;
        }
    }

    if (! changed)
        return;

    // Light smoothing pulls each valid inner band 15 % towards the mean of its neighbours: 0, 2, 0
    // dB turns the middle into 1.7 dB. Reading from the copy keeps the result independent of the
    // loop order. The two end bands lack a second neighbour and are skipped.
    const auto before = gains;
    for (int b = 1; b <= 29; ++b)
        if (valid[b])
            gains[(size_t) b] = before[(size_t) b] + 0.15f * ((before[(size_t) b - 1] + before[(size_t) b + 1]) * 0.5f - before[(size_t) b]);
    pushGains();
    storeChannelGains();
}
