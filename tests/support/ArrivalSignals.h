#pragma once

// What a microphone records in a car or a room besides the sweep, and what a
// loudspeaker and a room do to the sweep, for the tests and the statistics
// program of the arrival check. Everything is at 48 kHz, levels are linear
// (1 = full scale), and every signal comes from its seed alone.
//
//   room noise     "hum50", "hum60": mains hum with its 2nd (-6 dB) and 3rd
//                  (-10.5 dB) harmonics at random phases over a white floor
//                  40 dB under it; "brown": rumble, white noise through a
//                  leaky integrator (pole 0.999); "white": Gaussian.
//   events         "click": one click on digital silence; "clickfloor": the
//                  same on a white floor of 1e-4; "clickloud": a full-scale
//                  click on a white floor of -40 dBFS; "door": a door slam,
//                  50 ms of broadband noise; "speech": speech-like bursts
//                  (syllables of voiced sound through formants, and
//                  fricatives); "truck": a passing truck, 2 s of rumble
//                  swelling and fading; "dc": a DC offset alone; "dcfloor":
//                  DC 0.02 on a floor of 1e-4; "silence".
//   paths          subwooferPath: an 80 Hz 24 dB/octave low-pass;
//                  loudspeakerPath: a tweeter, midrange, woofer (also
//                  inverted), subwoofer or full-range loudspeaker;
//                  roomResponse: a two-way loudspeaker in a living room or a
//                  car (direct sound, early reflections, room modes, a
//                  decaying diffuse tail); cabinResponse: a car cabin
//                  (direct sound, strong early reflections, a windscreen, a
//                  short tail); hallResponse: a reverberant room.

