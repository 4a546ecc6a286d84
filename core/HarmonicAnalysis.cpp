#include "core/HarmonicAnalysis.h"

#include "core/Fft.h"
#include "core/FftOrder.h"
#include "core/SampleChecks.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace
{
constexpr int maxHarmonic = 10;

bool isPowerOfTwo (int n)
{
    return n > 0 && (n & (n - 1)) == 0;
}

/** A harmonic is a distortion figure only where it stands this far (16 dB)
    above what the recording holds at its frequency without the sweep: steady
    hum adds to the harmonic in whatever phase it meets it, so the background
    may move the figure by up to its own share, here at most 16 % (3 % reads
    within 2.5 ... 3.5 %), and broadband noise passes for a harmonic with a
    chance of e^-40. */
constexpr double harmonicOverBackground = 6.31;

/** Magnitudes |X_j|, j = 0 ... fftSize/2, of x[0, len) under a Hann window
    of len samples, zero-padded to fftSize (a stretch longer than fftSize is
    cut there). Empty for a non-finite sample. */
std::vector<float> windowedMagnitudes (const float* x, std::size_t len, int fftSize)
{
    const auto size = (std::size_t) fftSize;
    std::vector<float> buffer (2 * size, 0.0f);
    const auto count = std::min (size, len);
    const float denominator = (float) (len - 1);

    for (std::size_t i = 0; i < count; ++i)
    {
        if (! std::isfinite (x[i]))
            return {};
        const float w = 0.5f * (1.0f - std::cos (juce::MathConstants<float>::twoPi * (float) i / denominator));
        buffer[i] = w * x[i];
    }

    Fft fft (fftOrderFor (size));
    fft.performRealOnlyForwardTransform (buffer.data(), true);

    std::vector<float> magnitudes (size / 2 + 1);
    for (std::size_t j = 0; j <= size / 2; ++j)
        magnitudes[j] = std::hypot (buffer[2 * j], buffer[2 * j + 1]);
    return magnitudes;
}

/** What each segment of the deconvolved response holds, at each bin of the
    layout's transform, of a background recorded without the sweep: the
    background's power under the same Hann window of 2N samples (averaged
    over windows that overlap by half) times the inverse filter's power gain
    at that bin. That is what noise or a steady tone leaves in the response,
    as the filter's gain changes little within a bin. The deconvolved
    response itself has no stretch free of the sweep at every frequency:
    after the linear impulse lies the room's decay of the sweep, and ahead of
    the harmonics each frequency reaches back before the sweep at a place of
    its own.

    Empty when the background is shorter than one window or the inverse
    filter is too long to transform. */
std::vector<float> backgroundLevels (const std::vector<float>& background, const ExpSweep& sweep, const HarmonicLayout& layout)
{
    const auto window = (std::size_t) (2 * layout.halfLength);
    const int F = layout.fftSize;
    const auto& inverse = sweep.inverseFilter;
    const int order = fftOrderFor (std::max (inverse.size(), (std::size_t) F));
    if (window <= 8 || background.size() < window || inverse.empty() || order > 24)
        return {};

    const auto bins = (std::size_t) F / 2 + 1;
    std::vector<double> power (bins, 0.0);
    int windows = 0;
    for (std::size_t start = 0; start + window <= background.size(); start += window / 2, ++windows)
    {
        const auto magnitudes = windowedMagnitudes (background.data() + start, window, F);
        if (magnitudes.empty())
            return {};   // a non-finite sample (analyseHarmonics refuses those first)
        for (std::size_t j = 0; j < bins; ++j)
            power[j] += (double) magnitudes[j] * magnitudes[j];
    }

    // The inverse filter's power gain, averaged over each bin of the
    // layout's transform (M / F of its own bins around it).
    const std::size_t M = std::size_t (1) << order, ratio = M / (std::size_t) F;
    std::vector<float> spectrum (2 * M, 0.0f);
    std::copy (inverse.begin(), inverse.end(), spectrum.begin());
    Fft (order).performRealOnlyForwardTransform (spectrum.data(), true);

    std::vector<float> levels (bins, 0.0f);
    for (std::size_t j = 0; j < bins; ++j)
    {
        const std::size_t from = j * ratio >= ratio / 2 ? j * ratio - ratio / 2 : 0;
        const std::size_t to = std::min (M / 2, j * ratio + (ratio - 1) / 2);
        double gain = 0.0;
        for (std::size_t i = from; i <= to; ++i)
            gain += (double) spectrum[2 * i] * spectrum[2 * i] + (double) spectrum[2 * i + 1] * spectrum[2 * i + 1];
        gain /= (double) (to - from + 1);
        levels[j] = (float) std::sqrt (power[j] / windows * gain);
    }
    return levels;
}
} // namespace

