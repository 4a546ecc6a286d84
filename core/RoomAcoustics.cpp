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
    // The curve must pass through both ends of the range. One that leaps
    // past an end (a lone impulse carries most of the energy, and what
    // follows is a floor) never decays through that level: a floor 25 dB
    // below an impulse, shaped by the analyser's frame window, read T20 of
    // 1.2 s.
    if (edcDb[(size_t) i0] < startDb - maximumLeapDb || edcDb[(size_t) i1] < endDb - maximumLeapDb)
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
    if (startDb - endDb >= 20.0f)
    {
        fit.valid = fit.r2 >= minimumDecayR2;
        return fit;
    }

    // A shorter range (EDT) is held to no line: a strong direct sound bends
    // it. It must be the start of a decay that goes on: the curve falls
    // continuingDecayDb further before its line has fallen twice as far. A
    // direct sound that carries most of the energy, followed by a floor,
    // leaps across most of the range and creeps over its end: the line
    // through that is no decay (EDT of 0.1 to 9 s on a plain path in noise).
    const double limitMs = (endDb - 2.0 * continuingDecayDb - intercept) / slope;
    const double limit = std::min ((double) count - 1.0, std::floor (limitMs * sampleRate / 1000.0));
    bool goesOn = false;
    for (int k = i1; k <= (int) limit && ! goesOn; ++k)
        goesOn = edcDb[(size_t) k] <= endDb - continuingDecayDb;
    fit.valid = goesOn;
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

namespace
{
/** Mean energy per sample of consecutive intervals of w samples (the last
    partial interval dropped), in dB relative to ref, and each interval's
    middle as a sample position. */
struct Intervals
{
    std::vector<double> db, middle;
};

Intervals intervalLevels (const std::vector<double>& e, int w, double ref)
{
    Intervals out;
    const int count = (int) e.size() / w;
    out.db.reserve ((size_t) count);
    out.middle.reserve ((size_t) count);
    for (int i = 0; i < count; ++i)
    {
        double sum = 0.0;
        for (int k = i * w; k < (i + 1) * w; ++k)
            sum += e[(size_t) k];
        out.db.push_back (10.0 * std::log10 (std::max (sum / w, 1e-300) / ref));
        out.middle.push_back (i * w + 0.5 * (w - 1));
    }
    return out;
}

double meanEnergy (const std::vector<double>& e, int from, int to)
{
    from = std::clamp (from, 0, (int) e.size());
    to = std::clamp (to, from, (int) e.size());
    double sum = 0.0;
    for (int k = from; k < to; ++k)
        sum += e[(size_t) k];
    return to > from ? sum / (to - from) : 0.0;
}

/** Line level = a + b · sample through intervals [i0, i1); false for fewer
    than two intervals or a line that does not fall. */
bool fitFalling (const Intervals& v, int i0, int i1, double& a, double& b)
{
    const int m = i1 - i0;
    if (m < 2)
        return false;
    double st = 0.0, sy = 0.0, stt = 0.0, sty = 0.0;
    for (int i = i0; i < i1; ++i)
    {
        const double t = v.middle[(size_t) i], y = v.db[(size_t) i];
        st += t;
        sy += y;
        stt += t * t;
        sty += t * y;
    }
    const double den = m * stt - st * st;
    if (! (std::abs (den) > 0.0))
        return false;
    const double slope = (m * sty - sy * st) / den;
    if (! (slope < 0.0) || ! std::isfinite (slope))
        return false;
    b = slope;
    a = (sy - slope * st) / m;
    return true;
}

int firstAtOrBelow (const Intervals& v, int from, double level)
{
    for (int i = std::max (0, from); i < (int) v.db.size(); ++i)
        if (v.db[(size_t) i] <= level)
            return i;
    return (int) v.db.size();
}
} // namespace

