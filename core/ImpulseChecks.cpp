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

namespace
{
constexpr double lowestBandHz = 20.0;    // lower edge of the lowest band (a sweep's usual start)
constexpr double crossoverOctaves = 0.5; // width of each crossover between neighbouring bands
constexpr double contextSeconds = 0.5;   // response on each side of the stationary span, for the band filters
constexpr double excessOverGaussian = 1.5;
constexpr double ringPeriods = 2.0;      // periods of a band's lowest frequency left out after the span's start
constexpr double peakWindowSeconds = 0.02;
constexpr double weakBandRatio = 5.0;    // a band whose arrival stands no more out of its noise is left out ...
constexpr double strongBandRatio = 8.0;  // ... and one that stands out this much counts whole
constexpr double lineTopHz = 1000.0;
constexpr double lineProminenceDb = 15.0;
constexpr double lineNeighbourhoodHz = 25.0;
constexpr int maxLines = 8;

/** 0 below edge / 2^(w/2), 1 above edge * 2^(w/2), a raised cosine in log
    frequency between. Neighbouring bands are differences of these steps, so
    all bands add up to 1 from the lowest edge on. */
double crossoverStep (double hz, double edge)
{
    if (hz <= 0.0)
        return 0.0;
    const double x = std::clamp (std::log2 (hz / edge) / crossoverOctaves + 0.5, 0.0, 1.0);
    return 0.5 - 0.5 * std::cos (juce::MathConstants<double>::pi * x);
}

/** Lower edges of the octave bands: 20, 40, 80 ... Hz, the last band open up
    to half the sample rate and at least an octave wide. */
std::vector<double> bandEdges (double sampleRate)
{
    std::vector<double> edges { lowestBandHz };
    while (edges.back() * 2.0 <= sampleRate / 4.0)
        edges.push_back (edges.back() * 2.0);
    return edges;
}

double bandGain (const std::vector<double>& edges, std::size_t band, double hz)
{
    const double below = crossoverStep (hz, edges[band]);
    return band + 1 < edges.size() ? below - crossoverStep (hz, edges[band + 1]) : below;
}

/** Median of |x[from … to)| / 0.6745: the standard deviation of Gaussian noise. */
double robustLevel (const std::vector<float>& x, std::size_t from, std::size_t to, std::vector<float>& scratch)
{
    scratch.resize (to - from);
    for (std::size_t i = from; i < to; ++i)
        scratch[i - from] = std::abs (x[i]);
    const auto middle = scratch.begin() + (std::ptrdiff_t) (scratch.size() / 2);
    std::nth_element (scratch.begin(), middle, scratch.end());
    return (double) *middle / 0.6745;
}

/** Index of the largest |x[i]| in [from, to) (the first of equal ones). */
std::size_t largestAt (const std::vector<float>& x, std::size_t from, std::size_t to)
{
    std::size_t best = from;
    for (std::size_t i = from + 1; i < to; ++i)
        if (std::abs (x[i]) > std::abs (x[best]))
            best = i;
    return best;
}

/** Sub-sample position of a peak at w by a parabola through |x| at w - 1, w, w + 1. */
double refinedPeak (const std::vector<float>& x, std::size_t w)
{
    if (w == 0 || w + 1 >= x.size())
        return (double) w;
    const double a = std::abs (x[w - 1]), b = std::abs (x[w]), c = std::abs (x[w + 1]);
    const double d = a - 2.0 * b + c;
    return std::abs (d) > 1e-12 ? (double) w + 0.5 * (a - c) / d : (double) w;
}

/** Steady lines: frequency (Hz) and the cosine and sine amplitudes of each,
    fitted with time counted from the start of the span they were fitted on. */
struct Lines
{
    std::vector<double> hz, cosine, sine;
};

/** Finds steady lines below lineTopHz in x[0 … n), leaving out the samples
    whose `use` is 0 (the arrival): peaks of the Hann-windowed periodogram
    that stand lineProminenceDb over the median of the periodogram within
    lineNeighbourhoodHz, at most maxLines, then fitted jointly by least squares
    on the samples in use. */
Lines findLines (const float* x, const std::vector<char>& use, double sampleRate)
{
    Lines lines;
    const std::size_t n = use.size();
    std::size_t used = 0;
    for (auto u : use)
        used += u != 0 ? 1 : 0;
    if (n < 64 || used < 64)
        return lines;

    const int order = fftOrderFor (4 * n);
    Fft fft (order);
    const std::size_t size = (std::size_t) fft.getSize();
    Fft::Buffer buffer (2 * size, 0.0f);
    for (std::size_t i = 0; i < n; ++i)
        if (use[i] != 0)
            buffer[i] = (float) (x[i] * 0.5 * (1.0 - std::cos (2.0 * juce::MathConstants<double>::pi * (double) i / (double) (n - 1))));
    fft.performRealOnlyForwardTransform (buffer.data(), true);

    const double binHz = sampleRate / (double) size;
    const auto top = std::min ((std::size_t) (lineTopHz / binHz), size / 2 - 1);
    const auto half = std::max<std::size_t> ((std::size_t) (lineNeighbourhoodHz / binHz), 2);
    std::vector<double> power (top + 2);
    for (std::size_t k = 0; k < power.size(); ++k)
        power[k] = (double) buffer[2 * k] * buffer[2 * k] + (double) buffer[2 * k + 1] * buffer[2 * k + 1];

    const double prominence = std::pow (10.0, lineProminenceDb / 10.0);
    std::vector<std::pair<double, double>> candidates; // power, Hz
    std::vector<double> scratch;
    for (std::size_t k = 2; k <= top; ++k)
    {
        if (! (power[k] > power[k - 1] && power[k] >= power[k + 1]))
            continue;
        const std::size_t from = k > half + 1 ? k - half : 1;
        const std::size_t to = std::min (k + half + 1, power.size());
        scratch.assign (power.begin() + (std::ptrdiff_t) from, power.begin() + (std::ptrdiff_t) to);
        const auto middle = scratch.begin() + (std::ptrdiff_t) (scratch.size() / 2);
        std::nth_element (scratch.begin(), middle, scratch.end());
        if (! (power[k] > prominence * *middle))
            continue;

        // Parabola through the log power of the peak and its neighbours.
        const double a = std::log (power[k - 1] + 1e-300), b = std::log (power[k]), c = std::log (power[k + 1] + 1e-300);
        const double d = a - 2.0 * b + c;
        const double offset = d < 0.0 ? std::clamp (0.5 * (a - c) / d, -0.5, 0.5) : 0.0;
        candidates.emplace_back (power[k], ((double) k + offset) * binHz);
    }
    std::sort (candidates.begin(), candidates.end(), [] (const auto& p, const auto& q) { return p.first > q.first; });

    // Lines closer than two bins of the usable length cannot be told apart.
    const double separation = 2.0 * sampleRate / (double) used;
    for (const auto& c : candidates)
    {
        if ((int) lines.hz.size() >= maxLines)
            break;
        if (std::all_of (lines.hz.begin(), lines.hz.end(), [&] (double f) { return std::abs (f - c.second) > separation; }))
            lines.hz.push_back (c.second);
    }
    if (lines.hz.empty())
        return lines;

    // Least squares: x[i] ~ sum of a_k cos (w_k i) + b_k sin (w_k i) over the used samples.
    const std::size_t unknowns = 2 * lines.hz.size();
    std::vector<double> normal (unknowns * unknowns, 0.0), right (unknowns, 0.0), row (unknowns);
    std::vector<std::complex<double>> phase (lines.hz.size(), 1.0), step (lines.hz.size());
    for (std::size_t k = 0; k < lines.hz.size(); ++k)
        step[k] = std::polar (1.0, 2.0 * juce::MathConstants<double>::pi * lines.hz[k] / sampleRate);
    for (std::size_t i = 0; i < n; ++i)
    {
        for (std::size_t k = 0; k < lines.hz.size(); ++k)
        {
            row[2 * k] = phase[k].real();
            row[2 * k + 1] = phase[k].imag();
            phase[k] *= step[k];
        }
        if (use[i] == 0)
            continue;
        for (std::size_t r = 0; r < unknowns; ++r)
        {
            right[r] += row[r] * (double) x[i];
            for (std::size_t c = r; c < unknowns; ++c)
                normal[r * unknowns + c] += row[r] * row[c];
        }
    }
    for (std::size_t r = 0; r < unknowns; ++r)
        for (std::size_t c = 0; c < r; ++c)
            normal[r * unknowns + c] = normal[c * unknowns + r];

    // Gaussian elimination with partial pivoting; a near-singular system fits nothing.
    for (std::size_t col = 0; col < unknowns; ++col)
    {
        std::size_t pivot = col;
        for (std::size_t r = col + 1; r < unknowns; ++r)
            if (std::abs (normal[r * unknowns + col]) > std::abs (normal[pivot * unknowns + col]))
                pivot = r;
        if (! (std::abs (normal[pivot * unknowns + col]) > 1e-9 * (double) used))
            return {};
        for (std::size_t c = 0; c < unknowns; ++c)
            std::swap (normal[col * unknowns + c], normal[pivot * unknowns + c]);
        std::swap (right[col], right[pivot]);
        for (std::size_t r = col + 1; r < unknowns; ++r)
        {
            const double f = normal[r * unknowns + col] / normal[col * unknowns + col];
            for (std::size_t c = col; c < unknowns; ++c)
                normal[r * unknowns + c] -= f * normal[col * unknowns + c];
            right[r] -= f * right[col];
        }
    }
    std::vector<double> solution (unknowns);
    for (std::size_t r = unknowns; r-- > 0;)
    {
        double sum = right[r];
        for (std::size_t c = r + 1; c < unknowns; ++c)
            sum -= normal[r * unknowns + c] * solution[c];
        solution[r] = sum / normal[r * unknowns + r];
    }
    if (! std::all_of (solution.begin(), solution.end(), [] (double v) { return std::isfinite (v); }))
        return {};

    for (std::size_t k = 0; k < lines.hz.size(); ++k)
    {
        lines.cosine.push_back (solution[2 * k]);
        lines.sine.push_back (solution[2 * k + 1]);
    }
    return lines;
}
} // namespace

