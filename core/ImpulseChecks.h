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
    silenceBefore). The part of the span before that index (the sweep
    page's pre-roll) still shows what happened before a sound could arrive.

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
    spreads). Those peaks are the candidates.
    Each band leaves the first two periods of its lowest frequency after
    filterLength - 1 out of its search: the abrupt start of a recording
    rings there in the low bands.

    Only a loudspeaker is an arrival. A loudspeaker's deconvolved response is
    compact: each band it reaches peaks at the direct sound (give or take
    three of the band's periods, and 20 ms of early reflections after it) and
    falls off after it. Anything else in the recording that is not the sweep
    (a click, a door, speech, a DC offset) becomes a chirp spread over the
    inverse filter, whose bands peak one after another, an octave's sweep
    time (a tenth of the sweep) apart, and hold their level for that long.
    So a candidate is an arrival only when
    - its own band stands out there and holds nothing elsewhere in its
      search range reaching 0.8 of it (0.5 when no other band stands out),
    - and at most a quarter of the bands in which anything stands out (a
      click or a door during a real sweep) hold 0.8 of their value at the
      candidate elsewhere, or half of it later within an octave's sweep time
      (from 0.1 s after their window in the bands under 320 Hz, where modes
      ring);
    the others are tried in turn. A candidate of the whole response in which
    no band stands out (a broadband arrival far under the noise, spread over
    the bands) must hold nothing elsewhere in the span reaching 0.8 of it. A band 30 dB under a neighbour that peaks
    at the candidate only echoes it, and one 60 dB under the loudest band
    plays no part. The span must go on past the candidate's window (no
    judgement at the very end of a recording). Where the part before a sound
    could arrive is shorter than an octave's sweep time (the imaging page has
    none), an event may show only the lowest bands of its chirp in the span:
    the windows then stay under a quarter of that time, and a window that
    reaches the span's start compares with all of the band's unsearched
    start and with the response just before the span, from 0.7 of an
    octave's sweep time before it, where the recording's own start leaves
    nothing in that band (bands above the lowest; the context's fade taken
    out).
    The sweeps are taken to run from 20 Hz to 20 kHz, as on both pages.

    Where. A loudspeaker that reaches the top octaves (a band from 2 kHz up
    holds it 8 times over its noise) is placed at the largest magnitude of
    the whole response near the arrival, refined by a parabola through its
    neighbours, exactly as without noise: its direct sound is as sharp as the
    sweep allows, and any weighting of the bands would pull it towards its
    low-frequency lobe. Otherwise noise covers some of the arrival's bands,
    and those bands are left out of the search for its peak (a subwoofer's
    broad peak would otherwise move with the high-frequency noise on it): a
    band whose arrival stands 8 times over its noise counts whole, one under
    5 times not at all, and one between in part. Steady lines below 1 kHz
    found in the noise around the arrival are fitted and taken out (hum sits
    right in a subwoofer's band). The peak is the largest of its signal within
    2 ms (20 ms for the bands) before it, also before the search span: a
    larger magnitude there makes it the tail of something that came before a
    sound could arrive, and there is no arrival. The refinement never moves
    it by more than half a sample nor before the search span.

    The work is the same for every sweep length (the search span and half a
    second of the response on each side of it, in bands): about 20 ms.

    Invalid responses, too short a recording, a non-finite sample rate or an
    empty search span give found false. A silent response holds no arrival;
    one with a peak over noise-free samples does. */
ArrivalCheck checkArrival (const ImpulseResponse& h, std::size_t recordedLength, std::size_t filterLength,
                           std::size_t silenceBefore);
