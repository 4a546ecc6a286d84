#include <benchmark/benchmark.h>

#include "core/AudioEngine.h"
#include "core/ExpSweep.h"
#include "core/HarmonicAnalysis.h"
#include "core/SweepAnalysis.h"
#include "pages/verify/AcousticsPanel.h"
#include "pages/verify/WaterfallPanel.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>

namespace
{
std::vector<float> decayingNoise (int n, float t60)
{
    std::mt19937 rng (9);
    std::normal_distribution<float> gauss;
    std::vector<float> h ((size_t) n);
    for (int i = 0; i < n; ++i)
        h[(size_t) i] = (i == 0 ? 1.0f : 0.25f * gauss (rng)) * std::exp (-6.908f * (float) i / 48000.0f / t60);
    return h;
}
} // namespace

// The waterfall of a 1 s response at 48 kHz with the 5 ms step and the
// 2000 ms span (200 slices of 1024 points); budget 30 ms.
static void BM_ComputeWaterfall (benchmark::State& state)
{
    const auto ir = decayingNoise (48000, 0.4f);
    for (auto _ : state)
        benchmark::DoNotOptimize (WaterfallPanel::computeWaterfallData (ir, 48000.0, 5.0f, 2000.0f));
    state.counters["rt_fraction"] = benchmark::Counter ((double) state.iterations() * 0.030,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK (BM_ComputeWaterfall)->Unit (benchmark::kMillisecond);

// The room analysis of one order-17 result (a 2.3 s gated response); arg 1
// runs the STI and band filters as every 15th result does. Budgets: 5 ms
// without, 40 ms with (the tick is 66 ms).
static void BM_AcousticsAnalysis (benchmark::State& state)
{
    AudioEngine engine;
    AcousticsPanel page (engine);
    page.powerBox.setSelectedId (6, juce::sendNotificationSync);
    page.lengthBox.setSelectedId (6, juce::sendNotificationSync);
    TransferFunctionSnapshot snap;
    snap.valid = true;
    snap.impulse = decayingNoise (112000, 0.5f);
    snap.coherence.assign (65537, 0.9f);   // a frame of 2^17 that hears the noise
    const bool withSti = state.range (0) != 0;
    for (int i = 0; i < 15; ++i)
        page.processSnapshot (snap);   // counter at 0 afterwards
    int count = 0;
    for (auto _ : state)
    {
        if (! withSti && count == 14)
        {
            state.PauseTiming();
            page.processSnapshot (snap);
            count = 0;
            state.ResumeTiming();
        }
        if (withSti)
        {
            state.PauseTiming();
            for (int i = 0; i < 14; ++i)
                page.processSnapshot (snap);
            state.ResumeTiming();
        }
        page.processSnapshot (snap);
        ++count;
    }
    state.counters["rt_fraction"] = benchmark::Counter ((double) state.iterations() * (withSti ? 0.040 : 0.005),
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK (BM_AcousticsAnalysis)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);

// What the distortion page does with a finished recording (half a second of
// background, the sweep at -12 dBFS through y = x + 0.1 x² on a floor of
// 1e-4, half a second after it): the deconvolution, whether the recording
// holds the sweep at all, and the harmonic analysis. Arg: sweep length in
// ms; sweep_fraction is the time per second of sweep.
static void BM_DistortionSweepAnalysis (benchmark::State& state)
{
    const int lengthMs = (int) state.range (0);
    const auto sweep = makeExpSweep (48000.0, lengthMs, 20.0, 20000.0);
    const int background = (int) (harmonicBackgroundSec * 48000.0);
    std::vector<float> recording ((size_t) background + sweep.sweep.size() + 24000, 0.0f);
    std::mt19937 random (3);
    std::normal_distribution<float> gauss (0.0f, 1e-4f);
    for (size_t i = 0; i < recording.size(); ++i)
    {
        const long j = (long) i - background - 512;
        const float x = j >= 0 && (size_t) j < sweep.sweep.size() ? 0.25f * sweep.sweep[(size_t) j] : 0.0f;
        recording[i] = x + 0.1f * x * x + gauss (random);
    }
    const std::vector<float> before (recording.begin(), recording.begin() + background);

    double seconds = 0.0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        const auto ir = deconvolveSweep (recording, sweep);
        if (holdsSweep (recording, sweep, background))
            benchmark::DoNotOptimize (analyseHarmonics (ir, sweep, before));
        seconds += std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    }
    state.counters["sweep_fraction"] = seconds / (double) std::max<benchmark::IterationCount> (1, state.iterations())
                                       / (lengthMs / 1000.0);
}
BENCHMARK (BM_DistortionSweepAnalysis)->Arg (1000)->Arg (2000)->Arg (4000)->Unit (benchmark::kMillisecond);