ArrivalCheck checkArrival (const ImpulseResponse& h, std::size_t recordedLength, std::size_t filterLength,
                           std::size_t silenceBefore)
{
    ArrivalCheck check;
    const auto& x = h.samples;
    const double fs = h.sampleRate;

    // The stationary span [v0, v1) and the search span [zero, v1).
    if (! h.valid || x.empty() || filterLength == 0 || recordedLength < filterLength
        || recordedLength + filterLength - 1 > x.size() || ! (std::isfinite (fs) && fs >= 1000.0))
        return check;
    const std::size_t v0 = filterLength - 1, v1 = recordedLength;
    const std::size_t zero = v0 + silenceBefore;
    if (silenceBefore >= v1 - v0 || v1 - v0 < 64)
        return check;

    // The span with context on each side, the context faded to nothing, and
    // zeros after it so that no band filter wraps round into the span.
    const auto context = (std::size_t) (contextSeconds * fs);
    const std::size_t a0 = v0 > context ? v0 - context : 0;
    const std::size_t a1 = std::min (x.size(), v1 + context);
    const std::size_t length = a1 - a0;
    Fft fft (fftOrderFor (length + context));
    const auto size = (std::size_t) fft.getSize();

    Fft::Buffer spectrum (2 * size, 0.0f);
    std::copy (x.begin() + (std::ptrdiff_t) a0, x.begin() + (std::ptrdiff_t) a1, spectrum.begin());
    const std::size_t before = v0 - a0, after = a1 - v1;
    for (std::size_t i = 0; i < before; ++i)
        spectrum[i] *= (float) (0.5 - 0.5 * std::cos (juce::MathConstants<double>::pi * (double) i / (double) before));
    for (std::size_t i = 0; i < after; ++i)
        spectrum[length - after + i] *= (float) (0.5 + 0.5 * std::cos (juce::MathConstants<double>::pi * (double) (i + 1) / (double) after));
    fft.performRealOnlyForwardTransform (spectrum.data(), true);

    // Band signals over the span, indexed like x (offset a0).
    const auto edges = bandEdges (fs);
    const std::size_t bands = edges.size();
    std::vector<std::vector<float>> band (bands);
    Fft::Buffer work (2 * size);
    const double binHz = fs / (double) size;
    const double spread = std::exp2 (crossoverOctaves / 2.0);
    for (std::size_t b = 0; b < bands; ++b)
    {
        // The band is 0 outside its crossovers.
        const auto first = (std::size_t) std::floor (edges[b] / spread / binHz);
        const auto last = b + 1 < bands ? std::min ((std::size_t) std::ceil (edges[b + 1] * spread / binHz), size / 2) : size / 2;
        std::fill (work.begin(), work.end(), 0.0f);
        for (std::size_t k = std::max<std::size_t> (first, 1); k <= last; ++k)
        {
            const auto g = (float) bandGain (edges, b, (double) k * binHz);
            work[2 * k] = spectrum[2 * k] * g;
            work[2 * k + 1] = spectrum[2 * k + 1] * g;
        }
        fft.performRealOnlyInverseTransform (work.data());
        band[b].assign (length, 0.0f);
        std::copy (work.begin(), work.begin() + (std::ptrdiff_t) length, band[b].begin());
    }

    // Each signal against its own noise; signal 0 is the whole response.
    std::vector<float> scratch;
    std::vector<float> whole (x.begin() + (std::ptrdiff_t) a0, x.begin() + (std::ptrdiff_t) a1);
    auto signal = [&] (std::size_t s) -> const std::vector<float>& { return s == 0 ? whole : band[s - 1]; };
    const std::size_t q0 = v0 - a0, q1 = v1 - a0, s0 = zero - a0;

    // The whole response is judged as one signal, the bands as a family of B.
    const double searched = (double) (q1 - s0);
    const double wholeThreshold = std::sqrt (2.0 * std::log (searched)) + excessOverGaussian;
    const double bandThreshold = std::sqrt (2.0 * std::log (searched * (double) bands)) + excessOverGaussian;
    double bestExcess = -std::numeric_limits<double>::infinity(), best = 0.0, bestThreshold = wholeThreshold;
    std::size_t bestAt = s0, bestSignal = 0;
    std::vector<double> noise (bands + 1);
    auto searchFrom = [&] (std::size_t s)
    {
        return s == 0 ? q0 : q0 + (std::size_t) (ringPeriods * fs / edges[s - 1]);
    };
    for (std::size_t s = 0; s <= bands; ++s)
    {
        const auto& y = signal (s);
        noise[s] = robustLevel (y, q0, q1, scratch);
        const std::size_t from = std::max (s0, searchFrom (s));
        if (from >= q1)
            continue;
        const auto at = largestAt (y, from, q1);
        const double peak = std::abs ((double) y[at]);
        const double ratio = noise[s] > 0.0 ? peak / noise[s] : (peak > 0.0 ? std::numeric_limits<double>::infinity() : 0.0);
        const double threshold = s == 0 ? wholeThreshold : bandThreshold;
        if (ratio - threshold > bestExcess)
        {
            bestExcess = ratio - threshold;
            best = ratio;
            bestThreshold = threshold;
            bestAt = at;
            bestSignal = s;
        }
    }

    check.peakOverNoise = (float) std::min (best, (double) std::numeric_limits<float>::max());
    check.threshold = (float) bestThreshold;
    check.found = best > bestThreshold;

    // A larger peak of the same signal before the sweep could have arrived
    // makes this one its tail: the arrival is negative, so there is none.
    if (check.found && searchFrom (bestSignal) < s0)
    {
        const auto& y = signal (bestSignal);
        check.found = std::abs (y[largestAt (y, searchFrom (bestSignal), s0)]) <= std::abs (y[bestAt]);
    }
    if (! check.found)
        return check;

    // Steady lines in the noise around the arrival, fitted on the span
    // without the arrival (from 10 ms before it to 200 ms after it).
    std::vector<char> use (q1 - q0, 1);
    {
        const std::size_t from = bestAt > q0 + (std::size_t) (0.01 * fs) ? bestAt - q0 - (std::size_t) (0.01 * fs) : 0;
        const std::size_t to = std::min (bestAt - q0 + (std::size_t) (0.2 * fs), use.size());
        std::fill (use.begin() + (std::ptrdiff_t) from, use.begin() + (std::ptrdiff_t) to, (char) 0);
    }
    const auto lines = findLines (whole.data() + q0, use, fs);
    if (! lines.hz.empty())
    {
        std::vector<std::complex<double>> phase (lines.hz.size(), 1.0), step (lines.hz.size());
        for (std::size_t k = 0; k < lines.hz.size(); ++k)
            step[k] = std::polar (1.0, 2.0 * juce::MathConstants<double>::pi * lines.hz[k] / fs);
        std::vector<double> gains (bands * lines.hz.size());
        for (std::size_t b = 0; b < bands; ++b)
            for (std::size_t k = 0; k < lines.hz.size(); ++k)
                gains[b * lines.hz.size() + k] = bandGain (edges, b, lines.hz[k]);
        for (std::size_t i = q0; i < q1; ++i)
        {
            for (std::size_t k = 0; k < lines.hz.size(); ++k)
            {
                const double wave = lines.cosine[k] * phase[k].real() + lines.sine[k] * phase[k].imag();
                phase[k] *= step[k];
                for (std::size_t b = 0; b < bands; ++b)
                    band[b][i] -= (float) (gains[b * lines.hz.size() + k] * wave);
            }
        }
        for (std::size_t b = 0; b < bands; ++b)
            noise[b + 1] = robustLevel (band[b], q0, q1, scratch);
    }

    // How much of each band takes part in finding the peak.
    const auto window = (std::size_t) (peakWindowSeconds * fs);
    const std::size_t near0 = std::max (s0, bestAt > window ? bestAt - window : 0);
    const std::size_t near1 = std::min (q1, bestAt + window + 1);
    std::vector<double> weight (bands, 1.0);
    bool everyBand = lines.hz.empty();
    for (std::size_t b = 0; b < bands; ++b)
    {
        const double peak = std::abs ((double) band[b][largestAt (band[b], near0, near1)]);
        if (noise[b + 1] > 0.0)
            weight[b] = std::clamp ((peak / noise[b + 1] - weakBandRatio) / (strongBandRatio - weakBandRatio), 0.0, 1.0);
        else if (! (peak > 0.0))
            weight[b] = 0.0;
        everyBand = everyBand && weight[b] >= 1.0;
    }

    if (everyBand)
    {
        // Every band stands out: the largest magnitude, as without noise.
        const auto at = largestAt (whole, s0, q1);
        check.peakIndex = (int) (a0 + at);
        check.peakPosition = check.peakIndex == h.peakIndex ? h.peakPosition : (float) ((double) a0 + refinedPeak (whole, at));
        return check;
    }

    std::vector<float> sum (length, 0.0f);
    const std::size_t from = s0 > 0 ? s0 - 1 : 0, to = std::min (q1 + 1, length);
    for (std::size_t b = 0; b < bands; ++b)
        if (weight[b] > 0.0)
            for (std::size_t i = from; i < to; ++i)
                sum[i] += (float) weight[b] * band[b][i];
    const auto at = largestAt (sum, s0, q1);
    check.peakIndex = (int) (a0 + at);
    check.peakPosition = (float) ((double) a0 + refinedPeak (sum, at));
    return check;
}
