#pragma once

#include <vector>

/** Whether a steady test tone reached the microphone: the tone's band of a
    spectrum against the noise around it and, where one was recorded,
    against what the same band held with nothing played.

    With nothing connected the microphone holds only the car's noise, and a
    band at the tone's frequency holds as much of it as a band anywhere else:
    a distortion figure from such a band compares noise with noise (hundreds
    of percent). A figure means something only where the tone stands clearly
    above the noise around it. */
namespace ToneInNoise
{
/** How far the tone must stand above the noise its band would hold without
    it, in dB. The noise of a band of a few bins scatters by a few dB about
    its expected level (noise alone does not come within 10 dB of this), and
    a tone 20 dB above its noise still reads harmonics that are mostly that
    noise: a real tone at a test level stands 50 dB and more above the noise
    of a car around it. */
constexpr double minAboveNoiseDb = 20.0;

/** The power in bins lo ... hi of a magnitude spectrum (linear amplitudes,
    bin 0 at 0 Hz) over the power the noise around them would put there, in
    dB. The noise is measured on the bins within a third of an octave (at
    least 40 bins) on either side of the band, beyond a guard of 6 bins that
    keeps the tone's own window leakage out: their median power, which stray
    tones in a part of them do not move, divided by ln 2 (the median of noise
    power in a bin is ln 2 times its mean) and times the band's bin count.
    +infinity where no noise is left to compare with (silence around the
    band, or no bins around it); -infinity for an empty band or spectrum. */
double aboveNoiseDb (const std::vector<float>& magnitude, int lo, int hi);

/** The one rule: the tone at bins lo ... hi stands minAboveNoiseDb above the
    noise around it. */
bool standsOut (const std::vector<float>& magnitude, int lo, int hi);

/** The power in bins lo ... hi of a magnitude spectrum over the power the
    same bins hold in a spectrum of the background (what the microphone
    recorded with nothing played, taken the same way: as many samples, the
    same rate and window), in dB. A steady tone of the car's own, mains hum
    and its harmonics, stands out of the noise around it as any tone does;
    only the background tells it from a tone that was played. +infinity
    where the background holds nothing there; -infinity for an empty band or
    spectrum, or a background of another size. */
double aboveBackgroundDb (const std::vector<float>& magnitude, const std::vector<float>& background, int lo, int hi);

/** The rule for a tone with a background: it stands out of the noise
    around it (standsOut) and minAboveNoiseDb above what its band holds in
    the background. An empty background is none: the first part alone. */
bool standsOut (const std::vector<float>& magnitude, const std::vector<float>& background, int lo, int hi);
} // namespace ToneInNoise
