#include <benchmark/benchmark.h>

#include "core/CurveTools.h"
#include "core/EqDesign.h"
#include "core/ExpSweep.h"
#include "core/ImpulseChecks.h"
#include "core/SweepAnalysis.h"
#include "core/SweepEvents.h"
#include "core/RoomAcoustics.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>

namespace
{
constexpr double fs = 48000.0;

/** Noise decaying 60 dB in 0.5 s, the shape of a car cabin's response. */
std::vector<float> decayingNoise (int n)
{
    std::mt19937 rng (7);
    std::normal_distribution<float> gauss;
    std::vector<float> ir ((size_t) n);
    for (int k = 0; k < n; ++k)
        ir[(size_t) k] = gauss (rng) * (float) std::exp (-6.908 * (k / fs) / 0.5);
    return ir;
}

/** Runs body once per iteration and reports "rt_fraction": the processing
    time of one run divided by the duration of the audio it analyses. */
template <typename Body>
void runRealTime (benchmark::State& state, double audioSeconds, Body&& body)
{
    double total = 0.0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        body();
        total += std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    }
    state.counters["rt_fraction"] = total / ((double) state.iterations() * audioSeconds);
}

/** A measured channel on a 1/24-octave grid: ripples of several widths. */
void roughResponse (std::vector<float>& hz, std::vector<float>& dB)
{
    for (double f = 20.0; f <= 20000.0; f *= std::pow (2.0, 1.0 / 24.0))
    {
        const double x = std::log2 (f);
        hz.push_back ((float) f);
        dB.push_back ((float) (3.0 * std::sin (2.1 * x) + 2.5 * std::sin (5.3 * x + 1.0)
                               + 1.5 * std::sin (9.7 * x + 2.0) - 0.5 * (x - 10.0)));
    }
}
} // namespace

static void BM_OctaveBandDecay2s (benchmark::State& state)
{
    const auto ir = decayingNoise (96000);
    runRealTime (state, 2.0, [&]
                 { benchmark::DoNotOptimize (octaveBandDecay (ir.data(), (int) ir.size(), fs, (int) ir.size())); });
}
BENCHMARK (BM_OctaveBandDecay2s)->Unit (benchmark::kMillisecond);

static void BM_SpeechTransmissionIndex2s (benchmark::State& state)
{
    const auto ir = decayingNoise (96000);
    runRealTime (state, 2.0, [&]
                 { benchmark::DoNotOptimize (speechTransmissionIndex (ir.data(), (int) ir.size(), fs)); });
}
BENCHMARK (BM_SpeechTransmissionIndex2s)->Unit (benchmark::kMillisecond);

static void BM_RoomParameters2s (benchmark::State& state)
{
    // What the room-acoustics page computes from one 2 s response.
    const auto ir = decayingNoise (96000);
    const int n = (int) ir.size();
    runRealTime (state, 2.0, [&]
    {
        const auto noise = decayNoise (ir.data(), n, fs);
        const auto edc = truncatedDecay (ir.data(), n, noise);
        benchmark::DoNotOptimize (decayTime (edc, fs, 0.0f, -10.0f, n, noise.noiseDb));
        benchmark::DoNotOptimize (decayTime (edc, fs, -5.0f, -25.0f, n, noise.noiseDb));
        benchmark::DoNotOptimize (decayTime (edc, fs, -5.0f, -35.0f, n, noise.noiseDb));
        benchmark::DoNotOptimize (energyRatios (ir.data(), n, fs));
    });
}
BENCHMARK (BM_RoomParameters2s)->Unit (benchmark::kMillisecond);

static void BM_DesignEqRecommendation (benchmark::State& state)
{
    // The whole design (grid, pass band, notches, fit and pruning to the
    // chosen number of bands) on a 1/24-octave response, 40 Hz ... 16 kHz.
    std::vector<float> hz, dB;
    roughResponse (hz, dB);
    EqRecommendSettings settings;
    settings.bands = (int) state.range (0);
    for (auto _ : state)
        benchmark::DoNotOptimize (designEqRecommendation (hz, dB, {}, {}, settings, nullptr));
}
BENCHMARK (BM_DesignEqRecommendation)->Arg (5)->Arg (10)->Arg (31)->Unit (benchmark::kMillisecond);

