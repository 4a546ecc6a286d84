#pragma once

#include <functional>
#include <vector>

/** How closely a measured response follows the shape of a target, 0 … 100.

    spectrumDb holds N levels on the bin grid k · (sampleRate / 2) / (N − 1).
    At the 21 one-third-octave points 1000 · 2^(i/3) Hz, i = −10 … 10 (99.21 Hz
    to 10079.37 Hz), the power mean of the bins within ±1/6 octave is compared
    with target (called once per point, in ascending order); with tilt,
    10 · log10(f / 1000) dB is added to each band level first (a pink-noise
    spectrum becomes flat). The score is 100 − 8.333333 · σ of the 21
    differences, clamped to 0 … 100: a level offset changes nothing, σ = 6 dB
    scores 50, σ ≥ 12 dB scores 0.

    An empty spectrum scores 0 without calling the target. An empty target
    function counts as a flat 0 dB target. */
float harmanScore (const std::vector<float>& spectrumDb, double sampleRate,
                   const std::function<float (float)>& target, bool tilt);
