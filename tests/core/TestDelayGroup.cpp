#include <gtest/gtest.h>

#include "core/ChannelMeasurement.h"

#include <cmath>

namespace
{
const DelayCorrection unknown {}, loop { true, 32.0f / 3.0f }, driver { true, 0.0f };

ChannelMeasurement timed (float delayMs, DelayCorrection correction, bool newest = false, bool off = false)
{
    ChannelMeasurement m;
    m.delayMs = delayMs;
    m.correction = correction;
    m.newest = newest;
    m.switchedOff = off;
    return m;
}

ChannelMeasurement clipped (float delayMs, DelayCorrection correction)
{
    auto m = timed (delayMs, correction);
    m.clipped = true;
    return m;
}

/** An expected entry: a value in ms (of an overloaded recording or not), or
    one of the kinds without one. */
struct Expect
{
    DelayToAdd::Kind kind;
    float ms = 0.0f;
    bool overloaded = false;
};
Expect v (float ms) { return { DelayToAdd::Kind::value, ms }; }
Expect overloadedV (float ms) { return { DelayToAdd::Kind::value, ms, true }; }
const Expect redo { DelayToAdd::Kind::remeasure }, off { DelayToAdd::Kind::switchedOff },
             calibrate { DelayToAdd::Kind::needsLoopback };
} // namespace

TEST (DelayGroup, OneComputationOverTheSwitchedOnResultsCorrectedAlike)
{
    struct Case
    {
        const char* what;
        std::vector<ChannelMeasurement> set;
        std::vector<Expect> toAdd;
    };
    const float nan = std::nanf ("");
    const Case cases[] = {
        { "none", {}, {} },
        { "one latency", { timed (1.0f, loop), timed (3.0f, loop) }, { v (2.0f), v (0.0f) } },
        { "the most shared latency", { timed (5.0f, loop), timed (12.17f, driver), timed (3.5f, loop) },
          { v (0.0f), redo, v (1.5f) } },
        { "the newest result decides over the most shared",
          { timed (5.0f, loop), timed (12.17f, driver, true), timed (3.5f, loop) },
          { redo, v (0.0f), redo } },
        { "the first newest counts", { timed (5.0f, loop, true), timed (12.17f, driver, true), timed (3.5f, loop) },
          { v (0.0f), redo, v (1.5f) } },
        { "as many known as unknown: the known", { timed (2.0f, unknown), timed (4.0f, driver) },
          { redo, v (0.0f) } },
        { "unknown ones compare with each other", { timed (2.0f, unknown), timed (4.0f, unknown), timed (1.0f, loop) },
          { v (2.0f), v (0.0f), redo } },
        // A latency read back from a file may have lost its last bits.
        { "within 0.001 ms", { timed (2.0f, loop), timed (4.0f, { true, 32.0f / 3.0f + 0.0009f }) }, { v (2.0f), v (0.0f) } },
        { "0.002 ms apart", { timed (2.0f, loop), timed (4.0f, { true, 32.0f / 3.0f + 0.002f }) }, { v (0.0f), redo } },

        // FL tweeter 5 ms, FL woofer 3.5 ms, sub left 10 ms, the sub switched
        // off: the tweeter is the latest, not the sub.
        { "a switched-off channel is no reference", { timed (5.0f, loop), timed (3.5f, loop), timed (10.0f, loop, false, true) },
          { v (0.0f), v (1.5f), off } },
        { "a switched-off newest decides no group",
          { timed (5.0f, loop), timed (3.5f, loop), timed (10.0f, driver, true, true) },
          { v (0.0f), v (1.5f), off } },
        { "a switched-off channel outside the group is off, not to measure again",
          { timed (5.0f, loop), timed (12.0f, driver, false, true) }, { v (0.0f), off } },
        { "nothing switched on", { timed (5.0f, loop, false, true), timed (3.5f, loop, false, true) }, { off, off } },
        { "an arrival that is no number", { timed (nan, loop), timed (2.0f, loop), timed (1.0f, loop) },
          { redo, v (0.0f), v (1.0f) } },

        // The driver reported more latency than the path has: an arrival
        // before -1 ms needs a loopback calibration and is nobody's latest;
        // 0 and -1 ms are arrivals like any other.
        { "an arrival before -1 ms", { timed (-16.33f, driver), timed (2.0f, driver), timed (1.0f, driver) },
          { calibrate, v (0.0f), v (1.0f) } },
        { "-1 ms and 0 are arrivals", { timed (-1.0f, driver), timed (0.0f, driver), timed (-1.01f, driver) },
          { v (1.0f), v (0.0f), calibrate } },
        { "only arrivals too early", { timed (-5.0f, driver), timed (-26.67f, driver) }, { calibrate, calibrate } },
        { "switched off before too early", { timed (-5.0f, driver, false, true), timed (1.0f, driver) }, { off, v (0.0f) } },
        { "corrected otherwise before too early", { timed (-5.0f, loop), timed (1.0f, driver, true) }, { redo, v (0.0f) } },

        // An overloaded recording still counts for the others, and its own
        // value is marked.
        { "an overloaded latest", { clipped (5.0f, loop), timed (3.5f, loop) }, { overloadedV (0.0f), v (1.5f) } },
        { "an overloaded earlier one", { timed (5.0f, loop), clipped (3.5f, loop) }, { v (0.0f), overloadedV (1.5f) } },
    };

    for (const auto& c : cases)
    {
        const auto toAdd = delaysToAdd (c.set);
        ASSERT_EQ (toAdd.size(), c.toAdd.size()) << c.what;
        for (size_t i = 0; i < toAdd.size(); ++i)
        {
            ASSERT_EQ ((int) toAdd[i].kind, (int) c.toAdd[i].kind) << c.what << " #" << i;
            EXPECT_EQ (toAdd[i].hasValue(), c.toAdd[i].kind == DelayToAdd::Kind::value) << c.what << " #" << i;
            EXPECT_EQ (toAdd[i].writable(), c.toAdd[i].kind == DelayToAdd::Kind::value && ! c.toAdd[i].overloaded)
                << c.what << " #" << i;
            if (toAdd[i].hasValue())
            {
                EXPECT_NEAR (toAdd[i].ms, c.toAdd[i].ms, 1.0e-5f) << c.what << " #" << i;
            }
        }
    }

    // The group of a set with nothing switched on is still that of its
    // results, for the pages that compare any two of them.
    const auto g = delayGroup (std::vector<ChannelMeasurement> { timed (1.0f, loop, false, true), timed (2.0f, loop, false, true),
                                                                 timed (3.0f, driver, false, true) });
    EXPECT_TRUE (g.matches (loop));
}

TEST (DelayGroup, ADelayTextNeverShowsASignedZero)
{
    const std::pair<float, const char*> cases[] = {
        { 0.0f, "0.00" }, { -0.0f, "0.00" }, { -3.2e-7f, "0.00" }, { -0.004f, "0.00" }, { 0.004f, "0.00" },
        { -0.006f, "-0.01" }, { -16.33f, "-16.33" }, { 6.7f, "6.70" }, { -1.0f, "-1.00" },
    };
    for (auto [ms, text] : cases)
        EXPECT_EQ (delayMsText (ms), text) << ms;
}
