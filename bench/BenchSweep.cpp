#include <benchmark/benchmark.h>

#include "core/ExpSweep.h"
#include "core/HarmonicAnalysis.h"
#include "core/ImpulseChecks.h"

#include <chrono>
#include <cmath>
#include <random>
#include <vector>

// Cost of analysing one 4 s sweep measurement at 48 kHz, recorded with a
// 0.3 s pre-roll and a 0.5 s tail (4.8 s). Counters: "rt_fraction" is the
// time per analysis over the recording's duration, "sweep_fraction" over the
// sweep's 4 s (target for the whole analysis: under 0.05).

namespace
{
constexpr double rate = 48000.0;
constexpr double sweepSeconds = 4.0;
constexpr int preRoll = 14400;

struct Measurement
{
    ExpSweep sweep = makeExpSweep (rate, 4000, 20.0, 20000.0);
    std::vector<float> recording;
    std::vector<float> noise;
    float peak = 0.0f;
    ImpulseResponse ir;

    Measurement()
    {
        std::mt19937 random (3);
        std::normal_distribution<float> gauss (0.0f, 1e-3f);

        recording.resize ((std::size_t) preRoll + sweep.sweep.size() + (std::size_t) (0.5 * rate));
        for (std::size_t i = 0; i < recording.size(); ++i)
        {
            const std::size_t j = i - (std::size_t) preRoll;
            const float x = i >= (std::size_t) preRoll && j < sweep.sweep.size() ? 0.7f * sweep.sweep[j] : 0.0f;
            // A mildly non-linear loudspeaker, so the harmonic analysis has work to do.
            recording[i] = x + 0.02f * x * x + 0.01f * x * x * x + gauss (random);
            peak = std::max (peak, std::abs (recording[i]));
        }
        noise.assign (recording.begin(), recording.begin() + preRoll);
        ir = deconvolveSweep (recording, sweep);
    }

    double recordingSeconds() const { return (double) recording.size() / rate; }
};

const Measurement& measurement()
{
    static const Measurement m;
    return m;
}

/** Runs `analyse` once per iteration and reports its wall-clock time as a
    fraction of the recording's and of the sweep's duration. */
template <typename Analysis>
void runAndReport (benchmark::State& state, Analysis&& analyse)
{
    using Clock = std::chrono::steady_clock;
    double seconds = 0.0;

    for (auto _ : state)
    {
        const auto start = Clock::now();
        analyse();
        seconds += std::chrono::duration<double> (Clock::now() - start).count();
    }

    const double perRun = seconds / (double) std::max<benchmark::IterationCount> (1, state.iterations());
    state.counters["rt_fraction"] = perRun / measurement().recordingSeconds();
    state.counters["sweep_fraction"] = perRun / sweepSeconds;
}

void BM_DeconvolveSweep4s (benchmark::State& state)
{
    const auto& m = measurement();
    runAndReport (state, [&] { benchmark::DoNotOptimize (deconvolveSweep (m.recording, m.sweep)); });
}

void BM_AnalyseHarmonics4s (benchmark::State& state)
{
    const auto& m = measurement();
    runAndReport (state, [&] { benchmark::DoNotOptimize (analyseHarmonics (m.ir, m.sweep, m.noise)); });
}

void BM_SweepSnrChecks4s (benchmark::State& state)
{
    const auto& m = measurement();
    runAndReport (state, [&]
    {
        const float snr = signalToNoiseDb (m.ir.samples, m.ir.peakIndex, rate, m.noise, m.sweep.inverseFilter);
        benchmark::DoNotOptimize (checkInputLevel (m.peak, snr));
        benchmark::DoNotOptimize (bandSnrFromImpulse (m.ir.samples, m.ir.peakIndex, rate, m.noise, m.sweep.inverseFilter));
    });
}

// What the time-alignment and distortion pages do with one finished recording.
void BM_WholeSweepAnalysis4s (benchmark::State& state)
{
    const auto& m = measurement();
    runAndReport (state, [&]
    {
        const auto ir = deconvolveSweep (m.recording, m.sweep);
        const float snr = signalToNoiseDb (ir.samples, ir.peakIndex, rate, m.noise, m.sweep.inverseFilter);
        benchmark::DoNotOptimize (checkInputLevel (m.peak, snr));
        benchmark::DoNotOptimize (bandSnrFromImpulse (ir.samples, ir.peakIndex, rate, m.noise, m.sweep.inverseFilter));
        benchmark::DoNotOptimize (analyseHarmonics (ir, m.sweep, m.noise));
    });
}
} // namespace

BENCHMARK (BM_DeconvolveSweep4s)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_AnalyseHarmonics4s)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_SweepSnrChecks4s)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_WholeSweepAnalysis4s)->Unit (benchmark::kMillisecond);
