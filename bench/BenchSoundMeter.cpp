/*
 * Times three pieces of work of a sound meter page: its audio callback, its timer tick and the
 * paint of a spectrogram. Each benchmark sets up its objects outside the timed loop and drives
 * them by direct calls, with a fake device in place of sound hardware where a page is involved.
 * The tick benchmark must first feed audio until the analyser reports a result, and gives up with
 * an error if none comes. All three report the time used over the time available, so a value below
 * 1 fits the budget.
 */
#include <benchmark/benchmark.h>

#include "core/AudioEngine.h"
#include "pages/verify/SMChart.h"
#include "pages/verify/SoundMeterPanel.h"
#include "tests/support/FakeAudioDevice.h"

#include <chrono>
#include <cmath>
#include <thread>

namespace
{
std::vector<float> benchNoise (size_t n, juce::int64 seed)
{
    // The same seed gives the same samples, from -0.5 up to but not including 0.5, so runs stay
    // comparable.
    juce::Random r (seed);
    std::vector<float> x (n);
    for (auto& v : x)
        v = r.nextFloat() - 0.5f;
    return x;
}
} // namespace

// The page's audio callback with A weighting, the generator on and the
// analyser fed, per block; budget: the block's duration at 48 kHz.
static void BM_SoundMeterCallback (benchmark::State& state)
{
    const int block = (int) state.range (0);
    AudioEngine engine;
    SoundMeterPanel page (engine);
    FakeAudioDevice device (48000.0, block);
    page.audioDeviceAboutToStart (&device);
    // dontSendNotification changes the toggle without running its handler, so onClick is called by
    // hand to act on the new state.
    page.generatorToggle.setToggleState (true, juce::dontSendNotification);
    page.generatorToggle.onClick();

    const auto in = benchNoise ((size_t) block, 5);
    std::vector<float> o1 ((size_t) block), o2 ((size_t) block);
    float* outs[] = { o1.data(), o2.data() };
    const float* ins[] = { in.data(), in.data() };
    for (auto _ : state)
    {
        page.audioDeviceIOCallbackWithContext (ins, 2, outs, 2, block, {});
        benchmark::DoNotOptimize (o1.data());
    }
    page.stopActivity();
    // kIsRate divides the seconds of audio by the CPU time and kInvert turns that over. A block of
    // 128 lasts 2.67 ms, so 0.0267 ms per call reads 0.01.
    state.counters["rt_fraction"] = benchmark::Counter ((double) state.iterations() * block / 48000.0,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK (BM_SoundMeterCallback)->Arg (128)->Arg (512)->Unit (benchmark::kMicrosecond);

// One timer tick with a new result at "Power:16", ppo:24 and three charts
// (spectrum averaging, level, result processing, chart curves); budget: the
// 66 ms tick.
static void BM_SoundMeterTickPower16 (benchmark::State& state)
{
    AudioEngine engine;
    FakeAudioDevice device (48000.0, 512);
    engine.audioDeviceAboutToStart (&device);
    SoundMeterPanel page (engine);
    page.setBounds (0, 0, 1296, 682);
    page.audioDeviceAboutToStart (&device);
    page.fftSizeBox.setSelectedId (5, juce::dontSendNotification);
    page.smoothingBox.setSelectedId (4, juce::dontSendNotification);
    page.timerCallback();
    page.generatorToggle.setToggleState (true, juce::dontSendNotification);
    page.generatorToggle.onClick();

    // Feed a loop until the analyser has its first 2^16-point result.
    const auto in = benchNoise (512, 9);
    std::vector<float> o1 (512), o2 (512), loopIn (512, 0.0f);
    float* outs[] = { o1.data(), o2.data() };
    auto& analyser = page.getAnalyser();
    // 2^16 samples take 128 blocks of 512. The limit of 4000 rounds, about 42.7 s of audio, ends
    // the loop if no result comes.
    for (int round = 0; round < 4000 && ! analyser.newResult.load(); ++round)
    {
        const float* ins[] = { loopIn.data(), in.data() };
        engine.audioDeviceIOCallbackWithContext (ins, 2, outs, 2, 512, {});
        page.audioDeviceIOCallbackWithContext (ins, 2, outs, 2, 512, {});
        // What o1 holds after both callbacks becomes the first input of the next round, one block
        // late.
        loopIn = o1;
        // The loop does not wait for real time, so a 20 ms sleep after each 64 rounds leaves other
        // threads time to work, 62 times at most.
        if (round % 64 == 63)
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }
    if (! analyser.newResult.load())
    {
        state.SkipWithError ("no analysis result");
        return;
    }

    for (auto _ : state)
    {
        // Raised again before each tick, so that each finds a result marked new although no more
        // audio is fed.
        analyser.newResult.store (true);
        page.timerCallback();
    }
    state.counters["bins"] = (double) page.getMagnitude().size();
    page.stopActivity();
    // Each iteration stands for one tick of 66 ms: 6.6 ms per call reads 0.1.
    state.counters["rt_fraction"] = benchmark::Counter ((double) state.iterations() * 0.066,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK (BM_SoundMeterTickPower16)->Unit (benchmark::kMillisecond);

// One paint of a full spectrogram (512 columns) over the page's chart area;
// budget: the 66 ms tick.
static void BM_SpectrogramPaintPageSize (benchmark::State& state)
{
    SMChart chart (SMChartType::Spectrogram);
    chart.setBounds (0, 0, 1126, 626);
    std::vector<float> spectrum (8193);
    for (int c = 0; c < 512; ++c)
    {
        // Levels fall from about -40 at bin 0 to about -79 at bin 8192; the ripple of 10 either
        // way shifts with c, so neighbouring columns differ.
        for (size_t k = 0; k < spectrum.size(); ++k)
            spectrum[k] = (float) (-40.0 - 10.0 * std::log10 (1.0 + (double) k) + 10.0 * std::sin (c * 0.05 + (double) k * 0.01));
        chart.pushSpectrogramColumn (spectrum, 48000.0);
    }
    juce::Image image (juce::Image::ARGB, 1126, 626, true, juce::SoftwareImageType());
    for (auto _ : state)
    {
        juce::Graphics g (image);
        chart.paint (g);
    }
    state.counters["rt_fraction"] = benchmark::Counter ((double) state.iterations() * 0.066,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK (BM_SpectrogramPaintPageSize)->Unit (benchmark::kMillisecond);
