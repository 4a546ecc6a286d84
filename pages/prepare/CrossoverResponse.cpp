/*
 * Works out magnitudes in dB from closed formulas, with no FFT run. Each section formula depends
 * only on the ratio f / fc, the sections of a layout add up in dB, and the full curve sums
 * high-pass, low-pass and peaking bands bin by bin. The single-filter functions work out their
 * layout on each call, while the curve does so once per filter ahead of its loop.
 */
#include "pages/prepare/CrossoverResponse.h"

#include "core/EngineFilters.h"

#include <cmath>

namespace
{
float binWidth (double sampleRate) noexcept
{
    const double fs = sampleRate > 0.0 ? sampleRate : 48000.0;
    return (float) (fs / 16384.0);
}

/** One whole filter of a layout worked out once. */
float layoutResponseDb (float f, float fc, const CrossoverLayout& layout, bool highPass) noexcept
{
    // Written as a negation so that a NaN fc counts as off too.
    if (! (fc > 0.0f))
        return 0.0f;

    float db = 0.0f;
    for (int i = 0; i < layout.count; ++i)
    {
        const auto& s = layout.sections[(size_t) i];
        if (s.order == 2)
            db += highPass ? sectionHighPassDb (f, fc, s.q) : sectionLowPassDb (f, fc, s.q);
        else
            db += highPass ? firstOrderHighPassDb (f, fc) : firstOrderLowPassDb (f, fc);
    }
    return db;
}
} // namespace

float sectionHighPassDb (float f, float fc, float q) noexcept
{
    const float r = f / fc, x = r * r;
    // At f = fc, x is 1 and the ratio is q * q, so q = 0.7071 gives about -3 dB. The floor keeps
    // the divisor above zero where a very large q would make it vanish.
    return 10.0f * std::log10 (x * x / std::max (1e-20f, (1.0f - x) * (1.0f - x) + x / (q * q)));
}

float sectionLowPassDb (float f, float fc, float q) noexcept
{
    const float r = f / fc, x = r * r;
    return 10.0f * std::log10 (1.0f / std::max (1e-20f, (1.0f - x) * (1.0f - x) + x / (q * q)));
}

float firstOrderHighPassDb (float f, float fc) noexcept
{
    const float r = f / fc, x = r * r;
    return 10.0f * std::log10 (x / (x + 1.0f));
}

float firstOrderLowPassDb (float f, float fc) noexcept
{
    const float r = f / fc, x = r * r;
    return -10.0f * std::log10 (x + 1.0f);
}

float highPassResponseDb (float f, float fc, int slope, int type) noexcept
{
    return fc > 0.0f ? layoutResponseDb (f, fc, crossoverLayout (slope, type), true) : 0.0f;
}

float lowPassResponseDb (float f, float fc, int slope, int type) noexcept
{
    return fc > 0.0f ? layoutResponseDb (f, fc, crossoverLayout (slope, type), false) : 0.0f;
}

float peqResponseDb (float f, float hz, float gainDb, float q) noexcept
{
    if (! (hz > 0.0f) || ! (q > 0.0f) || ! std::isfinite (hz) || ! std::isfinite (q) || ! std::isfinite (gainDb))
        return 0.0f;

    const float o = f / hz;
    const float A = std::pow (10.0f, gainDb / 40.0f);
    const float u = o * o - 1.0f;
    const float den = o * o / (A * A * q * q) + u * u;
    // At f = hz, u is 0 and the ratio is A to the fourth, which is gainDb again: 6 dB gives A =
    // 1.413 and a ratio of 3.98. A very large A * q makes the divisor vanish there, so the gain is
    // returned directly.
    if (den < 1e-12f)
        return gainDb;
    return 10.0f * std::log10 ((A * A * o * o / (q * q) + u * u) / den);
}

void crossoverResponseCurve (const CrossoverFilter& e, double sampleRate, std::vector<float>& out)
{
    out.assign ((size_t) crossoverResponseBins, 0.0f);
    const float bin = binWidth (sampleRate);
    const auto hp = crossoverLayout (e.hpfSlope, e.hpfType);
    const auto lp = crossoverLayout (e.lpfSlope, e.lpfType);

    // Starts at 1 because the high-pass formulas take the logarithm of zero at 0 Hz; bin 0 keeps
    // the 0 dB that assign gave it.
    for (int k = 1; k < crossoverResponseBins; ++k)
    {
        const float f = (float) k * bin;
        float db = layoutResponseDb (f, e.hpfHz, hp, true) + layoutResponseDb (f, e.lpfHz, lp, false);
        for (auto& band : e.peqs)
            db += peqResponseDb (f, band.hz, band.gainDb, band.q);
        out[(size_t) k] = db;
    }
}

std::vector<float> crossoverResponseFrequencies (double sampleRate)
{
    std::vector<float> f ((size_t) crossoverResponseBins);
    const float bin = binWidth (sampleRate);
    for (int k = 0; k < crossoverResponseBins; ++k)
        f[(size_t) k] = (float) k * bin;
    return f;
}
