#include <benchmark/benchmark.h>

#include "core/AudioEngine.h"
#include "core/PinkNoiseSource.h"
#include "pages/level/LevelMatchPanel.h"
#include "pages/response/PinkNoisePanel.h"
#include "pages/response/SPLPanel.h"
#include "pages/response/SpectrogramPanel.h"
#include "tests/support/FakeAudioDevice.h"

#include <chrono>
#include <cmath>

// Each benchmark reports "rt_fraction": its time divided by its real-time
// budget (a 512-sample block at 48 kHz, one SPL tick of 200 ms, one
// spectrogram column of 50 ms).

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

template <typename Body>
void runBudget (benchmark::State& state, double budgetSeconds, Body&& body)
{
    double total = 0.0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        body();
        total += std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    }
    const auto iterations = (double) state.iterations();
    state.counters["rt_fraction"] = iterations > 0 ? total / iterations / budgetSeconds : 0.0;
}

std::vector<float> pinkSpectrum()
{
    std::vector<float> s (8193);
    for (size_t k = 0; k < s.size(); ++k)
        s[k] = -40.0f - 10.0f * std::log10 (std::max (1.0f, (float) k * 24000.0f / 8192.0f) / 1000.0f)
               + 2.0f * std::sin ((float) k * 0.01f);
    return s;
}
} // namespace

/** The level page's callback: noise on two outputs while a row plays, one
    block into the half-second meter. */
static void BM_LevelMatchCallback (benchmark::State& state)
{
    AudioEngine engine;
    LevelMatchPanel page (engine);
    FakeAudioDevice device (rate, blockSize);
    page.audioDeviceAboutToStart (&device);
    page.audio.playingRow = 0;
    page.audio.playing = true;

    std::vector<float> in0 ((size_t) blockSize), out0 ((size_t) blockSize), out1 ((size_t) blockSize);
    PinkNoiseSource (5).fill (in0.data(), blockSize);
    const float* inputs[1] = { in0.data() };
    float* outputs[2] = { out0.data(), out1.data() };
    const juce::AudioIODeviceCallbackContext context {};
    runBudget (state, blockSize / rate, [&]
    {
        page.audioDeviceIOCallbackWithContext (inputs, 1, outputs, 2, blockSize, context);
        benchmark::DoNotOptimize (out1.data());
    });
    page.audio.playing = false;
}
BENCHMARK (BM_LevelMatchCallback)->Unit (benchmark::kMicrosecond);

/** The level page's callback while its microphone runs and nothing plays:
    silence out, one block into the half-second meter and into the noise
    meter. */
static void BM_LevelMatchListening (benchmark::State& state)
{
    AudioEngine engine;
    LevelMatchPanel page (engine);
    FakeAudioDevice device (rate, blockSize);
    page.audioDeviceAboutToStart (&device);

    std::vector<float> in0 ((size_t) blockSize), out0 ((size_t) blockSize), out1 ((size_t) blockSize);
    PinkNoiseSource (5).fill (in0.data(), blockSize);
    const float* inputs[1] = { in0.data() };
    float* outputs[2] = { out0.data(), out1.data() };
    const juce::AudioIODeviceCallbackContext context {};
    for (int i = 0; i < 200; ++i)   // past the wait after the start, the windows full
        page.audioDeviceIOCallbackWithContext (inputs, 1, outputs, 2, blockSize, context);
    runBudget (state, blockSize / rate, [&]
    {
        page.audioDeviceIOCallbackWithContext (inputs, 1, outputs, 2, blockSize, context);
        benchmark::DoNotOptimize (out1.data());
    });
}
BENCHMARK (BM_LevelMatchListening)->Unit (benchmark::kMicrosecond);

/** The pink page's callback: one block generated and copied to two outputs. */
static void BM_PinkNoisePageCallback (benchmark::State& state)
{
    AudioEngine engine;
    PinkNoisePanel page (engine);
    FakeAudioDevice device (rate, blockSize);
    page.audioDeviceAboutToStart (&device);
    std::vector<float> out0 ((size_t) blockSize), out1 ((size_t) blockSize);
    float* outputs[2] = { out0.data(), out1.data() };
    const juce::AudioIODeviceCallbackContext context {};
    runBudget (state, blockSize / rate, [&]
    {
        page.audioDeviceIOCallbackWithContext (nullptr, 0, outputs, 2, blockSize, context);
        benchmark::DoNotOptimize (out1.data());
    });
}
BENCHMARK (BM_PinkNoisePageCallback)->Unit (benchmark::kMicrosecond);

/** One SPL tick on an 8193-bin spectrum: calibration, 1/6-octave smoothing,
    averaging, chart, score. */
static void BM_SPLTick (benchmark::State& state)
{
    AudioEngine engine;
    SPLPanel page (engine);
    page.setBounds (0, 0, 1296, 682);
    page.setTarget ({ 20.0f, 1000.0f, 20000.0f }, { 3.0f, 0.0f, -3.0f });
    const auto spectrum = pinkSpectrum();
    runBudget (state, 0.2, [&] { page.processTick (-30.0f, spectrum); });
}
BENCHMARK (BM_SPLTick)->Unit (benchmark::kMicrosecond);

/** One spectrogram column: 200 look-ups and the image scrolled by a pixel. */
static void BM_SpectrogramColumn (benchmark::State& state)
{
    AudioEngine engine;
    SpectrogramPanel page (engine);
    const auto spectrum = pinkSpectrum();
    runBudget (state, 0.05, [&] { page.pushColumn (spectrum, rate); });
}
BENCHMARK (BM_SpectrogramColumn)->Unit (benchmark::kMicrosecond);
