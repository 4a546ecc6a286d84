#include "core/ImpulseChecks.h"
#include "core/Fft.h"
#include "core/FftOrder.h"
#include "core/SampleChecks.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <complex>
#include <limits>

namespace
{
constexpr std::size_t minNoiseSamples = 256;
constexpr std::size_t maxTransformSize = std::size_t (1) << 30;


/** Largest power of two not above n (n >= 1). */
std::size_t floorSize (std::size_t n)
{
    std::size_t size = 1;
    while (size <= n / 2)
        size <<= 1;
    return size;
}

/** Smallest power of two not below n, and at least 2. */
std::size_t ceilingSize (std::size_t n)
{
    std::size_t size = 2;
    while (size < n)
        size <<= 1;
    return size;
}

/** Unscaled forward real transform of the first `count` values, zero-padded
    to `size`; returns |X_k|^2 for k = 0 ... size/2. */
std::vector<double> powerSpectrum (const float* data, std::size_t count, std::size_t size,
                                   const std::vector<double>* window = nullptr)
{
    std::vector<float> buffer (2 * size, 0.0f);

    for (std::size_t i = 0; i < std::min (count, size); ++i)
        buffer[i] = window != nullptr ? (float) ((*window)[i] * data[i]) : data[i];

    Fft fft (fftOrderFor (size));
    fft.performRealOnlyForwardTransform (buffer.data(), true);

    std::vector<double> power (size / 2 + 1);
    for (std::size_t k = 0; k <= size / 2; ++k)
    {
        const double re = buffer[2 * k], im = buffer[2 * k + 1];
        power[k] = re * re + im * im;
    }
    return power;
}

/** The pre-roll noise seen through the inverse filter: the Hann-windowed
    noise power spectrum (scaled to a per-sample periodogram, |X|^2 / S * a)
    and the filter's power spectrum on its own, finer grid. */
struct FilteredNoise
{
    std::size_t noiseSize = 0;       // a (t): floor size of the noise length
    std::size_t filterSize = 0;      // c (C): ceiling size of the filter length
    std::vector<double> noisePower;  // |X_j|^2 / S * a, j = 0 ... a/2
    std::vector<double> filterPower; // |F_k|^2, k = 0 ... c/2

    double filterPowerAt (std::size_t j) const
    {
        // k = j * c / a, rounded half away from zero; both sizes are powers
        // of two, so the quotient is exact in double.
        const auto k = (std::size_t) std::round ((double) j * (double) filterSize / (double) noiseSize);
        return filterPower[k];
    }
};

FilteredNoise filteredNoise (const std::vector<float>& noise, const std::vector<float>& filter)
{
    FilteredNoise result;
    const std::size_t a = floorSize (noise.size());

    std::vector<double> window (a);
    double S = 0.0;
    for (std::size_t j = 0; j < a; ++j)
    {
        window[j] = 0.5 * (1.0 - std::cos (2.0 * juce::MathConstants<double>::pi * (double) j / (double) (a - 1)));
        S += window[j] * window[j];
    }

    result.noiseSize = a;
    result.noisePower = powerSpectrum (noise.data(), a, a, &window);
    for (auto& p : result.noisePower)
        p = p / S * (double) a;

    result.filterSize = ceilingSize (filter.size());
    result.filterPower = powerSpectrum (filter.data(), filter.size(), result.filterSize);
    return result;
}

bool noiseUsable (const std::vector<float>& noise, const std::vector<float>& filter)
{
    return noise.size() >= minNoiseSamples && ! filter.empty() && filter.size() <= maxTransformSize
        && allFinite (noise) && allFinite (filter);
}
} // namespace

const std::vector<float>& snrBandCentres()
{
    static const std::vector<float> centres { 63.0f, 125.0f, 250.0f, 500.0f, 1000.0f, 2000.0f, 4000.0f, 8000.0f };
    return centres;
}

double noiseLevel (const std::vector<float>& noise, const std::vector<float>& filter)
{
    if (! noiseUsable (noise, filter))
        return 0.0;

    const auto fn = filteredNoise (noise, filter);
    const std::size_t a = fn.noiseSize;

    double total = 0.0;
    for (std::size_t j = 0; j <= a / 2; ++j)
    {
        const double g = (j == 0 || j == a / 2) ? 1.0 : 2.0;
        total += g * fn.noisePower[j] * fn.filterPowerAt (j);
    }

    return std::sqrt (total / ((double) a * (double) a));
}

