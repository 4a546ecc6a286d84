#include "core/RoomAcoustics.h"

#include "core/Fft.h"
#include "core/FftOrder.h"
#include "core/OctaveBandFilter.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>

namespace
{
constexpr double pi = 3.14159265358979323846;

bool usableRate (double sampleRate) { return std::isfinite (sampleRate) && sampleRate > 0.0; }

constexpr std::array<double, 7> stiBands { 125.0, 250.0, 500.0, 1000.0, 2000.0, 4000.0, 8000.0 };
constexpr std::array<double, 14> modulationFrequencies { 0.63, 0.8, 1.0, 1.25, 1.6, 2.0, 2.5,
                                                          3.15, 4.0, 5.0, 6.25, 8.0, 10.0, 12.5 };
} // namespace

std::vector<float> schroederDecay (const float* ir, int n, double)
{
    if (ir == nullptr || n <= 0)
        return {};

    std::vector<double> cumulative ((size_t) n);
    double total = 0.0;
    for (int k = n - 1; k >= 0; --k)
    {
        total += (double) ir[k] * (double) ir[k];
        cumulative[(size_t) k] = total;
    }

    std::vector<float> out ((size_t) n, 0.0f);
    if (! std::isfinite (total) || total < 1e-30)
        return out;

    for (size_t j = 0; j < (size_t) n; ++j)
        out[j] = (float) (10.0 * std::log10 (cumulative[j] / total + 1e-30));
    return out;
}

DecayFit decayTime (const std::vector<float>& edcDb, double sampleRate, float startDb, float endDb, int maxIndex)
{
    DecayFit fit;
    if (maxIndex < 0 || ! usableRate (sampleRate))
        return fit;

    const int count = (int) std::min (edcDb.size(), (size_t) maxIndex);
    if (count < 8)
        return fit;

    int i0 = -1, i1 = -1;
    for (int k = 0; k < count; ++k)
        if (edcDb[(size_t) k] <= startDb)
        {
            i0 = k;
            break;
        }
    if (i0 < 0)
        return fit;
    for (int k = i0; k < count; ++k)
        if (edcDb[(size_t) k] <= endDb)
        {
            i1 = k;
            break;
        }
    if (i1 < 0 || i1 - i0 <= 3)
        return fit;

    const double m = i1 - i0 + 1;
    double st = 0.0, sy = 0.0, stt = 0.0, sty = 0.0, syy = 0.0;
    for (int k = i0; k <= i1; ++k)
    {
        const double t = k * 1000.0 / sampleRate;
        const double y = edcDb[(size_t) k];
        st += t;
        sy += y;
        stt += t * t;
        sty += t * y;
        syy += y * y;
    }

    const double den = m * stt - st * st;
    if (std::abs (den) < 1e-9)
        return fit;
    const double slope = (m * sty - sy * st) / den;
    if (! (slope < -1e-6))
        return fit;

    const double intercept = (sy - slope * st) / m;
    double ssRes = 0.0;
    for (int k = i0; k <= i1; ++k)
    {
        const double t = k * 1000.0 / sampleRate;
        const double r = edcDb[(size_t) k] - (slope * t + intercept);
        ssRes += r * r;
    }
    const double ssTot = syy - sy * sy / m;

    fit.timeMs = (float) (-60.0 / slope);
    fit.r2 = ssTot > 1e-9 ? (float) std::clamp (1.0 - ssRes / ssTot, 0.0, 1.0) : 0.0f;
    // A 20 or 30 dB range that is not a straight line is no decay time
    // (broadband T30 of 5.5 s at r² 0.58 was reported valid before).
    fit.valid = startDb - endDb < 20.0f || fit.r2 >= minimumDecayR2;
    return fit;
}

DecayFit decayTime (const std::vector<float>& edcDb, double sampleRate, float startDb, float endDb, int maxIndex,
                    float noiseFloorDb)
{
    auto fit = decayTime (edcDb, sampleRate, startDb, endDb, maxIndex);
    if (! (std::isfinite (noiseFloorDb) && endDb >= noiseFloorDb + 10.0f))
        fit.valid = false;
    return fit;
}

float responseNoiseFloorDb (const float* ir, int n, double sampleRate)
{
    if (ir == nullptr || ! usableRate (sampleRate))
        return 0.0f;
    const int block = std::max (1, (int) std::round (0.01 * sampleRate));
    const int tail = std::max (n / 10, block);
    if (n < 2 * tail)
        return 0.0f;

    double strongest = 0.0;
    for (int start = 0; start + block <= n; start += block)
    {
        double e = 0.0;
        for (int k = start; k < start + block; ++k)
            e += (double) ir[k] * (double) ir[k];
        strongest = std::max (strongest, e / block);
    }
    double noise = 0.0;
    for (int k = n - tail; k < n; ++k)
        noise += (double) ir[k] * (double) ir[k];
    noise /= tail;

    if (! std::isfinite (strongest) || ! std::isfinite (noise) || strongest < 1e-30)
        return 0.0f;
    return (float) (10.0 * std::log10 (std::max (noise, 1e-30) / strongest));
}

