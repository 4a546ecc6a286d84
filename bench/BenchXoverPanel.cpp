#include <benchmark/benchmark.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include "core/AudioEngine.h"
#include "core/ChannelCatalogue.h"
#include "pages/prepare/XoverPanel.h"

namespace
{
// The crossover page recomputes its whole response on every slider move:
// both filters at 48 dB/oct (eight sections) and five PEQ bands over 8192
// bins, drawn, handed to the shell; one display frame (16.7 ms) is the budget.
void xoverUpdateResponse (benchmark::State& state)
{
    ChannelCatalogue::instance().channels = defaultChannels();
    AudioEngine engine;
    XoverPanel page (engine);
    page.setSize (1296, 682);

    CrossoverSetting s;
    s.channel = "fl_mw";
    s.hpfHz = 60.0f;   s.hpfSlope = 48; s.hpfType = 1;
    s.lpfHz = 2500.0f; s.lpfSlope = 48; s.lpfType = 0;
    s.peqs = { { 120.0f, -3.0f, 2.0f }, { 450.0f, 2.5f, 1.4f }, { 1200.0f, -4.0f, 3.0f },
               { 2200.0f, 1.5f, 1.0f }, { 80.0f, 3.0f, 0.7f } };
    page.importSettings ({ s });
    page.selectChannel ("fl_mw");

    size_t sent = 0;
    page.onResponse = [&] (const std::vector<float>& f, const std::vector<float>&) { sent += f.size(); };

    for (auto _ : state)
        page.updateResponse();

    benchmark::DoNotOptimize (sent);
    state.counters["frame_fraction"] = benchmark::Counter (
        (double) state.iterations() * (1.0 / 60.0), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace

BENCHMARK (xoverUpdateResponse)->Unit (benchmark::kMillisecond);
