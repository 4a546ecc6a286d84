// How often the arrival check takes noise for an arrival, and how well it
// finds and places a real one, over many seeds: too slow for the test suite
// (a 60 s imaging sweep alone is a 2^23-point deconvolution per seed).
//
//   vyr_arrival_stats [seeds] [seeds with a sweep] [threads] [parts] [longest]
//
// parts: any of n (noise alone), s (a sweep at the noise's level), m (margins),
// r (how often a 1 s sweep in white noise is found at -20 … -30 dB);
// all three when left out; longest: the longest sweep in seconds to run.
//
// Noise-only recordings (no sweep in them) of every sweep length the sweep
// page (0.5, 1, 2, 4 s, 0.3 s of pre-roll) and the imaging page (2 … 60 s, no
// pre-roll) offer, with four kinds of noise:
//   hum50, hum60  mains hum with its 2nd (-6 dB) and 3rd (-10.5 dB) harmonics,
//                 random phases, and a white floor 40 dB under the hum;
//   brown         white noise through a leaky integrator (pole 0.999);
//   white         Gaussian.
// Then the sweep itself, at the noise's RMS (over the sweep), in each kind of
// noise, as a full-range channel and as a subwoofer (the sweep low-passed at
// 80 Hz, 24 dB/octave Butterworth): the worst distance to where the same
// recording without noise places the arrival. Last, how far under the noise
// a 1 s sweep page sweep and a 5 s imaging sweep are still found in every
// seed.

#include "core/ExpSweep.h"
#include "core/ImpulseChecks.h"
#include "core/SweepAnalysis.h"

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
constexpr double fs = 48000.0;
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

const char* const kinds[] = { "hum50", "hum60", "brown", "white" };

std::vector<float> noiseOf (const std::string& kind, int n, unsigned seed)
{
    std::mt19937 random (seed);
    std::normal_distribution<double> gauss;
    std::vector<double> x ((size_t) n);

    if (kind == "hum50" || kind == "hum60")
    {
        const double f0 = kind == "hum50" ? 50.0 : 60.0;
        std::uniform_real_distribution<double> phase (0.0, 2.0 * M_PI);
        const double p1 = phase (random), p2 = phase (random), p3 = phase (random);
        const double humRms = std::sqrt ((1.0 + 0.25 + 0.09) / 2.0);
        for (int i = 0; i < n; ++i)
        {
            const double t = i / fs;
            x[(size_t) i] = std::sin (2 * M_PI * f0 * t + p1) + 0.5 * std::sin (4 * M_PI * f0 * t + p2)
                            + 0.3 * std::sin (6 * M_PI * f0 * t + p3) + 0.01 * humRms * gauss (random);
        }
    }
    else if (kind == "brown")
    {
        double y = 0.0;
        for (int i = -20000; i < n; ++i)
        {
            y = 0.999 * y + gauss (random);
            if (i >= 0)
                x[(size_t) i] = y;
        }
    }
    else
    {
        for (auto& v : x)
            v = gauss (random);
    }

    double power = 0.0;
    for (double v : x)
        power += v * v;
    const double scale = noiseRms / std::sqrt (power / n);
    std::vector<float> out ((size_t) n);
    for (int i = 0; i < n; ++i)
        out[(size_t) i] = (float) (x[(size_t) i] * scale);
    return out;
}

