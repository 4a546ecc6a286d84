#pragma once

#include "core/SpectrumPowers.h"

#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

/*  Judging one loudspeaker channel against a target curve within the pass
    band its crossover gives it.

    A spectrum here is N levels in dB for the frequencies k * fs/2 / (N - 1);
    a curve is a pair of vectors of equal length, frequencies in Hz ascending
    and levels in dB. The crossover filters are modelled with the engine's own
    cascade (crossoverMagnitudeDb in core/EngineFilters.h), so the estimate
    shows what the preview plays. */
namespace ChannelTarget
{
/** The pass band of one channel. A fresh band has no filters, 24 dB/oct
    slopes and Linkwitz-Riley types. */
struct Band
{
    float hpfHz = 0.0f; // high-pass cut-off; 0 = no high-pass
    float lpfHz = 0.0f; // low-pass cut-off; 0 = no low-pass
    int hpfSlope = 24;  // dB per octave, a multiple of 6
    int lpfSlope = 24;
    int hpfType = 0;    // 0 Linkwitz-Riley, 1 Butterworth, 2 Bessel
    int lpfType = 0;
};

/** One equaliser suggestion at a one-third-octave centre. */
struct Fix
{
    float hz = 0.0f;          // one-third-octave centre
    float gainDb = 0.0f;      // gain to apply, a multiple of 0.5 dB
    float deviationDb = 0.0f; // measured minus target at that centre
};

struct Score
{
    bool valid = false;
    float score = 0.0f; // 0 ... 100
    float rmsDb = 0.0f;
    float fromHz = 0.0f; // the scoring range
    float toHz = 0.0f;
    std::vector<Fix> fixes; // at most 5, largest deviation first
    /** Invalid because nothing in the scoring range stood clear of the
        noise it was judged against. */
    bool allInNoise = false;
};

/** The range the measurements hold a unit's own sound in: the
    time-alignment page's sweep runs from 20 Hz to 20 kHz. Where a response
    falls at these edges it shows the sweep's fades, not the loudspeaker. */
constexpr float measuredLowHz = 20.0f;
constexpr float measuredHighHz = 20000.0f;

/** How far below the target a unit's judged response may stand in an
    equaliser band and still count as playing there: deeper, the live EQ's
    boost would not bring it back; it is the unit's roll-off (or the
    measurement's edge) or a cancellation that no EQ fills. */
constexpr float reachDb = 6.0f;

/** A signal that stands less than this far above the cabin noise (or a
    sweep's signal-to-noise ratio below it) is too quiet to be scored. */
constexpr float minSnrDb = 12.0f;

/** A unit's result from a live measurement of it alone, as the per-unit
    target page counts it in its average. */
struct LiveResult
{
    Score score;           // valid when the unit was scored
    bool tooQuiet = false; // stood less than minSnrDb above the cabin noise: not scored
};

/** The starting band of a catalogue channel from its driver type; a fresh
    band for an id the catalogue does not hold. Message thread. */
Band defaultBand (const juce::String& channelId);

/** The range a set of catalogue channels is meant to play, by their driver
    types: from the lowest to the highest end of the scoring ranges of their
    default bands (a third of an octave inside each cut-off); 20 Hz ...
    20 kHz for no id. What the EQ recommendation may boost within. Message
    thread. */
std::pair<float, float> defaultRange (const juce::StringArray& channelIds);

/** Fills the band's cut-offs from the shape of a measured spectrum. False
    (with a fresh band) for fewer than 16 values, a non-finite level or an
    unusable sample rate, and false (keeping the values found) when the
    low-pass lies below twice the high-pass. */
bool detectBand (const std::vector<float>& spectrumDb, double sampleRate, Band& band,
                 const SpectrumPowers* powers = nullptr);

/** The band a unit's measured response shows of the unit itself: detectBand
    without the cut-offs that lie within a third of an octave of the
    measured range's edges (measuredLowHz, measuredHighHz), which are the
    sweep's own fades. True only when a cut-off of the unit's remains: a
    response that rolls off nowhere else says nothing of the unit's band.
    powers: block sums of the spectrum, when its owner keeps them (faster,
    the same band). */
bool detectUnitBand (const std::vector<float>& spectrumDb, double sampleRate, Band& band,
                     const SpectrumPowers* powers = nullptr);

/** Whether a measured spectrum stands clear of the noise heard without the
    test signal in the band of `octaves` around centreHz: the power average of
    each there (bandAverageDb, both on the bin grid of sampleRate) judged by
    standingOverNoise. Where the measurement stands closer to the noise it
    shows the noise (a car's mains hum, its rumble) as much as the unit, so
    nothing is scored or advised from it. Without a noise of the spectrum's
    size there is nothing to judge against, and the spectrum counts. */
bool standsClearOfNoise (const std::vector<float>& spectrumDb, const std::vector<float>& noiseDb,
                         double sampleRate, float centreHz, float octaves);

/** The level in dB that brings a measured spectrum to the target within
    fromHz ... toHz: the target minus the spectrum, averaged over the 49
    points, spread evenly in log frequency, at which score() compares them
    (the spectrum's power average over a sixth of an octave at each), leaving
    out the points where it does not stand clear of noiseDb. 0 for input
    score() would not judge, or when no point stands clear. */
float alignmentDb (const std::vector<float>& spectrumDb, double sampleRate,
                   const std::vector<float>& targetHz, const std::vector<float>& targetDb, float fromHz, float toHz,
                   const std::vector<float>& noiseDb = {});

/** The range score() judges within a band: a third of an octave inside each
    cut-off, 20 Hz ... 20 kHz. */
std::pair<float, float> scoringRange (const Band& band);

/** Score 0 ... 100 of the spectrum against the target within the band, with
    up to five equaliser suggestions. With a noise spectrum (same bins, same
    dB scale), only the scoring points and equaliser bands where the spectrum
    stands clear of it are judged; none there gives an invalid score marked
    allInNoise. Invalid for an empty spectrum or target, mismatched target
    vectors, an unusable sample rate or any non-finite number. */
Score score (const std::vector<float>& spectrumDb, double sampleRate,
             const std::vector<float>& targetHz, const std::vector<float>& targetDb, const Band& band,
             const std::vector<float>& noiseDb = {});

/** A measured curve as it is judged: moved onto the target, then scored. */
struct Judged
{
    std::vector<float> aligned; // the curve moved onto the target (as drawn)
    Score score;
};

/** Judges a measured curve against the target as the user set it.

    A measured curve's level says nothing of how the unit plays against the
    target: a sweep's magnitude is 0 dB at 1 kHz (outside a tweeter's or a
    subwoofer's band), a live microphone spectrum lies at the microphone's
    level in dBFS, and the amplifier's gain moves either. The overall level
    is level matching's business. So the curve is first moved by alignmentDb
    over the band's scoring range onto the target as given, tilt and level
    included, which leaves its shape: a sweep and a live measurement of one
    unit score alike, and a level the user gives the target only moves where
    the target and the curve are drawn. The noise (the cabin heard in
    silence, on the curve's bins and scale; empty for none) is moved with the
    curve, so that both the alignment and the score judge only where the
    unit's sound stands clear of it. The curve is left unchanged where there
    is nothing to align to. */
Judged judgeCurve (const std::vector<float>& spectrumDb, double sampleRate,
                   const std::vector<float>& targetHz, const std::vector<float>& targetDb, const Band& band,
                   const std::vector<float>& noiseDb = {});

/** Judges a unit's measured curve as judgeCurve does (the same curve and
    score), with the fixes the live EQ can carry out on the unit: only at
    equaliser bands within the scoring range whose own third of an octave
    lies within the measured range; boosts, when the band is not the unit's
    crossover setting (crossoverBand false: read from the measurement or its
    driver type's default), only where the unit plays (the longest run of
    bands whose judged level stands within reachDb of the target, gaps of up
    to two bands bridged); and no boost above liveEqMaxBoostDb. powers:
    block sums of the spectrum when its owner keeps them; keepAligned false
    leaves Judged::aligned empty for a caller that does not draw it. */
Judged judgeUnit (const std::vector<float>& spectrumDb, double sampleRate,
                  const std::vector<float>& targetHz, const std::vector<float>& targetDb, const Band& band,
                  bool crossoverBand, const std::vector<float>& noiseDb = {}, const SpectrumPowers* powers = nullptr,
                  bool keepAligned = true);

/** A unit's response from the microphone's spectrum (dB per bin, the
    analysers' layout) of the pink noise it plays: pink noise falls 3 dB per
    octave from bin to bin, so 10 * log10(f / 1000) dB is added to each bin
    (bin 0 taken at bin 1's frequency), the same term the SPL page's score
    adds to a microphone spectrum of pink noise. A flat unit gives a flat
    response, as its sweep does; its level stays the microphone's, which
    judgeCurve takes away. Empty for an empty spectrum or an unusable rate. */
std::vector<float> pinkNoiseResponse (const std::vector<float>& spectrumDb, double sampleRate);

/** The score of one unit's sweep, as the guided mode's per-unit verdict
    judges it and the per-unit target page shows it at no tilt: within its
    crossover band when one is given, else the band the response shows of
    the unit (detectUnitBand), else its driver type's default band; against the target's
    expected response through that band, judged by judgeCurve. Message
    thread (the default band reads the catalogue). */
Score scoreUnit (const juce::String& channelId, const std::vector<float>& responseDb, double sampleRate,
                 const Band* crossover, const std::vector<float>& targetHz, const std::vector<float>& targetDb);

/** Estimated response of one channel on a 240-point grid (20 Hz ... 20 kHz):
    the base curve (or a -3 dB/oct roll-off above 2 kHz when there is none)
    through the band's filters, tilted about 1 kHz and offset
    (tiltAndOffset = {dB per octave, dB}). Non-finite numbers give empty outputs. */
void estimateChannelResponse (const std::vector<float>& baseHz, const std::vector<float>& baseDb, const Band& band,
                              std::pair<float, float> tiltAndOffset, double sampleRate,
                              std::vector<float>& outHz, std::vector<float>& outDb);

/** Estimated power sum of several channels on the same grid; empty outputs
    for no band. */
void estimateSum (const std::vector<float>& baseHz, const std::vector<float>& baseDb, const std::vector<Band>& bands,
                  std::pair<float, float> tiltAndOffset, double sampleRate,
                  std::vector<float>& outHz, std::vector<float>& outDb);
} // namespace ChannelTarget
