#include <gtest/gtest.h>

#include "core/ChannelCatalogue.h"
#include "core/ChannelMeasurement.h"
#include "guide/AutoContext.h"
#include "guide/ChannelDisplayName.h"

#include <cmath>
#include <limits>
#include <optional>

namespace
{
juce::String u8 (const char* s) { return juce::String::fromUTF8 (s); }

ChannelMeasurement withCurve (size_t n, double sampleRate, float value)
{
    ChannelMeasurement m;
    m.magDb.assign (n, value);
    m.levelDb = 0.0f;   // the curve is the channel's own level
    m.sampleRate = sampleRate;
    return m;
}
} // namespace

// 8193 values at 48 kHz: bins 2.9296875 Hz apart, 200 Hz → bin 68, 4 kHz → bin
// 1365. Bin i holds 10·log10(i), so the power mean over 68 … 1365 is the mean
// of i, (68 + 1365) / 2; the loud bins just outside must not count.
TEST (BandLevel, AveragesPowerFromBin68To1365At48k)
{
    auto m = withCurve (8193, 48000.0, 200.0f);
    for (size_t i = 68; i <= 1365; ++i)
        m.magDb[i] = (float) (10.0 * std::log10 ((double) i));

    float level = -1.0f;
    ASSERT_TRUE (m.bandLevel (level));
    EXPECT_NEAR (level, 10.0 * std::log10 (716.5), 1e-4);

    // A flat curve gives its own level.
    auto flat = withCurve (8193, 48000.0, -20.0f);
    ASSERT_TRUE (flat.bandLevel (level));
    EXPECT_NEAR (level, -20.0f, 1e-5);

    // A sweep's curve reads 0 dB at 1 kHz; the level it was normalised by
    // is added back.
    auto normalised = withCurve (8193, 48000.0, 0.0f);
    normalised.levelDb = -26.5f;
    ASSERT_TRUE (normalised.bandLevel (level));
    EXPECT_NEAR (level, -26.5f, 1e-5);
}

TEST (BandLevel, UnusableMeasurementsGiveNoLevelAndLeaveTheOutputAlone)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();

    struct Case
    {
        const char* what;
        size_t n;
        double rate;
        bool ok;
    };
    const Case cases[] = {
        { "7 values", 7, 48000.0, false },
        { "8 values", 8, 1000.0, true },
        { "8 values at 48 kHz: one bin", 8, 48000.0, false },
        { "no values", 0, 48000.0, false },
        { "rate 0", 8193, 0.0, false },
        { "negative rate", 8193, -48000.0, false },
        { "NaN rate", 8193, std::nan (""), false },
        { "infinite rate", 8193, inf, false },
        { "rate below 1 kHz", 8193, 999.0, false },
        { "rate 1 kHz", 8193, 1000.0, true },
        { "rate 1 MHz", 8193, 1.0e6, true },
        { "rate above 1 MHz", 8193, 1.0e6 + 1.0, false },
        { "200 Hz and 4 kHz in one bin", 8, 1.0e6, false },
    };

    for (const auto& c : cases)
    {
        const auto m = withCurve (c.n, c.rate, -30.0f);
        float level = 123.0f;
        EXPECT_EQ (m.bandLevel (level), c.ok) << c.what;
        if (! c.ok)
        {
            EXPECT_EQ (level, 123.0f) << c.what;
        }
    }

    // Without the level the curve had (a result from an older file), or with
    // one that is no number, only its shape is known: no level.
    for (auto unknown : { std::optional<float>(), std::optional<float> (nan) })
    {
        auto shapeOnly = withCurve (8193, 48000.0, -30.0f);
        shapeOnly.levelDb = unknown;
        float level = 123.0f;
        EXPECT_FALSE (shapeOnly.bandLevel (level));
        EXPECT_EQ (level, 123.0f);
    }

    // A level that is no finite number is no level.
    auto broken = withCurve (8193, 48000.0, -30.0f);
    broken.magDb[500] = nan;
    float level = 123.0f;
    EXPECT_FALSE (broken.bandLevel (level));
    EXPECT_EQ (level, 123.0f);
    broken.magDb[500] = std::numeric_limits<float>::infinity();
    EXPECT_FALSE (broken.bandLevel (level));

    // Silent bins (-inf dB) are just silent.
    auto silent = withCurve (8193, 48000.0, -std::numeric_limits<float>::infinity());
    EXPECT_TRUE (silent.bandLevel (level));
    EXPECT_NEAR (level, -300.0f, 1e-3);
}

