// How often the arrival check takes something that is not a loudspeaker for
// an arrival, and how well it finds and places a real one, over many seeds:
// too slow for the test suite (a 60 s imaging sweep alone is a 2^23-point
// deconvolution per recording). The recordings are the program's own
// (ArrivalScenes.h), not the tests' signals.
//
//   vyr_arrival_stats [key=value ...]
//
//   parts=...    any of (default "ncehwlk")
//     n  recordings holding no sweep (events, room noise, and the second
//        set's mixtures): found as an arrival, and refused as holding an
//        event on the loudspeaker's sound, per length and kind;
//     c  each loudspeaker through a cabin, clean (floor 1e-5): found, and
//        found within one sample of the response's largest peak;
//     h  a full-range loudspeaker in a reverberant hall (RT 2 ... 6 s),
//        clean: the same;
//     e  the clean cabin recordings with a door slam (peak 0.3) or a click
//        (0.5) at a random time: found, and within one sample of what the
//        same rule finds without the event, also counted apart for the
//        events that do not overlap the loudspeaker's own sweep (an event
//        that does lands its sound on the arrival itself);
//     w  each loudspeaker through a cabin in white noise, hum or rumble
//        (RMS 0.01): the lowest level (dB re the noise, 1 dB steps) at which
//        every seed is found, and found within 1 ms of where the same rule
//        places the clean recording; the worst distance at the noise's level;
//        the recordings refused, at every level tried;
//     l  the second set (SecondScenes.h): each low loudspeaker (midrange,
//        woofer, inverted woofer, subwoofer) through a cabin, with one door
//        slam, burst or click at a random time: refused, placed more than
//        0.5 ms from the same recording without the event and not refused,
//        not found, within one sample; and the recordings without the event
//        refused or not found;
//     k  the second set, every loudspeaker kind, clean and in white noise,
//        hum and rumble at 0, -10, -20 and -30 dB re the noise: found,
//        refused, and (clean) within one sample of the largest peak;
//   seeds=N      seeds per cell (default: n 200, c 60, h 20, e 100, w 20,
//                l 200, k 60;
//                a number here sets them all)
//   threads=N    worker threads (default 3)
//   lengths=...  comma-separated: 0.5, 1, 2, 4 (the sweep page, 0.3 s of
//                pre-roll) and i2, i5, i10, i20, i30, i60 (the imaging page,
//                no pre-roll); default all
//   rules=...    comma-separated rule names (default all registered)
//   kinds=...    comma-separated loudspeaker or event kinds (default all)
//   seed=N       e, l, k: that seed alone (the same recordings as in a full
//                run with the same kinds), telling on stderr the events found
//                in each recording and how they are judged
//   misses=1     e: each recording placed off by more than a sample (or not
//                found), with the event's time, on stderr; l: each one placed
//                off by more than 0.5 ms and not refused, and each refused
//   hiss=RMS     l: white noise of that RMS over the whole recording in place
//                of each event (the columns then draw three noises): how far
//                the same rule moves a placement with no event at all
//
// Every rule judges the very same deconvolved responses. Levels: a
// loudspeaker's recording has an RMS of 0.03 over the sweep's length unless
// a part says otherwise.

#include "ArrivalRules.h"
#include "ArrivalScenes.h"
#include "SecondScenes.h"

#include "core/ExpSweep.h"
#include "core/Fft.h"
#include "core/FftOrder.h"
#include "core/SweepAnalysis.h"
#include "core/SweepEvents.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace arrivalRules
{
std::vector<Named>& all()
{
    static std::vector<Named> rules { { "now", &checkArrival } };
    return rules;
}

bool add (const char* name, Rule rule)
{
    all().push_back ({ name, rule });
    return true;
}
} // namespace arrivalRules

namespace
{
using namespace scenes;
constexpr double measuredRms = 0.03;
constexpr double floorRms = 1e-5;
constexpr double noiseRms = 0.01;

struct Setup
{
    std::string name;   // "0.5" … "4" sweep page, "i2" … "i60" imaging page
    int lengthMs = 0;
    std::size_t preroll = 0, recordLength = 0;
    ExpSweep sweep;

