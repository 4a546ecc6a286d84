/*
 * Checks the verdicts of the guide: it fills a Context with measurements, hands it to
 * AutoFlow::judge and compares the state, the summary and the detail lines with literal texts.
 * Small builders make one channel, one curve or one distortion result at a time, and the table
 * tests pass their rows through a shared check that starts from a fresh Context. The later tests
 * go through the channel-target scoring, the live results and the DSP sheet, where two parts of
 * the program have to agree. Changing a limit, a rounding or a word in the judged code means
 * changing the matching row here.
 */
#include <gtest/gtest.h>

#include "guide/AutoJudge.h"
#include "session/DspSheet.h"

#include <functional>
#include <limits>

// Every verdict row compares the state, the summary and every detail line
// with the exact texts the user reads.

namespace
{
using AutoFlow::Context;

// The Korean texts are UTF-8 bytes in plain char literals. A juce::String built directly from a
// const char* expects ASCII, so expected texts that hold Korean have to pass through here before
// they are compared.
juce::String u8 (const char* s) { return juce::String::fromUTF8 (s); }

// Stands for a reading that could not be taken. It compares false with every limit, so the rows
// using it prove that a check tests for it and does not let it fall into a range by accident.
const float notANumber = std::numeric_limits<float>::quiet_NaN();

// Builds a channel for the time-alignment rows. The default SNR of 30 dB lies well above the level
// at which that step rejects a measurement (9.9 dB is rejected), so a row that says nothing about
// SNR is judged on its delays alone.
ChannelMeasurement arrival (const char* id, float delayMs, float snrDb = 30.0f)
{
    ChannelMeasurement m;
    m.id = id;
    m.delayMs = delayMs;
    m.snrDb = snrDb;
    return m;
}

// Builds a channel for the polarity rows. The sign counts only when the result is certain: a
// negative but uncertain channel is reported as undecided and not also as inverted. The SNR shows
// up in the detail line of an undecided channel.
ChannelMeasurement polarity (const char* id, bool positive, bool certain, float snrDb = 30.0f)
{
    ChannelMeasurement m;
    m.id = id;
    m.polarityPositive = positive;
    m.polarityCertain = certain;
    m.snrDb = snrDb;
    return m;
}

// Takes the channel by value and returns the changed copy, so a channel can be wrapped here and
// the original still be used switched on elsewhere in the same test.
ChannelMeasurement switchedOff (ChannelMeasurement m)
{
    m.switchedOff = true;
    return m;
}

/** A flat response whose 200 Hz – 4 kHz level is levelDb. */
ChannelMeasurement level (const char* id, float levelDb, double sampleRate = 48000.0)
{
    ChannelMeasurement m;
    m.id = id;
    m.magDb.assign (8193, levelDb);
    // The level is optional, and 0 dB is a present value, not a missing one. A curve whose level
    // has been reset is left out of the level step, so this line is needed for the curve to count.
    m.levelDb = 0.0f;   // the curve is the channel's own level
    m.sampleRate = sampleRate;
    return m;
}

// Builds a finished distortion result. The valid flag separates it from a default summary, which
// the step reports as not measured. The channel name is fixed because it is repeated in the first
// detail line of the rows with a result.
Session::DistortionSummary distortion (float thd, float thdHz, float rub, float rubHz, float floorPct)
{
    Session::DistortionSummary d;
    d.valid = true;
    d.channelName = "FL Tweeter";
    d.worstThdPct = thd;
    d.worstThdHz = thdHz;
    d.worstRubPct = rub;
    d.worstRubHz = rubHz;
    d.noiseFloorPct = floorPct;
    return d;
}

// Fills the six items of the pre-start checklist. Device and input channels together make one
// item, so either of them missing costs one point. The output reference must differ from 0 dBFS,
// which counts as not set, and the crossover count must reach the count of enabled channels.
void allReady (Context& c)
{
    c.deviceOpen = true;
    c.inputChannels = 2;
    c.micCurveLoaded = true;
    c.micCalibrated = true;
    c.outputRefDBFS = -20.0f;
    c.enabledChannels = 3;
    c.crossoverChannels = 3;
}

// One case of a table: how to fill the context, which check to run and what the user must then
// read. The members are filled by position, so a new member has to go where the existing rows
// still match.
struct Row
{
    const char* what;
    // The number of the check, written into the step before judging. It selects the rule, not a
    // position in the list of steps.
    int kind;
    // Receives a default Context and changes just what the case is about. Whatever a row leaves
    // alone is tested with its default, as in the rows with an empty body.
    std::function<void (Context&)> setUp;
    // The verdict state as an integer. In these tables 0 goes with a good result, 1 with a
    // caution, 2 with something the user must act on, and 3 with nothing to judge yet.
    int state;
    const char* summary;
    std::vector<const char*> details;
};

// Runs one row. The context is created here, so nothing set by one row reaches the next and rows
// can be reordered or removed freely.
void check (const Row& row)
{
    // All rows fail at the same source lines below, so the trace is what tells which row a failure
    // belongs to.
    SCOPED_TRACE (row.what);
    Context context;
    row.setUp (context);

    // Copies the first step and replaces its check number. The other members stay those of the
    // first step, so these rows reach a rule by its number and do not depend on where its step
    // stands in the guide.
    AutoFlow::Step step = AutoFlow::steps()[0];
    step.check = row.kind;
    const auto verdict = AutoFlow::judge (step, context);

    EXPECT_EQ ((int) verdict.state, row.state);
    EXPECT_EQ (verdict.summary, u8 (row.summary));
    // Both lists are joined into one text before comparing. That checks number, order and wording
    // of the lines at once, and a failure prints the two complete lists. A row without details
    // expects an empty text.
    juce::StringArray expected;
    for (auto* line : row.details)
        expected.add (u8 (line));
    EXPECT_EQ (verdict.details.joinIntoString ("\n"), expected.joinIntoString ("\n"));
}
} // namespace

