#pragma once

// The statistics program's own recordings: cabins, rooms, loudspeakers and
// the events that happen in a car during a measurement. Made apart from the
// tests' signals (tests/support/ArrivalSignals.h), so that the arrival check
// is judged on recordings it was not tuned on. Everything is at 48 kHz,
// levels are linear (1 = full scale) and every signal comes from its seed.
//
//   loudspeakers   tweeters high-passed at 2, 3.5 and 5 kHz (2nd and 4th
//                  order Butterworth), a midrange (Linkwitz-Riley 300 Hz to
//                  3 kHz), a door woofer (closed-box roll-off near 45 Hz,
//                  Linkwitz-Riley low-pass at 200 Hz) and the same inverted,
//                  a subwoofer (Linkwitz-Riley low-pass at 80 Hz, 24 dB/oct,
//                  subsonic filter at 22 Hz) and a full-range loudspeaker
//                  (55 Hz to 18 kHz with a gentle presence bump).
//   cabins         the direct sound, 5 ... 20 early reflections 1 ... 8 ms
//                  after it of 0.3 ... 0.9 of it (in half the cabins the
//                  first one as strong as the direct sound: a windscreen),
//                  each dulled a little, and a diffuse tail 20 dB under the
//                  direct sound decaying with a reverberation time of
//                  60 ... 150 ms.
//   halls          a reverberant room: reflections 3 ... 40 ms late and a
//                  diffuse tail of 2 ... 6 s reverberation time (longer in
//                  the bass, shorter in the treble) carrying about as much
//                  energy as the direct sound.
//   events         a click on silence, on a quiet floor, and a full-scale
//                  click on a white floor of -40 dBFS; a 50 ms door slam
//                  (thump, crack and rattle); speech-like bursts; a DC
//                  offset alone and on a floor; a passing truck (about 2 s of
//                  low rumble and engine harmonics swelling and fading).
//   room noise     mains hum (50 or 60 Hz and random harmonics), rumble
//                  (brown noise), white noise.

#include "core/Fft.h"
#include "core/FftOrder.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace scenes
{
constexpr double fs = 48000.0;
constexpr double pi = 3.14159265358979323846;

/** Every random number of a scene comes from one of these, seeded. */
class Random
{
public:
    explicit Random (std::uint64_t seed) : engine (seed * 0x9E3779B97F4A7C15ull + 0x1234567ull) {}

    double uniform (double lo, double hi) { return lo + (hi - lo) * std::uniform_real_distribution<double> (0.0, 1.0) (engine); }
    double gauss() { return normal (engine); }
    bool chance (double p) { return uniform (0.0, 1.0) < p; }
    double sign() { return chance (0.5) ? 1.0 : -1.0; }
    std::size_t index (std::size_t count) { return std::min (count - 1, (std::size_t) uniform (0.0, (double) count)); }

private:
    std::mt19937_64 engine;
    std::normal_distribution<double> normal;
};

/** A second-order section (bilinear transform, as in the audio EQ cookbook),
    run in double precision. */
struct Section
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;

    static Section pass (bool high, double hz, double q)
    {
        const double w = 2.0 * pi * hz / fs, alpha = std::sin (w) / (2.0 * q), c = std::cos (w), a0 = 1.0 + alpha;
        Section s;
        s.b0 = (high ? 1.0 + c : 1.0 - c) / 2.0 / a0;
        s.b1 = (high ? -2.0 : 2.0) * s.b0;
        s.b2 = s.b0;
        s.a1 = -2.0 * c / a0;
        s.a2 = (1.0 - alpha) / a0;
        return s;
    }

    static Section peak (double hz, double q, double db)
    {
        const double a = std::pow (10.0, db / 40.0), w = 2.0 * pi * hz / fs, alpha = std::sin (w) / (2.0 * q);
        const double a0 = 1.0 + alpha / a;
        Section s;
        s.b0 = (1.0 + alpha * a) / a0;
        s.b1 = -2.0 * std::cos (w) / a0;
        s.b2 = (1.0 - alpha * a) / a0;
        s.a1 = s.b1;
        s.a2 = (1.0 - alpha / a) / a0;
        return s;
    }

    /** First order (b2 = a2 = 0). */
    static Section firstOrder (bool high, double hz)
    {
        const double k = std::tan (pi * hz / fs);
        Section s;
        s.b0 = high ? 1.0 / (1.0 + k) : k / (1.0 + k);
        s.b1 = high ? -s.b0 : s.b0;
        s.a1 = (k - 1.0) / (k + 1.0);
        return s;
    }

    void run (std::vector<double>& x) const
    {
        double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
        for (auto& v : x)
        {
            const double y = b0 * v + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1, x1 = v, y2 = y1, y1 = y;
            v = y;
        }
    }
};

