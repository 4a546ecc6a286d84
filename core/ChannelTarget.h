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

/** The starting band of a catalogue channel from its driver type; a fresh
    band for an id the catalogue does not hold. Message thread. */
Band defaultBand (const juce::String& channelId);

/** Fills the band's cut-offs from the shape of a measured spectrum. False
    (with a fresh band) for fewer than 16 values, a non-finite level or an
    unusable sample rate, and false (keeping the values found) when the
    low-pass lies below twice the high-pass. */
bool detectBand (const std::vector<float>& spectrumDb, double sampleRate, Band& band);

/** Score 0 ... 100 of the spectrum against the target within the band, with
    up to five equaliser suggestions. Invalid for an empty spectrum or
    target, mismatched target vectors, an unusable sample rate or any
    non-finite number. */
Score score (const std::vector<float>& spectrumDb, double sampleRate,
             const std::vector<float>& targetHz, const std::vector<float>& targetDb, const Band& band);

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