// Covers the checks made before measuring: device (1), noise (2), reference level (3), channels
// (4), crossover (5) and the pre-start checklist (12). The rows sit on both sides of each limit,
// so a changed comparison, such as less-than for less-or-equal, makes one of them fail.
TEST (AutoVerdicts, SetUpChecks)
{
    // Expected with state 3 for a noise value of 0, below 0, NaN or infinite. This test comes
    // before the limits: otherwise -12 dB would pass as a very quiet car.
    const char* noReading = "검증 › 응답 분석(종합)에서 몇 초 재면(멈춰 있으면 '시작') 여기서 판정합니다.";
    // Shown when the calibration offset lies outside 60.0 to 130.0 dB, both ends included: 59.9
    // and 130.1 are warned about, 60.0 and 130.0 are not. NaN is outside too. The range named in
    // the text is the usual one and is narrower than the accepted one.
    const char* rangeAdvice = "보통 70~110 dB 사이입니다. 캘리브레이터 레벨(94 dB)과 입력 게인을 확인하고 다시 보정하세요.";
    // Both lines appear as soon as one enabled channel lacks a crossover. With 3 enabled and 2
    // crossed the summary names 3 - 2 = 1 channel and the state is 1, because a subwoofer may
    // rightly have a low-pass alone.
    const char* xoverAdvice[] = { "서브우퍼처럼 LPF만 쓰는 채널은 이대로도 됩니다.", "트위터에 HPF가 없다면 반드시 지금 거세요 — 유닛이 상합니다." };

    // For noise, 50.0 dB is still good, 60.0 is a caution and 60.1 asks for action. Without a
    // calibrated microphone the value is no absolute SPL, so 70 dB gives just a caution and the
    // limits are not applied. Weighting 0, 1 and 2 prints dB(Z), dB(A) and dB(C); a context that
    // leaves it alone prints dB SPL. In the checklist, 0 crossed of 0 enabled channels does not
    // count as done, which is why the last row reaches 3 of 6.
    const Row rows[] = {
        // device
        { "no device", 1, [] (Context&) {}, 2, "오디오 장치가 열려 있지 않습니다.",
          { "준비 › 장치·마이크에서 드라이버와 장치를 선택하세요." } },
        { "open with 0 inputs", 1, [] (Context& c) { c.deviceOpen = true; c.deviceName = "system"; c.sampleRate = 48000.0; }, 2,
          "입력 채널이 없습니다 — 마이크를 받을 수 없습니다.", { "입력이 있는 장치를 고르고, 마이크가 꽂힌 채널을 활성화하세요." } },
        { "44100 Hz", 1, [] (Context& c) { c.deviceOpen = true; c.deviceName = "system"; c.sampleRate = 44100.0; c.inputChannels = 2; }, 0,
          "system  ·  44.1 kHz  ·  입력 2ch", {} },
        { "48000 Hz, 1 input", 1, [] (Context& c) { c.deviceOpen = true; c.deviceName = "UMC202HD"; c.sampleRate = 48000.0; c.inputChannels = 1; }, 0,
          "UMC202HD  ·  48.0 kHz  ·  입력 1ch", {} },

        // noise
        { "noise 0 uncalibrated", 2, [] (Context&) {}, 3, noReading, {} },
        { "noise below 0 calibrated", 2, [] (Context& c) { c.noiseDb = -12.0f; c.micCalibrated = true; }, 3, noReading, {} },
        { "noise NaN", 2, [] (Context& c) { c.noiseDb = notANumber; c.micCalibrated = true; }, 3, noReading, {} },
        { "noise infinite", 2, [] (Context& c) { c.noiseDb = std::numeric_limits<float>::infinity(); c.micCalibrated = true; }, 3, noReading, {} },
        { "noise 70 uncalibrated", 2, [] (Context& c) { c.noiseDb = 70.0f; }, 1,
          "마이크 보정이 없어 절대 SPL로는 판정할 수 없습니다 (읽은 값 70.0 dB).",
          { "귀로 판단하세요. 대화 소리가 편하게 들리는 정도면 측정 가능합니다." } },
        { "noise 50.0", 2, [] (Context& c) { c.noiseDb = 50.0f; c.micCalibrated = true; }, 0,
          "배경 소음 50.0 dB SPL — 측정하기 좋은 조건입니다.", {} },
        { "noise 60.0", 2, [] (Context& c) { c.noiseDb = 60.0f; c.micCalibrated = true; }, 1,
          "배경 소음 60.0 dB SPL — 측정은 되지만 저역과 왜율 값이 흔들릴 수 있습니다.", { "가능하면 더 조용한 곳에서 다시 하세요." } },
        { "noise 60.1", 2, [] (Context& c) { c.noiseDb = 60.1f; c.micCalibrated = true; }, 2,
          "배경 소음 60.1 dB SPL — 이 상태로는 측정값을 믿을 수 없습니다.",
          { "엔진·공조를 껐는지, 문이 모두 닫혔는지 확인하세요.", "주변이 시끄러우면 조용한 곳으로 차를 옮기세요." } },
        // The meter's weighting names the reading as the meter shows it.
        { "noise 45.2 A-weighted", 2, [] (Context& c) { c.noiseDb = 45.2f; c.micCalibrated = true; c.noiseWeighting = 1; }, 0,
          "배경 소음 45.2 dB(A) — 측정하기 좋은 조건입니다.", {} },
        { "noise 55.0 C-weighted", 2, [] (Context& c) { c.noiseDb = 55.0f; c.micCalibrated = true; c.noiseWeighting = 2; }, 1,
          "배경 소음 55.0 dB(C) — 측정은 되지만 저역과 왜율 값이 흔들릴 수 있습니다.", { "가능하면 더 조용한 곳에서 다시 하세요." } },
        { "noise 61.0 unweighted", 2, [] (Context& c) { c.noiseDb = 61.0f; c.micCalibrated = true; c.noiseWeighting = 0; }, 2,
          "배경 소음 61.0 dB(Z) — 이 상태로는 측정값을 믿을 수 없습니다.",
          { "엔진·공조를 껐는지, 문이 모두 닫혔는지 확인하세요.", "주변이 시끄러우면 조용한 곳으로 차를 옮기세요." } },

        // reference level
        { "uncalibrated", 3, [] (Context&) {}, 1, "마이크 보정이 없습니다 — 절대 SPL은 믿을 수 없습니다.",
          { "캘리브레이터가 있으면 기준 레벨에서 '마이크 보정'을 하세요.",
            "없다면 이대로 진행해도 됩니다. 레벨 매칭·타임 얼라인·EQ는 상대값만으로 정확합니다." } },
        { "offset 59.9", 3, [] (Context& c) { c.micCalibrated = true; c.micCalOffset = 59.9f; }, 1,
          "마이크 보정값 59.9 dB는 일반적인 측정 마이크의 범위를 벗어납니다.", { rangeAdvice } },
        { "offset 130.1", 3, [] (Context& c) { c.micCalibrated = true; c.micCalOffset = 130.1f; }, 1,
          "마이크 보정값 130.1 dB는 일반적인 측정 마이크의 범위를 벗어납니다.", { rangeAdvice } },
        { "offset NaN", 3, [] (Context& c) { c.micCalibrated = true; c.micCalOffset = notANumber; }, 1,
          "마이크 보정값 nan dB는 일반적인 측정 마이크의 범위를 벗어납니다.", { rangeAdvice } },
        { "offset 60.0", 3, [] (Context& c) { c.micCalibrated = true; c.micCalOffset = 60.0f; c.outputRefDBFS = -20.0f; }, 0,
          "출력 기준 -20.0 dBFS · 마이크 보정 60.0 dB · 보정 곡선 없음", {} },
        { "offset 130.0 with curve", 3, [] (Context& c) { c.micCalibrated = true; c.micCalOffset = 130.0f; c.outputRefDBFS = -18.5f; c.micCurveLoaded = true; }, 0,
          "출력 기준 -18.5 dBFS · 마이크 보정 130.0 dB · 보정 곡선 적용됨", {} },

        // channels
        { "no channel", 4, [] (Context&) {}, 2, "선택된 채널이 없습니다.", { "Channels 화면에서 이 차에 달린 유닛을 켜세요." } },
        { "seven channels", 4, [] (Context& c) { c.enabledChannels = 7; }, 0, "7개 채널이 선택되었습니다.", {} },

        // crossover
        { "crossover without channels", 5, [] (Context& c) { c.crossoverChannels = 2; }, 2, "채널을 먼저 선택하세요.", {} },
        { "two of three crossed", 5, [] (Context& c) { c.enabledChannels = 3; c.crossoverChannels = 2; }, 1,
          "1개 채널에 크로스오버가 설정되지 않았습니다.", { xoverAdvice[0], xoverAdvice[1] } },
        { "all crossed", 5, [] (Context& c) { c.enabledChannels = 3; c.crossoverChannels = 3; }, 0,
          "3개 채널에 크로스오버가 설정되었습니다.", { "같은 값을 DSP에도 넣었는지 확인하세요." } },

        // pre-start checklist
        { "everything ready", 12, allReady, 0, "시작 전 점검: 6 / 6 — 바로 측정할 수 있습니다.",
          { "[준비됨] 오디오 장치와 마이크 입력 준비됨", "[준비됨] 마이크 보정 파일 적용됨", "[준비됨] 마이크 감도(SPL) 보정됨",
            "[준비됨] 출력 기준 레벨 정해짐", "[준비됨] 측정할 채널 지정됨", "[준비됨] 모든 채널에 크로스오버 설정됨" } },
        { "nothing ready (0 dBFS is not set)", 12, [] (Context&) {}, 1, "시작 전 점검: 0 / 6 — 부족한 항목은 해당 단계에서 채웁니다.",
          { "[필요] 오디오 장치/마이크 입력 없음 — 다음 단계에서 고릅니다", "[필요] 마이크 보정 파일 없음 — UMIK 류라면 불러오세요",
            "[필요] 마이크 감도 미보정 — 상대 측정만 가능", "[필요] 출력 기준 레벨 미설정", "[필요] 켜진 채널 없음 — 채널 구성에서 켭니다",
            "[필요] 크로스오버 없는 채널 있음 — 트위터는 반드시 먼저" } },
        { "ready but no channel", 12, [] (Context& c) { allReady (c); c.enabledChannels = 0; c.crossoverChannels = 0; c.inputChannels = 0; }, 1,
          "시작 전 점검: 3 / 6 — 부족한 항목은 해당 단계에서 채웁니다.",
          { "[필요] 오디오 장치/마이크 입력 없음 — 다음 단계에서 고릅니다", "[준비됨] 마이크 보정 파일 적용됨", "[준비됨] 마이크 감도(SPL) 보정됨",
            "[준비됨] 출력 기준 레벨 정해짐", "[필요] 켜진 채널 없음 — 채널 구성에서 켭니다", "[필요] 크로스오버 없는 채널 있음 — 트위터는 반드시 먼저" } },
    };

    // The expectations inside check do not end the test, so one run reports every row that
    // differs.
    for (const auto& row : rows)
        check (row);
}

