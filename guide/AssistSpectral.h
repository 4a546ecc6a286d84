#pragma once

#include "core/ChannelMeasurement.h"
#include "core/ChannelTarget.h"
#include "guide/AutoContext.h"

#include <optional>
#include <utility>
#include <vector>

/*  Curve tools of the assistant's response-shape rules: a channel's measured
    magnitude resampled onto a 1/48-octave grid, fractional-octave power
    smoothing, the deviation from the response the target and crossover lead
    one to expect, the search for runs beyond a threshold, a channel's usable
    band and the Q of a band of given width. Stateless; unusable input (too
    few values, a sample rate that is not finite or outside 1 kHz … 1 MHz,
    non-finite limits) gives the empty result, never a crash. */
namespace Assist
{
/** Points 1/48 octave apart: point i at lo · 2^(i/48) for the lower limit
    lo it was built from. freqs and levels have equal length. */
struct Grid
{
    std::vector<double> freqs;  // Hz
    std::vector<double> levels; // dB
};

/** One run of grid points beyond a threshold. */
struct Region
{
    double hz = 0.0;       // frequency of the run's extreme point
    double devDb = 0.0;    // the signed deviation there
    double widthOct = 0.0; // points in the run / 48
};

/** Deviations from the expected response, one per grid point, with the
    usable band (Hz) they were judged over. */
struct Deviation
{
    std::vector<double> devDb;
    double lo = 0.0;
    double hi = 0.0;
};

/** The measurement's magnitude on a 1/48-octave grid from lo up to
    min(hi, 0.45 · sample rate); each point is the power mean of the values
    within ±1/96 octave of it (at least one value). Empty for fewer than 64
    values, an unusable sample rate, or a top below lo. */
Grid octaveGrid (const ChannelMeasurement& m, double lo, double hi);
/** octaveGrid of a magnitude (dB per bin from 0 Hz to half of sampleRate). */
Grid octaveGrid (const std::vector<float>& magDb, double sampleRate, double lo, double hi);

/** Power smoothing over ±round(width · 24) points, windows cut at the ends. */
std::vector<double> smoothOctave (const std::vector<double>& levels, double widthOct);

/** Runs of points with lo ≤ f ≤ hi and sign · dev > threshold, ascending in
    frequency; sign +1 finds peaks, −1 dips. A run's extreme point is the
    earliest of its largest sign · dev. */
std::vector<Region> findRegions (const Grid& grid, const std::vector<double>& dev, double lo, double hi,
                                 double thresholdDb, int sign);

/** The band a channel is judged over: 1.4 × the high-pass (else 40 Hz) up to
    the low-pass / 1.4 (else 12 kHz). */
std::pair<double, double> usableBand (const ChannelTarget::Band& band);

/** Q of a peaking band widthOct octaves wide, within 0.5 … 4. */
double qFromOctaves (double widthOct);

/** A curve's level at f, linear in log frequency, end values held outside;
    0 for an empty curve. */
double targetAt (const std::vector<float>& freqs, const std::vector<float>& levels, double f);

/** The channel's 1/3-octave smoothed grid levels minus its expected response
    (target and band filters), with the median over the usable band removed.
    Nothing when fewer than 10 grid points lie inside the band. */
std::optional<Deviation> targetDeviation (const AutoFlow::Context& context, const ChannelMeasurement& m,
                                          const Grid& grid);
} // namespace Assist
