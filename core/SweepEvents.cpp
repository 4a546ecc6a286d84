#include "core/SweepEvents.h"

#include "core/ArrivalCheck.h"
#include "core/LinearSolve.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace
{
constexpr double frameSeconds = 0.002;      // the residual is judged in frames this long
constexpr double shortestFitSeconds = 0.004; // half the fit's span, at least (else a period of the sweep)
constexpr double medianSeconds = 0.15;      // the residual's median is taken this far on each side
constexpr double eventRatio = 8.0;          // an event stands this far over that median ...
constexpr double widenRatio = 2.0;          // ... and lasts while it stays this far over it
constexpr int bridgedFrames = 5;            // gaps this short join two stretches
constexpr double marginSeconds = 0.003;     // silenced beyond the stretch on each side
constexpr double longestSeconds = 0.2;      // a longer stretch is no short event (a truck, speech) and stays
constexpr double sideSeconds = 0.02;        // the loudspeaker is judged silent on this much around it
constexpr double silentOverFloor = 30.0;    // under this times the floor
constexpr double searchSeconds = 0.1;       // the delay is looked for this far after the sweep's start
constexpr double rowsPerPeriod = 32.0;      // samples of a period the fit needs at least
constexpr std::size_t mostStretches = 2;    // a recording with more is no single event (speech)

using Stretch = std::pair<std::size_t, std::size_t>; // [first, last) sample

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

/** The frequency the sweep plays at recording sample i (its start before it). */
double sweepHzAt (const ExpSweep& sweep, std::size_t offset, std::size_t i)
{
    const double share = i <= offset ? 0.0 : std::min (1.0, (double) (i - offset) / (double) sweep.sweep.size());
    return sweep.startHz * std::pow (sweep.endHz / sweep.startHz, share);
}

/** Per frame, the RMS of what a local fit of the fundamental leaves: the
    sweep and its quadrature with gains that may change linearly over the
    fit's span (a loudspeaker's level changes along the sweep), fitted over
    a span of a few of the sweep's periods around the frame. */
struct PerFrame
{
    std::vector<double> residual, fitted; // RMS of what the fit leaves, and of the fit
};

PerFrame residualPerFrame (const std::vector<float>& x, const Fundamental& f, std::size_t frame)
{
    const auto& sweep = f.sweep;
    const auto offset = f.offset;
    const std::size_t n = x.size(), frames = n / frame;
    const double fs = sweep.sampleRate;
    PerFrame out;
    out.residual.assign (frames, 0.0);
    out.fitted.assign (frames, 0.0);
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
        double e = 0.0, g = 0.0;
        for (std::size_t i = k * frame; i < (k + 1) * frame; ++i)
        {
            double m = 0.0;
            if (fitted)
            {
                const auto r = row (i);
                for (int p = 0; p < 4; ++p)
                    m += gains[(std::size_t) p] * r[(std::size_t) p];
            }
            e += ((double) x[i] - m) * ((double) x[i] - m);
            g += m * m;
        }
        out.residual[k] = std::sqrt (e / (double) frame);
        out.fitted[k] = std::sqrt (g / (double) frame);
    }
    return out;
}

/** Stretches of frames whose residual stands eventRatio over its median
    within medianSeconds and over `level`, widened while it stays widenRatio
    over that median or over the floor (so that the low shoulders of an
    event go with it), never over a frame where the loudspeaker sounds,
    joined across short gaps; in samples, with a margin. */