// Covers polarity (6) and time alignment (7). In the timing rows the channel with the largest
// delay is the reference, being the farthest unit, and each other channel gets the difference to
// it. Distances are that difference times 34.3 cm per millisecond.
TEST (AutoVerdicts, PolarityAndTimeAlignment)
{
    // The summary for a first round, with state 1: the values are to be entered as they stand. It
    // also returns in a second round that brought no real progress or whose baseline gives no
    // spread.
    const char* enterValues = "아래 값을 DSP에 넣고, 넣은 뒤 다시 한 번 측정해 확인하세요.";
    // Expected with state 2 when fewer than two delays can be compared. Lines about channels that
    // were left out may still follow it as details.
    const char* tooFew = "최소 두 개 채널을 측정해야 지연을 계산할 수 있습니다.";
    // Takes the place of the too-few text when at least two switched-on channels were measured but
    // early arrivals leave fewer than two to compare. Measuring more channels would not help then,
    // so the advice has to differ.
    const char* needsLoopback = "루프백 보정이 필요합니다 — 도달 시간이 소리를 보내기 전으로 나와 지연을 계산할 수 없습니다.";
    // Comes first among the details, ahead of the lines naming the channels that arrived too
    // early.
    const char* calibrate = "타임 얼라인먼트에서 출력을 입력에 바로 연결하고 '루프백 보정'을 누르세요.";

    // Delays of 2, 1 and 2 ms show the tie: the first 2 ms channel is the reference, the second
    // gets 0.00 ms, and the 1 ms channel gets 2 - 1 = 1.00 ms, or 34.3 cm. A low SNR is tested
    // before the alignment, so 1.50 and 1.47 ms are not called aligned while one channel stands at
    // 9.9 dB. An SNR of 0 or below means no value and must not trigger that test.
    const Row rows[] = {
        { "polarity without channels", 6, [] (Context&) {}, 2,
          "측정된 채널이 없습니다. Time Alignment에서 채널별로 스윕을 재생하세요.", {} },
        { "undecided and negative counts only as undecided", 6,
          [] (Context& c) { c.session.channels = { polarity ("fl_tw", false, false, 7.78138f), polarity ("fr_tw", true, true) }; }, 2,
          "역상 0개, 판정 불가 1개 — 고친 뒤 다시 측정하세요.",
          { "프론트 좌측 트위터 : 판정 불가 (SNR 7.8 dB) — 출력을 올리고 다시 측정" } },
        { "one inverted", 6,
          [] (Context& c) { c.session.channels = { polarity ("fl_tw", true, true), polarity ("fr_tw", false, true) }; }, 2,
          "역상 1개, 판정 불가 0개 — 고친 뒤 다시 측정하세요.",
          { "프론트 우측 트위터 : 역상 → DSP에서 이 채널의 극성을 반전(Invert)하세요" } },
        { "all normal", 6,
          [] (Context& c) { c.session.channels = { polarity ("fl_tw", true, true), polarity ("fr_tw", true, true), polarity ("sub_l", true, true) }; }, 0,
          "3개 채널 모두 정상 극성입니다.", {} },
        { "a switched-off channel is neither judged nor counted", 6,
          [] (Context& c)
          {
              // The subwoofer is uncertain at 3 dB SNR and would be reported as undecided if it
              // were judged. The summary counting 2 channels and not 3 shows that it is also left
              // out of the total.
              c.session.channels = { polarity ("fl_tw", true, true), switchedOff (polarity ("sub_l", false, false, 3.0f)),
                                     polarity ("fr_tw", true, true) };
          }, 0, "2개 채널 모두 정상 극성입니다.", {} },
        { "only switched-off channels", 6,
          [] (Context& c) { c.session.channels = { switchedOff (polarity ("fl_tw", false, true)) }; }, 2,
          "측정된 채널이 없습니다. Time Alignment에서 채널별로 스윕을 재생하세요.", {} },

        { "one channel", 7, [] (Context& c) { c.session.channels = { arrival ("fl_tw", 2.0f) }; }, 2, tooFew, {} },
        { "delays 2, 1, 2: the first 2 ms channel is the reference", 7,
          [] (Context& c) { c.session.channels = { arrival ("fl_tw", 2.0f), arrival ("fr_tw", 1.0f), arrival ("sub_l", 2.0f) }; }, 1, enterValues,
          { "기준(가장 먼 유닛): 프론트 좌측 트위터  —  지연 0 ms 유지",
            "프론트 우측 트위터 : DSP 지연 1.00 ms 입력   (거리차 34.3 cm)",
            "서브우퍼 좌 : DSP 지연 0.00 ms 입력   (거리차 0.0 cm)" } },
        { "aligned but one SNR 9.9: the SNR test comes first", 7,
          [] (Context& c) { c.session.channels = { arrival ("fl_tw", 1.50f, 30.0f), arrival ("fr_tw", 1.47f, 9.9f) }; }, 2,
          "SNR이 9.9 dB까지 떨어진 채널이 있습니다 — 이 값은 믿을 수 없습니다.",
          { "출력을 올리거나 주변 소음을 줄이고 다시 측정하세요.",
            "기준(가장 먼 유닛): 프론트 좌측 트위터  —  지연 0 ms 유지",
            "프론트 우측 트위터 : DSP 지연 0.03 ms 입력   (거리차 1.0 cm)" } },
        { "0.50 ms is 171.5 mm: 17.2 cm, as the DSP sheet writes it", 7,
          [] (Context& c) { c.session.channels = { arrival ("fl_tw", 2.5f), arrival ("fr_tw", 2.0f) }; }, 1, enterValues,
          { "기준(가장 먼 유닛): 프론트 좌측 트위터  —  지연 0 ms 유지",
            "프론트 우측 트위터 : DSP 지연 0.50 ms 입력   (거리차 17.2 cm)" } },
        { "aligned within 0.05 ms", 7,
          [] (Context& c) { c.session.channels = { arrival ("fl_tw", 1.50f), arrival ("fr_tw", 1.47f) }; }, 0,
          "모든 채널의 도달 시간이 0.05 ms 안으로 맞았습니다. 정렬 완료입니다.",
          { "기준(가장 먼 유닛): 프론트 좌측 트위터  —  지연 0 ms 유지",
            "프론트 우측 트위터 : DSP 지연 0.03 ms 입력   (거리차 1.0 cm)" } },
        { "baseline 0.80 → 0.30: add to the current delays", 7,
          [] (Context& c)
          {
              // The spread was 1.8 - 1.0 = 0.80 ms and is now 1.3 - 1.0 = 0.30 ms, so the first
              // values are evidently in the DSP. The remaining 0.30 ms therefore carries a plus
              // sign and is to be added: entering it as a plain value would wipe out the first
              // correction.
              c.session.baseline = { arrival ("fl_tw", 1.8f), arrival ("fr_tw", 1.0f) };
              c.session.channels = { arrival ("fl_tw", 1.3f), arrival ("fr_tw", 1.0f) };
          }, 1,
          "재측정: 정렬 오차 0.80 → 0.30 ms. 남은 값만 지금 값에 더하고 한 번 더 측정하세요.",
          { "기준(가장 먼 유닛): 프론트 좌측 트위터  —  지연 0 ms 유지",
            "프론트 우측 트위터 : 현재 DSP 지연에 +0.30 ms 입력   (거리차 10.3 cm)" } },
        { "baseline 0.80 → 0.76 is no progress", 7,
          [] (Context& c)
          {
              // A gain of 0.04 ms, from 0.80 to 0.76, is too small to show that the values were
              // entered. The step therefore repeats the first-round text with the full 0.76 ms and
              // no plus sign.
              c.session.baseline = { arrival ("fl_tw", 1.8f), arrival ("fr_tw", 1.0f) };
              c.session.channels = { arrival ("fl_tw", 1.76f), arrival ("fr_tw", 1.0f) };
          }, 1, enterValues,
          { "기준(가장 먼 유닛): 프론트 좌측 트위터  —  지연 0 ms 유지",
            "프론트 우측 트위터 : DSP 지연 0.76 ms 입력   (거리차 26.1 cm)" } },
        { "SNR 0 or below is no value", 7,
          [] (Context& c) { c.session.channels = { arrival ("fl_tw", 2.0f, 0.0f), arrival ("fr_tw", 1.0f, -3.0f) }; }, 1, enterValues,
          { "기준(가장 먼 유닛): 프론트 좌측 트위터  —  지연 0 ms 유지",
            "프론트 우측 트위터 : DSP 지연 1.00 ms 입력   (거리차 34.3 cm)" } },
        { "a channel without arrival takes no part", 7,
          [] (Context& c) { c.session.channels = { arrival ("fl_tw", 1.0f), arrival ("sub_l", 3.0f), arrival ("sub_r", notANumber) }; }, 1,
          enterValues,
          { "기준(가장 먼 유닛): 서브우퍼 좌  —  지연 0 ms 유지",
            "프론트 좌측 트위터 : DSP 지연 2.00 ms 입력   (거리차 68.6 cm)" } },
        { "only delays corrected with the latency most share compare", 7,
          [] (Context& c)
          {
              // Two channels share one correction and the subwoofer has another, so the pair is
              // compared: 2.0 - 1.0 = 1.00 ms. If all three were mixed, the subwoofer at 12.5 ms
              // would become the reference and the left tweeter would be told 11.50 ms, most of it
              // latency and not distance.
              c.session.channels = { arrival ("fl_tw", 1.0f), arrival ("fr_tw", 2.0f), arrival ("sub_l", 12.5f) };
              c.session.channels[0].correction = c.session.channels[1].correction = { true, 10.667f };
              c.session.channels[2].correction = { true, 0.0f };
          }, 1, enterValues,
          { "기준(가장 먼 유닛): 프론트 우측 트위터  —  지연 0 ms 유지",
            "프론트 좌측 트위터 : DSP 지연 1.00 ms 입력   (거리차 34.3 cm)",
            "서브우퍼 좌 : 재측정 필요 (지연 보정 다름)" } },
        { "the newest result's correction decides, as on the time-alignment page", 7,
          [] (Context& c)
          {
              c.session.channels = { arrival ("fl_tw", 1.0f), arrival ("fr_tw", 2.0f), arrival ("sub_l", 12.5f) };
              c.session.channels[0].correction = c.session.channels[1].correction = { true, 10.667f };
              c.session.channels[2].correction = { true, 0.0f };
              // The same data as in the row before, but the newest result now outweighs the
              // majority. The subwoofer's correction is the one to compare with, which leaves it
              // alone: the verdict becomes too few, and the two older channels are listed for a
              // new sweep.
              c.session.channels[2].newest = true;
          }, 2, tooFew,
          { "프론트 좌측 트위터 : 재측정 필요 (지연 보정 다름)",
            "프론트 우측 트위터 : 재측정 필요 (지연 보정 다름)" } },
        { "aligned, but a channel waits for a new sweep: not done", 7,
          [] (Context& c)
          {
              // The two comparable channels are 0.03 ms apart, within the 0.05 ms limit. The third
              // was corrected differently and cannot be compared yet, so the state stays at 1 and
              // the user is not told that the alignment is finished.
              c.session.channels = { arrival ("fl_tw", 1.50f), arrival ("fr_tw", 1.47f), arrival ("sub_l", 12.5f) };
              c.session.channels[2].correction = { true, 10.667f };
          }, 1, enterValues,
          { "기준(가장 먼 유닛): 프론트 좌측 트위터  —  지연 0 ms 유지",
            "프론트 우측 트위터 : DSP 지연 0.03 ms 입력   (거리차 1.0 cm)",
            "서브우퍼 좌 : 재측정 필요 (지연 보정 다름)" } },
        { "a switched-off channel is named, and counts in neither spread", 7,
          [] (Context& c)
          {
              // The subwoofer is switched off in both rounds. If it counted, the spread would be
              // 9.0 - 1.0 = 8.0 ms each time, and the real progress from 0.80 to 0.30 ms would be
              // hidden.
              c.session.baseline = { arrival ("fl_tw", 1.8f), arrival ("fr_tw", 1.0f), arrival ("sub_l", 9.0f) };
              c.session.channels = { arrival ("fl_tw", 1.3f), arrival ("fr_tw", 1.0f), arrival ("sub_l", 9.0f) };
              c.session.baseline[2].switchedOff = c.session.channels[2].switchedOff = true;
          }, 1,
          "재측정: 정렬 오차 0.80 → 0.30 ms. 남은 값만 지금 값에 더하고 한 번 더 측정하세요.",
          { "기준(가장 먼 유닛): 프론트 좌측 트위터  —  지연 0 ms 유지",
            "프론트 우측 트위터 : 현재 DSP 지연에 +0.30 ms 입력   (거리차 10.3 cm)",
            "서브우퍼 좌 : 채널 꺼짐 (지연 계산에서 제외)" } },
        // A latency figure is off by less than 1 ms: arrivals at 0 and -1 ms
        // are arrivals; one earlier waits for a loopback calibration.
        { "arrivals at 0 and -1 ms count, one before -1 ms waits for a loopback calibration", 7,
          [] (Context& c)
          {
              // The limit of -1 ms is inclusive: the left subwoofer counts and gets 1.0 - (-1.0) =
              // 2.00 ms. The right one at -16.33 ms is left out with its own line, but three
              // usable arrivals remain, so the step still gives values and does not ask for the
              // calibration in its summary.
              c.session.channels = { arrival ("fl_tw", 1.0f), arrival ("fr_tw", 0.0f), arrival ("sub_l", -1.0f),
                                     arrival ("sub_r", -16.33f) };
          }, 1, enterValues,
          { "기준(가장 먼 유닛): 프론트 좌측 트위터  —  지연 0 ms 유지",
            "프론트 우측 트위터 : DSP 지연 1.00 ms 입력   (거리차 34.3 cm)",
            "서브우퍼 좌 : DSP 지연 2.00 ms 입력   (거리차 68.6 cm)",
            "서브우퍼 우 : 루프백 보정이 필요합니다 (지연 계산에서 제외)" } },
        // Two or more measured, but fewer than two arrivals left beside
        // those too early: the calibration is missing, not a channel.
        { "every arrival too early", 7,
          [] (Context& c) { c.session.channels = { arrival ("fl_tw", -16.33f), arrival ("fr_tw", -16.0f) }; }, 2, needsLoopback,
          { calibrate,
            "프론트 좌측 트위터 : 루프백 보정이 필요합니다 (지연 계산에서 제외)",
            "프론트 우측 트위터 : 루프백 보정이 필요합니다 (지연 계산에서 제외)" } },
        { "one arrival left beside those too early", 7,
          [] (Context& c) { c.session.channels = { arrival ("fl_tw", 1.0f), arrival ("fr_tw", -2.0f) }; }, 2, needsLoopback,
          { calibrate, "프론트 우측 트위터 : 루프백 보정이 필요합니다 (지연 계산에서 제외)" } },
        { "a single channel, too early: still too few", 7,
          [] (Context& c) { c.session.channels = { arrival ("fl_tw", -2.0f), switchedOff (arrival ("fr_tw", -2.0f)) }; }, 2, tooFew,
          { "프론트 좌측 트위터 : 루프백 보정이 필요합니다 (지연 계산에서 제외)",
            "프론트 우측 트위터 : 채널 꺼짐 (지연 계산에서 제외)" } },
        { "a delay beyond float range is no arrival", 7,
          [] (Context& c)
          {
              // An infinite delay is treated like a missing one. In the baseline it leaves a
              // single arrival, hence no earlier spread and no plus sign on the 0.30 ms. Among the
              // current channels it would otherwise be the farthest unit; here it takes no part
              // and gets no line.
              c.session.baseline = { arrival ("fl_tw", std::numeric_limits<float>::infinity()), arrival ("fr_tw", 1.0f) };
              c.session.channels = { arrival ("fl_tw", 1.3f), arrival ("fr_tw", 1.0f),
                                     arrival ("sub_l", std::numeric_limits<float>::infinity()) };
          }, 1, enterValues,
          { "기준(가장 먼 유닛): 프론트 좌측 트위터  —  지연 0 ms 유지",
            "프론트 우측 트위터 : DSP 지연 0.30 ms 입력   (거리차 10.3 cm)" } },
        { "no arrival in the baseline is no baseline spread", 7,
          [] (Context& c)
          {
              // The baseline exists but holds a single usable arrival, so there is nothing to
              // measure progress against. The values are given as in a first round.
              c.session.baseline = { arrival ("fl_tw", notANumber), arrival ("fr_tw", 1.0f) };
              c.session.channels = { arrival ("fl_tw", 1.3f), arrival ("fr_tw", 1.0f) };
          }, 1, enterValues,
          { "기준(가장 먼 유닛): 프론트 좌측 트위터  —  지연 0 ms 유지",
            "프론트 우측 트위터 : DSP 지연 0.30 ms 입력   (거리차 10.3 cm)" } },
    };

    for (const auto& row : rows)
        check (row);
}

