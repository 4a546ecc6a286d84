#include <benchmark/benchmark.h>

#include "core/AudioEngine.h"
#include "pages/level/DashPositionPanel.h"
#include "pages/timing/XoverAlignPanel.h"

#include <chrono>
#include <cmath>
#include <complex>

namespace
{
// An analog Linkwitz-Riley 24 section at fc on a 0 … 24 kHz grid of n points.
XoverAlignPanel::Measured lr4 (const char* name, bool highPass, double fc, double delayMs, int n)
{
    XoverAlignPanel::Measured m;
    m.id = m.name = name;
    m.levelDb = 0.0f;   // the curve is the channel's own level
    for (int k = 0; k < n; ++k)
    {
        const double f = k * 24000.0 / (n - 1);
        const std::complex<double> s (0.0, f / fc);
        const auto bw = 1.0 / (1.0 + std::sqrt (2.0) * s + s * s);
        auto h = (highPass ? (s * s * bw) * (s * s * bw) : bw * bw) * std::polar (1.0, -2.0 * M_PI * f * delayMs * 0.001);
        m.magDb.push_back ((float) (20.0 * std::log10 (std::abs (h) + 1e-30)));
        m.phaseDeg.push_back ((float) (std::arg (h) * 180.0 / M_PI));
    }
    return m;
}
} // namespace

// The delay and polarity search of the crossover alignment page on a 32769-point
// pair (resampling, band, 1202 scored candidates, redraw data). Budget 50 ms.
static void BM_XoverAutoAlign (benchmark::State& state)
{
    XoverAlignPanel page;
    std::vector<XoverAlignPanel::Measured> list { lr4 ("W", false, 2000, 0, 32769), lr4 ("T", true, 2000, 1.3, 32769) };
    page.measuredProvider = [&] { return list; };
    page.refreshMeasurements();
    double total = 0.0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        page.autoAlign();
        total += std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    }
    state.counters["fraction_of_50ms"] = total / ((double) state.iterations() * 0.05);
}
BENCHMARK (BM_XoverAutoAlign)->Unit (benchmark::kMillisecond);

// The dashboard page's audio callback per 512-sample block at 48 kHz while the
// tone sequence plays on two outputs per side (both sides on output 2) in an eight-output block.
static void BM_DashCallback512 (benchmark::State& state)
{
    AudioEngine engine;
    DashPositionPanel page (engine);
    page.getOutputToggles (true).toggle (1)->setToggleState (true, juce::dontSendNotification);
    page.getOutputToggles (false).toggle (0)->setToggleState (true, juce::dontSendNotification);
    std::vector<std::vector<float>> buffers (8, std::vector<float> (512));
    std::vector<float*> pointers;
    for (auto& b : buffers)
        pointers.push_back (b.data());
    double total = 0.0;
    for (auto _ : state)
    {
        if (! page.isPlaying())
            page.playSequence();
        const auto start = std::chrono::steady_clock::now();
        page.audioDeviceIOCallbackWithContext (nullptr, 0, pointers.data(), 8, 512, {});
        total += std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize (buffers[0][100]);
    }
    state.counters["rt_fraction"] = total / ((double) state.iterations() * 512.0 / 48000.0);
    page.stopActivity();
}
BENCHMARK (BM_DashCallback512);

// Decoding the five embedded clips (about 67 s of 320 kbit/s MP3) at 48 kHz, and
// with resampling to 44.1 kHz; printed in seconds.
static void BM_DashDecodeClips (benchmark::State& state)
{
    AudioEngine engine;
    DashPositionPanel page (engine);
    const double rate = (double) state.range (0);
    double total = 0.0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        page.decodeClips (rate);
        total += std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    }
    state.counters["seconds"] = total / (double) state.iterations();
}
BENCHMARK (BM_DashDecodeClips)->Arg (48000)->Arg (44100)->Unit (benchmark::kMillisecond)->Iterations (3);
