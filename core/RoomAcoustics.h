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
    maxIndex points; the time for 60 dB of that slope. */
DecayFit decayTime (const std::vector<float>& edcDb, double sampleRate, float startDb, float endDb, int maxIndex);

/** Clarity C50 and C80, definition D50 and centre time Ts. All 0 for no
    samples, an unusable sample rate or a non-finite sample. */
EnergyRatios energyRatios (const float* ir, int n, double sampleRate);

/** Unnormalised magnitude of the n-point transform of x at hz. */
double goertzelMagnitude (const std::vector<double>& x, int n, double hz, double sampleRate);

/** Approximate speech transmission index from the modulation transfer of the
    seven octave bands 125 Hz ... 8 kHz (equal band weights, no corrections). */
StiResult speechTransmissionIndex (const float* ir, int n, double sampleRate);

/** T20 and T30 per octave band (63 Hz upwards, up to 0.45 * sampleRate). */
std::vector<BandDecay> octaveBandDecay (const float* ir, int n, double sampleRate, int maxIndex);