static void BM_FitEqGains (benchmark::State& state)
{
    // One fit of all 31 bands from 0 dB on the 208-point grid.
    std::vector<float> hz, dB;
    roughResponse (hz, dB);
    EqFitState base;
    for (double f = 40.0; f <= 16000.0 * 1.0001; f *= std::pow (2.0, 1.0 / 24.0))
    {
        base.grid.hz.push_back (f);
        base.grid.weight.push_back (1.0);
        base.desired.push_back (-curveBandAverageDb (hz, dB, (float) f, 1.0f / 12.0f));
    }
    base.sampleRate = fs;
    base.lower.fill (-6.0f);
    base.upper.fill (3.0f);
    base.prepare();
    base.updateAll();
    for (auto _ : state)
    {
        auto st = base;
        fitEqGains (st);
        benchmark::DoNotOptimize (st.gains);
    }
}
BENCHMARK (BM_FitEqGains)->Unit (benchmark::kMillisecond);

static void BM_AnalysePhase (benchmark::State& state)
{
    // A 65536-point transfer function's 32769 bins.
    const size_t n = 32769;
    std::vector<float> magnitude (n), phase (n);
    for (size_t k = 0; k < n; ++k)
    {
        magnitude[k] = (float) (3.0 * std::sin ((double) k * 0.001));
        phase[k] = wrapPhaseDeg ((float) (-360.0 * (double) k * 0.73 / 1000.0));
    }
    for (auto _ : state)
        benchmark::DoNotOptimize (analysePhase (magnitude, phase, fs));
}
BENCHMARK (BM_AnalysePhase)->Unit (benchmark::kMillisecond);

static void BM_SmoothPhase (benchmark::State& state)
{
    const size_t n = 32769;
    std::vector<float> phase (n), coherence (n, 0.8f);
    for (size_t k = 0; k < n; ++k)
        phase[k] = wrapPhaseDeg ((float) (k * 37 % 360));
    for (auto _ : state)
    {
        auto p = phase;
        smoothPhase (p, fs, 1.0f / 6.0f, &coherence);
        benchmark::DoNotOptimize (p);
    }
}
BENCHMARK (BM_SmoothPhase)->Unit (benchmark::kMillisecond);

/** A recording of a sweep of `seconds` as a page makes it: the sweep page's
    (0.3 s pre-roll) up to 4 s, the imaging page's (none, 0.5 s after the
    sweep) beyond. */
struct PageRecording
{
    ExpSweep sweep;
    int preroll = 0;
    size_t length = 0;

    explicit PageRecording (int seconds) : sweep (makeExpSweep (fs, seconds * 1000, 20.0, 20000.0))
    {
        const auto timing = sweepTiming (fs, seconds * 1000);
        preroll = seconds > 4 ? 0 : timing.prerollSamples;
        length = seconds > 4 ? sweep.sweep.size() + 24000 : (size_t) timing.recordLength;
    }

    /** A recording of Gaussian noise of RMS `rms` alone. */
    std::vector<float> floor (unsigned seed, float rms) const
    {
        std::vector<float> x (length);
        std::mt19937 rng (seed);
        std::normal_distribution<float> gauss;
        for (auto& v : x)
            v = rms * gauss (rng);
        return x;
    }

    /** A subwoofer's share of the sweep at recording sample i: the sweep up
        to about 200 Hz, 200 samples late; 0 elsewhere. */
    float subwooferAt (size_t i) const
    {
        const long j = (long) i - preroll - 200;
        const bool low = j >= 0 && (size_t) j < sweep.sweep.size()
                         && 20.0 * std::exp ((double) j / (double) sweep.sweep.size() * std::log (1000.0)) < 200.0;
        return low ? sweep.sweep[(size_t) j] : 0.0f;
    }

    /** A subwoofer's share of the sweep (see subwooferAt, at 0.05) on a
        floor of 1e-5 with `seed`, and `event` added from sample `at` on:
        noise of RMS `rms` (seed + 1) dying in `decay` samples (0: steady),
        over `count` samples. */
    std::vector<float> subwooferWith (unsigned seed, size_t at, float rms, double decay, size_t count) const
    {
        auto recording = floor (seed, 1e-5f);
        for (size_t i = 0; i < length; ++i)
            recording[i] += 0.05f * subwooferAt (i);
        const auto noise = floor (seed + 1, rms);
        for (size_t k = 0; k < count && at + k < length; ++k)
            recording[at + k] += (float) (decay > 0.0 ? std::exp (-(double) k / decay) : 1.0) * noise[k];
        return recording;
    }
};

