#include "core/ExpSweep.h"
#include "core/Fft.h"
#include "core/FftOrder.h"
#include "core/SampleChecks.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace
{
// Largest sweep we build: any recording of a longer one would need a
// transform beyond 2^30 points, which no int index can address.
constexpr double maxSweepSamples = 536870912.0;     // 2^29
constexpr std::size_t maxTransformSize = std::size_t (1) << 30;

/** The raised-cosine fades' weight of sample j of N (1 between the fades). */
double fadeWeight (int j, int N, int fadeIn, int fadeOut)
{
    if (j < fadeIn)
        return 0.5 * (1.0 - std::cos (juce::MathConstants<double>::pi * j / fadeIn));
    const int fromEnd = j - (N - fadeOut);
    if (fadeOut > 0 && fromEnd >= 0)
        return 0.5 * (1.0 + std::cos (juce::MathConstants<double>::pi * (fromEnd + 1) / fadeOut));
    return 1.0;
}

/** The sweep's phase at sample j: 2 pi f1 L (e^(j / (fs L)) - 1). */
double sweepPhase (const ExpSweep& sweep, double j)
{
    const double L = sweep.lengthSec / std::log (sweep.endHz / sweep.startHz);
    return 2.0 * juce::MathConstants<double>::pi * sweep.startHz * L * (std::exp (j / (sweep.sampleRate * L)) - 1.0);
}
} // namespace

ExpSweep makeExpSweep (double sampleRate, int lengthMs, double startHz, double endHz)
{
    const ExpSweep unusable;

    if (! (std::isfinite (sampleRate) && sampleRate > 0.0)
        || lengthMs <= 0
        || ! (std::isfinite (startHz) && startHz > 0.0)
        || ! (std::isfinite (endHz) && endHz > startHz))
        return unusable;

    const double T = lengthMs / 1000.0;
    const double ratio = endHz / startHz;
    const double logRatio = std::log (ratio);

    if (! (std::isfinite (ratio) && logRatio > 0.0))
        return unusable;

    const double L = T / logRatio;         // rate constant in seconds
    const double rateTimesL = sampleRate * L;
    const double count = T * sampleRate;

    if (! (std::isfinite (L) && L > 0.0 && std::isfinite (rateTimesL) && rateTimesL > 0.0)
        || ! (count < maxSweepSamples))
        return unusable;

    const int N = std::max (16, (int) count);

    ExpSweep result;
    result.sweep.resize ((std::size_t) N);
    result.inverseFilter.resize ((std::size_t) N);
    result.sampleRate = sampleRate;
    result.lengthSec = T;
    result.startHz = startHz;
    result.endHz = endHz;

    const double twoPiF1L = 2.0 * juce::MathConstants<double>::pi * startHz * L;

    // The inverse filter at index i reads the sweep at j = N - 1 - i, weighted
    // by the envelope e^(j / (fs L)) (1 at the low end, f2 / f1 at the high
    // end) and divided by N.
    for (int j = 0; j < N; ++j)
    {
        const double envelope = std::exp (j / rateTimesL);
        const double s = std::sin (twoPiF1L * (envelope - 1.0));
        const auto sample = (float) s;
        const auto weighted = (float) (s * envelope / N);

        // Only reachable when N is stretched to 16 samples at an absurdly low
        // rate: the envelope then outgrows float.
        if (! std::isfinite (sample) || ! std::isfinite (weighted))
            return unusable;

        result.sweep[(std::size_t) j] = sample;
        result.inverseFilter[(std::size_t) (N - 1 - j)] = weighted;
    }

    // Raised-cosine fades at both ends. An abrupt end at f2 is a broadband
    // click in every recording, which the deconvolution smears into the
    // harmonic windows (harmonic k shows it near f2 / k^2: up to 0.9 %
    // distortion of a perfectly linear system). An abrupt start does the same
    // at the low end, where it rings for a period of f1: fading in over that
    // period halves what a linear system shows below 50 Hz. The inverse filter
    // is built from the faded sweep, so the two stay matched.
    const int fadeIn = sweepFadeInSamples (result);
    const int fadeOut = sweepFadeOutSamples (result);
    for (int j = 0; j < N; ++j)
    {
        if (j >= fadeIn && j < N - fadeOut)
            continue;
        const auto w = (float) fadeWeight (j, N, fadeIn, fadeOut);
        result.sweep[(std::size_t) j] *= w;
        result.inverseFilter[(std::size_t) (N - 1 - j)] *= w;
    }

    return result;
}

