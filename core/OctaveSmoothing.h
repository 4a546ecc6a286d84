#pragma once

#include <vector>

/*  Fractional-octave power smoothing of an FFT level spectrum.

    The spectrum holds n levels in dB for bins k = 0 … n − 1 spread evenly
    from 0 Hz to half the sample rate. Each bin i ≥ 1 becomes the power mean
    10 · log10(mean of 10^(dB/10) + 1e−20) of the bins from
    trunc(i · 2^(−fraction/2)) to trunc(i · 2^(fraction/2)), both ends
    limited to 1 … n − 1; a bin whose range holds a single bin keeps its value,
    and bin 0 (DC) is never touched. Every mean is taken from the unsmoothed
    input (prefix sums of the powers), so one call costs O(n).

    Because the bins are evenly spaced from 0 Hz, the ranges do not depend on
    the rate; the rate only has to be usable. Nothing happens when fraction is
    0 or below (no smoothing), the spectrum has fewer than 4 bins, or the
    sample rate is not a positive finite number.

    This is the one smoother of the response pages (the real-time analyser,
    the live EQ and the SPL page call it). It allocates one prefix-sum vector
    of n + 1 doubles per call; pass a scratch vector to reuse its storage. */
void smoothOctaveFraction (std::vector<float>& spectrumDb, double sampleRate, float fraction);

void smoothOctaveFraction (std::vector<float>& spectrumDb, double sampleRate, float fraction,
                           std::vector<double>& scratch);