EnergyRatios energyRatios (const float* ir, int n, double sampleRate)
{
    if (ir == nullptr || n <= 0 || ! usableRate (sampleRate))
        return {};

    auto split = [&] (double seconds) { return (int) std::clamp (seconds * sampleRate, 0.0, (double) n); };
    const int split50 = split (0.05), split80 = split (0.08);

    double early50 = 0.0, early80 = 0.0, total = 0.0, moment = 0.0;
    for (int k = 0; k < n; ++k)
    {
        const double e = (double) ir[k] * (double) ir[k];
        if (k < split50)
            early50 += e;
        if (k < split80)
            early80 += e;
        total += e;
        moment += (k * 1000.0 / sampleRate) * e;
    }
    // A NaN or infinite sample has no energy to split: all four stay 0, as
    // for a response without samples.
    if (! std::isfinite (total))
        return {};

    const double late50 = total - early50, late80 = total - early80;

    EnergyRatios r;
    r.c50Db = (float) (10.0 * std::log10 ((early50 + 1e-30) / (late50 + 1e-30)));
    r.c80Db = (float) (10.0 * std::log10 ((early80 + 1e-30) / (late80 + 1e-30)));
    r.d50Pct = (float) (early50 * 100.0 / (total + 1e-30));
    r.tsMs = (float) (moment / (total + 1e-30));
    return r;
}

double goertzelMagnitude (const std::vector<double>& x, int n, double hz, double sampleRate)
{
    n = std::min (n, (int) std::min (x.size(), (size_t) std::numeric_limits<int>::max()));
    if (n <= 0 || ! usableRate (sampleRate) || ! std::isfinite (hz))
        return 0.0;

    const double w = 2.0 * pi * hz / sampleRate;
    const double cw = std::cos (w), c = 2.0 * cw;
    double s1 = 0.0, s2 = 0.0;
    for (int k = 0; k < n; ++k)
    {
        const double s = x[(size_t) k] + c * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    const double re = s1 - cw * s2, im = std::sin (w) * s2;
    return std::sqrt (re * re + im * im);
}

StiResult speechTransmissionIndex (const float* ir, int n, double sampleRate)
{
    // Beyond 2^28 samples (over an hour at 48 kHz) the padded transform would
    // not fit an int-sized FFT; such a capture is not a room response.
    if (ir == nullptr || n < 64 || n > (1 << 28) || ! usableRate (sampleRate))
        return {};

    // The band filters are applied by zeroing bins, which is circular over the
    // transform; padding to at least twice the length keeps the pre-ringing of
    // each band out of the envelope, so the result does not depend on whether
    // n happens to be a power of two.
    const int order = fftOrderFor (2 * (std::size_t) n);
    const int a = 1 << order;
    const double binHz = sampleRate / a;

    Fft fft (order);
    std::vector<float> spectrum ((size_t) a * 2, 0.0f);
    std::copy (ir, ir + n, spectrum.begin());
    fft.performRealOnlyForwardTransform (spectrum.data(), true);

    std::vector<float> band ((size_t) a * 2);
    std::vector<double> envelope ((size_t) n);
    double sum = 0.0;
    int counted = 0;

    for (double fc : stiBands)
    {
        if (fc * std::sqrt (2.0) > sampleRate / 2.0)
            continue;

        const int lo = (int) std::clamp (std::floor (fc / std::sqrt (2.0) / binHz), 0.0, (double) (a / 2));
        const int hi = (int) std::clamp (std::ceil (fc * std::sqrt (2.0) / binHz), 0.0, (double) (a / 2));

        std::fill (band.begin(), band.end(), 0.0f);
        std::copy (spectrum.begin() + 2 * lo, spectrum.begin() + 2 * (hi + 1), band.begin() + 2 * lo);
        fft.performRealOnlyInverseTransform (band.data()); // scaled by 1/a

        double energy = 0.0;
        for (int k = 0; k < n; ++k)
        {
            envelope[(size_t) k] = (double) band[(size_t) k] * (double) band[(size_t) k];
            energy += envelope[(size_t) k];
        }
        if (! (energy >= 1e-20) || ! std::isfinite (energy))
            continue;

        double snrSum = 0.0;
        for (double fm : modulationFrequencies)
        {
            const double m = std::clamp (goertzelMagnitude (envelope, n, fm, sampleRate) / energy, 1e-6, 1.0);
            snrSum += std::clamp (10.0 * std::log10 (m / (1.0 - m + 1e-9)), -15.0, 15.0);
        }
        const double ti = std::clamp ((snrSum / (double) modulationFrequencies.size() + 15.0) / 30.0, 0.0, 1.0);
        sum += ti;
        ++counted;
    }

    if (counted == 0)
        return {};

    StiResult result;
    result.sti = (float) (sum / counted);
    result.grade = result.sti >= 0.75f ? "Excellent"
                 : result.sti >= 0.6f  ? "Good"
                 : result.sti >= 0.45f ? "Fair"
                 : result.sti >= 0.3f  ? "Poor"
                                       : "Bad";
    return result;
}

std::vector<BandDecay> octaveBandDecay (const float* ir, int n, double sampleRate, int maxIndex)
{
    if (ir == nullptr || n < 32 || ! usableRate (sampleRate))
        return {};

    std::vector<BandDecay> bands;
    std::vector<float> filtered ((size_t) n);
    for (float centre : octaveBandCentres)
    {
        if (centre > 0.45 * sampleRate)
            break;

        OctaveBandFilter filter (centre, sampleRate);
        for (int k = 0; k < n; ++k)
            filtered[(size_t) k] = (float) filter.process (ir[k]);

        const auto edc = schroederDecay (filtered.data(), n, sampleRate);
        const float floorDb = responseNoiseFloorDb (filtered.data(), n, sampleRate);
        const auto t20 = decayTime (edc, sampleRate, -5.0f, -25.0f, maxIndex, floorDb);
        const auto t30 = decayTime (edc, sampleRate, -5.0f, -35.0f, maxIndex, floorDb);
        bands.push_back ({ centre, t20.timeMs, t30.timeMs, t20.valid, t30.valid });
    }
    return bands;
}
