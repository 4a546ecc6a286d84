#include <benchmark/benchmark.h>

#include "bench/BenchLargeSessions.h"

#include "core/AudioEngine.h"
#include "guide/AutoFlow.h"
#include "guide/AutoStatusBar.h"
#include "pages/level/ImagingPanel.h"
#include "pages/prepare/ChannelsPanel.h"
#include "pages/timing/SweepPanel.h"
#include "pages/verify/ComparePanel.h"
#include "session/SessionPanel.h"

#include "tests/support/FakeAudioDevice.h"

#include <functional>

// How long the message thread goes without serving the window while the
// analyses that look at a whole measurement run. Counters "..._gap_ms": the
// longest the message thread went without serving a 5 ms timer from the
// user's action until its result is shown and a second after (budget 100 ms
// on an idle machine); "..._busy_ms": the most processor time the message
// thread used between two serves of that timer, the gap it makes on an idle
// machine whatever the load of the machine the benchmark runs on.
//
// "BM_ImagingSideOnTheWindow/N": the imaging page measures both sides with N
// s sweeps on a device that loops output 1 and 2 to the microphone; the
// blocks come from a thread of their own as from a device, the page's timer
// and the window's on the message thread; "analysed_s" until the verdict.
//
// "BM_AnalysesOfASessionAtTheSizeLimit": a session near the size limit (309
// MB, 27 channels and their baseline, each of the longest sweep at 96 kHz)
// loaded and drawn, every channel switched on: switching to the compare page
// until its rows are shown ("compare"), AUTO's per-unit target step
// confirmed until its verdict is in ("auto_unit_step", with "units" scored),
// and the time-alignment page's phase mode and smoothing changed until every
// curve is drawn anew ("phase_mode", "smoothing"); "windowed" is 1 where the
// window was on a display (run under tests/with_x11.sh) and painted.

namespace
{
void BM_ImagingSideOnTheWindow (benchmark::State& state)
{
    const int seconds = (int) state.range (0);
    for (auto _ : state)
    {
        AudioEngine engine;
        FakeAudioDeviceType::openIn (engine.deviceManager);
        FakeAudioDevice device (48000.0, 512);
        ImagingPanel page (engine);
        page.setBounds (0, 0, 1296, 682);
        page.lengthBox.setSelectedId (seconds, juce::dontSendNotification);
        page.audioDeviceAboutToStart (&device);
        page.startMeasurement();

        // The device: blocks at about eight times real time, the page's
        // output looped back to its input.
        std::atomic<bool> stop { false };
        std::thread audio ([&]
        {
            std::vector<float> o1 (512), o2 (512), in (512, 0.0f);
            float* outs[] = { o1.data(), o2.data() };
            while (! stop.load())
            {
                const float* ins[] = { in.data() };
                page.audioDeviceIOCallbackWithContext (ins, 1, outs, 2, 512, {});
                for (size_t i = 0; i < in.size(); ++i)
                    in[i] = 0.8f * o1[i] + 0.6f * o2[i];
                std::this_thread::sleep_for (std::chrono::microseconds (1333));
            }
        });

        GapWatch watch;
        watch.mark();
        const double start = nowMs();
        while (page.getState() != 0 && nowMs() - start < 120000.0)
            pumpOnce();
        const double analysed = nowMs() - start;
        pumpFor (1000.0);
        stop = true;
        audio.join();

        state.counters["gap_ms"] = watch.gap;
        state.counters["busy_ms"] = watch.busy;
        state.counters["analysed_s"] = analysed / 1000.0;
        state.counters["valid"] = page.getLeft().valid && page.getRight().valid ? 1.0 : 0.0;
    }
}

void BM_AnalysesOfASessionAtTheSizeLimit (benchmark::State& state)
{
    const auto& file = sessionAtTheLimit();
    for (auto _ : state)
    {
        auto main = std::make_unique<MainComponent>();
        showOnDisplay (*main);
        auto* sweep = main->getSweep();
        main->getChannels()->enableAll();
        for (const char* id : { "sweep", "compare", "session" })
        {
            main->showPanel (id);
            pumpFor (300.0);
        }
        loadUntilDrawn (*main, file);

        GapMeasure measure (state);
        pumpFor (500.0);

        // The compare page's rows are in when its status line no longer
        // reads as working (or at once where it compares on the message
        // thread).
        auto compared = [&] { return main->getCompare()->statusLabel.getText().contains (juce::String::fromUTF8 ("비교 가능")); };
        measure ("compare", [&] {
            main->showPanel ("compare");
            while (! compared())
                pumpOnce();
        });

        // AUTO's per-unit target step, confirmed: judged when the confirm
        // button reads as before (at once where it is judged on the message
        // thread).
        const int step = AutoFlow::indexOf ("chtarget");
        int units = 0;
        for (const auto& m : main->makeAutoContext().session.channels)
            units += m.switchedOff ? 0 : 1;
        state.counters["units"] = units;
        main->startAutoMode (step);
        pumpFor (300.0);
        measure ("auto_unit_step", [&] {
            auto& next = main->getAutoBar()->nextButton;
            next.onClick();
            while (next.getButtonText() != juce::String::fromUTF8 ("확인하고 다음 ▶"))
                pumpOnce();
        });
        state.counters["auto_state"] = main->getAutoStates()[(size_t) step];
        main->getAutoBar()->quitButton.onClick();
        // The step's guide, opened with the verdict, is closed (a dialog left
        // open would outlive the window).
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        pumpFor (200.0);

        main->showPanel ("sweep");
        sweep->setView (3);
        pumpFor (500.0);
        auto untilDrawn = [&] { while (sweep->hasPendingCurves()) pumpOnce(); };
        measure ("phase_mode", [&] { sweep->phaseModeChoice.setSelectedId (2, juce::sendNotificationSync); untilDrawn(); });
        measure ("smoothing", [&] { sweep->smoothingChoice.setSelectedId (4, juce::sendNotificationSync); untilDrawn(); });
        state.counters["channels"] = (double) sweep->getResults().size();
        state.counters["windowed"] = juce::Desktop::getInstance().getDisplays().displays.isEmpty() ? 0.0 : 1.0;
    }
}
} // namespace

BENCHMARK (BM_ImagingSideOnTheWindow)->Arg (5)->Arg (60)->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_AnalysesOfASessionAtTheSizeLimit)->Iterations (1)->Unit (benchmark::kMillisecond);

