#include "AssistTestSupport.h"

#include "guide/AssistSpectral.h"

#include <cmath>
#include <functional>
#include <limits>

using namespace AssistTest;

// Reference numbers come from an independent numpy version of the grid,
// smoothing, median step and run search (float32 magnitudes, float64 maths).

namespace
{
constexpr double qnan = std::numeric_limits<double>::quiet_NaN();

const char* const shapeRules[] = { "narrow_dip", "broad_peak", "broad_dip", "lr_level" };
} // namespace

TEST (AssistSpectral, OctaveGrid)
{
    const auto flat = measured ("x", [] (double) { return -20.0; });
    const auto grid = Assist::octaveGrid (flat, 30.0, 16000.0);
    ASSERT_EQ (grid.freqs.size(), 435u);
    ASSERT_EQ (grid.levels.size(), 435u);
    EXPECT_DOUBLE_EQ (grid.freqs.front(), 30.0);
    EXPECT_NEAR (grid.freqs.back(), 15810.082354844, 1e-6);
    EXPECT_NEAR (grid.freqs[48], 60.0, 1e-9);
    for (double level : grid.levels)
        EXPECT_NEAR (level, -20.0, 1e-5);

    // Bin k holding 10·log10(k): each point is 10·log10 of the mean bin index
    // of its ±1/96-octave window.
    const double bin = 24000.0 / 8192.0;
    const auto ramp = measured ("x", [bin] (double hz) { return 10.0 * std::log10 (hz / bin); });
    const auto r = Assist::octaveGrid (ramp, 30.0, 16000.0);
    ASSERT_EQ (r.levels.size(), 435u);
    EXPECT_NEAR (r.levels[0], 10.211893109428573, 1e-5);
    EXPECT_NEAR (r.levels[100], 16.38489231614193, 1e-5);
    EXPECT_NEAR (r.levels[200], 22.648178208845255, 1e-5);
    EXPECT_NEAR (r.levels[434], 37.3211219247171, 1e-5);

    struct Empty
    {
        const char* what;
        size_t n;
        double rate, lo, hi;
    };
    const Empty empties[] = {
        { "63 values", 63, 48000.0, 30.0, 16000.0 },
        { "rate 0", 8193, 0.0, 30.0, 16000.0 },
        { "NaN rate", 8193, qnan, 30.0, 16000.0 },
        { "infinite rate", 8193, std::numeric_limits<double>::infinity(), 30.0, 16000.0 },
        { "rate below 1 kHz", 8193, 999.0, 30.0, 16000.0 },
        { "rate above 1 MHz", 8193, 1.5e6, 30.0, 16000.0 },
        { "lo above 0.45 fs", 8193, 48000.0, 21700.0, 30000.0 },
        { "lo above hi", 8193, 48000.0, 2000.0, 1000.0 },
        { "lo 0", 8193, 48000.0, 0.0, 16000.0 },
        { "lo NaN", 8193, 48000.0, qnan, 16000.0 },
    };
    for (const auto& e : empties)
    {
        auto m = measured ("x", [] (double) { return 0.0; }, e.n, 48000.0);
        m.sampleRate = e.rate;
        EXPECT_TRUE (Assist::octaveGrid (m, e.lo, e.hi).freqs.empty()) << e.what;
    }
    EXPECT_EQ (Assist::octaveGrid (measured ("x", [] (double) { return 0.0; }, 64), 30.0, 16000.0).freqs.size(), 435u);
}

TEST (AssistSpectral, SmoothOctave)
{
    // One loud point among quiet ones (power 1e-10): a window of n points
    // averages to (1 + (n − 1)·1e-10) / n.
    auto windowOf = [] (int n) { return 10.0 * std::log10 ((1.0 + (n - 1) * 1e-10) / n); };
    std::vector<double> impulse (40, -100.0);
    impulse[20] = 0.0;
    const auto half = Assist::smoothOctave (impulse, 0.5); // ±12 points
    EXPECT_NEAR (half[8], windowOf (21), 1e-9);  // window 0 … 20
    EXPECT_NEAR (half[7], -100.0, 1e-9);
    EXPECT_NEAR (half[32], windowOf (20), 1e-9); // window 20 … 39, cut at the end
    EXPECT_NEAR (half[33], -100.0, 1e-9);

    std::vector<double> edge (40, -100.0);
    edge[0] = 0.0;
    const auto third = Assist::smoothOctave (edge, 1.0 / 3.0); // ±8 points
    EXPECT_NEAR (third[0], windowOf (9), 1e-9);
    EXPECT_NEAR (third[8], windowOf (17), 1e-9);
    EXPECT_NEAR (third[9], -100.0, 1e-9);

    const std::vector<double> levels { -3.0, 7.5, 0.25, -40.0 };
    const auto same = Assist::smoothOctave (levels, 0.0);
    ASSERT_EQ (same.size(), levels.size());
    for (size_t i = 0; i < levels.size(); ++i)
        EXPECT_NEAR (same[i], levels[i], 1e-9);
    EXPECT_EQ (Assist::smoothOctave (levels, qnan).size(), 4u);
    EXPECT_TRUE (Assist::smoothOctave ({}, 0.5).empty());
}

