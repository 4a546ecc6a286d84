/*
 * Averages, interpolates and compares dB curves, and smooths or splits phase spectra. Nothing is
 * shared between calls: each function works on its arguments, and two of them rewrite the phase
 * vector they are given. The target comparison walks a 1/24-octave grid, averages the curve in
 * power around each grid point, subtracts the interpolated target and takes a median as the level
 * offset. The phase split derives minimum phase from the magnitude through two FFTs, subtracts it
 * from the measured phase, then unwraps the remainder to read delay from its slope. Phases leave
 * through one wrapping helper, except the minimum phase itself, which stays in radians.
 */
#include "core/CurveTools.h"

#include "core/Fft.h"
#include "core/FftOrder.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <complex>

namespace
{
constexpr double pi = 3.14159265358979323846;

bool usable (double x) { return std::isfinite (x); }

/** Wraps in double and returns a float in [-180, 180). */
float wrapDeg (double x)
{
    // fmod would turn an infinity into NaN, so non-finite input is handed back as it came.
    if (! std::isfinite (x))
        return (float) x;

    // fmod keeps the sign of its argument, hence the correction below: -190 gives -10, then 350,
    // and finally 170.
    double r = std::fmod (x + 180.0, 360.0);
    if (r < 0.0)
        r += 360.0;
    auto result = (float) (r - 180.0);
    if (result >= 180.0f) // rounding at the top edge belongs to -180
        result -= 360.0f;
    return result;
}

} // namespace

std::vector<double> twentyFourthOctaveGrid (double fromHz, double toHz)
{
    std::vector<double> grid;
    // A start at or below 0 Hz (or any non-finite end) would never leave the loop.
    if (! usable (fromHz) || ! usable (toHz) || fromHz <= 0.0)
        return grid;

    const double step = std::pow (2.0, 1.0 / 24.0);
    // The margin keeps the end point when repeated multiplication drifts slightly above it: 20 to
    // 40 Hz should give 25 points, the last near 40.
    const double end = toHz * 1.0001;
    for (double f = fromHz; f <= end; f *= step)
        grid.push_back (f);
    return grid;
}

float wrapPhaseDeg (float degrees)
{
    return wrapDeg ((double) degrees);
}

float interpolateCurve (const std::vector<float>& xs, const std::vector<float>& ys, float x)
{
    if (xs.empty() || xs.size() != ys.size() || std::isnan (x))
        return 0.0f;

    if (x <= xs.front())
        return ys.front();
    if (x >= xs.back())
        return ys.back();

    // Finds the first point at or above x. With the end values handled above, an ascending curve
    // has x between points k - 1 and k.
    auto k = (size_t) (std::lower_bound (xs.begin(), xs.end(), x) - xs.begin());
    k = std::clamp (k, (size_t) 1, xs.size() - 1); // only matters for a curve that does not ascend

    const float x0 = xs[k - 1], x1 = xs[k];
    // Neighbours that do not ascend give t = 0, which avoids a division by zero and holds the left
    // value.
    const float t = x1 > x0 ? (x - x0) / (x1 - x0) : 0.0f;
    return ys[k - 1] + t * (ys[k] - ys[k - 1]);
}

float curveValueAt (const std::vector<float>& freqs, const std::vector<float>& values, float x)
{
    return interpolateCurve (freqs, values, x);
}

// Averages power, not dB, over whole bins with both ends included, so even a very narrow band
// reads one bin. With 10 Hz bins, one octave around 1000 Hz runs from 707 to 1414 Hz, which is
// bins 70 to 141.
float bandAverageDb (const std::vector<float>& spectrumDb, double binHz, float centreHz, float widthOct)
{
    if (spectrumDb.empty() || ! usable (binHz) || binHz <= 0.0 || ! usable (centreHz) || ! usable (widthOct))
        return 0.0f;

    const double last = (double) (spectrumDb.size() - 1);
    auto binIndex = [&] (double position)
    {
        // An infinite width factor times a centre of 0 Hz is NaN; clamp would pass it on, and
        // converting it to int is undefined.
        if (std::isnan (position))
            return 0;
        return (int) std::clamp (position, 0.0, last); // truncation after the clamp
    };

    int lo = binIndex (std::pow (2.0, -0.5 * widthOct) * centreHz / binHz);
    int hi = binIndex (std::pow (2.0, 0.5 * widthOct) * centreHz / binHz);
    // A negative width turns the ends round.
    if (lo > hi)
        std::swap (lo, hi);

    double sum = 0.0;
    for (int k = lo; k <= hi; ++k)
        sum += std::pow (10.0, 0.1 * spectrumDb[(size_t) k]);

    // The small term keeps the logarithm finite when the power underflows to zero; the result then
    // bottoms out at -200 dB.
    return (float) (10.0 * std::log10 (sum / (double) (hi - lo + 1) + 1e-20));
}

