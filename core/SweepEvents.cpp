#include "core/SweepEvents.h"

#include "core/Fft.h"
#include "core/FftOrder.h"
#include "core/LinearSolve.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <utility>

namespace
{
using sweepEvents::Stretch;

constexpr double pi = 3.14159265358979323846;
constexpr double frameSeconds = 0.002;       // the recording is judged in frames this long
constexpr double lowestAheadHz = 40.0;       // the lowest of the high-passes that hold what lies ahead of the sweep
constexpr double referenceSeconds = 0.2;     // ... weighed against their median over this much before a frame ...
constexpr double quietShare = 0.1;           // ... or, before the sweep, against this share of its frames instead
constexpr double risingHz = 100.0;           // where none lies ahead, what rises is read over this
constexpr double shareOfBefore = 0.1;        // an event's onset there holds this share of what the recording held before ...
constexpr double shareOfNow = 0.01;          // ... and of what it holds then (a sound's own start leaks less)
constexpr double nearSeconds = 0.01;         // "before" is this far ...
constexpr double farSeconds = 0.03;          // ... to this far before a frame
constexpr double quietestShare = 1e-3;       // what lies ahead is weighed against at least this share of the loudest frame
constexpr double eventRatio = 8.0;           // an event stands this far out ...
constexpr double widenRatio = 2.0;           // ... and lasts while it stays this far out
constexpr double floorRatio = 8.0;           // ... and stands this far over the floor
constexpr int bridgedFrames = 5;             // gaps this short join two stretches
constexpr double marginSeconds = 0.003;      // taken out beyond the stretch on each side
constexpr double longestSeconds = 0.4;       // a longer stretch is no short event (a truck, speech) and stays
constexpr double sideSeconds = 0.02;         // the recording on this much around an event ...
constexpr double silentOverFloor = 30.0;     // ... under this times the floor: the loudspeaker is silent there
constexpr double standsOverSides = 3.0;      // an event on the loudspeaker's sound stands this far over it on both sides
constexpr double drownsSides = 30.0;         // an event this far over what is left of the loudspeaker around it goes whole
constexpr double presentDb = -30.0;          // the loudspeaker sounds where its fit reaches this far under its loudest
constexpr double landsAfterSeconds = 0.15;   // where it is absent, what lands this far after the arrival stays
constexpr double gateRatio = 2.0;            // a band holds an event's ring while it stays this far over its level before
constexpr double ringSeconds = 0.4;          // ... at most this long after the event's start
constexpr double shortestFitSeconds = 0.004; // half the fit's span, at least (else a period of the sweep)
constexpr double rowsPerPeriod = 32.0;       // samples of a period the fit needs at least
constexpr double searchSeconds = 0.1;        // the delay is looked for this far after the sweep's start
constexpr double coveredShare = 0.7;         // an event covering more of the loudspeaker's sound refuses the arrival
constexpr double movedSeconds = 0.00025;     // ... and so does one whose taking out moves it further
constexpr double shakenSeconds = 0.0005;     // an arrival that sound of an event's size moves further does not hold
constexpr double leastShake = 0.3;           // ... that sound at least this share of the RMS over the event's stretch
constexpr int shakes = 2;                    // ... drawn this many times per event
constexpr double shakeEdgeSeconds = 0.001;   // ... with edges this long
constexpr std::size_t mostStretches = 2;     // a recording with more events is no single event (speech)
constexpr double judgedAwaySeconds = 0.001;  // events judged this far from the arrival they leave are judged again

/** The sweep's fundamental where the recording holds it: the sweep and its
    quadrature from recording sample `offset` on, 0 elsewhere. */
struct Fundamental
{
    const ExpSweep& sweep;
    std::vector<float> quadrature;
    std::size_t offset;

    Fundamental (const ExpSweep& s, std::size_t at) : sweep (s), quadrature (sweepQuadrature (s)), offset (at) {}

