#pragma once

#include "core/ArrivalCheck.h"
#include "core/ImpulseResponse.h"

#include <cstddef>
#include <vector>

/** Judgements of a deconvolved sweep measurement: how far the impulse stands
    above the noise, whether the recording clipped or was too quiet, and the
    signal-to-noise ratio per octave band.

    The noise estimates pass the noise recorded before the sweep (the
    pre-roll) through the sweep's inverse filter in the frequency domain,
    which predicts the noise floor the same noise leaves in the response. */

/** What to do with the playback or input level after a recording. */
struct InputLevelAdvice
{
    int state = 0;          // -1 clipped, 0 level fine, 1 too low
    float changeDb = 0.0f;  // suggested level change in dB (0 when fine)
};

/** The eight octave centres 63 ... 8000 Hz, in the order of
    bandSnrFromImpulse's values. */
const std::vector<float>& snrBandCentres();

/** RMS per sample that `noise` would have after convolution with `filter`.
    0 when `noise` has fewer than 256 samples, `filter` is empty, or either
    holds a non-finite sample. */
double noiseLevel (const std::vector<float>& noise, const std::vector<float>& filter);

/** Root-sum-square of the response from 0.5 ms before to 2 ms after the peak
    over noiseLevel (noise, filter), in dB within [-20, 120]. 120 when the
    noise is nil next to the signal; -20 when the response is empty or
    silent there, or when the sample rate or any sample is not finite. */
float signalToNoiseDb (const std::vector<float>& ir, int peakIndex, double sampleRate,
                       const std::vector<float>& noise, const std::vector<float>& filter);

/** Level advice from the recording's peak (full scale 1.0) and its
    signal-to-noise ratio: clipped above 0.891 (cut to bring the peak to
    -12 dBFS, at least 6 dB), too low when the SNR is under 30 dB and the
    peak under -24 dBFS (raise towards -12 dBFS, at most 20 dB). A
    non-finite peak or SNR gives no advice (state 0, change 0). */
InputLevelAdvice checkInputLevel (float peak, float snrDb);

/** Signal-to-noise ratio in dB per entry of snrBandCentres(), within
    [-20, 120]: the energy of a 50 ms window from 2 ms before the peak in
    each octave against the filtered noise over the same length. All zeros
    when it cannot judge (empty response, fewer than 256 noise samples, empty
    filter, unusable sample rate, window under 64 samples, non-finite
    samples). */
std::vector<float> bandSnrFromImpulse (const std::vector<float>& ir, int peakIndex, double sampleRate,
                                       const std::vector<float>& noise, const std::vector<float>& filter);