TEST (AssistSpectral, FindRegions)
{
    Assist::Grid grid;
    for (int i = 0; i < 12; ++i)
    {
        grid.freqs.push_back (100.0 * std::pow (2.0, i / 48.0));
        grid.levels.push_back (0.0);
    }
    auto regions = [&] (std::vector<double> dev, double lo, double hi, int sign) {
        return Assist::findRegions (grid, dev, lo, hi, 3.0, sign);
    };

    auto r = regions ({ 0, -2, -4, -6, -4, -2, 0, 0, 0, 0, 0, 0 }, 0.0, 1e9, -1);
    ASSERT_EQ (r.size(), 1u);
    EXPECT_DOUBLE_EQ (r[0].hz, grid.freqs[3]);
    EXPECT_DOUBLE_EQ (r[0].devDb, -6.0);
    EXPECT_DOUBLE_EQ (r[0].widthOct, 3.0 / 48.0);

    // Exactly the threshold does not count; equal extremes report the
    // earlier; a single point is a region of 1/48 octave.
    r = regions ({ -3, -5, -3.5, -5, -3, 0, -3.01, 0, 4, 4, 0, 0 }, 0.0, 1e9, -1);
    ASSERT_EQ (r.size(), 2u);
    EXPECT_DOUBLE_EQ (r[0].hz, grid.freqs[1]);
    EXPECT_DOUBLE_EQ (r[0].widthOct, 3.0 / 48.0);
    EXPECT_DOUBLE_EQ (r[1].hz, grid.freqs[6]);
    EXPECT_DOUBLE_EQ (r[1].widthOct, 1.0 / 48.0);

    // Peaks; a run must start inside the band and ends at hi.
    r = regions ({ 5, 5, 0, 4, 6, 7, 8, 9, 0, 0, 0, 0 }, grid.freqs[1] * 1.001, grid.freqs[5], +1);
    ASSERT_EQ (r.size(), 1u);
    EXPECT_DOUBLE_EQ (r[0].hz, grid.freqs[5]);
    EXPECT_DOUBLE_EQ (r[0].devDb, 7.0);
    EXPECT_DOUBLE_EQ (r[0].widthOct, 3.0 / 48.0);

    EXPECT_TRUE (regions ({ 9, 9, 9 }, 0.0, 1e9, +1).size() == 1u); // a shorter deviation list is not overrun
    EXPECT_TRUE (regions ({ qnan, qnan, qnan, qnan, qnan, qnan, qnan, qnan, qnan, qnan, qnan, qnan }, 0.0, 1e9, -1).empty());
}