TEST (AutoHelpers, ArrivalSpreadAndMean)
{
    auto delays = [] (std::initializer_list<float> values)
    {
        std::vector<ChannelMeasurement> list;
        for (float v : values)
        {
            ChannelMeasurement m;
            m.delayMs = v;
            list.push_back (m);
        }
        return list;
    };

    EXPECT_NEAR (arrivalSpread (delays ({ 1.2f, 0.4f, 2.0f })), 1.6f, 1e-6f);
    EXPECT_EQ (arrivalSpread (delays ({ 3.0f })), 0.0f);
    EXPECT_EQ (arrivalSpread ({}), 0.0f);
    EXPECT_EQ (arrivalSpread (delays ({ 2.0f, 2.0f })), 0.0f);

    EXPECT_FLOAT_EQ (meanOf ({ -20.0f, -22.0f, -27.0f }), -23.0f);
    EXPECT_FLOAT_EQ (meanOf ({ 5.0f }), 5.0f);
    // Summed in double: a float sum would lose the small values.
    EXPECT_FLOAT_EQ (meanOf ({ 1.0e8f, 1.0f, 1.0f, 1.0f, 1.0f, -1.0e8f }), 4.0f / 6.0f);
}

TEST (ChannelDisplayName, StandardLabelsWinThenNameThenCatalogueThenId)
{
    const std::pair<const char*, const char*> labels[] = {
        { "fl_tw", "프론트 좌측 트위터" }, { "fl_mr", "프론트 좌측 미드레인지" }, { "fl_mw", "프론트 좌측 미드우퍼" },
        { "fl_wf", "프론트 좌측 우퍼" }, { "fr_tw", "프론트 우측 트위터" }, { "fr_mr", "프론트 우측 미드레인지" },
        { "fr_mw", "프론트 우측 미드우퍼" }, { "fr_wf", "프론트 우측 우퍼" }, { "rl_tw", "리어 좌측 트위터" },
        { "rl_mr", "리어 좌측 미드레인지" }, { "rl_wf", "리어 좌측 우퍼" }, { "rr_tw", "리어 우측 트위터" },
        { "rr_mr", "리어 우측 미드레인지" }, { "rr_wf", "리어 우측 우퍼" }, { "sub_l", "서브우퍼 좌" },
        { "sub_c", "서브우퍼 중앙" }, { "sub_r", "서브우퍼 우" }, { "ce_tw", "센터 트위터" }, { "ce_wf", "센터 우퍼" },
    };
    for (const auto& [id, label] : labels)
    {
        EXPECT_EQ (channelDisplayName (id, {}), u8 (label)) << id;
        EXPECT_EQ (channelDisplayName (id, "My tweeter"), u8 (label)) << id;
    }

    EXPECT_EQ (channelDisplayName ("FL_TW", ""), "FL_TW");
    EXPECT_EQ (channelDisplayName ("door_l", u8 ("도어 좌")), u8 ("도어 좌"));
    EXPECT_EQ (channelDisplayName ("nowhere", ""), "nowhere");
    EXPECT_EQ (channelDisplayName ("", ""), "");

    const auto id = ChannelCatalogue::instance().add (u8 ("킥 패널 좌"), "Custom", 2, 0);
    ASSERT_TRUE (id.isNotEmpty());
    EXPECT_EQ (channelDisplayName (id, ""), u8 ("킥 패널 좌"));
    EXPECT_EQ (channelDisplayName (id, "Kick L"), "Kick L");
    ChannelCatalogue::instance().remove (id);
    EXPECT_EQ (channelDisplayName (id, ""), id);
}
