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
constexpr double earlyPeriods = 3.0;      // a band may peak this many of its periods (and 1 ms) before the arrival ...
constexpr double latePeriods = 3.0;       // ... and this many after it,
constexpr double reflectionSeconds = 0.02; // plus the early reflections
constexpr double sharpBandHz = 2000.0;    // bands from here up make a peak sharp
constexpr double sweepRatio = 1000.0;     // end over start frequency of the pages' sweeps (20 Hz to 20 kHz)
constexpr double modalBandHz = 320.0;     // bands below this may ring with the room's modes ...
constexpr double modalDecaySeconds = 0.1; // ... for this long before they fall to half (a 1 s decay)
constexpr double precisionFloor = 1e-3;   // a band this far under the loudest plays no part
constexpr double ownMargin = 0.8;         // the band a candidate comes from holds nothing this close to it elsewhere
constexpr double loneMargin = 0.5;        // ... and this close when it is the only band in which anything stands out
constexpr double bystanderRatio = 0.03;   // a band 30 dB under a neighbour that peaks at an arrival only echoes it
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

/** Median of |x[from … to)| / 0.6745: the standard deviation of Gaussian
    noise. With `quarter` set, the lowest quarter's top / 0.3186 instead: the
    same for steady noise, but not raised by an event that fills up to three
    quarters of the range. */
