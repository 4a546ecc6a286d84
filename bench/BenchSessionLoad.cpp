#include <benchmark/benchmark.h>

#include "bench/BenchLargeSessions.h"

#include "guide/AssistantDrawer.h"
#include "guide/AutoJudge.h"
#include "pages/timing/SweepPanel.h"
#include "session/SessionPanel.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>

// Loading a session at the size limit, as the session page loads it: read and
// checked off the message thread, handed to the pages without a copy, the
// time-alignment page's display curves made on its curve thread and drawn as
// each comes in. Counters:
// "longest_gap_ms", the longest the message thread went without serving a
// 5 ms timer from the press to the last curve drawn and a second of the
// time-alignment page on screen after it (budget 100 ms on an idle machine),
// of which "load_gap_ms" until the pages have the record and
// "drawing_gap_ms" after; "longest_busy_ms" ("load_busy_ms",
// "drawing_busy_ms"), the most processor time the message thread used between
// two serves of that timer: the gap it makes on an idle machine, whatever the
// load of the machine the benchmark runs on;
// "switch_ms", the shell's switch to the time-alignment page, which the user
// makes once the record is in (not counted in the gaps: it is the same for
// any session);
// "windowed" is 1 where the window was on a display (run under
// tests/with_x11.sh) and its charts were painted, 0 headless; "peak_over_file"
// and "held_over_file", the growth of the process's resident memory at its
// peak and at the end over the file's size (budget 3); "read_s" until the
// pages have the record (or the read alone), "drawn_s" until the last curve;
// "longest_stop_ms", how long a read takes to give up once asked, asked at
// several moments of it; "longest_quit_ms", how long the program takes to
// end when it is closed at moments of a load from the first second of the
// read to the last curves drawn (budget 1 s, of which the shut-down waits at
// most 300 ms for a read left behind), each in a process of its own.
//
// Once such a session is in and drawn ("BM_WorkOnASessionAtTheSizeLimit"):
// the longest gap ("..._gap_ms") and processor time ("..._busy_ms") of the
// message thread, as above, while the time-alignment page is opened from the
// session page and painted ("open_page"), its response curves are shown
// ("curves_view"), the smoothing or the phase mode is changed until every
// curve is drawn anew ("smoothing", "phase_mode"), and the assistant is
// opened and painted ("assistant"); the longest an AUTO step's verdict takes
// ("auto_step_ms", its context and judgement; "auto_context_ms" the context
// alone, what an AUTO step and the assistant make before they judge); and what
// the session page's writers take on the message thread, the record collected
// and written ("save_ms", "pdf_ms", "html_ms", "csv_ms").

