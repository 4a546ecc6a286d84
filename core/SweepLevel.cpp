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
constexpr long leastShareOfNear = 4;        // a reading next to the sound needs a quarter of its blocks in the recording
constexpr double levelBandTolerance = 0.999; // the lowest band of the level is loHz itself, rounding of the thirds aside
constexpr double leastEnergyShare = 1e-3;   // a band's energy without what came and went: at least this share of it (30 dB)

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

// noiseRiseDb in steps: the part of the response read, in blocks
// (readPart); the level window's blocks and weights there (windowBlocks);
// each third-octave band's time line with the blocks that hold the
// recording, the loudspeaker's own sound and the steady noise (timeLines);
// and each band's rise: what stands over its steady noise in the window
// away from the sound (excessBesideSound) and on it (excessRateOnSound),
// over the level the band would have without it (bandRiseDb).

/** The part of a response read around its arrival: whole blocks of about
    blockSeconds, at most spanSeconds to either side of the peak. */
struct ReadPart
{
    long block = 1;     // samples per block
    long from = 0;      // first sample read
    long count = 0;     // samples read (whole blocks)
    long blocks = 0;

    /** The block that a response index lies in. */
    long blockOf (double sample) const { return (long) std::floor ((sample - (double) from) / (double) block); }
};

ReadPart readPart (long n, int peakIndex, double fs)
{
    ReadPart r;
    r.block = std::max (1L, std::lround (blockSeconds * fs));
    const long span = (long) (spanSeconds * fs) / r.block * r.block;
    r.from = std::max (0L, (long) peakIndex - span);
    r.count = (std::min (n, (long) peakIndex + span) - r.from) / r.block * r.block;
    r.blocks = r.count / r.block;
    return r;
}

/** The level window's blocks [from, to) in the part read, with the
    window's weight squared (it weighs energy) at each block's middle. */
struct WindowBlocks
{
    long from = 0, to = 0;
    std::vector<double> weight;   // per block from `from`
};

WindowBlocks windowBlocks (const ReadPart& read, long n, int peakIndex, double fs)
{
    WindowBlocks w;
    const auto window = sweepLevel::windowAt ((std::size_t) n, peakIndex, fs);
    w.from = std::clamp (read.blockOf ((double) window.start), 0L, read.blocks);
    w.to = std::clamp (read.blockOf ((double) (window.start + window.length)), w.from, read.blocks);
    w.weight.resize ((std::size_t) (w.to - w.from));
    for (long k = w.from; k < w.to; ++k)
    {
        const long j = read.from + k * read.block + read.block / 2 - (long) window.start;
        const double g = sweepLevel::windowWeight ((std::size_t) std::clamp (j, 0L, (long) window.length - 1), window.length);
        w.weight[(std::size_t) (k - w.from)] = g * g;
    }
    return w;
}

/** Samples into the sweep where it plays a frequency; the recording sample
    r, heard at that frequency, lies at response index r - that + (sweep
    length - 1). */
struct SweptTime
{
    double perLog = 0.0;
    double startHz = 0.0;

    explicit SweptTime (const ExpSweep& sweep)
        : perLog ((double) sweep.sweep.size() / std::log (sweep.endHz / sweep.startHz)), startHz (sweep.startHz) {}

    double at (double hz) const { return perLog * std::log (std::max (hz, startHz) / startHz); }
};

/** A third-octave band's gain (zero-phase, raised-cosine edges) `octaves`
    from its centre. */
double bandGainAt (double octaves)
{
    return octaves <= halfBand - edgeOctaves ? 1.0
                                             : 0.5 * (1.0 + std::cos (pi * (octaves - (halfBand - edgeOctaves)) / (2.0 * edgeOctaves)));
}

/** The energy per block of the part read, filtered to the band at hz, as a
    running sum (Band::cumulative). `work` is scratch of the FFT's size. */
