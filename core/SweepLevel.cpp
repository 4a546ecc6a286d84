#include "core/SweepLevel.h"

#include "core/ArrivalCheck.h"
#include "core/Fft.h"
#include "core/FftOrder.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr double beforeSeconds = 0.005;     // the window starts this long before the arrival's peak ...
constexpr double afterSeconds = 0.3;        // ... and ends this long after it
constexpr double flatShare = 0.7;           // ... flat over this share, then half a Hann window
constexpr double directSeconds = 0.02;      // the loudspeaker's direct sound: this long after the peak
constexpr double tookSoundDb = 0.1;         // a direct sound this much lower without the events lost the loudspeaker's sound
constexpr double spanSeconds = 1.5;         // each band's time line is read this far around the arrival
constexpr double blockSeconds = 0.001;      // ... in blocks this long
constexpr double halfBand = 1.0 / 6.0;      // third-octave bands, in octaves each side of the centre ...
constexpr double edgeOctaves = 1.0 / 12.0;  // ... with raised-cosine edges this wide each side of their nominal ends
constexpr double spreadPeriods = 3.0;       // a band spreads a sound over this many periods of its width
constexpr double soundSeconds = 0.06;       // the loudspeaker and its room fill this much of a band after the peak
constexpr double nearSeconds = 0.1;         // what lies on that is read from this much next to it ...
constexpr double guardSeconds = 0.02;       // ... before it, this far from it (a direct sound before a stronger reflection)
constexpr int furthestBands = 3;            // ... and from the bands up to this many thirds away
constexpr double frameSeconds = 0.01;       // the steady noise is the median of frames at least this long ...
constexpr double framePeriods = 4.0;        // ... and this many periods of the band's width
constexpr double overSteady = 3.0;          // only what stands over this many times the steady noise counts
constexpr double ignoredEdge = 0.02;        // the recording's first and last this long are no time line

/** One third-octave band of the response around the arrival, as energy per
    block. Indices are blocks from the start of the part read. */
struct Band
{
    double hz = 0.0, width = 0.0;
    std::vector<double> cumulative;   // energy of the blocks before each block
    long validFrom = 0, validTo = 0;  // blocks that hold the recording at this band's frequency
    long soundFrom = 0, soundTo = 0;  // the loudspeaker's own sound and its room (inclusive)
    double sweptAt = 0.0;             // blocks into the sweep where it plays hz
    long frame = 1;                   // blocks of a frame of the steady noise
    double steady = -1.0;             // energy per block of the steady noise (negative: no time line to read it from)
    bool inLevel = false;

    double sum (long a, long b) const { return cumulative[(std::size_t) b] - cumulative[(std::size_t) a]; }

    /** Energy per block over [a, b) within the valid blocks; negative when
        fewer than `least` blocks are left. */
    double rate (long a, long b, long least) const
    {
        a = std::max (a, validFrom);
        b = std::min (b, validTo);
        return b - a >= std::max (least, 1L) ? sum (a, b) / (double) (b - a) : -1.0;
    }
};

double median (std::vector<double> x)
{
    if (x.empty())
        return 0.0;
    const auto middle = x.begin() + (std::ptrdiff_t) (x.size() / 2);
    std::nth_element (x.begin(), middle, x.end());
    return *middle;
}

/** The window from 5 ms before the peak to `after` seconds after it. */
sweepLevel::Window windowOf (std::size_t responseLength, int peakIndex, double sampleRate, double after)
{
    sweepLevel::Window w;
    if (peakIndex < 0 || (std::size_t) peakIndex >= responseLength || ! (sampleRate > 0.0))
        return w;
    w.start = (std::size_t) std::max (0L, (long) peakIndex - (long) std::trunc (beforeSeconds * sampleRate));
    const auto end = std::min (responseLength, (std::size_t) peakIndex + (std::size_t) std::trunc (after * sampleRate));
    w.length = end - w.start;
    return w;
}

/** The mean level in dB of `h` over third-octave bands loHz ... hiHz within
    the window from 5 ms before its peak to `after` seconds after it. */
