#include <benchmark/benchmark.h>

#include "BenchContexts.h"
#include "guide/Assist.h"

// The assistant evaluates all 27 rules on every greeting and every question,
// on the message thread. The budget is 50 ms; the fraction is one
// evaluation's share of it. 19 measured channels with 8193-point curves, a
// target, crossovers, room acoustics and a distortion summary: every rule
// that reads curves walks every channel.
static void BM_AssistEvaluate (benchmark::State& state)
{
    auto context = nineteenChannelContext();
    context.deviceOpen = true;
    context.enabledChannels = 19;
    context.crossoverChannels = (int) context.crossovers.size();
    context.micCalibrated = true;
    context.noiseDb = 45.0f;
    for (size_t n = 0; n < context.session.channels.size(); ++n)
    {
        auto& m = context.session.channels[n];
        m.delayMs = 1.0f + 0.37f * (float) n;
        m.polarityPositive = n % 5 != 0;
    }

    auto& acoustics = context.session.acoustics;
    acoustics.valid = true;
    acoustics.t20Ms = 180.0f;
    acoustics.c50Db = 4.0f;
    acoustics.bandCentres = { 63.0f, 125.0f, 250.0f, 500.0f, 1000.0f, 2000.0f, 4000.0f, 8000.0f };
    acoustics.bandT20Ms = { 300.0f, 250.0f, 200.0f, 150.0f, 140.0f, 130.0f, 120.0f, 100.0f };
    context.session.distortion.valid = true;
    context.session.distortion.worstThdPct = 4.0f;
    context.session.distortion.worstThdHz = 80.0f;

    // The curve rules must have found work, or the figure measures less than
    // an evaluation does.
    int shapeItems = 0;
    for (const auto& item : Assist::evaluate (context))
        shapeItems += item.id == "narrow_dip" || item.id == "broad_peak" || item.id == "broad_dip";
    if (shapeItems == 0)
    {
        state.SkipWithError ("no response-shape finding");
        return;
    }

    for (auto _ : state)
    {
        auto items = Assist::evaluate (context);
        benchmark::DoNotOptimize (items.data());
    }

    state.counters["rt_fraction"] = benchmark::Counter (
        (double) state.iterations() * 0.050, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK (BM_AssistEvaluate)->Unit (benchmark::kMillisecond);