    std::size_t sweepLength() const { return sweep.sweep.size(); }
    bool imaging() const { return name[0] == 'i'; }
};

Setup setupOf (const std::string& name)
{
    Setup s;
    s.name = name;
    if (name[0] == 'i')
    {
        s.lengthMs = std::atoi (name.c_str() + 1) * 1000;
        s.sweep = makeExpSweep (fs, s.lengthMs, 20.0, 20000.0);
        s.recordLength = s.sweep.sweep.size() + (std::size_t) (0.5 * fs);
    }
    else
    {
        s.lengthMs = (int) std::lround (std::atof (name.c_str()) * 1000.0);
        s.sweep = makeExpSweep (fs, s.lengthMs, 20.0, 20000.0);
        const auto t = sweepTiming (fs, s.lengthMs);
        s.preroll = (std::size_t) t.prerollSamples;
        s.recordLength = (std::size_t) t.recordLength;
    }
    return s;
}

std::vector<std::string> split (const std::string& text)
{
    std::vector<std::string> out;
    std::size_t from = 0;
    while (from <= text.size())
    {
        const auto comma = std::min (text.find (',', from), text.size());
        if (comma > from)
            out.push_back (text.substr (from, comma - from));
        from = comma + 1;
    }
    return out;
}

template <typename Job>
void parallel (int count, int threads, Job&& job)
{
    std::atomic<int> next { 0 };
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back ([&] {
            for (int i = next++; i < count; i = next++)
                job (i);
        });
    for (auto& t : pool)
        t.join();
}

std::vector<float> toFloat (const std::vector<double>& x)
{
    return { x.begin(), x.end() };
}

/** What the pages make of a recording before the arrival check: its
    response (steady lines out first on the imaging page, then short events
    where the loudspeaker is silent), and whether the recording is refused
    for an event on the loudspeaker's own sound. */
struct Analysed
{
    ImpulseResponse h;
    ArrivalCheck arrival;    // the check as built, on h
    bool refused = false;
};

/** Set for a run of one seed: analysed() tells the events it finds and how
    they are judged (at the delay the analysis first reads), on stderr. */
bool tellEvents = false;

void describeEvents (const Setup& s, std::vector<float> x)
{
    const std::size_t start = s.imaging() ? 0 : s.preroll;
    if (s.imaging())
        takeOutSteadyLines (x, fs);
    const auto events = sweepEvents::findEvents (x, s.sweep, start);
    if (events.stretches.empty())
        return;
    const auto h = deconvolveSweep (x, s.sweep);
    const auto c = checkArrival (h, x.size(), s.sweep.inverseFilter.size(), start);
    const auto delay = sweepEvents::delayOf (h, c, s.sweep, start);
    const char* const places[] = { "silent", "absent", "onSound" };
    for (const auto& j : sweepEvents::judgeEvents (x, s.sweep, start, events, delay))
        std::fprintf (stderr, "  event %.4f ... %.4f s: %s keep %.0f Hz, swept %.0f ... %.0f Hz, %s, covers %.2f (delay %zu)\n",
                      (double) j.stretch.first / fs, (double) j.stretch.second / fs, places[(int) j.place], j.keepHz,
                      j.sweptFromHz, j.sweptToHz, j.standsOut ? "stands out" : "does not stand out", j.covered, delay);
}

Analysed analysed (const Setup& s, const std::vector<double>& recording)
{
    if (tellEvents)
        describeEvents (s, toFloat (recording));
    const auto m = s.imaging() ? sweepEvents::measureFromSweepStart (toFloat (recording), s.sweep)
                               : sweepEvents::measureArrival (toFloat (recording), s.sweep, s.preroll);
    return { m.h, m.arrival, m.eventOnSound };
}

struct Outcome
{
    bool found = false;      // an arrival, and the recording not refused
    bool refused = false;
    double position = 0.0;   // samples after the first sweep sample was played
};

Outcome judge (const Setup& s, const arrivalRules::Named& rule, const Analysed& a)
{
    const auto c = rule.rule == &checkArrival ? a.arrival : rule.rule (a.h, s.recordLength, s.sweep.inverseFilter.size(), s.preroll);
    return { c.found && ! a.refused, a.refused, (double) c.peakPosition - (double) (s.sweepLength() - 1) - (double) s.preroll };
}

/** The largest peak of a clean response in the search span, refined by a
    parabola, in samples after the first sweep sample was played. */
double largestPeak (const Setup& s, const ImpulseResponse& h)
{
    const std::size_t from = s.sweepLength() - 1 + s.preroll, to = s.recordLength;
    std::size_t p = from;
    for (std::size_t i = from + 1; i < to; ++i)
        if (std::abs (h.samples[i]) > std::abs (h.samples[p]))
            p = i;
    const double l = std::abs (h.samples[p - 1]), m = std::abs (h.samples[p]), r = std::abs (h.samples[p + 1]);
    const double d = l - 2.0 * m + r;
    const double position = (double) p + (std::abs (d) > 1e-12 ? 0.5 * (l - r) / d : 0.0);
    return position - (double) (s.sweepLength() - 1) - (double) s.preroll;
}

/** The sweep as played (0.7 of full scale) through `path`, `delay` samples
    late, with an RMS of `rms` over the sweep's length, in a recording of
    the setup (silent elsewhere). */
std::vector<double> measurement (const Setup& s, const std::vector<double>& path, std::size_t delay, double rms)
{
    std::vector<double> played (s.sweepLength());
    for (std::size_t i = 0; i < played.size(); ++i)
        played[i] = 0.7 * s.sweep.sweep[i];
    const auto heard = convolve (played, path, played.size() + path.size());
    double power = 0.0;
    for (std::size_t i = 0; i < s.sweepLength(); ++i)
        power += heard[i] * heard[i];
    const double gain = rms / std::sqrt (power / (double) s.sweepLength());
    std::vector<double> rec (s.recordLength, 0.0);
    for (std::size_t i = 0; i < heard.size() && s.preroll + delay + i < rec.size(); ++i)
        rec[s.preroll + delay + i] = gain * heard[i];
    return rec;
}

void add (std::vector<double>& to, const std::vector<double>& x)
{
    for (std::size_t i = 0; i < to.size() && i < x.size(); ++i)
        to[i] += x[i];
}

/** One loudspeaker through a fresh cabin, with its delay (0.5 ... 10 ms). */
struct CabinRecording
{
    std::vector<double> clean;   // the loudspeaker alone, on a floor of 1e-5
    Analysed a;
    double truth = 0.0;          // the clean response's largest peak
    std::size_t delay = 0;       // of the direct sound after the sweep's start
};

/** Frequencies (Hz) at which a loudspeaker is within 30 dB of its loudest,
    within the sweep's 20 Hz ... 20 kHz. */
std::pair<double, double> rangeOf (const std::vector<double>& speaker)
{
    Fft fft (fftOrderFor (4 * speaker.size()));
    const auto size = (std::size_t) fft.getSize();
    Fft::Buffer x (2 * size, 0.0f);
    std::copy (speaker.begin(), speaker.end(), x.begin());
    fft.performRealOnlyForwardTransform (x.data(), true);
    std::vector<double> magnitude (size / 2 + 1);
    for (std::size_t k = 0; k <= size / 2; ++k)
        magnitude[k] = std::hypot ((double) x[2 * k], (double) x[2 * k + 1]);
    const double loudest = *std::max_element (magnitude.begin(), magnitude.end());
    double lo = 20000.0, hi = 20.0;
    for (std::size_t k = 1; k <= size / 2; ++k)
    {
        const double hz = (double) k * fs / (double) size;
        if (hz >= 20.0 && hz <= 20000.0 && magnitude[k] >= loudest * std::pow (10.0, -30.0 / 20.0))
            lo = std::min (lo, hz), hi = std::max (hi, hz);
    }
    return { lo, hi };
}

/** Whether an event from `at` for `length` samples overlaps the time in
    which the recording holds the loudspeaker's own sweep (its range, 30 ms
    of the room after it): there its sound lands on the arrival itself. */
bool coincides (const Setup& s, std::size_t delay, std::pair<double, double> range, std::size_t at, std::size_t length)
{
    const double perOctave = (double) s.sweepLength() / std::log2 (1000.0);
    const double from = (double) (s.preroll + delay) + perOctave * std::log2 (range.first / 20.0);
    const double to = (double) (s.preroll + delay) + perOctave * std::log2 (range.second / 20.0) + 0.03 * fs;
    return (double) (at + length) >= from && (double) at <= to;
}

CabinRecording cabinRecording (const Setup& s, const std::vector<double>& speaker, std::uint64_t seed)
{
    Random random (seed);
    const auto room = cabin (random);
    const auto path = convolve (speaker, room, speaker.size() + room.size());
    const auto delay = (std::size_t) random.uniform (24.0, 480.0);
    CabinRecording r;
    r.delay = delay;
    r.clean = measurement (s, path, delay, measuredRms);
    add (r.clean, white (random, s.recordLength, floorRms));
    r.a = analysed (s, r.clean);
    r.truth = largestPeak (s, r.a.h);
    return r;
}

/** Counters of one table cell per rule. */
struct Tally
{
    std::vector<std::atomic<int>> found, exact;
    explicit Tally (std::size_t rules) : found (rules), exact (rules) {}
};

struct Options
{
    std::string parts = "ncehwlk";
    std::map<char, int> seeds { { 'n', 200 }, { 'c', 60 }, { 'h', 20 }, { 'e', 100 }, { 'w', 20 }, { 'l', 200 }, { 'k', 60 } };
    int threads = 3;
    std::vector<std::string> lengths { "0.5", "1", "2", "4", "i2", "i5", "i10", "i20", "i30", "i60" };
    std::vector<arrivalRules::Named> rules;
    std::vector<std::string> kinds;
    int onlySeed = -1;     // e: that seed alone
    bool misses = false;   // e: each recording placed off by more than a sample, on stderr
    double hiss = 0.0;     // l: white noise of this RMS in place of each event