    float inPhaseAt (std::size_t i) const { return holds (i) ? sweep.sweep[i - offset] : 0.0f; }
    float quadratureAt (std::size_t i) const { return holds (i) ? quadrature[i - offset] : 0.0f; }

private:
    bool holds (std::size_t i) const { return i >= offset && i - offset < quadrature.size(); }
};

/** The frequency the sweep plays at recording sample i when it starts at
    `offset` (its start before, its end after it). */
double sweepHzAt (const ExpSweep& sweep, std::size_t offset, std::size_t i)
{
    const double share = i <= offset ? 0.0 : std::min (1.0, (double) (i - offset) / (double) sweep.sweep.size());
    return sweep.startHz * std::pow (sweep.endHz / sweep.startHz, share);
}

/** Per frame, the RMS of a local fit of the sweep's fundamental: the sweep
    and its quadrature with gains that may change linearly over the fit's
    span (a loudspeaker's level changes along the sweep), fitted over a span
    of a few of the sweep's periods around the frame. */
std::vector<double> fittedPerFrame (const std::vector<float>& x, const Fundamental& f, std::size_t frame)
{
    const auto& sweep = f.sweep;
    const auto offset = f.offset;
    const std::size_t n = x.size(), frames = n / frame;
    const double fs = sweep.sampleRate;
    std::vector<double> out (frames, 0.0);
    for (std::size_t k = 0; k < frames; ++k)
    {
        const std::size_t centre = k * frame + frame / 2;
        const auto half = (std::size_t) (std::max (shortestFitSeconds, 1.0 / sweepHzAt (sweep, offset, centre)) * fs);
        const std::size_t from = centre > half ? centre - half : 0, to = std::min (n, centre + half);
        const double span = (double) half + 1.0;
        auto row = [&] (std::size_t i) {
            const double u = ((double) i - (double) centre) / span;
            const double c = f.inPhaseAt (i), s = f.quadratureAt (i);
            return std::array<double, 4> { c, s, u * c, u * s };
        };
        std::vector<double> a (16, 0.0), b (4, 0.0), gains;
        // A span of a low frequency is fitted on every few samples: still
        // some 30 a period, a tenth of the work.
        const auto step = std::max<std::size_t> (1, (std::size_t) (fs / (sweepHzAt (sweep, offset, centre) * rowsPerPeriod)));
        for (std::size_t i = from; i < to; i += step)
        {
            const auto r = row (i);
            for (int p = 0; p < 4; ++p)
            {
                b[(std::size_t) p] += r[(std::size_t) p] * x[i];
                for (int q = 0; q < 4; ++q)
                    a[(std::size_t) (4 * p + q)] += r[(std::size_t) p] * r[(std::size_t) q];
            }
        }
        double largest = 0.0;
        for (int p = 0; p < 4; ++p)
            largest = std::max (largest, a[(std::size_t) (5 * p)]);
        const bool fitted = largest > 0.0 && solveByElimination (std::move (a), std::move (b), 1e-9 * largest, gains);
        double g = 0.0;
        for (std::size_t i = k * frame; fitted && i < (k + 1) * frame; ++i)
        {
            double m = 0.0;
            const auto r = row (i);
            for (int p = 0; p < 4; ++p)
                m += gains[(std::size_t) p] * r[(std::size_t) p];
            g += m * m;
        }
        out[k] = std::sqrt (g / (double) frame);
    }
    return out;
}


/** The RMS of x[from, to); 0 for an empty stretch. */
double rmsOf (const std::vector<float>& x, std::size_t from, std::size_t to)
{
    double e = 0.0;
    for (std::size_t i = from; i < to; ++i)
        e += (double) x[i] * x[i];
    return to > from ? std::sqrt (e / (double) (to - from)) : 0.0;
}

/** The value at the given share of x's sorted order (x by value). */
double shareOf (std::vector<double> x, double share)
{
    if (x.empty())
        return 0.0;
    const auto at = x.begin() + (std::ptrdiff_t) ((double) x.size() * share);
    std::nth_element (x.begin(), at, x.end());
    return *at;
}

/** The largest of levels over the frames nearSeconds to farSeconds before frame k. */
double levelBefore (const std::vector<double>& levels, std::size_t k, std::size_t near, std::size_t far)
{
    double before = 0.0;
    for (std::size_t q = k > far ? k - far : 0; q + near < k; ++q)
        before = std::max (before, levels[q]);
    return before;
}

/** An 8th-order Butterworth high-pass (four sections), run in double. */
class HighPass
{
public:
    HighPass (double hz, double fs)
    {
        const double q[] = { 0.50979558, 0.60134489, 0.89997622, 2.5629154 };
        for (std::size_t s = 0; s < sections.size(); ++s)
        {
            const double w = 2.0 * pi * hz / fs, alpha = std::sin (w) / (2.0 * q[s]), c = std::cos (w), a0 = 1.0 + alpha;
            auto& x = sections[s];
            x.b0 = (1.0 + c) / 2.0 / a0;
            x.b1 = -(1.0 + c) / a0;
            x.b2 = x.b0;
            x.a1 = -2.0 * c / a0;
            x.a2 = (1.0 - alpha) / a0;
        }
    }