// Covers level matching (8) and the left/right comparison (9). Both read the saved levels of the
// level-match page once two usable rows exist, and the sweeps before that. A row saved at -120 dB
// does not count as usable.
TEST (AutoVerdicts, LevelsAndLeftRight)
{
    // Expected together with the next text, at state 1, when fewer than two levels are usable from
    // either source. It names the manual way, since nothing can be calculated yet.
    const char* matchHint = "Channel Level Match 화면의 미터를 보며 직접 맞춰도 됩니다.";
    const char* comeBack = "다음 단계(타임 얼라인먼트)에서 채널별 스윕을 측정하고 나면, 이 단계로 돌아왔을 때 넣을 값을 자동으로 계산해 줍니다.";
    // Follows the advice to lower one side, which appears when the two means differ by more than 3
    // dB. A difference of exactly 3.0 dB is still accepted and brings no details.
    const char* afterMatching = "레벨을 맞춰도 남는 차이는 유닛 위치와 반사 때문입니다. 좁은 딥은 EQ로 메우지 마세요.";

    // The quietest channel is the reference and the others are lowered to it, so no gain is ever
    // positive. With -20.0, -22.1 and -20.2 dB the gains are -2.1, none and -1.9 dB. A channel
    // 0.25 dB above the reference is left as it is. A spread of 10.0 dB is accepted, 10.5 is a
    // caution. For the sides, the left mean of -19 and -21 is -20.0 dB, which is 3.5 dB above a
    // right side at -23.5.
    const Row rows[] = {
        { "levels -20.0, -22.1, -20.2", 8,
          [] (Context& c) { c.session.channels = { level ("fl_tw", -20.0f), level ("fr_tw", -22.1f), level ("sub_l", -20.2f) }; }, 0,
          "채널 간 차이 2.1 dB. 아래 값을 DSP에 넣으면 맞습니다 (내리는 방향입니다).",
          { "프론트 좌측 트위터 : DSP 게인 -2.1 dB", "프론트 우측 트위터 : 그대로 (기준)", "서브우퍼 좌 : DSP 게인 -1.9 dB" } },
        { "0.25 dB above the quietest stays", 8,
          [] (Context& c) { c.session.channels = { level ("fl_tw", -21.0f), level ("fr_tw", -20.75f), level ("sub_l", -20.0f) }; }, 0,
          "채널 간 차이 1.0 dB. 아래 값을 DSP에 넣으면 맞습니다 (내리는 방향입니다).",
          { "프론트 좌측 트위터 : 그대로 (기준)", "프론트 우측 트위터 : 그대로 (기준)", "서브우퍼 좌 : DSP 게인 -1.0 dB" } },
        { "spread exactly 10.0", 8,
          [] (Context& c) { c.session.channels = { level ("fl_tw", -20.0f), level ("fr_tw", -30.0f) }; }, 0,
          "채널 간 차이 10.0 dB. 아래 값을 DSP에 넣으면 맞습니다 (내리는 방향입니다).",
          { "프론트 좌측 트위터 : DSP 게인 -10.0 dB", "프론트 우측 트위터 : 그대로 (기준)" } },
        { "spread 10.5", 8,
          [] (Context& c) { c.session.channels = { level ("fl_tw", -20.0f), level ("fr_tw", -30.5f) }; }, 1,
          "채널 간 차이가 10.5 dB입니다 — 10 dB가 넘으면 DSP 게인만으로 맞추기보다 앰프 게인이나 유닛 배치를 먼저 확인하세요.",
          { "프론트 좌측 트위터 : DSP 게인 -10.5 dB", "프론트 우측 트위터 : 그대로 (기준)" } },
        { "a switched-off channel gets no gain and sets no reference", 8,
          [] (Context& c) { c.session.channels = { level ("fl_tw", -20.0f), level ("fr_tw", -22.1f), switchedOff (level ("sub_l", -40.0f)) }; }, 0,
          "채널 간 차이 2.1 dB. 아래 값을 DSP에 넣으면 맞습니다 (내리는 방향입니다).",
          { "프론트 좌측 트위터 : DSP 게인 -2.1 dB", "프론트 우측 트위터 : 그대로 (기준)" } },
        { "one usable level (bad rate, short curve, curve without its level left out)", 8,
          [] (Context& c)
          {
              // Three of the four channels are unusable, each for a different reason: too short a
              // curve, a sample rate that is not a number, and a curve without its level. One
              // level remains, and one is not enough for a difference.
              auto shortCurve = level ("fr_tw", -25.0f);
              shortCurve.magDb.resize (7);
              auto oldFile = level ("fl_mr", -10.0f);
              oldFile.levelDb.reset();
              c.session.channels = { level ("fl_tw", -20.0f), shortCurve, level ("sub_l", -30.0f, std::nan ("")), oldFile };
          }, 1, "자동 계산할 스윕 데이터가 아직 없습니다.", { matchHint, comeBack } },

        { "left mean -20.0, right -23.5", 9,
          [] (Context& c) { c.session.channels = { level ("fl_tw", -19.0f), level ("fr_tw", -23.5f), level ("fl_mr", -21.0f) }; }, 1,
          "좌/우 평균 레벨 차이가 3.5 dB입니다.",
          { "왼쪽이 더 큽니다 — DSP에서 왼쪽 그룹을 3.5 dB 내리세요.", afterMatching } },
        { "right louder by 4.0 (centre and unknown channels left out)", 9,
          [] (Context& c) { c.session.channels = { level ("fl_tw", -24.0f), level ("fr_tw", -20.0f), level ("ce_tw", 0.0f), level ("door", 0.0f) }; }, 1,
          "좌/우 평균 레벨 차이가 4.0 dB입니다.",
          { "오른쪽이 더 큽니다 — DSP에서 오른쪽 그룹을 4.0 dB 내리세요.", afterMatching } },
        // A switched-off left subwoofer low-passed at 100 Hz reads far below
        // the rest between 200 Hz and 4 kHz; a switched-on one is no
        // full-range channel either. Only the full-range sides compare.
        { "switched-off and switched-on subwoofers take no part", 9,
          [] (Context& c)
          {
              // Counting any of the three extra channels would upset the result. With the midrange
              // the left mean would fall to -30.0 dB, and with the right subwoofer the right mean
              // would rise to about -14.7 dB. Left alone, the tweeters differ by 0.49 dB, shown as
              // 0.5.
              c.session.channels = { level ("fl_tw", -20.0f), level ("fr_tw", -20.49f), switchedOff (level ("sub_l", -31.0f)),
                                     level ("sub_r", -9.0f), switchedOff (level ("fl_mr", -40.0f)) };
          }, 0, "좌/우 평균 레벨 차이 0.5 dB — 3 dB 안쪽입니다.", {} },
        { "difference exactly 3.0", 9,
          [] (Context& c) { c.session.channels = { level ("fl_tw", -20.0f), level ("fr_tw", -23.0f) }; }, 0,
          "좌/우 평균 레벨 차이 3.0 dB — 3 dB 안쪽입니다.", {} },
        { "only the left side", 9,
          [] (Context& c) { c.session.channels = { level ("fl_tw", -20.0f), level ("fl_mr", -23.0f), level ("sub_c", -10.0f) }; }, 3,
          "좌/우 채널이 모두 측정되면 여기서 자동으로 비교합니다.", {} },

        // Levels saved on the level-match page (at the seat) are what the
        // level step measured: from two of them on they are judged instead of
        // the sweeps, which at that step are the near-field ones.
        { "saved levels over near-field sweeps", 8,
          [] (Context& c)
          {
              // These sweeps are chosen to disagree clearly: judged by them the spread would be 25
              // dB and the state a caution. The expected 2.1 dB can come from the saved rows
              // alone.
              c.session.channels = { level ("fl_tw", -5.0f), level ("fr_tw", -30.0f), level ("sub_l", -12.0f) };
              // A saved row holds the channel id, a label and the level. The detail lines use the
              // name that belongs to the id, not the label.
              c.matchedLevels = { { "fl_tw", "FL TW", -20.0f }, { "fr_tw", "FR TW", -22.1f }, { "sub_l", "SUB L", -20.2f } };
          }, 0,
          "채널 간 차이 2.1 dB. 아래 값을 DSP에 넣으면 맞습니다 (내리는 방향입니다).",
          { "프론트 좌측 트위터 : DSP 게인 -2.1 dB", "프론트 우측 트위터 : 그대로 (기준)", "서브우퍼 좌 : DSP 게인 -1.9 dB" } },
        { "saved levels without any sweep", 8,
          [] (Context& c) { c.matchedLevels = { { "fl_tw", "FL TW", -20.0f }, { "fr_tw", "FR TW", -30.5f } }; }, 1,
          "채널 간 차이가 10.5 dB입니다 — 10 dB가 넘으면 DSP 게인만으로 맞추기보다 앰프 게인이나 유닛 배치를 먼저 확인하세요.",
          { "프론트 좌측 트위터 : DSP 게인 -10.5 dB", "프론트 우측 트위터 : 그대로 (기준)" } },
        { "one saved level: the sweeps decide", 8,
          [] (Context& c)
          {
              c.session.channels = { level ("fl_tw", -20.0f), level ("fr_tw", -30.0f) };
              // One saved row has nothing to be compared with, so it is ignored as a whole and its
              // channel does not appear among the details. The sweeps give the 10.0 dB.
              c.matchedLevels = { { "sub_l", "SUB L", -20.0f } };
          }, 0,
          "채널 간 차이 10.0 dB. 아래 값을 DSP에 넣으면 맞습니다 (내리는 방향입니다).",
          { "프론트 좌측 트위터 : DSP 게인 -10.0 dB", "프론트 우측 트위터 : 그대로 (기준)" } },
        // A row saved before the page learnt the noise, that does not stand
        // clear of it, is no level either: left out, said so, and the step
        // warns of a channel still to measure (the sweeps decide when fewer
        // than two rows are left).
        { "a row near the noise is left out", 8,
          [] (Context& c)
          {
              c.session.channels = { level ("fl_tw", -5.0f), level ("fr_tw", -30.0f), level ("sub_l", -12.0f) };
              // The fourth value marks a row that lies near the noise. Two rows are left, so the
              // saved levels still decide and the gains are those of a normal match. The state is
              // 1 instead of 0 because one channel has to be measured again.
              c.matchedLevels = { { "fl_tw", "FL TW", -20.0f }, { "fr_tw", "FR TW", -22.1f }, { "sub_l", "SUB L", -20.2f, true } };
          }, 1,
          "채널 간 차이 2.1 dB. 아래 값을 DSP에 넣으면 맞습니다 (내리는 방향입니다).",
          { "프론트 좌측 트위터 : DSP 게인 -2.1 dB", "프론트 우측 트위터 : 그대로 (기준)",
            "서브우퍼 좌 : 저장한 레벨이 배경 소음에 가까워 빼고 계산했습니다 — 재생 레벨을 높여 다시 재세요." } },
        { "rows near the noise leave the sweeps to decide", 8,
          [] (Context& c)
          {
              c.session.channels = { level ("fl_tw", -20.0f), level ("fr_tw", -30.0f) };
              // The marked row leaves one saved level, too few, so the sweeps supply the gains.
              // Their 10.0 dB spread would give state 0 by itself; the row left out raises it to
              // 1. The left tweeter thus has two lines, a gain from its sweep and a note about its
              // saved level.
              c.matchedLevels = { { "fl_tw", "FL TW", -20.0f, true }, { "fr_tw", "FR TW", -21.0f } };
          }, 1,
          "채널 간 차이 10.0 dB. 아래 값을 DSP에 넣으면 맞습니다 (내리는 방향입니다).",
          { "프론트 좌측 트위터 : DSP 게인 -10.0 dB", "프론트 우측 트위터 : 그대로 (기준)",
            "프론트 좌측 트위터 : 저장한 레벨이 배경 소음에 가까워 빼고 계산했습니다 — 재생 레벨을 높여 다시 재세요." } },
        { "a row saved without sound is no level", 8,
          [] (Context& c) { c.matchedLevels = { { "fl_tw", "FL TW", -20.0f }, { "fr_tw", "FR TW", -120.0f } }; }, 1,
          "자동 계산할 스윕 데이터가 아직 없습니다.", { matchHint, comeBack } },
        { "saved levels, left louder by 3.5", 9,
          [] (Context& c)
          {
              // The sweeps say the right side is louder by 10 dB, the saved levels say the left
              // one is by 3.5 dB. The expected text shows that the saved levels win in this check
              // as well.
              c.session.channels = { level ("fl_tw", -30.0f), level ("fr_tw", -20.0f) };
              c.matchedLevels = { { "fl_tw", "FL TW", -19.0f }, { "fr_tw", "FR TW", -23.5f }, { "fl_mr", "FL MR", -21.0f } };
          }, 1,
          "좌/우 평균 레벨 차이가 3.5 dB입니다.",
          { "왼쪽이 더 큽니다 — DSP에서 왼쪽 그룹을 3.5 dB 내리세요.", afterMatching } },
        { "a saved subwoofer row takes no part", 9,
          [] (Context& c) { c.matchedLevels = { { "fl_tw", "FL TW", -20.0f }, { "fr_tw", "FR TW", -21.0f }, { "sub_l", "SUB L", -35.0f } }; }, 0,
          "좌/우 평균 레벨 차이 1.0 dB — 3 dB 안쪽입니다.", {} },
        { "saved levels of the left side only", 9,
          [] (Context& c)
          {
              // The sweeps cover both sides and would give a difference of 0.0 dB. Two saved rows
              // are enough to replace them, though both belong to the left side, and the sweeps do
              // not fill in the missing right. The step therefore waits with state 3.
              c.session.channels = { level ("fl_tw", -20.0f), level ("fr_tw", -20.0f) };
              c.matchedLevels = { { "fl_tw", "FL TW", -19.0f }, { "fl_mr", "FL MR", -21.0f } };
          }, 3,
          "좌/우 채널이 모두 측정되면 여기서 자동으로 비교합니다.", {} },
    };

    for (const auto& row : rows)
        check (row);
}