std::vector<Stretch> eventStretches (const PerFrame& perFrame, double level, double floor, std::size_t frame,
                                     double fs, std::size_t length)
{
    const auto& residual = perFrame.residual;
    const std::size_t frames = residual.size();
    const auto around = (std::size_t) (medianSeconds * fs / (double) frame);
    std::vector<char> standsOut (frames, 0), over (frames, 0);
    std::vector<double> scratch;
    for (std::size_t k = 0; k < frames; ++k)
    {
        const std::size_t from = k > around ? k - around : 0, to = std::min (frames, k + around + 1);
        scratch.assign (residual.begin() + (std::ptrdiff_t) from, residual.begin() + (std::ptrdiff_t) to);
        const auto middle = scratch.begin() + (std::ptrdiff_t) (scratch.size() / 2);
        std::nth_element (scratch.begin(), middle, scratch.end());
        // Where the fit explains more than it leaves, the loudspeaker
        // sounds: no event starts or runs on there.
        const bool sounding = perFrame.fitted[k] > residual[k];
        standsOut[k] = ! sounding && residual[k] > eventRatio * *middle && residual[k] > level ? 1 : 0;
        over[k] = ! sounding && residual[k] > widenRatio * std::min (*middle, floor) ? 1 : 0;
    }

    std::vector<std::pair<std::size_t, std::size_t>> inFrames; // [first, last]
    for (std::size_t k = 0; k < frames; ++k)
    {
        if (! standsOut[k])
            continue;
        std::size_t first = k, last = k;
        while (first > 0 && over[first - 1])
            --first;
        while (last + 1 < frames && over[last + 1])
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

/** The RMS of x[from, to); 0 for an empty stretch. */
double rmsOf (const std::vector<float>& x, std::size_t from, std::size_t to)
{
    double e = 0.0;
    for (std::size_t i = from; i < to; ++i)
        e += (double) x[i] * x[i];
    return to > from ? std::sqrt (e / (double) (to - from)) : 0.0;
}

/** The recording's floor: the RMS of its 2 ms frames, the tenth-lowest share. */
double floorOf (const std::vector<float>& x, std::size_t frame)
{
    const std::size_t frames = x.size() / frame;
    std::vector<double> levels (frames);
    for (std::size_t k = 0; k < frames; ++k)
        levels[k] = rmsOf (x, k * frame, (k + 1) * frame);
    const auto tenth = levels.begin() + (std::ptrdiff_t) (frames / 10);
    std::nth_element (levels.begin(), tenth, levels.end());
    return *tenth;
}

/** Whether the recording stays under silentOverFloor times its floor for
    sideSeconds before and after the stretch. */
bool silentAround (const std::vector<float>& x, const Stretch& s, double floor, double fs)
{
    const auto side = (std::size_t) (sideSeconds * fs);
    const double before = rmsOf (x, s.first > side ? s.first - side : 0, s.first);
    const double after = rmsOf (x, s.second, std::min (x.size(), s.second + side));
    return std::max (before, after) < silentOverFloor * floor;
}

/** The stretches silenceEvents would set to silence; the recording is only read. */
std::vector<Stretch> stretchesToSilence (const std::vector<float>& recording, const ExpSweep& sweep, std::size_t sweepStart,
                                         std::size_t delay)
{
    const double fs = sweep.sampleRate;
    if (sweep.sweep.empty() || ! (std::isfinite (fs) && fs > 0.0) || ! (sweep.startHz > 0.0 && sweep.endHz > sweep.startHz))
        return {};
    const auto frame = std::max<std::size_t> (1, (std::size_t) (frameSeconds * fs));
    if (recording.size() < 20 * frame || sweepStart >= recording.size())
        return {};

    // What is not the sweep, frame by frame, against the recording's RMS
    // while the sweep plays.
    const auto offset = sweepStart + delay;
    const Fundamental fundamental (sweep, offset);
    const auto residual = residualPerFrame (recording, fundamental, frame);
    const double level = rmsOf (recording, sweepStart, std::min (recording.size(), sweepStart + sweep.sweep.size()));

    const double floor = floorOf (recording, frame);
    const auto stretches = eventStretches (residual, level, floor, frame, fs, recording.size());
    // Speech or a run of knocks is many such stretches: silencing some of
    // them would leave the rest with sharp edges. Those stay for the check.
    if (stretches.size() > mostStretches)
        return {};
    std::vector<Stretch> silenced;
    for (const auto& s : stretches)
        if ((double) (s.second - s.first) <= longestSeconds * fs && silentAround (recording, s, floor, fs))
            silenced.push_back (s);
    return silenced;
}

void silence (std::vector<float>& recording, const std::vector<Stretch>& stretches)
{
    for (const auto& s : stretches)
        std::fill (recording.begin() + (std::ptrdiff_t) s.first, recording.begin() + (std::ptrdiff_t) s.second, 0.0f);
}
} // namespace

namespace sweepEvents
{
int silenceEvents (std::vector<float>& recording, const ExpSweep& sweep, std::size_t sweepStart, std::size_t delay)
{
    const auto stretches = stretchesToSilence (recording, sweep, sweepStart, delay);
    silence (recording, stretches);
    return (int) stretches.size();
}

ImpulseResponse deconvolveWithoutEvents (const std::vector<float>& recording, const ExpSweep& sweep, std::size_t sweepStart)
{
    auto h = deconvolveSweep (recording, sweep);
    if (! h.valid || h.samples.empty() || sweep.sweep.empty())
        return h;
    const std::size_t from = sweep.sweep.size() - 1 + sweepStart;
    const std::size_t to = std::min (h.samples.size(), from + (std::size_t) (searchSeconds * sweep.sampleRate));
    if (from >= to)
        return h;
    std::size_t peak = from;
    for (std::size_t i = from; i < to; ++i)
        if (std::abs (h.samples[i]) > std::abs (h.samples[peak]))
            peak = i;
    // The recording is copied only when something in it is to be silenced.
    const auto stretches = stretchesToSilence (recording, sweep, sweepStart, peak - from);
    if (stretches.empty())
        return h;
    auto copy = recording;
    silence (copy, stretches);
    return deconvolveSweep (copy, sweep);
}

ImpulseResponse deconvolveFromSweepStart (std::vector<float> recording, const ExpSweep& sweep)
{
    takeOutSteadyLines (recording, sweep.sampleRate);
    return deconvolveWithoutEvents (recording, sweep, 0);
}
} // namespace sweepEvents
