#pragma once

#include <array>
#include <vector>

/*  Room-acoustic parameters of an impulse response (ISO 3382-1 decay times and
    energy ratios, an approximate speech transmission index, octave-band
    decay). Every function takes the response from its arrival: sample 0 is
    the direct sound. Pure functions; unusable input gives the documented
    empty or invalid result. */

/** A 60 dB decay time fitted between two levels of a decay curve. */
struct DecayFit
{
    float timeMs = 0.0f;
    bool valid = false;
    float r2 = 0.0f; // coefficient of determination of the line fit, 0 ... 1
};

struct EnergyRatios
{
    float c50Db = 0.0f;
    float c80Db = 0.0f;
    float d50Pct = 0.0f;
    float tsMs = 0.0f;
};

struct StiResult
{
    float sti = 0.0f;
    const char* grade = "N/A"; // "Excellent", "Good", "Fair", "Poor", "Bad" or "N/A"
};

struct BandDecay
{
    float centreHz = 0.0f;
    float t20Ms = 0.0f;
    float t30Ms = 0.0f;
    bool t20Valid = false;
    bool t30Valid = false;
};

/** Octave bands of octaveBandDecay. */
inline constexpr std::array<float, 8> octaveBandCentres { 63.0f, 125.0f, 250.0f, 500.0f,
                                                          1000.0f, 2000.0f, 4000.0f, 8000.0f };

/** Schroeder backward integration: n values in dB, 0 dB at sample 0, falling.
    Empty for n <= 0 or no response; all zeros for a silent (or non-finite) response. */
std::vector<float> schroederDecay (const float* ir, int n, double sampleRate);

/** Least-squares line through the decay curve from the first point at or
    below startDb to the first point at or below endDb, within the first
    maxIndex points; the time for 60 dB of that slope.

    The fit is valid only when it is trustworthy: the curve passes through
    both ends of the range (maximumLeapDb), a range of 20 dB or more
    (T20, T30) must fit its line with r² of at least minimumDecayR2, a
    shorter one (EDT) must go on falling past its end (continuingDecayDb),
    and the range must end at least 10 dB above the response's noise
    (noiseFloorDb, from decayNoise; ISO 3382-1). The form without a noise
    level checks the curve only: pass the noise wherever the response is at
    hand. */
DecayFit decayTime (const std::vector<float>& edcDb, double sampleRate, float startDb, float endDb, int maxIndex);
DecayFit decayTime (const std::vector<float>& edcDb, double sampleRate, float startDb, float endDb, int maxIndex,
                    float noiseFloorDb);

/** How far (dB) a decay curve must fall past the end of a range under 20 dB
    (EDT) before the range's line has fallen twice that far: the range is
    the start of a decay, no leap onto a floor. */
inline constexpr float continuingDecayDb = 5.0f;

/** Largest step (dB) by which a decay curve may pass either end of a fit's
    range: a curve whose first point at or below startDb (or endDb) lies
    further below it has no point at that level, and the fit is invalid. */
inline constexpr float maximumLeapDb = 3.0f;

/** Least r² of a valid T20 or T30 line fit. ISO 3382-2 (Annex B) reads a
    non-linearity 1000 · (1 − r²) above 10 ‰ as a sign of a curved decay, but
    a perfectly exponential decay seen through the 63 Hz octave fluctuates far
    beyond that (300 seeded noise decays of 2 s, T20: r² median 0.97, 5 %
    below 0.89, lowest 0.85), so 10 ‰ would reject most honest low-band
    results. A correlation |r| of at least 0.9 (r² 0.81) keeps such decays
    and still rejects fits that are no line at all (a broadband T30 of 5.5 s
    at r² 0.58). */
inline constexpr float minimumDecayR2 = 0.81f;

/** Where a response's decay meets its noise, by Lundeby's iteration: the
    squared response is averaged in 10 ms intervals, the noise is taken from
    its last tenth, a line through the decay from its strongest interval down
    to 5 dB above that noise meets the noise at a crossing point; then, with
    intervals of a fifth of the time of 10 dB of decay, the noise is measured
    again from 10 dB of decay past the crossing, the late decay is fitted
    between 30 and 10 dB above the noise, and the crossing moves to where that
    line meets the noise, until it settles (at most five rounds).

    A backward integral of a response that holds noise always reaches every
    level at its end, so the decay curve ends at the crossing; what the late
    decay would have added beyond it is added back (Lundeby's compensation). */
struct DecayNoise
{
    /** Samples the decay curve integrates: [0, endIndex). */
    int endIndex = 0;
    /** Mean energy per sample of the noise in dB relative to the strongest
        10 ms of the response: the decay curve's scale (for an exponential
        decay the two coincide). 0 dB (no usable range) for a silent,
        non-finite or too short response. */
    float noiseDb = 0.0f;
    /** Energy of the fitted late decay beyond endIndex, in squared samples;
        0 when no late decay could be fitted. */
    double tailEnergy = 0.0;
};

DecayNoise decayNoise (const float* ir, int n, double sampleRate);

/** The Schroeder curve of the response up to where its decay meets the noise
    (noise.endIndex values, dB, 0 dB at sample 0), with noise.tailEnergy added
    to every point. Empty when there is nothing to integrate. */
std::vector<float> truncatedDecay (const float* ir, int n, const DecayNoise& noise);

/** Clarity C50 and C80, definition D50 and centre time Ts. All 0 for no
    samples, an unusable sample rate or a non-finite sample. */
EnergyRatios energyRatios (const float* ir, int n, double sampleRate);

/** Unnormalised magnitude of the n-point transform of x at hz. */
double goertzelMagnitude (const std::vector<double>& x, int n, double hz, double sampleRate);

/** Approximate speech transmission index from the modulation transfer of the
    seven octave bands 125 Hz ... 8 kHz (equal band weights, no corrections). */
StiResult speechTransmissionIndex (const float* ir, int n, double sampleRate);

/** T20 and T30 per octave band (63 Hz upwards, up to 0.45 * sampleRate),
    through IEC 61260-1 class 1 octave filters (OctaveBandFilter); each band's
    decay curve ends where it meets the band's own noise (decayNoise), and
    each fit is valid under the rules of decayTime with that noise and only
    when it is a figure of the band (isBandDecayFigure). */
std::vector<BandDecay> octaveBandDecay (const float* ir, int n, double sampleRate, int maxIndex);

/** The shortest decay time (ms) an octave band can show: 16 / B with B the
    band's width in Hz (Jacobsen's limit for a filter run forward in time;
    ISO 3382-1 asks that the filter's own decay lie well below the one
    measured). For these octave filters that is about three times their own
    ring-down, which a lone spike reads as 123, 60, 30, 15, 7.5, 3.8, 1.9
    and 0.9 ms from 63 Hz to 8 kHz; the limits are 360, 180, 90, 45, 23,
    11, 5.7 and 2.9 ms. 0 for an unusable centre. */
float shortestBandDecayMs (float centreHz);

/** Whether a band's decay time (T20 or T30 in ms) is a figure: finite,
    above 0 and at least shortestBandDecayMs of its band (centreHz finite and
    above 0). A shorter one is the octave filter's ring-down, not the room's:
    no figure ("--"). octaveBandDecay marks such fits invalid, and everyone
    who shows or judges a stored band time (band strip, reports, assistant)
    asks this, so that a figure is shown the same way everywhere, also from a
    session file written before. */
bool isBandDecayFigure (float centreHz, float decayMs);