HarmonicLayout harmonicLayout (const ExpSweep& sweep)
{
    HarmonicLayout layout;
    const double fs = sweep.sampleRate;

    if (! (std::isfinite (fs) && fs > 0.0)
        || ! (std::isfinite (sweep.lengthSec) && sweep.lengthSec > 0.0)
        || ! (std::isfinite (sweep.startHz) && sweep.startHz > 0.0)
        || ! (std::isfinite (sweep.endHz) && sweep.endHz > sweep.startHz))
        return layout;

    const double L = sweep.lengthSec / std::log (sweep.endHz / sweep.startHz);

    // The half-window keeps the 2nd and 3rd harmonic impulses apart
    // (they are ln(1.5) * L apart), within 2 ... 30 ms.
    const double halfSamples = std::trunc (std::clamp (0.45 * std::log (1.5) * L, 0.002, 0.03) * fs);

    if (! (std::isfinite (L) && L > 0.0) || ! (halfSamples < 268435456.0))   // 2^28: far beyond any audio rate
        return layout;

    const int N = (int) halfSamples;

    int F = 2048;
    if (4 * N > 1)
    {
        F = 1;
        while (F < 4 * N && F < 32768)
            F <<= 1;
        F = std::clamp (F, 2048, 32768);
    }

    layout.rateConstant = L;
    layout.halfLength = N;
    layout.fftSize = F;
    layout.binHz = fs / F;
    // A fundamental is only resolved when the 2N-sample window holds at least
    // 2.5 of its periods: below that the Hann window's main lobe (±fs/N) takes
    // in the response's low-frequency edge, and a perfectly linear system
    // shows tenths of a per cent up to several per cent of "distortion"
    // there. Those frequencies get no value at all.
    const double resolvedHz = 2.5 * fs / (2.0 * N);
    layout.lowestHz = std::max ({ 20.0, 1.2 * sweep.startHz, resolvedHz });
    layout.upperHz = std::min (fs / 10.0, sweep.endHz / 5.0);
    layout.gridSteps = std::max (8, (int) std::clamp (std::log2 (layout.upperHz / layout.lowestHz) * 12.0, 0.0, 1.0e6));
    layout.valid = true;
    return layout;
}

std::vector<float> harmonicSpectrum (const ImpulseResponse& ir, int centre, int halfLength, int fftSize)
{
    if (! isPowerOfTwo (fftSize) || fftSize > (1 << 30))
        return {};

    const auto n = (std::int64_t) ir.samples.size();
    const std::int64_t s = std::max<std::int64_t> (0, (std::int64_t) centre - halfLength);
    const std::int64_t e = std::min<std::int64_t> ((std::int64_t) centre + halfLength, n);
    const std::int64_t len = e - s;

    if (len <= 8)
        return {};

    return windowedMagnitudes (ir.samples.data() + s, (std::size_t) len, fftSize);
}

float harmonicLevelAt (const std::vector<float>& spectrum, double hz, double binHz)
{
    if (spectrum.size() < 2 || ! (std::isfinite (binHz) && binHz > 0.0))
        return 0.0f;

    const double p = hz / binHz;
    const double last = (double) spectrum.size() - 1.0;

    // (int) p <= 0 or (int) p >= size - 1 lies outside; NaN fails both tests.
    if (! (p >= 1.0) || ! (p < last))
        return 0.0f;

    const auto i = (std::size_t) p;
    return std::max (spectrum[i], spectrum[i + 1]);
}

