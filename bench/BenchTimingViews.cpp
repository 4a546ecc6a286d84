/*
 * Builds synthetic channel measurements, feeds them to a real view and times only the repeated
 * call on it. Both benchmarks take their responses from the same seeded generator and run their
 * loop through one timing helper, which turns the summed seconds into the counter. Each installs
 * its own default look and feel and turns animations off before creating any component.
 */
#include <benchmark/benchmark.h>

#include "core/AudioEngine.h"
#include "core/ChannelCatalogue.h"
#include "pages/timing/IRLanes.h"
#include "pages/timing/SweepPanel.h"
#include "widgets/Motion.h"
#include "widgets/VYRLookAndFeel.h"

#include <chrono>
#include <cmath>
#include <random>

// The time-alignment page's per-channel views ("frame_fraction": time per
// call over a 16.7 ms display frame, target under 0.25): one paint of the
// impulse lanes with 12 lanes of 255 ms responses at 48 kHz, and one refresh
// of the cards, lanes, car plan and DSP values with 19 enabled channels.

namespace
{
constexpr double frame = 1.0 / 60.0;

/** A 255 ms response at 48 kHz: the peak 5 ms in, then a decaying tail. */
std::vector<float> response (int seed)
{
    // Seeding by channel gives each one a different tail that is the same on every run.
    std::mt19937 random ((unsigned) seed);
    std::normal_distribution<float> gauss (0.0f, 0.05f);
    std::vector<float> ir (12240);
    // The envelope falls to 1/e every 2400 samples (50 ms).
    for (size_t i = 240; i < ir.size(); ++i)
        ir[i] = gauss (random) * std::exp (-(float) (i - 240) / 2400.0f);
    // Set after the loop, which has already written noise to index 240.
    ir[240] = 1.0f;
    return ir;
}

template <typename Body>
void perFrame (benchmark::State& state, Body&& body)
{
    double seconds = 0.0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        body();
        seconds += std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    }
    // A body averaging 4 ms gives 0.004 / (1/60) = 0.24. The max keeps the divisor at 1 or more.
    state.counters["frame_fraction"] = seconds / (double) std::max<benchmark::IterationCount> (1, state.iterations()) / frame;
}

void BM_IRLanesPaint12 (benchmark::State& state)
{
    VYRLookAndFeel lnf;
    juce::LookAndFeel::setDefaultLookAndFeel (&lnf);
    Motion::animationsEnabled = false;
    {
        IRLanes lanes;
        lanes.setSize (860, 460);
        std::vector<IRLanes::Lane> list;
        for (int i = 0; i < 12; ++i)
        {
            IRLanes::Lane l;
            l.id = juce::String (i);
            l.name = "Channel " + juce::String (i);
            l.ir = response (i);
            l.peakIndex = 240;
            l.hasResult = true;
            l.arrivalMs = 2.0f + 0.4f * (float) i;
            // Arrival plus added delay is 6.4 ms in every lane: 2.0 + 4.4 in the first, 6.4 + 0.0
            // in the last.
            l.delayToAddMs = 4.4f - 0.4f * (float) i;
            l.inverted = i == 3;
            list.push_back (std::move (l));
        }
        lanes.setLanes (std::move (list));
        lanes.setMode (true);
        juce::Image image (juce::Image::ARGB, 860, 460, true, juce::SoftwareImageType());
        perFrame (state, [&]
        {
            // Created inside the body, so setting up the graphics context counts towards the paint
            // time.
            juce::Graphics g (image);
            lanes.paintEntireComponent (g, false);
        });
    }
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

void BM_SweepPanelRefreshViews19 (benchmark::State& state)
{
    VYRLookAndFeel lnf;
    juce::LookAndFeel::setDefaultLookAndFeel (&lnf);
    Motion::animationsEnabled = false;
    {
        AudioEngine engine;
        SweepPanel page (engine);
        page.setSize (1296, 682);
        std::set<juce::String> ids;
        std::vector<ChannelMeasurement> measurements;
        int k = 0;
        for (auto& c : ChannelCatalogue::instance().channels)
        {
            ids.insert (c.id);
            ChannelMeasurement m;
            m.id = c.id;
            m.ir = response (k);
            m.magDb.assign (1025, 0.0f);
            m.phaseDeg.assign (1025, 0.0f);
            // The increment comes last because response (k) above needs the same index; channel 18
            // gets 2.0 + 0.3 * 18 = 7.4 ms.
            m.delayMs = 2.0f + 0.3f * (float) k++;
            m.snrDb = 40.0f;
            measurements.push_back (std::move (m));
        }
        page.setEnabledChannels (ids);
        page.restoreResults (measurements);
        perFrame (state, [&] { page.refreshViews(); });
    }
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}
} // namespace

BENCHMARK (BM_IRLanesPaint12)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_SweepPanelRefreshViews19)->Unit (benchmark::kMillisecond);
