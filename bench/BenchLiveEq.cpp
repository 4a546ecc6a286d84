#include <benchmark/benchmark.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include "core/AudioEngine.h"
#include "core/SpectrumAnalyser.h"
#include "core/TransferFunctionEngine.h"
#include "pages/response/LiveEQPanel.h"
#include "widgets/VYRLookAndFeel.h"

#include <random>
#include <thread>

// One 33 ms tick of the live-EQ page in transfer-function view with "자동 EQ"
// on: both 8193-bin spectra (reference through the display delay, microphone
// calibrated and level-summed), a new transfer-function result (snapshot copy,
// alignment, smoothing, phase and coherence strip), the display grid of both
// traces, the Harman score and a correction step with its gain push.
static void BM_LiveEqTick_TransferAutoEq (benchmark::State& state)
{
    VYRLookAndFeel lnf;
    juce::LookAndFeel::setDefaultLookAndFeel (&lnf);
    {
        AudioEngine engine;
        LiveEQPanel page (engine);
        page.stopTimer();
        page.setSize (1296, 682);
        page.setVisible (true);
        page.delayBox.setSelectedId (5, juce::sendNotificationSync);   // 80 ms display delay
        page.toggleTransferMode();
        page.playClicked();
        page.toggleAutoEq();

        std::mt19937 rng (11);
        std::normal_distribution<float> white (0.0f, 0.1f);
        std::vector<float> reference (4096), measured (4096);
        juce::IIRFilter room;
        room.setCoefficients (juce::IIRCoefficients::makePeakFilter (48000.0, 1000.0, 1.41, 2.0));
        const auto deadline = juce::Time::getMillisecondCounter() + 20000;
        while (! engine.transferFunction->newResult.load() && juce::Time::getMillisecondCounter() < deadline)
        {
            for (auto& x : reference)
                x = white (rng);
            measured = reference;
            room.processSamples (measured.data(), (int) measured.size());
            engine.transferFunction->push (reference.data(), measured.data(), (int) reference.size());
            engine.referenceAnalyser->push (reference.data(), (int) reference.size());
            engine.micAnalyser->push (measured.data(), (int) measured.size());
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }

        for (auto _ : state)
        {
            engine.transferFunction->newResult.store (true);
            page.timerCallback();
            benchmark::DoNotOptimize (page.gains.data());
        }

        state.counters["period_fraction"] = benchmark::Counter (
            (double) state.iterations() * 0.033, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
        page.stopActivity();
    }
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

BENCHMARK (BM_LiveEqTick_TransferAutoEq)->Unit (benchmark::kMillisecond);
