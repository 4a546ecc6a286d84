#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/*  Spectrum and gain arithmetic of the live equaliser page: display
    smoothing, the 100-point display grid, the band levels and gain steps of
    the automatic correction, and the play-time text. Pure functions. Spectra
    are dB levels on the bin grid k · (fs / 2) / (N − 1). */

/** Fractional-octave power smoothing over `octaves` (0 or less: none); the
    shared smoother of the response pages (smoothOctaveFraction). */
void smoothSpectrumOctaves (std::vector<float>& dB, double sampleRate, float octaves);

/** The 100 display frequencies 20 · 1000^(i/99) Hz. */
const std::vector<float>& liveEqDisplayGrid();

/** Power means of the bins between the log-midpoints of neighbouring display
    grid points; 100 values, all −200 for an empty spectrum. */
std::vector<float> spectrumToDisplayGrid (const std::vector<float>& dB, double sampleRate);

/** Power mean in dB of the bins floor(0.8909 f / binHz) … ceil(1.1225 f / binHz)
    (±1/6 octave), clamped to the spectrum; −200 when dB is empty or binHz ≤ 0. */
float bandLevelDb (const std::vector<float>& dB, double binHz, float centreHz);

/** The highest a band is boosted to by the page's own correction, and the
    most any advice to boost a band proposes. */
constexpr float liveEqMaxBoostDb = 3.0f;

/** gain + step clamped to ±12 dB; a boost never lifts a band above
    liveEqMaxBoostDb and never raises a band already at or above it. */
float stepGain (float gain, float step);

/** "m:ss" of whole seconds (negative or non-finite counts as 0): 187.9 → 3:07. */
juce::String formatMinutesSeconds (double seconds);