// Covers the distortion check (11). Its questions have a fixed order: first whether the figures
// stand clear of the measuring floor, then Rub & Buzz, then THD.
TEST (AutoVerdicts, Distortion)
{
    // The last detail when the floor is too close. It asks for a better measurement and not for a
    // repair, because in that case the figures say nothing about the unit.
    const char* closer = "출력을 올리거나 마이크를 유닛에 더 가까이 두고 다시 측정하세요.";
    // With a floor of 0.40 % and THD of 0.70 %, even 5 % Rub & Buzz is not judged. Once the floor
    // is low enough, 3.5 % Rub & Buzz needs action and 12.5 % THD is a caution, while 5.73 % THD
    // is still normal. Frequencies are rounded to whole hertz, so 1234.5 reads 1235 and 99.5 reads
    // 100. Figures of zero stand for nothing above the noise and are written in words, without a
    // frequency.
    const Row rows[] = {
        { "no result", 11, [] (Context&) {}, 2, "왜율 측정 결과가 없습니다. Distortion Sweep에서 채널별로 측정하세요.", {} },
        { "floor 0.40, THD 0.70: the floor wins over Rub & Buzz 5 %", 11,
          [] (Context& c) { c.session.distortion = distortion (0.70f, 1000.0f, 5.0f, 250.0f, 0.40f); }, 1,
          "왜율이 측정 한계(0.40%)에 가깝습니다 — 이 값으로는 판단할 수 없습니다.",
          { "측정 채널: FL Tweeter", "최대 THD 0.70% @ 1000 Hz", "Rub & Buzz 5.00% @ 250 Hz", closer } },
        { "Rub & Buzz 3.5 %", 11,
          [] (Context& c) { c.session.distortion = distortion (1.2f, 1234.5f, 3.5f, 20000.0f, 0.1f); }, 2,
          "Rub & Buzz가 3.50%입니다 — 유닛이나 트림에서 물리적인 잡음이 납니다.",
          { "측정 채널: FL Tweeter", "최대 THD 1.20% @ 1235 Hz", "Rub & Buzz 3.50% @ 20000 Hz",
            "해당 주파수를 재생하며 도어 트림·그릴·배선을 손으로 눌러 확인하세요.", "유닛 자체 문제라면 크로스오버를 올려도 사라지지 않습니다." } },
        { "THD 12.5 %", 11,
          [] (Context& c) { c.session.distortion = distortion (12.5f, 80.0f, 1.0f, 100.0f, 0.1f); }, 1,
          "최대 THD 12.50% — 유닛이 무리하고 있습니다.",
          { "측정 채널: FL Tweeter", "최대 THD 12.50% @ 80 Hz", "Rub & Buzz 1.00% @ 100 Hz",
            "크로스오버 단계로 돌아가 이 채널의 크로스오버를 올리거나 슬로프를 가파르게 하고 다시 측정하세요." } },
        { "frequencies in whole hertz, as the pages write them", 11,
          [] (Context& c) { c.session.distortion = distortion (5.73f, 49.5524f, 0.2f, 99.5f, 0.05f); }, 0,
          "왜율 정상 — 다음 채널로 넘어가세요.",
          { "측정 채널: FL Tweeter", "최대 THD 5.73% @ 50 Hz", "Rub & Buzz 0.20% @ 100 Hz" } },
        { "no point above the noise: no worst figure", 11,
          [] (Context& c) { c.session.distortion = distortion (0.0f, 0.0f, 0.0f, 0.0f, 0.05f); }, 1,
          "왜율이 측정 한계(0.05%)에 가깝습니다 — 이 값으로는 판단할 수 없습니다.",
          { "측정 채널: FL Tweeter", "최대 THD 노이즈 이하", "Rub & Buzz 노이즈 이하", closer } },
        { "normal", 11,
          [] (Context& c) { c.session.distortion = distortion (0.8f, 3150.0f, 0.2f, 500.0f, 0.05f); }, 0,
          "왜율 정상 — 다음 채널로 넘어가세요.",
          { "측정 채널: FL Tweeter", "최대 THD 0.80% @ 3150 Hz", "Rub & Buzz 0.20% @ 500 Hz" } },
    };

    for (const auto& row : rows)
        check (row);
}

