// The synthetic dashboard tones: lengths, peak, fade-in, kinds, determinism,
// and the first samples of the midrange tone against a numpy reference.
#include <gtest/gtest.h>

#include "core/ListeningTones.h"
#include "tests/support/AbsolutePeak.h"

#include <algorithm>
#include <cmath>

TEST (ListeningTones, LengthsPeakAndFirstSample)
{
    const struct { int kind; double rate; size_t length; } cases[] = {
        { 0, 48000.0, 40800 }, { 1, 48000.0, 23039 }, { 2, 48000.0, 26400 }, { 0, 44100.0, 37485 }, { 3, 48000.0, 26400 },
        { -1, 48000.0, 26400 },
    };
    for (auto& c : cases)
    {
        const auto tone = makeListeningTone (c.kind, c.rate);
        EXPECT_EQ (tone.size(), c.length) << c.kind << " " << c.rate;
        EXPECT_FLOAT_EQ (absolutePeak (tone), 0.85f) << c.kind;
        EXPECT_EQ (tone[0], 0.0f) << c.kind;
        EXPECT_EQ (tone, makeListeningTone (c.kind, c.rate)) << c.kind;   // bit-identical
    }
    EXPECT_EQ (makeListeningTone (3, 48000.0), makeListeningTone (2, 48000.0));
    EXPECT_NE (makeListeningTone (0, 48000.0), makeListeningTone (1, 48000.0));
}

TEST (ListeningTones, MidrangeMatchesAnIndependentReference)
{
    // Computed with numpy from the recipe (partial sum, the 48-bit LCG click of
    // seed 4402 over 384 samples, the 72-sample raised-cosine fade), before normalising.
    const auto tone = makeMidrangeTone (48000.0);
    const float expected[] = { 0.0f, 0.182028f, 0.297947f, -0.0834553f, -0.7796f };
    for (size_t i = 0; i < std::size (expected); ++i)
        EXPECT_NEAR (tone[i * 20], expected[i], 2e-5f) << i * 20;
}

TEST (ListeningTones, ClickAndFadeAtAVeryLowRate)
{
    // At 100 Hz the tweeter's 3 ms click and 0.8 ms fade are under one sample: each still covers one.
    std::vector<float> v (4, 0.0f);
    addNoiseClick (v, 100.0, 0.0f, 0.003f, 1.0f, 3303);
    EXPECT_NE (v[0], 0.0f);
    EXPECT_EQ (v[1], 0.0f);
    const auto tone = makeTweeterTone (100.0);
    EXPECT_EQ (tone.size(), 55u);
    EXPECT_EQ (tone[0], 0.0f);

    // A click starting past the end writes nothing.
    std::vector<float> shortOne (3, 0.0f);
    addNoiseClick (shortOne, 1000.0, 0.01f, 0.005f, 1.0f, 1);
    EXPECT_EQ (shortOne, std::vector<float> (3, 0.0f));
}