double windowLevelDb (const ImpulseResponse& h, int peakIndex, double sampleRate, double after, double loHz, double hiHz)
{
    const auto window = windowOf (h.samples.size(), peakIndex, sampleRate, after);
    if (window.length < 2)
        return 0.0;
    Fft fft (fftOrderFor (window.length));
    const auto size = (std::size_t) fft.getSize();
    std::vector<float> buffer (2 * size, 0.0f);
    for (std::size_t j = 0; j < window.length; ++j)
        buffer[j] = h.samples[window.start + j] * sweepLevel::windowWeight (j, window.length);
    fft.performRealOnlyForwardTransform (buffer.data(), true);
    const double binHz = sampleRate / (double) size;
    double sum = 0.0;
    int bands = 0;
    for (double f = loHz; f <= hiHz * std::pow (2.0, halfBand); f *= std::pow (2.0, 1.0 / 3.0))
    {
        const auto lo = std::max<std::size_t> (1, (std::size_t) std::ceil (f * std::pow (2.0, -halfBand) / binHz));
        const auto hi = std::min (size / 2, std::max (lo, (std::size_t) std::floor (f * std::pow (2.0, halfBand) / binHz)));
        double power = 0.0;
        for (std::size_t k = lo; k <= hi; ++k)
            power += (double) buffer[2 * k] * buffer[2 * k] + (double) buffer[2 * k + 1] * buffer[2 * k + 1];
        sum += 10.0 * std::log10 (power / (double) (hi - lo + 1) + 1e-30);
        ++bands;
    }
    return bands > 0 ? sum / bands : 0.0;
}
} // namespace