/** Sections of a Butterworth high- or low-pass of order 2 or 4. */
inline std::vector<Section> butterworth (bool high, double hz, int order)
{
    if (order == 2)
        return { Section::pass (high, hz, std::sqrt (0.5)) };
    return { Section::pass (high, hz, 0.54119610), Section::pass (high, hz, 1.30656296) };
}

/** A 4th-order Linkwitz-Riley high- or low-pass (two 2nd-order Butterworths). */
inline std::vector<Section> linkwitzRiley (bool high, double hz)
{
    return { Section::pass (high, hz, std::sqrt (0.5)), Section::pass (high, hz, std::sqrt (0.5)) };
}

const char* const loudspeakerKinds[] = { "tw2k/12", "tw2k/24", "tw3k5/12", "tw3k5/24", "tw5k/12", "tw5k/24",
                                         "mid", "woofer", "wooferinv", "sub", "full" };

/** Impulse response (0.3 s) of a loudspeaker kind (see the top of this file). */
inline std::vector<double> loudspeaker (const std::string& kind)
{
    std::vector<double> x ((std::size_t) (0.3 * fs), 0.0);
    x[0] = 1.0;
    std::vector<Section> path;
    auto add = [&] (const std::vector<Section>& s) { path.insert (path.end(), s.begin(), s.end()); };
    double polarity = 1.0;
    if (kind.rfind ("tw", 0) == 0)
    {
        const double hz = kind.rfind ("tw2k/", 0) == 0 ? 2000.0 : kind.rfind ("tw3k5/", 0) == 0 ? 3500.0 : 5000.0;
        add (butterworth (true, hz, kind.back() == '2' ? 2 : 4));
        path.push_back (Section::firstOrder (false, 21000.0));
    }
    else if (kind == "mid")
    {
        add (linkwitzRiley (true, 300.0));
        add (linkwitzRiley (false, 3000.0));
    }
    else if (kind == "woofer" || kind == "wooferinv")
    {
        path.push_back (Section::pass (true, 45.0, 0.9));
        add (linkwitzRiley (false, 200.0));
        polarity = kind == "wooferinv" ? -1.0 : 1.0;
    }
    else if (kind == "sub")
    {
        add (linkwitzRiley (false, 80.0));
        path.push_back (Section::pass (true, 22.0, 0.6));
    }
    else // full range
    {
        path.push_back (Section::pass (true, 55.0, 0.8));
        path.push_back (Section::peak (3000.0, 1.2, 3.0));
        path.push_back (Section::firstOrder (false, 18000.0));
    }
    for (const auto& s : path)
        s.run (x);
    for (auto& v : x)
        v *= polarity;
    return x;
}

/** Adds `gain` times a unit impulse at fractional position `at` (a 32-tap
    Hann-windowed sinc). */
inline void addImpulse (std::vector<double>& x, double at, double gain)
{
    const auto centre = (long) std::floor (at);
    for (long k = centre - 15; k <= centre + 16; ++k)
    {
        if (k < 0 || k >= (long) x.size())
            continue;
        const double d = (double) k - at;
        const double sinc = std::abs (d) < 1e-12 ? 1.0 : std::sin (pi * d) / (pi * d);
        const double window = 0.5 + 0.5 * std::cos (pi * d / 16.5);
        x[(std::size_t) k] += gain * sinc * window;
    }
}

/** Exponentially decaying Gaussian noise from `from` on: `level` (RMS) at
    the start, reverberation time `rt` seconds, a 5 ms fade-in. */
inline void addTail (std::vector<double>& x, Random& random, std::size_t from, double level, double rt,
                     const std::vector<Section>& colour = {})
{
    std::vector<double> t (x.size() - std::min (from, x.size()));
    for (auto& v : t)
        v = random.gauss();
    for (const auto& s : colour)
        s.run (t);
    for (std::size_t i = 0; i < t.size(); ++i)
    {
        const double seconds = (double) i / fs;
        x[from + i] += level * t[i] * std::exp (-6.9078 * seconds / rt) * std::min (1.0, seconds / 0.005);
    }
}

