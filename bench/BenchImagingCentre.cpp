#include <benchmark/benchmark.h>

#include "core/AudioEngine.h"
#include "pages/level/CentreStimulus.h"
#include "pages/level/ChannelCenterPanel.h"
#include "pages/level/ImagingPanel.h"

#include "tests/support/FakeAudioDevice.h"
#include "tests/support/Voices.h"

#include <cmath>

namespace
{
} // namespace

// analyseSide of a recorded sweep of N seconds at 48 kHz (deconvolution up to
// a 2^23-point transform for 60 s), with mains hum in it when the second
// argument is 1 (its lines are then fitted and taken out), or someone
// talking for a second when it is 2 (the level is then judged on the
// recording as it was too); printed as a fraction of the sweep.
static void BM_ImagingAnalyseSide (benchmark::State& state)
{
    const int seconds = (int) state.range (0);
    const bool hum = state.range (1) == 1, voice = state.range (1) == 2;
    AudioEngine engine;
    FakeAudioDeviceType::openIn (engine.deviceManager);   // the page measures only on a device
    ImagingPanel page (engine);
    page.lengthBox.setSelectedId (seconds, juce::dontSendNotification);
    page.startMeasurement();
    page.stopActivity();
    const auto& sweep = page.getSweep().sweep;
    std::vector<float> recording (sweep.size() + 24000, 0.0f);
    for (size_t i = 0; i < sweep.size(); ++i)
        recording[i + 100] = 0.5f * sweep[i];
    if (hum)
        for (size_t i = 0; i < recording.size(); ++i)
            for (int k = 1; k <= 3; ++k)
                recording[i] += (float) (0.05 / k * std::sin (2.0 * juce::MathConstants<double>::pi * 50.0 * k * (double) i / 48000.0 + k));
    if (voice)
    {
        const auto talk = voices::talk (recording.size(), 48000.0, 0.4 * seconds, 1.0, 0.1, 1);
        for (size_t i = 0; i < recording.size(); ++i)
            recording[i] += talk[i];
    }
    for (auto _ : state)
        benchmark::DoNotOptimize (page.analyseSide (recording));
    state.counters["rt_fraction"] = benchmark::Counter ((double) state.iterations() * seconds,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK (BM_ImagingAnalyseSide)
    ->Args ({ 5, 0 })->Args ({ 60, 0 })->Args ({ 5, 1 })->Args ({ 60, 1 })->Args ({ 5, 2 })->Args ({ 60, 2 })
    ->Unit (benchmark::kMillisecond);

// The matched filter of one 2.1 s run; budget 50 ms.
static void BM_CentreMatchedFilter (benchmark::State& state)
{
    const auto s = makeCentreStimulus (48000.0);
    std::vector<float> rec (100800, 0.0f);
    for (int q = 0; q < 3; ++q)
        for (size_t i = 0; i < s.size(); ++i)
            rec[100 + (size_t) q * s.size() + i] = 0.3f * s[i];
    for (auto _ : state)
        benchmark::DoNotOptimize (ChannelCenterPanel::matchedFilter (rec, s, 48000.0));
    state.counters["rt_fraction"] = benchmark::Counter ((double) state.iterations() * 0.050,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK (BM_CentreMatchedFilter)->Unit (benchmark::kMillisecond);

// The two pages' audio callbacks per 512-sample block while measuring.
static void BM_ImagingAndCentreCallbacks (benchmark::State& state)
{
    AudioEngine engine;
    FakeAudioDeviceType::openIn (engine.deviceManager);   // the pages measure only on a device
    FakeAudioDevice device (48000.0, 512);
    ImagingPanel imaging (engine);
    ChannelCenterPanel centre (engine);
    imaging.audioDeviceAboutToStart (&device);
    centre.audioDeviceAboutToStart (&device);
    std::vector<float> o1 (512), o2 (512), in (512, 0.01f);
    float* outs[] = { o1.data(), o2.data() };
    const float* ins[] = { in.data() };
    const bool useImaging = state.range (0) == 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        if (useImaging && imaging.getState() == 0)
            imaging.startMeasurement();
        if (! useImaging && centre.getState() == 0)
            centre.startRow (0);
        state.ResumeTiming();
        if (useImaging)
            imaging.audioDeviceIOCallbackWithContext (ins, 1, outs, 2, 512, {});
        else
            centre.audioDeviceIOCallbackWithContext (ins, 1, outs, 2, 512, {});
    }
    imaging.stopActivity();
    centre.stopActivity();
    state.counters["rt_fraction"] = benchmark::Counter ((double) state.iterations() * 512.0 / 48000.0,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK (BM_ImagingAndCentreCallbacks)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);
