#pragma once

// Someone talking in the car while a page measures: syllables of voiced
// sound, each a train of glottal pulses (Rosenberg's shape: a raised-cosine
// opening and a quarter-cosine closing, differentiated as the lips radiate)
// on a gliding pitch with jitter and shimmer, through the four formants of
// one of five vowels (two-pole resonators in cascade, as a formant
// synthesiser chains them), opened and closed by the syllable's own
// envelope; some syllables start with a fricative (noise through a band of
// 3 ... 7 kHz). Everything comes from the seed.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <random>
#include <vector>

namespace voices
{
/** Talk from `from` seconds on for `seconds` into a recording of `n`
    samples at `rate`, with an RMS of `rms` over that stretch. */
inline std::vector<float> talk (std::size_t n, double rate, double from, double seconds, double rms, unsigned seed)
{
    constexpr double pi = 3.14159265358979323846;
    std::mt19937 random (seed * 2654435761u + 17u);
    std::uniform_real_distribution<double> unit (0.0, 1.0);
    std::normal_distribution<double> gauss;
    auto between = [&] (double lo, double hi) { return lo + (hi - lo) * unit (random); };

    // F1 ... F4 of a, e, i, o, u (Hz).
    static const double vowels[5][4] = { { 730, 1090, 2440, 3400 }, { 530, 1840, 2480, 3500 }, { 270, 2290, 3010, 3600 },
                                         { 570, 840, 2410, 3400 }, { 300, 870, 2240, 3300 } };
    static const double widths[4] = { 60, 90, 120, 150 };

    std::vector<double> x (n, 0.0);
    const auto first = (std::size_t) std::max (0.0, from * rate);
    const auto stop = std::min (n, (std::size_t) std::max (0.0, (from + seconds) * rate));
    std::size_t at = first;
    while (at < stop)
    {
        // A fricative before some syllables.
        if (unit (random) < 0.4)
        {
            const auto length = std::min ((std::size_t) (between (0.04, 0.1) * rate), stop - at);
            const double centre = between (3000.0, 7000.0), r = std::exp (-pi * 2000.0 / rate);
            const double c = 2.0 * r * std::cos (2.0 * pi * centre / rate);
            double y1 = 0.0, y2 = 0.0;
            for (std::size_t k = 0; k < length; ++k)
            {
                const double y = (1.0 - r) * gauss (random) + c * y1 - r * r * y2;
                y2 = y1, y1 = y;
                x[at + k] += 0.25 * y * std::sin (pi * (double) k / (double) length);
            }
            at += length;
        }
        if (at >= stop)
            break;

        // A voiced syllable.
        const auto length = std::min ((std::size_t) (between (0.12, 0.32) * rate), stop - at);
        const auto& vowel = vowels[(std::size_t) (unit (random) * 5.0) % 5];
        const double f0 = between (95.0, 230.0), glide = between (-0.15, 0.15);
        const double attack = between (0.015, 0.03) * rate, release = between (0.03, 0.06) * rate;
        std::vector<double> s (length, 0.0);
        double phase = 0.0, period = 1.0, amplitude = 1.0, previous = 0.0;
        for (std::size_t k = 0; k < length; ++k)
        {
            phase += period * f0 * (1.0 + glide * (double) k / (double) length) / rate;
            if (phase >= 1.0)
            {
                phase -= 1.0;
                period = 1.0 + 0.01 * gauss (random);
                amplitude = 1.0 + 0.05 * gauss (random);
            }
            const double open = 0.4, closing = 0.16;
            const double g = phase < open             ? 0.5 * (1.0 - std::cos (pi * phase / open))
                             : phase < open + closing ? std::cos (0.5 * pi * (phase - open) / closing)
                                                      : 0.0;
            s[k] = amplitude * g - previous;
            previous = amplitude * g;
        }
        for (int f = 0; f < 4; ++f)
        {
            const double hz = vowel[f] * between (0.92, 1.08), r = std::exp (-pi * widths[f] * between (1.0, 1.5) / rate);
            const double c = 2.0 * r * std::cos (2.0 * pi * hz / rate), g = 1.0 - c + r * r;
            double y1 = 0.0, y2 = 0.0;
            for (auto& v : s)
            {
                const double y = g * v + c * y1 - r * r * y2;
                y2 = y1, y1 = y;
                v = y;
            }
        }
        const double loudness = between (0.5, 1.5);
        for (std::size_t k = 0; k < length; ++k)
        {
            const double in = std::min (1.0, (double) k / attack), out = std::min (1.0, (double) (length - k) / release);
            x[at + k] += loudness * s[k] * 0.5 * (1.0 - std::cos (pi * std::min (in, out)));
        }
        at += length + (std::size_t) (between (0.05, 0.25) * rate);
    }

    double power = 0.0;
    for (std::size_t i = first; i < stop; ++i)
        power += x[i] * x[i];
    const double scale = power > 0.0 ? rms / std::sqrt (power / (double) (stop - first)) : 0.0;
    std::vector<float> out (n);
    for (std::size_t i = 0; i < n; ++i)
        out[i] = (float) (scale * x[i]);
    return out;
}
} // namespace voices