    bool wanted (const std::string& kind) const
    {
        return kinds.empty() || std::find (kinds.begin(), kinds.end(), kind) != kinds.end();
    }
};

void header (const Options& o, const char* first, const std::vector<std::string>& columns)
{
    std::printf ("%-6s %-8s", first, "rule");
    for (const auto& c : columns)
        std::printf (" %11.11s", c.c_str());
    std::printf ("\n");
    (void) o;
}

/** A recording holding no sweep: one of the first set's events or room
    noises, or one of the second set's mixtures. */
std::vector<double> recordingAlone (const std::string& kind, std::size_t n, Random& random)
{
    for (const char* m : second::mixtureKinds)
        if (kind == m)
            return second::mixture (kind, n, random);
    return eventAlone (kind, n, random);
}

/** Recordings holding no sweep. */
void falseFinds (const Options& o)
{
    std::vector<std::string> kinds;
    for (const char* k : eventKinds)
        if (o.wanted (k))
            kinds.push_back (k);
    for (const char* k : { "hum50", "hum60", "rumble", "white" })
        if (o.wanted (k))
            kinds.push_back (k);
    for (const char* k : second::mixtureKinds)
        if (o.wanted (k))
            kinds.push_back (k);
    const int seeds = o.seeds.at ('n');
    std::printf ("\nRecordings holding no sweep found as an arrival, \"R\" and the number refused as holding an event on"
                 " the loudspeaker's sound (of %d seeds per kind)\n", seeds);
    auto columns = kinds;
    columns.push_back ("silence");
    columns.push_back ("ms/check");
    header (o, "length", columns);
    for (const auto& name : o.lengths)
    {
        const auto s = setupOf (name);
        std::vector<Tally> tallies;
        for (std::size_t k = 0; k < kinds.size(); ++k)
            tallies.emplace_back (o.rules.size());
        std::vector<std::atomic<long long>> micros (o.rules.size());
        parallel ((int) kinds.size() * seeds, o.threads, [&] (int job) {
            if (o.onlySeed >= 0 && job != o.onlySeed)
                return;
            const auto k = (std::size_t) job % kinds.size();
            Random random (1000u + (std::uint64_t) (job / (int) kinds.size()) * 7919u + k);
            const auto a = analysed (s, recordingAlone (kinds[k], s.recordLength, random));
            for (std::size_t r = 0; r < o.rules.size(); ++r)
            {
                const auto start = juce::Time::getHighResolutionTicks();
                const auto out = judge (s, o.rules[r], a);
                tallies[k].found[r] += out.found ? 1 : 0;
                tallies[k].exact[r] += out.refused ? 1 : 0;
                if (o.misses && (out.found || out.refused))
                    std::fprintf (stderr, "%s %s %s job %d at %.1f\n", out.found ? "found" : "refused", name.c_str(),
                                  kinds[k].c_str(), job, out.position);
                micros[r] += (long long) (juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - start) * 1e6);
            }
        });
        const auto silence = analysed (s, std::vector<double> (s.recordLength, 0.0));
        for (std::size_t r = 0; r < o.rules.size(); ++r)
        {
            std::printf ("%-6s %-8s", name.c_str(), o.rules[r].name.c_str());
            for (auto& t : tallies)
                std::printf (" %11s", t.exact[r] > 0 ? (std::to_string (t.found[r].load()) + " R" + std::to_string (t.exact[r].load())).c_str()
                                                     : std::to_string (t.found[r].load()).c_str());
            std::printf (" %11s %11.1f\n", judge (s, o.rules[r], silence).found ? "FOUND" : "no",
                         (double) micros[r].load() / 1000.0 / (double) (kinds.size() * (std::size_t) seeds));
        }
        std::fflush (stdout);
    }
}

