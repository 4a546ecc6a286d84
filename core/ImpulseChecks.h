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

/** Whether a deconvolved sweep recording holds an arrival, where, and by how
    much it stands out of the noise. */
struct ArrivalCheck
{
    bool found = false;          // something stands out of the noise where an arrival can be
    float peakOverNoise = 0.0f;  // the signal (a band, or the whole response) that stands out most, over its noise
    float threshold = 0.0f;      // what that ratio had to exceed
    int peakIndex = -1;          // index of the arrival in the response (-1 when none was found)
    float peakPosition = 0.0f;   // its sub-sample position
};

/** Judges the response `h` of a recording of `recordedLength` samples,
    `silenceBefore` of them recorded before the sweep started, convolved with
    an inverse filter of `filterLength` samples (the sweep's length).

    Where the noise can be judged. Only where the inverse filter lies wholly
    over the recording, from index filterLength - 1 to recordedLength - 1, is
    the room noise in the response stationary: earlier the low-frequency end
    of the filter has not reached the recording yet, later it has left it, and
    at both ends the cut-off recording leaves chirps. Coloured noise makes this
    matter: hum or rumble fills only the part of the response where the
    filter's low end overlaps it, so a noise level taken over the whole
    recording (mostly hum-free) lets the hum pass for an arrival. The noise is
    measured on that stationary span alone, and an arrival is searched only in
    it from the earliest index a sound could arrive at (filterLength - 1 +
    silenceBefore). A peak before the sweep could have arrived is no arrival,
    and neither is what follows it: when the signal that stands out most has
    a larger peak earlier in the span, the recording holds no arrival.

    Per band. The span is split into octave bands from 20 Hz (crossovers half
    an octave wide that add up to one), and each band, as well as the whole
    response, is judged against its own noise: the median of its magnitude
    over the span / 0.6745, the standard deviation of Gaussian noise (an
    arrival and its reverberation fill little of the span). Each band's noise
    is then close to Gaussian or a sum of steady lines; a line never exceeds
    its own level by more than its crest factor, and rumble counts only
    against the rumble in its own band, so neither can pass for an arrival,
    while a subwoofer stands out of the white noise that buries it in the
    whole response. An arrival is found when the whole response peaks above
    s * (sqrt (2 ln N) + 1.5) in the search span of N samples, or some band
    above s * (sqrt (2 ln (N B)) + 1.5) (N samples in each of B bands): 1.5 s
    over the largest that Gaussian noise reaches there (about seven of its
    spreads).
    Each band leaves the first two periods of its lowest frequency after
    filterLength - 1 out of its search: the abrupt start of a hum-filled
    recording rings there in the low bands.

    Where. A full-range arrival is the largest magnitude of the response in
    the search span, refined by a parabola through its neighbours, exactly as
    without noise. When noise covers some of the arrival's bands, those bands
    are left out of the search for its peak (a subwoofer's broad peak would
    otherwise move with the high-frequency noise on it): a band whose arrival
    stands 8 times over its noise counts whole, one under 5 times not at all,
    and one between in part. Steady lines below 1 kHz found in the noise
    around the arrival are fitted and taken out (hum sits right in a
    subwoofer's band).

    The work is the same for every sweep length (the search span and half a
    second of the response on each side of it, in bands): about 20 ms.

    Invalid responses, too short a recording, a non-finite sample rate or an
    empty search span give found false. A silent response holds no arrival;
    one with a peak over noise-free samples does. */
ArrivalCheck checkArrival (const ImpulseResponse& h, std::size_t recordedLength, std::size_t filterLength,
                           std::size_t silenceBefore);