float signalToNoiseDb (const std::vector<float>& ir, int peakIndex, double sampleRate,
                       const std::vector<float>& noise, const std::vector<float>& filter)
{
    constexpr float floorDb = -20.0f, ceilingDb = 120.0f;

    if (ir.empty() || ! (std::isfinite (sampleRate) && sampleRate > 0.0)
        || ! allFinite (noise) || ! allFinite (filter))
        return floorDb;

    // 0.5 ms before the peak up to 2 ms after it; computed in double so that
    // no index can overflow.
    const double n = (double) ir.size();
    const double from = std::max (0.0, (double) peakIndex - std::trunc (0.0005 * sampleRate));
    const double to = std::min (n, (double) peakIndex + std::trunc (0.002 * sampleRate) + 1.0);

    double energy = 0.0;
    if (from < to)
        for (auto i = (std::size_t) from; i < (std::size_t) to; ++i)
            energy += (double) ir[i] * (double) ir[i];

    const double signal = std::sqrt (energy);

    if (! std::isfinite (signal) || signal <= 0.0)
        return floorDb;

    const double noiseRms = noiseLevel (noise, filter);

    if (noiseRms <= signal * 1e-6)
        return ceilingDb;

    return (float) std::clamp (20.0 * std::log10 (signal / noiseRms), (double) floorDb, (double) ceilingDb);
}

InputLevelAdvice checkInputLevel (float peak, float snrDb)
{
    InputLevelAdvice advice;

    if (! std::isfinite (peak) || ! std::isfinite (snrDb))
        return advice;

    const float d = 20.0f * std::log10 (std::max (peak, 1e-6f));   // peak in dBFS
    const float e = -12.0f - d;                                       // change to -12 dBFS

    if (peak > 0.891f)
    {
        advice.state = -1;
        advice.changeDb = std::min (e, -6.0f);
    }
    else if (snrDb < 30.0f && d < -24.0f)
    {
        advice.state = 1;
        advice.changeDb = std::min (e, 20.0f);
    }

    return advice;
}

std::vector<float> bandSnrFromImpulse (const std::vector<float>& ir, int peakIndex, double sampleRate,
                                       const std::vector<float>& noise, const std::vector<float>& filter)
{
    const auto& centres = snrBandCentres();
    std::vector<float> result (centres.size(), 0.0f);

    if (ir.empty() || ! (std::isfinite (sampleRate) && sampleRate > 0.0) || ! noiseUsable (noise, filter))
        return result;

    // 50 ms from 2 ms before the peak, rectangular.
    const double n = (double) ir.size();
    const double startD = std::max (0.0, (double) peakIndex - std::trunc (0.002 * sampleRate));
    const double lengthD = std::min (std::trunc (0.05 * sampleRate), n - startD);

    if (! (lengthD >= 64.0))
        return result;

    const auto start = (std::size_t) startD;
    const auto w = (std::size_t) lengthD;

    if (! std::all_of (ir.begin() + (std::ptrdiff_t) start, ir.begin() + (std::ptrdiff_t) (start + w),
                       [] (float x) { return std::isfinite (x); }))
        return result;

    std::size_t m = 4;
    while (m < w)
        m <<= 1;

    const auto signalPower = powerSpectrum (ir.data() + start, w, m);
    const auto fn = filteredNoise (noise, filter);
    const std::size_t t = fn.noiseSize;
    const double fs = sampleRate;

    // Bins k with lo <= k * size / fs <= hi, from bin 1 up to the Nyquist bin;
    // the bounds are clamped in double before they become indices.
    auto binRange = [fs] (std::size_t size, double lo, double hi)
    {
        const double half = (double) (size / 2);
        const double first = std::max (1.0, std::ceil ((double) size * lo / fs));
        const double last = std::min (std::floor ((double) size * hi / fs), half);
        return std::make_pair (std::min (first, half + 1.0), last);
    };

    for (std::size_t b = 0; b < centres.size(); ++b)
    {
        const double fc = centres[b];
        const double lo = fc / std::sqrt (2.0);
        const double hi = fc * std::sqrt (2.0);

        double signal = 0.0;
        const auto [k0, k1] = binRange (m, lo, hi);
        for (double k = k0; k <= k1; k += 1.0)
            signal += 2.0 * signalPower[(std::size_t) k] / (double) m;

        double noisePower = 0.0;
        const auto [l0, l1] = binRange (t, lo, hi);
        for (double l = l0; l <= l1; l += 1.0)
            noisePower += 2.0 * fn.noisePower[(std::size_t) l] * fn.filterPowerAt ((std::size_t) l);
        noisePower /= (double) t * (double) t;

        const double snr = 10.0 * std::log10 ((signal + 1e-30) / ((double) w * noisePower + 1e-30));
        result[b] = (float) std::clamp (snr, -20.0, 120.0);
    }

    return result;
}
