#pragma once

// A second set of recordings for the statistics program, made apart from the
// first (ArrivalScenes.h) and from the tests' signals, so that what was tuned
// on those is judged on cabins, loudspeakers and events it has not seen.
// Everything is at 48 kHz, levels are linear (1 = full scale) and every
// parameter is drawn from the seed.
//
//   loudspeakers   "mid": Linkwitz-Riley high-pass at 250 ... 450 Hz and
//                  low-pass at 2 ... 4 kHz, its own roll-off (2nd order)
//                  an octave under the high-pass; "woofer": a closed box
//                  (2nd-order high-pass at 45 ... 80 Hz, Q 0.6 ... 1.2)
//                  under a Linkwitz-Riley low-pass at 150 ... 400 Hz, and
//                  "wooferinv", the same inverted; "sub": a vented box (4th
//                  order at 25 ... 40 Hz) under a Linkwitz-Riley low-pass at
//                  60 ... 120 Hz; "tw": Linkwitz-Riley high-pass at 2.5 ...
//                  5 kHz; "full": a closed box at 60 ... 90 Hz, open to the
//                  top with a presence dip.
//   cabins         the direct sound and 6 ... 24 reflections 0.5 ... 12 ms
//                  after it, each dulled by a 2nd-order low-pass at 0.8 ...
//                  8 kHz (seats, headliner, carpet); in one cabin in three
//                  one reflection 1.2 ... 2 times as strong as the direct
//                  sound (a loudspeaker behind a seat or low in a door);
//                  2 ... 5 cabin modes and nulls between 40 and 250 Hz
//                  (+4 ... +12 dB, -6 ... -15 dB); a diffuse tail 10 ... 20
//                  dB under the direct sound with a reverberation time of
//                  40 ... 250 ms, shorter in the treble.
//   events         "door": a low-frequency door slam: the cabin's pressure
//                  pulse (20 ... 60 ms), its ringing at 12 ... 40 Hz, the
//                  latch's crack and a short rattle; "burst": 50 ms of white
//                  noise with 2 ms edges; "click": a click with a short ring.
//   mixtures       recordings holding no sweep: "door2", two door slams on
//                  a floor of -60 dBFS; "talkdoorclick", speech, a door slam
//                  and a click; "trucktaps", a passing truck with taps on the
//                  microphone stand.

