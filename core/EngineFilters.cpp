/*
 * Turns filter settings into biquad coefficients for the graphic equaliser and the crossover, and
 * measures the level of the pink noise. A crossover is designed in two steps: crossoverLayout()
 * picks the order and Q of each section without regard to frequency, then designCrossoverCascade()
 * gives each section its coefficients for a sample rate. The two crossover level functions start
 * from that same layout, one through the digital cascade, the other through the analog formula.
 * Unusable input ends in an identity section or an empty cascade.
 */
#include "core/EngineFilters.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <complex>

const float equaliserQ = 1.41f;

double Biquad::magnitudeAt (double hz, double sampleRate) const noexcept
{
    if (sampleRate <= 0.0)
        return 1.0;

    const double w = 2.0 * juce::MathConstants<double>::pi * hz / sampleRate;
    // z1 and z2 are one and two samples of delay at this frequency; only the coefficients count
    // here, not the section's state.
    const std::complex<double> z1 = std::polar (1.0, -w);
    const std::complex<double> z2 = z1 * z1;
    const auto num = (double) b0 + (double) b1 * z1 + (double) b2 * z2;
    const auto den = 1.0 + (double) a1 * z1 + (double) a2 * z2;
    const double d = std::abs (den);
    return d > 0.0 ? std::abs (num) / d : 0.0;
}

//==============================================================================
const std::vector<float>& eqBandCentres()
{
    static const std::vector<float> centres {
        20.0f, 25.0f, 31.5f, 40.0f, 50.0f, 63.0f, 80.0f, 100.0f, 125.0f, 160.0f,
        200.0f, 250.0f, 315.0f, 400.0f, 500.0f, 630.0f, 800.0f, 1000.0f, 1250.0f, 1600.0f,
        2000.0f, 2500.0f, 3150.0f, 4000.0f, 5000.0f, 6300.0f, 8000.0f, 10000.0f, 12500.0f, 16000.0f,
        20000.0f
    };
    return centres;
}

std::vector<float> eqBandFrequencies (int n)
{
    if (n == 31)
        return eqBandCentres();
    if (n < 1)
        return {};
    if (n == 1)
        return { 20.0f };

    std::vector<float> f ((size_t) n);
    // 1000 is the ratio of 20 kHz to 20 Hz, so n = 4 gives 20, 200, 2000 and 20000 Hz.
    for (int i = 0; i < n; ++i)
        f[(size_t) i] = (float) (20.0 * std::pow (1000.0, (double) i / (double) (n - 1)));
    return f;
}

float clampFilterFrequency (float hz, double sampleRate) noexcept
{
    // At 48 kHz the limit is 23520 Hz. Staying below half the sample rate keeps tan(w0 / 2) of the
    // first-order section finite; the outer max keeps the limit from falling under the 1 Hz floor.
    const float fmax = std::max (1.0f, (float) (sampleRate * 0.5) * 0.98f);
    return hz < 1.0f ? 1.0f : std::min (hz, fmax);
}

/** A design needs a finite frequency and a finite, positive rate; anything
    else (a NaN or infinite value read from a session file, say) would give
    NaN coefficients and NaN on the outputs. */
static bool usableDesign (float hz, double sampleRate) noexcept
{
    return std::isfinite (hz) && std::isfinite (sampleRate) && sampleRate > 0.0;
}

static bool finiteCoefficients (const Biquad& s) noexcept
{
    return std::isfinite (s.b0) && std::isfinite (s.b1) && std::isfinite (s.b2)
        && std::isfinite (s.a1) && std::isfinite (s.a2);
}

static float angularFrequency (float hz, double sampleRate) noexcept
{
    return clampFilterFrequency (hz, sampleRate) * 2.0f * juce::MathConstants<float>::pi / (float) sampleRate;
}

Biquad designPeaking (float hz, float gainDb, float q, double sampleRate) noexcept
{
    Biquad s;
    if (std::abs (gainDb) < 0.05f || ! usableDesign (hz, sampleRate) || ! std::isfinite (gainDb)
        || ! std::isfinite (q) || q <= 0.0f)
        return s;

    const float w0 = angularFrequency (hz, sampleRate);
    // A is the square root of the linear gain, because it enters numerator and denominator: at the
    // centre the section's gain is A squared. For +6 dB, A is 1.413 and the gain 1.995. A cut of
    // the same size swaps the two and so undoes the boost exactly.
    const float A = std::pow (10.0f, gainDb / 40.0f);
    const float alpha = std::sin (w0) / (2.0f * q);
    const float d = 1.0f + alpha / A;
    s.b0 = (1.0f + alpha * A) / d;
    s.b1 = -2.0f * std::cos (w0) / d;
    s.b2 = (1.0f - alpha * A) / d;
    s.a1 = s.b1;
    s.a2 = (1.0f - alpha / A) / d;

    // A gain so large that 10^(g/40) overflows would make the section NaN and
    // put noise on every output; such a band is left out instead.
    return finiteCoefficients (s) ? s : Biquad {};
}