std::vector<std::string> loudspeakers (const Options& o)
{
    std::vector<std::string> out;
    for (const char* k : loudspeakerKinds)
        if (o.wanted (k))
            out.push_back (k);
    return out;
}

/** Each loudspeaker through clean cabins. */
void cleanCabins (const Options& o)
{
    const auto kinds = loudspeakers (o);
    const int seeds = o.seeds.at ('c');
    std::printf ("\nLoudspeakers through clean cabins: found / found within one sample of the largest peak (of %d seeds)\n", seeds);
    header (o, "length", kinds);
    for (const auto& name : o.lengths)
    {
        const auto s = setupOf (name);
        std::vector<Tally> tallies;
        std::vector<std::vector<double>> speakers;
        for (const auto& k : kinds)
        {
            tallies.emplace_back (o.rules.size());
            speakers.push_back (loudspeaker (k));
        }
        parallel ((int) kinds.size() * seeds, o.threads, [&] (int job) {
            const auto k = (std::size_t) job % kinds.size();
            const auto r0 = cabinRecording (s, speakers[k], 20000u + (std::uint64_t) (job / (int) kinds.size()));
            for (std::size_t r = 0; r < o.rules.size(); ++r)
            {
                const auto out = judge (s, o.rules[r], r0.a);
                tallies[k].found[r] += out.found ? 1 : 0;
                tallies[k].exact[r] += out.found && std::abs (out.position - r0.truth) <= 1.0 ? 1 : 0;
            }
        });
        for (std::size_t r = 0; r < o.rules.size(); ++r)
        {
            std::printf ("%-6s %-8s", name.c_str(), o.rules[r].name.c_str());
            for (auto& t : tallies)
                std::printf (" %5d/%5d", t.found[r].load(), t.exact[r].load());
            std::printf ("\n");
        }
        std::fflush (stdout);
    }
}

/** A full-range loudspeaker in clean reverberant halls. */
void halls (const Options& o)
{
    const int seeds = o.seeds.at ('h');
    std::printf ("\nA full-range loudspeaker in a reverberant hall (RT 2 ... 6 s), clean: found / within one sample of the"
                 " largest peak (of %d seeds)\n", seeds);
    header (o, "length", { "hall" });
    const auto speaker = loudspeaker ("full");
    for (const auto& name : o.lengths)
    {
        const auto s = setupOf (name);
        Tally tally (o.rules.size());
        parallel (seeds, o.threads, [&] (int i) {
            Random random (30000u + (std::uint64_t) i);
            const auto room = hall (random, 2.0 + 4.0 * (double) i / std::max (seeds - 1, 1));
            const auto path = convolve (speaker, room, speaker.size() + room.size());
            auto rec = measurement (s, path, (std::size_t) random.uniform (24.0, 480.0), measuredRms);
            add (rec, white (random, s.recordLength, floorRms));
            const auto a = analysed (s, rec);
            const double truth = largestPeak (s, a.h);
            for (std::size_t r = 0; r < o.rules.size(); ++r)
            {
                const auto out = judge (s, o.rules[r], a);
                tally.found[r] += out.found ? 1 : 0;
                tally.exact[r] += out.found && std::abs (out.position - truth) <= 1.0 ? 1 : 0;
            }
        });
        for (std::size_t r = 0; r < o.rules.size(); ++r)
            std::printf ("%-6s %-8s %5d/%5d\n", name.c_str(), o.rules[r].name.c_str(), tally.found[r].load(), tally.exact[r].load());
        std::fflush (stdout);
    }
}