std::vector<double> bandEnergy (Fft& fft, const Fft::Buffer& spectrum, Fft::Buffer& work, double hz, double fs,
                                const ReadPart& read)
{
    const auto size = (std::size_t) fft.getSize();
    std::fill (work.begin(), work.end(), 0.0f);
    const double binHz = fs / (double) size;
    const auto lo = (std::size_t) std::ceil (hz * std::pow (2.0, -halfBand - edgeOctaves) / binHz);
    const auto hi = std::min (size / 2, (std::size_t) std::floor (hz * std::pow (2.0, halfBand + edgeOctaves) / binHz));
    for (std::size_t k = std::max<std::size_t> (lo, 1); k <= hi; ++k)
    {
        const double g = bandGainAt (std::abs (std::log2 ((double) k * binHz / hz)));
        work[2 * k] = (float) (g * spectrum[2 * k]);
        work[2 * k + 1] = (float) (g * spectrum[2 * k + 1]);
    }
    fft.performRealOnlyInverseTransform (work.data());
    std::vector<double> cumulative ((std::size_t) read.blocks + 1, 0.0);
    for (long k = 0; k < read.blocks; ++k)
    {
        double e = 0.0;
        for (long i = k * read.block; i < (k + 1) * read.block; ++i)
            e += (double) work[(std::size_t) i] * work[(std::size_t) i];
        cumulative[(std::size_t) k + 1] = cumulative[(std::size_t) k] + e;
    }
    return cumulative;
}

/** The band's steady noise: the median energy per block of the frames of
    its time line away from the loudspeaker's sound and the window, `near`
    blocks off both (negative when no frame is left). */
double steadyNoiseOf (const Band& b, const WindowBlocks& window, long near)
{
    std::vector<double> frames;
    for (long a = b.validFrom; a + b.frame <= b.validTo; a += b.frame)
        if (a + b.frame <= b.soundFrom - near || a >= window.to + near)
            frames.push_back (b.sum (a, a + b.frame) / (double) b.frame);
    return frames.empty() ? -1.0 : median (std::move (frames));
}

/** The third-octave time lines of the response around the arrival, from
    furthestBands thirds below loHz to as many above hiHz's band (the bands
    that excessRateOnSound reads beside each band of the level), within the
    sweep's range and under half the sample rate. */
std::vector<Band> timeLines (const ImpulseResponse& h, const ReadPart& read, const WindowBlocks& window, const ExpSweep& sweep,
                             std::size_t recordedLength, int peakIndex, double loHz, double hiHz, long near)
{
    const double fs = sweep.sampleRate;
    Fft fft (fftOrderFor ((std::size_t) read.count));
    const auto size = (std::size_t) fft.getSize();
    Fft::Buffer spectrum (2 * size, 0.0f), work (2 * size, 0.0f);
    std::copy (h.samples.begin() + read.from, h.samples.begin() + read.from + read.count, spectrum.begin());
    fft.performRealOnlyForwardTransform (spectrum.data(), true);

    const SweptTime swept (sweep);
    const double last = (double) sweep.sweep.size() - 1.0;
    const double edge = ignoredEdge * fs;

    std::vector<Band> bands;
    const double third = std::pow (2.0, 1.0 / 3.0);
    for (double hz = loHz / (third * third * third); hz <= hiHz * std::pow (2.0, halfBand) * third * third * third; hz *= third)
    {
        if (hz * std::pow (2.0, halfBand + edgeOctaves) >= 0.5 * fs || hz * std::pow (2.0, -halfBand) < sweep.startHz)
            continue;
        Band b;
        b.hz = hz;
        b.width = hz * (std::pow (2.0, halfBand) - std::pow (2.0, -halfBand));
        b.inLevel = hz >= loHz * levelBandTolerance && hz <= hiHz * std::pow (2.0, halfBand);
        b.cumulative = bandEnergy (fft, spectrum, work, hz, fs, read);

        // Where the recording lies at this band's edges, where the sweep
        // plays its centre, and where the loudspeaker's own sound lies.
        const double lowEdge = swept.at (hz * std::pow (2.0, -halfBand)), highEdge = swept.at (hz * std::pow (2.0, halfBand));
        b.validFrom = std::clamp (read.blockOf (last - lowEdge + edge) + 1, 0L, read.blocks);
        b.validTo = std::clamp (read.blockOf (last - highEdge + (double) recordedLength - edge), 0L, read.blocks);
        b.sweptAt = swept.at (hz) / (double) read.block;
        const double spread = spreadPeriods / b.width * fs;
        b.soundFrom = read.blockOf ((double) peakIndex - beforeSeconds * fs - spread);
        b.soundTo = read.blockOf ((double) peakIndex + soundSeconds * fs + spread);

        b.frame = std::max (1L, std::lround (std::max (frameSeconds, framePeriods / b.width) * fs / (double) read.block));
        b.steady = steadyNoiseOf (b, window, near);
        bands.push_back (std::move (b));
    }
    return bands;
}

