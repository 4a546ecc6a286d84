#pragma once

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

/** Whether a deconvolved sweep recording holds an arrival at all, and by how
    much its peak stands out of the noise. */
struct ArrivalCheck
{
    bool found = false;          // the peak stands out: there is an arrival
    float peakOverNoise = 0.0f;  // |peak| over the noise's standard deviation (0 for a silent response)
    float threshold = 0.0f;      // what the ratio had to exceed
};

/** Judges the response of a recording of `recordedLength` samples convolved
    with an inverse filter of `filterLength` samples.

    Room noise, through the inverse filter, leaves close to Gaussian noise in
    the response: every sample sums thousands of recorded samples. Its
    standard deviation s is estimated from the response itself, over the
    recorded span, as the median of |h| / 0.6745 (an arrival, its reverberation
    and its distortion products fill only a small part of that span, so they
    barely move the median). The largest magnitude of N Gaussian samples lies
    near s * sqrt(2 ln N), with a spread of about s / sqrt(2 ln N); N counts
    every sample the convolution can reach (recording plus filter). An arrival
    is found when the peak exceeds s * (sqrt(2 ln N) + 1.5): 1.5 s above the
    noise's own expected maximum is about seven of those spreads, so noise
    alone passes well under once in a thousand recordings (its coloured
    samples are fewer than N independent ones, which only lowers its maximum),
    while a 1 s sweep recorded 20 dB under the room noise still peaks at about
    twice the threshold.
    A silent response (peak 0) holds no arrival; one with a peak over
    noise-free samples does. */
ArrivalCheck checkArrival (const ImpulseResponse& h, std::size_t recordedLength, std::size_t filterLength);