/** The clean cabin recordings with a door slam or a click in them. */
void eventsInMeasurements (const Options& o)
{
    const auto kinds = loudspeakers (o);
    const int seeds = o.seeds.at ('e');
    std::printf ("\nA door slam (peak 0.3) or a click (0.5) at a random time in a cabin measurement: found / within one"
                 " sample of the same rule without the event (of %d seeds); \"apart\": of the events that do not overlap the"
                 " time in which the recording holds the loudspeaker's own sweep (within 30 dB of its loudest, 30 ms of room"
                 " after it), those within one sample / all of them\n", seeds);
    for (const char* event : { "door", "click" })
    {
        std::printf ("%s\n", event);
        header (o, "length", kinds);
        for (const auto& name : o.lengths)
        {
            const auto s = setupOf (name);
            std::vector<Tally> tallies, apart;
            std::vector<std::vector<double>> speakers;
            std::vector<std::pair<double, double>> ranges;
            std::vector<std::atomic<int>> separate (kinds.size());
            for (const auto& k : kinds)
            {
                tallies.emplace_back (o.rules.size());
                apart.emplace_back (o.rules.size());
                speakers.push_back (loudspeaker (k));
                ranges.push_back (rangeOf (speakers.back()));
            }
            parallel ((int) kinds.size() * seeds, o.threads, [&] (int job) {
                const auto k = (std::size_t) job % kinds.size();
                const auto seed = (std::uint64_t) (job / (int) kinds.size());
                if (o.onlySeed >= 0 && (int) seed != o.onlySeed)
                    return;
                const auto r0 = cabinRecording (s, speakers[k], 40000u + seed);
                Random random (50000u + seed * 31u + k);
                std::vector<double> e (s.recordLength, 0.0);
                const bool door = std::string (event) == "door";
                const auto at = random.index (s.recordLength - (door ? (std::size_t) (0.05 * fs) : 100));
                if (door)
                    addDoor (e, at, 0.3, random);
                else
                    addClick (e, at, 0.5 * random.sign(), random);
                const bool away = ! coincides (s, r0.delay, ranges[k], at, door ? (std::size_t) (0.05 * fs) : 100);
                separate[k] += away ? 1 : 0;
                auto recording = r0.clean;
                add (recording, e);
                const auto a = analysed (s, recording);
                for (std::size_t r = 0; r < o.rules.size(); ++r)
                {
                    const auto without = judge (s, o.rules[r], r0.a);
                    const auto with = judge (s, o.rules[r], a);
                    const bool exact = with.found && without.found && std::abs (with.position - without.position) <= 1.0;
                    tallies[k].found[r] += with.found ? 1 : 0;
                    tallies[k].exact[r] += exact ? 1 : 0;
                    apart[k].exact[r] += away && exact ? 1 : 0;
                    if (o.misses && ! exact)
                        std::fprintf (stderr, "miss %s %s %s seed %d: without %d %.1f with %d %.1f event at %zu (%s) delay %zu\n",
                                      event, name.c_str(), kinds[k].c_str(), (int) seed, (int) without.found,
                                      without.position, (int) with.found, with.position, at, away ? "apart" : "over", r0.delay);
                }
            });
            for (std::size_t r = 0; r < o.rules.size(); ++r)
            {
                std::printf ("%-6s %-8s", name.c_str(), o.rules[r].name.c_str());
                for (auto& t : tallies)
                    std::printf (" %5d/%5d", t.found[r].load(), t.exact[r].load());
                std::printf ("\n%-6s %-8s", "", "  apart");
                for (std::size_t k = 0; k < kinds.size(); ++k)
                    std::printf (" %5d/%5d", apart[k].exact[r].load(), separate[k].load());
                std::printf ("\n");
            }
            std::fflush (stdout);
        }
    }
}