float curveBandAverageDb (const std::vector<float>& freqs, const std::vector<float>& dB,
                          float centreHz, float halfWidthOct)
{
    if (freqs.empty() || freqs.size() != dB.size() || ! usable (centreHz) || ! usable (halfWidthOct))
        return 0.0f;

    const double lo = centreHz * std::pow (2.0, -(double) halfWidthOct);
    const double hi = centreHz * std::pow (2.0, (double) halfWidthOct);

    auto first = std::lower_bound (freqs.begin(), freqs.end(), lo,
                                   [] (float f, double value) { return (double) f < value; });
    double sum = 0.0;
    int count = 0;
    for (auto i = (size_t) (first - freqs.begin()); i < freqs.size() && (double) freqs[i] <= hi; ++i)
    {
        sum += std::pow (10.0, dB[i] / 10.0);
        ++count;
    }

    // A single point is no average, and a coarse curve may have none in the band, so interpolation
    // takes over.
    if (count >= 2)
        return (float) (10.0 * std::log10 (std::max (sum / count, 1e-30)));
    return curveValueAt (freqs, dB, centreHz);
}

TargetDeviation deviationFromTarget (const std::vector<float>& freqs, const std::vector<float>& dB,
                                     const std::vector<float>& targetFreqs, const std::vector<float>& targetDb,
                                     float fromHz, float toHz)
{
    if (freqs.size() < 4 || freqs.size() != dB.size())
        return {};

    const bool haveTarget = ! targetFreqs.empty() && targetFreqs.size() == targetDb.size();

    std::vector<float> deviations, midBand;
    for (double f : twentyFourthOctaveGrid (fromHz, toHz))
    {
        const float target = haveTarget ? curveValueAt (targetFreqs, targetDb, (float) f) : 0.0f;
        // A half width of 1/12 octave makes the averaging band 1/6 octave wide, so neighbouring
        // grid points overlap.
        const float d = curveBandAverageDb (freqs, dB, (float) f, 1.0f / 12.0f) - target;
        deviations.push_back (d);
        if (f >= 200.0 && f <= 4000.0)
            midBand.push_back (d);
    }

    if (deviations.empty())
        return {};

    TargetDeviation result;
    // The level comes from 200 Hz to 4 kHz where the range reaches it, otherwise from all points.
    // The RMS below still covers the whole range, so a bass error counts there without shifting
    // the offset.
    result.offsetDb = upperMedian (midBand.empty() ? deviations : midBand);

    double sum = 0.0;
    for (auto d : deviations)
        sum += (double) (d - result.offsetDb) * (double) (d - result.offsetDb);
    result.rmsDb = (float) std::sqrt (sum / (double) deviations.size());
    return result;
}

void removeArrivalPhase (std::vector<float>& phaseDeg, double sampleRate, double delayMs)
{
    const auto n = phaseDeg.size();
    if (n < 2 || ! usable (sampleRate) || sampleRate <= 0.0 || ! usable (delayMs))
        return;

    const double binHz = (sampleRate / 2.0) / (double) (n - 1);
    const double tau = delayMs / 1000.0;
    // A delay tau turns the phase by -360 * f * tau degrees, so the opposite is added: 1 ms at 250
    // Hz gives back 90 degrees.
    for (size_t i = 0; i < n; ++i)
        phaseDeg[i] = wrapDeg ((double) phaseDeg[i] + 360.0 * (double) i * binHz * tau);
}