/** A car cabin's response (0.3 s) with the direct sound at index 32. */
inline std::vector<double> cabin (Random& random)
{
    std::vector<double> x ((std::size_t) (0.3 * fs), 0.0);
    constexpr double direct = 32.0;
    addImpulse (x, direct, 1.0);
    const int count = 5 + (int) random.index (16);
    const bool windscreen = random.chance (0.5);
    std::vector<double> delays ((std::size_t) count);
    for (auto& d : delays)
        d = random.uniform (0.001, 0.008) * fs;
    std::sort (delays.begin(), delays.end());
    for (std::size_t r = 0; r < delays.size(); ++r)
    {
        // Each reflection a little duller than the direct sound.
        std::vector<double> one (x.size(), 0.0);
        addImpulse (one, direct + delays[r], windscreen && r == 0 ? 1.0 : random.uniform (0.3, 0.9));
        Section::firstOrder (false, random.uniform (4000.0, 20000.0)).run (one);
        for (std::size_t i = 0; i < x.size(); ++i)
            x[i] += one[i];
    }
    addTail (x, random, (std::size_t) (direct + 0.001 * fs), 0.1, random.uniform (0.06, 0.15),
             { Section::firstOrder (false, 6000.0) });
    return x;
}

/** A reverberant room's response (1.2 times its reverberation time) with the
    direct sound at index 32. */
inline std::vector<double> hall (Random& random, double rt)
{
    std::vector<double> x ((std::size_t) (1.2 * rt * fs), 0.0);
    constexpr double direct = 32.0;
    addImpulse (x, direct, 1.0);
    const int count = 6 + (int) random.index (10);
    for (int r = 0; r < count; ++r)
    {
        std::vector<double> one (3000, 0.0);
        addImpulse (one, 32.0, random.uniform (0.2, 0.6));
        Section::firstOrder (false, random.uniform (3000.0, 15000.0)).run (one);
        const auto at = (std::size_t) (random.uniform (0.003, 0.04) * fs);
        for (std::size_t i = 0; i < one.size() && at + i < x.size(); ++i)
            x[at + i] += one[i];
    }
    // The diffuse field in three registers, each with its own decay; the
    // level makes the tail's energy about that of the direct sound.
    const double level = random.uniform (0.7, 1.4) / std::sqrt (rt / 13.8 * fs);
    const auto from = (std::size_t) (direct + 0.004 * fs);
    addTail (x, random, from, level, 1.3 * rt, { Section::firstOrder (false, 250.0) });
    addTail (x, random, from, level, rt, { Section::firstOrder (true, 250.0), Section::firstOrder (false, 4000.0) });
    addTail (x, random, from, level, 0.6 * rt, { Section::firstOrder (true, 4000.0) });
    return x;
}

/** x convolved with h, cut to `length` samples. */
inline std::vector<double> convolve (const std::vector<double>& x, const std::vector<double>& h, std::size_t length)
{
    Fft fft (fftOrderFor (x.size() + h.size()));
    const auto size = (std::size_t) fft.getSize();
    Fft::Buffer a (2 * size, 0.0f), b (2 * size, 0.0f);
    std::copy (x.begin(), x.end(), a.begin());
    std::copy (h.begin(), h.end(), b.begin());
    fft.performRealOnlyForwardTransform (a.data(), true);
    fft.performRealOnlyForwardTransform (b.data(), true);
    for (std::size_t k = 0; k <= size / 2; ++k)
    {
        const float re = a[2 * k] * b[2 * k] - a[2 * k + 1] * b[2 * k + 1];
        const float im = a[2 * k] * b[2 * k + 1] + a[2 * k + 1] * b[2 * k];
        a[2 * k] = re, a[2 * k + 1] = im;
    }
    fft.performRealOnlyInverseTransform (a.data());
    return { a.begin(), a.begin() + (std::ptrdiff_t) std::min (length, size) };
}

inline std::vector<double> white (Random& random, std::size_t n, double rms)
{
    std::vector<double> x (n);
    for (auto& v : x)
        v = rms * random.gauss();
    return x;
}

inline double rmsOf (const std::vector<double>& x)
{
    double power = 0.0;
    for (double v : x)
        power += v * v;
    return x.empty() ? 0.0 : std::sqrt (power / (double) x.size());
}

