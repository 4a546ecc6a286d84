#pragma once

#include "core/DistortionResult.h"
#include "core/ExpSweep.h"
#include "core/ImpulseResponse.h"

#include <vector>

/** Harmonic distortion from a deconvolved exponential sweep. The k-th
    harmonic of the sweep turns into its own impulse ln(k) * L seconds ahead
    of the linear one (L = the sweep's rate constant); each is cut out with a
    Hann window, transformed, and compared with the fundamental at k times
    its frequency. */

/** Window, transform size and frequency grid that analyseHarmonics uses for
    a sweep; `valid` is false when the sweep's fields are unusable (non-finite
    or non-positive rate, length or start, end not above start). */
struct HarmonicLayout
{
    bool valid = false;
    double rateConstant = 0.0;  // L = lengthSec / ln(endHz / startHz), seconds
    int halfLength = 0;         // half-window N in samples; each segment is 2N long
    int fftSize = 0;            // F, a power of two within 2048 ... 32768
    double binHz = 0.0;         // sampleRate / F
    double lowestHz = 0.0;      // f0 = max(20, 1.2 * startHz, 1.25 * sampleRate / N): the window holds 2.5 periods
    double upperHz = 0.0;       // min(sampleRate / 10, endHz / 5)
    int gridSteps = 0;          // P: the grid has P + 1 points f0 * (upper / f0)^(l / P)
};

HarmonicLayout harmonicLayout (const ExpSweep& sweep);

/** How long the distortion page records the microphone before it plays the
    sweep: the background that analyseHarmonics compares the harmonics with. */
inline constexpr double harmonicBackgroundSec = 0.5;

/** THD, H2 ... H5 and Rub&Buzz over a 1/12-octave grid of fundamentals.
    `ir` must come from deconvolveSweep with the same sweep. `background` is
    what the microphone recorded while nothing was played (the page records
    harmonicBackgroundSec before the sweep): a harmonic counts only where it
    stands 16 dB above what that background holds at its frequency through
    the inverse filter, whatever the room's reverberation; elsewhere it is 0,
    and a point whose harmonics 2 ... 5 (6 ... 10) all are 0 has a THD
    (Rub&Buzz) of 0, never a worst value. A background shorter than one
    analysis window (2N samples) is no reference: then every harmonic counts.
    Returns an invalid, empty result for an invalid or non-finite response
    or background, an unusable sweep, an empty fundamental segment or a band too narrow for
    the 5th harmonic; `unusable` (and not valid) when 4 points or fewer
    survive. */
DistortionResult analyseHarmonics (const ImpulseResponse& ir, const ExpSweep& sweep, const std::vector<float>& background);

/** Magnitudes |X_j|, j = 0 ... fftSize/2, of the Hann-windowed segment
    [centre - halfLength, centre + halfLength) of the response (cut at its
    ends), zero-padded to fftSize. Empty when the segment has 8 samples or
    fewer, holds a non-finite sample, or fftSize is not a power of two within
    1 ... 2^30. */
std::vector<float> harmonicSpectrum (const ImpulseResponse& ir, int centre, int halfLength, int fftSize);

/** The larger of the two bins around hz in a spectrum with bins binHz apart;
    0 outside bins 1 ... size - 2, for fewer than 2 bins, and for a
    non-positive or non-finite binHz or frequency. */
float harmonicLevelAt (const std::vector<float>& spectrum, double hz, double binHz);
