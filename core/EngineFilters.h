#pragma once

#include <array>
#include <vector>

/** The filters of the live output path: the biquad section, the 31-band
    graphic equaliser's peaking bands, the crossover preview's high-pass and
    low-pass cascades, and the pink-noise generator with its level reference.

    Every place that models a crossover filter (the engine's preview, the
    crossover page's chart, the channel target estimate) takes its sections
    from crossoverLayout(), so that what is drawn and what is heard are the
    same filter. */

//==============================================================================
/** One second-order section in direct form I with a0 normalised to 1.
    A default-constructed section is the identity. */
struct Biquad
{
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    float x1 = 0.0f, x2 = 0.0f, y1 = 0.0f, y2 = 0.0f;

    /** Exact identity test used to skip bypassed sections. */
    bool isIdentity() const noexcept { return b0 == 1.0f && b1 == 0.0f; }

    void clearState() noexcept { x1 = x2 = y1 = y2 = 0.0f; }

    /** Takes the other section's coefficients and keeps this section's state. */
    void copyCoefficientsFrom (const Biquad& other) noexcept
    {
        b0 = other.b0; b1 = other.b1; b2 = other.b2; a1 = other.a1; a2 = other.a2;
    }

    /** Filters n samples in place. */
    void process (float* samples, int n) noexcept
    {
        float sx1 = x1, sx2 = x2, sy1 = y1, sy2 = y2;
        for (int i = 0; i < n; ++i)
        {
            const float x = samples[i];
            const float y = b0 * x + b1 * sx1 + b2 * sx2 - a1 * sy1 - a2 * sy2;
            sx2 = sx1; sx1 = x;
            sy2 = sy1; sy1 = y;
            samples[i] = y;
        }
        x1 = sx1; x2 = sx2; y1 = sy1; y2 = sy2;
    }

    /** |H| of the section's coefficients at hz, evaluated on the unit circle
        in double precision. */
    double magnitudeAt (double hz, double sampleRate) const noexcept;
};

//==============================================================================
// Graphic equaliser and parametric bands

/** Quality factor of every graphic-equaliser band. */
extern const float equaliserQ;

/** The 31 one-third-octave centres of the graphic equaliser, 20 Hz … 20 kHz,
    index i of every GraphicEqGains. */
const std::vector<float>& eqBandCentres();

/** n = 31: the band centres; otherwise n values spread logarithmically from
    20 Hz to 20 kHz (20 · 1000^(i/(n−1))). n < 1 gives an empty list, n = 1
    the single value 20 Hz. */
std::vector<float> eqBandFrequencies (int n);

/** The frequency a filter is designed at: below 1 Hz → 1 Hz, above
    0.49 · sampleRate → 0.49 · sampleRate. */
float clampFilterFrequency (float hz, double sampleRate) noexcept;

/** Peaking section of gainDb at hz with quality q; the identity when
    |gainDb| < 0.05 dB, and also when a number is unusable (non-finite
    values, q or sampleRate not above 0, a gain too large for float), so
    bad settings never put NaN on the outputs. State 0. */
Biquad designPeaking (float hz, float gainDb, float q, double sampleRate) noexcept;

//==============================================================================
// Crossover cascades

/** Filter types of CrossoverFilter. Any other value is treated as Bessel. */
enum CrossoverType { linkwitzRiley = 0, butterworth = 1, bessel = 2 };

/** One section of a crossover cascade: a second-order section of quality q,
    or a first-order section (q unused). */
struct CrossoverSection
{
    int order = 2;
    float q = 0.70710677f;
};

/** The sections of one crossover filter, in cascade order; at most four. */
struct CrossoverLayout
{
    std::array<CrossoverSection, 4> sections {};
    int count = 0;
};

