#pragma once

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
};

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

/** Fills the band's cut-offs from the shape of a measured spectrum. False
    (with a fresh band) for fewer than 16 values, a non-finite level or an
    unusable sample rate, and false (keeping the values found) when the
    low-pass lies below twice the high-pass. */
bool detectBand (const std::vector<float>& spectrumDb, double sampleRate, Band& band);

/** The level in dB that brings a measured spectrum to the target within
    fromHz ... toHz: the target minus the spectrum, averaged over the 49
    points, spread evenly in log frequency, at which score() compares them
    (the spectrum's power average over a sixth of an octave at each).
    0 for input score() would not judge. */
float alignmentDb (const std::vector<float>& spectrumDb, double sampleRate,
                   const std::vector<float>& targetHz, const std::vector<float>& targetDb, float fromHz, float toHz);

/** The range score() judges within a band: a third of an octave inside each
    cut-off, 20 Hz ... 20 kHz. */
std::pair<float, float> scoringRange (const Band& band);

/** A measured curve moved onto the target before it is scored.

    A measured curve's level says nothing of how the unit plays against the
    target: a sweep's magnitude is 0 dB at 1 kHz (outside a tweeter's or a
    subwoofer's band), a live microphone spectrum lies at the microphone's
    level in dBFS. The overall level is level matching's business. So every
    curve the per-unit target page and the guided mode score is first moved
    by alignmentDb over the band's scoring range, which leaves its shape:
    a sweep and a live measurement of one unit score alike. targetLevelDb is
    the offset the user gave the target (already in targetDb): the curve is
    aligned to the target without it, so that a level asked of the unit still
    counts as a deviation. The curve unchanged where there is nothing to
    align to. */
std::vector<float> alignToTarget (const std::vector<float>& spectrumDb, double sampleRate,
                                  const std::vector<float>& targetHz, const std::vector<float>& targetDb,
                                  const Band& band, float targetLevelDb);

/** Score 0 ... 100 of the spectrum against the target within the band, with
    up to five equaliser suggestions. Invalid for an empty spectrum or
    target, mismatched target vectors, an unusable sample rate or any
    non-finite number. */
Score score (const std::vector<float>& spectrumDb, double sampleRate,
             const std::vector<float>& targetHz, const std::vector<float>& targetDb, const Band& band);

/** A unit's response from the microphone's spectrum (dB per bin, the
    analysers' layout) of the pink noise it plays: pink noise falls 3 dB per
    octave from bin to bin, so 10 * log10(f / 1000) dB is added to each bin
    (bin 0 taken at bin 1's frequency), the same term the SPL page's score
    adds to a microphone spectrum of pink noise. A flat unit gives a flat
    response, as its sweep does; its level stays the microphone's, which
    alignToTarget takes away. Empty for an empty spectrum or an unusable rate. */
std::vector<float> pinkNoiseResponse (const std::vector<float>& spectrumDb, double sampleRate);

/** The score of one unit measured alone, as the per-unit target page's
    average over the units and the guided mode's per-unit verdict judge it:
    within its crossover band when one is given, else the band detected from
    the response, else its driver type's default band; against the target's
    expected response through that band without tilt or level, the
    response aligned to it by alignToTarget. Message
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