void smoothPhase (std::vector<float>& phaseDeg, double sampleRate, float fraction,
                  const std::vector<float>* coherence)
{
    const auto n = phaseDeg.size();
    if (! usable (fraction) || fraction <= 0.0f || n < 4 || ! usable (sampleRate) || sampleRate <= 0.0)
        return;

    // Octaves from bin 1 to the last bin; divided by the fraction, this gives the number of
    // smoothing widths. 1025 bins span 10 octaves, so a fraction of 1 gives G = 10, a grid of 64
    // points and h = 3.
    const double logSpan = std::log2 ((double) (n - 1));
    const double G = logSpan / fraction;
    // A grid of more points than this would be finer than any spectrum we hold;
    // such a fraction is unusable rather than a reason to allocate gigabytes.
    constexpr double maxGrid = 1 << 22;
    if (! usable (G) || G > maxGrid)
        return;

    const int Mg = std::max (64, (int) G);
    const double last = (double) (n - 1);

    std::vector<std::complex<double>> grid ((size_t) Mg);
    for (int i = 0; i < Mg; ++i)
    {
        // Grid positions run geometrically from bin 1 to the last bin. Low bins are read several
        // times, while high bins between grid points are skipped.
        const double b = std::pow (last, (double) i / (double) (Mg - 1));
        const auto index = (size_t) std::clamp ((int) b, 0, (int) n - 1);
        double weight = 1.0;
        if (coherence != nullptr && index < coherence->size())
        {
            const double c = (*coherence)[index];
            weight = std::isfinite (c) ? std::clamp (c, 0.0, 1.0) : 0.0;
        }
        // Averaging unit vectors avoids the wrap: 179 and -179 degrees average to the 180 degree
        // direction, not to 0.
        const double phi = phaseDeg[index] * pi / 180.0;
        grid[(size_t) i] = weight * std::complex<double> (std::cos (phi), std::sin (phi));
    }

    // Running mean over i - h ... i + h, clipped at the grid ends.
    const int h = std::max (1, (int) (0.5 * Mg / G));
    // prefix[i] holds the sum of the first i grid values, so each window sum is one subtraction
    // whatever its width.
    std::vector<std::complex<double>> prefix ((size_t) Mg + 1);
    for (int i = 0; i < Mg; ++i)
        prefix[(size_t) i + 1] = prefix[(size_t) i] + grid[(size_t) i];

    std::vector<std::complex<double>> smoothed ((size_t) Mg);
    for (int i = 0; i < Mg; ++i)
    {
        const int a = std::max (0, i - h), b = std::min (Mg - 1, i + h);
        smoothed[(size_t) i] = (prefix[(size_t) b + 1] - prefix[(size_t) a]) / (double) (b - a + 1);
    }

    const double logLast = std::log (last);
    // Bin 0 has no logarithm and keeps its phase.
    for (size_t k = 1; k < n; ++k)
    {
        const double p = std::log ((double) k) / logLast * (Mg - 1);
        // Stopping at Mg - 2 keeps j + 1 inside the grid; the last bin then gets t near 1.
        const int j = std::clamp ((int) p, 0, Mg - 2);
        const double t = p - j;
        const auto v = smoothed[(size_t) j] + t * (smoothed[(size_t) j + 1] - smoothed[(size_t) j]);
        // A vector this short has no usable direction, as when the coherence is zero all around,
        // so the bin keeps its unsmoothed phase.
        if (std::abs (v.real()) < 1e-12 && std::abs (v.imag()) < 1e-12)
            continue;
        phaseDeg[k] = wrapDeg (std::atan2 (v.imag(), v.real()) * 180.0 / pi);
    }
}