// Tests the wording of the channel-target verdict by itself. The entries are given ready-made to
// channelTargetVerdict, so a change in the scoring cannot disturb these rows.
TEST (AutoVerdicts, ChannelTargetTexts)
{
    using AutoFlow::TargetEntry;
    struct TargetRow
    {
        const char* what;
        // Display name, score and the text of the first fix. An empty fix text turns into the
        // remark that there is nothing to do.
        std::vector<TargetEntry> entries;
        // The number of channels left out of the scoring as too quiet. They have no entry, so this
        // count is the one trace of them in the verdict.
        int tooQuiet;
        int state;
        const char* summary;
        std::vector<const char*> details;
    };

    // Details are sorted from the lowest score up, whatever the order of the entries, and a note
    // on quiet channels comes before them. Scores are rounded for display alone: 64.5 reads 65 and
    // still needs action. The mean of 90 and 75 is 82.5 and reads 83. Without any entry the quiet
    // count picks the text: raise the output if it is above 0, otherwise measure first.
    const TargetRow rows[] = {
        { "scores 82.5 and 64.5: 64.5 shows 65 but needs action",
          { { u8 ("프론트 좌측 트위터"), 82.5f, "2.50 kHz -3.5 dB" }, { u8 ("프론트 우측 트위터"), 64.5f, "" } }, 0, 2,
          "가장 낮은 채널이 65점입니다. 위 값을 DSP에 넣고 다시 측정해 주세요.",
          { "프론트 우측 트위터 : 65점  (손댈 곳 없음)", "프론트 좌측 트위터 : 83점  → 먼저 2.50 kHz -3.5 dB" } },
        { "lowest 75, mean 82.5",
          { { "A", 90.0f, "160 Hz +2.0 dB" }, { "B", 75.0f, "1.00 kHz -1.0 dB" } }, 1, 1,
          "평균 83점, 가장 낮은 채널 75점. 아래 값을 넣으면 더 좋아집니다.",
          { "1개 채널은 소음 대비 신호가 작아 채점에서 뺐습니다 — 출력을 올려 다시 재세요.",
            "B : 75점  → 먼저 1.00 kHz -1.0 dB", "A : 90점  → 먼저 160 Hz +2.0 dB" } },
        { "all good", { { "A", 85.0f, "" }, { "B", 95.0f, "" } }, 0, 0, "평균 90점. 유닛별 음색은 맞았습니다.",
          { "A : 85점  (손댈 곳 없음)", "B : 95점  (손댈 곳 없음)" } },
        { "nothing scored, some too quiet", {}, 2, 1, "측정이 너무 조용해서 채점할 수 없습니다 — 출력을 올리고 다시 재세요.", {} },
        { "nothing scored", {}, 0, 1, "채점할 측정 데이터가 없습니다 — 타임 얼라인먼트에서 채널을 먼저 재세요.", {} },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        const auto verdict = AutoFlow::channelTargetVerdict (row.entries, row.tooQuiet);
        EXPECT_EQ ((int) verdict.state, row.state);
        EXPECT_EQ (verdict.summary, u8 (row.summary));
        juce::StringArray expected;
        for (auto* line : row.details)
            expected.add (u8 (line));
        EXPECT_EQ (verdict.details.joinIntoString ("\n"), expected.joinIntoString ("\n"));
    }

    // Below 1000 Hz the frequency is written in whole hertz, from there on in kilohertz with two
    // decimals. The unit is chosen after rounding, so 999.9 does not read as 1000 Hz. Positive
    // gains carry a plus sign, and 0.0 carries none.
    EXPECT_EQ (AutoFlow::fixText (2500.0f, -3.5f), "2.50 kHz -3.5 dB");
    EXPECT_EQ (AutoFlow::fixText (160.0f, 2.0f), "160 Hz +2.0 dB");
    EXPECT_EQ (AutoFlow::fixText (999.9f, 0.0f), "1.00 kHz 0.0 dB");  // as it rounds
    EXPECT_EQ (AutoFlow::fixText (31.5f, -1.0f), "32 Hz -1.0 dB");
    EXPECT_EQ (AutoFlow::fixText (1000.0f, 0.5f), "1.00 kHz +0.5 dB");
    // A frequency that is not a number is written as 0 Hz, so the text stays readable and the gain
    // is kept.
    EXPECT_EQ (AutoFlow::fixText (notANumber, 1.0f), "0 Hz +1.0 dB");
}