TEST (AssistSpectral, BandQAndTargetCurve)
{
    const auto off = Assist::usableBand ({});
    EXPECT_DOUBLE_EQ (off.first, 40.0);
    EXPECT_DOUBLE_EQ (off.second, 12000.0);
    const auto woofer = Assist::usableBand ({ 50.0f, 2000.0f, 24, 24, 0, 0 });
    EXPECT_DOUBLE_EQ (woofer.first, 70.0);
    EXPECT_NEAR (woofer.second, 1428.5714, 1e-4);
    const auto tweeter = Assist::usableBand ({ 2500.0f, 0.0f, 24, 24, 0, 0 });
    EXPECT_DOUBLE_EQ (tweeter.first, 3500.0);
    EXPECT_DOUBLE_EQ (tweeter.second, 12000.0);

    const double inf = std::numeric_limits<double>::infinity();
    const std::pair<double, double> qs[] = {
        { 1.0, std::sqrt (2.0) }, { 0.5, 2.8709999455101496 }, { 2.0, 2.0 / 3.0 }, { 3.0, 0.5 }, { 8.0, 0.5 },
        { 0.0, 4.0 }, { 0.1, 4.0 }, { 0.33, 4.0 }, { -1.0, 4.0 }, { qnan, 4.0 }, { inf, 0.5 },
    };
    for (const auto& [width, q] : qs)
        EXPECT_NEAR (Assist::qFromOctaves (width), q, 1e-12) << width;

    const std::vector<float> hz { 100.0f, 1000.0f, 4000.0f }, db { 0.0f, 10.0f, -2.0f };
    EXPECT_DOUBLE_EQ (Assist::targetAt (hz, db, 1000.0), 10.0);
    EXPECT_DOUBLE_EQ (Assist::targetAt (hz, db, 50.0), 0.0);
    EXPECT_DOUBLE_EQ (Assist::targetAt (hz, db, 9000.0), -2.0);
    EXPECT_NEAR (Assist::targetAt (hz, db, std::sqrt (1000.0 * 100.0)), 5.0, 1e-9); // linear in log frequency
    EXPECT_NEAR (Assist::targetAt (hz, db, 2000.0), 4.0, 1e-9);
    EXPECT_DOUBLE_EQ (Assist::targetAt ({}, {}, 1000.0), 0.0);
    EXPECT_DOUBLE_EQ (Assist::targetAt (hz, db, qnan), -2.0);
}

TEST (AssistSpectral, TargetDeviation)
{
    // 10 dB above a flat target everywhere: the median step leaves nothing.
    auto c = flatTarget();
    const auto loud = measured ("door", [] (double) { return 10.0; });
    const auto grid = Assist::octaveGrid (loud, 30.0, 16000.0);
    const auto dev = Assist::targetDeviation (c, loud, grid);
    ASSERT_TRUE (dev.has_value());
    EXPECT_DOUBLE_EQ (dev->lo, 40.0);
    EXPECT_DOUBLE_EQ (dev->hi, 12000.0);
    ASSERT_EQ (dev->devDb.size(), grid.freqs.size());
    for (double d : dev->devDb)
        EXPECT_NEAR (d, 0.0, 1e-5);

    // A band holding 9 grid points gives nothing, 10 points give deviations.
    for (int points : { 9, 10 })
    {
        const double lo = grid.freqs[100] * 0.999, hi = grid.freqs[(size_t) (99 + points)] * 1.001;
        c.crossovers["door"] = { (float) (lo / 1.4), (float) (hi * 1.4), 24, 24, 0, 0 };
        EXPECT_EQ (Assist::targetDeviation (c, loud, grid).has_value(), points == 10) << points;
    }
}

//==============================================================================
TEST (AssistShapeRules, NothingWithoutCurves)
{
    auto c = flatTarget();
    for (const char* rule : shapeRules)
        EXPECT_TRUE (run (rule, c).empty()) << rule;

    add (c, channel ("fl_wf"));
    add (c, channel ("fr_wf"));
    add (c, measured ("fl_tw", notched, 63));
    auto broken = measured ("fr_tw", notched);
    broken.sampleRate = qnan;
    add (c, broken);
    for (const char* rule : shapeRules)
        EXPECT_TRUE (run (rule, c).empty()) << rule;
}

