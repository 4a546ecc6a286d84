#include "core/ArrivalCheck.h"
#include "core/ArrivalRules.h"
#include "core/CurveTools.h"
#include "core/Fft.h"
#include "core/FftOrder.h"
#include "core/LinearSolve.h"
#include "core/RobustLevel.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <limits>

namespace
{
constexpr double lowestBandHz = 20.0;      // lower edge of the lowest band (a sweep's usual start)
constexpr double crossoverOctaves = 0.5;   // width of each crossover between neighbouring bands
constexpr double sweepRatio = 1000.0;      // end over start frequency of the pages' sweeps (20 Hz to 20 kHz)
constexpr double contextSeconds = 0.5;     // response after the stationary span, and at least as much before it ...
constexpr double longestContextSeconds = 1.5; // ... where an octave's sweep time is wanted before an arrival
constexpr double edgeSeconds = 0.05;       // fade at each end of the analysed part
constexpr std::size_t blockLength = 64;    // samples of a block for a band's typical noise
constexpr double excessOverGaussian = 1.5;
constexpr double ringPeriods = 2.0;        // periods of a band's lowest frequency after the span's start ...
constexpr double ringMargin = 8.0;         // ... where a peak must stand this far over the recording's start skirt
constexpr double flankPeriods = 1.5;       // a band's own peak reaches this many periods to either side ...
constexpr double skirtDbPerPeriod = 7.0;   // ... and a strong one falls by at least this much per period beyond
constexpr double skirtMargin = 2.0;        // what stands this far over such a skirt is more than the skirt
constexpr double fadeRingPeriods = 3.0;    // a band filter rings this many periods of its lowest frequency into the faded ends
constexpr int peaksPerSignal = 3;          // candidates each signal may give
constexpr double reflectionSeconds = 0.01; // a band may peak this long (and a period of its lowest frequency) off the arrival
constexpr double slopeShare = 0.4;         // ... but never more than this share of an octave's sweep time
constexpr double onsetRatio = 4.5;         // a band shows an onset this far over its noise ...
constexpr double quietBefore = 3.0;        // ... holding at most 1 / this as much before it ...
constexpr double fallsAfter = 0.75;        // ... and at most this share of it after it,
constexpr double clearOfNoise = 1.5;       // ... or stands this much over what is only noise there
constexpr double chirpMargin = 2.0;        // a neighbour holding this much more away from a candidate holds a chirp
constexpr double wholeMargin = 0.8;        // a whole-response arrival holds nothing this close to it around it
constexpr double loneMargin = 0.65;        // ... and a band alone nothing this close to it ...
constexpr double neighbourRatio = 5.0;     // ... nor its neighbours anything this far over their noise
constexpr double localNoisePeriods = 8.0;  // a band's noise around a lone arrival is measured over at least this many of its periods
constexpr double flankShare = 0.25;        // the share of an octave's sweep time right beside an arrival's zone
constexpr double besideShare = 0.4;        // ... holding at most this share of the arrival's magnitude
constexpr double placeRise = 2.0;          // a band added to place an arrival holds at most this much more than the one before it
constexpr double innerShare = 0.85;        // a band's peak at an arrival lies within this share of its zone
constexpr double eventSeconds = 0.06;      // an event's chirp may trail its trajectory by its own length
constexpr double precisionFloor = 1e-5;    // what lies this far under the response's largest magnitude is rounding
constexpr double sharpBandHz = 2000.0;     // bands from here up make a peak sharp
constexpr double peakWindowSeconds = 0.02;
constexpr double weakBandRatio = 5.0;      // a band whose arrival stands no more out of its noise is left out ...
constexpr double strongBandRatio = 8.0;    // ... and one that stands out this much counts whole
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
    in [skipFrom, skipTo) (the arrival; an empty stretch leaves out none): peaks of the Hann-windowed periodogram
    that stand lineProminenceDb over the median of the periodogram within
    lineNeighbourhoodHz, at most maxLines, then fitted jointly by least squares
    on the samples in use. The periodogram is zero-padded to `padding` times
    the length, rounded up to a power of two; lines below `lowestHz` are not
    looked for. */
Lines findLines (const float* x, std::size_t n, std::size_t skipFrom, std::size_t skipTo, double sampleRate,
                 std::size_t padding = 4, double lowestHz = 0.0)
{
    Lines lines;
    skipTo = std::min (skipTo, n);
    skipFrom = std::min (skipFrom, skipTo);
    auto use = [&] (std::size_t i) { return i < skipFrom || i >= skipTo; };
    const std::size_t used = n - (skipTo - skipFrom);
    if (n < 64 || used < 64)
        return lines;

    const int order = fftOrderFor (padding * n);
    Fft fft (order);
    const std::size_t size = (std::size_t) fft.getSize();
    Fft::Buffer buffer (2 * size, 0.0f);
    for (std::size_t i = 0; i < n; ++i)
        if (use (i))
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
    for (std::size_t k = std::max<std::size_t> (2, (std::size_t) std::ceil (lowestHz / binHz)); k <= top; ++k)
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
        if (! use (i))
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

    // A near-singular system fits nothing.
    std::vector<double> solution;
    if (! solveByElimination (std::move (normal), std::move (right), 1e-9 * (double) used, solution))
        return {};

    for (std::size_t k = 0; k < lines.hz.size(); ++k)
    {
        lines.cosine.push_back (solution[2 * k]);
        lines.sine.push_back (solution[2 * k + 1]);
    }
    return lines;
}

/** Fitted lines sample by sample, from the sample their fit counted as 0:
    wave (k) is line k at the current sample, next() moves on one sample. */
class LineWaves
{
public:
    LineWaves (const Lines& fitted, double sampleRate)
        : lines (fitted), phase (fitted.hz.size(), 1.0), step (fitted.hz.size())
    {
        for (std::size_t k = 0; k < lines.hz.size(); ++k)
            step[k] = std::polar (1.0, 2.0 * juce::MathConstants<double>::pi * lines.hz[k] / sampleRate);
    }

    double wave (std::size_t k) const { return lines.cosine[k] * phase[k].real() + lines.sine[k] * phase[k].imag(); }