namespace sweepLevel
{
Window windowAt (std::size_t responseLength, int peakIndex, double sampleRate)
{
    return windowOf (responseLength, peakIndex, sampleRate, afterSeconds);
}

float windowWeight (std::size_t j, std::size_t length)
{
    const auto flat = (std::size_t) std::trunc (flatShare * (double) length);
    if (j <= flat)
        return 1.0f;
    return 0.5f * (1.0f + std::cos ((float) pi * (float) (j - flat) / (float) std::max<std::size_t> (length - flat, 1)));
}

double noiseRiseDb (const ImpulseResponse& h, int peakIndex, const ExpSweep& sweep, std::size_t recordedLength,
                    double loHz, double hiHz)
{
    const double fs = sweep.sampleRate;
    const auto n = (long) h.samples.size();
    if (! h.valid || peakIndex < 0 || peakIndex >= n || ! (fs > 0.0) || sweep.sweep.empty()
        || ! (sweep.startHz > 0.0 && sweep.endHz > sweep.startHz) || ! (loHz > 0.0 && hiHz >= loHz))
        return 0.0;

    // The part of the response read, in blocks.
    const long block = std::max (1L, std::lround (blockSeconds * fs));
    const long span = (long) (spanSeconds * fs) / block * block;
    const long from = std::max (0L, (long) peakIndex - span);
    const long count = (std::min (n, (long) peakIndex + span) - from) / block * block;
    const long blocks = count / block;
    if (blocks < 2)
        return 0.0;
    auto blockOf = [&] (double sample) { return (long) std::floor ((sample - (double) from) / (double) block); };

    Fft fft (fftOrderFor ((std::size_t) count));
    const auto size = (std::size_t) fft.getSize();
    Fft::Buffer spectrum (2 * size, 0.0f), work (2 * size, 0.0f);
    std::copy (h.samples.begin() + from, h.samples.begin() + from + count, spectrum.begin());
    fft.performRealOnlyForwardTransform (spectrum.data(), true);

    const auto window = windowAt ((std::size_t) n, peakIndex, fs);
    const long windowFrom = std::clamp (blockOf ((double) window.start), 0L, blocks);
    const long windowTo = std::clamp (blockOf ((double) (window.start + window.length)), windowFrom, blocks);
    // The window's weight (squared: it weighs energy) at each block's middle.
    std::vector<double> weight ((std::size_t) (windowTo - windowFrom));
    for (long k = windowFrom; k < windowTo; ++k)
    {
        const long j = from + k * block + block / 2 - (long) window.start;
        const double w = windowWeight ((std::size_t) std::clamp (j, 0L, (long) window.length - 1), window.length);
        weight[(std::size_t) (k - windowFrom)] = w * w;
    }

    // Samples into the sweep where it plays a frequency; the recording
    // sample r, heard at that frequency, lies at response index
    // r - that + (sweep length - 1).
    const double perLog = (double) sweep.sweep.size() / std::log (sweep.endHz / sweep.startHz);
    auto sweptAt = [&] (double hz) { return perLog * std::log (std::max (hz, sweep.startHz) / sweep.startHz); };
    const double last = (double) sweep.sweep.size() - 1.0;
    const double edge = ignoredEdge * fs;

    const long near = std::lround (nearSeconds * fs / (double) block);
    const long guard = std::lround (guardSeconds * fs / (double) block);
    std::vector<Band> bands;
    const double third = std::pow (2.0, 1.0 / 3.0);
    for (double hz = loHz / (third * third * third); hz <= hiHz * std::pow (2.0, halfBand) * third * third * third; hz *= third)
    {
        if (hz * std::pow (2.0, halfBand + edgeOctaves) >= 0.5 * fs || hz * std::pow (2.0, -halfBand) < sweep.startHz)
            continue;
        Band b;
        b.hz = hz;
        b.width = hz * (std::pow (2.0, halfBand) - std::pow (2.0, -halfBand));
        b.inLevel = hz >= loHz * 0.999 && hz <= hiHz * std::pow (2.0, halfBand);

        // The band, zero-phase with raised-cosine edges.
        std::fill (work.begin(), work.end(), 0.0f);
        const double binHz = fs / (double) size;
        const auto lo = (std::size_t) std::ceil (hz * std::pow (2.0, -halfBand - edgeOctaves) / binHz);
        const auto hi = std::min (size / 2, (std::size_t) std::floor (hz * std::pow (2.0, halfBand + edgeOctaves) / binHz));
        for (std::size_t k = std::max<std::size_t> (lo, 1); k <= hi; ++k)
        {
            const double octaves = std::abs (std::log2 ((double) k * binHz / hz));
            const double g = octaves <= halfBand - edgeOctaves ? 1.0
                                                               : 0.5 * (1.0 + std::cos (pi * (octaves - (halfBand - edgeOctaves)) / (2.0 * edgeOctaves)));
            work[2 * k] = (float) (g * spectrum[2 * k]);
            work[2 * k + 1] = (float) (g * spectrum[2 * k + 1]);
        }
        fft.performRealOnlyInverseTransform (work.data());
        b.cumulative.assign ((std::size_t) blocks + 1, 0.0);
        for (long k = 0; k < blocks; ++k)
        {
            double e = 0.0;
            for (long i = k * block; i < (k + 1) * block; ++i)
                e += (double) work[(std::size_t) i] * work[(std::size_t) i];
            b.cumulative[(std::size_t) k + 1] = b.cumulative[(std::size_t) k] + e;
        }

        // Where the recording lies at this band's edges.
        const double lowEdge = sweptAt (hz * std::pow (2.0, -halfBand)), highEdge = sweptAt (hz * std::pow (2.0, halfBand));
        b.validFrom = std::clamp (blockOf (last - lowEdge + edge) + 1, 0L, blocks);
        b.validTo = std::clamp (blockOf (last - highEdge + (double) recordedLength - edge), 0L, blocks);
        b.sweptAt = sweptAt (hz) / (double) block;
        const double spread = spreadPeriods / b.width * fs;
        b.soundFrom = blockOf ((double) peakIndex - beforeSeconds * fs - spread);
        b.soundTo = blockOf ((double) peakIndex + soundSeconds * fs + spread);

        // The steady noise: frames of the time line away from the window.
        b.frame = std::max (1L, std::lround (std::max (frameSeconds, framePeriods / b.width) * fs / (double) block));
        std::vector<double> frames;
        for (long a = b.validFrom; a + b.frame <= b.validTo; a += b.frame)
            if (a + b.frame <= b.soundFrom - near || a >= windowTo + near)
                frames.push_back (b.sum (a, a + b.frame) / (double) b.frame);
        if (! frames.empty())
            b.steady = median (std::move (frames));
        bands.push_back (std::move (b));
    }

    double sum = 0.0;
    int counted = 0;
    for (std::size_t bi = 0; bi < bands.size(); ++bi)
    {
        const auto& b = bands[bi];
        if (! b.inLevel)
            continue;
        ++counted;
        if (b.steady < 0.0)
            continue;
        const double over = overSteady * b.steady;

        // The window's energy, what lies on the loudspeaker's sound, and
        // what stands out over the steady noise elsewhere in it.
        double total = 0.0, onSound = 0.0, outside = 0.0, all = 0.0;
        for (long k = windowFrom; k < windowTo; ++k)
        {
            const double w = weight[(std::size_t) (k - windowFrom)];
            total += w * b.sum (k, k + 1);
            all += w;
            if (k >= b.soundFrom && k <= b.soundTo)
                onSound += w;
        }
        for (long a = windowFrom; a < windowTo; a += b.frame)
        {
            const long e = std::min (a + b.frame, windowTo);
            if (e > b.soundFrom && a <= b.soundTo)
                continue;
            double w = 0.0;
            for (long k = a; k < e; ++k)
                w += weight[(std::size_t) (k - windowFrom)];
            outside += std::max (0.0, b.sum (a, e) / (double) (e - a) - over) * w;
        }

        // On the sound: the band next to it, and the same moments in the
        // bands around it.
        double rate = 0.0;
        auto take = [&] (double r) { rate = std::max (rate, r - over); };
        if (const double r = b.rate (b.soundTo + 1, b.soundTo + 1 + near, near / 4); r >= 0.0)
            take (r);
        if (const double r = b.rate (b.soundFrom - guard - near, b.soundFrom - guard, near / 4); r >= 0.0)
            take (r);
        for (int k = 1; k <= furthestBands; ++k)
        {
            double found[2] = { -1.0, -1.0 };
            for (int side = 0; side < 2; ++side)
            {
                const long j = (long) bi + (side == 0 ? -k : k);
                if (j < 0 || j >= (long) bands.size())
                    continue;
                const auto& o = bands[(std::size_t) j];
                if (o.steady < 0.0)
                    continue;
                const long shift = std::lround (b.sweptAt - o.sweptAt);
                const long a = b.soundFrom + shift, e = b.soundTo + 1 + shift;
                if (e > o.soundFrom && a <= o.soundTo)
                    continue;   // on that band's own sound
                if (const double r = o.rate (a, e, near / 4); r >= 0.0)
                    found[side] = std::max (0.0, r - overSteady * o.steady);
            }
            if (found[0] >= 0.0 && found[1] >= 0.0)
                rate = std::max (rate, std::sqrt (found[0] * found[1]));
        }

        const double excess = outside + rate * onSound;
        if (total > 0.0)
            sum += 10.0 * std::log10 (total / std::max ({ total - excess, b.steady * all, 1e-3 * total }));
    }
    return counted > 0 ? sum / counted : 0.0;
}

Reading readFromSweepStart (const std::vector<float>& recording, sweepEvents::Measured measured, const ExpSweep& sweep,
                            double loHz, double hiHz)
{
    Reading r;
    const int peak = measured.arrival.peakIndex;
    r.h = std::move (measured.h);
    if (! r.h.valid || peak < 0 || (std::size_t) peak >= r.h.samples.size())
        return r;
    if (measured.taken > 0)
    {
        auto asRecorded = recording;
        takeOutSteadyLines (asRecorded, sweep.sampleRate);
        auto h = deconvolveSweep (asRecorded, sweep);
        if (h.valid && h.samples.size() > (std::size_t) peak
            && windowLevelDb (h, peak, sweep.sampleRate, directSeconds, loHz, hiHz)
                   - windowLevelDb (r.h, peak, sweep.sampleRate, directSeconds, loHz, hiHz)
               > tookSoundDb)
            r.h = std::move (h);
    }
    r.riseDb = noiseRiseDb (r.h, peak, sweep, recording.size(), loHz, hiHz);
    r.disturbed = r.riseDb > mostRiseDb;
    return r;
}
} // namespace sweepLevel
