// How often the arrival check takes something that is not a loudspeaker for
// an arrival, and how well it finds and places a real one, over many seeds:
// too slow for the test suite (a 60 s imaging sweep alone is a 2^23-point
// deconvolution per seed).
//
//   vyr_arrival_stats [seeds] [seeds with a sweep] [threads] [parts] [longest] [shortest]
//
// parts: any of
//   n  recordings without a sweep found as an arrival, per length and kind;
//   s  a sweep at the noise's RMS in each kind of room noise, as a full-range
//      channel and as a subwoofer (80 Hz, 24 dB/octave): missed, and the
//      worst distance to where the same recording without noise places it;
//   m  the lowest level (re the noise RMS) at which a 1 s sweep page sweep
//      and a 5 s imaging sweep are found within 1 ms in every seed;
//   r  how often a 1 s sweep in white noise is found at -20 … -30 dB;
//   e  a real sweep (peak 0.25 over a white floor of 1e-3) with a click, a
//      door slam or DC 0.02 in it: found within one sample of the same
//      recording without the event (of 100 seeds);
//   R  a full-range channel through a room (tests/support/ArrivalSignals.h)
//      at the noise's RMS in white noise: placed within one sample of its
//      direct sound (of 60 seeds);
// "nsm" when left out; longest, shortest: the longest and shortest sweep in
// seconds to run (all when left out).
//
// Lengths: every sweep length the sweep page (0.5, 1, 2, 4 s, 0.3 s of
// pre-roll) and the imaging page (2 … 60 s, no pre-roll) offer. The kinds of
// recording are those of tests/support/ArrivalSignals.h.

#include "core/ExpSweep.h"
#include "core/ImpulseChecks.h"
#include "core/SweepAnalysis.h"
#include "tests/support/ArrivalSignals.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace arrivalSignals;
constexpr double fs = rate;
constexpr double noiseRms = 0.01;

struct Setup
{
    const char* page;
    int lengthMs;
    int preroll;
    int recordLength;
};

std::vector<Setup> setups()
{
    std::vector<Setup> s;
    for (int ms : { 500, 1000, 2000, 4000 })
    {
        const auto t = sweepTiming (fs, ms);
        s.push_back ({ "sweep", ms, t.prerollSamples, t.recordLength });
    }
    for (int seconds : { 2, 5, 10, 20, 30, 60 })
        s.push_back ({ "imaging", seconds * 1000, 0, (int) (seconds * fs) + (int) (0.5 * fs) });
    return s;
}

const char* const noiseKinds[] = { "hum50", "hum60", "brown", "white" };
const char* const aloneKinds[] = { "hum50", "hum60", "brown", "white", "click", "clickfloor", "door", "speech", "dc", "dcfloor" };

std::vector<float> recordingOf (const std::string& kind, int n, unsigned seed)
{
    for (const char* k : noiseKinds)
        if (kind == k)
            return roomNoise (kind, (size_t) n, seed, noiseRms);
    return eventRecording (kind, (size_t) n, seed);
}

struct Outcome
{
    bool found = false;
    double position = 0.0;   // arrival in samples from where the sweep's first sample was played
};

Outcome analyse (const Setup& s, const ExpSweep& sweep, const std::vector<float>& recording)
{
    Outcome o;
    if (std::string (s.page) == "sweep")
    {
        const auto a = analyseSweep (recording, sweep, s.preroll, 0.5f, false, nullptr);
        o.found = a.valid;
        o.position = a.rawArrivalMs * fs / 1000.0;
        return o;
    }
    const auto ir = deconvolveSweep (recording, sweep);
    const auto c = checkArrival (ir, recording.size(), sweep.inverseFilter.size(), 0);
    o.found = c.found;
    o.position = (double) c.peakPosition - (double) (sweep.sweep.size() - 1);
    return o;
}

/** The sweep as played (0.7 of full scale) with `after` samples of silence
    after it, through a subwoofer's path when `sub` is set. */
std::vector<float> played (const ExpSweep& sweep, bool sub, size_t after = 4800)
{
    std::vector<float> p (sweep.sweep.size() + after, 0.0f);
    for (size_t i = 0; i < sweep.sweep.size(); ++i)
        p[i] = 0.7f * sweep.sweep[i];
    return sub ? subwooferPath (p) : p;
}

