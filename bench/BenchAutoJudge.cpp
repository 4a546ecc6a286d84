#include <benchmark/benchmark.h>

#include "BenchContexts.h"
#include "guide/AutoJudge.h"

// The channel-target verdict runs band detection, the expected curve and the
// scoring for every measured channel when the user confirms the step. The
// budget is 50 ms on the message thread; the fraction is one verdict's share.
static void BM_AutoJudgeChannelTarget (benchmark::State& state)
{
    const auto context = nineteenChannelContext();

    const auto& step = AutoFlow::steps()[(size_t) AutoFlow::indexOf ("chtarget")];
    // Every channel must be scored, or the figure measures less than the step does.
    if (AutoFlow::judge (step, context).details.size() != (int) context.session.channels.size())
    {
        state.SkipWithError ("not every channel was scored");
        return;
    }

    for (auto _ : state)
    {
        auto verdict = AutoFlow::judge (step, context);
        benchmark::DoNotOptimize (verdict.summary);
    }

    state.counters["rt_fraction"] = benchmark::Counter (
        (double) state.iterations() * 0.050, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK (BM_AutoJudgeChannelTarget)->Unit (benchmark::kMillisecond);