/** Room noise of the given RMS: "hum50", "hum60", "rumble" or "white". */
inline std::vector<double> roomNoise (const std::string& kind, std::size_t n, Random& random, double rms)
{
    std::vector<double> x (n, 0.0);
    if (kind == "rumble")
    {
        double y = 0.0;
        for (long i = -40000; i < (long) n; ++i)
        {
            y = 0.9995 * y + random.gauss();
            if (i >= 0)
                x[(std::size_t) i] = y;
        }
    }
    else if (kind == "white")
    {
        x = white (random, n, 1.0);
    }
    else
    {
        const double f0 = kind == "hum50" ? 50.0 : 60.0;
        for (int k = 1; k <= 7; ++k)
        {
            const double a = k == 1 ? 1.0 : random.uniform (0.05, 0.6) / std::sqrt ((double) k);
            const double w = 2.0 * pi * f0 * k / fs, phase = random.uniform (0.0, 2.0 * pi);
            for (std::size_t i = 0; i < n; ++i)
                x[i] += a * std::sin (w * (double) i + phase);
        }
        const auto floor = white (random, n, 0.01 * rmsOf (x));
        for (std::size_t i = 0; i < n; ++i)
            x[i] += floor[i];
    }
    const double scale = rms / std::max (rmsOf (x), 1e-30);
    for (auto& v : x)
        v *= scale;
    return x;
}

const char* const eventKinds[] = { "click", "clickfloor", "click-40", "door", "speech", "dc", "dcfloor", "truck" };

/** A click: one sample of `amplitude` and a short mechanical ring after it. */
inline void addClick (std::vector<double>& x, std::size_t at, double amplitude, Random& random)
{
    const double ring = random.uniform (3000.0, 8000.0), decay = random.uniform (0.0001, 0.0004);
    for (std::size_t k = 0; k < (std::size_t) (0.002 * fs) && at + k < x.size(); ++k)
    {
        const double t = (double) k / fs;
        x[at + k] += k == 0 ? amplitude : -0.4 * amplitude * std::exp (-t / decay) * std::sin (2.0 * pi * ring * t);
    }
}

/** A 50 ms door slam peaking at `peak`, from `at` on: a low thump, a crack
    and the rattle of the panels, faded out by its end. */
inline void addDoor (std::vector<double>& x, std::size_t at, double peak, Random& random)
{
    const auto length = (std::size_t) (0.05 * fs);
    std::vector<double> d (length, 0.0);
    const double thump = random.uniform (35.0, 90.0), thumpDecay = random.uniform (0.012, 0.03);
    const double crackDecay = random.uniform (0.003, 0.01), rattleDecay = random.uniform (0.01, 0.025);
    auto crack = white (random, length, 1.0), rattle = white (random, length, 1.0);
    Section::firstOrder (true, 500.0).run (crack);
    Section::pass (false, random.uniform (900.0, 2500.0), 2.0).run (rattle);
    for (std::size_t k = 0; k < length; ++k)
    {
        const double t = (double) k / fs;
        const double attack = std::min (1.0, t / 0.0008);
        const double end = std::min (1.0, (double) (length - k) / (0.004 * fs));
        d[k] = end * attack
               * (std::exp (-t / thumpDecay) * std::sin (2.0 * pi * thump * t) + 0.5 * std::exp (-t / crackDecay) * crack[k]
                  + 0.25 * std::exp (-t / rattleDecay) * rattle[k]);
    }
    double largest = 0.0;
    for (double v : d)
        largest = std::max (largest, std::abs (v));
    for (std::size_t k = 0; k < length && at + k < x.size(); ++k)
        x[at + k] += peak / largest * d[k];
}

/** Speech-like bursts from `at` on for 1 ... 4 s: voiced syllables (a
    harmonic series on a gliding pitch shaped by three formants) and
    fricatives (high-passed noise), 80 ... 300 ms each, 50 ... 250 ms apart. */
