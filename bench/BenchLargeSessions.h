#pragma once

// What the benchmarks of large sessions in the whole program share: sessions
// shaped as a car's written to a file once per run, the message thread pumped
// by hand, and a 5 ms timer that measures how long the message thread went
// without serving the window.

#include <benchmark/benchmark.h>

#include "core/ChannelCatalogue.h"
#include "pages/timing/SweepPanel.h"
#include "session/SessionFile.h"
#include "session/SessionLimits.h"
#include "session/SessionPanel.h"
#include "shell/MainComponent.h"

#include "tests/support/ThreadCpuTime.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <random>
#include <string>

namespace juce
{
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

inline double nowMs() { return juce::Time::getMillisecondCounterHiRes(); }

/** The processor time the calling thread has used. */
inline double threadCpuMs() { return TestTiming::threadCpuMs(); }

/** Serves one message, or waits a millisecond where none is waiting. */
inline void pumpOnce()
{
    if (! juce::dispatchNextMessageOnSystemQueue (true))
        juce::Thread::sleep (1);
}

inline void pumpFor (double ms)
{
    for (const double until = nowMs() + ms; nowMs() < until;)
        pumpOnce();
}

/** Served every 5 ms: the longest wait between two serves, and the most
    processor time the message thread used between them, since the last
    mark. */
struct GapWatch : juce::Timer
{
    GapWatch() { startTimer (5); }
    void timerCallback() override
    {
        const double t = nowMs(), cpu = threadCpuMs();
        if (last > 0.0)
        {
            gap = std::max (gap, t - last);
            busy = std::max (busy, cpu - lastCpu);
        }
        last = t;
        lastCpu = cpu;
    }
    /** Starts anew from now: the work that follows is measured whole. */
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

/** Measures what each piece of work given to it asks of the message thread:
    from its start until a second after it, the longest gap and the most
    processor time between two serves of a GapWatch, in the counters
    "<name>_gap_ms" and "<name>_busy_ms". */
struct GapMeasure
{
    explicit GapMeasure (benchmark::State& s) : state (s) {}

    template <typename Work>
    void operator() (const char* name, Work&& work)
    {
        watch.mark();
        work();
        pumpFor (1000.0);
        state.counters[std::string (name) + "_gap_ms"] = watch.gap;
        state.counters[std::string (name) + "_busy_ms"] = watch.busy;
    }

    benchmark::State& state;
    GapWatch watch;
};

/** The session file loaded through the session page, up to the last of the
    time-alignment page's curves drawn. */
inline void loadUntilDrawn (MainComponent& main, const juce::File& file)
{
    auto* sweep = main.getSweep();
    main.getSession()->loadSessionFrom (file);
    while (main.getSession()->isLoading() || sweep->getResults().empty() || sweep->hasPendingCurves())
        pumpOnce();
}

/** Whether windows can be shown (a display; Xvfb under tests/with_x11.sh). */
inline bool hasDisplay()
{
    return ! juce::Desktop::getInstance().getDisplays().displays.isEmpty();
}

/** Puts the main component in a window on the display, where there is one,
    so that its pages paint as they do for the user. */
inline void showOnDisplay (MainComponent& main)
{
    main.setSize (1440, 900);
    if (! hasDisplay())
        return;
    main.setOpaque (true);
    main.addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
    main.setTopLeftPosition (0, 0);
    main.setVisible (true);
}

/** A session's measurements: how many channels (the catalogue's defaults
    first, then "extra_<i>"), each in both lists, at what rate and length, and
    the channels' own level (none: unknown). */
struct CarSessionShape
{
    int channels;
    double rate;
    size_t impulse, bins;
    std::optional<float> levelDb;
};

/** One measurement shaped as a car's: a peak 5 ms in with a noisy decay
    after it and a floor before; a response falling with frequency with a few
    dB of ripple; a phase turning with frequency. */
inline ChannelMeasurement carMeasurement (const juce::String& id, int i, const CarSessionShape& shape, std::mt19937& random)
{
    std::uniform_real_distribution<float> u (-1.0f, 1.0f);
    ChannelMeasurement c;
    c.id = id;
    c.name = id;
    c.sampleRate = shape.rate;
    c.delayMs = 1.0f + 0.1f * (float) i;
    c.levelDb = shape.levelDb;
    c.ir.resize (shape.impulse);
    c.magDb.resize (shape.bins);
    c.phaseDeg.resize (shape.bins);
    const size_t peak = (size_t) (shape.rate * 0.005);
    for (size_t k = 0; k < c.ir.size(); ++k)
        c.ir[k] = k < peak ? 1.0e-3f * u (random)
                           : (k == peak ? 1.0f : 0.6f * std::exp (-(float) (k - peak) / 1500.0f) * u (random));
    for (size_t k = 0; k < shape.bins; ++k)
    {
        c.magDb[k] = -3.0f * std::log2 (1.0f + (float) k / 400.0f) + 2.0f * u (random);
        c.phaseDeg[k] = (float) std::remainder (-0.7 * (double) k * (1.0 + 0.1 * i) + 20.0 * u (random), 360.0);
    }
    return c;
}

/** A session of that shape written to a new file in the temporary folder
    (its name beginning with prefix), removed when this goes. */
struct WrittenCarSession
{
    WrittenCarSession (const char* prefix, const CarSessionShape& shape)
        : file (juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile (prefix, ".vyr", false))
    {
        std::mt19937 random (5);
        const auto defaults = defaultChannels();
        Session::Data d;
        for (int i = 0; i < shape.channels; ++i)
        {
            const auto id = i < (int) defaults.size() ? defaults[(size_t) i].id : "extra_" + juce::String (i);
            auto c = carMeasurement (id, i, shape, random);
            d.channels.push_back (c);
            d.baseline.push_back (std::move (c));
        }
        juce::String error;
        if (! writeSessionFile (d, file, error))
            std::fprintf (stderr, "the session was not written: %s\n", error.toRawUTF8());
    }
    ~WrittenCarSession() { file.deleteFile(); }
    WrittenCarSession (const WrittenCarSession&) = delete;
    WrittenCarSession& operator= (const WrittenCarSession&) = delete;

    juce::File file;
};

/** Near the size limit: 27 channels of the longest sweep at 96 kHz. */
inline CarSessionShape atTheSizeLimit (std::optional<float> levelDb = {})
{
    return { 27, 96000.0, (size_t) SessionLimits::LargestSession::impulseSamples,
             (size_t) SessionLimits::LargestSession::curvePoints, levelDb };
}

/** A valid session near the size limit (some 309 MB): 27 channels and their
    baseline, each measured with the longest sweep at 96 kHz, shaped as a
    car's, the channels' levels unknown. Written once per run and removed at
    its end. */
inline const juce::File& sessionAtTheLimit()
{
    static const WrittenCarSession written ("vyr-bench-limit", atTheSizeLimit());
    return written.file;
}