/** The lowest level found in white noise, hum and rumble. */
void lowestLevels (const Options& o)
{
    const auto kinds = loudspeakers (o);
    const int seeds = o.seeds.at ('w');
    std::printf ("\nLowest level (dB re the noise RMS, 1 dB steps, -60 at most) at which every one of %d seeds is found, and"
                 " found within 1 ms of where the same rule places the clean recording (its largest peak when the rule"
                 " misses that); in brackets the worst distance (samples) at 0 dB; after R the recordings refused as"
                 " holding an event on the loudspeaker's sound, at every level tried\n", seeds);
    std::printf ("%-6s %-10s %-7s", "length", "speaker", "noise");
    for (const auto& r : o.rules)
        std::printf (" %26.26s", r.name.c_str());
    std::printf ("\n");
    for (const auto& name : o.lengths)
    {
        const auto s = setupOf (name);
        for (const auto& kind : kinds)
        {
            const auto speaker = loudspeaker (kind);
            for (const char* noise : { "white", "hum50", "rumble" })
            {
                // Recordings of the loudspeaker alone (RMS 0.01, on a floor of
                // 1e-5) and of the noise alone: any level is a mix of the two.
                // Both pages take events out of a recording before
                // deconvolving it, and the imaging page steady lines, which
                // is not linear: the levels are mixed as recordings.
                std::vector<std::vector<double>> cleanRecording ((std::size_t) seeds), noiseRecording ((std::size_t) seeds);
                std::vector<Analysed> clean ((std::size_t) seeds);
                std::vector<double> truth ((std::size_t) seeds);
                parallel (seeds, o.threads, [&] (int i) {
                    Random random (60000u + (std::uint64_t) i);
                    const auto room = cabin (random);
                    const auto path = convolve (speaker, room, speaker.size() + room.size());
                    auto rec = measurement (s, path, (std::size_t) random.uniform (24.0, 480.0), noiseRms);
                    add (rec, white (random, s.recordLength, floorRms));
                    clean[(std::size_t) i] = analysed (s, rec);
                    truth[(std::size_t) i] = largestPeak (s, clean[(std::size_t) i].h);
                    cleanRecording[(std::size_t) i] = std::move (rec);
                    noiseRecording[(std::size_t) i] = roomNoise (noise, s.recordLength, random, noiseRms);
                });
                std::printf ("%-6s %-10s %-7s", name.c_str(), kind.c_str(), noise);
                for (const auto& rule : o.rules)
                {
                    std::vector<double> reference (truth);
                    for (int i = 0; i < seeds; ++i)
                    {
                        const auto out = judge (s, rule, clean[(std::size_t) i]);
                        if (out.found)
                            reference[(std::size_t) i] = out.position;
                    }
                    std::mutex lock;
                    double worst = 0.0;
                    std::atomic<int> refused { 0 };
                    // Whether every seed is found (and placed, when asked) at db.
                    auto everySeed = [&] (int db, bool placed, bool keepWorst) {
                        std::atomic<int> missed { 0 };
                        parallel (seeds, o.threads, [&] (int i) {
                            auto x = noiseRecording[(std::size_t) i];
                            const double g = std::pow (10.0, db / 20.0);
                            for (std::size_t k = 0; k < x.size(); ++k)
                                x[k] += g * cleanRecording[(std::size_t) i][k];
                            const auto out = judge (s, rule, analysed (s, x));
                            refused += out.refused ? 1 : 0;
                            const double distance = out.found ? std::abs (out.position - reference[(std::size_t) i]) : 1e9;
                            if (! out.found || (placed && distance > 0.001 * fs))
                                ++missed;
                            if (keepWorst)
                            {
                                std::lock_guard<std::mutex> g (lock);
                                worst = std::max (worst, distance);
                            }
                        });
                        return missed == 0;
                    };
                    everySeed (0, false, true);
                    auto lowestOf = [&] (bool placed) {
                        int lowest = 0, missedAt = -60;
                        if (! everySeed (lowest, placed, false))
                        {
                            while (lowest < 40 && ! everySeed (lowest, placed, false))
                                lowest += 10;
                            missedAt = lowest - 10;
                        }
                        else if (everySeed (missedAt, placed, false))
                            lowest = missedAt;
                        while (lowest - missedAt > 1)
                        {
                            const int mid = (lowest + missedAt) / 2;
                            (everySeed (mid, placed, false) ? lowest : missedAt) = mid;
                        }
                        return lowest;
                    };
                    const int found = lowestOf (false), placed = lowestOf (true);
                    char cell[64];
                    std::snprintf (cell, sizeof cell, "%4d %4d (%s) R%d", found, placed,
                                   worst > 1e8 ? "miss" : juce::String (worst, 1).toRawUTF8(), refused.load());
                    std::printf (" %26s", cell);
                }
                std::printf ("\n");
                std::fflush (stdout);
            }
        }
    }
}

/** A loudspeaker of the second set through one of its cabins, with its
    delay (0.5 ... 10 ms), level and floor drawn from the seed. */
struct SecondRecording
{
    std::vector<double> clean;
    std::size_t delay = 0;
    double lowHz = 20.0, highHz = 20000.0;   // where the loudspeaker is within 30 dB of its loudest
};

SecondRecording secondRecording (const Setup& s, const std::string& kind, Random& random)
{
    const auto speaker = second::loudspeaker (kind, random);
    const auto room = second::cabin (random);
    const auto path = convolve (speaker, room, speaker.size() + room.size());
    SecondRecording r;
    r.delay = (std::size_t) random.uniform (24.0, 480.0);
    std::tie (r.lowHz, r.highHz) = rangeOf (speaker);
    r.clean = measurement (s, path, r.delay, measuredRms * std::pow (10.0, random.uniform (-10.0, 10.0) / 20.0));
    add (r.clean, white (random, s.recordLength, floorRms * std::pow (10.0, random.uniform (0.0, 20.0) / 20.0)));
    return r;
}

