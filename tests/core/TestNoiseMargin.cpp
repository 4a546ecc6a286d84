/*
 * Checks how a level reading is sorted against a learnt noise level: unknown noise, near the
 * noise, or clear of it.
 */
#include <gtest/gtest.h>

#include "core/NoiseMargin.h"

#include <cmath>
#include <limits>
#include <optional>

TEST (NoiseMargin, ReadingsStandClearFromTenDecibelsOverTheNoise)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // The limit is inclusive: -30 over -40 is exactly 10 dB and clear. Powers add, so a channel 3
    // dB over the noise reads 4.76 dB over it, still near. Noise that is missing or not finite
    // gives noiseUnknown, whereas a reading that is not finite counts as near, even +inf, which a
    // bare subtraction would call clear.
    const struct { float reading; std::optional<float> noise; NoiseStanding expected; const char* what; } cases[] = {
        { -30.0f, std::nullopt, NoiseStanding::noiseUnknown, "no noise learnt" },
        { -30.0f, nan, NoiseStanding::noiseUnknown, "a noise level that is no number" },
        { -30.0f, -inf, NoiseStanding::noiseUnknown, "an infinite noise level" },
        { -30.0f, -40.0f, NoiseStanding::clearOfNoise, "exactly 10 dB over" },
        { -30.01f, -40.0f, NoiseStanding::nearNoise, "just under 10 dB over" },
        // A channel 3 dB over −40 dBFS of noise reads 10·log10(10^−3.7 + 10^−4),
        // one 15 dB over it 10·log10(10^−2.5 + 10^−4).
        { -35.2357f, -40.0f, NoiseStanding::nearNoise, "a channel 3 dB over the noise" },
        { -24.8648f, -40.0f, NoiseStanding::clearOfNoise, "a channel 15 dB over the noise" },
        { -50.0f, -40.0f, NoiseStanding::nearNoise, "a reading under the noise" },
        { nan, -40.0f, NoiseStanding::nearNoise, "a reading that is no number" },
        { inf, -40.0f, NoiseStanding::nearNoise, "an infinite reading" },
        { -100.0f, -200.0f, NoiseStanding::clearOfNoise, "over a digitally silent input" },
    };
    // Prints the case's description on failure, since the numbers alone do not tell which rule
    // broke.
    for (const auto& c : cases)
        EXPECT_EQ (standingOverNoise (c.reading, c.noise), c.expected) << c.what;
}
