#include <benchmark/benchmark.h>

#include "core/ChannelCatalogue.h"
#include "pages/timing/SweepPanel.h"
#include "session/SessionFile.h"
#include "session/SessionLimits.h"
#include "session/SessionPanel.h"
#include "shell/MainComponent.h"

#include <cmath>
#include <ctime>
#include <functional>
#include <random>

namespace juce
{
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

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
double nowMs() { return juce::Time::getMillisecondCounterHiRes(); }

double threadCpuMs()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec * 1000.0 + (double) t.tv_nsec / 1.0e6;
}

void pumpOnce()
{
    if (! juce::dispatchNextMessageOnSystemQueue (true))
        juce::Thread::sleep (1);
}

void pumpFor (double ms)
{
    for (const double until = nowMs() + ms; nowMs() < until;)
        pumpOnce();
}

/** One measurement shaped as a car's: a peak 5 ms in with a noisy decay, a
    response falling with frequency with a few dB of ripple, a turning phase. */
ChannelMeasurement measured (const juce::String& id, int i, double rate, size_t impulse, size_t bins, std::mt19937& random)
{
    std::uniform_real_distribution<float> u (-1.0f, 1.0f);
    ChannelMeasurement c;
    c.id = id;
    c.name = id;
    c.sampleRate = rate;
    c.delayMs = 1.0f + 0.1f * (float) i;
    c.levelDb = -20.0f;
    c.ir.resize (impulse);
    c.magDb.resize (bins);
    c.phaseDeg.resize (bins);
    const size_t peak = (size_t) (rate * 0.005);
    for (size_t k = 0; k < c.ir.size(); ++k)
        c.ir[k] = k < peak ? 1.0e-3f * u (random)
                           : (k == peak ? 1.0f : 0.6f * std::exp (-(float) (k - peak) / 1500.0f) * u (random));
    for (size_t k = 0; k < bins; ++k)
    {
        c.magDb[k] = -3.0f * std::log2 (1.0f + (float) k / 400.0f) + 2.0f * u (random);
        c.phaseDeg[k] = (float) std::remainder (-0.7 * (double) k * (1.0 + 0.1 * i) + 20.0 * u (random), 360.0);
    }
    return c;
}

/** The session of Arg 0 or 1, written once per run and removed at its end. */
const juce::File& sessionFile (bool atTheLimit)
{
    struct Written
    {
        juce::File file;
        explicit Written (bool limit)
            : file (juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("vyr-bench-write", ".vyr", false))
        {
            std::mt19937 random (5);
            const auto defaults = defaultChannels();
            const int channels = limit ? 27 : 12;
            // A 2 s sweep at 48 kHz: its recording (with the tail) takes a
            // transform of 2^18 points; the impulse response keeps 5 ms
            // before and 250 ms after the peak.
            const double rate = limit ? 96000.0 : 48000.0;
            const size_t impulse = limit ? (size_t) SessionLimits::LargestSession::impulseSamples : 12240;
            const size_t bins = limit ? (size_t) SessionLimits::LargestSession::curvePoints : 131073;
            Session::Data d;
            for (int i = 0; i < channels; ++i)
            {
                const auto id = i < (int) defaults.size() ? defaults[(size_t) i].id : "extra_" + juce::String (i);
                auto c = measured (id, i, rate, impulse, bins, random);
                d.channels.push_back (c);
                d.baseline.push_back (std::move (c));
            }
            juce::String error;
            if (! writeSessionFile (d, file, error))
                std::fprintf (stderr, "the session was not written: %s\n", error.toRawUTF8());
        }
        ~Written() { file.deleteFile(); }
    };
    if (atTheLimit)
    {
        static const Written limit (true);
        return limit.file;
    }
    static const Written ordinary (false);
    return ordinary.file;
}

/** Served every 5 ms: the longest wait between two serves, and the most
    processor time the message thread used between them, since the last mark. */
struct GapWatch : juce::Timer
{
    GapWatch() { startTimer (5); }
    void timerCallback() override
    {
        const double t = nowMs(), cpu = threadCpuMs();
        gap = std::max (gap, t - last);
        busy = std::max (busy, cpu - lastCpu);
        last = t;
        lastCpu = cpu;
    }
    void mark()
    {
        last = nowMs();
        lastCpu = threadCpuMs();
        gap = busy = 0.0;
    }
    /** The work since the mark as if a serve came at its end. */
    void closeAtNow() { timerCallback(); }
    double last = 0.0, lastCpu = 0.0, gap = 0.0, busy = 0.0;
};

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
        page->loadSessionFrom (file);
        while (page->isLoading() || sweep->getResults().empty() || sweep->hasPendingCurves())
            pumpOnce();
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