#include "core/ExpSweep.h"
#include "core/Fft.h"
#include "core/FftOrder.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace arrivalSignals
{
constexpr double rate = 48000.0;
constexpr double floorRms = 1e-4;

/** Scales x to the given RMS (x itself when it is silent). */
inline std::vector<float> toRms (const std::vector<double>& x, double rms)
{
    double power = 0.0;
    for (double v : x)
        power += v * v;
    const double scale = power > 0.0 ? rms / std::sqrt (power / (double) x.size()) : 0.0;
    std::vector<float> out (x.size());
    for (std::size_t i = 0; i < x.size(); ++i)
        out[i] = (float) (x[i] * scale);
    return out;
}

/** Room noise of the given RMS (see the top of this file). */
inline std::vector<float> roomNoise (const std::string& kind, std::size_t n, unsigned seed, double rms = 0.01)
{
    std::mt19937 random (seed);
    std::normal_distribution<double> gauss;
    std::vector<double> x (n);
    if (kind == "brown")
    {
        double y = 0.0;
        for (int i = -20000; i < (int) n; ++i)
        {
            y = 0.999 * y + gauss (random);
            if (i >= 0)
                x[(std::size_t) i] = y;
        }
    }
    else if (kind == "white")
    {
        for (auto& v : x)
            v = gauss (random);
    }
    else
    {
        const double f0 = kind == "hum50" ? 50.0 : 60.0, w = 2.0 * M_PI * f0 / rate;
        std::uniform_real_distribution<double> phase (0.0, 2.0 * M_PI);
        const double p1 = phase (random), p2 = phase (random), p3 = phase (random);
        const double humRms = std::sqrt ((1.0 + 0.25 + 0.09) / 2.0);
        for (std::size_t i = 0; i < n; ++i)
            x[i] = std::sin (w * (double) i + p1) + 0.5 * std::sin (2.0 * w * (double) i + p2)
                   + 0.3 * std::sin (3.0 * w * (double) i + p3) + 0.01 * humRms * gauss (random);
    }
    return toRms (x, rms);
}

/** A resonator (two poles at f with bandwidth bw Hz, unit gain at f) run over x. */
inline void resonate (std::vector<double>& x, double f, double bw)
{
    const double r = std::exp (-M_PI * bw / rate), c = 2.0 * r * std::cos (2.0 * M_PI * f / rate);
    const double g = (1.0 - r) * std::sqrt (1.0 - c + r * r);
    double y1 = 0.0, y2 = 0.0;
    for (auto& v : x)
    {
        const double y = g * v + c * y1 - r * r * y2;
        y2 = y1, y1 = y;
        v = y;
    }
}

/** A recording of n samples that holds one event and no sweep (see the top of
    this file); the event lies at a random time of the recording. */
inline std::vector<float> eventRecording (const std::string& kind, std::size_t n, unsigned seed)
{
    std::mt19937 random (seed);
    std::normal_distribution<double> gauss;
    std::uniform_real_distribution<double> unit (0.0, 1.0);
    std::vector<double> x (n, 0.0);
    const bool onFloor = kind == "clickfloor" || kind == "door" || kind == "speech" || kind == "dcfloor" || kind == "truck";
    auto at = [&] (double before) { return (std::size_t) (unit (random) * (double) (n - (std::size_t) (before * rate))); };

    if (kind == "click" || kind == "clickfloor")
    {
        // A sharp click: one sample of 0.2 ... 0.9 of either sign and a
        // 0.3 ms ring after it.
        const std::size_t t = at (0.001);
        const double a = (unit (random) < 0.5 ? -1.0 : 1.0) * (0.2 + 0.7 * unit (random));
        x[t] = a;
        for (std::size_t k = 1; k < 15; ++k)
            x[t + k] = -0.5 * a * std::exp (-(double) k / 4.0) * std::cos (2.0 * M_PI * 7000.0 * (double) k / rate);
    }
    else if (kind == "door")
    {
        // 50 ms of broadband noise, RMS 0.1 ... 0.3, with 2 ms edges.
        const std::size_t length = (std::size_t) (0.05 * rate), edge = (std::size_t) (0.002 * rate);
        const std::size_t t = at (0.05);
        const double level = 0.1 + 0.2 * unit (random);
        for (std::size_t k = 0; k < length; ++k)
        {
            const double e = std::min ({ 1.0, (double) k / (double) edge, (double) (length - k) / (double) edge });
            x[t + k] = level * e * gauss (random);
        }
    }
    else if (kind == "speech")
    {
        // Syllables from a random time on, for up to 3 s: voiced ones (a
        // pulse train at 100 ... 220 Hz through three formants) and
        // fricatives (differentiated noise), each 60 ... 250 ms with a
        // raised-cosine envelope, 40 ... 200 ms apart, RMS about 0.05.
        std::size_t t = at (0.3);
        const std::size_t stop = std::min (n, t + (std::size_t) (3.0 * rate));
        while (t < stop)
        {
            const auto length = std::min ((std::size_t) ((0.06 + 0.19 * unit (random)) * rate), stop - t);
            std::vector<double> s (length, 0.0);
            if (unit (random) < 0.8)
            {
                const double f0 = 100.0 + 120.0 * unit (random), glide = 1.0 + 0.3 * (unit (random) - 0.5);
                double phase = 0.0;
                for (std::size_t k = 0; k < length; ++k)
                {
                    phase += f0 * (1.0 + (glide - 1.0) * (double) k / (double) length) / rate;
                    if (phase >= 1.0)
                    {
                        phase -= 1.0;
                        s[k] = 1.0;
                    }
                }
                resonate (s, 300.0 + 500.0 * unit (random), 80.0);
                auto second = s, third = s;
                resonate (second, 900.0 + 1400.0 * unit (random), 120.0);
                resonate (third, 2400.0 + 800.0 * unit (random), 160.0);
                for (std::size_t k = 0; k < length; ++k)
                    s[k] += 0.5 * second[k] + 0.25 * third[k];
            }
            else
            {
                double previous = 0.0;
                for (auto& v : s)
                {
                    const double g = gauss (random);
                    v = g - previous;
                    previous = g;
                }
            }
            double power = 0.0;
            for (double v : s)
                power += v * v;
            const double scale = power > 0.0 ? 0.05 * (0.5 + unit (random)) / std::sqrt (power / (double) length) : 0.0;
            for (std::size_t k = 0; k < length; ++k)
                x[t + k] += scale * s[k] * 0.5 * (1.0 - std::cos (2.0 * M_PI * (double) k / (double) length));
            t += length + (std::size_t) ((0.04 + 0.16 * unit (random)) * rate);
        }
    }
    else if (kind == "dc")
    {
        // A constant of 0.005 ... 0.05 of either sign.
        const double level = (unit (random) < 0.5 ? -1.0 : 1.0) * (0.005 + 0.045 * unit (random));
        std::fill (x.begin(), x.end(), level);
    }
    else if (kind == "dcfloor")
    {
        std::fill (x.begin(), x.end(), 0.02);
    }
    else if (kind == "clickloud")
    {
        // A full-scale click on white noise of RMS 0.01.
        for (auto& v : x)
            v = 0.01 * gauss (random);
        const std::size_t t = at (0.001);
        x[t] += unit (random) < 0.5 ? -1.0 : 1.0;
    }
    else if (kind == "truck")
    {
        // 2 s of rumble (white noise through two leaky integrators) under a
        // raised-cosine swell, RMS up to 0.05 ... 0.2, centred anywhere.
        const auto length = (std::size_t) (2.0 * rate);
        const double centre = unit (random) * (double) n, level = 0.05 + 0.15 * unit (random);
        std::vector<double> r (length);
        double y1 = 0.0, y2 = 0.0;
        for (auto& v : r)
        {
            y1 = 0.995 * y1 + gauss (random);
            y2 = 0.995 * y2 + y1;
            v = y2;
        }
        double power = 0.0;
        for (double v : r)
            power += v * v;
        const double scale = level / std::sqrt (power / (double) length);
        for (std::size_t k = 0; k < length; ++k)
        {
            const long i = (long) (centre - 0.5 * (double) length) + (long) k;
            if (i >= 0 && i < (long) n)
                x[(std::size_t) i] += scale * r[k] * (1.0 - std::cos (2.0 * M_PI * (double) k / (double) length));
        }
    }

    if (onFloor)
        for (auto& v : x)
            v += floorRms * gauss (random);

    return { x.begin(), x.end() };
}

/** Biquad coefficients b0, b1, b2, a1, a2 (a0 = 1) of a low- or high-pass of
    quality q at f (bilinear transform). */
struct Biquad
{
    double b0, b1, b2, a1, a2;

    static Biquad pass (bool high, double f, double q)
    {
        const double w0 = 2.0 * M_PI * f / rate, alpha = std::sin (w0) / (2.0 * q), c = std::cos (w0);
        const double a0 = 1.0 + alpha;
        const double b0 = (high ? (1.0 + c) : (1.0 - c)) / 2.0 / a0;
        return { b0, (high ? -2.0 : 2.0) * b0, b0, -2.0 * c / a0, (1.0 - alpha) / a0 };
    }

    template <typename T>
    void run (std::vector<T>& x) const
    {
        double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
        for (auto& v : x)
        {
            const double y = b0 * (double) v + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1, x1 = (double) v, y2 = y1, y1 = y;
            v = (T) y;
        }
    }
};

/** A door's thump, 0.2 s: a 35 Hz swing of `peak` dying in 40 ms, and the
    crack of the latch (white noise, a fifth of it, dying in 3 ms). */
inline std::vector<float> doorThump (double peak)
{
    std::mt19937 random (5);
    std::normal_distribution<double> gauss;
    std::vector<float> x ((std::size_t) (0.2 * rate));
    for (std::size_t k = 0; k < x.size(); ++k)
    {
        const double t = (double) k / rate;
        x[k] = (float) (peak * (std::exp (-t / 0.04) * std::sin (2.0 * M_PI * 35.0 * t) + 0.2 * std::exp (-t / 0.003) * gauss (random)));
    }
    return x;
}

/** 4th-order Butterworth low-pass at 80 Hz (two biquads): a subwoofer's path. */
inline std::vector<float> subwooferPath (std::vector<float> x)
{
    for (double q : { 0.54119610, 1.30656296 })
        Biquad::pass (false, 80.0, q).run (x);
    return x;
}

/** The impulse response (0.25 s) of a loudspeaker through its crossover:
    "tweeter2", "tweeter3.5", "tweeter5" (Butterworth high-pass at that many
    kHz) with "/2" or "/4" for its order; "mid" (300 Hz to 3 kHz, 4th order);
    "woofer" (40 Hz closed box, 4th order low-pass at 200 Hz), "woofer-"
    (the same inverted); "sub" (the 80 Hz low-pass of subwooferPath and a
    25 Hz subsonic filter); "full" (60 Hz to 18 kHz). */
inline std::vector<double> loudspeakerPath (const std::string& kind)
{
    std::vector<double> x ((std::size_t) (0.25 * rate), 0.0);
    x[0] = 1.0;
    auto butterworth = [&] (bool high, double f, int order)
    {
        if (order == 2)
            Biquad::pass (high, f, std::sqrt (0.5)).run (x);
        else
            for (double q : { 0.54119610, 1.30656296 })
                Biquad::pass (high, f, q).run (x);
    };
    if (kind.rfind ("tweeter", 0) == 0)
    {
        const auto slash = kind.find ('/');
        butterworth (true, 1000.0 * std::stod (kind.substr (7, slash - 7)), std::stoi (kind.substr (slash + 1)));
    }
    else if (kind == "mid")
    {
        butterworth (true, 300.0, 4);
        butterworth (false, 3000.0, 4);
    }
    else if (kind == "woofer" || kind == "woofer-")
    {
        Biquad::pass (true, 40.0, 0.8).run (x);
        butterworth (false, 200.0, 4);
        if (kind == "woofer-")
            for (auto& v : x)
                v = -v;
    }
    else if (kind == "sub")
    {
        butterworth (false, 80.0, 4);
        Biquad::pass (true, 25.0, 0.7).run (x);
    }
    else
    {
        Biquad::pass (true, 60.0, 0.7).run (x);
        Biquad::pass (false, 18000.0, 0.7).run (x);
    }
    return x;
}

/** A car cabin, 0.25 s, its direct sound at index 100: 5 ... 20 early
    reflections 1 ... 8 ms after it of 0.3 ... 0.9 of it (the first as strong
    as the direct sound when `windscreen` is set), and a diffuse tail 20 dB
    under the direct sound decaying with a reverberation time of 60 ...
    150 ms. */
inline std::vector<double> cabinResponse (unsigned seed, bool windscreen)
{
    std::mt19937 random (seed);
    std::normal_distribution<double> gauss;
    std::uniform_real_distribution<double> unit (0.0, 1.0);
    std::vector<double> ir ((std::size_t) (0.25 * rate), 0.0);
    constexpr std::size_t direct = 100;
    ir[direct] = 1.0;
    const int count = 5 + (int) (unit (random) * 16.0);
    for (int r = 0; r < count; ++r)
    {
        const auto at = direct + (std::size_t) ((0.001 + 0.007 * unit (random)) * rate);
        ir[at] += windscreen && r == 0 ? 1.0 : 0.3 + 0.6 * unit (random);
    }
    if (windscreen)
        ir[direct + (std::size_t) (0.0012 * rate)] += 1.0;
    const double rt = 0.06 + 0.09 * unit (random);
    for (std::size_t i = direct + 48; i < ir.size(); ++i)
        ir[i] += 0.1 * gauss (random) * std::exp (-6.9 * (double) (i - direct) / rate / rt);
    return ir;
}

/** A reverberant room with a reverberation time of `rt` seconds: its direct
    sound at index 100, a few reflections 5 ... 30 ms after it, and a diffuse
    tail from 3 ms on carrying as much energy as the direct sound, as long as
    the reverberation. */
inline std::vector<double> hallResponse (unsigned seed, double rt)
{
    std::mt19937 random (seed);
    std::normal_distribution<double> gauss;
    std::uniform_real_distribution<double> unit (0.0, 1.0);
    std::vector<double> ir ((std::size_t) (rt * rate), 0.0);
    constexpr std::size_t direct = 100;
    ir[direct] = 1.0;
    for (int r = 0; r < 6; ++r)
        ir[direct + (std::size_t) ((0.005 + 0.025 * unit (random)) * rate)] += 0.2 + 0.4 * unit (random);
    const double level = 1.0 / std::sqrt (rt / 13.8 * rate);
    for (std::size_t i = direct + (std::size_t) (0.003 * rate); i < ir.size(); ++i)
        ir[i] += level * gauss (random) * std::exp (-6.9 * (double) (i - direct) / rate / rt);
    return ir;
}

/** The convolution of two responses, full length (one FFT of both). */
inline std::vector<double> cascade (const std::vector<double>& a, const std::vector<double>& b)
{
    const std::size_t length = a.size() + b.size() - 1;
    Fft fft (fftOrderFor (length));
    const auto size = (std::size_t) fft.getSize();
    Fft::Buffer x (2 * size, 0.0f), y (2 * size, 0.0f);
    std::copy (a.begin(), a.end(), x.begin());
    std::copy (b.begin(), b.end(), y.begin());
    fft.performRealOnlyForwardTransform (x.data(), true);
    fft.performRealOnlyForwardTransform (y.data(), true);
    for (std::size_t k = 0; k <= size / 2; ++k)
    {
        const float re = x[2 * k] * y[2 * k] - x[2 * k + 1] * y[2 * k + 1];
        const float im = x[2 * k] * y[2 * k + 1] + x[2 * k + 1] * y[2 * k];
        x[2 * k] = re, x[2 * k + 1] = im;
    }
    fft.performRealOnlyInverseTransform (x.data());
    return { x.begin(), x.begin() + (std::ptrdiff_t) length };
}

/** The impulse response of a two-way loudspeaker in a room, 0.6 s long, its
    direct sound starting at index `direct` (its peak, the largest magnitude
    of the response, a sample or two later; see peakOf): the loudspeaker
    (described below); four to eight early reflections 0.5 …
    15 ms late, each duller than the direct sound; three to five room modes
    between 35 and 160 Hz ringing for 0.2 ... 0.6 s, which start together
    with the direct sound and make its low-frequency lobe; a diffuse tail from
    5 ms on decaying with a reverberation time of 0.05 ... 0.6 s (a car to a
    living room). */
inline std::vector<double> roomResponse (unsigned seed, std::size_t direct = 200)
{
    std::mt19937 random (seed);
    std::normal_distribution<double> gauss;
    std::uniform_real_distribution<double> unit (0.0, 1.0);
    const std::size_t n = (std::size_t) (0.6 * rate);

    // The loudspeaker alone, 20 ms: a 2nd-order crossover at 2 ... 3.5 kHz,
    // the tweeter's top end rolled off gently, the woofer 0.05 ...
    // 0.2 ms behind it and high-passed at 40 ... 70 Hz (a closed box).
    const std::size_t speakerLength = (std::size_t) (0.02 * rate);
    const double crossover = 2000.0 + 1500.0 * unit (random), woofer = 40.0 + 30.0 * unit (random);
    std::vector<double> tweeter (speakerLength, 0.0), bass (speakerLength, 0.0);
    tweeter[0] = 1.0;
    bass[2 + (std::size_t) (unit (random) * 8.0)] = 1.0;
    Biquad::pass (true, crossover, 0.5).run (tweeter);
    const double top = 0.05 + 0.2 * unit (random);
    for (std::size_t i = 1; i < speakerLength; ++i)
        tweeter[i] = top * tweeter[i - 1] + (1.0 - top) * tweeter[i];
    Biquad::pass (false, crossover, 0.5).run (bass);
    Biquad::pass (true, woofer, 0.9).run (bass);
    std::vector<double> speaker (speakerLength);
    for (std::size_t i = 0; i < speakerLength; ++i)
        speaker[i] = tweeter[i] + bass[i];

    // Direct sound and reflections (delay in samples, gain, 1-pole dulling).
    std::vector<double> ir (n, 0.0);
    auto add = [&] (std::size_t delay, double gain, double dull)
    {
        double y = 0.0;
        for (std::size_t i = 0; i < speakerLength && delay + i < n; ++i)
        {
            y = dull * y + (1.0 - dull) * speaker[i];
            ir[delay + i] += gain * y;
        }
    };
    add (direct, 1.0, 0.0);
    const int reflections = 4 + (int) (unit (random) * 5.0);
    for (int r = 0; r < reflections; ++r)
        add (direct + (std::size_t) ((0.0005 + 0.0145 * unit (random)) * rate), (0.15 + 0.4 * unit (random)),
             0.2 + 0.6 * unit (random));

    // Room modes from the direct sound on.
    const int modes = 3 + (int) (unit (random) * 3.0);
    for (int m = 0; m < modes; ++m)
    {
        const double f = 35.0 + 125.0 * unit (random), decay = 0.2 + 0.4 * unit (random);
        const double gain = 0.005 + 0.01 * unit (random), phase = 2.0 * M_PI * unit (random);
        for (std::size_t i = direct; i < n; ++i)
        {
            const double t = (double) (i - direct) / rate;
            ir[i] += gain * std::exp (-6.9 * t / decay) * std::sin (2.0 * M_PI * f * t + phase) * std::min (1.0, t / 0.001);
        }
    }

    // Diffuse tail.
    const double reverberation = 0.05 + 0.55 * unit (random), tailLevel = 0.01 + 0.02 * unit (random);
    double y = 0.0;
    for (std::size_t i = direct + (std::size_t) (0.005 * rate); i < n; ++i)
    {
        const double t = (double) (i - direct) / rate;
        y = 0.5 * y + 0.5 * gauss (random);
        ir[i] += tailLevel * std::exp (-6.9 * t / reverberation) * y * std::min (1.0, (t - 0.005) / 0.01);
    }
    return ir;
}

/** Index of the largest magnitude of x. */
template <typename T>
std::size_t peakOf (const std::vector<T>& x)
{
    std::size_t best = 0;
    for (std::size_t i = 1; i < x.size(); ++i)
        if (std::abs (x[i]) > std::abs (x[best]))
            best = i;
    return best;
}

/** x convolved with h, cut to x's length (one FFT of the sum of both). */
inline std::vector<float> convolve (const std::vector<float>& x, const std::vector<double>& h)
{
    Fft fft (fftOrderFor (x.size() + h.size()));
    const auto size = (std::size_t) fft.getSize();
    Fft::Buffer a (2 * size, 0.0f), b (2 * size, 0.0f);
    std::copy (x.begin(), x.end(), a.begin());
    for (std::size_t i = 0; i < h.size(); ++i)
        b[i] = (float) h[i];
    fft.performRealOnlyForwardTransform (a.data(), true);
    fft.performRealOnlyForwardTransform (b.data(), true);
    for (std::size_t k = 0; k <= size / 2; ++k)
    {
        const float re = a[2 * k] * b[2 * k] - a[2 * k + 1] * b[2 * k + 1];
        const float im = a[2 * k] * b[2 * k + 1] + a[2 * k + 1] * b[2 * k];
        a[2 * k] = re, a[2 * k + 1] = im;
    }
    fft.performRealOnlyInverseTransform (a.data());
    return { a.begin(), a.begin() + (std::ptrdiff_t) x.size() };
}

/** A recording of `length` samples that holds `sound` from `start` on, scaled
    so that its RMS over the first `over` samples is `rms`. */
inline std::vector<float> soundAt (const std::vector<float>& sound, std::size_t length, std::size_t start, std::size_t over, double rms)
{
    double power = 0.0;
    for (std::size_t i = 0; i < over; ++i)
        power += (double) sound[i] * sound[i];
    const auto gain = (float) (rms / std::sqrt (power / (double) over));
    std::vector<float> rec (length, 0.0f);
    for (std::size_t i = 0; i < sound.size() && start + i < length; ++i)
        rec[start + i] = gain * sound[i];
    return rec;
}

/** The sweep as the pages play it, at 0.7 of full scale, with `after` samples of silence after it. */
inline std::vector<float> played (const ExpSweep& sweep, std::size_t after)
{
    std::vector<float> p (sweep.sweep.size() + after, 0.0f);
    for (std::size_t i = 0; i < sweep.sweep.size(); ++i)
        p[i] = 0.7f * sweep.sweep[i];
    return p;
}

} // namespace arrivalSignals
