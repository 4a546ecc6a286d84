#pragma once

#include "core/TransferFunctionSnapshot.h"

/** Whether a transfer-function measurement holds the noise it played: what
    the room-acoustics page asks of every result before it reads a figure
    from it, and the SPL page before it scores a spectrum. A microphone that hears nothing of the noise (it was played into
    an output that reaches no loudspeaker, or the amplifier is off) still
    gives the analyser a gated "response": the noise it does hear, divided by
    the noise played, whose first samples decay like nothing in particular
    and yield clarity, definition and an STI of the noise.

    Three things tell a response of the room from that; any one is enough,
    and a result is refused only when all say that nothing of the noise came
    back:

    - Coherence. The mean magnitude-squared coherence over the bins from
      100 Hz to 10 kHz (up to 0.45 of the sample rate) is at least
      playedNoiseCoherence. Two signals that have nothing to do with each
      other read 0.060 ... 0.071 with the page's averaging (0.92 over half
      overlapping Hann frames), at every frame length from 2^12 to 2^17 and
      whatever the microphone hears instead (white noise, mains hum, rumble);
      their mean over the band spreads by about 0.003, so the threshold lies
      some ten spreads above chance. A full-range loudspeaker heard in a car
      cabin, a living room or a hall reads 0.15 or more with the car's noise
      in the microphone, also where a frame of 2^12 was too short for the
      analyser to find the path's delay.
    - Onset. The response's peak stands at least playedNoiseOnset times over
      the response's own noise: its spread, the median magnitude from the
      peak on / 0.6745 (what follows the peak of a room is its decay, mostly
      far under the peak; the last quarter, which the analyser fades out, is
      left out). The largest of a frame of Gaussian noise stands about
      sqrt (2 ln N) (4 ... 5) spreads out; noise alone reached 7.3 at most.
      A room's response stands 40 to over 10^4 times out (11 where the
      delay was missed, above), and so does a subwoofer alone (25 or more from frames
      of 2^14 on), whose coherence over the band, which it leaves to the
      car's noise, is that of chance. A response with less than
      minimumOnsetMs after its peak (the peak at the end of the frame) holds
      too little to judge its onset by; the coherence alone then decides.
    - Coherence where the loudspeaker plays. A unit that plays only a part
      of the band (a subwoofer up to 80 or 90 Hz, a tweeter from 3 kHz)
      leaves the rest of it to the car's noise, and a subwoofer's response
      is too smooth for the onset rule to be sure of (10 ... 22 over its
      noise at 6 dB over the car's): its coherence is judged in the band
      where it plays. In a third of an octave (one narrower than
      playedNoiseBandBins bins takes that many about its centre) the
      coherence is the share of the microphone's power that the noise
      played brings there, c = S / (S + N), so a band whose mean reaches
      playedNoiseBandCoherence is one where the played noise stands over
      the car's noise, or at most 2.7 dB under it; one such band from 20 Hz
      to 20 kHz (up to 0.45 of the sample rate) is enough. A unit 6 dB over
      the car's noise in its band reads 0.8 or more from the first result
      on (about 0.5 as loud as the noise); with nothing of the noise in the
      microphone (hum, rumble, voices that outweigh some frames) the
      largest band read 0.18 at most at the averaging of both pages, over
      forty cabins of each kind and frames of 2^12 ... 2^17.

    The figures quoted are the tests' (tests/core/TestPlayedNoiseCheck.cpp)
    and those the thresholds were chosen on. */
struct PlayedNoiseCheck
{
    bool heard = false;            // any rule holds
    float meanCoherence = 0.0f;    // over 100 Hz ... 10 kHz
    float onsetOverNoise = 0.0f;   // the peak over the response's own noise; 0 when not judged
    bool onsetJudged = false;      // enough of the response follows the peak to judge it
    float bandCoherence = 0.0f;    // the mean coherence of the band that holds most of the noise
    float bandHz = 0.0f;           // that band's centre; 0 when no band was judged
};

inline constexpr float playedNoiseCoherence = 0.1f;
/** The averaging (weight of the old averages) of the transfer function
    that the coherence rule holds for. With less, chance reads more: at 0.85
    a voice in the microphone, whose loud syllables outweigh the quieter
    frames between them, passes for the noise now and then. */
inline constexpr float playedNoiseAveraging = 0.92f;
inline constexpr float playedNoiseOnset = 12.0f;
inline constexpr double minimumOnsetMs = 10.0;
inline constexpr float playedNoiseBandCoherence = 0.35f;
inline constexpr int playedNoiseBandBins = 8;

/** The check above. An invalid snapshot, one without coherence or impulse,
    or with a non-finite value or rate, holds nothing. */
PlayedNoiseCheck checkPlayedNoise (const TransferFunctionSnapshot& snapshot);
