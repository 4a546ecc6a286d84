/*
 * Turns the settings and measurements gathered in a Context into a verdict on one guided step.
 * judge() picks the check by the step's kind, and that check fills in the state, a summary
 * sentence and detail lines with values to enter in the DSP. The checks only read the Context and
 * keep nothing between calls, so they can run in any order and be repeated after a new
 * measurement. Time alignment first sorts the channels with timingOf(), level match and left/right
 * share stepLevels(), and the per-unit check collects scores that channelTargetVerdict() ranks.
 * Within a check the order of the branches matters, since the first one that applies decides.
 */
#include "guide/AutoJudge.h"

#include "core/ChannelCatalogue.h"
#include "core/ChannelTarget.h"
#include "core/Utf8.h"
#include "guide/ChannelDisplayName.h"
#include "widgets/NumberText.h"

#include <algorithm>
#include <cmath>

namespace AutoFlow
{
namespace
{
/** x with exactly d decimals, as the pages write it ("." point, ASCII "-"). */
juce::String num (double x, int d)
{
    return NumberText::fixed (x, d);
}

/** x rounded to the nearest integer, halves away from zero, kept within int. */
int rounded (double x)
{
    // A NaN would pass through clamp unchanged, and casting it to int is undefined, so it is
    // caught first. The limits of 2.0e9 lie just inside the range of a 32-bit int.
    if (! std::isfinite (x))
        return 0;
    return (int) std::round (std::clamp (x, -2.0e9, 2.0e9));
}

juce::String nameOf (const ChannelMeasurement& m)
{
    return channelDisplayName (m.id, m.name);
}

//==============================================================================
// Set-up checks.

Verdict judgeDevice (const Context& c)
{
    // A closed device is tested before the input count, so the user is told the first thing to put
    // right. With both present the summary states the facts, for example 48000 Hz as 48.0 kHz.
    Verdict v;
    if (! c.deviceOpen)
    {
        v.state = Verdict::needsAction;
        v.summary = utf8 ("오디오 장치가 열려 있지 않습니다.");
        v.details.add (utf8 ("준비 › 장치·마이크에서 드라이버와 장치를 선택하세요."));
    }
    else if (c.inputChannels < 1)
    {
        v.state = Verdict::needsAction;
        v.summary = utf8 ("입력 채널이 없습니다 — 마이크를 받을 수 없습니다.");
        v.details.add (utf8 ("입력이 있는 장치를 고르고, 마이크가 꽂힌 채널을 활성화하세요."));
    }
    else
    {
        v.state = Verdict::ok;
        v.summary = c.deviceName + utf8 ("  ·  ") + num (c.sampleRate / 1000.0, 1) + utf8 (" kHz  ·  ")
                  + utf8 ("입력 ") + juce::String (c.inputChannels) + "ch";
    }
    return v;
}

// The tests run from no reading, through a reading without absolute meaning, to the two limits.
// Both limits are exclusive: 60.0 still only warns and 50.0 is ok, while 55.3 warns.
Verdict judgeNoise (const Context& c)
{
    Verdict v;
    const float n = c.noiseDb;

    // A reading that is no finite number is no reading at all.
    if (! std::isfinite (n) || n <= 0.0f)
    {
        // The state stays not judged, but the summary is filled in, so the guide still shows the
        // hint on how to get a reading.
        v.state = Verdict::notJudged;
        v.summary = utf8 ("검증 › 응답 분석(종합)에서 몇 초 재면(멈춰 있으면 '시작') 여기서 판정합니다.");
    }
    else if (! c.micCalibrated)
    {
        // 50 and 60 are absolute levels, so they mean nothing without a microphone calibration.
        // This branch has to come before them; it warns however loud the reading is and leaves the
        // decision to the user.
        v.state = Verdict::warning;
        v.summary = utf8 ("마이크 보정이 없어 절대 SPL로는 판정할 수 없습니다 (읽은 값 ") + num (n, 1) + utf8 (" dB).");
        v.details.add (utf8 ("귀로 판단하세요. 대화 소리가 편하게 들리는 정도면 측정 가능합니다."));
    }
    else if (n > 60.0f)
    {
        v.state = Verdict::needsAction;
        v.summary = utf8 ("배경 소음 ") + num (n, 1) + noiseUnit (c) + utf8 (" — 이 상태로는 측정값을 믿을 수 없습니다.");
        v.details.add (utf8 ("엔진·공조를 껐는지, 문이 모두 닫혔는지 확인하세요."));
        v.details.add (utf8 ("주변이 시끄러우면 조용한 곳으로 차를 옮기세요."));
    }
    else if (n > 50.0f)
    {
        v.state = Verdict::warning;
        v.summary = utf8 ("배경 소음 ") + num (n, 1) + noiseUnit (c) + utf8 (" — 측정은 되지만 저역과 왜율 값이 흔들릴 수 있습니다.");
        v.details.add (utf8 ("가능하면 더 조용한 곳에서 다시 하세요."));
    }
    else
    {
        v.state = Verdict::ok;
        v.summary = utf8 ("배경 소음 ") + num (n, 1) + noiseUnit (c) + utf8 (" — 측정하기 좋은 조건입니다.");
    }
    return v;
}

// Judges only the microphone calibration; the output reference is shown in the ok summary but not
// tested here. A missing calibration is a warning, not a stop, because the later relative
// comparisons work without it.
Verdict judgeReferenceLevel (const Context& c)
{
    Verdict v;
    const float o = c.micCalOffset;

    if (! c.micCalibrated)
    {
        v.state = Verdict::warning;
        v.summary = utf8 ("마이크 보정이 없습니다 — 절대 SPL은 믿을 수 없습니다.");
        v.details.add (utf8 ("캘리브레이터가 있으면 기준 레벨에서 '마이크 보정'을 하세요."));
        v.details.add (utf8 ("없다면 이대로 진행해도 됩니다. 레벨 매칭·타임 얼라인·EQ는 상대값만으로 정확합니다."));
    }
    else if (! (o >= 60.0f && o <= 130.0f)) // also an offset that is no finite number
    {
        // The limits 60 and 130 pass themselves. They are wider than the 70 to 110 dB the text
        // calls usual, so an offset of 65 dB is accepted without comment.
        v.state = Verdict::warning;
        v.summary = utf8 ("마이크 보정값 ") + num (o, 1) + utf8 (" dB는 일반적인 측정 마이크의 범위를 벗어납니다.");
        v.details.add (utf8 ("보통 70~110 dB 사이입니다. 캘리브레이터 레벨(94 dB)과 입력 게인을 확인하고 다시 보정하세요."));
    }
    else
    {
        v.state = Verdict::ok;
        v.summary = utf8 ("출력 기준 ") + num (c.outputRefDBFS, 1) + utf8 (" dBFS · 마이크 보정 ") + num (o, 1) + " dB"
                  + utf8 (c.micCurveLoaded ? " · 보정 곡선 적용됨" : " · 보정 곡선 없음");
    }
    return v;
}

Verdict judgeChannels (const Context& c)
{
    Verdict v;
    // Needs at least one enabled channel, as the later crossover check has nothing to compare
    // against when the count is 0.
    if (c.enabledChannels < 1)
    {
        v.state = Verdict::needsAction;
        v.summary = utf8 ("선택된 채널이 없습니다.");
        v.details.add (utf8 ("Channels 화면에서 이 차에 달린 유닛을 켜세요."));
    }
    else
    {
        v.state = Verdict::ok;
        v.summary = juce::String (c.enabledChannels) + utf8 ("개 채널이 선택되었습니다.");
    }
    return v;
}

Verdict judgeCrossover (const Context& c)
{
    Verdict v;
    // Works on two counts only, so it can say how many channels lack a crossover but not which
    // ones: 6 enabled and 4 set gives 2. That is why the warning carries advice both for a
    // subwoofer, where it may be fine, and for a tweeter, where it is not.
    const int e = c.enabledChannels, x = c.crossoverChannels;
    if (e < 1)
    {
        v.state = Verdict::needsAction;
        v.summary = utf8 ("채널을 먼저 선택하세요.");
    }
    else if (x < e)
    {
        v.state = Verdict::warning;
        v.summary = juce::String (e - x) + utf8 ("개 채널에 크로스오버가 설정되지 않았습니다.");
        v.details.add (utf8 ("서브우퍼처럼 LPF만 쓰는 채널은 이대로도 됩니다."));
        v.details.add (utf8 ("트위터에 HPF가 없다면 반드시 지금 거세요 — 유닛이 상합니다."));
    }
    else
    {
        v.state = Verdict::ok;
        v.summary = juce::String (x) + utf8 ("개 채널에 크로스오버가 설정되었습니다.");
        v.details.add (utf8 ("같은 값을 DSP에도 넣었는지 확인하세요."));
    }
    return v;
}

// A summary of what is ready before the run. It warns at worst and does not ask for action,
// because the steps that follow fill in whatever is missing.
Verdict judgePreStart (const Context& c)
{
    // One line of the checklist with both wordings. The texts are raw UTF-8 literals and go
    // through utf8() only when one of them is shown.
    struct Item
    {
        bool ready;
        const char* readyText;
        const char* missingText;
    };

    // The last entry repeats the test for enabled channels, because with none enabled 0 >= 0 would
    // report the crossovers as set. An output reference of 0 dBFS or above counts as not set.
    const Item items[] = {
        { c.deviceOpen && c.inputChannels > 0, "오디오 장치와 마이크 입력 준비됨", "오디오 장치/마이크 입력 없음 — 다음 단계에서 고릅니다" },
        { c.micCurveLoaded, "마이크 보정 파일 적용됨", "마이크 보정 파일 없음 — UMIK 류라면 불러오세요" },
        { c.micCalibrated, "마이크 감도(SPL) 보정됨", "마이크 감도 미보정 — 상대 측정만 가능" },
        { c.outputRefDBFS < 0.0f, "출력 기준 레벨 정해짐", "출력 기준 레벨 미설정" },
        { c.enabledChannels > 0, "측정할 채널 지정됨", "켜진 채널 없음 — 채널 구성에서 켭니다" },
        { c.enabledChannels > 0 && c.crossoverChannels >= c.enabledChannels, "모든 채널에 크로스오버 설정됨", "크로스오버 없는 채널 있음 — 트위터는 반드시 먼저" },
    };

    Verdict v;
    int ready = 0;
    for (const auto& item : items)
    {
        if (item.ready)
        {
            ++ready;
            v.details.add (utf8 ("[준비됨] ") + utf8 (item.readyText));
        }
        else
        {
            v.details.add (utf8 ("[필요] ") + utf8 (item.missingText));
        }
    }

    // The 6 here, in the text below and in the choice of its ending is the number of entries in
    // items. All three have to change together with the table, or a full list would no longer read
    // as ready.
    v.state = ready == 6 ? Verdict::ok : Verdict::warning;
    v.summary = utf8 ("시작 전 점검: ") + juce::String (ready) + " / " + "6"
              + utf8 (ready == 6 ? " — 바로 측정할 수 있습니다." : " — 부족한 항목은 해당 단계에서 채웁니다.");
    return v;
}

//==============================================================================
// Measurement checks.

Verdict judgePolarity (const Context& c)
{
    // Counts each switched-on channel at most once. Certainty is tested before the sign, since the
    // sign of an uncertain result says nothing. Channels with correct polarity get no line of
    // their own; they appear only in the count of the ok summary.
    Verdict v;
    const auto channels = switchedOnChannels (c.session.channels);
    if (channels.empty())
    {
        v.state = Verdict::needsAction;
        v.summary = utf8 ("측정된 채널이 없습니다. Time Alignment에서 채널별로 스윕을 재생하세요.");
        return v;
    }

    int inverted = 0, undecided = 0;
    for (const auto* channel : channels)
    {
        const auto& m = *channel;
        if (! m.polarityCertain)
        {
            ++undecided;
            v.details.add (nameOf (m) + utf8 (" : 판정 불가 (SNR ") + num (m.snrDb, 1) + utf8 (" dB) — 출력을 올리고 다시 측정"));
        }
        else if (! m.polarityPositive)
        {
            ++inverted;
            v.details.add (nameOf (m) + utf8 (" : 역상 → DSP에서 이 채널의 극성을 반전(Invert)하세요"));
        }
    }

    // An undecided channel blocks the step as much as an inverted one: a single one of either asks
    // for action.
    if (inverted > 0 || undecided > 0)
    {
        v.state = Verdict::needsAction;
        v.summary = utf8 ("역상 ") + juce::String (inverted) + utf8 ("개, 판정 불가 ") + juce::String (undecided)
                  + utf8 ("개 — 고친 뒤 다시 측정하세요.");
    }
    else
    {
        v.state = Verdict::ok;
        v.summary = juce::String ((int) channels.size()) + utf8 ("개 채널 모두 정상 극성입니다.");
    }
    return v;
}

/** The channels with an arrival time (a finite delayMs), sorted by what the
    delays to add (delaysToAdd) give them: a value, a new sweep (an arrival
    corrected otherwise than the others'), a loopback calibration (an arrival
    too early), or nothing (switched off). */
struct Timing
{
    std::vector<const ChannelMeasurement*> timed, stale, uncalibrated, off;
    std::vector<DelayToAdd> toAdd;   // the delay to add of each of `timed`
};

// The result holds pointers into list, so list must outlive it and must not be resized meanwhile.
// A temporary must not be passed.
Timing timingOf (const std::vector<ChannelMeasurement>& list)
{
    Timing t;
    // Computed for the whole list before any channel is skipped, because the result is read by the
    // same index as list.
    const auto toAdd = delaysToAdd (list);
    for (size_t i = 0; i < list.size(); ++i)
    {
        const auto& m = list[i];
        if (! std::isfinite (m.delayMs))
            continue;
        switch (toAdd[i].kind)
        {
            // timed and toAdd grow together, so entry i of one belongs to entry i of the other.
            // judgeTimeAlignment() relies on that.
            case DelayToAdd::Kind::value:         t.timed.push_back (&m); t.toAdd.push_back (toAdd[i]); break;
            case DelayToAdd::Kind::remeasure:     t.stale.push_back (&m); break;
            case DelayToAdd::Kind::needsLoopback: t.uncalibrated.push_back (&m); break;
            case DelayToAdd::Kind::switchedOff:   t.off.push_back (&m); break;
        }
    }
    return t;
}

// Carries over only the arrival times, because arrivalSpread() takes measurements rather than
// pointers; the other fields keep their defaults.
float spreadOf (const std::vector<const ChannelMeasurement*>& list)
{
    std::vector<ChannelMeasurement> delays (list.size());
    for (size_t i = 0; i < list.size(); ++i)
        delays[i].delayMs = list[i]->delayMs;
    return arrivalSpread (delays);
}

// Lists what delay to enter for each channel, then decides in this order: too few channels, too
// little SNR, aligned, better than the baseline, and otherwise enter the values and measure again.
Verdict judgeTimeAlignment (const Context& c)
{
    Verdict v;

    // The channels the delays to add give a value are the reference and the
    // delay lines; one of them whose recording overloaded still counts for
    // the others, but its own line asks for a new sweep. One corrected
    // otherwise than the others waits for a new sweep, one that arrived too
    // early for a loopback calibration; a switched-off one is named but
    // takes no part.
    const auto timing = timingOf (c.session.channels);
    const auto& channels = timing.timed;
    const juce::String overloaded = utf8 ("재측정 필요 (입력 과부하)");
    auto asideLines = [&v, &timing]
    {
        for (const auto* m : timing.stale)
            v.details.add (nameOf (*m) + utf8 (" : 재측정 필요 (지연 보정 다름)"));
        for (const auto* m : timing.uncalibrated)
            v.details.add (nameOf (*m) + utf8 (" : 루프백 보정이 필요합니다 (지연 계산에서 제외)"));
        for (const auto* m : timing.off)
            v.details.add (nameOf (*m) + utf8 (" : 채널 꺼짐 (지연 계산에서 제외)"));
    };

    if (channels.size() < 2)
    {
        v.state = Verdict::needsAction;
        // The aside lines come first, so that an instruction inserted at position 0 afterwards
        // ends up above them.
        asideLines();
        // Two or more arrivals were measured, but those too early wait for
        // the calibration: that, not a second channel, is what is missing.
        if (! timing.uncalibrated.empty() && channels.size() + timing.uncalibrated.size() >= 2)
        {
            v.summary = utf8 ("루프백 보정이 필요합니다 — 도달 시간이 소리를 보내기 전으로 나와 지연을 계산할 수 없습니다.");
            v.details.insert (0, utf8 ("타임 얼라인먼트에서 출력을 입력에 바로 연결하고 '루프백 보정'을 누르세요."));
        }
        else
        {
            v.summary = utf8 ("최소 두 개 채널을 측정해야 지연을 계산할 수 있습니다.");
        }
        return v;
    }

    // The reference is the channel with the latest arrival, the farthest unit, which keeps 0 ms
    // while the others are delayed to meet it. The strict comparison lets the first of several
    // equal arrivals win.
    size_t referenceIndex = 0;
    // Starts far above a real SNR. If no channel has a positive value it stays there, and the test
    // against 10 dB below does not trigger.
    float lowestSnr = 1.0e9f;
    bool anyOverloaded = false;
    for (size_t i = 0; i < channels.size(); ++i)
    {
        const auto* m = channels[i];
        if (m->delayMs > channels[referenceIndex]->delayMs)
            referenceIndex = i;
        if (m->snrDb > 0.0f) // 0 or less: no value
            lowestSnr = std::min (lowestSnr, m->snrDb);
        anyOverloaded = anyOverloaded || ! timing.toAdd[i].writable();
    }
    const ChannelMeasurement* reference = channels[referenceIndex];

    v.details.add (utf8 ("기준(가장 먼 유닛): ") + nameOf (*reference)
                   + utf8 ("  —  ") + (timing.toAdd[referenceIndex].writable() ? utf8 ("지연 0 ms 유지") : overloaded));

    float largest = 0.0f;
    for (size_t i = 0; i < channels.size(); ++i)
    {
        const auto* m = channels[i];
        if (m == reference)
            continue;
        const float d = timing.toAdd[i].ms;
        // Taken before the overload test, so an overloaded channel's delay also counts against the
        // aligned result, although its own line shows no number.
        largest = std::max (largest, std::abs (d));
        if (! timing.toAdd[i].writable())
        {
            v.details.add (nameOf (*m) + " : " + overloaded);
            continue;
        }
        v.details.add (nameOf (*m) + utf8 (" : DSP 지연 ") + num (d, 2) + utf8 (" ms 입력   (거리차 ") + NumberText::delayDistance (d) + ")");
    }
    asideLines();

    // Comes before the aligned test, since delays that happen to agree prove nothing when the
    // signal was too weak. The lines with values remain, but the instruction to measure again is
    // put on top.
    if (lowestSnr < 10.0f)
    {
        v.state = Verdict::needsAction;
        v.summary = utf8 ("SNR이 ") + num (lowestSnr, 1) + utf8 (" dB까지 떨어진 채널이 있습니다 — 이 값은 믿을 수 없습니다.");
        v.details.insert (0, utf8 ("출력을 올리거나 주변 소음을 줄이고 다시 측정하세요."));
        return v;
    }

    // Small delays are not enough: a channel waiting for a new sweep or a loopback calibration, or
    // an overloaded one, could still be out of line. Switched-off channels do not block this
    // result.
    if ((double) largest < 0.05 && timing.stale.empty() && timing.uncalibrated.empty() && ! anyOverloaded)
    {
        v.state = Verdict::ok;
        v.summary = utf8 ("모든 채널의 도달 시간이 0.05 ms 안으로 맞았습니다. 정렬 완료입니다.");
        return v;
    }

    // The baseline's spread over its own channels that compare, as the
    // channels' (a latency shared by all of them cancels in a spread).
    const auto baseline = timingOf (c.session.baseline).timed;
    const float before = spreadOf (baseline);
    const float now = spreadOf (channels);
    // The improvement must exceed 0.05 ms to count as a second pass. A spread of 1.80 before and
    // 0.30 now qualifies, since 1.75 > 0.30; 0.32 before does not, since 0.27 is less than 0.30. A
    // baseline with fewer than two comparable channels is passed over.
    if (baseline.size() >= 2 && (double) before - 0.05 > (double) now)
    {
        // On a second pass the values are what remains, so they have to be added to the delay
        // already set and not replace it. The search text must match the wording of the detail
        // lines above exactly, or they stay as they are.
        for (auto& line : v.details)
            line = line.replace (utf8 (" : DSP 지연 "), utf8 (" : 현재 DSP 지연에 +"));
        v.state = Verdict::warning;
        v.summary = utf8 ("재측정: 정렬 오차 ") + num (before, 2) + utf8 (" → ") + num (now, 2)
                  + utf8 (" ms. 남은 값만 지금 값에 더하고 한 번 더 측정하세요.");
        return v;
    }

    v.state = Verdict::warning;
    v.summary = utf8 ("아래 값을 DSP에 넣고, 넣은 뒤 다시 한 번 측정해 확인하세요.");
    return v;
}

/** A channel level the level step compares: catalogue id, display name, dB. */
struct StepLevel
{
    juce::String id, name;
    float levelDb;
};

/** The levels the level step judges. When the level-match page holds saved
    levels of two or more channels, those: they are what that step measured
    at the seat, while the only sweeps by then are the near-field ones of the
    polarity step. Otherwise the 200 Hz – 4 kHz band levels of the measured
    sweeps of the switched-on channels (the page lists only those). A row
    saved at or below −119 dB (shown "--") was saved without sound and
    counts as no level; so does one that does not stand clear of the noise
    the page learnt after it was saved. */
std::vector<StepLevel> stepLevels (const Context& c)
{
    std::vector<StepLevel> levels;
    // The finite test comes first, and rows near the noise are left out here; addRowsNearNoise()
    // names them to the user afterwards.
    for (const auto& m : c.matchedLevels)
        if (std::isfinite (m.levelDb) && m.levelDb > -119.0f && ! m.nearNoise)
            levels.push_back ({ m.id, channelDisplayName (m.id, m.name), m.levelDb });
    if (levels.size() >= 2)
        return levels;

    // The two sources are not mixed: a single usable saved level is dropped and the sweeps are
    // used alone, because levels taken under different conditions cannot be compared.
    levels.clear();
    for (const auto* m : switchedOnChannels (c.session.channels))
    {
        float level = 0.0f;
        if (bandLevelOf (c, *m, level))
            levels.push_back ({ m->id, nameOf (*m), level });
    }
    return levels;
}

/** The level step's word on the saved rows it left out because they stand
    near the noise: one line per row. */
void addRowsNearNoise (const Context& c, Verdict& v)
{
    for (const auto& m : c.matchedLevels)
        if (m.nearNoise)
            v.details.add (channelDisplayName (m.id, m.name) + " : "
                           + utf8 ("저장한 레벨이 배경 소음에 가까워 빼고 계산했습니다 — 재생 레벨을 높여 다시 재세요."));
}

// Compares the levels from stepLevels() and turns them into gains. Fewer than two levels give a
// warning and not a demand for action, as the user can match by the meter instead.
Verdict judgeLevelMatch (const Context& c)
{
    Verdict v;
    const auto levels = stepLevels (c);

    if (levels.size() < 2)
    {
        v.state = Verdict::warning;
        v.summary = utf8 ("자동 계산할 스윕 데이터가 아직 없습니다.");
        v.details.add (utf8 ("Channel Level Match 화면의 미터를 보며 직접 맞춰도 됩니다."));
        v.details.add (utf8 ("다음 단계(타임 얼라인먼트)에서 채널별 스윕을 측정하고 나면, 이 단계로 돌아왔을 때 넣을 값을 자동으로 계산해 줍니다."));
        addRowsNearNoise (c, v);
        return v;
    }

    // The quietest channel is the reference, so the suggested gains are cuts and none is a boost.
    // Levels of 82.0, 85.5 and 80.0 dB give -2.0, -5.5 and no change, with a spread of 5.5 dB.
    float lowest = levels.front().levelDb, highest = levels.front().levelDb;
    for (const auto& entry : levels)
    {
        lowest = std::min (lowest, entry.levelDb);
        highest = std::max (highest, entry.levelDb);
    }

    for (const auto& entry : levels)
    {
        const float g = lowest - entry.levelDb;
        // A difference under 0.3 dB is left alone, so several channels can be marked as the
        // reference: with a lowest level of 80.0, one at 80.2 is too.
        if (std::abs (g) < 0.3f)
            v.details.add (entry.name + " : " + utf8 ("그대로 (기준)"));
        else
            v.details.add (entry.name + " : " + utf8 ("DSP 게인 ") + num (g, 1) + " dB");
    }

    const float spread = highest - lowest;
    // Exactly 10.0 dB still passes. Beyond that the gains are listed all the same, but the summary
    // sends the user to the amplifier and the placement first.
    if (spread > 10.0f)
    {
        v.state = Verdict::warning;
        v.summary = utf8 ("채널 간 차이가 ") + num (spread, 1)
                  + utf8 (" dB입니다 — 10 dB가 넘으면 DSP 게인만으로 맞추기보다 앰프 게인이나 유닛 배치를 먼저 확인하세요.");
    }
    else
    {
        v.state = Verdict::ok;
        v.summary = utf8 ("채널 간 차이 ") + num (spread, 1) + utf8 (" dB. 아래 값을 DSP에 넣으면 맞습니다 (내리는 방향입니다).");
    }
    // A row left out is a channel still to measure.
    const auto before = v.details.size();
    // The details are compared by count before and after, so an added line turns an ok into a
    // warning. This has to stay below the spread test, which sets the state.
    addRowsNearNoise (c, v);
    if (v.details.size() > before)
        v.state = Verdict::warning;
    return v;
}

// Uses the same levels as the level step, so both steps speak of the same measurement. Each side
// is reduced to one mean, which lets the sides hold different numbers of channels.
Verdict judgeLeftRight (const Context& c)
{
    Verdict v;
    std::vector<float> left, right;
    const auto& catalogue = ChannelCatalogue::instance();
    for (const auto& entry : stepLevels (c))
    {
        if (! inLeftRightLevels (entry.id, true)) // stepLevels holds switched-on channels only
            continue;
        // An id that the catalogue does not know is skipped, and so is a channel whose side is
        // neither 0 nor 1, as it belongs to neither mean.
        if (const auto* def = catalogue.find (entry.id))
        {
            if (def->side == 0)
                left.push_back (entry.levelDb);
            else if (def->side == 1)
                right.push_back (entry.levelDb);
        }
    }

    if (left.empty() || right.empty())
    {
        // Not judged, because one side alone gives no comparison and the mean of an empty list
        // would have no meaning.
        v.state = Verdict::notJudged;
        v.summary = utf8 ("좌/우 채널이 모두 측정되면 여기서 자동으로 비교합니다.");
        return v;
    }

    // Positive means the left is louder. Means of 83.0 and 79.0 dB give 4.0, which is over 3, so
    // the advice is to lower the left by 4.0 dB. For a negative delta the sign is turned, so the
    // text names a positive amount for the right. Exactly 3.0 dB is still ok.
    const float delta = meanOf (left) - meanOf (right);
    const float a = std::abs (delta);
    if (a > 3.0f)
    {
        v.state = Verdict::warning;
        v.summary = utf8 ("좌/우 평균 레벨 차이가 ") + num (a, 1) + utf8 (" dB입니다.");
        if (delta > 0.0f)
            v.details.add (utf8 ("왼쪽이 더 큽니다 — DSP에서 왼쪽 그룹을 ") + num (delta, 1) + utf8 (" dB 내리세요."));
        else
            v.details.add (utf8 ("오른쪽이 더 큽니다 — DSP에서 오른쪽 그룹을 ") + num (-delta, 1) + utf8 (" dB 내리세요."));
        v.details.add (utf8 ("레벨을 맞춰도 남는 차이는 유닛 위치와 반사 때문입니다. 좁은 딥은 EQ로 메우지 마세요."));
    }
    else
    {
        v.state = Verdict::ok;
        v.summary = utf8 ("좌/우 평균 레벨 차이 ") + num (a, 1) + utf8 (" dB — 3 dB 안쪽입니다.");
    }
    return v;
}

Verdict judgeChannelTarget (const Context& c)
{
    // Each unit scored as the per-unit target page scores it: from its live
    // measurement on that page where there is one, else from its sweep.
    int tooQuiet = 0;
    std::vector<TargetEntry> entries;
    // A score that is not valid is dropped without being counted as too quiet. Only the first of
    // the suggested fixes is kept, for the one-line summary of the unit.
    auto add = [&entries] (const juce::String& name, const ChannelTarget::Score& score)
    {
        if (! score.valid)
            return;
        TargetEntry entry;
        entry.name = name;
        entry.score = score.score;
        if (! score.fixes.empty())
            entry.firstFix = fixText (score.fixes.front().hz, score.fixes.front().gainDb);
        entries.push_back (std::move (entry));
    };
    // A live result that was too quiet adds to the count and gets no score, so it cannot pull down
    // the ranking.
    auto addLive = [&] (const juce::String& name, const ChannelTarget::LiveResult& result)
    {
        if (result.tooQuiet)
            ++tooQuiet;
        else
            add (name, result.score);
    };

    for (const auto* channel : switchedOnChannels (c.session.channels))
    {
        const auto& m = *channel;
        if (auto live = c.liveTargetResults.find (m.id); live != c.liveTargetResults.end())
        {
            addLive (nameOf (m), live->second);
            // A live result replaces the sweep even when it was too quiet. Going on to the sweep
            // would count the unit twice.
            continue;
        }
        const auto& magnitude = magnitudeOf (c, m);
        if (magnitude.empty())
            continue;
        // An SNR of 0 or less stands for no value, as in the time alignment check, so such a sweep
        // is scored and not counted as too quiet.
        if (m.snrDb > 0.0f && m.snrDb < ChannelTarget::minSnrDb)
        {
            ++tooQuiet;
            continue;
        }

        const auto crossover = c.crossovers.find (m.id);
        // Without a stored crossover a null pointer is passed in place of one, so the lookup does
        // not insert an empty entry.
        add (nameOf (m), ChannelTarget::scoreUnit (m.id, magnitude, m.sampleRate,
                                                   crossover != c.crossovers.end() ? &crossover->second : nullptr,
                                                   c.targetFreqs, c.targetDb));
    }

    // Units measured only live.
    for (const auto& [id, result] : c.liveTargetResults)
    {
        // Searches all session channels, not just the switched-on ones, so a live result for a
        // swept channel that is switched off is not brought back in here. The init capture is
        // needed because C++17 does not let a lambda capture a structured binding directly.
        const bool swept = std::any_of (c.session.channels.begin(), c.session.channels.end(),
                                        [&id = id] (const ChannelMeasurement& m) { return m.id == id; });
        if (! swept)
            addLive (channelDisplayName (id, {}), result);
    }

    // Ends here also with no entries; the call then explains whether the measurements were too
    // quiet or are missing.
    return channelTargetVerdict (std::move (entries), tooQuiet);
}

// Judges the stored distortion result of one channel. The three measured lines are added before
// the verdict, so they appear whatever the outcome. The measuring limit comes first, then Rub &
// Buzz, then THD.
Verdict judgeDistortion (const Context& c)
{
    Verdict v;
    const auto& d = c.session.distortion;
    if (! d.valid)
    {
        v.state = Verdict::needsAction;
        v.summary = utf8 ("왜율 측정 결과가 없습니다. Distortion Sweep에서 채널별로 측정하세요.");
        return v;
    }

    v.details.add (utf8 ("측정 채널: ") + d.channelName);
    v.details.add (utf8 ("최대 THD ") + NumberText::worstPercentAt (d.worstThdPct, d.worstThdHz));
    v.details.add (utf8 ("Rub & Buzz ") + NumberText::worstPercentAt (d.worstRubPct, d.worstRubHz));

    // Within a factor of two of the measuring limit nothing is called good or bad.
    if (2.0f * d.noiseFloorPct > d.worstThdPct)
    {
        v.state = Verdict::warning;
        v.summary = utf8 ("왜율이 측정 한계(") + num (d.noiseFloorPct, 2) + utf8 ("%)에 가깝습니다 — 이 값으로는 판단할 수 없습니다.");
        v.details.add (utf8 ("출력을 올리거나 마이크를 유닛에 더 가까이 두고 다시 측정하세요."));
    }
    else if (d.worstRubPct > 3.0f)
    {
        v.state = Verdict::needsAction;
        v.summary = utf8 ("Rub & Buzz가 ") + num (d.worstRubPct, 2) + utf8 ("%입니다 — 유닛이나 트림에서 물리적인 잡음이 납니다.");
        v.details.add (utf8 ("해당 주파수를 재생하며 도어 트림·그릴·배선을 손으로 눌러 확인하세요."));
        v.details.add (utf8 ("유닛 자체 문제라면 크로스오버를 올려도 사라지지 않습니다."));
    }
    else if (d.worstThdPct > 10.0f)
    {
        v.state = Verdict::warning;
        v.summary = utf8 ("최대 THD ") + num (d.worstThdPct, 2) + utf8 ("% — 유닛이 무리하고 있습니다.");
        v.details.add (utf8 ("크로스오버 단계로 돌아가 이 채널의 크로스오버를 올리거나 슬로프를 가파르게 하고 다시 측정하세요."));
    }
    else
    {
        v.state = Verdict::ok;
        v.summary = utf8 ("왜율 정상 — 다음 채널로 넘어가세요.");
    }
    return v;
}
} // namespace

//==============================================================================
juce::String fixText (float hz, float gainDb)
{
    // Decided on the value as written: 999.7 Hz reads 1.00 kHz, not 1000 Hz.
    const double at = std::isfinite (hz) ? (double) hz : 0.0;
    const auto where = std::round (at) >= 1000.0 ? num (at / 1000.0, 2) + " kHz" : NumberText::wholeHertz (at);

    // The plus sign is added by hand, as the number brings only its own minus. 2500 Hz and -3.2 dB
    // read "2.50 kHz -3.2 dB", and 3.2 dB reads "+3.2 dB".
    return where + " " + (gainDb > 0.0f ? "+" : "") + num (gainDb, 1) + " dB";
}

// Takes the entries by value because it sorts them. The state depends on the lowest score alone;
// units that were too quiet add a line but do not change it.
Verdict channelTargetVerdict (std::vector<TargetEntry> entries, int tooQuiet)
{
    Verdict v;
    if (entries.empty())
    {
        v.state = Verdict::warning;
        v.summary = tooQuiet > 0 ? utf8 ("측정이 너무 조용해서 채점할 수 없습니다 — 출력을 올리고 다시 재세요.")
                                 : utf8 ("채점할 측정 데이터가 없습니다 — 타임 얼라인먼트에서 채널을 먼저 재세요.");
        return v;
    }

    if (tooQuiet > 0)
        v.details.add (juce::String (tooQuiet) + utf8 ("개 채널은 소음 대비 신호가 작아 채점에서 뺐습니다 — 출력을 올려 다시 재세요."));

    // Puts the unit most in need of work on top and keeps equal scores in the order they came. The
    // scores must not be NaN, which would break the ordering.
    std::stable_sort (entries.begin(), entries.end(),
                      [] (const TargetEntry& a, const TargetEntry& b) { return a.score < b.score; });

    const float lowest = entries.front().score;
    float sum = 0.0f;
    for (const auto& e : entries)
        sum += e.score;
    // The early return for an empty list above keeps this from dividing by zero and front() from
    // reading nothing.
    const float mean = sum / (float) entries.size();

    for (const auto& e : entries)
        v.details.add (e.name + " : " + juce::String (rounded (e.score)) + utf8 ("점")
                       + (e.firstFix.isEmpty() ? utf8 ("  (손댈 곳 없음)") : utf8 ("  → 먼저 ") + e.firstFix));

    // Compares the unrounded score, so 64.6 is written as 65 and still asks for action. Scores of
    // 62, 90 and 95 average 82, yet the 62 decides.
    if (lowest < 65.0f)
    {
        v.state = Verdict::needsAction;
        v.summary = utf8 ("가장 낮은 채널이 ") + juce::String (rounded (lowest)) + utf8 ("점입니다. 위 값을 DSP에 넣고 다시 측정해 주세요.");
    }
    else if (lowest < 80.0f)
    {
        v.state = Verdict::warning;
        v.summary = utf8 ("평균 ") + juce::String (rounded (mean)) + utf8 ("점, 가장 낮은 채널 ") + juce::String (rounded (lowest))
                  + utf8 ("점. 아래 값을 넣으면 더 좋아집니다.");
    }
    else
    {
        v.state = Verdict::ok;
        v.summary = utf8 ("평균 ") + juce::String (rounded (mean)) + utf8 ("점. 유닛별 음색은 맞았습니다.");
    }
    return v;
}

// The entry point for all checks. check is a plain int, so the compiler will not point out a
// missing CheckKind; a new kind needs its own case here.
Verdict judge (const Step& step, const Context& context)
{
    switch (step.check)
    {
        case none:           return {};
        case device:         return judgeDevice (context);
        case noise:          return judgeNoise (context);
        case referenceLevel: return judgeReferenceLevel (context);
        case channels:       return judgeChannels (context);
        case crossover:      return judgeCrossover (context);
        case polarity:       return judgePolarity (context);
        case timeAlignment:  return judgeTimeAlignment (context);
        case levelMatch:     return judgeLevelMatch (context);
        case leftRight:      return judgeLeftRight (context);
        case channelTarget:  return judgeChannelTarget (context);
        case distortion:     return judgeDistortion (context);
        case preStart:       return judgePreStart (context);
        // An unknown kind gives the same empty verdict as none, which the guide does not show.
        default:             return {};
    }
}
} // namespace AutoFlow
