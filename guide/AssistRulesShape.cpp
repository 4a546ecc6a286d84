#include "guide/AssistRules.h"
#include "guide/AssistSpectral.h"

#include <algorithm>
#include <cmath>

// The shape of each channel's measured magnitude: narrow dips EQ must not
// fill, broad peaks a single cut fixes, broad shortfalls that may be lifted
// only a little, and the louder side of a left/right pair.

namespace Assist::Rules
{
namespace
{
constexpr double gridLo = 30.0;
constexpr double gridHi = 16000.0;
constexpr size_t minGridPoints = 64;

// The first region with the largest sign · devDb among those that pass.
template <typename Accept>
const Region* extremeRegion (const std::vector<Region>& regions, int sign, Accept accept)
{
    const Region* best = nullptr;
    for (const auto& r : regions)
        if (accept (r) && (best == nullptr || sign * r.devDb > sign * best->devDb))
            best = &r;
    return best;
}

/*  The walk the curve rules share: every switched-on session channel in
    order with a grid of at least 64 points, until `limit` items are made.
    regionsOf gives the channel's runs (none to skip it), accept picks the
    candidates, and make appends the item for the extreme one. */
template <typename RegionsOf, typename Accept, typename Make>
void walkChannels (const Context& context, size_t limit, int sign, RegionsOf regionsOf, Accept accept, Make make)
{
    size_t made = 0;
    for (const auto* channel : channelsTakingPart (context))
    {
        if (made >= limit)
            break;

        const auto& m = *channel;
        const auto grid = octaveGrid (magnitudeOf (context, m), m.sampleRate, gridLo, gridHi);
        if (grid.freqs.size() < minGridPoints)
            continue;

        const auto regions = regionsOf (m, grid);
        if (const auto* region = extremeRegion (regions, sign, accept))
        {
            make (m, *region);
            ++made;
        }
    }
}

// Runs of the channel's deviation from its expected response (target and
// band) beyond 3 dB with the given sign; none without a usable deviation.
auto targetRegions (const Context& context, int sign)
{
    return [&context, sign] (const ChannelMeasurement& m, const Grid& grid) {
        const auto deviation = targetDeviation (context, m, grid);
        if (! deviation)
            return std::vector<Region> {};
        return findRegions (grid, deviation->devDb, deviation->lo, deviation->hi, 3.0, sign);
    };
}

juce::String widthLine (const Region& r)
{
    return utf8 ("폭 ") + formatAbsolute (r.widthOct, 2) + " oct";
}
} // namespace

void narrowDip (const Context& context, Items& out)
{
    // Against the channel's own half-octave average; the target plays no
    // part. Searched between 80 Hz and 5 kHz inside the channel's band.
    auto regionsOf = [&context] (const ChannelMeasurement& m, const Grid& grid) {
        const auto smoothed = smoothOctave (grid.levels, 0.5);
        std::vector<double> dev (grid.levels.size());
        for (size_t i = 0; i < dev.size(); ++i)
            dev[i] = grid.levels[i] - smoothed[i];

        const auto [lo, hi] = usableBand (channelBand (context, m));
        return findRegions (grid, dev, std::max (80.0, lo), std::min (5000.0, hi), 3.0, -1);
    };

    walkChannels (context, 3, -1, regionsOf,
                  [] (const Region& r) { return r.devDb < -5.0 && r.widthOct <= 0.34; },
                  [&out] (const ChannelMeasurement& m, const Region& dip) {
                      const auto where = formatFrequency (dip.hz);
                      std::vector<Evidence> evidence { { where + " " + formatSignedDb (dip.devDb, 1) + utf8 (" · 폭 ")
                                                             + formatAbsolute (dip.widthOct, 2) + " oct",
                                                         true } };
                      out.push_back (makeItem ("narrow_dip", 5, nameOf (m) + " " + where + utf8 (" 딥은 EQ로 채우지 마세요"),
                                               utf8 ("폭이 좁고 깊게 꺼진 곳은 반사나 위상으로 생긴 상쇄예요. EQ로 올려도 그 자리는 안 채워지고 앰프 출력과 왜율만 늘어요. "
                                                     "유닛 위치·극성·도착 시간을 먼저 확인하세요."),
                                               std::move (evidence), "크로스오버 정렬 열기", "xoveralign"));
                  });
}

void broadPeak (const Context& context, Items& out)
{
    if (context.targetFreqs.size() < 2)
        return;

    walkChannels (context, 3, +1, targetRegions (context, +1), [] (const Region& r) { return r.widthOct >= 0.33; },
                  [&out] (const ChannelMeasurement& m, const Region& peak) {
                      // The height to the nearest half decibel, the cut at most 6 dB.
                      const double height = std::round (2.0 * peak.devDb) / 2.0;
                      const double cut = -std::min (6.0, height);
                      const double q = qFromOctaves (peak.widthOct);

                      const auto where = formatFrequency (peak.hz);
                      std::vector<Evidence> evidence { { where + " " + formatSignedDb (peak.devDb, 1) + utf8 (" · 목표 대비"), false },
                                                       { widthLine (peak), false } };
                      out.push_back (makeItem ("broad_peak", 4, nameOf (m) + " " + where + utf8 (" 봉우리는 EQ로 줄이기 좋아요"),
                                               utf8 ("넓고 완만하게 솟은 곳이라 한 밴드로 깔끔하게 줄어요. 줄이는 쪽(컷)이라 앰프 여유도 늘어납니다. 제안: ")
                                                   + where + " " + formatSignedDb (cut, 1) + ", Q " + formatAbsolute (q, 1),
                                               std::move (evidence), "EQ 추천 열기", "eq_recommend"));
                  });
}

void broadDip (const Context& context, Items& out)
{
    if (context.targetFreqs.size() < 2)
        return;

    walkChannels (context, 2, -1, targetRegions (context, -1), [] (const Region& r) { return r.widthOct >= 0.5; },
                  [&out] (const ChannelMeasurement& m, const Region& dip) {
                      // A chosen dip is deeper than 3 dB, so the limit reads +3 dB.
                      const double boostLimit = std::min (-dip.devDb, 3.0);

                      const auto where = formatFrequency (dip.hz);
                      std::vector<Evidence> evidence { { where + " " + formatSignedDb (dip.devDb, 1) + utf8 (" · 목표 대비"), true },
                                                       { widthLine (dip), false } };
                      out.push_back (makeItem ("broad_dip", 3, nameOf (m) + " " + where + utf8 (" 대역이 목표보다 낮아요"),
                                               utf8 ("넓게 낮은 곳이라 EQ로 올릴 수는 있지만, 부스트는 ") + formatSignedDb (boostLimit, 0)
                                                   + utf8 ("까지만 하세요. 그 이상 모자라면 EQ보다 그 유닛의 레벨이나 위치를 다시 보는 게 맞아요."),
                                               std::move (evidence), "EQ 추천 열기", "eq_recommend"));
                  });
}

void lrLevel (const Context& context, Items& out)
{
    for (const auto& [left, right] : leftRightPairs (context))
    {
        // Full-range pairs only, as the AUTO left/right step compares (the
        // pairs hold switched-on channels only).
        if (! inLeftRightLevels (left->id, true) || ! inLeftRightLevels (right->id, true))
            continue;

        float leftLevel = 0.0f, rightLevel = 0.0f;
        if (! bandLevelOf (context, *left, leftLevel) || ! bandLevelOf (context, *right, rightLevel))
            continue;

        const float d = leftLevel - rightLevel; // single precision: −20.0 − −21.5 is exactly 1.5
        if (! std::isfinite (d) || std::abs (d) < 1.5f)
            continue;

        const auto* louder = d > 0.0f ? left : right;
        std::vector<Evidence> evidence { { nameOf (*left) + " " + formatNumber (leftLevel, 1) + " dB", false },
                                         { nameOf (*right) + " " + formatNumber (rightLevel, 1) + " dB", false } };
        out.push_back (makeItem ("lr_level", 4, nameOf (*louder) + utf8 ("가 ") + formatSignedDb (std::abs (d), 1) + utf8 (" 더 커요"),
                                 utf8 ("200 Hz~4 kHz 평균 음량 차이예요. 1 dB만 달라도 음상이 큰 쪽으로 움직여요. 큰 쪽 채널의 게인을 차이만큼 낮추세요."),
                                 std::move (evidence), "좌우 레벨 열기", "lr_level"));
    }
}
} // namespace Assist::Rules