std::vector<float> minimumPhase (const std::vector<float>& magnitudeDb)
{
    const auto n = magnitudeDb.size();
    if (n < 4)
        return {};

    float top = -std::numeric_limits<float>::infinity();
    bool anyFinite = false;
    for (auto v : magnitudeDb)
        if (std::isfinite (v))
        {
            top = anyFinite ? std::max (top, v) : v;
            anyFinite = true;
        }
    if (! anyFinite)
        return {};

    // Zero magnitude would be minus infinity in the logarithm. Non-finite levels and those more
    // than 320 dB below the peak are raised to this floor.
    const double floorDb = (double) top - 320.0;
    // n bins from 0 Hz to fs/2 are half of a transform of 2n - 2 points: 1025 bins belong to 2048.
    const int order = fftOrderFor (2 * n - 2);
    const size_t c = (size_t) 1 << order;
    const double toNeper = std::log (10.0) / 20.0;

    using Complex = juce::dsp::Complex<float>;
    std::vector<Complex> spectrum (c), cepstrum (c);
    for (size_t j = 0; j < c; ++j)
    {
        // Mirrors the levels about c / 2, since an even, real log spectrum has a real cepstrum.
        // Past the last bin its level is held.
        const size_t source = j <= c / 2 ? std::min (j, n - 1)
                                         : std::min (c - j, n - 1);
        const float dB = magnitudeDb[source];
        const double level = std::isfinite (dB) ? std::max ((double) dB, floorDb) : floorDb;
        spectrum[j] = Complex ((float) (toNeper * level), 0.0f);
    }

    Fft fft (order);
    fft.perform (spectrum.data(), cepstrum.data(), true); // scaled by 1/c

    // Fold the real cepstrum onto positive quefrencies: the causal counterpart.
    for (size_t j = 1; j < c / 2; ++j)
        cepstrum[j] *= 2.0f;
    // Entries 0 and c / 2 are their own mirror images, so they are neither doubled nor cleared.
    for (size_t j = c / 2 + 1; j < c; ++j)
        cepstrum[j] = Complex (0.0f, 0.0f);

    // Back in frequency, the real part is the log magnitude and the imaginary part the phase in
    // radians.
    fft.perform (cepstrum.data(), spectrum.data(), false);

    std::vector<float> phase (n);
    for (size_t k = 0; k < n; ++k)
        phase[k] = spectrum[k].imag();
    return phase;
}

PhaseAnalysis analysePhase (const std::vector<float>& magnitudeDb, const std::vector<float>& phaseDeg,
                            double sampleRate)
{
    const auto n = magnitudeDb.size();
    if (n < 8 || phaseDeg.size() != n || ! usable (sampleRate) || sampleRate <= 0.0)
        return {};

    const auto m = minimumPhase (magnitudeDb);
    if (m.empty())
        return {};

    PhaseAnalysis result;
    result.minimumPhaseDeg.resize (n);
    result.excessPhaseDeg.resize (n);
    result.excessGroupDelayMs.resize (n);

    for (size_t k = 0; k < n; ++k)
    {
        const double minDeg = (double) m[k] * 180.0 / pi;
        result.minimumPhaseDeg[k] = wrapDeg (minDeg);
        result.excessPhaseDeg[k] = wrapDeg ((double) phaseDeg[k] - minDeg);
    }

    std::vector<double> unwrapped (n);
    unwrapped[0] = result.excessPhaseDeg[0];
    for (size_t k = 1; k < n; ++k)
    {
        // Takes the shorter way round between neighbours: 170 to -170 is a step of +20, not -340.
        // This holds only while the true step stays below 180 degrees.
        double d = (double) result.excessPhaseDeg[k] - (double) result.excessPhaseDeg[k - 1];
        if (d > 180.0)
            d -= 360.0;
        else if (d < -180.0)
            d += 360.0;
        unwrapped[k] = unwrapped[k - 1] + d;
    }

    const double binHz = (sampleRate / 2.0) / (double) (n - 1);
    // The slope is taken across d bins on either side, which steadies it on fine spectra: 4096
    // bins give d = 8. At the ends the span becomes one-sided.
    const size_t d = n / 512 >= 2 ? n / 512 : 1;
    std::vector<float> midBand;
    for (size_t k = 0; k < n; ++k)
    {
        const size_t hi = std::min (k + d, n - 1);
        const size_t lo = k >= d ? k - d : 0;
        const double span = (double) (hi - lo) * binHz;
        // Delay is the negative phase slope: a fall of 36 degrees over 100 Hz is 0.1 turn / 100
        // Hz, or 1 ms.
        const double delay = span > 0.0 ? -(unwrapped[hi] - unwrapped[lo]) / 360.0 / span * 1000.0 : 0.0;
        result.excessGroupDelayMs[k] = (float) delay;

        const double f = (double) k * binHz;
        if (f >= 200.0 && f <= 5000.0)
            midBand.push_back ((float) delay);
    }

    // With no bin between 200 Hz and 5 kHz the median is 0, and the result still counts as valid.
    result.medianDelayMs = upperMedian (std::move (midBand));
    result.valid = true;
    return result;
}