// The channel-target check end to end through the band detection and the
// scoring: quiet channels are counted, SNR 0 (no value) is scored, an empty
// curve is skipped, and a crossover entry of the context decides the band.
TEST (AutoVerdicts, ChannelTargetScoresMeasuredChannels)
{
    Context c;
    auto quiet = level ("fl_mr", -20.0f);
    // Low enough to count as too quiet: this channel gets no score and appears in the count of the
    // first detail line.
    quiet.snrDb = 8.0f;
    auto noSnr = level ("fl_tw", -20.0f);
    noSnr.snrDb = 0.0f;
    auto empty = level ("fr_mr", -20.0f);
    empty.magDb.clear();
    auto unusableBand = level ("fr_tw", -20.0f);
    // A good SNR, so that the unusable band set below is the one reason left for this channel to
    // drop out.
    unusableBand.snrDb = 40.0f;
    c.session.channels = { quiet, noSnr, empty, unusableBand };
    // A band this narrow cannot be scored. The channel then gets neither a line nor a place in the
    // quiet count, which is what the two expected details rely on.
    c.crossovers["fr_tw"] = { 1000.0f, 1500.0f, 24, 24, 0, 0 }; // low-pass below twice the high-pass

    AutoFlow::Step step = AutoFlow::steps()[(size_t) AutoFlow::indexOf ("chtarget")];
    const auto verdict = AutoFlow::judge (step, c);

    // Ends the test when the count is wrong, since the lines after it index both entries.
    ASSERT_EQ (verdict.details.size(), 2);
    EXPECT_EQ (verdict.details[0], u8 ("1개 채널은 소음 대비 신호가 작아 채점에서 뺐습니다 — 출력을 올려 다시 재세요."));
    // Just the name and the unit of the score are compared. The figure itself comes from scoring a
    // flat curve, and pinning it here would tie this test to the target curve.
    EXPECT_TRUE (verdict.details[1].startsWith (u8 ("프론트 좌측 트위터 : "))) << verdict.details[1];
    EXPECT_TRUE (verdict.details[1].contains (u8 ("점  "))) << verdict.details[1];
    // Any state except 3 will do: something was scored, so the step may not claim that it is still
    // waiting for data.
    EXPECT_NE ((int) verdict.state, 3);

    // With the quiet channel alone nothing can be scored, and the text must ask for more output.
    // After the list is cleared the text must ask for a measurement instead, although both cases
    // end without a score.
    c.session.channels = { quiet };
    EXPECT_EQ (AutoFlow::judge (step, c).summary, u8 ("측정이 너무 조용해서 채점할 수 없습니다 — 출력을 올리고 다시 재세요."));
    c.session.channels.clear();
    EXPECT_EQ (AutoFlow::judge (step, c).summary, u8 ("채점할 측정 데이터가 없습니다 — 타임 얼라인먼트에서 채널을 먼저 재세요."));
    // A switched-off channel is not counted as too quiet either.
    c.session.channels = { switchedOff (quiet), switchedOff (noSnr) };
    EXPECT_EQ (AutoFlow::judge (step, c).summary, u8 ("채점할 측정 데이터가 없습니다 — 타임 얼라인먼트에서 채널을 먼저 재세요."));
}

