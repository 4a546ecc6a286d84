#include <benchmark/benchmark.h>

#include "guide/AutoJudge.h"

#include <cmath>

// The channel-target verdict runs band detection, the expected curve and the
// scoring for every measured channel when the user confirms the step. The
// budget is 50 ms on the message thread; the fraction is one verdict's share.
static void BM_AutoJudgeChannelTarget (benchmark::State& state)
{
    const char* ids[] = { "fl_tw", "fl_mr", "fl_mw", "fl_wf", "fr_tw", "fr_mr", "fr_mw", "fr_wf", "rl_tw", "rl_mr",
                          "rl_wf", "rr_tw", "rr_mr", "rr_wf", "sub_l", "sub_c", "sub_r", "ce_tw", "ce_wf" };

    AutoFlow::Context context;
    context.targetFreqs = { 20.0f, 100.0f, 1000.0f, 10000.0f, 20000.0f };
    context.targetDb = { 6.0f, 3.0f, 0.0f, -2.0f, -4.0f };

    int n = 0;
    for (const auto* id : ids)
    {
        ChannelMeasurement m;
        m.id = id;
        m.sampleRate = 48000.0;
        m.snrDb = 40.0f;
        m.magDb.resize (8193);
        for (size_t k = 0; k < m.magDb.size(); ++k)
        {
            const double hz = std::max (1.0, k * 24000.0 / 8192.0);
            m.magDb[k] = (float) (3.0 * std::sin (std::log2 (hz) * 3.0 + n) - 0.5 * std::log2 (hz / 1000.0) * (n % 3 == 0));
        }
        if (n % 2 == 0)
            context.crossovers[id] = { 80.0f + 40.0f * (float) n, 0.0f, 24, 24, 0, 0 };
        context.session.channels.push_back (std::move (m));
        ++n;
    }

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