DecayNoise decayNoise (const float* ir, int n, double sampleRate)
{
    DecayNoise result;
    result.endIndex = std::max (0, n);
    if (ir == nullptr || n <= 0 || ! usableRate (sampleRate))
        return result;

    const int block = std::max (1, (int) std::round (0.01 * sampleRate));
    const int tail = std::max (n / 10, block);
    if (n < 2 * tail)
        return result;

    std::vector<double> e ((size_t) n);
    double strongest = 0.0;
    for (int k = 0; k < n; ++k)
        e[(size_t) k] = (double) ir[k] * (double) ir[k];
    for (int start = 0; start + block <= n; start += block)
        strongest = std::max (strongest, meanEnergy (e, start, start + block));
    double noise = meanEnergy (e, n - tail, n);
    if (! std::isfinite (strongest) || ! std::isfinite (noise) || strongest < 1e-30)
        return result;

    auto levelOf = [strongest] (double energy) { return 10.0 * std::log10 (std::max (energy, 1e-300) / strongest); };
    double noiseDb = levelOf (noise);
    result.noiseDb = (float) noiseDb;
    // Less than 10 dB of decay above the noise: nothing to measure, and no
    // fit can end 10 dB above it.
    if (noiseDb > -10.0)
        return result;

    // First estimate: 10 ms intervals, a line from the strongest one down to
    // 5 dB above the noise.
    const auto coarse = intervalLevels (e, block, strongest);
    const int top = (int) (std::max_element (coarse.db.begin(), coarse.db.end()) - coarse.db.begin());
    const int reach = firstAtOrBelow (coarse, top + 1, noiseDb + 5.0);
    double a = 0.0, b = 0.0;
    if (reach - top < 2)
    {
        // The response falls into the noise within one interval (a lone
        // spike on a floor): the decay ends there and has no late part.
        result.endIndex = std::min (n, reach * block);
        return result;
    }
    if (! fitFalling (coarse, top, reach, a, b))
        return result;
    double cross = (noiseDb - a) / b;

    for (int round = 0; round < 5; ++round)
    {
        // Five intervals per 10 dB of decay; the noise from 10 dB of decay
        // past the crossing (at least the last tenth of the response).
        const double tenDb = -10.0 / b;
        const int w = (int) std::clamp (std::round (tenDb / 5.0), 8.0, (double) std::max (8, n / 10));
        const double noiseFrom = std::min (cross + tenDb, (double) (n - tail));
        noise = meanEnergy (e, (int) std::max (0.0, noiseFrom), n);
        noiseDb = levelOf (noise);
        if (noiseDb > -10.0)
            break;

        // The late decay between 30 and 10 dB above the noise.
        const auto fine = intervalLevels (e, w, strongest);
        if (fine.db.empty())
            break;
        const int peak = (int) (std::max_element (fine.db.begin(), fine.db.end()) - fine.db.begin());
        const int i0 = firstAtOrBelow (fine, peak, noiseDb + 30.0);
        const int i1 = firstAtOrBelow (fine, i0, noiseDb + 10.0);
        double a2 = 0.0, b2 = 0.0;
        if (! fitFalling (fine, i0, i1, a2, b2))
            break;
        a = a2;
        b = b2;
        const double next = (noiseDb - a) / b;
        const bool settled = std::abs (next - cross) < w;
        cross = next;
        if (settled)
            break;
    }

    result.noiseDb = (float) noiseDb;
    result.endIndex = (int) std::clamp (std::round (cross), 1.0, (double) n);
    // Energy of the late decay's line beyond the crossing: level a + b t dB
    // relative to the strongest interval, so energy strongest · 10^((a + b t) / 10).
    const double perSample = -b * std::log (10.0) / 10.0;
    const double tailEnergy = strongest * std::pow (10.0, (a + b * result.endIndex) / 10.0) / perSample;
    result.tailEnergy = std::isfinite (tailEnergy) && tailEnergy > 0.0 ? tailEnergy : 0.0;
    return result;
}

std::vector<float> truncatedDecay (const float* ir, int n, const DecayNoise& noise)
{
    const int end = std::clamp (noise.endIndex, 0, std::max (0, n));
    if (ir == nullptr || end <= 0)
        return {};

    std::vector<double> cumulative ((size_t) end);
    double total = std::isfinite (noise.tailEnergy) ? std::max (0.0, noise.tailEnergy) : 0.0;
    for (int k = end - 1; k >= 0; --k)
    {
        total += (double) ir[k] * (double) ir[k];
        cumulative[(size_t) k] = total;
    }

    std::vector<float> out ((size_t) end, 0.0f);
    if (! std::isfinite (total) || total < 1e-30)
        return out;
    for (size_t j = 0; j < (size_t) end; ++j)
        out[j] = (float) (10.0 * std::log10 (cumulative[j] / total + 1e-30));
    return out;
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

        // The band's decay and noise within the usable part of the response.
        const int usable = std::clamp (maxIndex, 0, n);
        const auto noise = decayNoise (filtered.data(), usable, sampleRate);
        const auto edc = truncatedDecay (filtered.data(), usable, noise);
        const auto t20 = decayTime (edc, sampleRate, -5.0f, -25.0f, maxIndex, noise.noiseDb);
        const auto t30 = decayTime (edc, sampleRate, -5.0f, -35.0f, maxIndex, noise.noiseDb);
        // A decay no longer than the filter's own ring-down is the filter's:
        // a response without reverberation read 114 ms at 63 Hz and 61 ms at
        // 125 Hz.
        bands.push_back ({ centre, t20.timeMs, t30.timeMs, t20.valid && isBandDecayFigure (centre, t20.timeMs),
                           t30.valid && isBandDecayFigure (centre, t30.timeMs) });
    }
    return bands;
}

float shortestBandDecayMs (float centreHz)
{
    const double width = OctaveBandFilter::bandwidth (centreHz);
    return width > 0.0 && std::isfinite (width) ? (float) std::min (16000.0 / width, 1.0e30) : 0.0f;
}

bool isBandDecayFigure (float centreHz, float decayMs)
{
    const float shortest = shortestBandDecayMs (centreHz);
    return shortest > 0.0f && std::isfinite (decayMs) && decayMs >= shortest;
}
