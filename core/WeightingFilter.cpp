/*
 * Builds the biquads of an A or C weighting: each analogue factor goes through the bilinear
 * transform s = K(1 − z⁻¹)/(1 + z⁻¹), with its corner prewarped, and is stored with a0 divided
 * out. The factors drop their constant gains, because a single correction at the end brings 1 kHz
 * to 0 dB. All sections must therefore be in place before that gain is measured.
 */
#include "core/WeightingFilter.h"

#include <cmath>
#include <complex>

void WeightingFilter::addSection (double b0, double b1, double b2, double a0, double a1, double a2)
{
    if (sectionCount >= 4 || std::abs (a0) < 1e-30)
        return;

    auto& s = sections[sectionCount++];
    s.b0 = (float) (b0 / a0);
    s.b1 = (float) (b1 / a0);
    s.b2 = (float) (b2 / a0);
    s.a1 = (float) (a1 / a0);
    s.a2 = (float) (a2 / a0);
}

void WeightingFilter::design (int kindToUse, double fs)
{
    for (auto& s : sections)
        s = Section();

    kind = kindToUse;
    sectionCount = 0;
    // The negated comparison also rejects a NaN rate, which fs <= 0.0 would let through.
    if ((kind != aWeighting && kind != cWeighting) || ! (fs > 0.0))
        return;

    const double pi = 3.14159265358979323846;
    const double K = 2.0 * fs;
    auto warp = [&] (double f) { return K * std::tan (pi * f / fs); };
    const double w1 = warp (20.598997), w2 = warp (107.65265), w3 = warp (737.86223), w4 = warp (12194.217);

    // s² / (s + w)²: a double zero at DC, a double pole at w.
    auto highPassPair = [&] (double w)
    {
        addSection (K * K, -2.0 * K * K, K * K,
                    (K + w) * (K + w), 2.0 * (K + w) * (w - K), (w - K) * (w - K));
    };

    highPassPair (w1);

    if (kind == aWeighting)
    {
        highPassPair (w4);
        // The single poles w2 and w3 share a section; its double zero lands at fs / 2.
        addSection (1.0, 2.0, 1.0,
                    (K + w3) * (K + w2),
                    (w3 - K) * (K + w2) + (K + w3) * (w2 - K),
                    (w3 - K) * (w2 - K));
    }
    else
    {
        addSection (1.0, 2.0, 1.0,
                    (K + w4) * (K + w4), 2.0 * (K + w4) * (w4 - K), (w4 - K) * (w4 - K));
    }

    // 0 dB at 1 kHz.
    const double w = 2.0 * pi * 1000.0 / fs;
    // Measured on the stored single-precision coefficients, the ones process() runs with.
    const std::complex<double> z1 = std::polar (1.0, -w), z2 = z1 * z1;
    std::complex<double> response (1.0, 0.0);
    for (int i = 0; i < sectionCount; ++i)
    {
        const auto& s = sections[i];
        response *= ((double) s.b0 + (double) s.b1 * z1 + (double) s.b2 * z2)
                    / (1.0 + (double) s.a1 * z1 + (double) s.a2 * z2);
    }

    const double gain = std::abs (response);
    if (gain > 1e-12)
    {
        // The chain is linear, so scaling one numerator scales the whole response and leaves the
        // poles alone.
        sections[0].b0 = (float) (sections[0].b0 / gain);
        sections[0].b1 = (float) (sections[0].b1 / gain);
        sections[0].b2 = (float) (sections[0].b2 / gain);
    }
}
