#include <benchmark/benchmark.h>

#include "core/AudioEngine.h"
#include "core/HarmonicAverage.h"
#include "pages/verify/ImpedancePanel.h"
#include "pages/verify/OscilloscopePanel.h"
#include "pages/verify/ScopeRing.h"
#include "pages/verify/THDPanel.h"

#include "tests/support/FakeAudioDevice.h"

#include <cmath>

namespace
{

std::vector<float> noise (size_t n)
{
    juce::Random r (3);
    std::vector<float> x (n);
    for (auto& v : x)
        v = r.nextFloat() - 0.5f;
    return x;
}
} // namespace

// One oscilloscope tick at 200 ms/div and 48 kHz (two full 4 s rings copied,
// a 96000-sample window cut and pushed); budget: the 25 ms tick.
static void BM_ScopeTick200msPerDiv (benchmark::State& state)
{
    AudioEngine engine;
    FakeAudioDeviceType::openIn (engine.deviceManager);   // the capture starts only on a device
    OscilloscopePanel page (engine);
    page.setBounds (0, 0, 1296, 682);
    FakeAudioDevice device (48000.0, 512);
    page.audioDeviceAboutToStart (&device);
    page.timeBox.setSelectedId (10, juce::sendNotificationSync);
    const auto in = noise (512);
    std::vector<float> o1 (512), o2 (512);
    float* outs[] = { o1.data(), o2.data() };
    const float* ins[] = { in.data(), in.data() };
    page.startButton.onClick();   // prepares the rings for the device first
    for (int b = 0; b < 400; ++b)
        page.audioDeviceIOCallbackWithContext (ins, 2, outs, 2, 512, {});

    for (auto _ : state)
        page.timerCallback();
    page.stopActivity();

    state.counters["rt_fraction"] = benchmark::Counter ((double) state.iterations() * 0.025,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK (BM_ScopeTick200msPerDiv)->Unit (benchmark::kMillisecond);

// What the tick does under the ring lock: both 4 s rings copied in time
// order; budget: one 128-sample block at 48 kHz (the audio thread waits).
static void BM_ScopeRingCopyUnderLock (benchmark::State& state)
{
    ScopeRing a, b;
    a.reset (192000);
    b.reset (192000);
    const auto x = noise (192000 + 777);
    a.push (x.data(), (int) x.size());
    b.push (x.data(), (int) x.size());
    std::vector<float> ca, cb;
    a.copyOrdered (ca);
    b.copyOrdered (cb);
    for (auto _ : state)
    {
        a.copyOrdered (ca);
        b.copyOrdered (cb);
        benchmark::DoNotOptimize (ca.data());
        benchmark::DoNotOptimize (cb.data());
    }
    state.counters["rt_fraction"] = benchmark::Counter ((double) state.iterations() * 128.0 / 48000.0,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK (BM_ScopeRingCopyUnderLock)->Unit (benchmark::kMicrosecond);

// One THD analysis of half a second at 48 kHz against its background, as
// the page makes it; budget 5 ms (the tick is 500 ms).
static void BM_THDAnalysis (benchmark::State& state)
{
    std::vector<float> x (24000), background (24000);
    for (size_t i = 0; i < x.size(); ++i)
    {
        x[i] = 0.25f * std::sin (2.0f * 3.14159265f * 1000.0f * (float) i / 48000.0f);
        background[i] = 0.01f * std::sin (2.0f * 3.14159265f * 50.0f * (float) i / 48000.0f);
    }
    for (auto _ : state)
        benchmark::DoNotOptimize (THDPanel::analyseTHD (x, 1000.0f, 48000.0, background));
    state.counters["rt_fraction"] = benchmark::Counter ((double) state.iterations() * 0.005,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK (BM_THDAnalysis)->Unit (benchmark::kMillisecond);

// One tick of the page's THD averaging: a 40 Hz tone's half second added to
// an average of a minute's blocks (the most it keeps) and read; budget 5 ms
// (the tick is 500 ms).
static void BM_THDAverageTick (benchmark::State& state)
{
    const auto rumble = noise (24000);
    std::vector<float> x (24000), background (24000);
    for (size_t i = 0; i < x.size(); ++i)
    {
        const float w = 2.0f * 3.14159265f * 40.0f * (float) i / 48000.0f;
        x[i] = 0.1f * std::sin (w) + 0.003f * std::sin (2.0f * w) + 0.01f * rumble[i];
        background[i] = 0.01f * rumble[(i + 777) % rumble.size()];
    }
    HarmonicAverage average (40.0, 48000.0, background);
    for (int b = 0; b < HarmonicAverage::maxBlocks; ++b)
        average.add (x);
    for (auto _ : state)
    {
        average.add (x);
        benchmark::DoNotOptimize (average.reading());
    }
    state.counters["rt_fraction"] = benchmark::Counter ((double) state.iterations() * 0.005,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK (BM_THDAverageTick)->Unit (benchmark::kMillisecond);

// The impedance of a full run (2.3 s of two inputs, 2^18-point transforms,
// 109117 points and the resonance search); budget 150 ms.
static void BM_ComputeImpedanceFullRun (benchmark::State& state)
{
    const auto a = noise (110400), b = noise (110400);
    for (auto _ : state)
    {
        const auto curve = ImpedancePanel::computeCurve (a, b, 48000.0, 10.0f);
        benchmark::DoNotOptimize (ImpedancePanel::findResonance (curve.freqs, curve.magnitudes));
    }
    state.counters["rt_fraction"] = benchmark::Counter ((double) state.iterations() * 0.150,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK (BM_ComputeImpedanceFullRun)->Unit (benchmark::kMillisecond);