    double run (double x)
    {
        for (auto& s : sections)
        {
            const double y = s.b0 * x + s.b1 * s.x1 + s.b2 * s.x2 - s.a1 * s.y1 - s.a2 * s.y2;
            s.x2 = s.x1, s.x1 = x, s.y2 = s.y1, s.y1 = y;
            x = y;
        }
        return x;
    }

private:
    struct Section
    {
        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0, x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
    };
    std::array<Section, 4> sections;
};

/** Per frame, how far what lies ahead of the sweep stands out (see
    findEvents): 0 where no high-pass an octave above the sweep lies under
    0.45 of the sample rate (the sweep's top octave and after it). */
struct Ahead
{
    std::vector<double> ratio;   // over the high-pass's median (its tenth-lowest share before the sweep)
    std::vector<char> onset;     // over shareOfBefore of what the recording held just before, and shareOfNow of it then
};

Ahead aheadPerFrame (const std::vector<float>& x, const ExpSweep& sweep, std::size_t sweepStart, std::size_t frame,
                     const std::vector<double>& levels)
{
    const double fs = sweep.sampleRate;
    const std::size_t frames = x.size() / frame;
    Ahead out;
    out.ratio.assign (frames, 0.0);
    out.onset.assign (frames, 0);
    // Each frame through the lowest high-pass at least an octave above the
    // sweep (from the sweep's start: a loudspeaker plays it later, lower).
    std::vector<int> band (frames, -1);
    for (std::size_t k = 0; k < frames; ++k)
    {
        const double hz = 2.0 * sweepHzAt (sweep, sweepStart, k * frame + frame);
        const int j = std::max (0, (int) std::ceil (std::log2 (hz / lowestAheadHz) - 1e-9));
        if (k * frame + frame < sweepStart + sweep.sweep.size() && lowestAheadHz * std::pow (2.0, j) <= 0.45 * fs)
            band[k] = j;
    }
    const auto reference = (std::size_t) (referenceSeconds * fs / (double) frame);
    const auto near = (std::size_t) (nearSeconds * fs / (double) frame), far = (std::size_t) (farSeconds * fs / (double) frame);
    // Digital silence has no median to stand over.
    const double quietest = quietestShare * (levels.empty() ? 0.0 : *std::max_element (levels.begin(), levels.end()));
    for (std::size_t k = 0; k < frames;)
    {
        if (band[k] < 0)
        {
            ++k;
            continue;
        }
        const int j = band[k];
        std::size_t end = k;
        while (end < frames && band[end] == j)
            ++end;
        // The high-pass over its frames and referenceSeconds before them
        // (where the sweep lay lower still), settled first.
        const std::size_t from = k > reference ? k - reference : 0;
        const double hz = lowestAheadHz * std::pow (2.0, j);
        HighPass highPass (hz, fs);
        const auto settle = (std::size_t) (std::max (0.005, 4.0 / hz) * fs);
        const std::size_t start = from * frame > settle ? from * frame - settle : 0;
        std::vector<double> ahead;
        ahead.reserve (end - from);
        double e = 0.0;
        for (std::size_t i = start; i < end * frame; ++i)
        {
            const double y = highPass.run (x[i]);
            if (i < from * frame)
                continue;
            e += y * y;
            if ((i + 1) % frame == 0)
            {
                ahead.push_back (std::sqrt (e / (double) frame));
                e = 0.0;
            }
        }
        // Over a period of the high-pass at least: a low one swings within
        // a period, and rumble through it with it.
        const auto period = std::max<std::size_t> (1, (std::size_t) std::lround (fs / hz / (double) frame));
        if (period > 1)
        {
            std::vector<double> smooth (ahead.size());
            for (std::size_t q = 0; q < ahead.size(); ++q)
            {
                const std::size_t a = q >= period / 2 ? q - period / 2 : 0, b = std::min (ahead.size(), a + period);
                double e = 0.0;
                for (std::size_t p = a; p < b; ++p)
                    e += ahead[p] * ahead[p];
                smooth[q] = std::sqrt (e / (double) (b - a));
            }
            ahead.swap (smooth);
        }
        // Before the sweep starts nothing is the loudspeaker's, and one
        // event can fill most of a short pre-roll: its quiet part is what
        // the frames there stand out of.
        const bool beforeSweep = end * frame <= sweepStart;
        const double typical = std::max ({ shareOf (ahead, beforeSweep ? quietShare : 0.5), quietest, 1e-12 });
        for (std::size_t q = k; q < end; ++q)
        {
            out.ratio[q] = ahead[q - from] / typical;
            out.onset[q] = ahead[q - from] > shareOfBefore * levelBefore (levels, q, near, far)
                                   && ahead[q - from] > shareOfNow * levels[q] ? 1 : 0;
        }
        k = end;
    }
    return out;
}

/** Per frame where nothing lies ahead of the sweep, how far the recording
    (over risingHz: rumble swings slowly) stands over itself nearSeconds to
    farSeconds before: a room's sound dies away, an event rises out of it.
    0 elsewhere. */
std::vector<double> risePerFrame (const std::vector<float>& x, const Ahead& ahead, std::size_t frame, double fs)
{
    const auto near = (std::size_t) (nearSeconds * fs / (double) frame), far = (std::size_t) (farSeconds * fs / (double) frame);
    const std::size_t frames = ahead.ratio.size();
    std::vector<double> ratio (frames, 0.0);
    std::size_t first = 0;
    while (first < frames && ahead.ratio[first] > 0.0)
        ++first;
    if (first >= frames)
        return ratio;
    const std::size_t from = first > far ? first - far : 0;
    HighPass highPass (risingHz, fs);
    const auto settle = (std::size_t) (4.0 / risingHz * fs);
    std::vector<double> levels (frames, 0.0);
    double e = 0.0;
    for (std::size_t i = from * frame > settle ? from * frame - settle : 0; i < frames * frame; ++i)
    {
        const double y = highPass.run (x[i]);
        if (i < from * frame)
            continue;
        e += y * y;
        if ((i + 1) % frame == 0)
        {
            levels[i / frame] = std::sqrt (e / (double) frame);
            e = 0.0;
        }
    }
    for (std::size_t k = std::max (first, far); k < frames; ++k)
    {
        if (ahead.ratio[k] > 0.0)
            continue;
        double before = 0.0;
        for (std::size_t q = k - far; q < k - near; ++q)
            before += levels[q] * levels[q];
        before = std::sqrt (before / (double) (far - near));
        ratio[k] = levels[k] / std::max (before, 1e-12);
    }
    return ratio;
}

/** The stretches of frames that stand out (findEvents' rule), in samples. */
std::vector<Stretch> eventStretches (const Ahead& ahead, const std::vector<double>& rise, const std::vector<double>& levels,
                                     double floor, std::size_t frame, double fs, std::size_t length)
{
    const std::size_t frames = ahead.ratio.size();
    std::vector<char> standsOut (frames, 0), over (frames, 0);
    for (std::size_t k = 0; k < frames; ++k)
    {
        const double r = std::max (ahead.ratio[k], rise[k]);
        const bool onset = ahead.ratio[k] > 0.0 ? ahead.onset[k] != 0 : true;
        standsOut[k] = onset && r > eventRatio && levels[k] > floorRatio * floor ? 1 : 0;
        over[k] = r > widenRatio ? 1 : 0;
    }
    const auto near = (std::size_t) (nearSeconds * fs / (double) frame), far = (std::size_t) (farSeconds * fs / (double) frame);
    std::vector<std::pair<std::size_t, std::size_t>> inFrames; // [first, last]
    for (std::size_t k = 0; k < frames; ++k)
    {
        if (! standsOut[k])
            continue;
        std::size_t first = k, last = k;
        while (first > 0 && over[first - 1])
            --first;
        // Where nothing lies ahead of the sweep, an event lasts while the
        // recording stays over what it held before the event.
        const double before = std::max (levelBefore (levels, first, near, far), floor);
        while (last + 1 < frames && (over[last + 1] || (ahead.ratio[last + 1] <= 0.0 && levels[last + 1] > widenRatio * before)))
            ++last;
        if (! inFrames.empty() && first <= inFrames.back().second + (std::size_t) bridgedFrames)
            inFrames.back().second = std::max (inFrames.back().second, last);
        else
            inFrames.emplace_back (first, last);
        k = last;
    }
    const auto margin = (std::size_t) (marginSeconds * fs);
    std::vector<Stretch> stretches;
    for (const auto& s : inFrames)
    {
        const std::size_t first = s.first * frame, last = (s.second + 1) * frame;
        stretches.emplace_back (first > margin ? first - margin : 0, std::min (length, last + margin));
    }
    return stretches;
}

/** Takes out of x, over a stretch, everything above keepHz (everything when
    it is 0), fading in and out over the stretch's margins. */
void keepUnder (std::vector<float>& x, const Stretch& s, double keepHz, double fs)
{
    const auto margin = (std::size_t) (marginSeconds * fs);
    auto weight = [&] (std::size_t i) {
        const double in = std::min ((double) (i - s.first), (double) (s.second - 1 - i));
        return in >= (double) margin ? 1.0 : 0.5 - 0.5 * std::cos (pi * in / (double) margin);
    };
    if (keepHz <= 0.0)
    {
        std::fill (x.begin() + (std::ptrdiff_t) s.first, x.begin() + (std::ptrdiff_t) s.second, 0.0f);
        return;
    }
    if (keepHz >= 0.45 * fs)
        return;
    // The stretch with some context on each side, low-passed at keepHz (a
    // raised cosine over half an octave above it) in one transform.
    const auto context = (std::size_t) (std::max (0.05, 4.0 / keepHz) * fs);
    const std::size_t from = s.first > context ? s.first - context : 0, to = std::min (x.size(), s.second + context);
    Fft fft (fftOrderFor (2 * (to - from)));
    const auto size = (std::size_t) fft.getSize();
    Fft::Buffer buffer (2 * size, 0.0f);
    std::copy (x.begin() + (std::ptrdiff_t) from, x.begin() + (std::ptrdiff_t) to, buffer.begin());
    fft.performRealOnlyForwardTransform (buffer.data(), true);
    for (std::size_t k = 0; k <= size / 2; ++k)
    {
        const double hz = (double) k * fs / (double) size;
        const double u = std::clamp (std::log2 (std::max (hz, 1e-9) / keepHz) / 0.5, 0.0, 1.0);
        const auto g = (float) (0.5 + 0.5 * std::cos (pi * u));
        buffer[2 * k] *= g;
        buffer[2 * k + 1] *= g;
    }
    fft.performRealOnlyInverseTransform (buffer.data());
    for (std::size_t i = s.first; i < s.second; ++i)
        x[i] = (float) ((double) x[i] - weight (i) * ((double) x[i] - (double) buffer[i - from]));
}

/** 0 below edge / 2^(1/4), 1 above edge * 2^(1/4), a raised cosine in log
    frequency between: octave bands as differences of these add up to 1. */
double bandStep (double hz, double edge)
{
    if (hz <= 0.0)
        return 0.0;
    const double u = std::clamp (std::log2 (hz / edge) / 0.5 + 0.5, 0.0, 1.0);
    return 0.5 - 0.5 * std::cos (pi * u);
}

/** Takes out of x what an event leaves ringing, band by band (octaves from
    20 Hz): a door's low thump rings on long after its crack. A band's part
    goes for as long as it stays gateRatio over what the band held before
    the event (read two of its periods before the stretch, as the band
    filter spreads the event that far), at most ringSeconds from the
    event's start, when the event stood that far over it within the
    stretch: from the stretch's start in the bands the stretch keeps, from
    its end in the others. Never in the bands the loudspeaker plays at the
    stretch's end (around nowHz); in a band the sweep is still to reach only
    until `reachAt` (the recording sample where the loudspeaker's sound
    reaches a frequency) and only when the event has died down by then (cut
    there it would start abruptly). */
template <typename ReachAt>
void takeOutRing (std::vector<float>& x, const std::vector<float>& original, const Stretch& s, double keepHz, double nowHz,
                  double fs, ReachAt reachAt)
{
    const auto side = (std::size_t) (sideSeconds * fs);
    if (s.first < side / 2)
        return;
    const auto context = (std::size_t) (0.15 * fs);
    const std::size_t from = s.first > side + context ? s.first - side - context : 0;
    const std::size_t to = std::min (x.size(), s.first + (std::size_t) (ringSeconds * fs) + context);
    if (to <= s.second + context)
        return;
    const std::size_t n = to - from;
    Fft fft (fftOrderFor (2 * n));
    const auto size = (std::size_t) fft.getSize();
    // The bands of the recording as it was (whether the event stood out in
    // them) and as it is now, the stretch taken out (what rings on after
    // it: a band filter spreads the event itself over its periods).
    Fft::Buffer spectrum (2 * size, 0.0f), spectrumNow (2 * size, 0.0f), band (2 * size, 0.0f), bandNow (2 * size, 0.0f);
    std::copy (original.begin() + (std::ptrdiff_t) from, original.begin() + (std::ptrdiff_t) to, spectrum.begin());
    std::copy (x.begin() + (std::ptrdiff_t) from, x.begin() + (std::ptrdiff_t) to, spectrumNow.begin());
    fft.performRealOnlyForwardTransform (spectrum.data(), true);
    fft.performRealOnlyForwardTransform (spectrumNow.data(), true);
    std::vector<double> removal (n, 0.0);
    bool any = false;
    const auto margin = (std::size_t) (marginSeconds * fs);
    // Before the loudspeaker sounds at all, every band is still to come.
    const bool started = s.second >= reachAt (0.0);
    for (double lower = 20.0; lower < 0.45 * fs; lower *= 2.0)
    {
        const double upper = lower * 2.0;
        const bool behind = started && upper * std::sqrt (2.0) <= nowHz;
        const bool ahead = ! started || lower >= nowHz * std::sqrt (2.0);
        if (! behind && ! ahead)
            continue;
        for (std::size_t k = 0; k <= size / 2; ++k)
        {
            const double hz = (double) k * fs / (double) size;
            const double g = (lower <= 20.0 ? 1.0 : bandStep (hz, lower)) - (upper * 2.0 < 0.45 * fs ? bandStep (hz, upper) : 0.0);
            band[2 * k] = (float) (spectrum[2 * k] * g);
            band[2 * k + 1] = (float) (spectrum[2 * k + 1] * g);
            bandNow[2 * k] = (float) (spectrumNow[2 * k] * g);
            bandNow[2 * k + 1] = (float) (spectrumNow[2 * k + 1] * g);
        }
        fft.performRealOnlyInverseTransform (band.data());
        fft.performRealOnlyInverseTransform (bandNow.data());
        auto rmsOf = [&] (const Fft::Buffer& y, std::size_t a, std::size_t b) {
            double e = 0.0;
            for (std::size_t i = a; i < b; ++i)
                e += (double) y[i - from] * y[i - from];
            return b > a ? std::sqrt (e / (double) (b - a)) : 0.0;
        };
        auto rmsOver = [&] (std::size_t a, std::size_t b) { return rmsOf (band, a, b); };
        auto rmsNow = [&] (std::size_t a, std::size_t b) { return rmsOf (bandNow, a, b); };
        const auto window = std::max<std::size_t> ((std::size_t) (frameSeconds * fs), (std::size_t) (fs / lower));
        const std::size_t beforeEnd = s.first - std::min<std::size_t> (2 * window, s.first - from);
        const auto span = std::max (side, window);
        const std::size_t beforeStart = beforeEnd > from + span ? beforeEnd - span : from;
        if (beforeEnd < beforeStart + side)
            continue;
        const double bandBefore = rmsOver (beforeStart, beforeEnd);
        double strongest = 0.0;
        for (std::size_t i = s.first; i < s.second && i + window <= to; i += window / 2)
            strongest = std::max (strongest, rmsOver (i, i + window));
        if (! (strongest > gateRatio * bandBefore))
            continue;
        const std::size_t stop = ahead ? std::min (to - context, reachAt (lower / std::sqrt (2.0))) : to - context;
        std::size_t end = s.second;
        while (end + window <= stop && rmsNow (end, end + window) > gateRatio * bandBefore)
            end += window / 2;
        if (end + window > stop && rmsNow (end, std::min (to, end + window)) > gateRatio * bandBefore)
            continue;
        const bool withinToo = keepHz > 0.0 && upper * std::sqrt (2.0) <= keepHz;
        const std::size_t start = withinToo ? s.first : s.second;
        if (end <= start)
            continue;
        const auto fadeOut = std::max (margin, window);
        for (std::size_t i = start; i < std::min (to, end + fadeOut); ++i)
        {
            const double in = (double) (i - start), out = (double) i - (double) end;
            double w = withinToo && in < (double) margin ? 0.5 - 0.5 * std::cos (pi * in / (double) margin) : 1.0;
            if (out > 0.0)
                w *= 0.5 + 0.5 * std::cos (pi * std::min (1.0, out / (double) fadeOut));
            removal[i - from] += w * bandNow[i - from];
        }
        any = true;
    }
    if (! any)
        return;
    for (std::size_t i = from; i < to; ++i)
        x[i] = (float) ((double) x[i] - removal[i - from]);
}

/** The arrival in the response `h` of a recording of `recordedLength`
    samples of `sweep` (see checkArrival); none in an invalid or empty one. */
ArrivalCheck arrivalOf (const ImpulseResponse& h, std::size_t recordedLength, const ExpSweep& sweep, std::size_t sweepStart)
{
    return h.valid && ! h.samples.empty() ? checkArrival (h, recordedLength, sweep.inverseFilter.size(), sweepStart)
                                          : ArrivalCheck();
}

/** The events to take out: none when more than mostStretches of them would
    be (silenced, or standing out of the loudspeaker's sound). */
std::vector<sweepEvents::Judged> eventsToTakeOut (const std::vector<float>& recording, const ExpSweep& sweep,
                                                  std::size_t sweepStart, std::size_t delay, const sweepEvents::Events& events)
{
    using sweepEvents::Place;
    auto judged = sweepEvents::judgeEvents (recording, sweep, sweepStart, events, delay);
    const auto counted = std::count_if (judged.begin(), judged.end(), [] (const sweepEvents::Judged& j) {
        return j.place == Place::silent || (j.place == Place::onSound && j.standsOut);
    });
    if ((std::size_t) counted > mostStretches)
        judged.clear();
    return judged;
}
} // namespace

