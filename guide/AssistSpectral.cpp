/*
 * Resamples a channel's magnitude to points evenly spaced in log frequency and measures how its
 * shape departs from an expected curve. A grid from octaveGrid goes into targetDeviation, which
 * smooths it, subtracts the expected levels and removes the median; the resulting deviations can
 * go to findRegions with the same grid, since both share their indices. Averages are formed in
 * power, with power() before a sum and toDb() after it. The spacing of 48 points per octave is
 * built into the grid, the smoothing and the region widths, so it has to change in all three
 * together.
 */
#include "guide/AssistSpectral.h"

#include "core/CurveTools.h"
#include "guide/Assist.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Assist
{
namespace
{
constexpr double ln10Over10 = 0.23025850929940458; // 10^(x/10) = exp(x · ln 10 / 10)

double power (double db) { return std::exp (db * ln10Over10); }
// The tiny addend keeps the logarithm finite: zero power gives −300 dB. Averaging 0 dB and −20 dB
// as power gives 0.505, or about −3 dB, where averaging the dB values would give −10.
double toDb (double meanPower) { return 10.0 * std::log10 (meanPower + 1e-30); }

bool usableSampleRate (double sampleRate)
{
    return std::isfinite (sampleRate) && sampleRate >= 1000.0 && sampleRate <= 1.0e6;
}

// A bin index from a real one, clamped before the conversion.
int binIndex (double x, int last)
{
    // std::clamp passes a NaN through, and converting that to int is undefined.
    if (std::isnan (x))
        return 1;
    return (int) std::clamp (x, -1.0, (double) last + 1.0);
}
} // namespace

Grid octaveGrid (const ChannelMeasurement& m, double lo, double hi)
{
    return octaveGrid (m.magDb, m.sampleRate, lo, hi);
}

Grid octaveGrid (const std::vector<float>& magDb, double sampleRate, double lo, double hi)
{
    Grid grid;
    const auto n = magDb.size();
    // An infinite hi is accepted, because the top is capped by the sample rate further down.
    if (n < 64 || ! usableSampleRate (sampleRate) || ! std::isfinite (lo) || ! (lo > 0.0) || std::isnan (hi))
        return grid;

    // Two below the int maximum leaves room for the last + 1 that binIndex forms and for the loop
    // counter's final increment.
    const int last = (int) std::min<size_t> (n - 1, (size_t) std::numeric_limits<int>::max() - 2);
    // Bins 0 to last span 0 Hz to half the sample rate: 4097 values at 48 kHz lie 5.859 Hz apart.
    const double delta = 0.5 * sampleRate / (double) std::max (last, 1);
    const double top = std::min (0.45 * sampleRate, hi);
    if (top < lo)
        return grid;

    const double halfStep = std::pow (2.0, 1.0 / 96.0);
    const double step = std::pow (2.0, 1.0 / 48.0);
    // Affects the reservation alone, capped at a million; the loop below decides the real number
    // of points.
    const auto points = (size_t) std::clamp (48.0 * std::log2 (top / lo) + 2.0, 1.0, 1.0e6);
    grid.freqs.reserve (points);
    grid.levels.reserve (points);

    for (double f = lo; f <= top; f *= step)
    {
        // Rounding outwards widens the window to whole bins, which matters at low frequencies
        // where bins are sparse. At 100 Hz with 5.859 Hz bins, 16.94 and 17.19 become bins 16 to
        // 18.
        int a = binIndex (std::floor (f / halfStep / delta), last);
        int b = binIndex (std::ceil (f * halfStep / delta), last);
        // Bin 0, the 0 Hz value, is kept out, and b never falls below a, so the divisor is at
        // least 1.
        a = a < 1 ? 1 : std::min (a, last);
        b = b < a ? a : std::min (b, last);

        double sum = 0.0;
        for (int k = a; k <= b; ++k)
            sum += power ((double) magDb[(size_t) k]);

        grid.freqs.push_back (f);
        grid.levels.push_back (toDb (sum / (double) (b - a + 1)));
    }
    return grid;
}

std::vector<double> smoothOctave (const std::vector<double>& levels, double widthOct)
{
    const auto n = levels.size();
    std::vector<double> out (n);
    if (n == 0)
        return out;

    // A third of an octave gives 8 points to either side, 17 in full. A width that is not finite
    // gives 0 and thus no averaging; the cap at n keeps i + half in range.
    const double halfPoints = std::isfinite (widthOct) ? std::round (widthOct * 48.0 * 0.5) : 0.0;
    const auto half = (size_t) std::clamp (halfPoints, 0.0, (double) n);

    std::vector<double> powers (n);
    for (size_t i = 0; i < n; ++i)
        powers[i] = power (levels[i]);

    for (size_t i = 0; i < n; ++i)
    {
        // Compared before subtracting, since the unsigned difference would wrap near the start.
        const size_t from = i > half ? i - half : 0;
        const size_t to = std::min (n - 1, i + half);
        double sum = 0.0;
        for (size_t k = from; k <= to; ++k)
            sum += powers[k];
        out[i] = toDb (sum / (double) (to - from + 1));
    }
    return out;
}

std::vector<Region> findRegions (const Grid& grid, const std::vector<double>& dev, double lo, double hi,
                                 double thresholdDb, int sign)
{
    std::vector<Region> regions;
    const size_t n = std::min ({ grid.freqs.size(), grid.levels.size(), dev.size() });
    // Folds dips onto peaks so that one comparison serves both; a sign of 0 counts as +1.
    const double s = sign < 0 ? -1.0 : 1.0;

    size_t i = 0;
    while (i < n)
    {
        const double f = grid.freqs[i];
        // The negated condition also skips NaN deviations, which likewise end a run in the inner
        // loop.
        if (! (f >= lo && f <= hi && s * dev[i] > thresholdDb))
        {
            ++i;
            continue;
        }

        // The inner loop passes at least once, as point i has just met the same conditions, so j
        // ends above i and the outer loop advances. It need not test lo again because frequencies
        // ascend.
        size_t extreme = i, j = i;
        while (j < n && grid.freqs[j] <= hi && s * dev[j] > thresholdDb)
        {
            if (s * dev[j] > s * dev[extreme])
                extreme = j;
            ++j;
        }

        regions.push_back ({ grid.freqs[extreme], dev[extreme], (double) (j - i) / 48.0 });
        i = j;
    }
    return regions;
}

// Corners of 80 and 2500 Hz give 112 to about 1786 Hz. Close corners can cross over: 100 and 150
// give 140 to 107, a band no point lies in, so targetDeviation then returns nothing.
std::pair<double, double> usableBand (const ChannelTarget::Band& band)
{
    const double lo = band.hpfHz > 0.0f ? (double) band.hpfHz * 1.4 : 40.0;
    const double hi = band.lpfHz > 0.0f ? (double) band.lpfHz / 1.4 : 12000.0;
    return { lo, hi };
}

double qFromOctaves (double widthOct)
{
    // Replaced before std::max, which would hand a NaN first argument back.
    if (std::isnan (widthOct))
        widthOct = 0.1;
    const double w = std::max (widthOct, 0.1);
    const double r = std::pow (2.0, w);
    if (! std::isfinite (r))
        return 0.5;
    // One octave gives √2 / 1 = 1.41. At 0.1 octave the formula gives about 14 and is held to 4;
    // at three octaves it gives 0.40 and is raised to 0.5.
    return std::clamp (std::sqrt (r) / (r - 1.0), 0.5, 4.0);
}

// Expects ascending frequencies; if the two vectors differ in length, the surplus of the longer is
// ignored.
double targetAt (const std::vector<float>& freqs, const std::vector<float>& levels, double f)
{
    const size_t n = std::min (freqs.size(), levels.size());
    if (n == 0)
        return 0.0;
    if (f <= (double) freqs[0])
        return (double) levels[0];
    if (f >= (double) freqs[n - 1])
        return (double) levels[n - 1];

    // The first breakpoint above f, compared in single precision.
    const auto fs = (float) f;
    size_t k = 1;
    while (k < n && ! (freqs[k] > fs))
        ++k;
    // Reached when f lies just under the last breakpoint as a double but rounds up to it as a
    // float.
    if (k >= n)
        return (double) levels[n - 1];

    const double x0 = std::log ((double) freqs[k - 1]), x1 = std::log ((double) freqs[k]);
    // With 100 Hz at 0 dB and 1000 Hz at −10 dB, 316.2 Hz lies halfway in log frequency and gives
    // −5 dB.
    const double t = (std::log (f) - x0) / std::max (x1 - x0, 1e-12);
    return (double) levels[k - 1] + t * ((double) levels[k] - (double) levels[k - 1]);
}

std::optional<Deviation> targetDeviation (const AutoFlow::Context& context, const ChannelMeasurement& m,
                                          const Grid& grid)
{
    const auto band = channelBand (context, m);

    std::vector<float> expectedHz, expectedDb;
    ChannelTarget::estimateChannelResponse (context.targetFreqs, context.targetDb, band, { 0.0f, 0.0f },
                                            m.sampleRate, expectedHz, expectedDb);

    const auto smoothed = smoothOctave (grid.levels, 1.0 / 3.0);
    const auto [lo, hi] = usableBand (band);

    const size_t n = std::min (grid.freqs.size(), smoothed.size());
    Deviation result;
    result.lo = lo;
    result.hi = hi;
    // Deviations cover the whole grid, so indices match it; the band limits just which of them
    // enter the median.
    result.devDb.resize (n);

    std::vector<double> inBand;
    for (size_t i = 0; i < n; ++i)
    {
        const double f = grid.freqs[i];
        result.devDb[i] = smoothed[i] - targetAt (expectedHz, expectedDb, f);
        if (f >= lo && f <= hi && std::isfinite (result.devDb[i]))
            inBand.push_back (result.devDb[i]);
    }

    if (inBand.size() < 10)
        return std::nullopt;

    // A constant level offset between measurement and target plays no part.
    const double median = upperMedian (std::move (inBand));
    // If the channel sits 6 dB above the target throughout and 10 dB at a bump, the median 6
    // leaves 0 and a bump of 4.
    for (auto& d : result.devDb)
        d -= median;
    return result;
}
} // namespace Assist
