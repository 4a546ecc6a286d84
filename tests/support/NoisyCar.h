#pragma once

// A car for pages whose audio callback a test drives by hand (on the fake
// device of FakeAudioDevice.h): the microphone hears the car's own noise,
// mains hum (50 Hz with its 2nd and 3rd harmonics) and a low rumble at about
// −34 dBFS, plus each of the page's outputs through a high-pass at 1 kHz
// (a midrange/tweeter channel, whose sound shares no band with the noise)
// or through a unit of the test's own (a woofer, whose band the hum and the
// rumble share), and its own gain, two blocks late as through a device and
// the air. It keeps what the outputs alone put into the microphone, for the
// level a reading would have without the noise.

#include "tests/support/Biquad.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <cmath>
#include <functional>
#include <random>
#include <vector>

namespace FakeCar
{
/** The car's own noise at the microphone, one sample per call: mains hum
    (50 Hz with its 2nd and 3rd harmonics) and a low rumble (white noise
    through a one-pole low-pass at 30 Hz), at about −34 dBFS. */
class CarNoise
{
public:
    explicit CarNoise (unsigned seed = 51) : random (seed) {}

    /** The level in dBFS, from its parts: the hum's partials (amplitude a:
        power a²/2) and the rumble's RMS. */
    static double levelDb()
    {
        double power = rumbleRms * rumbleRms;
        for (auto& p : hum)
            power += 0.5 * p.amplitude * p.amplitude;
        return 10.0 * std::log10 (power);
    }

    double next()
    {
        double x = 0.0;
        for (auto& p : hum)
            x += p.amplitude * std::sin (2.0 * juce::MathConstants<double>::pi * p.hz * (double) sample / rate);
        ++sample;

        // White noise through a one-pole low-pass y += (1 − a)(w − y): its
        // variance is σw² (1 − a) / (1 + a), σw² = 1/3 for uniform [−1, 1).
        const double a = std::exp (-2.0 * juce::MathConstants<double>::pi * rumbleHz / rate);
        const double scale = rumbleRms / std::sqrt ((1.0 / 3.0) * (1.0 - a) / (1.0 + a));
        lowPass += (1.0 - a) * (uniform (random) - lowPass);
        return x + scale * lowPass;
    }

private:
    static constexpr double rate = 48000.0;
    struct Partial { double hz, amplitude; };
    static constexpr Partial hum[] = { { 50.0, 0.02 }, { 100.0, 0.008 }, { 150.0, 0.006 } };
    static constexpr double rumbleRms = 0.012;
    static constexpr double rumbleHz = 30.0;

    long long sample = 0;
    double lowPass = 0.0;
    std::mt19937 random;
    std::uniform_real_distribution<double> uniform { -1.0, 1.0 };
};

class NoisyCar
{
public:
    static constexpr double rate = 48000.0;
    static constexpr int block = 512;

    /** What each of the page's two outputs reaches the microphone with. */
    float gains[2] = { 0.0f, 0.0f };

    /** The filters an output reaches the microphone through in place of the
        high-pass at 1 kHz (set before the first run). */
    std::vector<LoopTest::Biquad> units[2];

    /** A quieter (or louder) car: the same noise scaled to dB dBFS. */
    void setNoiseDb (double dB) { noiseScale = std::pow (10.0, (dB - noiseDb()) / 20.0); }

    /** The level of the pink source of the level pages after the car's
        high-pass (RBJ second order at 1 kHz, Q 0.7071): −38.927 dBFS, by a
        numpy/scipy simulation of the source's recipe and by integrating the
        filters' responses. Half-second readings of it scatter by 0.04 dB. */
    static constexpr double highPassedPinkDbfs = -38.927;

    /** The noise's level in dBFS before setNoiseDb(), from its parts: the
        hum's partials (amplitude a: power a²/2) and the rumble's RMS. */
    static double noiseDb() { return CarNoise::levelDb(); }

    /** Runs callback for `seconds` of 512-sample blocks; tick runs after
        every tickSeconds of audio (the page's timer). */
    void run (juce::AudioIODeviceCallback& callback, double seconds, const std::function<void()>& tick,
              double tickSeconds = 0.1)
    {
        const int tickSamples = (int) std::lround (tickSeconds * rate);
        const int blocks = (int) std::lround (seconds * rate / block);
        std::vector<float> in ((size_t) block), o0 ((size_t) block), o1 ((size_t) block);
        const float* ins[] = { in.data() };
        float* outs[] = { o0.data(), o1.data() };

        for (int b = 0; b < blocks; ++b)
        {
            auto& late = played[(size_t) (blockCount % 2)];   // what played two blocks ago
            for (int i = 0; i < block; ++i)
            {
                const float signal = (float) (gains[0] * through (0, late[0][(size_t) i])
                                              + gains[1] * through (1, late[1][(size_t) i]));
                in[(size_t) i] = signal + nextNoise();
                signalOnly[(size_t) signalPos] = signal;
                signalPos = (signalPos + 1) % (int) signalOnly.size();
            }

            callback.audioDeviceIOCallbackWithContext (ins, 1, outs, 2, block, {});
            late[0].assign (o0.begin(), o0.end());
            late[1].assign (o1.begin(), o1.end());
            ++blockCount;

            sinceTick += block;
            if (sinceTick >= tickSamples)
            {
                sinceTick -= tickSamples;
                if (tick)
                    tick();
            }
        }
    }

    /** RMS level in dBFS of what the outputs alone brought into the
        microphone over its last n samples (n at most one second). */
    double signalOnlyDb (int n) const
    {
        double sum = 0.0;
        for (int k = 1; k <= n; ++k)
        {
            const double x = signalOnly[(size_t) ((signalPos - k + (int) signalOnly.size()) % (int) signalOnly.size())];
            sum += x * x;
        }
        return 10.0 * std::log10 (sum / n + 1e-30);
    }

private:
    /** RBJ cookbook second-order high-pass, direct form I. */
    struct HighPass
    {
        HighPass()
        {
            const double w = 2.0 * juce::MathConstants<double>::pi * 1000.0 / rate, alpha = std::sin (w) / (2.0 * 0.70710678);
            const double c = std::cos (w), a0 = 1.0 + alpha;
            b0 = (1.0 + c) / 2.0 / a0; b1 = -(1.0 + c) / a0; b2 = b0;
            a1 = -2.0 * c / a0; a2 = (1.0 - alpha) / a0;
        }
        double next (double x)
        {
            const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1; x1 = x; y2 = y1; y1 = y;
            return y;
        }
        double b0, b1, b2, a1, a2, x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    };

    double through (int output, double x)
    {
        auto& unit = units[output];
        if (unit.empty())
            return highPass[output].next (x);
        unitState[output].resize (4 * unit.size(), 0.0);
        for (size_t f = 0; f < unit.size(); ++f)
            x = unit[f].process (x, &unitState[output][4 * f]);
        return x;
    }

    float nextNoise() { return (float) (noiseScale * noise.next()); }

    std::vector<std::vector<float>> played[2] = { { std::vector<float> (block), std::vector<float> (block) },
                                                  { std::vector<float> (block), std::vector<float> (block) } };
    HighPass highPass[2];
    std::vector<double> unitState[2];
    std::vector<float> signalOnly = std::vector<float> ((size_t) rate);
    int signalPos = 0, sinceTick = 0;
    long long blockCount = 0;
    double noiseScale = 1.0;
    CarNoise noise;
};
} // namespace FakeCar
