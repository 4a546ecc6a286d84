#include <benchmark/benchmark.h>

#include "bench/BenchLargeSessions.h"

#include "pages/timing/SweepPanel.h"
#include "session/SessionPanel.h"

#include <functional>

// Saving a session and writing its reports from the session page, with the
// session loaded in the app: a 12-channel session of an ordinary car (2 s
// sweeps at 48 kHz in both lists; Arg 0) and one near the size limit (27
// channels of the longest sweep at 96 kHz in both lists; Arg 1). For each of
// "save", "pdf", "html" and "csv":
// "<flow>_press_gap_ms", what the button takes on the message thread before
// its chooser opens (the record collected);
// "<flow>_gap_ms", the longest the message thread went without serving a
// 5 ms timer from the chooser's answer until the outcome was shown and half
// a second after it (budget 100 ms on an idle machine), and "<flow>_busy_ms",
// the most processor time it used between two serves (the gap it makes on an
// idle machine, whatever the load of the machine the benchmark runs on);
// "<flow>_s", from the answer to the outcome shown.
// "atonce_<flow>_ms": the same flow written at once on the message thread
// (the record collected whole and written in the chooser's callback), as the
// page wrote before its writes went to a thread of their own, of which
// "atonce_<flow>_press_ms" the whole record collected (what the button took
// before its chooser opened).
// "file_MiB": the size of the session file.

namespace
{
/** The session of Arg 0 or 1, written once per run and removed at its end. */
const juce::File& sessionFile (bool atTheLimit)
{
    if (atTheLimit)
    {
        static const WrittenCarSession limit ("vyr-bench-write", atTheSizeLimit (-20.0f));
        return limit.file;
    }
    // A 2 s sweep at 48 kHz: its recording (with the tail) takes a transform
    // of 2^18 points; the impulse response keeps 5 ms before and 250 ms
    // after the peak.
    static const WrittenCarSession ordinary ("vyr-bench-write", { 12, 48000.0, 12240, 131073, -20.0f });
    return ordinary.file;
}

void BM_WriteFromTheSessionPage (benchmark::State& state)
{
    using Flow = SessionPanel::Flow;
    const auto& file = sessionFile (state.range (0) != 0);
    const auto scratch = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("vyr-bench-writes", "");
    scratch.createDirectory();
    for (auto _ : state)
    {
        auto main = std::make_unique<MainComponent>();
        main->setSize (1440, 900);
        auto* page = main->getSession();
        auto* sweep = main->getSweep();
        page->openFile = [] (const juce::File&) {};
        page->askOverwrite = [] (const juce::File&, std::function<void (bool)> answer) { answer (true); };

        main->showPanel ("session");
        loadUntilDrawn (*main, file);
        pumpFor (500.0);

        GapWatch watch;
        pumpFor (200.0);
        const std::pair<Flow, const char*> flows[] = { { Flow::save, "save" }, { Flow::pdf, "pdf" }, { Flow::html, "html" },
                                                       { Flow::csv, "csv" } };
        for (auto [flow, name] : flows)
        {
            const auto target = scratch.getChildFile (juce::String ("w.") + name);
            const std::string n (name);

            watch.mark();
            auto collected = page->collectFor (flow);
            watch.closeAtNow();
            state.counters[n + "_press_gap_ms"] = watch.gap;

            watch.mark();
            const double start = nowMs();
            page->writeInBackground (flow, target, std::move (collected));
            while (page->isWriting())
                pumpOnce();
            state.counters[n + "_s"] = (nowMs() - start) / 1000.0;
            pumpFor (500.0);
            state.counters[n + "_gap_ms"] = watch.gap;
            state.counters[n + "_busy_ms"] = watch.busy;
        }

        // As the page wrote before: the whole record collected at the press
        // and written in the chooser's callback.
        const std::pair<void (SessionPanel::*) (const juce::File&, const Session::Data&), const char*> atOnce[] = {
            { &SessionPanel::saveSessionTo, "save" }, { &SessionPanel::writePdfTo, "pdf" },
            { &SessionPanel::writeReportTo, "html" }, { &SessionPanel::writeCsvTo, "csv" }
        };
        for (auto [write, name] : atOnce)
        {
            const double start = nowMs();
            const auto record = page->collectSession();
            const double collected = nowMs();
            (page->*write) (scratch.getChildFile (juce::String ("a.") + name), record);
            state.counters["atonce_" + std::string (name) + "_ms"] = nowMs() - start;
            state.counters["atonce_" + std::string (name) + "_press_ms"] = collected - start;
            pumpFor (200.0);
        }
        state.counters["channels"] = (double) sweep->getResults().size();
    }
    state.counters["file_MiB"] = (double) file.getSize() / (1024.0 * 1024.0);
    scratch.deleteRecursively();
}
} // namespace

BENCHMARK (BM_WriteFromTheSessionPage)->Arg (0)->Arg (1)->Iterations (1)->Unit (benchmark::kMillisecond);