    void next()
    {
        for (std::size_t k = 0; k < phase.size(); ++k)
            phase[k] *= step[k];
    }

private:
    const Lines& lines;
    std::vector<std::complex<double>> phase, step;
};

/** Whether x[w] is no smaller in magnitude than its neighbours. */
bool isLocalPeak (const std::vector<float>& x, std::size_t w, std::size_t from, std::size_t to)
{
    const float b = std::abs (x[w]);
    return (w <= from || std::abs (x[w - 1]) <= b) && (w + 1 >= to || std::abs (x[w + 1]) <= b);
}

/** How far off the arrival a band may peak: the early reflections and a
    period of the band's lowest frequency, at most a share of an octave's
    sweep time (so that two bands of one chirp cannot both hold it). */
std::size_t toleranceOf (const arrival::Span& span, double edge)
{
    const double t = reflectionSeconds * span.sampleRate + span.sampleRate / edge;
    return (std::size_t) std::max (1.0, std::min (t, slopeShare * span.octave));
}
/** What a band's peak must exceed, in its noise's standard deviations:
    1.5 over the largest that Gaussian noise reaches in the search span of
    every band. */
double bandThresholdOf (const arrival::Span& span, std::size_t bands)
{
    return std::sqrt (2.0 * std::log ((double) (span.end - span.search) * (double) bands)) + excessOverGaussian;
}

/** Takes a DC offset out of a recording where it is the larger part of it:
    where the recording's median lies further from zero than the recording's
    RMS about it. Its abrupt start at the first sample rings in the low bands
    as a steady line's does. A smaller offset stays: a median cannot tell it
    from the sound's own asymmetry (a door's thump, the part of a hum's
    period the recording ends in), and taking out what it read would start
    an offset of its own. A recording with a non-finite sample has no median
    and is left to the deconvolution to refuse. */
void takeOutOffset (std::vector<float>& recording)
{
    if (recording.empty() || ! std::all_of (recording.begin(), recording.end(), [] (float v) { return std::isfinite (v); }))
        return;
    const double offset = upperMedian (recording);
    double squares = 0.0;
    for (float v : recording)
        squares += ((double) v - offset) * ((double) v - offset);
    if (offset != 0.0 && offset * offset > squares / (double) recording.size())
        for (auto& v : recording)
            v = (float) ((double) v - offset);
}
} // namespace

bool takeOutSteadyLines (std::vector<float>& recording, double sampleRate)
{
    if (! (sampleRate > 0.0) || ! std::isfinite (sampleRate))
        return false;
    // Four times zero-padded, the periodogram places a line to a small part
    // of a bin; a recording of more than 2^20 samples (over 21 s at 48 kHz)
    // is padded only to the next power of two, so that the transform stays
    // at 2^22 points at most for the longest side at 48 kHz.
    const std::size_t padding = recording.size() <= ((std::size_t) 1 << 20) ? 4 : 1;
    // A DC offset is no line, and left in, its share of a low line's fit
    // would be taken out with the line: the lines are found and fitted
    // without it. (In a constant, what the periodogram holds away from 0 Hz,
    // the window's leakage and the transform's rounding, would pass for
    // lines fitted to the offset itself.)
    double sum = 0.0;
    for (float v : recording)
        sum += (double) v;
    const double mean = recording.empty() ? 0.0 : sum / (double) recording.size();
    std::vector<float> centred (recording.size());
    for (std::size_t i = 0; i < recording.size(); ++i)
        centred[i] = (float) ((double) recording[i] - mean);
    // Mains hum and its harmonics lie at 50 Hz and above; what stands out
    // below the sweep's 20 Hz is drift (a DC offset's edges), no line.
    const auto lines = findLines (centred.data(), centred.size(), 0, 0, sampleRate, padding, 20.0);
    if (! lines.hz.empty())
    {
        LineWaves waves (lines, sampleRate);
        for (auto& v : recording)
        {
            double wave = 0.0;
            for (std::size_t k = 0; k < lines.hz.size(); ++k)
                wave += waves.wave (k);
            waves.next();
            v -= (float) wave;
        }
    }
    takeOutOffset (recording);
    return ! lines.hz.empty();
}

