#include <benchmark/benchmark.h>

#include "core/ChannelCatalogue.h"
#include "pages/timing/SweepPanel.h"
#include "session/SessionFile.h"
#include "session/SessionLimits.h"
#include "session/SessionPanel.h"
#include "shell/MainComponent.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <random>
#include <thread>

namespace juce
{
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

// Loading a session at the size limit, as the session page loads it: read and
// checked off the message thread, handed to the pages without a copy, the
// time-alignment page's curves drawn a slice at a time. Counters:
// "longest_gap_ms", the longest the message thread went without serving a
// 5 ms timer from the press to the last curve drawn (budget 100 ms);
// "peak_over_file" and "held_over_file", the growth of the process's resident
// memory at its peak and at the end over the file's size (budget 3);
// "read_s" until the pages have the record (or the read alone), "drawn_s"
// until the last curve; "longest_stop_ms", how long a read takes to give up
// once asked, asked at several moments of it (the program quitting during a
// load; budget 1 s, of which the shut-down waits at most 300 ms).

namespace
{
double nowMs() { return juce::Time::getMillisecondCounterHiRes(); }

/** A valid session near the size limit (some 309 MB): 27 channels and their
    baseline, each measured with the longest sweep at 96 kHz. Written once per
    run and removed at its end. */
const juce::File& sessionAtTheLimit()
{
    struct Written
    {
        juce::File file = juce::File::getSpecialLocation (juce::File::tempDirectory)
                              .getNonexistentChildFile ("vyr-bench-limit", ".vyr", false);
        Written()
        {
            std::mt19937 random (5);
            std::uniform_real_distribution<float> u (-50.0f, 50.0f);
            const auto defaults = defaultChannels();
            Session::Data d;
            for (int i = 0; i < 27; ++i)
            {
                ChannelMeasurement c;
                c.id = i < (int) defaults.size() ? defaults[(size_t) i].id : "extra_" + juce::String (i);
                c.name = c.id;
                c.sampleRate = 96000.0;
                c.delayMs = 1.0f + 0.1f * (float) i;
                c.ir.resize ((size_t) SessionLimits::LargestSession::impulseSamples);
                c.magDb.resize ((size_t) SessionLimits::LargestSession::curvePoints);
                c.phaseDeg.resize ((size_t) SessionLimits::LargestSession::curvePoints);
                for (auto* list : { &c.ir, &c.magDb, &c.phaseDeg })
                    for (auto& x : *list)
                        x = u (random);
                d.channels.push_back (c);
                d.baseline.push_back (std::move (c));
            }
            juce::String error;
            if (! writeSessionFile (d, file, error))
                std::fprintf (stderr, "the session was not written: %s\n", error.toRawUTF8());
        }
        ~Written() { file.deleteFile(); }
    };
    static const Written written;
    return written.file;
}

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
        main->showPanel ("session");
        auto* page = main->getSession();
        auto* sweep = main->getSweep();

        // Served every 5 ms while the window is alive: notes the longest wait,
        // and when the record had reached the pages and the last curve was drawn.
        struct Heartbeat : juce::Timer
        {
            Heartbeat (std::function<bool()> r, std::function<bool()> d)
                : restored (std::move (r)), drawn (std::move (d))
            {
                startTimer (5);
            }
            void timerCallback() override
            {
                const double t = nowMs();
                if (last > 0.0)
                    longest = std::max (longest, t - last);
                last = t;
                if (restoredAt == 0.0 && restored())
                    restoredAt = t;
                if (restoredAt > 0.0 && drawnAt == 0.0 && drawn())
                    drawnAt = t;
            }
            std::function<bool()> restored, drawn;
            double last = 0.0, longest = 0.0, restoredAt = 0.0, drawnAt = 0.0;
        } heartbeat ([sweep] { return ! sweep->getResults().empty(); }, [sweep] { return ! sweep->hasPendingCurves(); });

        const auto pump = [] { if (! juce::dispatchNextMessageOnSystemQueue (true)) juce::Thread::sleep (1); };
        for (int i = 0; i < 20; ++i)
            pump();
        heartbeat.longest = 0.0;

        resetPeak();
        const long before = statusKb ("VmRSS:");
        const double start = nowMs();
        page->loadSessionFrom (file);
        while (heartbeat.drawnAt == 0.0)
            pump();
        for (int i = 0; i < 20; ++i)
            pump();

        state.counters["longest_gap_ms"] = heartbeat.longest;
        state.counters["read_s"] = (heartbeat.restoredAt - start) / 1000.0;
        state.counters["drawn_s"] = (heartbeat.drawnAt - start) / 1000.0;
        state.counters["peak_over_file"] = overFile (statusKb ("VmHWM:") - before);
        state.counters["held_over_file"] = overFile (statusKb ("VmRSS:") - before);
        state.counters["channels"] = (double) sweep->getResults().size();
    }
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
} // namespace

BENCHMARK (BM_ReadSessionAtTheSizeLimit)->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_LoadSessionAtTheSizeLimitInTheApp)->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_StopAReadAtTheSizeLimit)->Iterations (1)->Unit (benchmark::kMillisecond);