/** The section list of a crossover filter of the given slope (dB/oct, a
    multiple of 6) and type; the same for high-pass and low-pass and
    independent of the frequency.

    Filter order n = max(1, slope/6); n/2 second-order sections (at most
    four) and a first-order section when n is odd and fewer than four
    second-order sections exist.
    - Linkwitz-Riley, even order: the square of the Butterworth filter of half
      the order, so the corner is at −6 dB: 12 dB/oct one section Q 0.5,
      24 dB/oct Q 0.7071 ×2, 36 dB/oct Q 0.5, 1.0, 1.0, 48 dB/oct Q 0.5412,
      1.3066, 0.5412, 1.3066. Odd order: Q 0.7071 per second-order section
      plus the first-order section.
    - Butterworth: the pole quality factors of order n.
    - Bessel (and any other type): besselStageQ of order min(n, 8). */
CrossoverLayout crossoverLayout (int slopeDbPerOct, int type) noexcept;

/** Quality factor of Bessel section k of a filter of the given order (1 … 8;
    higher orders use row 8, k beyond the row its last entry). */
float besselStageQ (int order, int section) noexcept;

/** The designed sections of one crossover filter. */
struct CrossoverCascade
{
    std::array<Biquad, 4> sections {};
    int count = 0;
};

/** Designs the cascade of crossoverLayout(slope, type) at hz (clamped with
    clampFilterFrequency) for the sample rate: RBJ second-order sections and a
    bilinear first-order section, all with state 0. hz ≤ 0 or not finite, or
    an unusable sample rate, gives no section (the filter is off). */
CrossoverCascade designCrossoverCascade (float hz, int slopeDbPerOct, int type,
                                         bool highPass, double sampleRate) noexcept;

/** Level in dB at frequency hz of the digital cascade designCrossoverCascade
    builds for these settings (what the engine plays). 0 dB when cutoffHz ≤ 0. */
double crossoverMagnitudeDb (double hz, double sampleRate, float cutoffHz,
                             int slopeDbPerOct, int type, bool highPass) noexcept;

/** Level in dB at frequency hz of the analog prototype of the same layout
    (no frequency warping, no clamping of the corner), for charts that draw
    the filters independently of a sample rate. 0 dB when cutoffHz ≤ 0; a
    high-pass at hz ≤ 0 reads a floor of about −300 dB per section. */
double crossoverAnalogMagnitudeDb (double hz, float cutoffHz, int slopeDbPerOct,
                                   int type, bool highPass) noexcept;

//==============================================================================
// Pink noise

/** The engine's pink-noise filter: a seven-term approximation of a −3 dB/oct
    slope applied to white values in −1 … 1, scaled by 0.11. */
struct PinkNoiseFilter
{
    double b[7] {};

    void reset() noexcept { for (auto& v : b) v = 0.0; }

    double next (double white) noexcept
    {
        b[0] = 0.99886 * b[0] + 0.0555179 * white;
        b[1] = 0.99332 * b[1] + 0.0750759 * white;
        b[2] = 0.969 * b[2] + 0.153852 * white;
        b[3] = 0.8665 * b[3] + 0.3104856 * white;
        b[4] = 0.55 * b[4] + 0.5329522 * white;
        b[5] = -0.7616 * b[5] - 0.016898 * white;
        const double out = (b[0] + b[1] + b[2] + b[3] + b[4] + b[5] + b[6] + 0.5362 * white) * 0.11;
        b[6] = 0.115926 * white;
        return out;
    }
};

/** RMS level in dB of the engine's pink noise at gain 1: 96000 samples of a
    fresh filter fed by juce::Random seeded 20240101. Computed once per process
    and cached (about −14.15 dB). */
float pinkNoiseRms();

/** Linear engine gain that plays the engine's pink noise at levelDbfs RMS
    (0 more than 100 dB below the noise's own level). */
float pinkNoiseGain (float levelDbfs);

/** The level of the engine's pink noise started by a page that has no level
    control of its own. The engine's gain is shared, so such a page sets it
    before its first block instead of playing at whatever the last page left. */
constexpr float defaultPinkNoiseDbfs = -20.0f;
