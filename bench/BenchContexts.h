#pragma once

#include "guide/AutoContext.h"

#include <algorithm>
#include <cmath>

/** A measuring state of the full car for the guided-mode and assistant
    benchmarks: the 19 default channels measured with 8193-point curves at
    48 kHz (a different ripple per channel, every third one tilted), a
    five-point target and a high-pass on every other channel. */
inline AutoFlow::Context nineteenChannelContext()
{
    const char* ids[] = { "fl_tw", "fl_mr", "fl_mw", "fl_wf", "fr_tw", "fr_mr", "fr_mw", "fr_wf", "rl_tw", "rl_mr",
                          "rl_wf", "rr_tw", "rr_mr", "rr_wf", "sub_l", "sub_c", "sub_r", "ce_tw", "ce_wf" };

    AutoFlow::Context context;
    context.targetFreqs = { 20.0f, 100.0f, 1000.0f, 10000.0f, 20000.0f };
    context.targetDb = { 6.0f, 3.0f, 0.0f, -2.0f, -4.0f };

    int n = 0;
    for (const auto* id : ids)
    {
        ChannelMeasurement m;
        m.id = id;
        m.sampleRate = 48000.0;
        m.snrDb = 40.0f;
        m.levelDb = -20.0f - (float) n;   // as a sweep exports it
        m.magDb.resize (8193);
        for (size_t k = 0; k < m.magDb.size(); ++k)
        {
            const double hz = std::max (1.0, (double) k * 24000.0 / 8192.0);
            m.magDb[k] = (float) (3.0 * std::sin (std::log2 (hz) * 3.0 + n) - 0.5 * std::log2 (hz / 1000.0) * (n % 3 == 0));
        }
        if (n % 2 == 0)
            context.crossovers[id] = { 80.0f + 40.0f * (float) n, 0.0f, 24, 24, 0, 0 };
        context.session.channels.push_back (std::move (m));
        ++n;
    }
    return context;
}
