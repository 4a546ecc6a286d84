#include <benchmark/benchmark.h>

#include "core/AudioEngine.h"
#include "pages/verify/AcousticsPanel.h"
#include "pages/verify/WaterfallPanel.h"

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