/** 4th-order Butterworth low-pass as two biquads (bilinear transform). */
std::vector<float> lowPass80 (const std::vector<float>& in)
{
    std::vector<double> y (in.begin(), in.end());
    for (double q : { 0.54119610, 1.30656296 })
    {
        const double w0 = 2 * M_PI * 80.0 / fs, alpha = std::sin (w0) / (2 * q), c = std::cos (w0);
        const double a0 = 1 + alpha;
        const double b0 = (1 - c) / 2 / a0, b1 = (1 - c) / a0, b2 = b0, a1 = -2 * c / a0, a2 = (1 - alpha) / a0;
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        for (auto& v : y)
        {
            const double out = b0 * v + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1; x1 = v; y2 = y1; y1 = out;
            v = out;
        }
    }
    return { y.begin(), y.end() };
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

/** The sweep as the microphone hears it, `delay` samples late, at `level` dB
    re the noise RMS (RMS over the sweep's length). */
std::vector<float> sweepRecording (const Setup& s, const ExpSweep& sweep, bool sub, int delay, double levelDb)
{
    std::vector<float> played (sweep.sweep.size() + 4800, 0.0f);
    for (size_t i = 0; i < sweep.sweep.size(); ++i)
        played[i] = 0.7f * sweep.sweep[i];
    if (sub)
        played = lowPass80 (played);
    double power = 0.0;
    for (size_t i = 0; i < sweep.sweep.size(); ++i)
        power += (double) played[i] * played[i];
    const double gain = noiseRms / std::sqrt (power / (double) sweep.sweep.size()) * std::pow (10.0, levelDb / 20.0);

    std::vector<float> rec ((size_t) s.recordLength, 0.0f);
    for (size_t i = 0; i < played.size(); ++i)
    {
        const size_t at = (size_t) (s.preroll + delay) + i;
        if (at < rec.size())
            rec[at] = (float) (played[i] * gain);
    }
    return rec;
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
    auto all = setups();
    all.erase (std::remove_if (all.begin(), all.end(), [&] (const Setup& s) { return s.lengthMs > longest * 1000; }), all.end());

    if (parts.find ('n') != std::string::npos)
    {
    std::printf ("Noise alone found as an arrival (of %d seeds); silence\n", seeds);
    std::printf ("%-8s %7s %7s %7s %7s %7s %8s %6s\n", "page", "length", "hum50", "hum60", "brown", "white", "silence", "s/run");
    for (const auto& s : all)
    {
        const auto sweep = makeExpSweep (fs, s.lengthMs, 20.0, 20000.0);
        std::atomic<int> found[4] {};
        const auto start = juce::Time::getMillisecondCounterHiRes();
        parallel (4 * seeds, threads, [&] (int job) {
            const int k = job % 4;
            const auto rec = noiseOf (kinds[k], s.recordLength, 1000u + (unsigned) (job / 4));
            if (analyse (s, sweep, rec).found)
                ++found[k];
        });
        const double perRun = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0 / (4 * seeds) * threads;
        const bool silence = analyse (s, sweep, std::vector<float> ((size_t) s.recordLength, 0.0f)).found;
        std::printf ("%-8s %6.1fs %7d %7d %7d %7d %8s %6.2f\n", s.page, s.lengthMs / 1000.0, found[0].load(), found[1].load(),
                     found[2].load(), found[3].load(), silence ? "FOUND" : "no", perRun);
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
            for (int k = 0; k < 4; ++k)
            {
                std::atomic<int> missed { 0 };
                std::mutex lock;
                double worst = 0.0;
                parallel (sweepSeeds, threads, [&] (int i) {
                    const int delay = 37 + 53 * i;   // up to about 45 ms
                    const auto clean = sweepRecording (s, sweep, sub, delay, 0.0);
                    auto noisy = noiseOf (kinds[k], s.recordLength, 5000u + (unsigned) i);
                    for (size_t j = 0; j < noisy.size(); ++j)
                        noisy[j] += clean[j];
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
                             kinds[k], missed.load(), worst, worst / fs * 1000.0);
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
            for (int k = 0; k < 4; ++k)
            {
                auto everySeed = [&] (int level)
                {
                    std::atomic<int> missed { 0 };
                    parallel (sweepSeeds, threads, [&] (int i) {
                        const int delay = 37 + 53 * i;
                        auto noisy = noiseOf (kinds[k], s.recordLength, 9000u + (unsigned) i);
                        const auto clean = sweepRecording (s, sweep, sub, delay, level);
                        for (size_t j = 0; j < noisy.size(); ++j)
                            noisy[j] += clean[j];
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
                             kinds[k], lowest);
                std::fflush (stdout);
            }
    }
    }

    if (parts.find ('r') != std::string::npos)
    {
        const auto& s = all[1];   // the sweep page's 1 s sweep
        const auto sweep = makeExpSweep (fs, s.lengthMs, 20.0, 20000.0);
        std::printf ("\n1 s sweep in white noise, found within 1 ms (of %d seeds)\n", sweepSeeds);
        for (int level : { -20, -22, -24, -25, -26, -28, -30 })
        {
            std::atomic<int> found { 0 };
            parallel (sweepSeeds, threads, [&] (int i) {
                auto noisy = noiseOf ("white", s.recordLength, 9000u + (unsigned) i);
                const auto clean = sweepRecording (s, sweep, false, 37 + 53 * i, level);
                for (size_t j = 0; j < noisy.size(); ++j)
                    noisy[j] += clean[j];
                const auto reference = analyse (s, sweep, clean);
                const auto o = analyse (s, sweep, noisy);
                if (o.found && std::abs (o.position - reference.position) <= 0.001 * fs)
                    ++found;
            });
            std::printf ("%4d dB: %d\n", level, found.load());
            std::fflush (stdout);
        }
    }
    return 0;
}