/** What stands over `over` per block in the window away from the band's
    own sound, frame by frame, weighted by the window. */
double excessBesideSound (const Band& b, const WindowBlocks& window, double over)
{
    double outside = 0.0;
    for (long a = window.from; a < window.to; a += b.frame)
    {
        const long e = std::min (a + b.frame, window.to);
        if (e > b.soundFrom && a <= b.soundTo)
            continue;
        double w = 0.0;
        for (long k = a; k < e; ++k)
            w += window.weight[(std::size_t) (k - window.from)];
        outside += std::max (0.0, b.sum (a, e) / (double) (e - a) - over) * w;
    }
    return outside;
}

/** What stands over the steady noise on band bi's own sound, per block: the
    most of what the band holds right after the sound and just before it (a
    guard away), and of the geometric mean of what the bands k thirds below
    and k thirds above hold at the same moments of the recording (k up to
    furthestBands; a voice's slope over frequency cancels). A reading needs
    at least 1 / leastShareOfNear of its blocks within the recording. */
double excessRateOnSound (const std::vector<Band>& bands, std::size_t bi, long near, long guard)
{
    const auto& b = bands[bi];
    const double over = overSteady * b.steady;
    const long least = near / leastShareOfNear;
    double rate = 0.0;
    auto take = [&] (double r) { rate = std::max (rate, r - over); };
    if (const double r = b.rate (b.soundTo + 1, b.soundTo + 1 + near, least); r >= 0.0)
        take (r);
    if (const double r = b.rate (b.soundFrom - guard - near, b.soundFrom - guard, least); r >= 0.0)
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
            if (const double r = o.rate (a, e, least); r >= 0.0)
                found[side] = std::max (0.0, r - overSteady * o.steady);
        }
        if (found[0] >= 0.0 && found[1] >= 0.0)
            rate = std::max (rate, std::sqrt (found[0] * found[1]));
    }
    return rate;
}

/** Band bi's rise in dB: its energy in the window over that energy without
    what came and went there (excessBesideSound, and excessRateOnSound
    times the window's weight on the sound), the latter never under what
    the steady noise alone gives the window nor under leastEnergyShare of
    the energy. The band must have a steady noise. */
double bandRiseDb (const std::vector<Band>& bands, std::size_t bi, const WindowBlocks& window, long near, long guard)
{
    const auto& b = bands[bi];
    double total = 0.0, onSound = 0.0, all = 0.0;
    for (long k = window.from; k < window.to; ++k)
    {
        const double w = window.weight[(std::size_t) (k - window.from)];
        total += w * b.sum (k, k + 1);
        all += w;
        if (k >= b.soundFrom && k <= b.soundTo)
            onSound += w;
    }
    const double excess = excessBesideSound (b, window, overSteady * b.steady) + excessRateOnSound (bands, bi, near, guard) * onSound;
    return total > 0.0 ? 10.0 * std::log10 (total / std::max ({ total - excess, b.steady * all, leastEnergyShare * total })) : 0.0;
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

    const auto read = readPart (n, peakIndex, fs);
    if (read.blocks < 2)
        return 0.0;
    const auto window = windowBlocks (read, n, peakIndex, fs);
    const long near = std::lround (nearSeconds * fs / (double) read.block);
    const long guard = std::lround (guardSeconds * fs / (double) read.block);
    const auto bands = timeLines (h, read, window, sweep, recordedLength, peakIndex, loHz, hiHz, near);

    double sum = 0.0;
    int counted = 0;
    for (std::size_t bi = 0; bi < bands.size(); ++bi)
    {
        if (! bands[bi].inLevel)
            continue;
        ++counted;
        if (bands[bi].steady >= 0.0)
            sum += bandRiseDb (bands, bi, window, near, guard);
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
