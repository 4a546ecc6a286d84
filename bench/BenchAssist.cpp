#include <benchmark/benchmark.h>

#include "guide/Assist.h"

#include <cmath>

// The assistant evaluates all 27 rules on every greeting and every question,
// on the message thread. The budget is 50 ms; the fraction is one
// evaluation's share of it. 19 measured channels with 8193-point curves, a
// target, crossovers, room acoustics and a distortion summary: every rule
// that reads curves walks every channel.
static void BM_AssistEvaluate (benchmark::State& state)
{
    const char* ids[] = { "fl_tw", "fl_mr", "fl_mw", "fl_wf", "fr_tw", "fr_mr", "fr_mw", "fr_wf", "rl_tw", "rl_mr",
                          "rl_wf", "rr_tw", "rr_mr", "rr_wf", "sub_l", "sub_c", "sub_r", "ce_tw", "ce_wf" };

    AutoFlow::Context context;
    context.deviceOpen = true;
    context.enabledChannels = 19;
    context.micCalibrated = true;
    context.noiseDb = 45.0f;
    context.targetFreqs = { 20.0f, 100.0f, 1000.0f, 10000.0f, 20000.0f };
    context.targetDb = { 6.0f, 3.0f, 0.0f, -2.0f, -4.0f };

    int n = 0;
    for (const auto* id : ids)
    {
        ChannelMeasurement m;
        m.id = id;
        m.sampleRate = 48000.0;
        m.snrDb = 40.0f;
        m.delayMs = 1.0f + 0.37f * (float) n;
        m.polarityPositive = n % 5 != 0;
        m.magDb.resize (8193);
        for (size_t k = 0; k < m.magDb.size(); ++k)
        {
            const double hz = std::max (1.0, (double) k * 24000.0 / 8192.0);
            m.magDb[k] = (float) (3.0 * std::sin (std::log2 (hz) * 3.0 + n) - 0.5 * std::log2 (hz / 1000.0) * (n % 3 == 0));
        }
        if (n % 2 == 0)
            context.crossovers[id] = { 80.0f + 40.0f * (float) n, 0.0f, 24, 24, 0, 0 };
        context.session.channels.push_back (std::move (m));
        ++n;
    }
    context.crossoverChannels = (int) context.crossovers.size();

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
