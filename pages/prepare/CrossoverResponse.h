#pragma once

#include "core/CrossoverFilter.h"

#include <vector>

/** The crossover page's response chart: magnitudes in dB of the analog
    prototypes of the filters, with the section counts and quality factors of
    the engine's crossover design (crossoverLayout), so that what is drawn is
    the filter that is heard. f and fc in Hz, single precision. */

/** One second-order high-pass / low-pass section of quality q. */
float sectionHighPassDb (float f, float fc, float q) noexcept;
float sectionLowPassDb (float f, float fc, float q) noexcept;

/** The first-order high-pass / low-pass section. */
float firstOrderHighPassDb (float f, float fc) noexcept;
float firstOrderLowPassDb (float f, float fc) noexcept;

/** The whole high-pass / low-pass of the given slope (dB/oct) and type;
    0 dB when fc ≤ 0 (the filter is off). */
float highPassResponseDb (float f, float fc, int slope, int type) noexcept;
float lowPassResponseDb (float f, float fc, int slope, int type) noexcept;

/** One peaking band whose peak equals gainDb at hz; 0 dB for a band that a
    session file may carry but the page never makes (hz or q not above 0,
    a value not finite). */
float peqResponseDb (float f, float hz, float gainDb, float q) noexcept;

/** The number of bins of the response: a 16384-point FFT's 8193. */
constexpr int crossoverResponseBins = 8193;

/** The summed high-pass, low-pass and PEQ response on the bins of a
    16384-point FFT at sampleRate (48000 when not above 0): bin k at
    k · fs / 16384 Hz, bin 0 held at 0 dB. Writes 8193 values into out. */
void crossoverResponseCurve (const CrossoverFilter& filter, double sampleRate, std::vector<float>& out);

/** The frequencies of those bins, k · (fs / 16384) with the bin width in
    single precision. */
std::vector<float> crossoverResponseFrequencies (double sampleRate);
