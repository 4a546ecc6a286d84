#include <benchmark/benchmark.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include "widgets/SpectrumDisplay.h"
#include "widgets/VYRLookAndFeel.h"

#include <cmath>
#include <random>

namespace
{
// A pink-noise spectrum of n bins at 48 kHz: -3 dB per octave. "Raw" is one
// unaveraged FFT frame (every bin's power exponentially distributed, about
// 5.6 dB of scatter), the worst case for drawing; "smoothed" is the same
// averaged over 1/6 octave around each bin, as the measurement pages show it.
std::vector<float> pinkSpectrum (int n, float offset, unsigned seed, bool smoothed)
{
    std::mt19937 rng (seed);
    std::exponential_distribution<double> power (1.0);
    std::vector<double> p ((size_t) n);
    for (int k = 0; k < n; ++k)
    {
        const double f = std::max (1.0, k * 24000.0 / (n - 1));
        p[(size_t) k] = power (rng) * 1000.0 / f;
    }

    std::vector<double> prefix ((size_t) n + 1, 0.0);
    for (int k = 0; k < n; ++k)
        prefix[(size_t) k + 1] = prefix[(size_t) k] + p[(size_t) k];

    std::vector<float> db ((size_t) n);
    for (int k = 0; k < n; ++k)
    {
        double v = p[(size_t) k];
        if (smoothed)
        {
            const int lo = std::max (0, (int) std::floor (k * std::pow (2.0, -1.0 / 12.0)));
            const int hi = std::min (n - 1, (int) std::ceil (k * std::pow (2.0, 1.0 / 12.0)));
            v = (prefix[(size_t) hi + 1] - prefix[(size_t) lo]) / (hi - lo + 1);
        }
        db[(size_t) k] = offset + (float) (10.0 * std::log10 (std::max (v, 1.0e-12)));
    }
    return db;
}

// One full paint of a 1296 x 682 chart with six 8193-point spectra (slot 0
// filled, with peak hold), a target with its tolerance band.
void paintSpectrumDisplay (benchmark::State& state, bool smoothed, bool bars)
{
    // The program's look-and-feel, so the labels are drawn in its fonts.
    VYRLookAndFeel lnf;
    juce::LookAndFeel::setDefaultLookAndFeel (&lnf);

    SpectrumDisplay chart;
    chart.stopTimer();
    chart.setSize (1296, 682);
    chart.peakHold = true;
    chart.barMode = bars;

    const std::uint32_t colours[] = { 0xff4fd1ff, 0xff3ddc97, 0xffff9f43, 0xffc084fc, 0xfff87171, 0xffe5e7eb };
    for (int slot = 5; slot >= 0; --slot)
        chart.setTrace (slot, pinkSpectrum (8193, -40.0f - 5.0f * (float) slot, (unsigned) slot + 1, smoothed),
                        colours[slot], "trace", slot == 0);

    std::vector<float> hz, db;
    for (int i = 0; i <= 60; ++i)
    {
        hz.push_back (20.0f * std::pow (1000.0f, (float) i / 60.0f));
        db.push_back (-40.0f - 1.0f * std::log2 (hz.back() / 1000.0f));
    }
    chart.setTarget (hz, db);
    chart.targetTolerance = 3.0f;

    juce::Image image (juce::Image::ARGB, 1296, 682, true, juce::SoftwareImageType());

    for (auto _ : state)
    {
        juce::Graphics g (image);
        chart.paintEntireComponent (g, false);
        benchmark::DoNotOptimize (image.getPixelAt (600, 300));
    }

    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);

    // Share of the chart's 16 ms repaint period that one paint takes.
    state.counters["repaint_fraction"] = benchmark::Counter (
        (double) state.iterations() * 0.016, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace

static void BM_SpectrumDisplayPaint_Smoothed (benchmark::State& s) { paintSpectrumDisplay (s, true, false); }
static void BM_SpectrumDisplayPaint_Raw (benchmark::State& s) { paintSpectrumDisplay (s, false, false); }
static void BM_SpectrumDisplayPaint_SmoothedBars (benchmark::State& s) { paintSpectrumDisplay (s, true, true); }

BENCHMARK (BM_SpectrumDisplayPaint_Smoothed)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_SpectrumDisplayPaint_Raw)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_SpectrumDisplayPaint_SmoothedBars)->Unit (benchmark::kMillisecond);