/** `sound` placed `delay` samples after the sweep's start in a recording of
    the setup, scaled so that its RMS over the sweep's length is `rms`. */
std::vector<float> placed (const Setup& s, const std::vector<float>& sound, size_t sweepLength, int delay, double rms)
{
    double power = 0.0;
    for (size_t i = 0; i < sweepLength; ++i)
        power += (double) sound[i] * sound[i];
    const double gain = rms / std::sqrt (power / (double) sweepLength);
    std::vector<float> rec ((size_t) s.recordLength, 0.0f);
    for (size_t i = 0; i < sound.size(); ++i)
    {
        const size_t at = (size_t) (s.preroll + delay) + i;
        if (at < rec.size())
            rec[at] = (float) (sound[i] * gain);
    }
    return rec;
}

/** The sweep as the microphone hears it, `delay` samples late, at `levelDb`
    re the noise RMS (RMS over the sweep's length). */
std::vector<float> sweepRecording (const Setup& s, const ExpSweep& sweep, bool sub, int delay, double levelDb)
{
    return placed (s, played (sweep, sub), sweep.sweep.size(), delay, noiseRms * std::pow (10.0, levelDb / 20.0));
}

void add (std::vector<float>& to, const std::vector<float>& x)
{
    for (size_t j = 0; j < to.size() && j < x.size(); ++j)
        to[j] += x[j];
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
} // namespace

