#include <benchmark/benchmark.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include "core/AudioEngine.h"
#include "core/ChannelCatalogue.h"
#include "pages/response/ChannelTargetPanel.h"
#include "widgets/VYRLookAndFeel.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <set>

// The per-unit target page's audio callback for one 512-sample block of pink
// noise on two outputs, against the block's real-time budget at 48 kHz.
static void BM_ChannelTargetCallback512 (benchmark::State& state)
{
    AudioEngine engine;
    ChannelTargetPanel page (engine);
    page.audioDeviceAboutToStart (nullptr);
    page.running = true;
    page.noisePhase = false;

    std::vector<float> left (512), right (512);
    float* outputs[] = { left.data(), right.data() };
    const juce::AudioIODeviceCallbackContext context {};
    for (auto _ : state)
    {
        page.audioDeviceIOCallbackWithContext (nullptr, 0, outputs, 2, 512, context);
        benchmark::DoNotOptimize (left.data());
    }
    page.running = false;

    state.counters["budget_fraction"] = benchmark::Counter (
        (double) state.iterations() * 512.0 / 48000.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK (BM_ChannelTargetCallback512);

// One refreshScore of a unit measured live (8193-bin spectrum and cabin noise),
// with a sweep of a second unit for the unit average, against the 100 ms
// rhythm in which a live measurement rescored.
static void BM_ChannelTargetRefreshScoreLive (benchmark::State& state)
{
    VYRLookAndFeel lnf;
    juce::LookAndFeel::setDefaultLookAndFeel (&lnf);
    {
        ChannelCatalogue::instance().channels = defaultChannels();
        AudioEngine engine;
        ChannelTargetPanel page (engine);
        page.setSize (1200, 860);

        std::mt19937 rng (5);
        std::normal_distribution<float> ripple (0.0f, 1.5f);
        ChannelTargetPanel::Measured sweep { "fl_mw", "FL Midwoofer", 0xff34d399, std::vector<float> (8193), 48000.0, 30.0f };
        ChannelTargetPanel::LiveState live;
        live.spectrum.resize (8193);
        live.noise.resize (8193);
        for (size_t i = 0; i < 8193; ++i)
        {
            const double hz = std::max (1.0, (double) i * 24000.0 / 8192.0);
            const float tweeter = (float) (-40.0 * std::max (0.0, std::log2 (2500.0 / hz)));
            live.spectrum[i] = -30.0f + tweeter + ripple (rng);
            live.noise[i] = -90.0f + ripple (rng);
            sweep.magDb[i] = -30.0f + ripple (rng);
        }
        live.frames = 40;
        live.noiseFrames = 20;
        page.measuredProvider = [&sweep] { return std::vector<ChannelTargetPanel::Measured> { sweep }; };
        page.setEnabledChannels ({ "fl_tw", "fl_mw" });
        page.refreshMeasurements();
        page.clearSelection();
        page.live["fl_tw"] = live;
        page.toggleChannel ("fl_tw");

        for (auto _ : state)
        {
            page.refreshScore();
            benchmark::DoNotOptimize (page.score.score);
        }
        state.counters["period_fraction"] = benchmark::Counter (
            (double) state.iterations() * 0.1, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}
BENCHMARK (BM_ChannelTargetRefreshScoreLive)->Unit (benchmark::kMillisecond);

// Opening the per-unit target page (and the guided mode's step that shows
// it) for a car of 19 channels whose sweeps hold 524,289 points each: the
// shell hands the page the results and the page rebuilds its chips, scores
// the selected unit and averages all 19, against the 100 ms within which a
// press must answer. "Reopen" shows the page again with the same results
// (each result's analysis kept); "first open" is the first showing after
// new results (every result analysed once).
namespace
{
std::vector<ChannelTargetPanel::Measured> longSweeps()
{
    std::vector<ChannelTargetPanel::Measured> list;
    std::mt19937 rng (7);
    std::normal_distribution<float> ripple (0.0f, 1.0f);
    const size_t n = 524289;
    int k = 0;
    for (const auto& def : ChannelCatalogue::instance().channels)
    {
        ChannelTargetPanel::Measured m { def.id, def.name, def.colour, std::vector<float> (n), 48000.0, 35.0f };
        const double hp = 40.0 * std::pow (1.4, k % 8), lp = std::min (20000.0, hp * 60.0);
        for (size_t i = 0; i < n; ++i)
        {
            const double f = std::max (0.5, (double) i * 24000.0 / (double) (n - 1));
            m.magDb[i] = (float) (-10.0 * std::log10 (1.0 + std::pow (hp / f, 8.0)) - 10.0 * std::log10 (1.0 + std::pow (f / lp, 8.0)))
                       + ripple (rng);
        }
        list.push_back (std::move (m));
        ++k;
    }
    return list;
}

void openPage (benchmark::State& state, bool fresh, bool marked = false)
{
    VYRLookAndFeel lnf;
    juce::LookAndFeel::setDefaultLookAndFeel (&lnf);
    {
        ChannelCatalogue::instance().channels = defaultChannels();
        const auto results = longSweeps();
        std::set<juce::String> enabled;
        for (const auto& m : results)
            enabled.insert (m.id);
        // The shell hands over copies of the results (timed on their own
        // below); the page's work starts with them in hand.
        std::vector<ChannelTargetPanel::Measured> handed;
        AudioEngine engine;
        auto page = std::make_unique<ChannelTargetPanel> (engine);
        auto setUp = [&]
        {
            page->setSize (1200, 860);
            page->measuredProvider = [&handed] { return std::move (handed); };
            // The shell's mark of the results: unchanged, the page fetches
            // nothing when shown again.
            if (marked)
                page->measuredMark = [] { return (juce::int64) 1; };
            page->enabledChannels = enabled;
        };
        setUp();
        handed = results;
        page->refreshMeasurements();

        for (auto _ : state)
        {
            state.PauseTiming();
            if (fresh)
            {
                page = std::make_unique<ChannelTargetPanel> (engine);
                setUp();
            }
            handed = results;
            state.ResumeTiming();
            page->refreshMeasurements();
            benchmark::DoNotOptimize (page->unitSum);
        }
        state.counters["budget_fraction"] = benchmark::Counter (
            (double) state.iterations() * 0.1, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}
} // namespace

// The copy of the 19 results the shell hands the page when it is shown.
static void BM_ChannelTargetHandOverCopy19LongSweeps (benchmark::State& state)
{
    ChannelCatalogue::instance().channels = defaultChannels();
    const auto results = longSweeps();
    for (auto _ : state)
    {
        auto copy = results;
        benchmark::DoNotOptimize (copy.data());
    }
    state.counters["budget_fraction"] = benchmark::Counter (
        (double) state.iterations() * 0.1, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK (BM_ChannelTargetHandOverCopy19LongSweeps)->Unit (benchmark::kMillisecond)->UseRealTime();

static void BM_ChannelTargetReopen19LongSweeps (benchmark::State& state) { openPage (state, false); }
BENCHMARK (BM_ChannelTargetReopen19LongSweeps)->Unit (benchmark::kMillisecond)->UseRealTime();

// Shown again as the shell shows it: the results' mark unchanged, no copy.
static void BM_ChannelTargetReopenUnchanged19LongSweeps (benchmark::State& state) { openPage (state, false, true); }
BENCHMARK (BM_ChannelTargetReopenUnchanged19LongSweeps)->Unit (benchmark::kMillisecond)->UseRealTime();

static void BM_ChannelTargetFirstOpen19LongSweeps (benchmark::State& state) { openPage (state, true); }
BENCHMARK (BM_ChannelTargetFirstOpen19LongSweeps)->Unit (benchmark::kMillisecond)->UseRealTime();
