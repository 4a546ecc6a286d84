/*
 * Turns the measured delays and polarities of a context into advice items appended to out. The
 * three delay rules look channels up in the set returned by timedChannels before reading delayMs,
 * while the polarity rule asks isMeasured and polarityCertain instead. Evidence strings are built
 * first and moved into makeItem, which yields the finished item. The rules share no state and do
 * not read out, so their order of calls decides just the order of the items. Where nothing
 * qualifies, out stays as it was.
 */
#include "guide/AssistRules.h"

#include <cmath>

// Arrival times and polarities: one side reaching the listener first, a late
// subwoofer, an arrival far off the rest, and two units of one side meeting
// at a crossover with opposite polarity. Only switched-on channels are read.

namespace Assist::Rules
{
// Judges the left/right pairs one by one, so several pairs can each add an item.
void lrArrival (const Context& context, Items& out)
{
    // Membership goes by pointer: the pairs have to point at the same measurement objects as this
    // set.
    const auto timed = timedChannels (context);
    for (const auto& [left, right] : leftRightPairs (context))
    {
        if (timed.count (left) == 0 || timed.count (right) == 0)
            continue;

        // Subtracted in single precision: 1.10 − 1.00 is 0.100000024 and
        // counts, 2.30 − 2.20 is 0.099999905 and does not.
        const double d = (double) (right->delayMs - left->delayMs);
        // A NaN compares false with 0.1 and would slip past the second test, hence the finite
        // check before it.
        if (! std::isfinite (d) || std::abs (d) < 0.1)
            continue;

        // A positive d means the right side has the larger delay, so the left is heard first: left
        // 1.0 and right 1.5 give 0.5 and name the left.
        const auto* earlier = d > 0.0 ? left : right;
        std::vector<Evidence> evidence { { nameOf (*left) + " " + formatMs (left->delayMs), false },
                                         { nameOf (*right) + " " + formatMs (right->delayMs), false } };
        out.push_back (makeItem ("lr_arrival", 5,
                                 nameOf (*earlier) + utf8 (" 소리가 ") + formatMs (std::abs (d)) + utf8 (" 먼저 도착해요"),
                                 utf8 ("먼저 도착하는 쪽으로 소리가 쏠려 들려요. 운전석이 그쪽 스피커에 더 가깝기 때문이고, 그 쪽 채널에 차이만큼 지연을 넣으면 가운데로 모입니다."),
                                 std::move (evidence), "타임 얼라인먼트 보기", "sweep"));
    }
}

// Compares the latest subwoofer with the earliest other channel and adds at most one item. Subs at
// 9.0 and 11.5 with other channels at 3.0 and 4.2 give 11.5 − 3.0 = 8.5 ms.
void subLate (const Context& context, Items& out)
{
    const ChannelMeasurement* sub = nullptr;
    // Start value far above a real delay; if it survives the loop, no channel other than a sub was
    // timed, which the test against 1.0e8 detects.
    double earliest = 1.0e9;

    const auto timed = timedChannels (context);
    for (const auto* m : channelsTakingPart (context))
    {
        if (timed.count (m) == 0)
            continue;
        if (isSubChannel (m->id))
        {
            // The strict comparison keeps the first of several subs with equal delay.
            if (sub == nullptr || m->delayMs > sub->delayMs)
                sub = m;
        }
        else
        {
            earliest = std::min (earliest, (double) m->delayMs);
        }
    }

    if (sub == nullptr || earliest > 1.0e8)
        return;

    const double diff = (double) sub->delayMs - earliest;
    // A sub that arrives earlier gives a negative diff and ends here too; exactly 2.0 ms still
    // counts.
    if (! std::isfinite (diff) || diff < 2.0)
        return;

    const auto name = nameOf (*sub);
    std::vector<Evidence> evidence { { name + " " + formatMs (sub->delayMs), false },
                                     { utf8 ("가장 빠른 앞 채널 ") + formatMs (earliest), false } };
    out.push_back (makeItem ("sub_late", 3, name + utf8 ("가 앞 스피커보다 ") + formatMs (diff) + utf8 (" 늦게 도착해요"),
                             utf8 ("거리에 저음 필터의 지연까지 더해져 생기는 정상적인 차이예요. 서브를 당길 수는 없으니, 앞쪽 채널을 늦춰서 맞추세요. "
                                   "맞추지 않으면 저음이 뒤에서 따로 들려요."),
                             std::move (evidence), "크로스오버 정렬 열기", "xoveralign"));
}

// Takes the spread between the earliest and latest timed channel and blames the latest. Subs are
// not set apart, so one 12 ms or more behind the earliest front channel can bring this item as
// well as the one from subLate.
void delayOutlier (const Context& context, Items& out)
{
    // Opposite extremes, so that the first timed channel replaces both.
    float earliest = 1.0e9f, latest = -1.0e9f;
    const ChannelMeasurement* late = nullptr;

    const auto timed = timedChannels (context);
    for (const auto* m : channelsTakingPart (context))
    {
        if (timed.count (m) == 0)
            continue;
        earliest = std::min (earliest, m->delayMs);
        if (m->delayMs > latest)
        {
            latest = m->delayMs;
            late = m;
        }
    }

    // Stays null when no channel was timed; nameOf below dereferences it.
    if (late == nullptr)
        return;

    const float spread = latest - earliest;
    // Written as a negated >= so that a NaN spread is rejected as well. Delays of 2.0, 3.5 and
    // 15.0 give 13.0 and pass; a single channel gives 0 and does not.
    if (! (spread >= 12.0f))
        return;

    std::vector<Evidence> evidence { { utf8 ("최대 차이 ") + formatMs (spread), true } };
    out.push_back (makeItem ("delay_outlier", 5, nameOf (*late) + utf8 (" 도달 시간이 비정상적으로 늦어요"),
                             utf8 ("차 안에서 스피커 사이 거리 차이는 보통 몇 ms 안쪽이에요. 반사음을 잡았거나 다른 채널 소리가 났을 수 있으니 "
                                   "출력 채널을 확인하고 다시 재 주세요."),
                             std::move (evidence), "다시 측정", "sweep"));
}

// Tests ordered pairs: a supplies the low-pass and b the high-pass. The inner loop therefore
// starts at 0 and not at i + 1, or a pair listed with its higher unit first would be missed.
void xoverPolarity (const Context& context, Items& out)
{
    const auto channels = channelsTakingPart (context);

    // The evidence flag is set for the unit with reversed polarity.
    auto polarityLine = [] (const ChannelMeasurement& m) {
        return Evidence { nameOf (m) + (m.polarityPositive ? utf8 (" 정상") : utf8 (" 반대")), ! m.polarityPositive };
    };

    for (size_t i = 0; i < channels.size(); ++i)
    {
        const auto& a = *channels[i];
        if (! isMeasured (context, a) || ! a.polarityCertain)
            continue;
        // The side comes from the channel definition, so a channel without one cannot be paired
        // and is passed over.
        const auto* defA = findChannelDef (a.id);
        if (defA == nullptr)
            continue;

        for (size_t j = 0; j < channels.size(); ++j)
        {
            const auto& b = *channels[j];
            if (j == i || ! isMeasured (context, b) || ! b.polarityCertain || a.polarityPositive == b.polarityPositive)
                continue;
            const auto* defB = findChannelDef (b.id);
            if (defB == nullptr || defB->side != defA->side)
                continue;

            // A's low-pass must meet B's high-pass. The ratio is formed in
            // single precision and compared in double: 1430 / 1000 qualifies,
            // 1400 / 2000 does not.
            const float lp = channelBand (context, a).lpfHz;
            const float hp = channelBand (context, b).hpfHz;
            // Rejects zero, negative and NaN corners before the division below.
            if (! (lp > 0.0f) || ! (hp > 0.0f))
                continue;
            const double ratio = (double) (lp / hp);
            if (! (ratio >= 0.7 && ratio <= 1.43))
                continue;

            // The geometric mean lies midway between the corners in log frequency: a low-pass at
            // 2500 and a high-pass at 2000 give about 2236 Hz.
            const double fc = std::sqrt ((double) hp * (double) lp);
            if (! std::isfinite (fc))
                continue;

            std::vector<Evidence> evidence { polarityLine (a), polarityLine (b),
                                             { utf8 ("크로스오버 ") + formatFrequency (fc), false } };
            out.push_back (makeItem ("xover_polarity", 7,
                                     nameOf (a) + utf8 ("와 ") + nameOf (b) + utf8 ("가 ") + formatFrequency (fc) + utf8 (" 부근에서 상쇄돼요"),
                                     utf8 ("두 유닛이 만나는 크로스오버 대역에서 극성이 서로 반대예요. 이 대역이 움푹 꺼지는데, EQ로는 채워지지 않아요. "
                                           "한쪽 극성을 바꾼 뒤 크로스오버 정렬에서 합산을 확인하세요."),
                                     std::move (evidence), "크로스오버 정렬 열기", "xoveralign"));
        }
    }
}
} // namespace Assist::Rules