int main (int argc, char** argv)
{
    const int seeds = argc > 1 ? std::atoi (argv[1]) : 150;
    const int sweepSeeds = argc > 2 ? std::atoi (argv[2]) : 40;
    const int threads = argc > 3 ? std::atoi (argv[3]) : 3;
    const std::string parts = argc > 4 ? argv[4] : "nsm";
    const int longest = argc > 5 ? std::atoi (argv[5]) : 60;
    const int shortest = argc > 6 ? std::atoi (argv[6]) : 0;
    auto all = setups();
    all.erase (std::remove_if (all.begin(), all.end(), [&] (const Setup& s)
                               { return s.lengthMs > longest * 1000 || s.lengthMs < shortest * 1000; }),
               all.end());
    constexpr int kindCount = (int) std::size (aloneKinds);

    if (parts.find ('n') != std::string::npos)
    {
        std::printf ("A recording without a sweep found as an arrival (of %d seeds)\n", seeds);
        std::printf ("%-8s %7s", "page", "length");
        for (const char* k : aloneKinds)
            std::printf (" %6.6s", k);
        std::printf (" %8s %6s\n", "silence", "s/run");
        for (const auto& s : all)
        {
            const auto sweep = makeExpSweep (fs, s.lengthMs, 20.0, 20000.0);
            std::vector<std::atomic<int>> found ((size_t) kindCount);
            const auto start = juce::Time::getMillisecondCounterHiRes();
            parallel (kindCount * seeds, threads, [&] (int job) {
                const int k = job % kindCount;
                if (analyse (s, sweep, recordingOf (aloneKinds[k], s.recordLength, 1000u + (unsigned) (job / kindCount))).found)
                    ++found[(size_t) k];
            });
            const double perRun = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0 / (kindCount * seeds) * threads;
            const bool silence = analyse (s, sweep, recordingOf ("silence", s.recordLength, 1)).found;
            std::printf ("%-8s %6.1fs", s.page, s.lengthMs / 1000.0);
            for (auto& f : found)
                std::printf (" %6d", f.load());
            std::printf (" %8s %6.2f\n", silence ? "FOUND" : "no", perRun);
            std::fflush (stdout);
        }
    }

    if (parts.find ('s') != std::string::npos)
    {
        std::printf ("\nA sweep at the noise's RMS (of %d seeds): missed, and the worst distance to the noise-free arrival\n", sweepSeeds);
        std::printf ("%-8s %7s %-5s %-6s %6s %10s %9s\n", "page", "length", "chan", "noise", "missed", "worst/smp", "worst/ms");
        for (const auto& s : all)
        {
            const auto sweep = makeExpSweep (fs, s.lengthMs, 20.0, 20000.0);
            for (bool sub : { false, true })
                for (const char* kind : noiseKinds)
                {
                    std::atomic<int> missed { 0 };
                    std::mutex lock;
                    double worst = 0.0;
                    parallel (sweepSeeds, threads, [&] (int i) {
                        const int delay = 37 + 53 * i;   // up to about 45 ms
                        const auto clean = sweepRecording (s, sweep, sub, delay, 0.0);
                        auto noisy = recordingOf (kind, s.recordLength, 5000u + (unsigned) i);
                        add (noisy, clean);
                        const auto reference = analyse (s, sweep, clean);
                        const auto o = analyse (s, sweep, noisy);
                        if (! o.found || ! reference.found)
                        {
                            ++missed;
                            return;
                        }
                        std::lock_guard<std::mutex> g (lock);
                        worst = std::max (worst, std::abs (o.position - reference.position));
                    });
                    std::printf ("%-8s %6.1fs %-5s %-6s %6d %10.2f %9.3f\n", s.page, s.lengthMs / 1000.0, sub ? "sub" : "full",
                                 kind, missed.load(), worst, worst / fs * 1000.0);
                    std::fflush (stdout);
                }
        }
    }

    if (parts.find ('m') != std::string::npos)
    {
        std::printf ("\nLowest level (dB re the noise RMS, bisected to 1 dB, -90 at most) at which the sweep is found within 1 ms in every one of %d seeds\n", sweepSeeds);
        for (const auto& s : all)
        {
            if (! ((std::string (s.page) == "sweep" && s.lengthMs == 1000) || (std::string (s.page) == "imaging" && s.lengthMs == 5000)))
                continue;
            const auto sweep = makeExpSweep (fs, s.lengthMs, 20.0, 20000.0);
            for (bool sub : { false, true })
                for (const char* kind : noiseKinds)
                {
                    auto everySeed = [&] (int level)
                    {
                        std::atomic<int> missed { 0 };
                        parallel (sweepSeeds, threads, [&] (int i) {
                            const int delay = 37 + 53 * i;
                            auto noisy = recordingOf (kind, s.recordLength, 9000u + (unsigned) i);
                            const auto clean = sweepRecording (s, sweep, sub, delay, level);
                            add (noisy, clean);
                            const auto reference = analyse (s, sweep, clean);
                            const auto o = analyse (s, sweep, noisy);
                            if (! o.found || std::abs (o.position - reference.position) > 0.001 * fs)
                                ++missed;
                        });
                        return missed == 0;
                    };
                    // Bisection between a level that is found and one that is not.
                    int lowest = 0, missedAt = -90;
                    if (! everySeed (lowest))
                        lowest = 1;
                    else if (everySeed (missedAt))
                        lowest = missedAt;
                    else
                        while (lowest - missedAt > 1)
                        {
                            const int mid = (lowest + missedAt) / 2;
                            (everySeed (mid) ? lowest : missedAt) = mid;
                        }
                    std::printf ("%-8s %6.1fs %-5s %-6s found down to %d dB\n", s.page, s.lengthMs / 1000.0, sub ? "sub" : "full",
                                 kind, lowest);
                    std::fflush (stdout);
                }
        }
    }

    const auto oneSecond = std::find_if (all.begin(), all.end(), [] (const Setup& s)
                                         { return std::string (s.page) == "sweep" && s.lengthMs == 1000; });
    if (parts.find ('r') != std::string::npos && oneSecond != all.end())
    {
        const auto& s = *oneSecond;   // the sweep page's 1 s sweep
        const auto sweep = makeExpSweep (fs, s.lengthMs, 20.0, 20000.0);
        std::printf ("\n1 s sweep in white noise, found within 1 ms (of %d seeds)\n", sweepSeeds);
        for (int level : { -20, -22, -24, -25, -26, -28, -30 })
        {
            std::atomic<int> found { 0 };
            parallel (sweepSeeds, threads, [&] (int i) {
                auto noisy = recordingOf ("white", s.recordLength, 9000u + (unsigned) i);
                add (noisy, sweepRecording (s, sweep, false, 37 + 53 * i, level));
                const auto reference = analyse (s, sweep, sweepRecording (s, sweep, false, 37 + 53 * i, level));
                const auto o = analyse (s, sweep, noisy);
                if (o.found && std::abs (o.position - reference.position) <= 0.001 * fs)
                    ++found;
            });
            std::printf ("%4d dB: %d\n", level, found.load());
            std::fflush (stdout);
        }
    }

    if (parts.find ('e') != std::string::npos)
    {
        constexpr int eventSeeds = 100;
        std::printf ("\nA sweep (peak 0.25 over a white floor of 1e-3) with an event in it, found within one sample of the recording"
                     " without it (of %d seeds), and the worst distance in samples\n", eventSeeds);
        std::printf ("%-8s %7s %12s %12s %12s\n", "page", "length", "click", "door", "dc 0.02");
        for (const auto& s : all)
        {
            const auto sweep = makeExpSweep (fs, s.lengthMs, 20.0, 20000.0);
            std::printf ("%-8s %6.1fs", s.page, s.lengthMs / 1000.0);
            for (const char* kind : { "click", "door", "dcfloor" })
            {
                std::atomic<int> exact { 0 };
                std::mutex lock;
                double worst = 0.0;
                parallel (eventSeeds, threads, [&] (int i) {
                    const int delay = 37 + 53 * (i % 40);
                    auto rec = placed (s, played (sweep, false), sweep.sweep.size(), delay, 0.25 / std::sqrt (2.0));
                    add (rec, roomNoise ("white", (size_t) s.recordLength, 7000u + (unsigned) i, 1e-3));
                    const auto reference = analyse (s, sweep, rec);
                    add (rec, recordingOf (kind, s.recordLength, 3000u + (unsigned) i));
                    const auto o = analyse (s, sweep, rec);
                    const double distance = o.found && reference.found ? std::abs (o.position - reference.position) : 1e9;
                    if (distance <= 1.0)
                        ++exact;
                    std::lock_guard<std::mutex> g (lock);
                    worst = std::max (worst, distance);
                });
                std::printf (" %5d %6.2f", exact.load(), std::min (worst, 9999.0));
            }
            std::printf ("\n");
            std::fflush (stdout);
        }
    }

    if (parts.find ('R') != std::string::npos)
    {
        constexpr int roomSeeds = 60;
        constexpr int direct = 200;
        std::printf ("\nA full-range channel through a room at the noise's RMS (white), within one sample of its direct"
                     " sound's peak (of %d seeds): without noise, with noise, the worst distance in samples\n", roomSeeds);
        for (const auto& s : all)
        {
            if (s.lengthMs > 5000)
                continue;
            const auto sweep = makeExpSweep (fs, s.lengthMs, 20.0, 20000.0);
            std::atomic<int> clean { 0 }, noisy { 0 };
            std::mutex lock;
            double worst = 0.0;
            parallel (roomSeeds, threads, [&] (int i) {
                const auto ir = roomResponse (400u + (unsigned) i, direct);
                const int delay = 37 + 53 * (i % 40);
                const double truth = delay + (double) peakOf (ir);
                auto rec = placed (s, convolve (played (sweep, false, ir.size()), ir), sweep.sweep.size(), delay, noiseRms);
                const auto reference = analyse (s, sweep, rec);
                add (rec, roomNoise ("white", (size_t) s.recordLength, 8000u + (unsigned) i, noiseRms));
                const auto o = analyse (s, sweep, rec);
                if (reference.found && std::abs (reference.position - truth) <= 1.0)
                    ++clean;
                const double distance = o.found ? std::abs (o.position - truth) : 1e9;
                if (distance <= 1.0)
                    ++noisy;
                std::lock_guard<std::mutex> g (lock);
                worst = std::max (worst, distance);
            });
            std::printf ("%-8s %6.1fs %5d %5d %9.2f\n", s.page, s.lengthMs / 1000.0, clean.load(), noisy.load(), std::min (worst, 99999.0));
            std::fflush (stdout);
        }
    }
    return 0;
}
