#include <gtest/gtest.h>

#include "core/ChannelMeasurement.h"

#include <optional>

namespace
{
const DelayCorrection unknown {}, loop { true, 32.0f / 3.0f }, driver { true, 0.0f };

ChannelMeasurement timed (float delayMs, DelayCorrection correction, bool newest = false)
{
    ChannelMeasurement m;
    m.delayMs = delayMs;
    m.correction = correction;
    m.newest = newest;
    return m;
}
} // namespace

TEST (DelayGroup, ChosenAsTheTimeAlignmentPageChoosesIt)
{
    struct Case
    {
        const char* what;
        std::vector<ChannelMeasurement> set;
        std::vector<std::optional<float>> toAdd;
    };
    const Case cases[] = {
        { "none", {}, {} },
        { "one latency", { timed (1.0f, loop), timed (3.0f, loop) }, { 2.0f, 0.0f } },
        { "the most shared latency", { timed (5.0f, loop), timed (12.17f, driver), timed (3.5f, loop) },
          { 0.0f, std::nullopt, 1.5f } },
        { "the newest result decides over the most shared",
          { timed (5.0f, loop), timed (12.17f, driver, true), timed (3.5f, loop) },
          { std::nullopt, 0.0f, std::nullopt } },
        { "the first newest counts", { timed (5.0f, loop, true), timed (12.17f, driver, true), timed (3.5f, loop) },
          { 0.0f, std::nullopt, 1.5f } },
        { "as many known as unknown: the known", { timed (2.0f, unknown), timed (4.0f, driver) },
          { std::nullopt, 0.0f } },
        { "unknown ones compare with each other", { timed (2.0f, unknown), timed (4.0f, unknown), timed (1.0f, loop) },
          { 2.0f, 0.0f, std::nullopt } },
        // A latency read back from a file may have lost its last bits.
        { "within 0.001 ms", { timed (2.0f, loop), timed (4.0f, { true, 32.0f / 3.0f + 0.0009f }) }, { 2.0f, 0.0f } },
        { "0.002 ms apart", { timed (2.0f, loop), timed (4.0f, { true, 32.0f / 3.0f + 0.002f }) }, { 0.0f, std::nullopt } },
    };

    for (const auto& c : cases)
    {
        const auto toAdd = delaysToAdd (c.set);
        ASSERT_EQ (toAdd.size(), c.toAdd.size()) << c.what;
        for (size_t i = 0; i < toAdd.size(); ++i)
        {
            ASSERT_EQ (toAdd[i].has_value(), c.toAdd[i].has_value()) << c.what << " #" << i;
            if (toAdd[i].has_value())
                EXPECT_NEAR (*toAdd[i], *c.toAdd[i], 1.0e-5f) << c.what << " #" << i;
        }
    }
}
