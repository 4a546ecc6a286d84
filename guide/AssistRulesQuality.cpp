#include "guide/AssistRules.h"

#include <algorithm>

// Can the sweep results be trusted: input overload, polarity verdicts and
// signal-to-noise ratios; praise for a clean set; the channel that arrives
// last, from which the delays to enter are counted; and arrivals that wait
// for a loopback calibration. Only switched-on channels are read.

namespace Assist::Rules
{
void overload (const Context& context, Items& out)
{
    std::vector<Evidence> evidence;
    for (const auto* m : channelsTakingPart (context))
        if (m->clipped) // measured or not
            evidence.push_back ({ nameOf (*m) + utf8 (" · 입력 과부하"), true });

    if (evidence.empty())
        return;

    out.push_back (makeItem ("overload", 9, utf8 ("마이크 입력이 찌그러진 측정이 있어요"),
                             utf8 ("과부하된 측정의 지연·응답·왜율은 믿을 수 없어요. 마이크 게인이나 출력 볼륨을 낮추고 그 채널을 다시 재 주세요."),
                             std::move (evidence), "다시 측정", "sweep"));
}

void polarityInverted (const Context& context, Items& out)
{
    const auto delays = delaysOf (context);
    for (const auto& [channel, toAdd] : delays)
    {
        const auto& m = *channel;
        if (! m.polarityCertain || m.polarityPositive)
            continue;

        // An arrival that came out too early to be measured is shown as the
        // time-alignment page and the reports show it.
        const auto name = nameOf (m);
        std::vector<Evidence> evidence { { name + utf8 (" · 첫 피크 −"), true },
                                         { utf8 ("도달 ") + (showsArrival (m.delayMs, toAdd) ? formatMs (m.delayMs) : juce::String ("--")), false } };
        out.push_back (makeItem ("polarity_inverted", 8, name + utf8 (" 극성이 반대예요"),
                                 utf8 ("임펄스 첫 봉우리가 아래로 향합니다. 이대로 지연값만 넣으면 짝을 이루는 유닛과 크로스오버 부근에서 서로 상쇄돼 소리가 비어요. "
                                       "스피커 선의 +/−를 바꾸거나 DSP에서 극성을 반전한 뒤 다시 재 보세요."),
                                 std::move (evidence), "극성 바꾸고 다시 측정", "sweep"));
    }
}

namespace
{
Evidence snrLine (const ChannelMeasurement& m)
{
    return { nameOf (m) + " SNR " + formatNumber (m.snrDb, 1) + " dB", true };
}
} // namespace

void polarityUncertain (const Context& context, Items& out)
{
    std::vector<Evidence> evidence;
    for (const auto* m : channelsTakingPart (context))
        if (isMeasured (context, *m) && ! m->polarityCertain)
            evidence.push_back (snrLine (*m));

    if (evidence.empty())
        return;

    out.push_back (makeItem ("polarity_uncertain", 4, utf8 ("극성을 판단할 수 없는 채널이 있어요"),
                             utf8 ("신호가 소음에 비해 작아서 첫 봉우리 방향이 분명하지 않아요. 출력을 조금 올려 다시 재 주세요."),
                             std::move (evidence), "다시 측정", "sweep"));
}

void lowSnr (const Context& context, Items& out)
{
    // A channel with an uncertain polarity is polarity_uncertain's alone.
    std::vector<Evidence> evidence;
    for (const auto* m : channelsTakingPart (context))
        if (isMeasured (context, *m) && m->polarityCertain && m->snrDb > 0.0f && m->snrDb < 15.0f)
            evidence.push_back (snrLine (*m));

    if (evidence.empty())
        return;

    out.push_back (makeItem ("low_snr", 4, utf8 ("신호 대 소음이 낮은 측정이 있어요"),
                             utf8 ("15 dB보다 낮으면 지연과 응답 값이 흔들릴 수 있어요. 출력 레벨을 올리거나 소음을 줄이고 다시 재 보세요."),
                             std::move (evidence), "기준 레벨 열기", "reflevel"));
}

void qualityOk (const Context& context, Items& out)
{
    // An arrival that waits for a loopback calibration is no delay to trust.
    if (! awaitingLoopback (context).empty())
        return;

    int count = 0;
    float lo = 1.0e9f, hi = -1.0e9f;

    for (const auto* channel : channelsTakingPart (context))
    {
        const auto& m = *channel;
        // An overload anywhere, or a doubtful polarity on a measured channel,
        // rules out the praise before a missing ratio can skip the channel:
        // "no overload" must never stand beside an overload finding.
        if (m.clipped)
            return;
        if (! isMeasured (context, m))
            continue;
        if (! m.polarityCertain)
            return;
        if (! (m.snrDb > 0.0f))
            continue;
        if (m.snrDb < 25.0f)
            return;

        ++count;
        lo = std::min (lo, m.snrDb);
        hi = std::max (hi, m.snrDb);
    }

    if (count == 0)
        return;

    std::vector<Evidence> evidence { { "SNR " + formatNumber (lo, 0) + "~" + formatNumber (hi, 0) + " dB", false },
                                     { juce::String (count) + utf8 ("채널"), false } };
    out.push_back (makeItem ("quality_ok", 0, utf8 ("측정 품질은 좋아요"),
                             utf8 ("모든 채널의 신호가 소음보다 충분히 크고 과부하도 없어서, 이 측정값은 믿어도 됩니다."),
                             std::move (evidence), "", ""));
}

void referenceChannel (const Context& context, Items& out)
{
    std::vector<const ChannelMeasurement*> timed;
    const auto timedSet = timedChannels (context);
    for (const auto* m : channelsTakingPart (context))
        if (timedSet.count (m) > 0)
            timed.push_back (m);

    if (timed.size() < 2)
        return;

    const ChannelMeasurement* reference = timed.front();
    for (const auto* m : timed)
        if (m->delayMs > reference->delayMs)
            reference = m;

    // Those that need the most added delay first.
    std::stable_sort (timed.begin(), timed.end(),
                      [] (const ChannelMeasurement* a, const ChannelMeasurement* b) { return a->delayMs < b->delayMs; });

    const auto referenceName = nameOf (*reference);
    std::vector<Evidence> evidence { { utf8 ("기준 ") + referenceName + " " + formatMs (reference->delayMs), false } };
    for (const auto* m : timed)
    {
        if (evidence.size() >= 4)
            break;
        if (m == reference)
            continue;
        const float added = reference->delayMs - m->delayMs;
        evidence.push_back ({ nameOf (*m) + " +" + formatNumber (added, 2) + " ms", false });
    }

    out.push_back (makeItem ("reference_channel", 3, referenceName + utf8 ("가 가장 늦게 도착해서 기준이 돼요"),
                             utf8 ("기준 채널은 0 ms로 두고, 나머지 채널에 기준과의 차이만큼 지연을 넣으세요. 가장 많이 늦춰야 하는 채널부터 보여 드려요."),
                             std::move (evidence), "DSP 입력값 보기", "sweep"));
}

void loopbackNeeded (const Context& context, Items& out)
{
    // The time-alignment page, the reports and the AUTO step say the same of
    // these channels: their delays wait for the calibration.
    // Their arrivals came out before the sound could have arrived: no page
    // writes them as arrivals (showsArrival), and the assistant, which writes
    // no "--", names what they wait for as the time-alignment cards do.
    std::vector<Evidence> evidence;
    for (const auto& [m, toAdd] : delaysOf (context))
        if (toAdd.kind == DelayToAdd::Kind::needsLoopback)
            evidence.push_back ({ nameOf (*m) + utf8 (" · ")
                                      + (showsArrival (m->delayMs, toAdd) ? formatMs (m->delayMs) : utf8 ("보정 필요")),
                                  true });

    if (evidence.empty())
        return;

    out.push_back (makeItem ("loopback_needed", 5, utf8 ("루프백 보정이 필요해요"),
                             utf8 ("소리를 보내기 전에 도착한 것으로 나왔어요. 인터페이스 자체의 지연을 실제보다 크게 빼서 생기는 일이라, "
                                   "이대로는 지연값을 계산할 수 없어요. 타임 얼라인먼트에서 출력을 입력에 바로 연결하고 '루프백 보정'을 누르세요."),
                             std::move (evidence), "타임 얼라인먼트 보기", "sweep"));
}
} // namespace Assist::Rules
