/*
 * Times three pieces of per-block audio work in isolation: pushing into an RMS window, filling a
 * block with pink noise, and a page's device callback. Each benchmark builds its objects once and
 * keeps them for the whole run, so their state carries over from block to block. The window and
 * the callback are first run untimed on a prepared noise block. The loops add up their own
 * steady-clock time and hand the sum to one shared helper, which turns it into the reported
 * counter.
 */
#include <benchmark/benchmark.h>

#include "core/AudioEngine.h"
#include "core/PinkNoiseSource.h"
#include "core/RmsWindow.h"
#include "pages/prepare/ReferenceLevelPanel.h"
#include "tests/support/FakeAudioDevice.h"

#include <chrono>

// Each benchmark reports "rt_fraction": the time spent per 512-sample block
// divided by the block's real-time duration at 48 kHz.

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

void reportBlockFraction (benchmark::State& state, double seconds)
{
    const auto iterations = (double) state.iterations();
    // One block lasts 512 / 48000 s, about 10.67 ms, so a mean of 0.107 ms per block reports about
    // 0.01. The test for zero iterations avoids dividing by zero.
    state.counters["rt_fraction"] = iterations > 0 ? seconds / iterations / (blockSize / rate) : 0.0;
}

std::vector<float> noiseBlock()
{
    std::vector<float> block ((size_t) blockSize);
    PinkNoiseSource source (3);
    source.fill (block.data(), blockSize, 2.0);
    return block;
}
} // namespace

/** One block into a full half-second window. */
static void BM_RmsWindowPush (benchmark::State& state)
{
    RmsWindow meter;
    meter.prepare ((int) (rate * 0.5));
    const auto block = noiseBlock();
    // The window holds 24000 samples and 60 blocks bring 30720, so it is full before timing
    // starts.
    for (int i = 0; i < 60; ++i)
        meter.push (block.data(), blockSize);

    double total = 0.0;
    for (auto _ : state)
    {
        // The clock is read inside the loop so that the total leaves out the loop's own overhead,
        // which the library's time column includes.
        const auto start = std::chrono::steady_clock::now();
        meter.push (block.data(), blockSize);
        total += std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize (meter.sumSquares);
    }
    reportBlockFraction (state, total);
}
BENCHMARK (BM_RmsWindowPush)->Unit (benchmark::kMicrosecond);

/** One block of the page pink-noise source. */
static void BM_PinkNoiseSourceBlock (benchmark::State& state)
{
    PinkNoiseSource source (1);
    std::vector<float> out ((size_t) blockSize);

    double total = 0.0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        source.fill (out.data(), blockSize);
        total += std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize (out.data());
    }
    reportBlockFraction (state, total);
}
BENCHMARK (BM_PinkNoiseSourceBlock)->Unit (benchmark::kMicrosecond);

/** The reference level page's audio callback: output clearing, the meter,
    the block peak and the held peak, two inputs and two outputs. */
static void BM_ReferenceLevelCallback (benchmark::State& state)
{
    // Declared before the page that is built on it, so it is destroyed after the page.
    AudioEngine engine;
    ReferenceLevelPanel page (engine);
    FakeAudioDevice device (rate, blockSize);
    page.audioDeviceAboutToStart (&device);

    const auto in0 = noiseBlock();
    std::vector<float> in1 ((size_t) blockSize, 0.0f), out0 ((size_t) blockSize), out1 ((size_t) blockSize);
    const float* inputs[2] = { in0.data(), in1.data() };
    float* outputs[2] = { out0.data(), out1.data() };
    const juce::AudioIODeviceCallbackContext context {};
    // Runs 0.64 s of audio untimed, keeping first-call costs out of the total.
    for (int i = 0; i < 60; ++i)
        page.audioDeviceIOCallbackWithContext (inputs, 2, outputs, 2, blockSize, context);

    double total = 0.0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        page.audioDeviceIOCallbackWithContext (inputs, 2, outputs, 2, blockSize, context);
        total += std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize (out0.data());
    }
    reportBlockFraction (state, total);
}
BENCHMARK (BM_ReferenceLevelCallback)->Unit (benchmark::kMicrosecond);