namespace
{
int fadeSamples (const ExpSweep& sweep, double seconds)
{
    const auto n = sweep.sweep.size();
    if (n == 0 || ! (std::isfinite (sweep.sampleRate) && sweep.sampleRate > 0.0) || ! (std::isfinite (seconds) && seconds > 0.0))
        return 0;
    return (int) std::min ((double) (n / 4), std::round (seconds * sweep.sampleRate));
}
} // namespace

int sweepFadeInSamples (const ExpSweep& sweep)
{
    return sweep.startHz > 0.0 ? fadeSamples (sweep, 1.0 / sweep.startHz) : 0;
}

int sweepFadeOutSamples (const ExpSweep& sweep)
{
    return fadeSamples (sweep, 0.005);
}

std::vector<float> sweepQuadrature (const ExpSweep& sweep)
{
    const int N = (int) sweep.sweep.size();
    std::vector<float> q ((std::size_t) N, 0.0f);
    const int fadeIn = sweepFadeInSamples (sweep), fadeOut = sweepFadeOutSamples (sweep);
    for (int j = 0; j < N; ++j)
        q[(std::size_t) j] = (float) (fadeWeight (j, N, fadeIn, fadeOut) * std::cos (sweepPhase (sweep, j)));
    return q;
}

ImpulseResponse deconvolveSweep (const std::vector<float>& recording, const ExpSweep& sweep)
{
    ImpulseResponse result;   // invalid, 48000 Hz

    if (! (std::isfinite (sweep.sampleRate) && sweep.sampleRate > 0.0))
        return result;

    result.sampleRate = sweep.sampleRate;

    const std::size_t n = recording.size();
    const std::size_t m = sweep.inverseFilter.size();

    if (n < sweep.sweep.size() || m == 0 || n + m - 1 > maxTransformSize)
        return result;

    if (! allFinite (recording) || ! allFinite (sweep.inverseFilter))
        return result;

    const int order = fftOrderFor (n + m - 1);
    const std::size_t M = std::size_t (1) << order;

    // Both inputs fit into M (M >= n + m - 1 and both are at least 1 long).
    std::vector<float> rec (2 * M, 0.0f);
    std::vector<float> inv (2 * M, 0.0f);
    std::copy (recording.begin(), recording.begin() + (std::ptrdiff_t) std::min (n, M), rec.begin());
    std::copy (sweep.inverseFilter.begin(), sweep.inverseFilter.begin() + (std::ptrdiff_t) std::min (m, M), inv.begin());

    Fft fft (order);
    fft.performRealOnlyForwardTransform (rec.data(), false);
    fft.performRealOnlyForwardTransform (inv.data(), false);

    // Product of bins 0 ... M/2 - 1; the Nyquist bin and everything above it
    // are zero before the inverse transform.
    for (std::size_t k = 0; k + 1 < M; k += 2)
    {
        const float rr = rec[k], ri = rec[k + 1];
        const float ir = inv[k], ii = inv[k + 1];
        rec[k] = rr * ir - ri * ii;
        rec[k + 1] = rr * ii + ri * ir;
    }

    std::fill (rec.begin() + (std::ptrdiff_t) M, rec.end(), 0.0f);
    if (M == 1)
        rec[0] = 0.0f;

    inv = {};   // release before the inverse transform
    fft.performRealOnlyInverseTransform (rec.data());

    result.samples.assign (rec.begin(), rec.begin() + (std::ptrdiff_t) M);
    rec = {};

    // Absurdly large (though finite) recordings can overflow the transform.
    if (! allFinite (result.samples))
        return ImpulseResponse { {}, 0, 0.0f, false, sweep.sampleRate };

    const auto& h = result.samples;
    int p = 0;
    float best = std::abs (h[0]);

    for (std::size_t i = 1; i < M; ++i)
    {
        const float a = std::abs (h[i]);
        if (a > best)
        {
            best = a;
            p = (int) i;
        }
    }

    // A parabola through the magnitudes around the peak, so that an inverted
    // polarity is refined as well.
    double position = p;

    if (p > 0 && (std::size_t) p < M - 1)
    {
        const double a = std::abs (h[(std::size_t) p - 1]);
        const double b = std::abs (h[(std::size_t) p]);
        const double c = std::abs (h[(std::size_t) p + 1]);
        const double d = a - 2.0 * b + c;

        if (std::abs (d) > 1e-12)
            position = p + 0.5 * (a - c) / d;
    }

    result.peakIndex = p;
    result.peakPosition = (float) position;
    result.valid = true;
    return result;
}
