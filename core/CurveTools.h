#pragma once

#include <algorithm>
#include <vector>

/*  Shared helpers for frequency curves and phase.

    Two shapes of curve are used throughout:
    - an FFT spectrum: n values for bins spread evenly from 0 Hz to fs/2,
      bin k at k * (fs/2) / (n - 1) Hz;
    - a frequency-value curve: two vectors of equal length, frequencies in Hz
      ascending, values (usually dB) beside them.
    Phases are in degrees, wrapped into [-180, 180).

    All functions are pure; unusable input (empty or mismatched vectors,
    non-finite or non-positive rates and frequencies) gives the neutral result
    documented with each function and never throws. */

/** Deviation of a curve from a target after removing the level offset. */
struct TargetDeviation
{
    float rmsDb = 0.0f;    // RMS deviation after removing offsetDb
    float offsetDb = 0.0f; // median deviation (level of the curve above the target)
};

/** A measured phase split into minimum and excess phase. */
struct PhaseAnalysis
{
    std::vector<float> minimumPhaseDeg;
    std::vector<float> excessPhaseDeg;
    std::vector<float> excessGroupDelayMs;
    float medianDelayMs = 0.0f;
    bool valid = false;
};

/** The element of rank floor(c/2) (0-based, ascending) of c values: the
    median, the upper one of the middle pair for even c; 0 for no values. */
template <typename Value>
Value upperMedian (std::vector<Value> values)
{
    if (values.empty())
        return Value {};
    const auto mid = values.begin() + (std::ptrdiff_t) (values.size() / 2);
    std::nth_element (values.begin(), mid, values.end());
    return *mid;
}

/** The analysis grid of the deviation and EQ designs: fromHz, then each
    point 2^(1/24) times the previous, while it is at most toHz * 1.0001.
    Empty when fromHz is not above 0 or either end is not finite. */
std::vector<double> twentyFourthOctaveGrid (double fromHz, double toHz);

/** Wraps a phase into [-180, 180) degrees. A non-finite input stays non-finite. */
float wrapPhaseDeg (float degrees);

/** Linear interpolation of a curve at x; end values are held outside the
    curve. 0 for an empty curve, mismatched vectors or a NaN x. */
float interpolateCurve (const std::vector<float>& xs, const std::vector<float>& ys, float x);

/** Same as interpolateCurve, for frequency-value curves. */
float curveValueAt (const std::vector<float>& freqs, const std::vector<float>& values, float x);

/** Power average in dB of an FFT spectrum over a band widthOct octaves wide
    (the whole width) around centreHz; binHz is the bin spacing
    sampleRate * 0.5 / (n - 1). 0 for an empty spectrum or unusable numbers. */
float bandAverageDb (const std::vector<float>& spectrumDb, double binHz, float centreHz, float widthOct);

/** Power average in dB of a frequency-dB curve over centreHz * 2^(+-halfWidthOct).
    With fewer than two points inside the band, the curve's value at the centre. */
float curveBandAverageDb (const std::vector<float>& freqs, const std::vector<float>& dB,
                          float centreHz, float halfWidthOct);

/** RMS deviation of a curve (1/6-octave averaged on a 1/24-octave grid from
    fromHz to toHz) from a target, after removing the median offset. The target
    counts as 0 dB when it is empty or mismatched. {0, 0} for fewer than four
    points, mismatched vectors, or a range that gives no grid (fromHz not
    positive or either end not finite). */
TargetDeviation deviationFromTarget (const std::vector<float>& freqs, const std::vector<float>& dB,
                                     const std::vector<float>& targetFreqs, const std::vector<float>& targetDb,
                                     float fromHz, float toHz);

/** Removes the linear phase of a pure delay of delayMs from a phase spectrum. */
void removeArrivalPhase (std::vector<float>& phaseDeg, double sampleRate, double delayMs);

/** Complex fractional-octave smoothing of a phase spectrum on a logarithmic
    grid, each bin weighted by its coherence (0 ... 1) when one is given. */
void smoothPhase (std::vector<float>& phaseDeg, double sampleRate, float fraction,
                  const std::vector<float>* coherence);

/** Minimum phase (radians) of a magnitude spectrum in dB, by the real
    cepstrum. Empty for fewer than four bins or no finite level. */
std::vector<float> minimumPhase (const std::vector<float>& magnitudeDb);

/** Splits a measured phase into minimum and excess phase and derives the
    excess group delay and its median over 200 Hz ... 5 kHz. */
PhaseAnalysis analysePhase (const std::vector<float>& magnitudeDb, const std::vector<float>& phaseDeg,
                            double sampleRate);