/** The index of a kind in a list of names (its seeds do not depend on which
    kinds a run asks for). */
template <std::size_t N>
std::uint64_t indexIn (const char* const (&names)[N], const std::string& kind)
{
    return (std::uint64_t) (std::find (std::begin (names), std::end (names), kind) - std::begin (names));
}

/** The sweep's frequency when it reaches the microphone at recording sample i. */
double sweepHzAt (const Setup& s, std::size_t delay, double i)
{
    const double share = std::clamp ((i - (double) (s.preroll + delay)) / (double) s.sweepLength(), 0.0, 1.0);
    return 20.0 * std::pow (1000.0, share);
}

/** The second set's low loudspeakers with one event at a random time. */
void lowWithEvents (const Options& o)
{
    std::vector<std::string> kinds;
    for (const char* k : second::lowKinds)
        if (o.wanted (k))
            kinds.push_back (k);
    const int seeds = o.seeds.at ('l');
    const auto& rule = o.rules.front();
    std::printf ("\nSecond set: a low loudspeaker through a cabin with one event at a random time (%d seeds per cell, rule"
                 " %s): refused / placed more than 0.5 ms from the same recording without the event and not refused / not"
                 " found / within one sample; without the event: refused, not found\n", seeds, rule.name.c_str());
    std::printf ("%-6s %-10s", "length", "speaker");
    for (const char* e : second::eventKinds)
        std::printf (" %24s", e);
    std::printf (" %12s\n", "without");
    for (const auto& name : o.lengths)
    {
        const auto s = setupOf (name);
        for (const auto& kind : kinds)
        {
            constexpr std::size_t events = std::size (second::eventKinds);
            std::array<std::atomic<int>, events> refused {}, off {}, missed {}, exact {};
            std::atomic<int> cleanRefused { 0 }, cleanMissed { 0 };
            parallel (seeds, o.threads, [&] (int seed) {
                if (o.onlySeed >= 0 && seed != o.onlySeed)
                    return;
                Random random (70000u + (std::uint64_t) seed * 13u + indexIn (second::lowKinds, kind));
                const auto r0 = secondRecording (s, kind, random);
                if (o.onlySeed >= 0)
                    std::fprintf (stderr, "[without]\n");
                const auto without = judge (s, rule, analysed (s, r0.clean));
                cleanRefused += without.refused ? 1 : 0;
                cleanMissed += ! without.found && ! without.refused ? 1 : 0;
                if (o.misses && (without.refused || ! without.found))
                    std::fprintf (stderr, "without %s %s %s seed %d\n", without.refused ? "refused" : "not found", name.c_str(),
                                  kind.c_str(), seed);
                for (std::size_t e = 0; e < events; ++e)
                {
                    const std::string event = second::eventKinds[e];
                    auto recording = r0.clean;
                    const auto at = random.index (s.recordLength - second::eventLength (event));
                    if (o.hiss > 0.0)
                        add (recording, white (random, s.recordLength, o.hiss));
                    else
                        second::addEvent (event, recording, at, random);
                    if (o.onlySeed >= 0)
                        std::fprintf (stderr, "[%s at %.3f s]\n", event.c_str(), (double) at / fs);
                    const auto with = judge (s, rule, analysed (s, recording));
                    const double distance = std::abs (with.position - without.position);
                    const bool bad = with.found && without.found && distance > 0.0005 * fs;
                    refused[e] += with.refused ? 1 : 0;
                    off[e] += bad ? 1 : 0;
                    missed[e] += ! with.found && ! with.refused ? 1 : 0;
                    exact[e] += with.found && without.found && distance <= 1.0 ? 1 : 0;
                    if (o.misses && (bad || with.refused))
                        std::fprintf (stderr, "%s %s %s %s seed %d: without %.1f with %.1f, event at %.3f s (sweep %.0f Hz"
                                      " there), speaker %.0f ... %.0f Hz\n", bad ? "off" : "refused", name.c_str(),
                                      kind.c_str(), event.c_str(), seed, without.position, with.position, (double) at / fs,
                                      sweepHzAt (s, r0.delay, (double) at), r0.lowHz, r0.highHz);
                }
            });
            std::printf ("%-6s %-10s", name.c_str(), kind.c_str());
            for (std::size_t e = 0; e < events; ++e)
            {
                char cell[64];
                std::snprintf (cell, sizeof cell, "%d/%d/%d/%d", refused[e].load(), off[e].load(), missed[e].load(), exact[e].load());
                std::printf (" %24s", cell);
            }
            std::printf (" %6d %5d\n", cleanRefused.load(), cleanMissed.load());
            std::fflush (stdout);
        }
    }
}