// A unit measured live on the per-unit target page is judged by the score
// the page shows for it, not by its sweep; a unit measured only live counts
// too, one too quiet live counts as too quiet, a switched-off one not at all.
TEST (AutoVerdicts, ChannelTargetReadsThePagesLiveScores)
{
    // Builds a live result as the target page would hold it. One that was too quiet is marked as
    // not valid as well, so its score of 0 must not be taken for a very poor channel.
    auto live = [] (float score, std::vector<ChannelTarget::Fix> fixes = {}, bool tooQuiet = false)
    {
        ChannelTarget::LiveResult r;
        r.score.valid = ! tooQuiet;
        r.score.score = score;
        r.score.fixes = std::move (fixes);
        r.tooQuiet = tooQuiet;
        return r;
    };

    Context c;
    // The first two channels have a sweep and a live result, so these show which source wins. The
    // third is switched off, and its live result has to be ignored too.
    c.session.channels = { level ("fl_tw", -20.0f), level ("fl_mr", -20.0f), switchedOff (level ("fr_mr", -20.0f)) };
    c.liveTargetResults["fl_tw"] = live (62.4f, { { 2500.0f, -3.5f, 3.4f } });
    // Too quiet live, though a sweep with a curve exists. The verdict counts it as quiet and does
    // not fall back to the sweep, so it gets no score line.
    c.liveTargetResults["fl_mr"] = live (0.0f, {}, true);
    // The lowest score of all. If the switched-off channel counted, the summary would name 10
    // points and not 62.
    c.liveTargetResults["fr_mr"] = live (10.0f);
    // This channel has no entry in the session at all. Its line in the details proves that a live
    // result is enough.
    c.liveTargetResults["fr_tw"] = live (90.2f);

    const auto verdict = AutoFlow::judge (AutoFlow::steps()[(size_t) AutoFlow::indexOf ("chtarget")], c);
    // The lowest of the counted scores decides: 62.4 is shown as 62 and needs action. The details
    // hold the quiet note first, then 62 before 90.
    EXPECT_EQ ((int) verdict.state, 2);
    EXPECT_EQ (verdict.summary, u8 ("가장 낮은 채널이 62점입니다. 위 값을 DSP에 넣고 다시 측정해 주세요."));
    ASSERT_EQ (verdict.details.size(), 3);
    EXPECT_EQ (verdict.details[0], u8 ("1개 채널은 소음 대비 신호가 작아 채점에서 뺐습니다 — 출력을 올려 다시 재세요."));
    EXPECT_EQ (verdict.details[1], u8 ("프론트 좌측 트위터 : 62점  → 먼저 2.50 kHz -3.5 dB"));
    EXPECT_EQ (verdict.details[2], u8 ("프론트 우측 트위터 : 90점  (손댈 곳 없음)"));
}

// The distance of a delay reads the same in the timing step and on the DSP
// sheet. Reference: the exact value of the float delay × 343 mm to the
// nearest millimetre, halves up (python3 Decimal, ROUND_HALF_UP).
TEST (AutoVerdicts, DistanceOfADelayReadsAsOnTheDspSheet)
{
    // The delay is latest minus own. 2.0 - 0.5 = 1.5 ms gives 514.5 mm, which goes up to 515 and
    // reads 51.5 cm. The first three cases are exact halves, and rounding halves to the even
    // number would turn 514.5 into 514 and 3944.5 into 3944. The others check ordinary rounding,
    // such as 3.3 ms giving 1131.9 mm and 113.2 cm.
    const struct { float latest, own; const char* distance; } cases[] = {
        { 2.0f, 0.5f, "51.5 cm" }, { 2.5f, 2.0f, "17.2 cm" }, { 12.5f, 1.0f, "394.5 cm" },
        { 3.55f, 2.4f, "39.4 cm" }, { 5.4f, 2.1f, "113.2 cm" }, { 1.5f, 1.47f, "1.0 cm" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.distance);
        Context context;
        // The first channel arrives later in all cases, so it is the reference and the second one
        // carries the delay whose distance is compared.
        context.session.channels = { arrival ("fl_tw", c.latest), arrival ("fr_tw", c.own) };
        // A name of its own lets the row be recognised on the sheet. The verdict line is matched
        // by its end, so it does not depend on this name.
        context.session.channels[1].name = "FR";

        const auto verdict = AutoFlow::judge (AutoFlow::steps()[(size_t) AutoFlow::indexOf ("timealign")], context);
        ASSERT_EQ (verdict.details.size(), 2);
        // Matching the end with its closing bracket checks the whole figure and its unit, and
        // leaves the delay text in front of it to the table test.
        EXPECT_TRUE (verdict.details[1].endsWith (juce::String ("(") + u8 ("거리차 ") + c.distance + ")")) << verdict.details[1];

        const auto sheet = buildDspSheet (context.session, true);
        // The row and its cells are indexed below, so both sizes must hold before going on; a
        // shorter sheet ends the test here and is not read past its end.
        ASSERT_GE (sheet.size(), 5u);
        ASSERT_EQ (sheet[4].cells.size(), 5);
        // Confirms that this row belongs to the delayed channel before its distance is compared.
        // If the sheet gets another heading line, this check points to the shifted index.
        EXPECT_EQ (sheet[4].cells[0], "FR");
        EXPECT_EQ (sheet[4].cells[2], juce::String (c.distance));
    }
}
