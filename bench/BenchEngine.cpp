#include <benchmark/benchmark.h>

#include "core/AudioEngine.h"
#include "tests/support/FakeAudioDevice.h"
#include "core/SpectrumAnalyser.h"
#include "core/TransferFunctionEngine.h"

#include <chrono>
#include <thread>

// Each benchmark reports "rt_fraction": the time spent per block (or frame)
// divided by the real-time duration of that block at 48 kHz.

namespace
{
constexpr double fs = 48000.0;

void reportRealTime (benchmark::State& state, double seconds, double blockSeconds)
{
    const auto iterations = (double) state.iterations();
    state.counters["rt_fraction"] = iterations > 0 ? seconds / iterations / blockSeconds : 0.0;
}
} // namespace

/** The whole engine callback: pink noise, all 31 EQ bands active, 48 dB/oct
    high-pass and low-pass, both analysers and the transfer-function push,
    the microphone carrying the previous block's output. */
static void BM_EngineCallback (benchmark::State& state)
{
    const int n = (int) state.range (0);
    AudioEngine engine;
    FakeAudioDevice device (fs, n);
    engine.audioDeviceAboutToStart (&device);

    GraphicEqGains gains {};
    for (size_t i = 0; i < gains.size(); ++i)
        gains[i] = (i % 2 == 0) ? 3.0f : -2.0f;
    engine.setGraphicEqGains (gains);
    engine.eqEnabled = true;
    engine.setCrossover (60.0f, 48, 0, 8000.0f, 48, 0, { PeqBand { 1000.0f, 3.0f, 1.0f } });
    engine.crossoverEnabled = true;
    engine.acquireTransferFunction();
    engine.startOutput (1);

    std::vector<float> in0 ((size_t) n, 0.0f), in1 ((size_t) n, 0.0f), out0 ((size_t) n), out1 ((size_t) n);
    const float* inputs[2] = { in0.data(), in1.data() };
    float* outputs[2] = { out0.data(), out1.data() };
    const juce::AudioIODeviceCallbackContext context {};

    // Fill both analyser rings first so every measured block runs its FFTs.
    for (int b = 0; b < 16384 / n + 2; ++b)
    {
        engine.audioDeviceIOCallbackWithContext (inputs, 2, outputs, 2, n, context);
        in0 = out0;
    }

    double total = 0.0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        engine.audioDeviceIOCallbackWithContext (inputs, 2, outputs, 2, n, context);
        total += std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        std::copy (out0.begin(), out0.end(), in0.begin());
        benchmark::DoNotOptimize (out0.data());
    }
    reportRealTime (state, total, n / fs);
}
BENCHMARK (BM_EngineCallback)->Arg (128)->Arg (512)->Unit (benchmark::kMicrosecond);

/** One analyser push of a 512-sample block into a full 16384-point ring. */
static void BM_SpectrumAnalyserPush (benchmark::State& state)
{
    const int n = 512;
    SpectrumAnalyser analyser (16384, 0.0f);
    juce::Random random (1);
    std::vector<float> block ((size_t) n);
    for (auto& v : block)
        v = random.nextFloat() * 2.0f - 1.0f;
    for (int b = 0; b < 33; ++b)
        analyser.push (block.data(), n);

    double total = 0.0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        analyser.push (block.data(), n);
        total += std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    }
    reportRealTime (state, total, n / fs);
}
BENCHMARK (BM_SpectrumAnalyserPush)->Unit (benchmark::kMicrosecond);

/** One transfer-function frame of 16384 points with publication (minFrames
    1), timed from the push that completes the frame's hop until the worker
    has averaged it; the wake-up of the worker is included. Measured against
    the 8192 new samples each frame consumes. */
static void BM_TransferFunctionFrame (benchmark::State& state)
{
    auto tf = makeTransferFunctionEngine();
    tf->minFrames = 1;
    tf->enabled = true;

    juce::Random random (2);
    const int hop = 8192, first = 16384 + 4096;
    std::vector<float> reference ((size_t) first), measured ((size_t) first);
    for (size_t i = 0; i < reference.size(); ++i)
    {
        reference[i] = random.nextFloat() * 2.0f - 1.0f;
        measured[i] = i >= 100 ? 0.5f * reference[i - 100] : 0.0f;
    }

    auto waitForFrames = [&] (int frames) {
        while (tf->framesAveraged() < frames)
            std::this_thread::yield();
    };

    tf->push (reference.data(), measured.data(), first);
    waitForFrames (1);

    double total = 0.0;
    int frames = 1;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        tf->push (reference.data(), measured.data(), hop);
        waitForFrames (++frames);
        total += std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    }
    state.SetIterationTime (total / std::max<double> (1.0, (double) state.iterations()));
    reportRealTime (state, total, hop / fs);
}
BENCHMARK (BM_TransferFunctionFrame)->Unit (benchmark::kMicrosecond);
