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
    within 2.5 ... 3.5 %). */
constexpr double harmonicOverBackground = 6.31;

/** Seconds after the linear impulse where the background is read: past the
    decay of a loudspeaker in a cabin, within the half second that the
    distortion page records after the sweep (the last reading ends 0.35 s
    after the impulse). Four readings 45 ms apart, not a whole number of
    periods of 50 or 60 Hz, so that hum components beating against each
    other meet them in different phases. The second largest counts: whatever
    happened at the end of the sweep (the step of a DC offset that a
    distorting path adds while the sweep plays) lands in one reading at one
    frequency band, and broadband noise passes for a harmonic with a chance
    of 3e-4. */
constexpr double backgroundDelaysSec[] = { 0.18, 0.225, 0.27, 0.315 };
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

    const auto size = (std::size_t) fftSize;
    std::vector<float> buffer (2 * size, 0.0f);
    const auto count = (std::size_t) std::min<std::int64_t> (fftSize, len);
    const float denominator = (float) (len - 1);

    for (std::size_t i = 0; i < count; ++i)
    {
        const float x = ir.samples[(std::size_t) s + i];
        if (! std::isfinite (x))
            return {};

        const float w = 0.5f * (1.0f - std::cos (juce::MathConstants<float>::twoPi * (float) i / denominator));
        buffer[i] = w * x;
    }

    Fft fft (fftOrderFor ((std::size_t) fftSize));
    fft.performRealOnlyForwardTransform (buffer.data(), true);

    std::vector<float> magnitudes (size / 2 + 1);
    for (std::size_t j = 0; j <= size / 2; ++j)
        magnitudes[j] = std::hypot (buffer[2 * j], buffer[2 * j + 1]);

    return magnitudes;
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

DistortionResult analyseHarmonics (const ImpulseResponse& ir, const ExpSweep& sweep)
{
    DistortionResult result;

    if (! ir.valid || ir.samples.empty())
        return result;

    const auto layout = harmonicLayout (sweep);
    if (! layout.valid)
        return result;

    if (! allFinite (ir.samples))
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
    // filter: after the linear impulse has died away, each frequency of the
    // deconvolved response reads the recording as long after the sweep
    // passed it. Steady noise (mains hum and its harmonics, rumble)
    // sits there at the level it adds to every harmonic's segment, while
    // the stretch ahead of the harmonics holds no noise below 12 times the
    // sweep's start (the recording did not reach back that far).
    std::vector<std::vector<float>> background;
    for (double delay : backgroundDelaysSec)
    {
        auto spectrum = harmonicSpectrum (ir, (int) std::min ((double) ir.samples.size(), peak + std::round (delay * fs)), N, F);
        if (! spectrum.empty())
            background.push_back (std::move (spectrum));
    }
    // Read at the harmonic's own bins: a steady tone shows the same
    // magnitude there in every segment of the same window.
    auto backgroundAt = [&] (double hz) {
        float first = 0.0f, second = 0.0f;
        for (const auto& spectrum : background)
        {
            const float level = harmonicLevelAt (spectrum, hz, binHz);
            second = std::max (second, std::min (first, level));
            first = std::max (first, level);
        }
        return background.size() > 1 ? second : first;
    };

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
            if (! background.empty() && level <= harmonicOverBackground * backgroundAt (k * f))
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