//==============================================================================
float besselStageQ (int order, int section) noexcept
{
    // From order 2 on, a row has order / 2 entries, rounded down; the leftover pole of an odd
    // order goes to the first-order section that crossoverLayout() adds.
    static const std::vector<std::vector<float>> table {
        { 0.5774f },
        { 0.5774f },
        { 0.691f },
        { 0.5219f, 0.8055f },
        { 0.5635f, 0.9165f },
        { 0.5103f, 0.6112f, 1.0233f },
        { 0.5324f, 0.6608f, 1.1262f },
        { 0.506f, 0.5596f, 0.7109f, 1.2258f },
    };
    const auto& row = table[(size_t) juce::jlimit (1, 8, order) - 1];
    return row[(size_t) juce::jlimit (0, (int) row.size() - 1, section)];
}

static float butterworthQ (int order, int section) noexcept
{
    // The cosine is negative for every pole pair of the order, hence the minus sign. Order 4 gives
    // angles of 5/8 and 7/8 pi, so Q 1.3066 for section 0 and 0.5412 for section 1.
    return -1.0f / (2.0f * std::cos ((float) ((section + 1) * 2 + order - 1) * juce::MathConstants<float>::pi
                                     / (float) (2 * order)));
}

CrossoverLayout crossoverLayout (int slopeDbPerOct, int type) noexcept
{
    // Integer division: 18 dB/oct gives n = 3, one second-order section and one first-order
    // section. The layout array holds four sections, which is why pairs stops at 4 and the order
    // used for Q at 8.
    const int n = std::max (1, slopeDbPerOct / 6);
    const int pairs = std::min (n / 2, 4);
    const int d = std::min (n, 8);

    CrossoverLayout layout;

    if (type == linkwitzRiley && n % 2 == 0)
    {
        // A Linkwitz-Riley filter is a Butterworth filter of half the order
        // applied twice, so its corner lies at −6 dB and the high-pass and
        // low-pass sum flat. Two first-order halves make one section of Q 0.5.
        const float q4a = 1.0f / (2.0f * std::sin (juce::MathConstants<float>::pi / 8.0f));        // 1.3066
        const float q4b = 1.0f / (2.0f * std::sin (3.0f * juce::MathConstants<float>::pi / 8.0f)); // 0.5412
        std::vector<float> qs;
        switch (std::min (n, 8))
        {
            case 2:  qs = { 0.5f }; break;
            case 4:  qs = { 0.70710677f, 0.70710677f }; break;
            case 6:  qs = { 0.5f, 1.0f, 1.0f }; break;
            default: qs = { q4b, q4a, q4b, q4a }; break;
        }
        for (float q : qs)
            layout.sections[(size_t) layout.count++] = { 2, q };
        return layout;
    }

    for (int k = 0; k < pairs; ++k)
    {
        float q;
        if (type == linkwitzRiley)
            q = 0.70710677f;
        else if (type == butterworth)
            q = butterworthQ (d, k);
        else
            q = besselStageQ (d, k);
        layout.sections[(size_t) layout.count++] = { 2, q };
    }

    // Order 7 fills the array with three pairs and this section; order 9 already has four pairs,
    // and a fifth entry would run past the end.
    if (n % 2 == 1 && pairs < 4)
        layout.sections[(size_t) layout.count++] = { 1, 0.0f };

    return layout;
}

