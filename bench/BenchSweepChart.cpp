#include <benchmark/benchmark.h>

#include "pages/timing/SweepChart.h"
#include "widgets/VYRLookAndFeel.h"

#include <cmath>
#include <cstdlib>
#include <random>

// The time-alignment page's phase chart with 27 wrapped phase curves of a
// session at the size limit (524,289 points each, x linear up to 48 kHz) in
// "위상: 원본", painted at 870 × 197 and 1300 × 420 (the chart in a 1440 ×
// 900 window). "BM_SweepChartPhaseOneCurveIn": one curve set anew and the
// chart painted, as each made curve comes in after a phase-mode change;
// "BM_SweepChartPhaseRepaint": a paint with nothing changed (a button or the
// window repainting it); "BM_SweepChartPhaseVisibilityChange": a trace
// shown again (every trace drawn anew, none of them measured anew).

namespace
{
SweepChart::Trace wrappedPhase (int i)
{
    std::mt19937 random ((unsigned) (7 + i));
    std::uniform_real_distribution<double> u (-1.0, 1.0);
    constexpr size_t n = 524289;
    SweepChart::Trace t;
    t.x.resize (n);
    t.y.resize (n);
    for (size_t k = 0; k < n; ++k)
    {
        t.x[k] = (float) (48000.0 * (double) k / (double) (n - 1));
        t.y[k] = (float) std::remainder (-0.7 * (double) k * (1.0 + 0.1 * i) + 20.0 * u (random), 360.0);
    }
    t.colour = juce::Colour::fromHSV ((float) i / 27.0f, 0.7f, 0.9f, 1.0f).getARGB();
    return t;
}

struct PhaseChart
{
    PhaseChart (int w, int h)
    {
        juce::LookAndFeel::setDefaultLookAndFeel (&lnf);
        chart.setMode (SweepChart::phaseMode);
        chart.setSize (w, h);
        for (int i = 0; i < 27; ++i)
            curves.push_back (wrappedPhase (i));
        for (int i = 0; i < 27; ++i)
            chart.setTrace (juce::String (i), curves[(size_t) i]);
        // VYR_BENCH_PICTURES=<folder>: the chart as painted, to compare.
        const auto image = paint();
        if (auto* folder = std::getenv ("VYR_BENCH_PICTURES"))
        {
            const auto file = juce::File (folder).getChildFile ("sweepchart_phase_" + juce::String (w) + "x" + juce::String (h) + ".png");
            file.deleteFile();
            juce::FileOutputStream out (file);
            juce::PNGImageFormat().writeImageToStream (image, out);
        }
    }
    ~PhaseChart() { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }

    juce::Image paint()
    {
        juce::Image image (juce::Image::ARGB, chart.getWidth(), chart.getHeight(), true);
        juce::Graphics g (image);
        chart.paintEntireComponent (g, false);
        return image;
    }

    VYRLookAndFeel lnf;
    SweepChart chart;
    std::vector<SweepChart::Trace> curves;
};

void BM_SweepChartPhaseOneCurveIn (benchmark::State& state)
{
    PhaseChart c ((int) state.range (0), (int) state.range (1));
    int i = 0;
    for (auto _ : state)
    {
        c.chart.setTrace (juce::String (i), c.curves[(size_t) i]);
        c.paint();
        i = (i + 1) % 27;
    }
}

void BM_SweepChartPhaseVisibilityChange (benchmark::State& state)
{
    PhaseChart c ((int) state.range (0), (int) state.range (1));
    int i = 0;
    for (auto _ : state)
    {
        c.chart.setTraceVisible (juce::String (i), true);
        c.paint();
        i = (i + 1) % 27;
    }
}

void BM_SweepChartPhaseRepaint (benchmark::State& state)
{
    PhaseChart c ((int) state.range (0), (int) state.range (1));
    for (auto _ : state)
        c.paint();
}
} // namespace

BENCHMARK (BM_SweepChartPhaseOneCurveIn)->Args ({ 870, 197 })->Args ({ 1300, 420 })->Unit (benchmark::kMillisecond);
BENCHMARK (BM_SweepChartPhaseVisibilityChange)->Args ({ 870, 197 })->Args ({ 1300, 420 })->Unit (benchmark::kMillisecond);
BENCHMARK (BM_SweepChartPhaseRepaint)->Args ({ 870, 197 })->Args ({ 1300, 420 })->Unit (benchmark::kMillisecond);
