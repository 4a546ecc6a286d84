#include <benchmark/benchmark.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include "core/AudioEngine.h"
#include "core/SpectrumAnalyser.h"
#include "pages/response/RTAPanel.h"
#include "widgets/Motion.h"
#include "widgets/VYRLookAndFeel.h"

#include <cmath>
#include <random>

namespace
{
std::vector<float> noiseBlock (int n, float rms, unsigned seed)
{
    std::mt19937 rng (seed);
    std::normal_distribution<float> white (0.0f, rms);
    std::vector<float> block ((size_t) n);
    for (auto& x : block)
        x = white (rng);
    return block;
}

// A grid curve with the ripple of a 1/6-octave smoothed room response, or
// (raw) with an independent 2 dB scatter on every point, the worst case.
std::vector<float> gridCurve (float level, unsigned seed, bool raw)
{
    std::mt19937 rng (seed);
    std::normal_distribution<float> scatter (0.0f, 2.0f);
    std::vector<float> curve (480);
    float ripple = 0.0f;
    for (int i = 0; i < 480; ++i)
    {
        const float noise = scatter (rng);
        ripple = 0.8f * ripple + 0.2f * noise;
        curve[(size_t) i] = level - 3.0f * std::log2 (RtaChart::gridFrequency (i) / 1000.0f) + (raw ? noise : 2.0f * ripple);
    }
    return curve;
}
} // namespace

// One RTA-mode tick on a full 16384-point microphone spectrum (8193 bins)
// with 1/6-octave smoothing, "5초" averaging already holding its 150 curves,
// the NC overlay and a target: everything the page does every 33 ms.
static void BM_RtaTick_FiveSecondAverage (benchmark::State& state)
{
    VYRLookAndFeel lnf;
    juce::LookAndFeel::setDefaultLookAndFeel (&lnf);
    {
        AudioEngine engine;
        RTAPanel page (engine);
        page.setSize (1296, 682);
        const auto block = noiseBlock (16384, 0.05f, 5);
        engine.micAnalyser->push (block.data(), (int) block.size());

        std::vector<float> freqs { 20.0f, 200.0f, 2000.0f, 20000.0f }, target { 3.0f, 0.0f, 0.0f, -9.0f };
        page.setTarget (freqs, target);
        page.setCalibration (true, 110.0f);
        page.ncBox.setSelectedId (6, juce::sendNotificationSync);
        page.averaging.setSelectedIndex (1, true);
        for (int i = 0; i < 160; ++i)
            page.timerCallback();

        for (auto _ : state)
        {
            page.timerCallback();
            benchmark::DoNotOptimize (page.averageCurve.data());
        }

        state.counters["period_fraction"] = benchmark::Counter (
            (double) state.iterations() * 0.033, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

// One paint of the RTA chart at its size on a 1296 × 682 page with every
// trace: live (filled, three strokes), average, target, both snapshots,
// peak hold, the NC overlay and the marker.
static void paintAllTraces (benchmark::State& state, bool raw)
{
    VYRLookAndFeel lnf;
    juce::LookAndFeel::setDefaultLookAndFeel (&lnf);
    {
        Motion::animationsEnabled = false;
        RtaChart chart;
        chart.setSize (924, 420);
        chart.setPeakHold (true);
        chart.setCurrent (gridCurve (-30.0f, 1, raw));
        chart.setAverage (gridCurve (-32.0f, 2, false));
        chart.setTarget (gridCurve (-28.0f, 3, false));
        chart.setSnapshot (0, gridCurve (-36.0f, 4, raw));
        chart.setSnapshot (1, gridCurve (-40.0f, 5, raw));
        chart.setNcOverlay ({ -20, -30, -35, -40, -45, -48, -50, -52 }, { -25, -28, -37, -41, -44, -50, -53, -55 });
        RtaChart::Marker m;
        m.visible = true;
        m.freqHz = 2000.0f;
        m.levelDb = -40.0f;
        m.text = juce::String::fromUTF8 ("2.0 kHz −6.3 dB · EQ보다 위치·위상 확인");
        m.colour = 0xffff9f43;
        chart.setMarker (m);

        juce::Image image (juce::Image::ARGB, chart.getWidth(), chart.getHeight(), true, juce::SoftwareImageType());
        for (auto _ : state)
        {
            juce::Graphics g (image);
            chart.paintEntireComponent (g, false);
            benchmark::DoNotOptimize (image.getPixelAt (400, 200));
        }

        state.counters["frame_fraction"] = benchmark::Counter (
            (double) state.iterations() * (1.0 / 60.0), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
        Motion::animationsEnabled = true;
    }
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

BENCHMARK (BM_RtaTick_FiveSecondAverage)->Unit (benchmark::kMillisecond);
static void BM_RtaChartPaint_AllTraces (benchmark::State& s) { paintAllTraces (s, false); }
static void BM_RtaChartPaint_AllTracesRaw (benchmark::State& s) { paintAllTraces (s, true); }

BENCHMARK (BM_RtaChartPaint_AllTraces)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_RtaChartPaint_AllTracesRaw)->Unit (benchmark::kMillisecond);