CrossoverCascade designCrossoverCascade (float hz, int slopeDbPerOct, int type,
                                         bool highPass, double sampleRate) noexcept
{
    CrossoverCascade cascade;
    // Written as a negated comparison so that a NaN frequency is turned away as well.
    if (! (hz > 0.0f) || ! usableDesign (hz, sampleRate))
        return cascade;

    const auto layout = crossoverLayout (slopeDbPerOct, type);
    // All sections share one corner frequency, so the sine and cosine are needed only once; the
    // sections differ in Q alone.
    const float w0 = angularFrequency (hz, sampleRate);
    const float c = std::cos (w0);
    const float sn = std::sin (w0);

    for (int i = 0; i < layout.count; ++i)
    {
        const auto& sec = layout.sections[(size_t) i];
        Biquad s;

        if (sec.order == 2)
        {
            // Such a section's gain at the corner equals its Q, so one of Q 0.5, or two of 0.7071,
            // lie at −6 dB there. Dividing by d0 brings a0 to 1, as Biquad expects.
            const float alpha = sn / (2.0f * sec.q);
            const float d0 = 1.0f + alpha;
            if (highPass)
            {
                s.b0 = s.b2 = (1.0f + c) / 2.0f / d0;
                s.b1 = -(1.0f + c) / d0;
            }
            else
            {
                s.b0 = s.b2 = (1.0f - c) / 2.0f / d0;
                s.b1 = (1.0f - c) / d0;
            }
            s.a1 = -2.0f * c / d0;
            s.a2 = (1.0f - alpha) / d0;
        }
        else
        {
            // The tangent makes up for the frequency warping of the bilinear transform, so the −3
            // dB point falls on the clamped frequency itself. With b2 and a2 at 0 the section
            // still runs as an ordinary Biquad.
            const float K = std::tan (w0 / 2.0f);
            if (highPass)
            {
                s.b0 = 1.0f / (1.0f + K);
                s.b1 = -1.0f / (1.0f + K);
            }
            else
            {
                s.b0 = s.b1 = K / (1.0f + K);
            }
            s.a1 = (K - 1.0f) / (K + 1.0f);
            s.b2 = s.a2 = 0.0f;
        }

        cascade.sections[(size_t) cascade.count++] = s;
    }

    return cascade;
}

double crossoverMagnitudeDb (double hz, double sampleRate, float cutoffHz,
                             int slopeDbPerOct, int type, bool highPass) noexcept
{
    if (cutoffHz <= 0.0f || sampleRate <= 0.0)
        return 0.0;

    const auto cascade = designCrossoverCascade (cutoffHz, slopeDbPerOct, type, highPass, sampleRate);
    double db = 0.0;
    // Sections run in series, so their levels in dB add up. The 1e-30 keeps the logarithm finite
    // where a section passes nothing, such as a high-pass at 0 Hz.
    for (int i = 0; i < cascade.count; ++i)
        db += 20.0 * std::log10 (cascade.sections[(size_t) i].magnitudeAt (hz, sampleRate) + 1e-30);
    return db;
}

double crossoverAnalogMagnitudeDb (double hz, float cutoffHz, int slopeDbPerOct,
                                   int type, bool highPass) noexcept
{
    if (cutoffHz <= 0.0f)
        return 0.0;

    const auto layout = crossoverLayout (slopeDbPerOct, type);
    const double r = std::max (0.0, hz) / (double) cutoffHz;
    const double x = r * r;
    double db = 0.0;

    for (int i = 0; i < layout.count; ++i)
    {
        const auto& sec = layout.sections[(size_t) i];
        if (sec.order == 2)
        {
            const double q = (double) sec.q;
            // Squared magnitude with x = (f / fc)², hence 10 · log10. At the corner x is 1 and den
            // is 1 / q², so Q 0.5 gives 10 · log10(1 / 4), about −6 dB.
            const double den = std::max (1e-20, (1.0 - x) * (1.0 - x) + x / (q * q));
            db += 10.0 * std::log10 ((highPass ? std::max (x * x, 1e-30) : 1.0) / den);
        }
        else
        {
            db += highPass ? 10.0 * std::log10 (std::max (x, 1e-30) / (x + 1.0))
                           : -10.0 * std::log10 (x + 1.0);
        }
    }
    return db;
}

//==============================================================================
static float measurePinkNoiseRms()
{
    constexpr int length = 96000;
    // The fixed seed gives the same noise, and so the same reference level, on every run.
    juce::Random random (20240101);
    PinkNoiseFilter pink;
    double sum = 0.0;

    for (int i = 0; i < length; ++i)
    {
        const double w = 2.0 * random.nextDouble() - 1.0;
        const auto s = (double) (float) pink.next (w);
        sum += s * s;
    }

    const double rms = std::sqrt (sum / (double) length);
    return (float) (20.0 * std::log10 (rms + 1e-12));
}

float pinkNoiseRms()
{
    // The first call pays for the whole measurement, and the language makes other threads calling
    // meanwhile wait for it; later calls only read the value.
    static const float level = measurePinkNoiseRms();
    return level;
}

float pinkNoiseGain (float levelDbfs)
{
    const float d = levelDbfs - pinkNoiseRms();
    // For −20 dBFS, d is about −5.85 dB and the gain about 0.51. A NaN level fails the comparison
    // and gives silence.
    return d > -100.0f ? std::pow (10.0f, 0.05f * d) : 0.0f;
}
