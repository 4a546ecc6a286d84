#include <gtest/gtest.h>

#include "core/ExpSweep.h"
#include "core/Fft.h"
#include "core/SweepAnalysis.h"
#include "tests/support/ArrivalSignals.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <string>
#include <vector>

using namespace arrivalSignals;

namespace
{
void add (std::vector<float>& to, const std::vector<float>& x)
{
    for (size_t i = 0; i < to.size() && i < x.size(); ++i)
        to[i] += x[i];
}

/** What the impedance page's two inputs record of `played` (from its first
    sample, latency samples late): the voltage across a driver (Re 6 Ω, its
    voice coil's 0.6 mH, a resonance of Q 3 at 55 Hz adding 30 Ω) or across
    the 10 Ω reference resistor in series with it. */
std::vector<float> dividerSide (const std::vector<float>& played, size_t length, int latency, bool acrossDriver)
{
    const int order = 19;
    Fft fft (order);
    const int n = fft.getSize();
    std::vector<float> x ((size_t) (2 * n), 0.0f);
    for (size_t i = 0; i < played.size() && (size_t) latency + i < (size_t) n; ++i)
        x[(size_t) latency + i] = played[i];
    fft.performRealOnlyForwardTransform (x.data());
    for (int k = 0; k <= n / 2; ++k)
    {
        const double f = std::max (k * rate / n, 0.1);
        const std::complex<double> jq (0.0, 3.0 * (f / 55.0 - 55.0 / f));
        const auto z = 6.0 + std::complex<double> (0.0, 2.0 * M_PI * f * 0.0006) + 30.0 / (1.0 + jq);
        const auto h = acrossDriver ? z / (10.0 + z) : 10.0 / (10.0 + z);
        const std::complex<double> bin (x[(size_t) (2 * k)], x[(size_t) (2 * k + 1)]);
        const auto y = bin * h;
        x[(size_t) (2 * k)] = (float) y.real();
        x[(size_t) (2 * k + 1)] = (float) y.imag();
    }
    fft.performRealOnlyInverseTransform (x.data());
    return std::vector<float> (x.begin(), x.begin() + (long) length);
}
} // namespace

// Whether an input holds the sweep at all: the impedance page's reference
// input left unconnected records silence, a noise floor, hum or a DC offset,
// and none of them is the sweep; both sides of a real divider are.
TEST (HoldsSweep, SilenceNoiseHumAndDcAreNoSweepBothSidesOfADividerAre)
{
    const auto sweep = makeExpSweep (rate, 2000, 20.0, 20000.0);
    const size_t length = sweep.sweep.size() + 14400 + 2048;   // the sweep, 0.3 s and part of a block
    std::vector<float> played (sweep.sweep.size());
    for (size_t i = 0; i < played.size(); ++i)
        played[i] = 0.5f * sweep.sweep[i];

    struct Case { std::string what; std::vector<float> recording; bool holds; };
    auto withFloor = [&] (std::vector<float> x, double rms, unsigned seed)
    {
        add (x, roomNoise ("white", length, seed, rms));
        return x;
    };
    const Case cases[] {
        { "silence", std::vector<float> (length, 0.0f), false },
        { "a noise floor", roomNoise ("white", length, 3, 1e-4), false },
        { "mains hum", roomNoise ("hum50", length, 4, 3e-3), false },
        { "hum on a louder floor", withFloor (roomNoise ("hum60", length, 5, 1e-3), 3e-4, 6), false },
        { "a DC offset", eventRecording ("dc", length, 7), false },
        { "DC on a floor", eventRecording ("dcfloor", length, 8), false },
        { "across the driver", withFloor (dividerSide (played, length, 549, true), 1e-5, 9), true },
        { "across the resistor", withFloor (dividerSide (played, length, 549, false), 1e-5, 10), true },
        { "across the resistor, 60 dB down in hum", [&] {
              auto x = dividerSide (played, length, 549, false);
              for (auto& v : x)
                  v *= 1e-3f;
              add (x, roomNoise ("hum50", length, 11, 1e-5));
              return withFloor (x, 1e-6, 12);
          }(), true },
    };
    for (const auto& c : cases)
        EXPECT_EQ (holdsSweep (c.recording, sweep, 0), c.holds) << c.what;

    // What cannot be deconvolved holds nothing.
    EXPECT_FALSE (holdsSweep (std::vector<float> (played.begin(), played.end() - 1), sweep, 0));
    auto broken = cases[6].recording;
    broken[1000] = std::nanf ("");
    EXPECT_FALSE (holdsSweep (broken, sweep, 0));
    EXPECT_FALSE (holdsSweep (cases[6].recording, ExpSweep(), 0));
}

// The distortion page's recording of a sweep played into an output that
// reaches no loudspeaker: half a second of background, the sweep's length
// and half a second after it, holding only the car's noise (white, mains
// hum, rumble; 5e-4 and 5e-3 RMS). None of 100 at each of its sweep lengths
// holds the sweep.
TEST (HoldsSweep, NoiseAloneAtTheDistortionPagesLengthsHoldsNoSweep)
{
    const char* const kinds[] = { "white", "hum50", "brown" };
    for (int lengthMs : { 1000, 2000, 4000 })
    {
        const auto sweep = makeExpSweep (rate, lengthMs, 20.0, 20000.0);
        const int background = (int) (0.5 * rate);
        const size_t length = (size_t) background + sweep.sweep.size() + (size_t) (0.5 * rate);
        int held = 0;
        for (unsigned seed = 0; seed < 100; ++seed)
            if (holdsSweep (roomNoise (kinds[seed % 3], length, 1000 + seed, seed % 2 == 0 ? 5e-4 : 5e-3), sweep, background))
                ++held;
        EXPECT_EQ (held, 0) << lengthMs << " ms";
    }
}
