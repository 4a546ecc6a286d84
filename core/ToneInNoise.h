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

/** How far what a band holds with the background's power taken out must
    stand above the background's own power there, in dB, to count. Steady
    hum adds to a tone or harmonic at its frequency in whatever phase it
    meets it, so taking its power out leaves 2·a·h·cos φ of it behind (a the
    tone, h the hum): at 17 dB (a ≥ 6.2 h wherever the sum reaches it) that
    moves an amplitude by 15 % at most. Noise alone reaches it with a chance
    of a few in ten thousand per band. */
constexpr double clearOfBackgroundDb = 17.0;

/** One band judged against the background. */
struct BandOverBackground
{
    /** The band's amplitude (root of its power) with the background's power
        in the same bins taken out; never below 0. */
    double amplitude = 0.0;

    /** What is left stands clearOfBackgroundDb above the background's power
        in the band (anything left counts where the background holds
        nothing). A band that is not clear is under the car's noise: no
        figure of it means anything. */
    bool clear = false;
};

/** The one judgement of a tone or a product of it (harmonic, sideband) in
    bins lo ... hi of a magnitude spectrum against the same bins of the
    background's spectrum (what the microphone recorded with nothing
    played, taken the same way). An empty background is none: the band's
    whole amplitude, always clear. A background of another
    size, an empty band or spectrum: amplitude 0, not clear. */
BandOverBackground overBackground (const std::vector<float>& magnitude, const std::vector<float>& background, int lo, int hi);

/** The rule for a played tone with a background: it stands out of the noise
    around it (standsOut) and clear of what its band holds in the background
    (overBackground). An empty background is none: the first part alone. */
bool standsOut (const std::vector<float>& magnitude, const std::vector<float>& background, int lo, int hi);
} // namespace ToneInNoise