double robustLevel (const std::vector<float>& x, std::size_t from, std::size_t to, std::vector<float>& scratch,
                    bool quarter = false)
{
    scratch.resize (to - from);
    for (std::size_t i = from; i < to; ++i)
        scratch[i - from] = std::abs (x[i]);
    const auto middle = scratch.begin() + (std::ptrdiff_t) (scratch.size() / (quarter ? 4 : 2));
    std::nth_element (scratch.begin(), middle, scratch.end());
    return (double) *middle / (quarter ? 0.3186 : 0.6745);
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

/** Largest magnitude of a signal over any range, from the largest of each
    block of 64 samples. */
class RangeMax
{
public:
    explicit RangeMax (const std::vector<float>& x) : data (x), blocks ((x.size() + blockSize - 1) / blockSize, 0.0f)
    {
        for (std::size_t i = 0; i < x.size(); ++i)
            blocks[i / blockSize] = std::max (blocks[i / blockSize], std::abs (x[i]));
    }

    /** Largest |x| in [from, to); 0 for an empty range. */
    float largest (std::size_t from, std::size_t to) const
    {
        to = std::min (to, data.size());
        float m = 0.0f;
        while (from < to && from % blockSize != 0)
            m = std::max (m, std::abs (data[from++]));
        for (; from + blockSize <= to; from += blockSize)
            m = std::max (m, blocks[from / blockSize]);
        for (; from < to; ++from)
            m = std::max (m, std::abs (data[from]));
        return m;
    }

private:
    static constexpr std::size_t blockSize = 64;
    const std::vector<float>& data;
    std::vector<float> blocks;
};

/** Whether |x[w]| is no smaller than its neighbours. */
bool isPeak (const std::vector<float>& x, std::size_t w)
{
    const float b = std::abs (x[w]);
    return (w == 0 || std::abs (x[w - 1]) <= b) && (w + 1 >= x.size() || std::abs (x[w + 1]) <= b);
}

/** Sub-sample position of a peak at w by a parabola through |x| at w - 1, w,
    w + 1: never more than half a sample from w, nor before `first`. */
double refinedPeak (const std::vector<float>& x, std::size_t w, std::size_t first)
{
    if (w == 0 || w + 1 >= x.size())
        return (double) w;
    const double a = std::abs (x[w - 1]), b = std::abs (x[w]), c = std::abs (x[w + 1]);
    const double d = a - 2.0 * b + c;
    const double offset = std::abs (d) > 1e-12 ? std::clamp (0.5 * (a - c) / d, -0.5, 0.5) : 0.0;
    return std::max ((double) first, (double) w + offset);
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
    std::vector<double> noise (bands + 1);
    auto searchFrom = [&] (std::size_t s)
    {
        return s == 0 ? q0 : q0 + (std::size_t) (ringPeriods * fs / edges[s - 1]);
    };
    struct Candidate
    {
        std::size_t signal, at;
        double ratio, threshold;
    };
    std::vector<Candidate> candidates;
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
        }
        if (ratio > threshold)
            candidates.push_back ({ s, at, ratio, threshold });
    }

    check.peakOverNoise = (float) std::min (best, (double) std::numeric_limits<float>::max());
    check.threshold = (float) bestThreshold;
    if (candidates.empty())
        return check;
    std::stable_sort (candidates.begin(), candidates.end(), [] (const Candidate& p, const Candidate& q)
                      { return p.ratio - p.threshold > q.ratio - q.threshold; });

    // Only a loudspeaker is an arrival (see checkArrival in the header): its
    // bands peak together at the candidate and fall off after it, where a
    // chirp's bands peak an octave's sweep time apart and hold their level.
    // Each band is judged over its search range of the span (the part before
    // a sound could arrive included, so that an event whose chirp reaches
    // only the first bands of the search is seen by the rest of its bands
    // before it), not over the context: there the recording's abrupt start
    // and end leave chirps of whatever noise fills it. Only where that start
    // cannot be in a band is the context looked at (below).
    const RangeMax wholeMagnitude (whole);
    std::vector<RangeMax> magnitude;
    magnitude.reserve (bands);
    double loudestBand = 0.0;
    for (std::size_t b = 0; b < bands; ++b)
    {
        magnitude.emplace_back (band[b]);
        loudestBand = std::max (loudestBand, (double) magnitude.back().largest (0, length));
    }
    auto level = [&] (std::size_t b, double ratio) { return std::max (ratio * noise[b + 1], precisionFloor * loudestBand); };
    // Whether anything stands out of a band is judged against its quietest
    // quarter: a chirp that fills most of the span raises its median.
    std::vector<double> quiet (bands);
    for (std::size_t b = 0; b < bands; ++b)
        quiet[b] = std::max (std::min (noise[b + 1], robustLevel (band[b], q0, q1, scratch, true)) * bandThreshold,
                             precisionFloor * loudestBand);
    const auto octaveTime = (std::size_t) ((double) filterLength * std::log (2.0) / std::log (sweepRatio));
    // Where the part before a sound could arrive is shorter than an octave's
    // sweep time, an event's chirp may show only its lowest bands in the
    // span; their windows then stay under a quarter of that time, so that
    // two bands of one chirp cannot both hold it.
    const double periodsUpTo = silenceBefore < octaveTime ? 0.25 * (double) octaveTime : std::numeric_limits<double>::max();
    auto reachOf = [&] (std::size_t b) { return (std::size_t) (0.001 * fs + earlyPeriods * fs / edges[b]); };
    auto earlyOf = [&] (std::size_t b) { return (std::size_t) (0.001 * fs + std::min (earlyPeriods * fs / edges[b], periodsUpTo)); };
    auto lateOf = [&] (std::size_t b) { return (std::size_t) (reflectionSeconds * fs + std::min (latePeriods * fs / edges[b], periodsUpTo)); };
    std::vector<double> inside (bands), outside (bands), following (bands), stands (bands);
    std::vector<char> judged (bands);
    std::vector<std::vector<float>> leadIn;   // |band| before the span over the context's fade, made when first needed
    std::vector<RangeMax> leadInMagnitude;
    auto isArrival = [&] (std::size_t at, std::size_t own)
    {
        for (std::size_t b = 0; b < bands; ++b)
        {
            const std::size_t r0 = std::min (searchFrom (b + 1), q1);
            const std::size_t w0 = std::max (q0, at > earlyOf (b) ? at - earlyOf (b) : 0), w1 = std::min (q1, at + lateOf (b) + 1);
            const auto rest = std::min (q1, w1 + (edges[b] < modalBandHz ? (std::size_t) (modalDecaySeconds * fs) : 0));
            inside[b] = magnitude[b].largest (w0, w1);
            // A window that reaches into the band's unsearched start compares
            // with all of that start before it.
            outside[b] = std::max (magnitude[b].largest (w0 < r0 ? q0 : r0, w0), magnitude[b].largest (std::max (r0, w1), q1));
            following[b] = magnitude[b].largest (rest, std::min (q1, at + octaveTime));
            stands[b] = quiet[b];
            judged[b] = rest + lateOf (b) <= q1;
            // A window that reaches the span's start compares with what came
            // just before it too, where the recording's own start leaves
            // nothing in this band: from 0.7 of an octave's sweep time before
            // the span (before that, the start's chirp passes through it) up
            // to the window's reach, the fade of the context taken out.
            if (w0 == q0 && b > 0)
            {
                if (leadIn.empty())
                {
                    leadIn.assign (bands, {});
                    for (std::size_t k = 1; k < bands; ++k)
                    {
                        leadIn[k].assign (q0, 0.0f);
                        for (std::size_t i = 0; i < q0; ++i)
                        {
                            const double fade = 0.5 - 0.5 * std::cos (juce::MathConstants<double>::pi * (double) i / (double) q0);
                            leadIn[k][i] = fade > 0.1 ? (float) (std::abs (band[k][i]) / fade) : 0.0f;
                        }
                        leadInMagnitude.emplace_back (leadIn[k]);
                    }
                }
                const auto reach = (std::size_t) (0.7 * (double) octaveTime);
                const std::size_t e0 = q0 > reach ? q0 - reach : 0, e1 = q0 > earlyOf (b) ? q0 - earlyOf (b) : 0;
                outside[b] = std::max (outside[b], (double) leadInMagnitude[b - 1].largest (e0, std::max (e0, e1)));
            }
        }
        // The whole response's candidate needs room for the top band's reflections.
        if (own == 0 ? ! judged[bands - 1] : ! judged[own - 1])
            return false;
        int standing = 0, elsewhere = 0;
        for (std::size_t b = 0; b < bands; ++b)
        {
            double neighbour = 0.0;
            for (std::size_t n : { b - 1, b + 1 })
                if (n < bands && outside[n] <= ownMargin * inside[n])
                    neighbour = std::max (neighbour, inside[n]);
            const double least = std::max (stands[b], bystanderRatio * neighbour);
            const bool present = inside[b] > least;
            const bool later = (outside[b] > least && outside[b] > ownMargin * inside[b])
                               || (following[b] > least && following[b] > 0.5 * inside[b]);
            if (own == b + 1 && (later || ! present))
                return false;
            standing += present || later ? 1 : 0;
            elsewhere += later ? 1 : 0;
        }
        // A band that stands alone must stand clear of everything else in it.
        if (standing == 1 && own > 0 && outside[own - 1] > loneMargin * inside[own - 1] && outside[own - 1] > stands[own - 1])
            return false;
        // A broadband arrival may stand out of the whole response's noise
        // while none of its bands does (each holds only a share of it): then
        // the whole response must hold nothing elsewhere in the span reaching
        // 0.8 of it, as a band would.
        if (standing == 0 && own == 0)
        {
            const std::size_t w0 = std::max (q0, at > earlyOf (bands - 1) ? at - earlyOf (bands - 1) : 0);
            const std::size_t w1 = std::min (q1, at + lateOf (bands - 1) + 1);
            return std::max (wholeMagnitude.largest (q0, w0), wholeMagnitude.largest (w1, q1)) <= ownMargin * std::abs (whole[at]);
        }
        return standing > 0 && 4 * elsewhere <= standing;
    };

    const Candidate* accepted = nullptr;
    for (const auto& c : candidates)
        if (isArrival (c.at, c.signal))
        {
            accepted = &c;
            break;
        }
    if (accepted == nullptr)
        return check;
    const std::size_t bestAt = accepted->at;

    // Where. A loudspeaker that reaches the top octaves (a band from 2 kHz up
    // holds its arrival 8 times over that band's noise) is placed at the
    // largest magnitude of the whole response, as without noise: its peak is
    // as sharp as the sweep allows, and the bands' weighting below would
    // move it towards its low-frequency lobe. That peak lies at most a low
    // band's window before the candidate (which may be a low band's peak)
    // and a millisecond after it, and must be an arrival itself. A larger
    // magnitude just before the search span makes it the tail of a peak
    // that came before a sound could arrive: no arrival.
    {
        const std::size_t from = std::max (s0, bestAt > lateOf (0) ? bestAt - lateOf (0) : 0);
        const std::size_t to = std::min (q1, bestAt + (std::size_t) (0.001 * fs) + 1);
        const auto at = largestAt (whole, from, to);
        const auto half = (std::size_t) (0.0005 * fs);
        bool sharp = false;
        for (std::size_t b = 0; b < bands; ++b)
            if (edges[b] >= sharpBandHz)
                sharp = sharp || magnitude[b].largest (at > half ? at - half : 0, at + half + 1) >= level (b, strongBandRatio);
        if (sharp && std::abs ((double) whole[at]) > wholeThreshold * noise[0] && isArrival (at, 0))
        {
            const auto lead = (std::size_t) (0.002 * fs);
            if (! isPeak (whole, at) || std::abs (whole[largestAt (whole, at > lead ? at - lead : 0, at + 1)]) > std::abs (whole[at]))
                return check;
            check.found = true;
            check.peakIndex = (int) (a0 + at);
            check.peakPosition = (float) ((double) a0 + refinedPeak (whole, at, s0));
            return check;
        }
    }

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

    // How much of each band takes part in finding the peak: its window reaches
    // back as far as the candidate's own band allows (a low band's candidate
    // may be the tail of its peak, where its search begins).
    const auto window = (std::size_t) (peakWindowSeconds * fs);
    const auto back = std::max (window, accepted->signal == 0 ? 0 : reachOf (accepted->signal - 1));
    const std::size_t near0 = std::max (s0, bestAt > back ? bestAt - back : 0);
    const std::size_t near1 = std::min (q1, bestAt + window + 1);
    std::vector<double> weight (bands, 1.0);
    for (std::size_t b = 0; b < bands; ++b)
    {
        const double peak = std::abs ((double) band[b][largestAt (band[b], near0, near1)]);
        if (noise[b + 1] > 0.0)
            weight[b] = std::clamp ((peak / noise[b + 1] - weakBandRatio) / (strongBandRatio - weakBandRatio), 0.0, 1.0);
        else if (! (peak > 0.0))
            weight[b] = 0.0;
    }

    // The weighted bands around the arrival, and as far before it: a larger
    // magnitude before the search span makes the arrival lie before it.
    std::vector<float> sum (length, 0.0f);
    const std::size_t from = near0 > window ? near0 - window : 0, to = std::min (near1 + 1, length);
    for (std::size_t b = 0; b < bands; ++b)
        if (weight[b] > 0.0)
            for (std::size_t i = from; i < to; ++i)
                sum[i] += (float) weight[b] * band[b][i];
    const auto at = largestAt (sum, near0, near1);
    if (! isPeak (sum, at) || std::abs (sum[largestAt (sum, from, near0 + 1)]) > std::abs (sum[at]))
        return check;
    check.found = true;
    check.peakIndex = (int) (a0 + at);
    check.peakPosition = (float) ((double) a0 + refinedPeak (sum, at, s0));
    return check;
}
