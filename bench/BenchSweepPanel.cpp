/*
 * Runs sweep measurements through a page without sound hardware: what the page plays is kept and
 * handed back later as its input, until the page stops running and a recording is pending. That
 * recording is analysed under the clock, and the bare analysis function is timed on a synthetic
 * recording, so the two costs can be compared. One recording serves one analysis, so the two steps
 * must alternate. The fractions come from a steady-clock sum kept here, apart from the library's
 * own timing.
 */
#include <benchmark/benchmark.h>

#include "core/AudioEngine.h"
#include "core/MicCalibration.h"
#include "core/SweepAnalysis.h"
#include "pages/timing/SweepPanel.h"
#include "tests/support/FakeAudioDevice.h"

#include <chrono>
#include <random>

// The time-alignment page: the analysis of one finished sweep recording
// ("sweep_fraction": time per analysis over the sweep's duration, target
// under 0.05) and its audio callback per 512-sample block ("rt_fraction":
// time per block over the block's 10.7 ms, target under 0.005).

namespace
{
// One rate and block size for the fake device, the fed blocks, the synthetic sweep and the
// callback's budget.
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

/** The page's cabin: the sweep back one block and 100 samples later, with noise. */
void feed (SweepPanel& page, std::vector<float>& history, std::mt19937& random)
{
    std::normal_distribution<float> gauss (0.0f, 1e-3f);
    std::vector<float> in (blockSize), out0 (blockSize), out1 (blockSize);
    const auto t0 = history.size();
    for (int i = 0; i < blockSize; ++i)
    {
        // Signed, because the first 612 samples have no source yet: with t0 = 512 and i = 100, src
        // is 0, the first sample played. The largest src is t0 - 101, so the read never passes the
        // end of history.
        const long src = (long) (t0 + (size_t) i) - blockSize - 100;
        in[(size_t) i] = (src >= 0 ? 0.5f * history[(size_t) src] : 0.0f) + gauss (random);
    }
    const float* ins[] { in.data() };
    float* outs[] { out0.data(), out1.data() };
    page.audioDeviceIOCallbackWithContext (ins, 1, outs, 2, blockSize, {});
    // Appended after the callback has filled out0. The length of history is then the number of
    // samples played, which the next call takes as its t0.
    history.insert (history.end(), out0.begin(), out0.end());
}

/** A page on a device (it measures only on one) that records sweeps of the
    given length; each recording is taken by the analysis of it. */
struct RecordingPage
{
    AudioEngine engine;
    // Member order matters: this initialiser opens the device in the engine's manager before the
    // page is built on that engine.
    const bool deviceOpen = FakeAudioDeviceType::openIn (engine.deviceManager);
    FakeAudioDevice device { rate, blockSize };
    SweepPanel page { engine };

    explicit RecordingPage (int lengthItem)
    {
        page.setSize (1296, 682);
        // Sent synchronously, so that the page has handled the new length before a sweep is
        // started.
        page.lengthChoice.setSelectedId (lengthItem, juce::sendNotificationSync);
        page.audioDeviceAboutToStart (&device);
    }

    /** One sweep measured and recorded, its analysis left pending. */
    bool record()
    {
        page.measureChannel ("fl_tw");
        // A new history and a fixed seed for each call: no sweep gets the tail of the one before,
        // and each gets the same noise.
        std::vector<float> history;
        std::mt19937 random (1);
        while (page.isRunning())
            feed (page, history, random);
        return page.isAnalysisPending();
    }
};

// Times the page's own analysis. Each iteration needs a new recording, made while the library's
// timer is paused and before the local clock is read, so neither counts it.
void BM_SweepPanelProcessResult (benchmark::State& state)
{
    const int lengthMs = (int) state.range (0);
    // Item 4 goes with 4000 ms and item 2 with any other length, so a further Arg needs its own
    // item here.
    RecordingPage recording (lengthMs == 4000 ? 4 : 2);
    double seconds = 0.0;
    for (auto _ : state)
    {
        state.PauseTiming();
        if (! recording.record())
        {
            state.SkipWithError ("the page recorded no sweep");
            break;
        }
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        recording.page.processResult ("fl_tw");
        seconds += std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    }
    // Without this check, a call that returned early with no result would pass for a very fast
    // analysis.
    if (recording.page.getResults().count ("fl_tw") == 0)
        state.SkipWithError ("the recording gave no result");
    // Mean seconds per analysis over the sweep's seconds: 0.2 s for a 4000 ms sweep gives 0.05.
    // The max avoids a division by zero when no iteration ran.
    state.counters["sweep_fraction"] = seconds / (double) std::max<benchmark::IterationCount> (1, state.iterations())
                                       / (lengthMs / 1000.0);
}

void BM_AnalyseSweep (benchmark::State& state)
{
    const int lengthMs = (int) state.range (0);
    const auto sweep = makeExpSweep (rate, lengthMs, 20.0, 20000.0);
    const auto timing = sweepTiming (rate, lengthMs);
    std::vector<float> recording ((size_t) timing.recordLength, 0.0f);
    std::mt19937 random (2);
    std::normal_distribution<float> gauss (0.0f, 1e-3f);
    for (size_t i = 0; i < recording.size(); ++i)
    {
        // The sweep starts 300 samples, or 6.25 ms, after the pre-roll. The cast to long lets j go
        // negative before that point, where the recording holds just noise, as it does after the
        // sweep's end.
        const long j = (long) i - timing.prerollSamples - 300;
        recording[i] = (j >= 0 && (size_t) j < sweep.sweep.size() ? 0.35f * sweep.sweep[(size_t) j] : 0.0f) + gauss (random);
    }

    double seconds = 0.0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize (analyseSweep (recording, sweep, timing.prerollSamples, 0.35f, true, &MicCalibration::instance()));
        seconds += std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    }
    state.counters["sweep_fraction"] = seconds / (double) std::max<benchmark::IterationCount> (1, state.iterations())
                                       / (lengthMs / 1000.0);
}

void BM_SweepPanelAudioCallback (benchmark::State& state)
{
    AudioEngine engine;
    SweepPanel page (engine);
    page.lengthChoice.setSelectedId (4, juce::sendNotificationSync);
    page.measureChannel ("fl_tw");

    std::vector<float> in (blockSize, 0.01f), out0 (blockSize), out1 (blockSize);
    const float* ins[] { in.data() };
    float* outs[] { out0.data(), out1.data() };
    double seconds = 0.0;

    for (auto _ : state)
    {
        if (! page.isRunning())
        {
            state.PauseTiming();
            page.processResult ("fl_tw");
            page.measureChannel ("fl_tw");
            state.ResumeTiming();
        }
        // The clock is read right around the callback, so the branch above adds nothing to the
        // sum.
        const auto start = std::chrono::steady_clock::now();
        page.audioDeviceIOCallbackWithContext (ins, 1, outs, 2, blockSize, {});
        seconds += std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    }
    page.stopMeasurement();
    // A block lasts 512 / 48000 s, about 10.67 ms, so a mean of 53 µs per call gives 0.005.
    state.counters["rt_fraction"] = seconds / (double) std::max<benchmark::IterationCount> (1, state.iterations())
                                    / (blockSize / rate);
}
} // namespace

BENCHMARK (BM_SweepPanelProcessResult)->Arg (1000)->Arg (4000)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_AnalyseSweep)->Arg (1000)->Arg (4000)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_SweepPanelAudioCallback)->Unit (benchmark::kMicrosecond);