namespace
{
long statusKb (const char* key)
{
    juce::StringArray lines;
    lines.addLines (juce::File ("/proc/self/status").loadFileAsString());
    for (auto& line : lines)
        if (line.startsWith (key))
            return (long) line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue();
    return 0;
}

/** Resets the peak resident size to the current one (Linux 4.0 and later). */
void resetPeak()
{
    if (auto* f = std::fopen ("/proc/self/clear_refs", "w"))
    {
        std::fputs ("5", f);
        std::fclose (f);
    }
}

double overFile (long kb) { return (double) kb * 1024.0 / (double) sessionAtTheLimit().getSize(); }

void BM_ReadSessionAtTheSizeLimit (benchmark::State& state)
{
    const auto& file = sessionAtTheLimit();
    for (auto _ : state)
    {
        resetPeak();
        const long before = statusKb ("VmRSS:");
        const double start = nowMs();
        Session::Data d;
        juce::String error;
        benchmark::DoNotOptimize (readSessionFile (d, file, error));
        state.counters["read_s"] = (nowMs() - start) / 1000.0;
        state.counters["peak_over_file"] = overFile (statusKb ("VmHWM:") - before);
    }
    state.counters["MiB"] = (double) file.getSize() / (1024.0 * 1024.0);
}

void BM_LoadSessionAtTheSizeLimitInTheApp (benchmark::State& state)
{
    const auto& file = sessionAtTheLimit();
    for (auto _ : state)
    {
        auto main = std::make_unique<MainComponent>();
        showOnDisplay (*main);
        auto* page = main->getSession();
        auto* sweep = main->getSweep();

        // The pages were seen before (what a page does the first time it
        // is shown is no part of the load).
        for (const char* id : { "sweep", "session" })
        {
            main->showPanel (id);
            sweep->setView ((int) state.range (0));
            pumpFor (500.0);
        }

        // Served every 5 ms while the window is alive: notes the longest wait
        // before and after the record reached the pages, and when the last
        // curve was drawn.
        struct Heartbeat : juce::Timer
        {
            Heartbeat (std::function<bool()> r, std::function<bool()> d)
                : restored (std::move (r)), drawn (std::move (d))
            {
                startTimer (5);
            }
            void timerCallback() override
            {
                const double t = nowMs(), cpu = threadCpuMs();
                if (last > 0.0)
                {
                    auto& longest = restoredAt == 0.0 ? beforeRestore : afterRestore;
                    longest = std::max (longest, t - last);
                    auto& busiest = restoredAt == 0.0 ? busyBeforeRestore : busyAfterRestore;
                    busiest = std::max (busiest, cpu - lastCpu);
                }
                last = t;
                lastCpu = cpu;
                if (restoredAt == 0.0 && restored())
                    restoredAt = t;
                if (restoredAt > 0.0 && drawnAt == 0.0 && drawn())
                    drawnAt = t;
            }
            std::function<bool()> restored, drawn;
            double last = 0.0, beforeRestore = 0.0, afterRestore = 0.0, restoredAt = 0.0, drawnAt = 0.0;
            double lastCpu = 0.0, busyBeforeRestore = 0.0, busyAfterRestore = 0.0;
        } heartbeat ([sweep] { return ! sweep->getResults().empty(); }, [sweep] { return ! sweep->hasPendingCurves(); });

        for (int i = 0; i < 50; ++i)
            pumpOnce();
        heartbeat.beforeRestore = heartbeat.busyBeforeRestore = 0.0;

        resetPeak();
        const long before = statusKb ("VmRSS:");
        const double start = nowMs();
        page->loadSessionFrom (file);
        while (heartbeat.restoredAt == 0.0)
            pumpOnce();

        // The user goes to look at the results while the curves are drawn,
        // in the view the argument names (1 the impulse lanes, as the page
        // opens; 3 the response curves). The switch of pages itself (the
        // shell's, whatever the session) is timed apart.
        const double switchStart = nowMs();
        main->showPanel ("sweep");
        sweep->setView ((int) state.range (0));
        const double switchMs = nowMs() - switchStart;

        heartbeat.last += switchMs;
        heartbeat.lastCpu = threadCpuMs();
        while (heartbeat.drawnAt == 0.0)
            pumpOnce();
        pumpFor (1000.0);

        state.counters["longest_gap_ms"] = std::max (heartbeat.beforeRestore, heartbeat.afterRestore);
        state.counters["load_gap_ms"] = heartbeat.beforeRestore;
        state.counters["drawing_gap_ms"] = heartbeat.afterRestore;
        state.counters["longest_busy_ms"] = std::max (heartbeat.busyBeforeRestore, heartbeat.busyAfterRestore);
        state.counters["load_busy_ms"] = heartbeat.busyBeforeRestore;
        state.counters["drawing_busy_ms"] = heartbeat.busyAfterRestore;
        state.counters["switch_ms"] = switchMs;
        state.counters["windowed"] = hasDisplay() ? 1.0 : 0.0;
        state.counters["read_s"] = (heartbeat.restoredAt - start) / 1000.0;
        state.counters["drawn_s"] = (heartbeat.drawnAt - start) / 1000.0;
        state.counters["peak_over_file"] = overFile (statusKb ("VmHWM:") - before);
        state.counters["held_over_file"] = overFile (statusKb ("VmRSS:") - before);
        state.counters["channels"] = (double) sweep->getResults().size();
    }
}

void BM_WorkOnASessionAtTheSizeLimit (benchmark::State& state)
{
    const auto& file = sessionAtTheLimit();
    const auto scratch = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("vyr-bench-work", "");
    scratch.createDirectory();
    for (auto _ : state)
    {
        auto main = std::make_unique<MainComponent>();
        showOnDisplay (*main);
        auto* page = main->getSession();
        auto* sweep = main->getSweep();
        page->openFile = [] (const juce::File&) {};

        for (const char* id : { "sweep", "session" })
        {
            main->showPanel (id);
            pumpFor (500.0);
        }
        loadUntilDrawn (*main, file);

        GapMeasure measure (state);
        pumpFor (500.0);
        auto untilDrawn = [&] { while (sweep->hasPendingCurves()) pumpOnce(); };

        measure ("open_page", [&] { main->showPanel ("sweep"); sweep->setView (1); });
        measure ("curves_view", [&] { sweep->setView (3); });
        measure ("smoothing", [&] { sweep->smoothingChoice.setSelectedId (4, juce::sendNotificationSync); untilDrawn(); });
        measure ("phase_mode", [&] { sweep->phaseModeChoice.setSelectedId (2, juce::sendNotificationSync); untilDrawn(); });
        measure ("assistant", [&] { main->getAssistant()->open(); });
        main->getAssistant()->close();

        double longestStep = 0.0;
        for (const auto& step : AutoFlow::steps())
        {
            const double start = nowMs();
            benchmark::DoNotOptimize (AutoFlow::judge (step, main->makeAutoContext()));
            longestStep = std::max (longestStep, nowMs() - start);
        }
        state.counters["auto_step_ms"] = longestStep;
        const double contextStart = nowMs();
        benchmark::DoNotOptimize (main->makeAutoContext());
        state.counters["auto_context_ms"] = nowMs() - contextStart;

        auto timed = [&] (const char* name, auto&& write)
        {
            const double start = nowMs();
            write (page->collectSession());
            state.counters[name] = nowMs() - start;
            pumpFor (200.0);
        };
        timed ("save_ms", [&] (const Session::Data& r) { page->saveSessionTo (scratch.getChildFile ("s.vyr"), r); });
        timed ("pdf_ms", [&] (const Session::Data& r) { page->writePdfTo (scratch.getChildFile ("r.pdf"), r); });
        timed ("html_ms", [&] (const Session::Data& r) { page->writeReportTo (scratch.getChildFile ("r.html"), r); });
        timed ("csv_ms", [&] (const Session::Data& r) { page->writeCsvTo (scratch.getChildFile ("r.csv"), r); });
        state.counters["windowed"] = hasDisplay() ? 1.0 : 0.0;
        state.counters["channels"] = (double) sweep->getResults().size();
    }
    scratch.deleteRecursively();
}

void BM_StopAReadAtTheSizeLimit (benchmark::State& state)
{
    const auto& file = sessionAtTheLimit();
    for (auto _ : state)
    {
        double longest = 0.0;
        for (int askAfterMs : { 50, 200, 400, 700, 1000, 1500, 2000 })
        {
            std::atomic<bool> stop { false };
            std::atomic<double> ended { 0.0 };
            std::thread reader ([&] {
                Session::Data d;
                juce::String error;
                readSessionFile (d, file, error, nullptr, [&stop] { return stop.load(); });
                ended = nowMs();
            });
            std::this_thread::sleep_for (std::chrono::milliseconds (askAfterMs));
            const double asked = nowMs();
            stop = true;
            reader.join();
            longest = std::max (longest, ended.load() - asked);
        }
        state.counters["longest_stop_ms"] = longest;
    }
}

constexpr const char* quitAfterVariable = "VYR_BENCH_QUIT_AFTER_MS";

/** The program closed at a moment of a load, in a process of its own: the
    window loads the session at the limit and, quitAfterMs after the press,
    the user closes it (from another thread, as the window system's close
    arrives whatever the message thread does). The moment of the close is
    written to VYR_BENCH_QUIT_NOTE; the parent times the process's end. */
void QuitChild (benchmark::State& state)
{
    const int quitAfterMs = juce::SystemStats::getEnvironmentVariable (quitAfterVariable, "0").getIntValue();
    const juce::File session (juce::SystemStats::getEnvironmentVariable ("VYR_BENCH_SESSION", {}));
    const juce::File note (juce::SystemStats::getEnvironmentVariable ("VYR_BENCH_QUIT_NOTE", {}));
    for (auto _ : state)
    {
        auto main = std::make_unique<MainComponent>();
        showOnDisplay (*main);
        main->showPanel ("session");
        for (int i = 0; i < 50; ++i)
            pumpOnce();

        std::atomic<bool> quit { false };
        main->getSession()->loadSessionFrom (session);
        std::thread closer ([&] {
            std::this_thread::sleep_for (std::chrono::milliseconds (quitAfterMs));
            note.replaceWithText (juce::String (juce::Time::getMillisecondCounterHiRes(), 3));
            quit = true;
            juce::MessageManager::callAsync ([] {});
        });

        // As the application's loop: the close is seen between two messages;
        // the page shown once the record is in is the time-alignment page.
        while (! quit)
        {
            pumpOnce();
            if (main->getCurrentId() == "session" && ! main->getSweep()->getResults().empty())
            {
                main->showPanel ("sweep");
                main->getSweep()->setView (3);
            }
        }
        closer.join();
        main.reset();
    }
    // The framework's shut-down and the process's end follow in main.
}

/** Registered only in the process that QuitDuringALoad starts. */
const bool quitChildRegistered = std::getenv (quitAfterVariable) != nullptr
                                 && benchmark::RegisterBenchmark ("QuitChild", QuitChild)->Iterations (1) != nullptr;

void BM_QuitDuringALoadAtTheSizeLimit (benchmark::State& state)
{
    const auto& file = sessionAtTheLimit();
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    const auto note = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("vyr-bench-quit", ".txt");
    for (auto _ : state)
    {
        double longest = 0.0;
        juce::String each;
        for (int quitAfterMs : { 300, 1000, 2000, 3000, 4000, 5000, 6000, 8000 })
        {
            note.deleteFile();
            setenv (quitAfterVariable, juce::String (quitAfterMs).toRawUTF8(), 1);
            setenv ("VYR_BENCH_SESSION", file.getFullPathName().toRawUTF8(), 1);
            setenv ("VYR_BENCH_QUIT_NOTE", note.getFullPathName().toRawUTF8(), 1);
            juce::ChildProcess child;
            if (! child.start (juce::StringArray { self.getFullPathName(), "--benchmark_filter=^QuitChild/" }, 0))
            {
                state.SkipWithError ("the child did not start");
                break;
            }
            while (child.isRunning())
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            const double ended = juce::Time::getMillisecondCounterHiRes();
            const double asked = note.loadFileAsString().getDoubleValue();
            if (asked <= 0.0)
                continue;
            const double took = ended - asked;
            longest = std::max (longest, took);
            each << quitAfterMs << ":" << juce::roundToInt (took) << " ";
        }
        unsetenv (quitAfterVariable);
        std::fprintf (stderr, "quit after ms:took ms  %s\n", each.toRawUTF8());
        state.counters["longest_quit_ms"] = longest;
    }
    note.deleteFile();
}
} // namespace

BENCHMARK (BM_ReadSessionAtTheSizeLimit)->Iterations (1)->Unit (benchmark::kMillisecond);
// The time-alignment page as it opens (its impulse lanes) and with its
// response curves.
BENCHMARK (BM_LoadSessionAtTheSizeLimitInTheApp)->Arg (1)->Arg (3)->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_WorkOnASessionAtTheSizeLimit)->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_StopAReadAtTheSizeLimit)->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_QuitDuringALoadAtTheSizeLimit)->Iterations (1)->Unit (benchmark::kMillisecond);
