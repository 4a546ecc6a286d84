#include <benchmark/benchmark.h>

#include "core/AudioEngine.h"
#include "pages/response/PinkNoisePanel.h"
#include "pages/response/RTAPanel.h"
#include "pages/response/SpectrogramPanel.h"
#include "tests/support/FakeAudioDevice.h"

#include <chrono>
#include <vector>

// The audio callbacks of pages that note each microphone block for their
// input watchdog: one 512-sample block at 48 kHz with a microphone input and
// two outputs. "rt_fraction" is the time over the block's real-time budget.

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

template <typename Page>
void runCallback (benchmark::State& state, Page& page)
{
    FakeAudioDevice device (rate, blockSize);
    page.audioDeviceAboutToStart (&device);
    std::vector<float> mic ((size_t) blockSize, 0.01f), out0 ((size_t) blockSize), out1 ((size_t) blockSize);
    const float* inputs[1] = { mic.data() };
    float* outputs[2] = { out0.data(), out1.data() };
    const juce::AudioIODeviceCallbackContext context {};

    double total = 0.0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        page.audioDeviceIOCallbackWithContext (inputs, 1, outputs, 2, blockSize, context);
        benchmark::DoNotOptimize (out1.data());
        total += std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    }
    const auto iterations = (double) state.iterations();
    state.counters["rt_fraction"] = iterations > 0 ? total / iterations / (blockSize / rate) : 0.0;
}
} // namespace

/** The RTA's callback: silence on two outputs, the block noted. */
static void BM_RtaPageCallback (benchmark::State& state)
{
    AudioEngine engine;
    RTAPanel page (engine);
    runCallback (state, page);
}
BENCHMARK (BM_RtaPageCallback)->Unit (benchmark::kMicrosecond);

/** The spectrogram's callback: silence on two outputs, the block noted. */
static void BM_SpectrogramPageCallback (benchmark::State& state)
{
    AudioEngine engine;
    SpectrogramPanel page (engine);
    runCallback (state, page);
}
BENCHMARK (BM_SpectrogramPageCallback)->Unit (benchmark::kMicrosecond);

/** The pink page's callback with its microphone: noise on two outputs, the block noted. */
static void BM_PinkNoisePageCallbackWithInput (benchmark::State& state)
{
    AudioEngine engine;
    PinkNoisePanel page (engine);
    runCallback (state, page);
}
BENCHMARK (BM_PinkNoisePageCallbackWithInput)->Unit (benchmark::kMicrosecond);