namespace arrival
{
Span spanOf (const ImpulseResponse& h, std::size_t recordedLength, std::size_t filterLength, std::size_t silenceBefore)
{
    Span span;
    const double fs = h.sampleRate;
    if (! h.valid || h.samples.empty() || filterLength == 0 || recordedLength < filterLength
        || recordedLength + filterLength - 1 > h.samples.size() || ! (std::isfinite (fs) && fs >= 1000.0))
        return span;
    const std::size_t v0 = filterLength - 1, v1 = recordedLength;
    if (silenceBefore >= v1 - v0 || v1 - v0 < 64)
        return span;

    span.sampleRate = fs;
    span.octave = (double) filterLength * std::log (2.0) / std::log (sweepRatio);

    // Before the span: an octave's sweep time before the earliest arrival
    // where that fits, at least half a second; half a second after it.
    const double wanted = span.octave + reflectionSeconds * fs - (double) silenceBefore;
    const auto before = (std::size_t) std::clamp (wanted, contextSeconds * fs, longestContextSeconds * fs);
    const auto after = (std::size_t) (contextSeconds * fs);
    span.from = v0 > before ? v0 - before : 0;
    span.length = std::min (h.samples.size(), v1 + after) - span.from;
    span.stationary = v0 - span.from;
    span.end = v1 - span.from;
    span.search = span.stationary + silenceBefore;
    for (float v : h.samples)
        span.largest = std::max (span.largest, (double) std::abs (v));
    span.valid = true;
    return span;
}

Bands splitIntoBands (const ImpulseResponse& h, const Span& span)
{
    Bands bands;
    const std::size_t length = span.length;
    const auto& x = h.samples;
    bands.whole.assign (x.begin() + (std::ptrdiff_t) span.from, x.begin() + (std::ptrdiff_t) (span.from + length));

    // The analysed part's ends faded in and out over a short edge (a long
    // fade would spread a strong hum into the neighbouring band), and zeros
    // after it so that no band filter wraps round into it.
    bands.fade.assign (length, 1.0f);
    const auto edge = std::min ((std::size_t) (edgeSeconds * span.sampleRate), std::min (span.stationary, length - span.end));
    bands.fadeLength = edge;
    for (std::size_t i = 0; i < edge; ++i)
    {
        const auto rise = (float) (0.5 - 0.5 * std::cos (juce::MathConstants<double>::pi * (double) i / (double) edge));
        bands.fade[i] = rise;
        bands.fade[length - 1 - i] = rise;
    }

    Fft fft (fftOrderFor (length + (std::size_t) (contextSeconds * span.sampleRate)));
    const auto size = (std::size_t) fft.getSize();
    Fft::Buffer spectrum (2 * size, 0.0f);
    for (std::size_t i = 0; i < length; ++i)
        spectrum[i] = bands.whole[i] * bands.fade[i];
    fft.performRealOnlyForwardTransform (spectrum.data(), true);

    bands.edges = bandEdges (span.sampleRate);
    const std::size_t count = bands.edges.size();
    bands.signal.resize (count);
    Fft::Buffer work (2 * size);
    const double binHz = span.sampleRate / (double) size;
    const double spread = std::exp2 (crossoverOctaves / 2.0);
    for (std::size_t b = 0; b < count; ++b)
    {
        // The band is 0 outside its crossovers.
        const auto first = (std::size_t) std::floor (bands.edges[b] / spread / binHz);
        const auto last = b + 1 < count ? std::min ((std::size_t) std::ceil (bands.edges[b + 1] * spread / binHz), size / 2)
                                        : size / 2;
        std::fill (work.begin(), work.end(), 0.0f);
        for (std::size_t k = std::max<std::size_t> (first, 1); k <= last; ++k)
        {
            const auto g = (float) bandGain (bands.edges, b, (double) k * binHz);
            work[2 * k] = spectrum[2 * k] * g;
            work[2 * k + 1] = spectrum[2 * k + 1] * g;
        }
        fft.performRealOnlyInverseTransform (work.data());
        bands.signal[b].assign (work.begin(), work.begin() + (std::ptrdiff_t) length);
    }

    // The recording's start and end are steps of whatever it holds; their
    // chirps pass a band's frequencies f at the stationary span's start and
    // end, moved by the sweep's time from 20 Hz to f (earlier) and from f to
    // 20 kHz (later), and leave there what they held within a period.
    bands.start.resize (count);
    bands.end.resize (count);
    for (std::size_t b = 0; b < count; ++b)
    {
        const double lowest = bands.edges[b] / spread;
        const double highest = std::min (b + 1 < count ? bands.edges[b + 1] * spread : span.sampleRate / 2.0, lowestBandHz * sweepRatio);
        const double period = span.sampleRate / bands.edges[b];
        auto largest = [&] (double from, double to)
        {
            float m = 0.0f;
            for (auto i = (std::size_t) std::clamp (from, 0.0, (double) length); i < (std::size_t) std::clamp (to, 0.0, (double) length); ++i)
                m = std::max (m, bands.fade[i] >= 0.1f ? std::abs (bands.signal[b][i]) / bands.fade[i] : 0.0f);
            return (double) m;
        };
        bands.start[b].at = (double) span.stationary - span.octave * std::log2 (lowest / lowestBandHz);
        bands.end[b].at = (double) span.end + span.octave * std::log2 (lowestBandHz * sweepRatio / highest);
        bands.start[b].level = largest (bands.start[b].at - period, bands.start[b].at);
        bands.end[b].level = largest (bands.end[b].at, bands.end[b].at + period);
    }

    // The largest magnitude of each block of each band, and the median of
    // those over the stationary span: what is typical of the band's noise.
    const std::size_t blocks = (length + blockLength - 1) / blockLength;
    bands.blockPeak.assign (count, std::vector<float> (blocks, 0.0f));
    bands.typicalBlock.assign (count, 0.0);
    for (std::size_t b = 0; b < count; ++b)
    {
        for (std::size_t i = 0; i < length; ++i)
        {
            const float v = bands.fade[i] >= 0.1f ? std::abs (bands.signal[b][i]) / bands.fade[i] : 0.0f;
            bands.blockPeak[b][i / blockLength] = std::max (bands.blockPeak[b][i / blockLength], v);
        }
        std::vector<float> inSpan (bands.blockPeak[b].begin() + (std::ptrdiff_t) (span.stationary / blockLength),
                                   bands.blockPeak[b].begin() + (std::ptrdiff_t) (span.end / blockLength));
        if (! inSpan.empty())
        {
            const auto middle = inSpan.begin() + (std::ptrdiff_t) (inSpan.size() / 2);
            std::nth_element (inSpan.begin(), middle, inSpan.end());
            bands.typicalBlock[b] = *middle;
        }
    }
    return bands;
}

std::vector<double> noisePerSignal (const Bands& bands, const Span& span)
{
    std::vector<double> noise (bands.signal.size() + 1);
    std::vector<float> scratch;
    noise[0] = robustLevel (bands.whole, span.stationary, span.end, scratch);
    for (std::size_t b = 0; b < bands.signal.size(); ++b)
        noise[b + 1] = robustLevel (bands.signal[b], span.stationary, span.end, scratch);
    return noise;
}

double stepSkirt (const Bands& bands, const Span& span, std::size_t b, std::size_t i)
{
    const auto& start = bands.start[b];
    const auto& end = bands.end[b];
    if ((double) i < start.at || (double) i > end.at)
        return std::numeric_limits<double>::infinity();
    const double perPeriod = std::pow (10.0, -skirtDbPerPeriod / 20.0), period = span.sampleRate / bands.edges[b];
    return std::max (start.level * std::pow (perPeriod, ((double) i - start.at) / period),
                     end.level * std::pow (perPeriod, (end.at - (double) i) / period));
}

Candidates findCandidates (const Bands& bands, const Span& span, const std::vector<double>& noise)
{
    Candidates found;
    const std::size_t count = bands.signal.size();
    const double searched = (double) (span.end - span.search);
    const double wholeThreshold = std::sqrt (2.0 * std::log (searched)) + excessOverGaussian;
    const double bandThreshold = bandThresholdOf (span, count);
    double bestExcess = -std::numeric_limits<double>::infinity();
    found.threshold = wholeThreshold;

    for (std::size_t s = 0; s <= count; ++s)
    {
        const auto& y = s == 0 ? bands.whole : bands.signal[s - 1];
        // A band's first periods after the stationary span's start ring
        // with the recording's own abrupt start: there only what stands far
        // over its skirt counts (a woofer or subwoofer on the imaging page,
        // which records no pre-roll, arrives right there).
        const std::size_t ringEnd = s == 0 ? span.stationary
                                           : span.stationary + (std::size_t) (ringPeriods * span.sampleRate / bands.edges[s - 1]);
        const std::size_t from = span.search;
        if (from >= span.end)
            continue;
        auto overStart = [&] (std::size_t i)
        {
            return s == 0 || i >= ringEnd || std::abs ((double) y[i]) > ringMargin * stepSkirt (bands, span, s - 1, i);
        };
        const double threshold = s == 0 ? wholeThreshold : bandThreshold;
        const std::size_t apart = s == 0 ? toleranceOf (span, bands.edges.back()) : toleranceOf (span, bands.edges[s - 1]);
        auto ratioOf = [&] (std::size_t at)
        {
            const double peak = std::abs ((double) y[at]);
            return noise[s] > 0.0 ? peak / noise[s] : (peak > 0.0 ? std::numeric_limits<double>::infinity() : 0.0);
        };

        // The largest peaks, each at least `apart` from the others: the
        // largest magnitude outside the neighbourhoods taken so far, kept
        // when it is a peak (not the flank of one taken).
        std::vector<std::size_t> taken;
        for (int attempt = 0; attempt < 2 * peaksPerSignal && (int) taken.size() < peaksPerSignal; ++attempt)
        {
            std::size_t at = span.end;
            for (std::size_t i = from; i < span.end; ++i)
            {
                if (at < span.end && std::abs (y[i]) <= std::abs (y[at]))
                    continue;
                if (! overStart (i))
                    continue;
                if (std::any_of (taken.begin(), taken.end(), [&] (std::size_t t) { return i + apart >= t && i <= t + apart; }))
                    continue;
                at = i;
            }
            if (at == span.end)
                break;
            const double ratio = ratioOf (at);
            if (attempt == 0 && ratio - threshold > bestExcess)
            {
                bestExcess = ratio - threshold;
                found.bestRatio = ratio;
                found.threshold = threshold;
            }
            if (! (ratio > threshold) || ! (std::abs (y[at]) > precisionFloor * span.largest))
                break;
            taken.push_back (at);
            if (isLocalPeak (y, at, from, span.end))
                found.list.push_back ({ s, at, ratio, threshold });
        }
    }
    std::stable_sort (found.list.begin(), found.list.end(), [] (const Candidate& p, const Candidate& q)
                      { return p.ratio - p.threshold > q.ratio - q.threshold; });
    return found;
}

namespace rules
{
std::size_t Context::zoneOf (std::size_t b) const
{
    const double fs = span.sampleRate;
    const double z = reflectionSeconds * fs + fs / bands.edges[b] + ownPeriod;
    return (std::size_t) std::max (1.0, std::min (z, slopeShare * span.octave));
}

std::size_t Context::flankOf (std::size_t b) const
{
    return (std::size_t) (flankPeriods * span.sampleRate / bands.edges[b]);
}

double Context::largestSeen (std::size_t b, std::size_t from, std::size_t to, std::size_t* where, bool beyondSkirt) const
{
    float m = 0.0f;
    if (beyondSkirt)
    {
        from = std::max (from, usableFrom[b]);
        to = std::min (to, usableTo[b]);
    }
    to = std::min (to, span.length);
    double skirt = 0.0, step = 1.0;
    if (beyondSkirt && from < to)
    {
        skirt = stepSkirt (bands, span, b, from);
        step = std::pow (10.0, -skirtDbPerPeriod / 20.0 * bands.edges[b] / span.sampleRate);
    }
    for (std::size_t i = from; i < to; ++i)
    {
        const float f = bands.fade[i];
        const float v = f >= 0.1f ? std::abs (bands.signal[b][i]) / f : 0.0f;
        if (beyondSkirt)
        {
            // The two skirts, one falling and one rising; the larger counts.
            if (i % 64 == 0)
                skirt = stepSkirt (bands, span, b, i);
            else
                skirt *= step;
            if ((double) v <= skirtMargin * skirt)
                continue;
        }
        if (v > m)
        {
            m = v;
            if (where != nullptr)
                *where = i;
        }
    }
    return (double) m;
}

double Context::localNoise (const std::vector<float>& y, std::size_t clear, std::size_t reach, std::size_t from, std::size_t to) const
{
    std::vector<float> around;
    for (std::size_t i = std::max (from, c.at > clear + reach ? c.at - clear - reach : 0); i < std::min (to, c.at + clear + reach + 1); ++i)
        if (i + clear < c.at || i > c.at + clear)
            around.push_back (std::abs (y[i]));
    if (around.empty())
        return 0.0;
    const auto middle = around.begin() + (std::ptrdiff_t) (around.size() / 2);
    std::nth_element (around.begin(), middle, around.end());
    return (double) *middle / 0.6745;
}

Context contextOf (const Bands& bands, const Span& span, const std::vector<double>& noise, const Candidate& c)
{
    Context x { bands, span, noise, c, {}, {} };
    const std::size_t count = bands.signal.size();
    const double fs = span.sampleRate;
    // What a band held is read only beyond the skirt that the recording's
    // own start and end leave in it (see stepSkirt), and not within a band
    // filter's ring of the analysed part's faded ends: a strong hum faded
    // out leaks into the band below it there.
    x.usableFrom.resize (count);
    x.usableTo.resize (count);
    for (std::size_t b = 0; b < count; ++b)
    {
        const double ring = fadeRingPeriods * fs / bands.edges[b];
        x.usableFrom[b] = (std::size_t) std::clamp (std::max (std::ceil (bands.start[b].at), (double) bands.fadeLength + ring), 0.0,
                                                    (double) span.length);
        x.usableTo[b] = (std::size_t) std::clamp (std::min (std::floor (bands.end[b].at), (double) (span.length - bands.fadeLength) - ring), 0.0,
                                                  (double) span.length);
    }
    x.ownPeriod = c.signal == 0 ? 0.0 : fs / bands.edges[c.signal - 1];
    x.bandThreshold = bandThresholdOf (span, count);
    x.floor = precisionFloor * span.largest;
    return x;
}

Readings readBands (const Context& x)
{
    const auto& bands = x.bands;
    const auto& span = x.span;
    const auto& noise = x.noise;
    const auto& c = x.c;
    const std::size_t count = x.count();
    Readings r;
    auto& j = r.judgement;
    j.onset.assign (count, 0);
    j.quiet.assign (count, 0);
    j.present.assign (count, 0);
    j.resolved.assign (count, 0);
    j.part.assign (count, 0);
    j.clear.assign (count, 0);
    j.level.assign (count, 0.0);
    j.peakAt.assign (count, c.at);
    j.before.assign (count, 0.0);
    j.after.assign (count, 0.0);
    r.offLine.assign (count, 0);
    const auto octave = (std::size_t) span.octave;

    std::vector<float> around;
    for (std::size_t b = 0; b < count; ++b)
    {
        const std::size_t zone = x.zoneOf (b), clear = zone + x.flankOf (b);
        if (c.at + clear >= x.usableTo[b])
            continue;
        const std::size_t at0 = c.at > zone ? c.at - zone : 0, at1 = c.at + zone + 1;
        const std::size_t before0 = c.at > clear + octave ? c.at - clear - octave : 0, before1 = c.at > clear ? c.at - clear : 0;
        const std::size_t after0 = c.at + clear + 1, after1 = c.at + clear + octave + 1;
        const double level = x.largestSeen (b, at0, at1, &j.peakAt[b], false);
        const double before = x.largestSeen (b, before0, before1);
        const double after = x.largestSeen (b, after0, after1);
        j.level[b] = level;
        j.before[b] = before;
        j.after[b] = after;
        // The band peaks well inside the zone (not on a flank rising into
        // it or falling out of it) and stands out of its noise there.
        const std::size_t offset = j.peakAt[b] > c.at ? j.peakAt[b] - c.at : c.at - j.peakAt[b];
        const bool inside = (double) offset <= innerShare * (double) zone;
        // Its noise there counts too: rumble or speech that is loud for a
        // while leaves the rest of the span quiet. The median block around
        // the candidate against the span's (a chirp through a little of it
        // changes neither).
        double local = noise[b + 1];
        if (bands.typicalBlock[b] > 0.0)
        {
            around.clear();
            for (std::size_t k = std::max (before0, x.usableFrom[b]) / blockLength; k < std::min (before1, x.usableTo[b]) / blockLength; ++k)
                around.push_back (bands.blockPeak[b][k]);
            for (std::size_t k = (std::max (after0, x.usableFrom[b]) + blockLength - 1) / blockLength;
                 k < std::min (after1, x.usableTo[b]) / blockLength; ++k)
                around.push_back (bands.blockPeak[b][k]);
            if (around.size() >= 8)
            {
                const auto middle = around.begin() + (std::ptrdiff_t) (around.size() / 2);
                std::nth_element (around.begin(), middle, around.end());
                local = std::max (local, noise[b + 1] * (double) *middle / bands.typicalBlock[b]);
            }
        }
        const bool stands = inside && level > onsetRatio * local && level > x.floor;
        const bool resolved = (double) clear <= 2.0 * slopeShare * span.octave;
        j.resolved[b] = resolved;
        // Before and after, what is no more than noise counts as quiet
        // once the band clearly stands above it.
        const double noiseMax = neighbourRatio * noise[b + 1];
        j.present[b] = stands && level >= before && level >= after;
        // Right beside the zone only: an event's chirp over the arrival in
        // this band lasts longer than the zone and shows there too, one that
        // passed the band earlier or later does not.
        // (No longer than the zone: on a long sweep the chirp outlasts it by far.)
        if (stands)
        {
            const std::size_t side = std::min ((std::size_t) (flankShare * span.octave), zone);
            const double beside = std::max (x.largestSeen (b, before1 > side ? before1 - side : 0, before1),
                                            x.largestSeen (b, after0, after0 + side));
            j.clear[b] = beside <= besideShare * level;
        }
        j.quiet[b] = stands && (level >= quietBefore * before || (before <= noiseMax && level >= clearOfNoise * before));
        j.onset[b] = resolved && j.quiet[b] && (after <= fallsAfter * level || (after <= noiseMax && level >= clearOfNoise * after));
        // Something standing out of the band away from the candidate, as a
        // chirp through it would.
        r.offLine[b] = std::max (before, after) > std::max (level, x.bandThreshold * noise[b + 1]);
    }
    return r;
}

void dropBandsOnAChirp (const Context& x, Judgement& j)
{
    // The band above held the chirp just before, or the band below holds it
    // just after: twice as much as there, and over its threshold.
    const std::size_t count = x.count();
    std::vector<char> chirp (count, 0);
    for (std::size_t b = 0; b < count; ++b)
    {
        const bool above = b + 1 < count && j.before[b + 1] > std::max (chirpMargin * j.level[b + 1], x.bandThreshold * x.noise[b + 2]);
        const bool below = b > 0 && j.after[b - 1] > std::max (chirpMargin * j.level[b - 1], x.bandThreshold * x.noise[b]);
        chirp[b] = above || below;
    }
    for (std::size_t b = 0; b < count; ++b)
        if (chirp[b])
            j.onset[b] = j.present[b] = j.quiet[b] = 0;
}

void dropBandsOutOfOrder (const Context& x, Judgement& j)
{
    // A loudspeaker's higher bands never peak much after its lower ones
    // (its group delay grows towards the bass; a reflection may lead a high
    // band by up to 10 ms). Judged against the candidate's own band.
    const std::size_t count = x.count();
    const double fs = x.span.sampleRate;
    const std::size_t reference = x.c.signal > 0 ? x.c.signal - 1 : count;
    for (std::size_t b = 0; b < count && reference < count; ++b)
    {
        const std::size_t lower = std::min (b, reference), higher = std::max (b, reference);
        const double lead = (double) j.peakAt[higher] - (double) j.peakAt[lower];
        if (lead > reflectionSeconds * fs + 0.25 * fs / x.bands.edges[lower])
            j.onset[b] = j.present[b] = j.quiet[b] = 0;
    }
}

void markBandsThatShowIt (Judgement& j)
{
    // It stands out there and nothing came before it, or the band is too
    // low to resolve the sweep's slope and the arrival is the largest thing
    // around in it.
    for (std::size_t b = 0; b < j.part.size(); ++b)
        j.part[b] = j.quiet[b] || (j.present[b] && ! j.resolved[b]);
}

Shown shownBands (const Judgement& j)
{
    Shown s;
    for (std::size_t b = 0; b < j.onset.size(); ++b)
    {
        if (j.onset[b])
            s.onsets.push_back (b);
        else if (j.present[b])
            ++s.present;
    }
    for (std::size_t b = 0; b < j.onset.size(); ++b)
        if (j.onset[b] || j.present[b])
            s.bands.push_back (b);
    return s;
}

bool severalBandsShowIt (const Shown& s)
{
    const auto& onsets = s.onsets;
    return onsets.size() >= 3 || (onsets.size() == 2 && (onsets[1] > onsets[0] + 1 || s.present > 0))
           || (onsets.size() == 1 && s.present >= 2);
}

bool chirpBetween (const Context& x, const Judgement& j, const Shown& s, double low, double high)
{
    // An event's chirp passed the bands above low ... high an octave's sweep
    // time earlier for each octave, and goes on through the bands below
    // later: somewhere on that trajectory, away from a loudspeaker's own
    // zone, another band stands out of its noise, and more than it holds at
    // the candidate.
    const auto& bands = x.bands;
    const auto& span = x.span;
    const std::size_t count = x.count();
    const double fs = span.sampleRate;
    for (std::size_t b = 0; b < count; ++b)
    {
        const bool within = bands.edges[b] < high && (b + 1 == count || bands.edges[b + 1] > low);
        if (within || std::find (s.bands.begin(), s.bands.end(), b) != s.bands.end())
            continue;
        // Where the chirp passed the band's top and its lower edge (late by
        // up to the event's length); the loudspeaker's own zone is its own.
        const double top = b + 1 < count ? bands.edges[b + 1] : fs / 2.0;
        const double margin = crossoverOctaves / 2.0 * span.octave + (double) x.zoneOf (b);
        const auto ownZone = (double) (x.zoneOf (b) + x.flankOf (b));
        double from = (double) x.c.at - span.octave * std::log2 (top / low) - margin;
        double to = (double) x.c.at - span.octave * std::log2 (bands.edges[b] / high) + margin + eventSeconds * fs;
        if (bands.edges[b] >= high)
            to = std::min (to, (double) x.c.at - ownZone);
        else
            from = std::max (from, (double) x.c.at + ownZone);
        if (to <= std::max (from, 0.0) || from >= (double) span.length)
            continue;
        // A band that holds more at the candidate than anywhere on that
        // trajectory holds the loudspeaker there (its upper range, or what
        // its filters leave), not a chirp that passed it.
        const double line = x.largestSeen (b, (std::size_t) std::max (0.0, from), (std::size_t) std::min (to, (double) span.length));
        if (line > x.bandThreshold * x.noise[b + 1] && line > j.level[b])
            return true;
    }
    return false;
}

namespace
{
bool chirpThrough (const Context& x, const Judgement& j, const Shown& s, std::size_t b)
{
    return chirpBetween (x, j, s, x.bands.edges[b], b + 1 < x.count() ? x.bands.edges[b + 1] : x.span.sampleRate / 2.0);
}
} // namespace

bool isPairOfBands (const Judgement& j, const Shown& s)
{
    // (Two bands too low for the sweep's slope, a subwoofer on a short
    // sweep, count when both are quiet before it.)
    const auto& shown = s.bands;
    const bool lowPair = shown.size() == 2 && ! j.resolved[shown[0]] && ! j.resolved[shown[1]] && j.quiet[shown[0]]
                         && j.quiet[shown[1]];
    return shown.size() == 2 && (! s.onsets.empty() || lowPair);
}

bool pairApartIsALoudspeaker (const Context& x, const Judgement& j, const std::vector<char>& offLine, const Shown& s)
{
    const auto& shown = s.bands;
    for (std::size_t b = 0; b < x.count(); ++b)
        if (b != shown[0] && b != shown[1] && offLine[b])
            return false;
    return ! chirpThrough (x, j, s, shown[0]) && ! chirpThrough (x, j, s, shown[1]);
}

bool neighbourPairIsALoudspeaker (const Context& x, const Judgement& j, const Shown& s)
{
    // The rest of a crossover event's chirp lies on the sweep's trajectory
    // through the crossover frequency at the candidate, in the other bands
    // (late by up to the event's length).
    const double crossover = x.bands.edges[s.bands[1]];
    return ! chirpBetween (x, j, s, crossover, crossover);
}

std::size_t loneBandOf (const Candidate& c, const Shown& s)
{
    return c.signal > 0 ? c.signal : (s.onsets.size() == 1 ? s.onsets[0] + 1 : 0);
}

bool loneBandHasCompany (const Judgement& j, const Shown& s, std::size_t lone)
{
    // Another band that is only as large there as its own noise is around
    // it (the largest of a few hundred samples of a band's noise reaches 4.5
    // times its spread now and then) shows nothing.
    std::size_t others = 0;
    for (auto b : s.bands)
        others += b + 1 != lone && (j.onset[b] || std::max (j.before[b], j.after[b]) <= loneMargin * j.level[b]) ? 1 : 0;
    return lone > 0 && others > 0;
}

bool chirpStandsOutNearby (const Context& x, const Judgement& j, const std::vector<char>& offLine, std::size_t lone)
{
    for (std::size_t b = 0; b < x.count(); ++b)
    {
        const bool next = lone > 0 && b + 3 >= lone && b <= lone + 1 && b + 1 != lone;
        if ((b + 1 != lone && offLine[b])
            || (next && std::max (j.before[b], j.after[b]) > std::max (j.level[b], neighbourRatio * x.noise[b + 1])))
            return true;
    }
    return false;
}

bool loneBandStandsClear (const Context& x, const Judgement& j, const Shown& s, std::size_t lone)
{
    // Its noise there counts too: rumble or speech that is loud for a while
    // leaves the rest of the span quiet. A low band's noise changes slowly:
    // it is measured over at least localNoisePeriods of its lowest frequency
    // on each side (where the band is usable), or a few of its swings would
    // decide it.
    const std::size_t b = lone - 1, clear = x.zoneOf (b) + x.flankOf (b);
    const auto octave = (std::size_t) x.span.octave;
    const auto reach = (std::size_t) (localNoisePeriods * x.span.sampleRate / x.bands.edges[b]);
    return x.c.at + clear < x.usableTo[b] && j.level[b] > x.floor
           && std::max (j.before[b], j.after[b]) <= loneMargin * j.level[b]
           && j.level[b] > x.c.threshold * x.localNoise (x.bands.signal[b], clear, std::max (octave, reach), x.usableFrom[b],
                                                          std::min (x.span.end, x.usableTo[b]))
           && ! chirpThrough (x, j, s, b);
}

bool wholeResponseCanJudge (const Context& x, const Shown& s)
{
    // (A long imaging sweep ends sooner after the arrival; a chirp passes
    // one band at a time.)
    const std::size_t count = x.count();
    const std::size_t reach = x.zoneOf (count - 1) + (std::size_t) x.span.octave;
    for (std::size_t b = 0; b < count; ++b)
        if (x.c.at + x.zoneOf (b) + x.flankOf (b) >= x.usableTo[b])
            return false;
    return ! ((x.c.at + reach > x.span.end && s.present < 2) || ! (std::abs (x.bands.whole[x.c.at]) > x.floor));
}

bool wholeResponseStandsAlone (const Context& x)
{
    const auto& c = x.c;
    const auto& whole = x.bands.whole;
    const auto octave = (std::size_t) x.span.octave;
    const std::size_t zone = x.zoneOf (x.count() - 1), reach = zone + octave;
    const std::size_t at0 = c.at > zone ? c.at - zone : 0, at1 = c.at + zone + 1;
    double around = 0.0;
    for (std::size_t i = std::max (x.span.stationary, c.at > reach ? c.at - reach : 0); i < std::min (x.span.end, c.at + reach); ++i)
        if (i < at0 || i >= at1)
            around = std::max (around, (double) std::abs (whole[i]));
    return around <= wholeMargin * std::abs (whole[c.at])
           && std::abs (whole[c.at]) > c.threshold * x.localNoise (whole, zone, octave, 0, x.span.end);
}
} // namespace rules

Judgement judgeCandidate (const Bands& bands, const Span& span, const std::vector<double>& noise, const Candidate& c)
{
    using namespace rules;
    const auto x = contextOf (bands, span, noise, c);
    auto readings = readBands (x);
    auto& j = readings.judgement;

    // Bands that cannot be the loudspeaker's: a chirp passes them at the
    // candidate, or they peak out of a loudspeaker's order.
    dropBandsOnAChirp (x, j);
    dropBandsOutOfOrder (x, j);
    markBandsThatShowIt (j);
    const auto shown = shownBands (j);

    // Enough bands peak together, however strong the reflections after.
    if (severalBandsShowIt (shown))
    {
        j.loudspeaker = true;
        return j;
    }
    // Two bands alone.
    if (isPairOfBands (j, shown))
    {
        const bool apart = shown.bands[1] > shown.bands[0] + 1;
        j.loudspeaker = apart ? pairApartIsALoudspeaker (x, j, readings.offLine, shown) : neighbourPairIsALoudspeaker (x, j, shown);
        return j;
    }
    // One band alone; nothing else may stand out around it.
    const std::size_t lone = loneBandOf (c, shown);
    if (loneBandHasCompany (j, shown, lone) || chirpStandsOutNearby (x, j, readings.offLine, lone))
        return j;
    if (lone > 0)
    {
        j.loudspeaker = loneBandStandsClear (x, j, shown, lone);
        return j;
    }
    // No band: the whole response alone.
    if (shown.onsets.empty() && wholeResponseCanJudge (x, shown))
        j.loudspeaker = wholeResponseStandsAlone (x);
    return j;
}

Arrival gatherArrival (const Bands& bands, const Span& span, const std::vector<double>& noise, const Candidates& candidates,
                       const Candidate& c, const Judgement& judgement)
{
    Arrival a;
    const double fs = span.sampleRate;
    a.whole = c.signal == 0 && std::none_of (judgement.part.begin(), judgement.part.end(), [] (char p) { return p != 0; });

    // Judged again from each band that shows it; the band from which the
    // most bands show it (the largest of those) anchors the arrival, so that
    // it comes out alike whichever of its peaks (or an event's over it) was
    // judged first.
    Candidate anchor = c;
    Judgement anchored = judgement;
    auto shown = [] (const Judgement& j) { return std::count (j.part.begin(), j.part.end(), (char) 1); };
    for (std::size_t b = 0; b < judgement.part.size(); ++b)
    {
        if (! judgement.part[b])
            continue;
        const Candidate there { b + 1, judgement.peakAt[b], judgement.level[b] / noise[b + 1], c.threshold };
        auto again = judgeCandidate (bands, span, noise, there);
        if (! again.loudspeaker || ! again.part[b])
            continue;
        const auto more = shown (again), most = shown (anchored);
        if (anchor.signal == 0 || ! anchored.part[anchor.signal - 1] || more > most
            || (more == most && again.level[b] > anchored.level[anchor.signal - 1]))
        {
            anchor = there;
            anchored = std::move (again);
        }
    }
    a.bands = anchored.part;
    // Placed from these and from the bands next to them outwards that stand
    // clear at the arrival and hold no more than twice the band before them:
    // an event elsewhere in the recording may spoil a band's onset (its
    // chirp passes the band before the arrival, or a neighbour's), not what
    // the band holds at the arrival, and the sum of a low loudspeaker's
    // bands moves by many samples with each band left out. An event over
    // the arrival in a band where the loudspeaker is weak stands out of
    // that order.
    a.place = anchored.part;
    {
        const std::size_t count = a.place.size();
        std::size_t strongest = count;
        for (std::size_t b = 0; b < count; ++b)
            if (anchored.part[b] && (strongest == count || anchored.level[b] > anchored.level[strongest]))
                strongest = b;
        for (int direction : { -1, 1 })
        {
            double last = strongest < count ? anchored.level[strongest] : 0.0;
            for (auto b = (std::ptrdiff_t) strongest + direction; strongest < count && b >= 0 && b < (std::ptrdiff_t) count; b += direction)
            {
                const auto u = (std::size_t) b;
                if (! anchored.part[u] && anchored.clear[u] && anchored.level[u] <= placeRise * last)
                    a.place[u] = 1;
                if (a.place[u])
                    last = anchored.level[u];
            }
        }
    }
    a.last = anchor.at;
    auto backOf = [&] (const Candidate& d)
    {
        return (std::size_t) (reflectionSeconds * fs + (d.signal == 0 ? 0.0 : 2.0 * fs / bands.edges[d.signal - 1]));
    };
    a.first = anchor.at > backOf (anchor) ? anchor.at - backOf (anchor) : 0;
    for (const auto& d : candidates.list)
    {
        if (d.at >= anchor.at || d.at + backOf (anchor) < anchor.at)
            continue;
        const auto earlier = judgeCandidate (bands, span, noise, d);
        if (! earlier.loudspeaker || d.signal == 0 || ! earlier.part[d.signal - 1])
            continue;
        a.first = std::min (a.first, d.at > backOf (d) ? d.at - backOf (d) : 0);
    }
    return a;
}

namespace
{
/** The sum of the bands b with which[b] over [from, to), zero elsewhere. */
std::vector<float> sumOfBands (const Bands& bands, const std::vector<char>& which, std::size_t from, std::size_t to,
                               std::size_t length)
{
    std::vector<float> sum (length, 0.0f);
    for (std::size_t b = 0; b < bands.signal.size(); ++b)
        if (which[b])
            for (std::size_t i = from; i < to; ++i)
                sum[i] += bands.signal[b][i];
    return sum;
}

/** The largest peak of y in [from, to), refined (never before `search`);
    none when y is silent there, or holds more in the samples `before (at)`
    gives (a half-open range), the tail of something that came earlier. */
template <typename Before>
Placement placeOnPeak (const std::vector<float>& y, std::size_t from, std::size_t to, std::size_t search, Before before)
{
    Placement p;
    const auto at = largestAt (y, from, to);
    if (! (std::abs (y[at]) > 0.0f) || ! isPeak (y, at))
        return p;
    const auto [earlier, until] = before (at);
    if (std::abs (y[largestAt (y, earlier, until)]) > std::abs (y[at]))
        return p;
    p.found = true;
    p.at = at;
    p.position = refinedPeak (y, at, search);
    return p;
}

/** Steady lines in the noise around an arrival that begins no earlier than
    near0, fitted on the stationary span without the arrival (from 10 ms
    before it to 200 ms after it) and taken out of the response and its
    bands: hum's crest would otherwise be the largest peak near a tweeter's
    arrival. Whether there were any. */
bool takeOutSteadyLines (Bands& bands, const Span& span, std::size_t near0)
{
    const double fs = span.sampleRate;
    const std::size_t count = bands.signal.size();
    const auto back = (std::size_t) (reflectionSeconds * fs);
    const std::size_t q0 = span.stationary, q1 = span.end;
    const std::size_t from = near0 > q0 + back ? near0 - q0 - back : 0;
    const std::size_t to = near0 - q0 + (std::size_t) (0.2 * fs);
    const auto lines = findLines (bands.whole.data() + q0, q1 - q0, from, to, fs);
    if (lines.hz.empty())
        return false;
    LineWaves waves (lines, fs);
    std::vector<double> gains (count * lines.hz.size());
    for (std::size_t b = 0; b < count; ++b)
        for (std::size_t k = 0; k < lines.hz.size(); ++k)
            gains[b * lines.hz.size() + k] = bandGain (bands.edges, b, lines.hz[k]);
    for (std::size_t i = q0; i < q1; ++i)
    {
        for (std::size_t k = 0; k < lines.hz.size(); ++k)
        {
            const double wave = waves.wave (k);
            bands.whole[i] -= (float) wave;
            for (std::size_t b = 0; b < count; ++b)
                bands.signal[b][i] -= (float) (gains[b * lines.hz.size() + k] * wave);
        }
        waves.next();
    }
    return true;
}

} // namespace

Placement placeArrival (Bands& bands, const Span& span, std::vector<double>& noise, const Arrival& arrival)
{
    const double fs = span.sampleRate;
    const std::size_t count = bands.signal.size();
    const auto window = (std::size_t) (peakWindowSeconds * fs);
    const std::size_t near0 = std::max (span.search, arrival.first);
    const std::size_t near1 = std::min (span.end, arrival.last + window + 1);
    if (near0 >= near1)
        return {};

    const bool hum = takeOutSteadyLines (bands, span, near0);
    if (hum)
        noise = noisePerSignal (bands, span);
    std::vector<double> largestNear (count);
    std::vector<char> holds (count);   // the band stands out of its noise at the arrival
    for (std::size_t b = 0; b < count; ++b)
    {
        largestNear[b] = std::abs ((double) bands.signal[b][largestAt (bands.signal[b], near0, near1)]);
        holds[b] = largestNear[b] > weakBandRatio * noise[b + 1] ? 1 : 0;
    }

    // Top octaves well over their noise: the largest magnitude of the whole
    // response, as without noise.
    bool sharp = arrival.whole;
    for (std::size_t b = 0; b < count; ++b)
        sharp = sharp || (bands.edges[b] >= sharpBandHz && arrival.bands[b] && largestNear[b] >= strongBandRatio * noise[b + 1]);
    if (sharp)
    {
        // Bands that hold only noise at the arrival (what is left of hum
        // and rumble under a tweeter or a midrange) are left out: near a
        // reflection as strong as the direct sound, they decide which of
        // the two is the larger. An arrival that only the whole response
        // shows is placed there; so is one where those bands show no peak
        // clear of what came before it.
        const auto lead = (std::size_t) (0.002 * fs);
        const auto before = [lead] (std::size_t at) { return std::make_pair (at > lead ? at - lead : 0, at + 1); };
        const bool every = arrival.whole || std::all_of (holds.begin(), holds.end(), [] (char h) { return h != 0; });
        if (! every)
        {
            const std::size_t from = near0 > lead ? near0 - lead - 1 : 0, to = std::min (near1 + 1, span.length);
            auto p = placeOnPeak (sumOfBands (bands, holds, from, to, span.length), near0, near1, span.search, before);
            if (p.found)
            {
                p.fromTopOctaves = true;
                return p;
            }
        }
        auto p = placeOnPeak (bands.whole, near0, near1, span.search, before);
        p.fromTopOctaves = p.found;
        return p;
    }

    // The bands that show the arrival over their noise, summed around it; a
    // larger magnitude of the sum in the 20 ms before where the arrival may
    // have begun makes it lie before that. (Only within the stationary span:
    // before it lie the recording's own start and the hum that was not
    // fitted there.)
    // With the hum taken out, bands that held only hum where the arrival was
    // judged may show it: when none of those that showed it holds it, they
    // place it.
    std::vector<char> which (count);
    for (std::size_t b = 0; b < count; ++b)
        which[b] = arrival.place[b] && holds[b] ? 1 : 0;
    if (std::none_of (which.begin(), which.end(), [] (char w) { return w != 0; }))
        for (std::size_t b = 0; b < count; ++b)
            which[b] = hum && largestNear[b] > strongBandRatio * noise[b + 1] ? 1 : 0;
    const std::size_t from = near0 > window ? near0 - window : 0, to = std::min (near1 + 1, span.length);
    const std::pair<std::size_t, std::size_t> lookBack { std::max (from, span.stationary), near0 + 1 };
    return placeOnPeak (sumOfBands (bands, which, from, to, span.length), near0, near1, span.search,
                        [lookBack] (std::size_t) { return lookBack; });
}
} // namespace arrival

ArrivalCheck checkArrival (const ImpulseResponse& h, std::size_t recordedLength, std::size_t filterLength,
                           std::size_t silenceBefore)
{
    using namespace arrival;
    ArrivalCheck check;
    const auto span = spanOf (h, recordedLength, filterLength, silenceBefore);
    if (! span.valid)
        return check;
    auto bands = splitIntoBands (h, span);
    auto noise = noisePerSignal (bands, span);
    const auto candidates = findCandidates (bands, span, noise);
    check.peakOverNoise = (float) std::min (candidates.bestRatio, (double) std::numeric_limits<float>::max());
    check.threshold = (float) candidates.threshold;

    for (const auto& c : candidates.list)
    {
        const auto judgement = judgeCandidate (bands, span, noise, c);
        if (! judgement.loudspeaker)
            continue;
        const auto arrival = gatherArrival (bands, span, noise, candidates, c, judgement);
        const auto place = placeArrival (bands, span, noise, arrival);
        if (place.found)
        {
            check.found = true;
            check.peakIndex = (int) (span.from + place.at);
            check.peakPosition = (float) ((double) span.from + place.position);
            check.fromTopOctaves = place.fromTopOctaves;
        }
        break;
    }
    return check;
}