DistortionResult analyseHarmonics (const ImpulseResponse& ir, const ExpSweep& sweep, const std::vector<float>& background)
{
    DistortionResult result;

    if (! ir.valid || ir.samples.empty())
        return result;

    const auto layout = harmonicLayout (sweep);
    if (! layout.valid)
        return result;

    if (! allFinite (ir.samples) || ! allFinite (background))
        return result;

    const double fs = sweep.sampleRate;
    const double L = layout.rateConstant;
    const int N = layout.halfLength;
    const int F = layout.fftSize;
    const double binHz = layout.binHz;
    const int peak = ir.peakIndex;

    const auto fundamental = harmonicSpectrum (ir, peak, N, F);
    if (fundamental.empty())
        return result;

    // Harmonic k arrives ln(k) * L * fs samples ahead of the linear impulse.
    // Offsets stay in double until they are known to fit the response.
    auto offset = [&] (int k) { return std::round (std::log ((double) k) * L * fs); };

    std::array<std::vector<float>, maxHarmonic + 1> harmonics;   // index k = 2 ... 10
    for (int k = 2; k <= maxHarmonic; ++k)
    {
        const double start = (double) peak - offset (k);
        if (start - N < 0.0)
            break;
        harmonics[(std::size_t) k] = harmonicSpectrum (ir, (int) start, N, F);
    }

    // Noise from where a 12th harmonic would lie, ahead of every analysed one.
    const double noiseCentre = std::max ((double) N, (double) peak - offset (12));
    const auto noise = harmonicSpectrum (ir, (int) noiseCentre, N, F);

    // What the recording holds without the sweep, through the same inverse
    // filter (steady noise: mains hum and its harmonics, rumble, hiss).
    const auto backgroundLevel = backgroundLevels (background, sweep, layout);

    const double f0 = layout.lowestHz;
    const double top = std::min (fs / 2.0, sweep.endHz);

    double peakLevel = 0.0;
    for (int i = 0; i <= 200; ++i)
        peakLevel = std::max (peakLevel, (double) harmonicLevelAt (fundamental, f0 * std::pow (top / f0, i / 200.0), binHz));

    // The 5th harmonic must stay below both Nyquist and the sweep's end.
    const double upper = layout.upperHz;
    if (f0 * 1.05 >= upper)
        return result;

    const int P = layout.gridSteps;
    double noiseSum = 0.0;
    int noiseCount = 0;
    bool fromSet = false, ratedSet = false;

    for (int l = 0; l <= P; ++l)
    {
        const double f = f0 * std::pow (upper / f0, (double) l / P);
        const double D = harmonicLevelAt (fundamental, f, binHz);

        // The fundamental must lie within 35 dB of its maximum and 12 dB above the noise.
        if (D <= 1e-9 || D < 0.0178 * peakLevel)
            continue;
        if (! noise.empty() && 4.0 * harmonicLevelAt (noise, f, binHz) > D)
            continue;

        // A harmonic that does not stand clearly above the background at its
        // frequency is no figure: it counts as 0, and a THD (or Rub&Buzz)
        // with no harmonic left is 0, which the curves skip and the worst
        // values never take.
        std::array<double, maxHarmonic + 1> H {};
        for (int k = 2; k <= maxHarmonic; ++k)
        {
            if (harmonics[(std::size_t) k].empty())
                continue;
            const double level = harmonicLevelAt (harmonics[(std::size_t) k], k * f, binHz);
            if (! backgroundLevel.empty() && level <= harmonicOverBackground * harmonicLevelAt (backgroundLevel, k * f, binHz))
                continue;
            H[(std::size_t) k] = level / D * 100.0;
        }

        const double thd = std::sqrt (H[2] * H[2] + H[3] * H[3] + H[4] * H[4] + H[5] * H[5]);
        const double rub = std::sqrt (H[6] * H[6] + H[7] * H[7] + H[8] * H[8] + H[9] * H[9] + H[10] * H[10]);

        if (! noise.empty())
        {
            noiseSum += harmonicLevelAt (noise, 3.0 * f, binHz) / D * 100.0;
            ++noiseCount;
        }

        if (! fromSet)
        {
            result.fromHz = (float) f;
            fromSet = true;
        }
        result.toHz = (float) f;

        result.freqs.push_back ((float) f);
        result.thdPct.push_back ((float) thd);
        result.h2Pct.push_back ((float) H[2]);
        result.h3Pct.push_back ((float) H[3]);
        result.h4Pct.push_back ((float) H[4]);
        result.h5Pct.push_back ((float) H[5]);
        result.rubBuzzPct.push_back ((float) rub);

        // Worst values only among rated points (within 10 dB of the maximum);
        // values above 100 % are kept in the curves but never become worst.
        if (D >= 0.3162 * peakLevel)
        {
            if (! ratedSet)
            {
                result.ratedFromHz = (float) f;
                ratedSet = true;
            }
            if ((float) thd > result.worstThdPct && thd <= 100.0)
            {
                result.worstThdPct = (float) thd;
                result.worstThdHz = (float) f;
            }
            if ((float) rub > result.worstRubPct && rub <= 100.0)
            {
                result.worstRubPct = (float) rub;
                result.worstRubHz = (float) f;
            }
        }
    }

    result.noiseFloorPct = noiseCount > 0 ? (float) (noiseSum / noiseCount) : 0.0f;
    result.valid = result.freqs.size() > 4;
    result.unusable = ! result.valid;
    return result;
}