TEST (AssistShapeRules, NarrowDip)
{
    auto c = openContext();
    for (const char* id : { "sub_l", "fl_tw", "fl_wf", "fr_wf", "fl_mw", "fr_mw" })
        add (c, measured (id, notched));
    const auto items = run ("narrow_dip", c);

    // The subwoofer's band is empty and the tweeter's (3.5 … 5 kHz) holds no
    // dip; of the four woofers only three are reported.
    ASSERT_EQ (items.size(), 3u);
    expectItem (items[0], "narrow_dip", 5, "프론트 좌측 우퍼 596 Hz 딥은 EQ로 채우지 마세요",
                { { "596 Hz \u22129.8 dB · 폭 0.15 oct", true } }, "크로스오버 정렬 열기", "xoveralign",
                "폭이 좁고 깊게 꺼진 곳은 반사나 위상으로 생긴 상쇄예요. EQ로 올려도 그 자리는 안 채워지고 앰프 출력과 왜율만 늘어요. "
                "유닛 위치·극성·도착 시간을 먼저 확인하세요.");
    EXPECT_EQ (items[1].title, u8 ("프론트 우측 우퍼 596 Hz 딥은 EQ로 채우지 마세요"));
    EXPECT_EQ (items[2].title, u8 ("프론트 좌측 미드우퍼 596 Hz 딥은 EQ로 채우지 마세요"));

    // A tweeter is searched from 1.4 × its high-pass to 5 kHz: a notch at
    // 4 kHz counts with the default 2.5 kHz high-pass, not with 3.6 kHz
    // (the band would start above 5 kHz).
    auto tweeter = openContext();
    add (tweeter, measured ("fl_tw", [] (double hz) { return -20.0 - 12.0 * bump (hz, 4000.0, 0.08); }));
    EXPECT_EQ (run ("narrow_dip", tweeter).size(), 1u);
    tweeter.crossovers["fl_tw"] = { 3600.0f, 0.0f, 24, 24, 0, 0 };
    EXPECT_TRUE (run ("narrow_dip", tweeter).empty());

    // A dip that is not deeper than 5 dB under the local average is left alone.
    auto shallow = openContext();
    add (shallow, measured ("fl_wf", [] (double hz) { return -20.0 - 6.0 * bump (hz, 600.0, 0.08); }));
    EXPECT_TRUE (run ("narrow_dip", shallow).empty());
}

TEST (AssistShapeRules, BroadPeakAndDip)
{
    auto c = flatTarget();
    for (const char* id : { "door_a", "door_b", "door_c", "door_d" })
        add (c, measured (id, shaped));

    const auto peaks = run ("broad_peak", c);
    ASSERT_EQ (peaks.size(), 3u);
    expectItem (peaks[0], "broad_peak", 4, "door_a 251 Hz 봉우리는 EQ로 줄이기 좋아요",
                { { "251 Hz +5.6 dB · 목표 대비", false }, { "폭 0.71 oct", false } }, "EQ 추천 열기", "eq_recommend",
                "넓고 완만하게 솟은 곳이라 한 밴드로 깔끔하게 줄어요. 줄이는 쪽(컷)이라 앰프 여유도 늘어납니다. 제안: 251 Hz \u22125.5 dB, Q 2.0");

    const auto dips = run ("broad_dip", c);
    ASSERT_EQ (dips.size(), 2u);
    expectItem (dips[0], "broad_dip", 3, "door_a 3.0 kHz 대역이 목표보다 낮아요",
                { { "3.0 kHz \u22126.8 dB · 목표 대비", true }, { "폭 1.00 oct", false } }, "EQ 추천 열기", "eq_recommend",
                "넓게 낮은 곳이라 EQ로 올릴 수는 있지만, 부스트는 +3 dB까지만 하세요. 그 이상 모자라면 EQ보다 그 유닛의 레벨이나 위치를 다시 보는 게 맞아요.");
    EXPECT_EQ (dips[1].title, u8 ("door_b 3.0 kHz 대역이 목표보다 낮아요"));

    // A target of one point judges nothing.
    c.targetFreqs = { 1000.0f };
    c.targetDb = { 0.0f };
    EXPECT_TRUE (run ("broad_peak", c).empty());
    EXPECT_TRUE (run ("broad_dip", c).empty());
}

// The suggested cut: the height to the nearest half decibel, at most 6 dB. A
// plateau two octaves wide stands its full height above the median.
TEST (AssistShapeRules, BroadPeakCut)
{
    const std::pair<double, const char*> cases[] = { { 4.3, "\u22124.5 dB, Q " }, { 7.2, "\u22126.0 dB, Q " } };
    for (const auto& [height, cut] : cases)
    {
        auto c = flatTarget();
        add (c, measured ("door", [h = height] (double hz) { return hz > 1000.0 && hz < 4000.0 ? -20.0 + h : -20.0; }));
        const auto items = run ("broad_peak", c);
        ASSERT_EQ (items.size(), 1u) << height;
        EXPECT_TRUE (items[0].detail.contains (u8 (cut))) << items[0].detail;
        EXPECT_TRUE (items[0].evidence[0].text.contains (Assist::formatSignedDb (height, 1))) << items[0].evidence[0].text;
    }
}