inline void addSpeech (std::vector<double>& x, std::size_t at, Random& random)
{
    const std::size_t stop = std::min (x.size(), at + (std::size_t) (random.uniform (1.0, 4.0) * fs));
    const double level = random.uniform (0.02, 0.1);
    while (at < stop)
    {
        const auto length = std::min ((std::size_t) (random.uniform (0.08, 0.3) * fs), stop - at);
        std::vector<double> s (length, 0.0);
        if (random.chance (0.75))
        {
            const double f0 = random.uniform (90.0, 240.0), glide = random.uniform (-0.2, 0.2);
            const double formants[3] = { random.uniform (250.0, 850.0), random.uniform (850.0, 2400.0), random.uniform (2200.0, 3300.0) };
            for (int h = 1; f0 * h < 4000.0; ++h)
            {
                double a = 0.0;
                for (int f = 0; f < 3; ++f)
                {
                    const double detune = (f0 * h - formants[f]) / (60.0 + 40.0 * f);
                    a += std::pow (0.5, f) / (1.0 + detune * detune);
                }
                const double phase0 = random.uniform (0.0, 2.0 * pi);
                double phase = phase0;
                for (std::size_t k = 0; k < length; ++k)
                {
                    phase += 2.0 * pi * f0 * h * (1.0 + glide * (double) k / (double) length) / fs;
                    s[k] += a * std::sin (phase);
                }
            }
        }
        else
        {
            s = white (random, length, 1.0);
            Section::pass (true, random.uniform (2500.0, 5000.0), 0.7).run (s);
        }
        const double scale = level * random.uniform (0.5, 1.5) / std::max (rmsOf (s), 1e-30);
        for (std::size_t k = 0; k < length; ++k)
            x[at + k] += scale * s[k] * std::pow (std::sin (pi * (double) k / (double) length), 2.0);
        at += length + (std::size_t) (random.uniform (0.05, 0.25) * fs);
    }
}

/** A passing truck centred on `centre`: about 2 s of rumble below 120 Hz and
    engine harmonics, swelling and fading, peaking at RMS `level`. */
inline void addTruck (std::vector<double>& x, double centre, double level, Random& random)
{
    const double duration = random.uniform (1.6, 2.4);
    const auto length = (std::size_t) (duration * fs);
    const double start = centre - 0.5 * (double) length;
    std::vector<double> t (length, 0.0);
    auto rumble = white (random, length, 1.0);
    for (const auto& s : butterworth (false, 120.0, 4))
        s.run (rumble);
    const double f0 = random.uniform (25.0, 45.0), drift = random.uniform (-0.1, 0.1);
    double phase = 0.0;
    const double scale = 1.0 / std::max (rmsOf (rumble), 1e-30);
    for (std::size_t k = 0; k < length; ++k)
    {
        const double u = (double) k / (double) length;
        phase += 2.0 * pi * f0 * (1.0 + drift * (u - 0.5)) / fs;
        double engine = 0.0;
        for (int h = 1; h <= 4; ++h)
            engine += std::sin (h * phase + h) / h;
        t[k] = std::pow (std::sin (pi * u), 2.0) * (scale * rumble[k] + 0.7 * engine);
    }
    const double gain = level / std::max (rmsOf (t) * std::sqrt (8.0 / 3.0), 1e-30);
    for (std::size_t k = 0; k < length; ++k)
    {
        const long i = (long) std::floor (start) + (long) k;
        if (i >= 0 && i < (long) x.size())
            x[(std::size_t) i] += gain * t[k];
    }
}

/** A recording of n samples holding no sweep: one event at a random time, or
    room noise (RMS 0.01), or silence (see eventKinds and the top of this
    file). */
inline std::vector<double> eventAlone (const std::string& kind, std::size_t n, Random& random)
{
    std::vector<double> x (n, 0.0);
    auto anywhere = [&] (double reserve) { return random.index (n - std::min (n - 1, (std::size_t) (reserve * fs))); };
    if (kind == "click")
        addClick (x, anywhere (0.002), random.sign() * random.uniform (0.1, 1.0), random);
    else if (kind == "clickfloor")
    {
        x = white (random, n, random.uniform (3e-5, 3e-4));
        addClick (x, anywhere (0.002), random.sign() * random.uniform (0.1, 1.0), random);
    }
    else if (kind == "click-40")
    {
        x = white (random, n, 0.01);
        addClick (x, anywhere (0.002), random.sign(), random);
    }
    else if (kind == "door")
    {
        x = white (random, n, 1e-4);
        addDoor (x, anywhere (0.05), random.uniform (0.1, 0.6), random);
    }
    else if (kind == "speech")
    {
        x = white (random, n, 1e-4);
        addSpeech (x, anywhere (0.3), random);
    }
    else if (kind == "dc")
        std::fill (x.begin(), x.end(), random.sign() * random.uniform (0.003, 0.08));
    else if (kind == "dcfloor")
    {
        x = white (random, n, 1e-4);
        const double dc = random.sign() * random.uniform (0.005, 0.05);
        for (auto& v : x)
            v += dc;
    }
    else if (kind == "truck")
    {
        x = white (random, n, 1e-4);
        addTruck (x, random.uniform (0.0, (double) n), random.uniform (0.03, 0.3), random);
    }
    else if (kind != "silence")
        x = roomNoise (kind, n, random, 0.01);
    return x;
}
} // namespace scenes