/** The second set's loudspeakers clean and in room noise. */
void secondClean (const Options& o)
{
    std::vector<std::string> kinds;
    for (const char* k : second::allKinds)
        if (o.wanted (k))
            kinds.push_back (k);
    const int seeds = o.seeds.at ('k');
    const auto& rule = o.rules.front();
    const char* const noises[] = { "white", "hum50", "rumble" };
    const int levels[] = { 0, -10, -20, -30 };
    std::printf ("\nSecond set: every loudspeaker through a cabin (%d seeds, rule %s): clean found / refused / within one"
                 " sample of the largest peak; in noise (RMS 0.01, the loudspeaker at 0, -10, -20, -30 dB re the noise)"
                 " found / refused per level\n", seeds, rule.name.c_str());
    for (const auto& name : o.lengths)
    {
        const auto s = setupOf (name);
        for (const auto& kind : kinds)
        {
            std::atomic<int> found { 0 }, refused { 0 }, exact { 0 };
            std::array<std::array<std::atomic<int>, 4>, 3> noisyFound {}, noisyRefused {};
            parallel (seeds, o.threads, [&] (int seed) {
                if (o.onlySeed >= 0 && seed != o.onlySeed)
                    return;
                Random random (90000u + (std::uint64_t) seed * 17u + indexIn (second::allKinds, kind));
                const auto r0 = secondRecording (s, kind, random);
                const auto a = analysed (s, r0.clean);
                const auto out = judge (s, rule, a);
                found += out.found ? 1 : 0;
                refused += out.refused ? 1 : 0;
                exact += out.found && std::abs (out.position - largestPeak (s, a.h)) <= 1.0 ? 1 : 0;
                if (o.misses && out.refused)
                    std::fprintf (stderr, "clean refused %s %s seed %d\n", name.c_str(), kind.c_str(), seed);
                // The loudspeaker at a level re the noise: its recording scaled to that RMS over the sweep.
                double power = 0.0;
                for (std::size_t i = s.preroll; i < s.preroll + s.sweepLength(); ++i)
                    power += r0.clean[i] * r0.clean[i];
                const double rms = std::sqrt (power / (double) s.sweepLength());
                for (std::size_t n = 0; n < std::size (noises); ++n)
                {
                    const auto noise = roomNoise (noises[n], s.recordLength, random, noiseRms);
                    for (std::size_t l = 0; l < std::size (levels); ++l)
                    {
                        auto x = noise;
                        const double g = noiseRms * std::pow (10.0, levels[l] / 20.0) / rms;
                        for (std::size_t i = 0; i < x.size(); ++i)
                            x[i] += g * r0.clean[i];
                        const auto noisy = judge (s, rule, analysed (s, x));
                        noisyFound[n][l] += noisy.found ? 1 : 0;
                        noisyRefused[n][l] += noisy.refused ? 1 : 0;
                        if (o.misses && noisy.refused)
                            std::fprintf (stderr, "noisy refused %s %s %s %d dB seed %d\n", name.c_str(), kind.c_str(), noises[n],
                                          levels[l], seed);
                    }
                }
            });
            std::printf ("%-6s %-10s clean %d/%d/%d", name.c_str(), kind.c_str(), found.load(), refused.load(), exact.load());
            for (std::size_t n = 0; n < std::size (noises); ++n)
            {
                std::printf ("  %s", noises[n]);
                for (std::size_t l = 0; l < std::size (levels); ++l)
                    std::printf (" %d/%d", noisyFound[n][l].load(), noisyRefused[n][l].load());
            }
            std::printf ("\n");
            std::fflush (stdout);
        }
    }
}
} // namespace

int main (int argc, char** argv)
{
    Options o;
    std::string ruleNames, seedText;
    for (int a = 1; a < argc; ++a)
    {
        const std::string arg = argv[a];
        const auto eq = arg.find ('=');
        const auto key = arg.substr (0, eq), value = eq == std::string::npos ? std::string() : arg.substr (eq + 1);
        if (key == "parts")
            o.parts = value;
        else if (key == "seeds")
            for (auto& s : o.seeds)
                s.second = std::max (1, std::atoi (value.c_str()));
        else if (key == "threads")
            o.threads = std::clamp (std::atoi (value.c_str()), 1, 4);
        else if (key == "lengths")
            o.lengths = split (value);
        else if (key == "rules")
            ruleNames = value;
        else if (key == "kinds")
            o.kinds = split (value);
        else if (key == "seed")
        {
            o.onlySeed = std::atoi (value.c_str());
            tellEvents = o.onlySeed >= 0;
        }
        else if (key == "misses")
            o.misses = value != "0";
        else if (key == "hiss")
            o.hiss = std::max (0.0, std::atof (value.c_str()));
        else
        {
            std::fprintf (stderr, "unknown argument %s (see the top of ArrivalStatistics.cpp)\n", arg.c_str());
            return 1;
        }
    }
    const auto names = split (ruleNames);
    for (const auto& r : arrivalRules::all())
        if (names.empty() || std::find (names.begin(), names.end(), r.name) != names.end())
            o.rules.push_back (r);

    std::printf ("Rules:");
    for (const auto& r : o.rules)
        std::printf (" %s", r.name.c_str());
    std::printf ("\n");
    for (char part : o.parts)
    {
        if (part == 'n')
            falseFinds (o);
        else if (part == 'c')
            cleanCabins (o);
        else if (part == 'h')
            halls (o);
        else if (part == 'e')
            eventsInMeasurements (o);
        else if (part == 'w')
            lowestLevels (o);
        else if (part == 'l')
            lowWithEvents (o);
        else if (part == 'k')
            secondClean (o);
    }
    return 0;
}