#include "ArrivalScenes.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace second
{
using scenes::fs;
using scenes::pi;
using scenes::Random;
using scenes::Section;

const char* const lowKinds[] = { "mid", "woofer", "wooferinv", "sub" };
const char* const allKinds[] = { "tw", "mid", "woofer", "wooferinv", "sub", "full" };
const char* const eventKinds[] = { "door", "burst", "click" };
const char* const mixtureKinds[] = { "door2", "talkdoorclick", "trucktaps" };

inline void run (const std::vector<Section>& path, std::vector<double>& x)
{
    for (const auto& s : path)
        s.run (x);
}

/** Impulse response (0.4 s) of a loudspeaker kind, its crossover and box
    drawn from `random` (see the top of this file). */
inline std::vector<double> loudspeaker (const std::string& kind, Random& random)
{
    std::vector<double> x ((std::size_t) (0.4 * fs), 0.0);
    x[0] = 1.0;
    std::vector<Section> path;
    auto add = [&] (const std::vector<Section>& s) { path.insert (path.end(), s.begin(), s.end()); };
    double polarity = 1.0;
    if (kind == "mid")
    {
        const double hp = random.uniform (250.0, 450.0);
        add (scenes::linkwitzRiley (true, hp));
        add (scenes::linkwitzRiley (false, random.uniform (2000.0, 4000.0)));
        path.push_back (Section::pass (true, hp / 2.0, random.uniform (0.6, 1.0)));
    }
    else if (kind == "woofer" || kind == "wooferinv")
    {
        path.push_back (Section::pass (true, random.uniform (45.0, 80.0), random.uniform (0.6, 1.2)));
        add (scenes::linkwitzRiley (false, random.uniform (150.0, 400.0)));
        polarity = kind == "wooferinv" ? -1.0 : 1.0;
    }
    else if (kind == "sub")
    {
        const double box = random.uniform (25.0, 40.0);
        path.push_back (Section::pass (true, box, 0.54));
        path.push_back (Section::pass (true, box, 1.31));
        add (scenes::linkwitzRiley (false, random.uniform (60.0, 120.0)));
    }
    else if (kind == "tw")
        add (scenes::linkwitzRiley (true, random.uniform (2500.0, 5000.0)));
    else // full range
    {
        path.push_back (Section::pass (true, random.uniform (60.0, 90.0), 0.75));
        path.push_back (Section::peak (random.uniform (2000.0, 4000.0), 1.0, -random.uniform (2.0, 5.0)));
    }
    run (path, x);
    for (auto& v : x)
        v *= polarity;
    return x;
}

/** A car cabin's response (0.6 s) with the direct sound at index 32 (see the
    top of this file). */
inline std::vector<double> cabin (Random& random)
{
    std::vector<double> x ((std::size_t) (0.6 * fs), 0.0);
    constexpr double direct = 32.0;
    scenes::addImpulse (x, direct, 1.0);
    const int count = 6 + (int) random.index (19);
    const bool strong = random.chance (1.0 / 3.0);
    const auto strongOne = random.index ((std::size_t) count);
    for (int r = 0; r < count; ++r)
    {
        const double late = random.uniform (0.0005, 0.012);
        double gain = random.uniform (0.15, 0.8) * std::exp (-late / 0.015) * random.sign();
        if (strong && (std::size_t) r == strongOne)
            gain = random.uniform (1.2, 2.0) * random.sign();
        std::vector<double> one (x.size(), 0.0);
        scenes::addImpulse (one, direct + late * fs, gain);
        Section::pass (false, random.uniform (800.0, 8000.0), 0.7).run (one);
        for (std::size_t i = 0; i < x.size(); ++i)
            x[i] += one[i];
    }
    // The diffuse field: its energy 10 ... 20 dB under the direct sound's,
    // shorter in the treble.
    const double rt = random.uniform (0.04, 0.25);
    const double level = std::pow (10.0, -random.uniform (10.0, 20.0) / 20.0) / std::sqrt (rt / 13.8 * fs);
    const auto from = (std::size_t) (direct + 0.002 * fs);
    scenes::addTail (x, random, from, level, rt, { Section::firstOrder (false, 2000.0) });
    scenes::addTail (x, random, from, 0.5 * level, 0.6 * rt, { Section::firstOrder (true, 2000.0), Section::firstOrder (false, 6000.0) });
    // Modes and nulls of the cabin.
    const int modes = 2 + (int) random.index (4);
    for (int m = 0; m < modes; ++m)
    {
        const double hz = 40.0 * std::pow (250.0 / 40.0, random.uniform (0.0, 1.0));
        const double db = random.chance (0.7) ? random.uniform (4.0, 12.0) : -random.uniform (6.0, 15.0);
        Section::peak (hz, random.uniform (3.0, 12.0), db).run (x);
    }
    return x;
}

/** A low-frequency door slam peaking at about `peak`, from `at` on (see the
    top of this file); about 0.1 ... 0.25 s long. */
inline void addDoor (std::vector<double>& x, std::size_t at, double peak, Random& random)
{
    const double pulse = random.uniform (0.02, 0.06), ringHz = random.uniform (12.0, 40.0);
    const double ringDecay = random.uniform (0.02, 0.06);
    const auto length = (std::size_t) ((pulse + 5.0 * ringDecay) * fs);
    std::vector<double> d (length, 0.0);
    auto crack = scenes::white (random, length, 1.0), rattle = scenes::white (random, length, 1.0);
    Section::firstOrder (true, random.uniform (300.0, 1500.0)).run (crack);
    Section::pass (false, random.uniform (600.0, 2000.0), 3.0).run (rattle);
    const double crackLevel = random.uniform (0.05, 0.3), rattleLevel = random.uniform (0.02, 0.15);
    const double crackAt = random.uniform (0.0, pulse);
    const double sign = random.sign();
    for (std::size_t k = 0; k < length; ++k)
    {
        const double t = (double) k / fs;
        const double bump = t < pulse ? std::sin (pi * t / pulse) : 0.0;
        const double ring = t >= pulse * 0.5 ? -0.6 * std::exp (-(t - pulse * 0.5) / ringDecay) * std::sin (2.0 * pi * ringHz * (t - pulse * 0.5)) : 0.0;
        const double c = t >= crackAt ? crackLevel * std::exp (-(t - crackAt) / 0.004) * crack[k] : 0.0;
        const double r = t >= crackAt ? rattleLevel * std::exp (-(t - crackAt) / 0.03) * rattle[k] : 0.0;
        const double end = std::min (1.0, (double) (length - k) / (0.01 * fs));
        d[k] = end * (sign * (bump + ring) + c + r);
    }
    double largest = 0.0;
    for (double v : d)
        largest = std::max (largest, std::abs (v));
    for (std::size_t k = 0; k < length && at + k < x.size(); ++k)
        x[at + k] += peak / largest * d[k];
}

inline std::size_t doorLength() { return (std::size_t) (0.36 * fs); }

/** 50 ms of white noise of RMS `rms` with 2 ms edges, from `at` on. */
inline void addBurst (std::vector<double>& x, std::size_t at, double rms, Random& random)
{
    const auto length = (std::size_t) (0.05 * fs), edge = (std::size_t) (0.002 * fs);
    for (std::size_t k = 0; k < length && at + k < x.size(); ++k)
    {
        const double e = std::min ({ 1.0, (double) k / (double) edge, (double) (length - k) / (double) edge });
        x[at + k] += rms * e * random.gauss();
    }
}

/** A click of `amplitude`: a two-sample edge and a ring at 2 ... 10 kHz. */
inline void addClick (std::vector<double>& x, std::size_t at, double amplitude, Random& random)
{
    const double ring = random.uniform (2000.0, 10000.0), decay = random.uniform (0.0002, 0.001);
    for (std::size_t k = 0; k < (std::size_t) (0.006 * fs) && at + k < x.size(); ++k)
    {
        const double t = (double) k / fs;
        x[at + k] += (k < 2 ? amplitude * (k == 0 ? 1.0 : -0.5) : 0.0)
                     + 0.3 * amplitude * std::exp (-t / decay) * std::sin (2.0 * pi * ring * t);
    }
}

/** One event of a kind at a random level, from `at` on. */
inline void addEvent (const std::string& kind, std::vector<double>& x, std::size_t at, Random& random)
{
    if (kind == "door")
        second::addDoor (x, at, random.uniform (0.05, 0.6), random);
    else if (kind == "burst")
        addBurst (x, at, random.uniform (0.01, 0.15), random);
    else
        second::addClick (x, at, random.sign() * random.uniform (0.05, 0.9), random);
}

/** Samples an event of a kind may last. */
inline std::size_t eventLength (const std::string& kind)
{
    return kind == "door" ? doorLength() : kind == "burst" ? (std::size_t) (0.05 * fs) : (std::size_t) (0.006 * fs);
}

/** A tap on the microphone stand: a low thump of 5 ... 20 ms. */
inline void addTap (std::vector<double>& x, std::size_t at, double peak, Random& random)
{
    const double length = random.uniform (0.005, 0.02), hz = random.uniform (60.0, 250.0);
    for (std::size_t k = 0; k < (std::size_t) (3.0 * length * fs) && at + k < x.size(); ++k)
    {
        const double t = (double) k / fs;
        x[at + k] += peak * std::exp (-t / length) * std::sin (2.0 * pi * hz * t) * std::min (1.0, t / 0.0005);
    }
}

/** A recording of n samples holding no sweep (see mixtureKinds). */
inline std::vector<double> mixture (const std::string& kind, std::size_t n, Random& random)
{
    auto anywhere = [&] (std::size_t reserve) { return random.index (n - std::min (n - 1, reserve)); };
    std::vector<double> x;
    if (kind == "door2")
    {
        x = scenes::white (random, n, 1e-3);
        for (int d = 0; d < 2; ++d)
            second::addDoor (x, anywhere (doorLength()), random.uniform (0.05, 0.6), random);
    }
    else if (kind == "talkdoorclick")
    {
        x = scenes::white (random, n, 1e-4);
        scenes::addSpeech (x, anywhere ((std::size_t) (0.3 * fs)), random);
        second::addDoor (x, anywhere (doorLength()), random.uniform (0.05, 0.6), random);
        second::addClick (x, anywhere (300), random.sign() * random.uniform (0.05, 0.9), random);
    }
    else // trucktaps
    {
        x = scenes::white (random, n, 1e-4);
        scenes::addTruck (x, random.uniform (0.0, (double) n), random.uniform (0.03, 0.3), random);
        const int taps = 2 + (int) random.index (5);
        for (int t = 0; t < taps; ++t)
            addTap (x, anywhere (3000), random.uniform (0.02, 0.5), random);
    }
    return x;
}
} // namespace second