static void BM_ArrivalCheck (benchmark::State& state)
{
    // The judgement of one deconvolved recording on its own: a subwoofer-like
    // arrival (a sweep whose top octaves are missing) at the noise's level in
    // 50 Hz hum with harmonics, so that every step runs: the bands, the line
    // fit and the weighted search for the peak. Arg: sweep length in s; the
    // sweep page's (0.3 s pre-roll) up to 4 s, the imaging page's beyond.
    // rt_fraction is per second of sweep.
    const int seconds = (int) state.range (0);
    const PageRecording page (seconds);
    const auto& sweep = page.sweep;
    const int preroll = page.preroll;
    const size_t length = page.length;

    auto recording = page.floor (3, 1e-4f);
    for (size_t i = 0; i < length; ++i)
    {
        const double t = (double) i / fs;
        recording[i] += (float) (0.01 * (std::sin (2 * M_PI * 50 * t) + 0.5 * std::sin (2 * M_PI * 100 * t + 1.0)
                                         + 0.3 * std::sin (2 * M_PI * 150 * t + 2.0)))
                        + 0.01f * page.subwooferAt (i);
    }
    const auto h = deconvolveSweep (recording, sweep);
    runRealTime (state, (double) seconds, [&]
                 { benchmark::DoNotOptimize (checkArrival (h, length, sweep.inverseFilter.size(), (size_t) preroll)); });
}
BENCHMARK (BM_ArrivalCheck)->Arg (1)->Arg (4)->Arg (60)->Unit (benchmark::kMillisecond);

static void BM_ArrivalCheckRefusesAClick (benchmark::State& state)
{
    // The check's dearest refusal: a click on a quiet floor and no sweep,
    // whose chirp stands out in every band, so that every band's peak is a
    // candidate and each is judged against all bands before the recording is
    // refused. Arg and rt_fraction as in BM_ArrivalCheck.
    const int seconds = (int) state.range (0);
    const PageRecording page (seconds);
    const auto& sweep = page.sweep;
    const int preroll = page.preroll;
    const size_t length = page.length;

    auto recording = page.floor (5, 1e-4f);
    // At the start of the search: its chirp runs down through the bands in it.
    recording[std::min (length - 1, sweep.sweep.size() - 1 + (size_t) preroll)] += 0.5f;
    const auto h = deconvolveSweep (recording, sweep);
    runRealTime (state, (double) seconds, [&]
                 { benchmark::DoNotOptimize (checkArrival (h, length, sweep.inverseFilter.size(), (size_t) preroll)); });
}
BENCHMARK (BM_ArrivalCheckRefusesAClick)->Arg (1)->Arg (4)->Arg (60)->Unit (benchmark::kMillisecond);

static void BM_TakeOutEvents (benchmark::State& state)
{
    // Finding the events of a recording and taking them out before it is
    // deconvolved: a subwoofer's share of the sweep on a quiet floor, a door
    // slam where it is silent. The high-passes ahead of the sweep run over
    // every sample, the fit of the fundamental over every 2 ms of the
    // recording. Arg and rt_fraction as in BM_ArrivalCheck.
    const int seconds = (int) state.range (0);
    const PageRecording page (seconds);
    const auto& sweep = page.sweep;
    const int preroll = page.preroll;
    const auto recording = page.subwooferWith (7, (size_t) preroll + sweep.sweep.size() * 3 / 4, 0.3f, 600.0, 2400);
    runRealTime (state, (double) seconds, [&]
                 {
                     auto copy = recording;
                     benchmark::DoNotOptimize (sweepEvents::takeOutEvents (copy, sweep, (size_t) preroll, 200));
                 });
}
BENCHMARK (BM_TakeOutEvents)->Arg (1)->Arg (4)->Arg (60)->Unit (benchmark::kMillisecond);

static void BM_MeasureArrivalWithAnEventOnItsSound (benchmark::State& state)
{
    // The whole arrival of a recording whose event lies on the loudspeaker's
    // own sound: deconvolved and checked up to five times (as recorded, with
    // the event's part that is not the loudspeaker taken out, twice more
    // under sound of the event's size in its place, and with the event taken
    // out whole). A subwoofer with a burst while the sweep plays 40 Hz.
    // Arg and rt_fraction as in BM_ArrivalCheck.
    const int seconds = (int) state.range (0);
    const PageRecording page (seconds);
    const auto& sweep = page.sweep;
    const int preroll = page.preroll;
    const auto recording = page.subwooferWith (9, (size_t) preroll + sweep.sweep.size() / 10, 0.2f, 0.0, 2400);
    runRealTime (state, (double) seconds, [&]
                 { benchmark::DoNotOptimize (sweepEvents::measureArrival (recording, sweep, (size_t) preroll)); });
}
BENCHMARK (BM_MeasureArrivalWithAnEventOnItsSound)->Arg (1)->Arg (4)->Arg (60)->Unit (benchmark::kMillisecond);