namespace sweepEvents
{
std::size_t delayOf (const ImpulseResponse& h, const ArrivalCheck& arrival, const ExpSweep& sweep, std::size_t sweepStart)
{
    const std::size_t from = sweep.sweep.size() - 1 + sweepStart;
    if (arrival.found && (std::size_t) arrival.peakIndex >= from)
        return (std::size_t) arrival.peakIndex - from;
    const std::size_t to = std::min (h.samples.size(), from + (std::size_t) (searchSeconds * sweep.sampleRate));
    std::size_t peak = from;
    for (std::size_t i = from; i < to; ++i)
        if (std::abs (h.samples[i]) > std::abs (h.samples[peak]))
            peak = i;
    return peak < to ? peak - from : 0;
}

Events findEvents (const std::vector<float>& recording, const ExpSweep& sweep, std::size_t sweepStart)
{
    Events e;
    const double fs = sweep.sampleRate;
    if (sweep.sweep.empty() || ! (std::isfinite (fs) && fs > 0.0) || ! (sweep.startHz > 0.0 && sweep.endHz > sweep.startHz))
        return e;
    const auto frame = std::max<std::size_t> (1, (std::size_t) (frameSeconds * fs));
    if (recording.size() < 20 * frame || sweepStart >= recording.size())
        return e;
    const std::size_t frames = recording.size() / frame;
    e.levels.resize (frames);
    for (std::size_t k = 0; k < frames; ++k)
        e.levels[k] = rmsOf (recording, k * frame, (k + 1) * frame);
    e.floor = shareOf (e.levels, 0.1);
    const auto ahead = aheadPerFrame (recording, sweep, sweepStart, frame, e.levels);
    const auto rise = risePerFrame (recording, ahead, frame, fs);
    e.stretches = eventStretches (ahead, rise, e.levels, e.floor, frame, fs, recording.size());
    return e;
}

std::vector<Judged> judgeEvents (const std::vector<float>& recording, const ExpSweep& sweep, std::size_t sweepStart,
                                 const Events& events, std::size_t delay)
{
    std::vector<Judged> out;
    const double fs = sweep.sampleRate;
    if (events.stretches.empty() || sweep.sweep.empty() || ! (std::isfinite (fs) && fs > 0.0))
        return out;
    const auto frame = std::max<std::size_t> (1, (std::size_t) (frameSeconds * fs));
    const auto offset = sweepStart + delay;
    const auto fitted = fittedPerFrame (recording, Fundamental (sweep, offset), frame);

    // The loudspeaker's level along the sweep, away from the events.
    std::vector<char> inEvent (fitted.size(), 0);
    for (const auto& s : events.stretches)
        for (std::size_t k = s.first / frame; k < std::min (inEvent.size(), (s.second + frame - 1) / frame); ++k)
            inEvent[k] = 1;
    double loudest = 0.0, total = 0.0;
    for (std::size_t k = 0; k < fitted.size(); ++k)
        if (! inEvent[k])
        {
            loudest = std::max (loudest, fitted[k]);
            total += fitted[k] * fitted[k];
        }
    const double present = loudest * std::pow (10.0, presentDb / 20.0);
    const double octaveSeconds = (double) sweep.sweep.size() / fs / std::log2 (sweep.endHz / sweep.startHz);

    const auto side = (std::size_t) (sideSeconds * fs);
    const auto sideFrames = side / frame;
    for (const auto& s : events.stretches)
    {
        if ((double) (s.second - s.first) > longestSeconds * fs)
            continue;
        Judged j;
        j.stretch = s;
        j.sweptFromHz = sweepHzAt (sweep, offset, s.first);
        j.sweptToHz = sweepHzAt (sweep, offset, s.second);
        const std::size_t a = s.first / frame, b = std::min (fitted.size(), (s.second + frame - 1) / frame);
        double nearby = 0.0, strongest = 0.0;
        for (std::size_t k = a > sideFrames ? a - sideFrames : 0; k < a; ++k)
            nearby = std::max (nearby, fitted[k]);
        for (std::size_t k = b; k < std::min (fitted.size(), b + sideFrames); ++k)
            nearby = std::max (nearby, fitted[k]);
        for (std::size_t k = a; k < std::min (b, events.levels.size()); ++k)
            strongest = std::max (strongest, events.levels[k]);
        const double before = rmsOf (recording, s.first > side ? s.first - side : 0, s.first);
        const double after = rmsOf (recording, s.second, std::min (recording.size(), s.second + side));
        j.standsOut = strongest > standsOverSides * std::max (before, after);
        // What lies an octave and a half above the sweep there (as played)
        // is never the loudspeaker.
        const double aheadHz = sweepHzAt (sweep, sweepStart, s.second) * std::sqrt (2.0);
        const bool inSweep = s.second > offset && s.first < offset + sweep.sweep.size();
        // Where the loudspeaker is absent from what the sweep played, what
        // the event holds far enough under the sweep lands well after the
        // arrival, and the loudspeaker's room, still ringing with what it
        // played earlier, keeps it there where the event does not drown it
        // (see takeOutRing).
        const double farUnderHz = std::min (aheadHz, j.sweptFromHz * std::pow (2.0, -std::max (1.0, landsAfterSeconds / octaveSeconds)));
        if (std::max (before, after) < silentOverFloor * events.floor)
            j.place = Place::silent;
        else if (inSweep && nearby > present)
        {
            j.place = Place::onSound;
            j.keepHz = aheadHz;
            j.beside = nearby;
            const double under = nearby * nearby * (double) (b - a);
            j.covered = under / std::max (total + under, 1e-30);
        }
        else
        {
            // What is left of the loudspeaker there may be nothing beside
            // the event; either way it does not hold what the sweep played.
            j.place = strongest > drownsSides * std::max (before, after) ? Place::silent : Place::absent;
            j.keepHz = j.place == Place::silent ? 0.0 : farUnderHz;
        }
        out.push_back (j);
    }
    return out;
}

void takeOutEvent (std::vector<float>& recording, const Judged& event, const ExpSweep& sweep, std::size_t sweepStart,
                   std::size_t delay, bool whole)
{
    // An event on the loudspeaker's sound that does not stand out of it is
    // no more than the loudspeaker there, and stays as it is.
    if (event.place == Place::onSound && ! event.standsOut)
        return;
    const double fs = sweep.sampleRate;
    const double keepHz = whole && event.place == Place::onSound ? 0.0 : event.keepHz;
    const double octaveSamples = (double) sweep.sweep.size() / std::log2 (sweep.endHz / sweep.startHz);
    auto reachAt = [&] (double hz) {
        return sweepStart + delay + (std::size_t) std::max (0.0, octaveSamples * std::log2 (std::max (hz, 1e-9) / sweep.startHz));
    };
    if (keepHz <= 0.0)
    {
        keepUnder (recording, event.stretch, keepHz, fs);
        return;
    }
    // The ring is read from the recording as it was.
    const auto original = recording;
    keepUnder (recording, event.stretch, keepHz, fs);
    takeOutRing (recording, original, event.stretch, keepHz, sweepHzAt (sweep, sweepStart + delay, event.stretch.second), fs, reachAt);
}

bool holdsUnderEvents (const std::vector<float>& cleaned, const std::vector<float>& recording, const std::vector<Judged>& judged,
                       const ExpSweep& sweep, std::size_t sweepStart, const ArrivalCheck& arrival)
{
    if (! arrival.found)
        return false;
    if (arrival.fromTopOctaves)
        return true;
    const double fs = sweep.sampleRate;
    const double edge = std::max (1.0, shakeEdgeSeconds * fs);
    for (const auto& j : judged)
    {
        if (j.place != Place::onSound || j.stretch.second > cleaned.size() || j.stretch.second > recording.size()
            || j.stretch.first >= j.stretch.second)
            continue;
        const double rmsIn = rmsOf (recording, j.stretch.first, j.stretch.second);
        const double excess = std::max (leastShake * rmsIn, std::sqrt (std::max (0.0, rmsIn * rmsIn - j.beside * j.beside)));
        const std::size_t n = j.stretch.second - j.stretch.first;
        for (int d = 0; d < shakes; ++d)
        {
            auto y = cleaned;
            std::mt19937 random ((unsigned) (j.stretch.first * 7 + (std::size_t) d));
            std::normal_distribution<double> gauss;
            for (std::size_t k = 0; k < n; ++k)
            {
                const double ramp = std::min ({ 1.0, (double) k / edge, (double) (n - k) / edge });
                y[j.stretch.first + k] += (float) (excess * ramp * gauss (random));
            }
            const auto c = arrivalOf (deconvolveSweep (y, sweep), y.size(), sweep, sweepStart);
            if (! c.found || std::abs ((double) c.peakPosition - (double) arrival.peakPosition) > shakenSeconds * fs)
                return false;
        }
    }
    return true;
}

namespace
{
/** Takes out of `recording` its events `events` as judged at `delay`;
    returns them as judged (see eventsToTakeOut). */
std::vector<Judged> takeOutJudgedAt (std::vector<float>& recording, const ExpSweep& sweep, std::size_t sweepStart,
                                     std::size_t delay, const Events& events)
{
    auto judged = eventsToTakeOut (recording, sweep, sweepStart, delay, events);
    for (const auto& j : judged)
        takeOutEvent (recording, j, sweep, sweepStart, delay);
    return judged;
}
} // namespace

bool holdsJudgedAgain (const std::vector<float>& recording, const ExpSweep& sweep, std::size_t sweepStart, const Events& events,
                       std::size_t delay, const ImpulseResponse& h, const ArrivalCheck& arrival)
{
    if (! arrival.found)
        return false;
    const auto again = delayOf (h, arrival, sweep, sweepStart);
    if (std::abs ((double) again - (double) delay) <= judgedAwaySeconds * sweep.sampleRate)
        return true;
    auto cleaned = recording;
    takeOutJudgedAt (cleaned, sweep, sweepStart, again, events);
    const auto c = arrivalOf (deconvolveSweep (cleaned, sweep), cleaned.size(), sweep, sweepStart);
    return c.found && std::abs ((double) c.peakPosition - (double) arrival.peakPosition) <= shakenSeconds * sweep.sampleRate;
}

Measured measureArrival (const std::vector<float>& recording, const ExpSweep& sweep, std::size_t sweepStart)
{
    Measured m;
    auto check = [&] (const ImpulseResponse& h) { return arrivalOf (h, recording.size(), sweep, sweepStart); };
    m.h = deconvolveSweep (recording, sweep);
    if (! m.h.valid || m.h.samples.empty() || sweep.sweep.empty())
        return m;
    m.arrival = check (m.h);
    const auto events = findEvents (recording, sweep, sweepStart);
    if (events.stretches.empty())
        return m;
    auto delay = delayOf (m.h, m.arrival, sweep, sweepStart);
    bool known = m.arrival.found;   // a loudspeaker is heard at all
    if (! m.arrival.found)
    {
        // The events may hide the arrival itself: the delay is then read
        // with every event's stretch silenced.
        auto quiet = recording;
        for (const auto& s : events.stretches)
            std::fill (quiet.begin() + (std::ptrdiff_t) s.first, quiet.begin() + (std::ptrdiff_t) s.second, 0.0f);
        const auto h = deconvolveSweep (quiet, sweep);
        const auto c = check (h);
        known = c.found;
        if (c.found)
            delay = delayOf (h, c, sweep, sweepStart);
    }
    auto cleaned = recording;
    const auto judged = takeOutJudgedAt (cleaned, sweep, sweepStart, delay, events);
    if (judged.empty())
        return m;

    bool onSound = false, covers = false;
    for (const auto& j : judged)
    {
        const bool judgedHere = j.place == Place::onSound && j.standsOut;
        onSound = onSound || judgedHere;
        covers = covers || (judgedHere && j.covered > coveredShare);
    }
    m.taken = (int) judged.size();
    m.h = deconvolveSweep (cleaned, sweep);
    m.arrival = check (m.h);
    // Events judged where the loudspeaker is not (at a delay an event
    // moved) leave an arrival that the same events judged at it move again.
    if (known && m.arrival.found && ! holdsJudgedAgain (recording, sweep, sweepStart, events, delay, m.h, m.arrival))
    {
        m.eventOnSound = true;
        return m;
    }
    // An arrival that sound of an event's size at its place would move
    // rests on a near tie that the event may have tipped.
    if (known && m.arrival.found && ! holdsUnderEvents (cleaned, recording, judged, sweep, sweepStart, m.arrival))
    {
        m.eventOnSound = true;
        return m;
    }
    // Where no loudspeaker is heard, with or without the events, there is
    // no sound of one for an event to lie on.
    if (! onSound || ! known)
        return m;
    // An event on the loudspeaker's sound that leaves no arrival, or covers
    // most of its sound, leaves nothing to read a delay from.
    if (! m.arrival.found || covers)
    {
        m.eventOnSound = true;
        return m;
    }
    // The events on the loudspeaker's sound taken out whole: where the
    // arrival moves, what the event held there moved it, or losing the
    // loudspeaker's sound under it does.
    auto whole = recording;
    for (const auto& j : judged)
        takeOutEvent (whole, j, sweep, sweepStart, delay, true);
    const auto without = check (deconvolveSweep (whole, sweep));
    m.eventOnSound = ! without.found
                     || std::abs ((double) without.peakPosition - (double) m.arrival.peakPosition) > movedSeconds * sweep.sampleRate;
    return m;
}

Measured measureFromSweepStart (std::vector<float> recording, const ExpSweep& sweep)
{
    takeOutSteadyLines (recording, sweep.sampleRate);
    return measureArrival (recording, sweep, 0);
}

int takeOutEvents (std::vector<float>& recording, const ExpSweep& sweep, std::size_t sweepStart, std::size_t delay)
{
    const auto events = findEvents (recording, sweep, sweepStart);
    return events.stretches.empty() ? 0 : (int) takeOutJudgedAt (recording, sweep, sweepStart, delay, events).size();
}
} // namespace sweepEvents