// A target without usable levels is judged as the fallback response: 0 dB up
// to 2 kHz and −3 dB per octave above. A channel that follows it has no dip;
// against a flat target the same channel falls short at the top.
TEST (AssistShapeRules, FallbackTarget)
{
    const auto rollOff = measured ("door", [] (double hz) { return -20.0 - 3.0 * std::log2 (std::max (hz, 2000.0) / 2000.0); });

    auto c = flatTarget();
    c.targetDb.clear();
    add (c, rollOff);
    EXPECT_TRUE (run ("broad_dip", c).empty());
    c.targetDb = { 0.0f, 0.0f, 0.0f };
    EXPECT_TRUE (run ("broad_dip", c).empty());

    c.targetDb = { 0.0f, 0.0f };
    EXPECT_EQ (run ("broad_dip", c).size(), 1u);
}

TEST (AssistShapeRules, LeftRightLevel)
{
    auto flat = [] (const char* id, double level, size_t n = 8193)
    {
        auto m = measured (id, [level] (double) { return level; }, n);
        m.levelDb = 0.0f;   // the curve is the channel's own level
        return m;
    };

    auto c = openContext();
    add (c, flat ("fr_tw", -21.5));
    add (c, flat ("fl_tw", -20.0));
    add (c, flat ("fl_wf", -20.0));
    add (c, flat ("fr_wf", -21.4));
    add (c, flat ("fl_mr", -30.0));
    add (c, flat ("fr_mr", -20.0, 7));
    // Subwoofers (their 200 Hz - 4 kHz level lies above their low-pass) and
    // pairs with a switched-off member are not compared, as in AUTO.
    add (c, flat ("sub_l", -12.0));
    add (c, flat ("sub_r", -9.0));
    auto off = flat ("rl_mr", -20.0);
    off.switchedOff = true;
    add (c, off);
    add (c, flat ("rr_mr", -30.0));
    // Curves from an older file, without their levels: no comparison.
    auto shapeOnly = flat ("rl_tw", -20.0), other = flat ("rr_tw", -30.0);
    shapeOnly.levelDb.reset();
    other.levelDb.reset();
    add (c, shapeOnly);
    add (c, other);
    const auto items = run ("lr_level", c);
    ASSERT_EQ (items.size(), 1u);
    expectItem (items[0], "lr_level", 4, "프론트 좌측 트위터가 +1.5 dB 더 커요",
                { { "프론트 좌측 트위터 \u221220.0 dB", false }, { "프론트 우측 트위터 \u221221.5 dB", false } }, "좌우 레벨 열기",
                "lr_level", "200 Hz~4 kHz 평균 음량 차이예요. 1 dB만 달라도 음상이 큰 쪽으로 움직여요. 큰 쪽 채널의 게인을 차이만큼 낮추세요.");
}

// Run widths at the limits, from curves whose runs the numpy reference
// measures: a narrow dip may span 16 points (0.33 octave) but not 17; a
// broad peak needs 16 points, 15 are too few.
TEST (AssistShapeRules, WidthLimits)
{
    struct Case
    {
        const char* rule;
        const char* id;
        std::function<double (double)> curve;
        size_t items;
        const char* widthLine;
    };
    auto notch = [] (double width) { return [width] (double hz) { return -20.0 - 20.0 * bump (hz, 600.0, width); }; };
    auto rise = [] (double width) { return [width] (double hz) { return -20.0 + 8.0 * bump (hz, 1000.0, width); }; };
    const Case cases[] = {
        { "narrow_dip", "fl_wf", notch (0.167), 1, "596 Hz \u221212.5 dB · 폭 0.33 oct" },
        { "narrow_dip", "fl_wf", notch (0.18), 0, nullptr },
        { "broad_peak", "door", rise (0.071), 0, nullptr },
        { "broad_peak", "door", rise (0.085), 1, "폭 0.33 oct" },
    };
    for (const auto& k : cases)
    {
        auto c = flatTarget();
        add (c, measured (k.id, k.curve));
        const auto items = run (k.rule, c);
        ASSERT_EQ (items.size(), k.items) << k.rule;
        if (k.items == 1)
        {
            EXPECT_EQ (items[0].evidence.back().text, u8 (k.widthLine));
        }
    }

    auto c = flatTarget();
    add (c, measured ("door", rise (0.085)));
    EXPECT_TRUE (run ("broad_peak", c)[0].detail.endsWith (", Q 4.0"));
}
