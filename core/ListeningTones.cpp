/*
 * Synthesises tones by summing into one float buffer: an optional thump, then decaying sine
 * partials, then a noise click, and last a fade-in over the sum. Three recipes differ only in the
 * numbers they pass to that shared path. The finished tone is scaled to a fixed peak, and as the
 * noise comes from a fixed seed, the same rate gives the same samples.
 */
#include "core/ListeningTones.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace
{
    constexpr double twoPi = 6.283185307179586476925286766559;
    constexpr double pi = 3.1415926535897932384626433832795;

    struct Partial
    {
        // ratio multiplies the fundamental, and tau is the time in seconds in which the partial
        // falls to 1/e of its amplitude.
        double ratio, amplitude, tau;
    };

    size_t samplesOf (float seconds, double sampleRate)
    {
        const double n = (double) seconds * sampleRate;
        // The fraction is dropped, so 0.85 s at 48000 gives 40800; zero, negative and NaN products
        // give 0 instead of an undefined cast.
        return n > 0.0 ? (size_t) n : 0;
    }

    template <size_t count>
    void addPartials (std::vector<float>& tone, size_t n, double sampleRate, double f0, const Partial (&partials)[count])
    {
        for (size_t i = 0; i < n; ++i)
        {
            const double t = (double) i / sampleRate;
            double sum = 0.0;
            for (auto& p : partials)
                sum += p.amplitude * std::exp (-t / p.tau) * std::sin (twoPi * f0 * p.ratio * t);
            tone[i] += (float) sum;
        }
    }

    void fadeIn (std::vector<float>& tone, size_t n, double sampleRate, float seconds)
    {
        const size_t length = std::max<size_t> (1, samplesOf (seconds, sampleRate));
        // A raised cosine from 0 towards 1: with a length of 96 samples, sample 0 is silent and
        // sample 48 is halved. The length is at least 1, which avoids a division by zero.
        for (size_t i = 0; i < std::min (length, n); ++i)
            tone[i] *= (float) ((1.0 - std::cos (pi * (double) i / (double) length)) / 2.0);
    }

    template <size_t count>
    std::vector<float> recipe (double sampleRate, float duration, double f0, const Partial (&partials)[count],
                               float clickSec, float clickLevel, int seed, float fadeSec, bool thump)
    {
        const size_t n = samplesOf (duration, sampleRate);
        // A tone has at least one sample, silent when n is 0 apart from what the click adds.
        std::vector<float> tone (std::max<size_t> (n, 1), 0.0f);
        if (thump)
        {
            for (size_t i = 0; i < n; ++i)
            {
                const double t = (double) i / sampleRate;
                // The exponential inside the phase makes the pitch glide: its slope adds 3.28832 /
                // 0.014 = 234.88 Hz at the start, so the sound falls from about 381.7 Hz to 146.8
                // Hz.
                tone[i] += (float) (std::exp (-t / 0.11) * std::sin (twoPi * (146.8 * t + 3.28832 * (1.0 - std::exp (-t / 0.014)))));
            }
        }
        addPartials (tone, n, sampleRate, f0, partials);
        addNoiseClick (tone, sampleRate, 0.0f, clickSec, clickLevel, seed);
        // Must come last so that it also softens the onset of the click.
        fadeIn (tone, n, sampleRate, fadeSec);
        return tone;
    }
}

void addNoiseClick (std::vector<float>& tone, double sampleRate, float startSec, float durationSec, float level, int seed)
{
    const size_t m = std::max<size_t> (1, samplesOf (durationSec, sampleRate));
    const size_t start = samplesOf (startSec, sampleRate);
    constexpr std::uint64_t mask = (std::uint64_t (1) << 48) - 1;
    // Widening before the mask gives a negative seed a defined 48-bit state.
    std::uint64_t x = (std::uint64_t) (std::int64_t) seed & mask;
    double previous = 0.0;

    for (size_t j = 0; j < m; ++j)
    {
        const size_t index = start + j;
        if (index >= tone.size())
            break; // nothing later falls inside either
        // The product may wrap at 64 bits, which is harmless because only the low 48 bits are
        // kept.
        x = (x * 25214903917ull + 11ull) & mask;
        const double u = (double) (std::uint32_t) (x >> 16) * (1.0 / 4294967296.0);
        const double w = 2.0 * std::min (u, 0.9999999) - 1.0;
        // The envelope falls from 1 to about 0.05 (e to the power -3). Subtracting the previous
        // noise value weakens the low frequencies; the first sample has nothing to subtract.
        tone[index] += (float) (std::exp (-3.0 * (double) j / (double) m) * level * (w - previous));
        previous = w;
    }
}

std::vector<float> makeMidwooferTone (double sampleRate)
{
    static const Partial partials[] = { { 1, 0.85, 0.6 }, { 2, 0.4, 0.34 }, { 3, 0.2, 0.2 }, { 4, 0.1, 0.14 } };
    return recipe (sampleRate, 0.85f, 146.8, partials, 0.006f, 0.35f, 5501, 0.002f, true);
}

std::vector<float> makeMidrangeTone (double sampleRate)
{
    static const Partial partials[] = { { 1, 1.0, 0.42 }, { 2.006, 0.38, 0.24 }, { 3.017, 0.2, 0.16 }, { 4.035, 0.11, 0.11 },
                                        { 5.06, 0.06, 0.08 } };
    return recipe (sampleRate, 0.48f, 440.0, partials, 0.008f, 0.22f, 4402, 0.0015f, false);
}

std::vector<float> makeTweeterTone (double sampleRate)
{
    // The partials at 2.41 and 2.412 lie 7.6 Hz apart at 3800 Hz, so they beat slowly against each
    // other.
    static const Partial partials[] = { { 1, 1.0, 0.3 }, { 2.41, 0.55, 0.22 }, { 2.412, 0.5, 0.24 }, { 3.87, 0.28, 0.15 },
                                        { 5.53, 0.14, 0.1 } };
    return recipe (sampleRate, 0.55f, 3800.0, partials, 0.003f, 0.15f, 3303, 0.0008f, false);
}

std::vector<float> makeListeningTone (int kind, double sampleRate)
{
    auto tone = kind == 0 ? makeMidwooferTone (sampleRate) : kind == 1 ? makeMidrangeTone (sampleRate) : makeTweeterTone (sampleRate);
    float peak = 0.0f;
    for (float s : tone)
        peak = std::max (peak, std::abs (s));
    // Near silence is left alone, since dividing by such a peak would give a huge gain. A peak of
    // 0.5 gives a gain of 1.7.
    if (peak > 1e-6f)
        for (auto& s : tone)
            s *= 0.85f / peak;
    return tone;
}
