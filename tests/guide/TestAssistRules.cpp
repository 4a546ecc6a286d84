/*
 * Checks the assistant's findings rule by rule: which input makes a rule speak, where its limit
 * lies, and what title, evidence, button and advice come out. A test starts from openContext, adds
 * channels or sets session figures, then asks for one rule by id with run or for the whole list
 * with Assist::evaluate. Tables of small cases go through expectCounts, which compares the number
 * of items, while the wording is compared with expectItem. The contexts are local to a test, but
 * the ChannelCatalogue singleton is shared, so the test that extends it has to put it back.
 */
#include "AssistTestSupport.h"

#include "core/ChannelCatalogue.h"
#include "guide/AssistQuestions.h"

#include <algorithm>
#include <functional>
#include <tuple>

using namespace AssistTest;

namespace
{
// One case: a Context, the rule to run and how many items it must make; the
// items made are then compared by the test where it expects any.
struct Count
{
    // Label printed on failure. Several cases share a rule id, so the label is what tells them
    // apart.
    const char* what;
    const char* rule;
    // Changes the openContext it is given. It is called by expectCounts, not while the table is
    // built, so a stored lambda must own what it needs from a helper that has already returned.
    std::function<void (AutoFlow::Context&)> build;
    // Exact number of items, not a minimum: 0 states that the rule stays silent.
    size_t items;
};

// Runs a table of cases, giving each its own openContext so that channels added by one case can't
// reach the next. A mismatch is reported with EXPECT, so the remaining cases still run.
void expectCounts (std::initializer_list<Count> cases)
{
    for (const auto& c : cases)
    {
        auto context = openContext();
        c.build (context);
        EXPECT_EQ (run (c.rule, context).size(), c.items) << c.rule << ": " << c.what;
    }
}

// A channel that arrives at 1.0 ms, with the quality figures chosen by the caller. The tests below
// pass an snr of 0 for a result measured without a ratio, which is a different case from a very
// low ratio: low_snr and quality_ok skip it.
ChannelMeasurement withSnr (const char* id, float snr, bool certain = true, bool clipped = false)
{
    auto m = channel (id, 1.0f, snr);
    m.polarityCertain = certain;
    m.clipped = clipped;
    return m;
}

// Read by NoChannelsNothing, which expects these rules to stay silent on an empty session. A rule
// is covered there only if its id is listed here.
const char* const qualityRules[] = { "overload", "polarity_inverted", "polarity_uncertain",
                                     "low_snr", "quality_ok", "reference_channel" };
} // namespace

//==============================================================================
TEST (AssistSetupRules, WhenEachFires)
{
    // Returns a build function that adds n measured channels, all with the id fl_tw. Entries are
    // counted, not distinct ids: with 4 enabled and 5 added, not_measured must stay silent,
    // whereas counting ids would give 1 of 4 and a finding. The inner lambda copies n because the
    // parameter is gone by the time it runs.
    auto measured = [] (int n) {
        return [n] (AutoFlow::Context& c) {
            for (int i = 0; i < n; ++i)
                add (c, channel ("fl_tw"));
        };
    };

    // Most of these cases come as neighbours on either side of a condition. A reading of 70 shows
    // how the two noise rules share the work: uncalibrated it gives mic_spl and no noise_high,
    // calibrated it no longer gives mic_spl. The limit of 50.0 itself is still quiet;
    // NoiseThresholds continues from 50.1. Lambdas that capture measured by reference are fine
    // here, as expectCounts finishes before measured goes out of scope.
    expectCounts ({
        { "device open", "device_closed", [] (auto&) {}, 0 },
        { "device closed", "device_closed", [] (auto& c) { c.deviceOpen = false; }, 1 },
        { "nothing enabled, crossovers missing", "xover_unset", [&] (auto& c) { c.crossoverChannels = 0; measured (2) (c); }, 0 },
        { "nothing enabled, nothing measured", "not_measured", [] (auto&) {}, 0 },
        { "3 enabled, 3 crossed", "xover_unset", [] (auto& c) { c.enabledChannels = 3; c.crossoverChannels = 3; }, 0 },
        { "4 enabled, 5 measured", "not_measured", [&] (auto& c) { c.enabledChannels = 4; measured (5) (c); }, 0 },
        { "nothing measured, no target", "target_unset", [] (auto&) {}, 0 },
        { "one measured, no target", "target_unset", measured (1), 1 },
        { "one measured, a target", "target_unset", [&] (auto& c) { measured (1) (c); c.targetFreqs = { 1000.0f }; }, 0 },
        { "nothing measured, no mic file", "mic_curve", [] (auto&) {}, 0 },
        { "one measured, no mic file", "mic_curve", measured (1), 1 },
        { "one measured, a mic file", "mic_curve", [&] (auto& c) { measured (1) (c); c.micCurveLoaded = true; }, 0 },
        { "uncalibrated, no reading", "mic_spl", [] (auto&) {}, 0 },
        { "uncalibrated, reading 70", "mic_spl", [] (auto& c) { c.noiseDb = 70.0f; }, 1 },
        { "uncalibrated, reading 70", "noise_high", [] (auto& c) { c.noiseDb = 70.0f; }, 0 },
        { "calibrated, reading 70", "mic_spl", [] (auto& c) { c.micCalibrated = true; c.noiseDb = 70.0f; }, 0 },
        { "calibrated, 50.0", "noise_high", [] (auto& c) { c.micCalibrated = true; c.noiseDb = 50.0f; }, 0 },
        { "calibrated, no reading", "noise_high", [] (auto& c) { c.micCalibrated = true; }, 0 },
    });
}

TEST (AssistSetupRules, Texts)
{
    // One context is built up through the whole test. Leftovers from an earlier step do no harm,
    // because run asks for a single rule. The first step gives 3 enabled - 1 with a crossover = 2
    // channels in the title, while the evidence counts those already set, 1 / 3.
    auto c = openContext();
    c.enabledChannels = 3;
    c.crossoverChannels = 1;
    auto items = run ("xover_unset", c);
    ASSERT_EQ (items.size(), 1u);
    expectItem (items[0], "xover_unset", 8, "크로스오버가 없는 채널이 2개 있어요", { { "1 / 3 채널 설정됨", true } },
                "크로스오버 열기", "xover",
                "필터 없이 스윕을 크게 틀면 트위터가 상할 수 있어요. 측정 전에 크로스오버부터 설정하세요.");

    c.enabledChannels = 4;
    add (c, channel ("fl_tw"));
    // An entry without a result counts as not measured, so the title says 4 - 1 = 3 channels
    // although two entries are in the session.
    add (c, unmeasured ("fr_tw"));
    items = run ("not_measured", c);
    ASSERT_EQ (items.size(), 1u);
    expectItem (items[0], "not_measured", 2, "아직 측정하지 않은 채널이 3개 있어요", { { "1 / 4 측정됨", false } },
                "타임 얼라인먼트 측정", "sweep", "켜 둔 채널을 모두 측정해야 지연값과 레벨을 한꺼번에 맞출 수 있어요.");

    // The measured fl_tw added above is what lets target_unset and mic_curve speak: with nothing
    // measured both are silent, as the table in WhenEachFires shows.
    items = run ("target_unset", c);
    ASSERT_EQ (items.size(), 1u);
    expectItem (items[0], "target_unset", 1, "목표 곡선이 정해지지 않았어요", {}, "목표 곡선 열기", "target",
                "목표 곡선이 있어야 EQ로 줄일 곳과 둘 곳을 구분해 드릴 수 있어요.");

    items = run ("mic_curve", c);
    ASSERT_EQ (items.size(), 1u);
    expectItem (items[0], "mic_curve", 1, "마이크 보정 파일이 없어요", {}, "장치 화면 열기", "device",
                "UMIK-1처럼 개별 보정 파일이 있는 마이크라면 불러오세요. 마이크 자체의 고음 편차가 측정에서 빠집니다.");

    c.noiseDb = 70.0f;
    items = run ("mic_spl", c);
    ASSERT_EQ (items.size(), 1u);
    expectItem (items[0], "mic_spl", 1, "절대 음압 기준이 아직 없어요", {}, "기준 레벨 열기", "reflevel",
                "기준 레벨에서 마이크 입력을 맞춰야 dB SPL 숫자를 다른 날과 비교할 수 있어요.");
}

// Two steps, both exclusive at their lower end: above 50 the finding is mild with severity 2,
// above 60 it is strong with severity 4 and a warning line. So 60.0 is still mild and 60.1 is
// strong.
TEST (AssistSetupRules, NoiseThresholds)
{
    const char* mild = "측정은 되지만 저음과 잔향이 흔들릴 수 있어요. 가능하면 엔진과 공조를 끄세요.";
    const char* strong = "이 소음이면 저음과 잔향 측정을 믿기 어려워요. 엔진과 공조를 끄고 문을 닫은 뒤 다시 재 보세요. 40 dB 아래면 좋은 조건이에요.";
    struct Case
    {
        float noise;
        int severity;
        const char* line;
        bool warn;
        const char* detail;
        // Cases that leave this at -1 expect the unit "dB SPL"; the case with 1 expects "dB(A)".
        // The weighting changes the printed unit, not the severity, since 62.3 is judged like
        // 60.1.
        int weighting = -1;
    };
    const Case cases[] = {
        { 50.1f, 2, "배경 소음 50.1 dB SPL", false, mild },
        { 60.0f, 2, "배경 소음 60.0 dB SPL", false, mild },
        { 60.1f, 4, "배경 소음 60.1 dB SPL", true, strong },
        { 62.3f, 4, "배경 소음 62.3 dB(A)", true, strong, 1 },   // the meter's A weighting, as it reads
    };
    for (const auto& k : cases)
    {
        auto c = openContext();
        c.micCalibrated = true;
        c.noiseDb = k.noise;
        c.noiseWeighting = k.weighting;
        const auto items = run ("noise_high", c);
        // ASSERT, because items[0] is read next and would be out of range on an empty list. It
        // ends the test, so later cases don't run after such a failure.
        ASSERT_EQ (items.size(), 1u) << k.noise;
        expectItem (items[0], "noise_high", k.severity, "배경 소음이 커요", { { k.line, k.warn } }, "사운드 미터 열기",
                    "soundmeter", k.detail);
    }
}

//==============================================================================
TEST (AssistQualityRules, NoChannelsNothing)
{
    const auto c = openContext();
    for (const char* rule : qualityRules)
        EXPECT_TRUE (run (rule, c).empty()) << rule;
}

TEST (AssistQualityRules, OverloadAndPolarity)
{
    auto c = openContext();
    // Clipping counts even on a channel without a result: this one has to appear in the evidence.
    // It also comes before fl_tw there, since the lines follow the order in which the channels
    // were added, and the clean fl_wf is left out.
    auto clippedBare = unmeasured ("fr_tw");
    clippedBare.clipped = true;
    add (c, channel ("fl_wf"));
    add (c, clippedBare);
    add (c, withSnr ("fl_tw", 30.0f, true, true));

    auto items = run ("overload", c);
    ASSERT_EQ (items.size(), 1u);
    expectItem (items[0], "overload", 9, "마이크 입력이 찌그러진 측정이 있어요",
                { { "프론트 우측 트위터 · 입력 과부하", true }, { "프론트 좌측 트위터 · 입력 과부하", true } }, "다시 측정",
                "sweep", "과부하된 측정의 지연·응답·왜율은 믿을 수 없어요. 마이크 게인이나 출력 볼륨을 낮추고 그 채널을 다시 재 주세요.");

    // Negative but uncertain: only a polarity_uncertain line.
    auto p = openContext();
    // An inverted reading is trusted only when the polarity is certain. Of the three inverted
    // channels here, this one goes to polarity_uncertain, fr_mr makes the single polarity_inverted
    // item, and the unmeasured rl_wf makes none. The arrival of 3.456 ms is rounded to 3.46 in the
    // evidence.
    auto doubtful = withSnr ("fl_mr", 8.0f, false);
    doubtful.polarityPositive = false;
    add (p, doubtful);
    auto inverted = channel ("fr_mr", 3.456f);
    inverted.polarityPositive = false;
    add (p, inverted);
    auto invertedBare = unmeasured ("rl_wf");
    invertedBare.polarityPositive = false;
    add (p, invertedBare);

    items = run ("polarity_inverted", p);
    ASSERT_EQ (items.size(), 1u);
    expectItem (items[0], "polarity_inverted", 8, "프론트 우측 미드레인지 극성이 반대예요",
                { { "프론트 우측 미드레인지 · 첫 피크 \u2212", true }, { "도달 3.46 ms", false } }, "극성 바꾸고 다시 측정",
                "sweep",
                "임펄스 첫 봉우리가 아래로 향합니다. 이대로 지연값만 넣으면 짝을 이루는 유닛과 크로스오버 부근에서 서로 상쇄돼 "
                "소리가 비어요. 스피커 선의 +/\u2212를 바꾸거나 DSP에서 극성을 반전한 뒤 다시 재 보세요.");

    items = run ("polarity_uncertain", p);
    ASSERT_EQ (items.size(), 1u);
    expectItem (items[0], "polarity_uncertain", 4, "극성을 판단할 수 없는 채널이 있어요",
                { { "프론트 좌측 미드레인지 SNR 8.0 dB", true } }, "다시 측정", "sweep",
                "신호가 소음에 비해 작아서 첫 봉우리 방향이 분명하지 않아요. 출력을 조금 올려 다시 재 주세요.");
    EXPECT_TRUE (run ("low_snr", p).empty()); // the uncertain 8 dB channel is not listed twice
}

TEST (AssistQualityRules, LowSnr)
{
    // One channel of four is listed. 14.9 is below the limit, 15.0 is not, 0.0 stands for no
    // ratio, and the uncertain 8.0 belongs to polarity_uncertain, so the user doesn't read about
    // the same channel twice.
    auto c = openContext();
    add (c, withSnr ("fl_tw", 14.9f));
    add (c, withSnr ("fr_tw", 15.0f));
    add (c, withSnr ("fl_wf", 0.0f));
    add (c, withSnr ("fr_wf", 8.0f, false));
    const auto items = run ("low_snr", c);
    ASSERT_EQ (items.size(), 1u);
    expectItem (items[0], "low_snr", 4, "신호 대 소음이 낮은 측정이 있어요", { { "프론트 좌측 트위터 SNR 14.9 dB", true } },
                "기준 레벨 열기", "reflevel",
                "15 dB보다 낮으면 지연과 응답 값이 흔들릴 수 있어요. 출력 레벨을 올리거나 소음을 줄이고 다시 재 보세요.");
}

TEST (AssistQualityRules, QualityOk)
{
    // A session that earns the praise. The range is made from the rounded extremes, 31.2 to 31 and
    // 52.7 to 53, and the count is 3 because neither the channel without a ratio nor the
    // unmeasured one is included. The spoiler cases below start from the same session, so the
    // channel they add is the sole difference.
    auto clean = [] (AutoFlow::Context& c) {
        add (c, withSnr ("fl_tw", 31.2f));
        add (c, withSnr ("fr_tw", 40.0f));
        add (c, withSnr ("fl_wf", 52.7f));
        add (c, withSnr ("fr_wf", 0.0f)); // measured without a ratio: ignored
        add (c, unmeasured ("sub_l"));
    };

    auto c = openContext();
    clean (c);
    const auto items = run ("quality_ok", c);
    ASSERT_EQ (items.size(), 1u);
    expectItem (items[0], "quality_ok", 0, "측정 품질은 좋아요", { { "SNR 31~53 dB", false }, { "3채널", false } }, "", "",
                "모든 채널의 신호가 소음보다 충분히 크고 과부하도 없어서, 이 측정값은 믿어도 됩니다.");

    // Each of these removes the praise. The last three have no ratio: a
    // clipped or doubtful channel must still rule it out, or "no overload"
    // would stand beside an overload finding.
    auto unmeasuredClipped = unmeasured ("rl_wf");
    unmeasuredClipped.clipped = true;
    // A ratio of 24.9 dB is no reason for a low_snr finding, yet it is too low for praise. Between
    // 15 dB and the level praise needs, neither rule says anything about the ratio.
    const std::pair<const char*, ChannelMeasurement> spoilers[] = {
        { "24.9 dB", withSnr ("rl_tw", 24.9f) },
        { "clipped", withSnr ("rl_tw", 40.0f, true, true) },
        { "uncertain", withSnr ("rl_tw", 40.0f, false) },
        { "clipped without a ratio", withSnr ("rl_tw", 0.0f, true, true) },
        { "uncertain without a ratio", withSnr ("rl_tw", 0.0f, false) },
        { "clipped, neither measured nor a ratio", unmeasuredClipped },
    };
    for (const auto& [what, spoiler] : spoilers)
    {
        auto s = openContext();
        clean (s);
        add (s, spoiler);
        // The whole list is evaluated instead of quality_ok alone, because the point is what the
        // user sees side by side: the praise must be gone, and a clipped spoiler must bring
        // exactly one overload item, also when that channel has no ratio or no result.
        const auto all = idsOf (Assist::evaluate (s));
        EXPECT_EQ (std::count (all.begin(), all.end(), "quality_ok"), 0) << what;
        if (spoiler.clipped)
        {
            EXPECT_EQ (std::count (all.begin(), all.end(), "overload"), 1) << what;
        }
    }

    // Only channels without a ratio: nothing to praise.
    auto none = openContext();
    add (none, withSnr ("fl_tw", 0.0f));
    EXPECT_TRUE (run ("quality_ok", none).empty());
}

TEST (AssistQualityRules, ReferenceChannel)
{
    const char* detail = "기준 채널은 0 ms로 두고, 나머지 채널에 기준과의 차이만큼 지연을 넣으세요. 가장 많이 늦춰야 하는 채널부터 보여 드려요.";

    // A reference needs something to compare with. One timed channel and one unmeasured channel
    // give no finding.
    auto one = openContext();
    add (one, channel ("fl_tw", 2.0f));
    add (one, unmeasured ("fr_tw"));
    EXPECT_TRUE (run ("reference_channel", one).empty());

    // The latest arrival is the reference, and the others are listed by the delay they need,
    // largest first: 4.00 - 1.00 = 3.00 before 4.00 - 2.50 = 1.50. The order of adding plays no
    // part in that.
    auto c = openContext();
    add (c, channel ("fl_tw", 1.0f));
    add (c, channel ("fr_wf", 4.0f));
    add (c, channel ("fr_tw", 2.5f));
    auto items = run ("reference_channel", c);
    ASSERT_EQ (items.size(), 1u);
    expectItem (items[0], "reference_channel", 3, "프론트 우측 우퍼가 가장 늦게 도착해서 기준이 돼요",
                { { "기준 프론트 우측 우퍼 4.00 ms", false },
                  { "프론트 좌측 트위터 +3.00 ms", false },
                  { "프론트 우측 트위터 +1.50 ms", false } },
                "DSP 입력값 보기", "sweep", detail);

    // Six channels: the reference and the three earliest.
    auto six = openContext();
    // Measured from the reference at 5.0, the needed delays are 4.5, 4.0, 3.0, 2.0 and 1.0 ms. The
    // evidence stops after the three largest, so fl_mr with 2.0 and rr_wf with 1.0 are left out.
    const std::pair<const char*, float> timed[] = { { "fl_mr", 3.0f }, { "fl_wf", 5.0f }, { "fr_mr", 0.5f },
                                                    { "fr_wf", 2.0f }, { "rl_wf", 1.0f }, { "rr_wf", 4.0f } };
    for (const auto& [id, ms] : timed)
        add (six, channel (id, ms));
    items = run ("reference_channel", six);
    ASSERT_EQ (items.size(), 1u);
    expectItem (items[0], "reference_channel", 3, "프론트 좌측 우퍼가 가장 늦게 도착해서 기준이 돼요",
                { { "기준 프론트 좌측 우퍼 5.00 ms", false },
                  { "프론트 우측 미드레인지 +4.50 ms", false },
                  { "리어 좌측 우퍼 +4.00 ms", false },
                  { "프론트 우측 우퍼 +3.00 ms", false } },
                "DSP 입력값 보기", "sweep");

    // Two equally late channels: the first in session order is the reference.
    auto tie = openContext();
    // The equally late channel is still listed, with +0.00 ms, so a zero difference doesn't drop a
    // channel from the evidence.
    add (tie, channel ("fl_tw", 3.0f));
    add (tie, channel ("fr_tw", 3.0f));
    items = run ("reference_channel", tie);
    ASSERT_EQ (items.size(), 1u);
    expectItem (items[0], "reference_channel", 3, "프론트 좌측 트위터가 가장 늦게 도착해서 기준이 돼요",
                { { "기준 프론트 좌측 트위터 3.00 ms", false }, { "프론트 우측 트위터 +0.00 ms", false } }, "DSP 입력값 보기",
                "sweep");
}

// An arrival more than 1 ms before the sound was sent waits for a loopback
// calibration, as the time-alignment page and the reports say: the assistant
// says so too, lists those channels without an arrival ("보정 필요" as the
// page's cards, where it listed -16.33 ms), and never calls such a set trustworthy.
TEST (AssistQualityRules, ArrivalsThatWaitForALoopbackCalibration)
{
    // Builds a channel as a real measurement leaves it, with an impulse response. That matters for
    // negative arrivals: the channel still counts as measured although its arrival can't be used,
    // which is why the greeting below can speak of 2 channels.
    auto result = [] (const char* id, float delayMs, bool off = false) {
        auto m = channel (id, delayMs);
        m.ir = { 1.0f };   // a real result: measured whatever its arrival
        m.switchedOff = off;
        return m;
    };

    struct Case
    {
        const char* what;
        std::vector<ChannelMeasurement> channels;
        // Empty means that loopback_needed must not speak and that quality_ok must; otherwise the
        // lines are expected in this order, each marked as a warning.
        std::vector<const char*> waiting;   // evidence lines of loopback_needed
    };
    // The first case is used again as cases[0] after the loop, so it has to stay first. The limit
    // is exclusive: -1.0 ms is still an arrival, -2.0 ms waits for a calibration. The switched-off
    // -9.0 ms channel neither raises the finding nor blocks the praise.
    const Case cases[] = {
        { "every channel too early", { result ("fl_tw", -16.33f), result ("fr_tw", -16.0f) },
          { "프론트 좌측 트위터 · 보정 필요", "프론트 우측 트위터 · 보정 필요" } },
        { "one of three too early", { result ("fl_tw", 1.0f), result ("sub_l", -2.0f), result ("fr_tw", 1.2f) },
          { "서브우퍼 좌 · 보정 필요" } },
        { "0 and -1 ms are arrivals", { result ("fl_tw", 0.0f), result ("fr_tw", -1.0f) }, {} },
        { "a switched-off channel too early takes no part", { result ("fl_tw", 1.0f), result ("fr_tw", 1.2f), result ("sub_l", -9.0f, true) }, {} },
    };

    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.what);
        auto c = openContext();
        // A target and a microphone file keep target_unset and mic_curve out of the list, so that
        // what evaluate returns comes from the channels.
        c.targetFreqs = { 20.0f, 20000.0f };
        c.targetDb = { 0.0f, 0.0f };
        c.micCurveLoaded = true;
        c.session.channels = k.channels;

        std::vector<Line> lines;
        for (const char* line : k.waiting)
            lines.push_back ({ line, true });
        const auto items = Assist::evaluate (c);
        const auto waiting = run ("loopback_needed", c);
        const auto ids = idsOf (items);
        const bool praised = std::count (ids.begin(), ids.end(), "quality_ok") > 0;

        if (lines.empty())
        {
            EXPECT_TRUE (waiting.empty());
            EXPECT_TRUE (praised);
            continue;
        }
        EXPECT_FALSE (praised);
        // Checking that quality_ok is absent isn't enough: this also keeps the phrase that the
        // values can be trusted out of the advice of the other items.
        for (const auto& item : items)
            EXPECT_FALSE (item.detail.contains (u8 ("믿어도 됩니다"))) << item.id;
        ASSERT_EQ (waiting.size(), 1u);
        ASSERT_EQ (waiting[0].evidence.size(), lines.size());
        for (size_t i = 0; i < lines.size(); ++i)
        {
            EXPECT_EQ (waiting[0].evidence[i].text, u8 (lines[i].text));
            EXPECT_TRUE (waiting[0].evidence[i].warn);
        }
    }

    // Every channel too early: the finding in full, a thing to fix first in
    // the greeting, and the answer to how the delays are entered.
    auto c = openContext();
    c.targetFreqs = { 20.0f, 20000.0f };
    c.targetDb = { 0.0f, 0.0f };
    c.micCurveLoaded = true;
    c.session.channels = cases[0].channels;
    const auto items = Assist::evaluate (c);
    // Exactly one item, so the rules that compare arrivals, such as reference_channel and
    // lr_arrival, make nothing of -16.33 and -16.0 ms, even though the two differ by 0.33 ms.
    ASSERT_EQ (items.size(), 1u);
    expectItem (items[0], "loopback_needed", 5, "루프백 보정이 필요해요",
                { { "프론트 좌측 트위터 · 보정 필요", true }, { "프론트 우측 트위터 · 보정 필요", true } },
                "타임 얼라인먼트 보기", "sweep",
                "소리를 보내기 전에 도착한 것으로 나왔어요. 인터페이스 자체의 지연을 실제보다 크게 빼서 생기는 일이라, "
                "이대로는 지연값을 계산할 수 없어요. 타임 얼라인먼트에서 출력을 입력에 바로 연결하고 '루프백 보정'을 누르세요.");
    // Severity 5 is the lowest that the greeting counts as something to fix first; from 1 to 4 it
    // is something to refine. Both channels count as measured despite having no usable arrival.
    EXPECT_EQ (Assist::summary (c).lead, u8 ("2개 채널 측정을 읽었어요. 먼저 고쳐야 할 곳이 1개, 다듬을 곳이 0개 있어요."));
    EXPECT_EQ (idsOf (Assist::answer (u8 ("지연값을 어떻게 넣나요"), c).items), (std::vector<juce::String> { "loopback_needed" }));
}

// The polarity finding names the arrival as the time-alignment page shows
// it: "--" for one that waits for a loopback calibration (it read
// "도달 −16.33 ms").
TEST (AssistQualityRules, AnInvertedChannelTooEarlyShowsNoArrival)
{
    auto c = openContext();
    // The two arrivals lie on either side of the -1 ms limit. Both channels are inverted and give
    // an item each, but -16.33 ms is shown as "--" while -0.5 ms is shown as a number, with the
    // typographic minus U+2212 and not a hyphen.
    for (const auto& [id, delayMs] : { std::pair<const char*, float> { "fl_tw", -16.33f }, { "fr_tw", -0.5f } })
    {
        auto m = channel (id, delayMs);
        m.ir = { -1.0f };
        m.polarityPositive = false;
        add (c, m);
    }
    const auto items = run ("polarity_inverted", c);
    ASSERT_EQ (items.size(), 2u);
    ASSERT_EQ (items[0].evidence.size(), 2u);
    EXPECT_EQ (items[0].evidence[1].text, u8 ("도달 --"));
    ASSERT_EQ (items[1].evidence.size(), 2u);
    EXPECT_EQ (items[1].evidence[1].text, u8 ("도달 \u22120.50 ms"));
}

//==============================================================================
TEST (AssistTimingRules, LeftRightArrival)
{
    const char* detail = "먼저 도착하는 쪽으로 소리가 쏠려 들려요. 운전석이 그쪽 스피커에 더 가깝기 때문이고, 그 쪽 채널에 차이만큼 지연을 넣으면 가운데로 모입니다.";

    // Both the tweeters and the woofers are nominally 0.10 ms apart, yet only the tweeters are
    // reported. In float, 1.10 - 1.00 gives 0.10000002 and 2.30 - 2.20 gives 0.0999999, so the two
    // pairs fall on either side of the limit. Changing these arrivals, even by the same amount for
    // both sides, can move a pair across it.
    auto c = openContext();
    add (c, channel ("fr_tw", 1.10f));
    add (c, channel ("fl_tw", 1.00f));
    add (c, channel ("fl_wf", 2.20f));
    add (c, channel ("fr_wf", 2.30f));
    add (c, channel ("fl_mr", 1.00f));
    add (c, channel ("fr_mr", 0.0f)); // no arrival time
    add (c, channel ("rl_wf", 7.0f)); // partner not measured
    add (c, channel ("sub_r", 9.0f));
    // The right subwoofer was added before the left one, and the pair is found all the same: 9.00
    // - 5.00 = 4.00 ms.
    add (c, channel ("sub_l", 5.0f));
    auto items = run ("lr_arrival", c);
    ASSERT_EQ (items.size(), 2u);
    expectItem (items[0], "lr_arrival", 5, "프론트 좌측 트위터 소리가 0.10 ms 먼저 도착해요",
                { { "프론트 좌측 트위터 1.00 ms", false }, { "프론트 우측 트위터 1.10 ms", false } },
                "타임 얼라인먼트 보기", "sweep", detail);
    expectItem (items[1], "lr_arrival", 5, "서브우퍼 좌 소리가 4.00 ms 먼저 도착해요",
                { { "서브우퍼 좌 5.00 ms", false }, { "서브우퍼 우 9.00 ms", false } }, "타임 얼라인먼트 보기", "sweep");

    // Pairs are found from the left channel only.
    auto& catalogue = ChannelCatalogue::instance();
    // A copy, taken because the catalogue is one object shared by the whole test program. It is
    // written back at the end of the test; without that, the two door channels would remain for
    // the tests that run later.
    const auto saved = catalogue.channels;
    ChannelDef left, right;
    left.id = "door_l";
    left.side = 0;
    right.id = "door_r";
    right.side = 1;
    // Here the right channel names its partner and the left one doesn't. The 2.0 ms between them
    // would be reported for a known pair, so the empty result shows that this link alone isn't
    // followed.
    right.pairId = "door_l";
    catalogue.channels.push_back (left);
    catalogue.channels.push_back (right);
    auto doors = openContext();
    add (doors, channel ("door_l", 1.0f));
    add (doors, channel ("door_r", 3.0f));
    // EXPECT and not ASSERT: a failed ASSERT would return at once and skip restoring the catalogue
    // on the next line.
    EXPECT_TRUE (run ("lr_arrival", doors).empty());
    catalogue.channels = saved;
}

TEST (AssistTimingRules, SubwooferLate)
{
    const char* detail = "거리에 저음 필터의 지연까지 더해져 생기는 정상적인 차이예요. 서브를 당길 수는 없으니, 앞쪽 채널을 늦춰서 맞추세요. "
                         "맞추지 않으면 저음이 뒤에서 따로 들려요.";
    // Compares the latest subwoofer with the earliest front channel: 5.0 - 3.0 = 2.00 ms, taken
    // from fl_tw and not from fl_wf at 4.0. sub_r and sub_c are equally late, and the one added
    // first is named. The unmeasured fr_tw takes no part.
    auto c = openContext();
    add (c, channel ("fl_wf", 4.0f));
    add (c, channel ("sub_l", 4.5f));
    add (c, channel ("sub_r", 5.0f));
    add (c, channel ("sub_c", 5.0f));
    add (c, channel ("fl_tw", 3.0f));
    add (c, unmeasured ("fr_tw"));
    const auto items = run ("sub_late", c);
    ASSERT_EQ (items.size(), 1u);
    expectItem (items[0], "sub_late", 3, "서브우퍼 우가 앞 스피커보다 2.00 ms 늦게 도착해요",
                { { "서브우퍼 우 5.00 ms", false }, { "가장 빠른 앞 채널 3.00 ms", false } }, "크로스오버 정렬 열기",
                "xoveralign", detail);

    // The limit is reached at 2.00 ms, as above, but not at 1.99. Without a front channel there is
    // nothing to compare with, however far apart the subwoofers are, and an id in capitals is
    // still recognised as a subwoofer.
    expectCounts ({
        { "1.99 ms behind", "sub_late", [] (auto& c) { add (c, channel ("sub_l", 4.99f)); add (c, channel ("fl_tw", 3.0f)); }, 0 },
        { "sub earliest", "sub_late", [] (auto& c) { add (c, channel ("sub_l", 1.0f)); add (c, channel ("fl_tw", 3.0f)); }, 0 },
        { "only subs", "sub_late", [] (auto& c) { add (c, channel ("sub_l", 9.0f)); add (c, channel ("sub_r", 1.0f)); }, 0 },
        { "SUB_REAR counts", "sub_late", [] (auto& c) { add (c, channel ("SUB_REAR", 9.0f)); add (c, channel ("fl_tw", 3.0f)); }, 1 },
    });
}

TEST (AssistTimingRules, DelayOutlier)
{
    // The spread between earliest and latest is 13.0 - 1.0 = 12.00 ms, enough for a finding, while
    // 11.9 below is not. Of the two channels at 13.0 the first one added is named. A single
    // channel has no spread, so even 30 ms passes.
    auto c = openContext();
    add (c, channel ("fl_tw", 1.0f));
    add (c, channel ("fr_tw", 13.0f));
    add (c, channel ("fl_wf", 13.0f));
    const auto items = run ("delay_outlier", c);
    ASSERT_EQ (items.size(), 1u);
    expectItem (items[0], "delay_outlier", 5, "프론트 우측 트위터 도달 시간이 비정상적으로 늦어요",
                { { "최대 차이 12.00 ms", true } }, "다시 측정", "sweep",
                "차 안에서 스피커 사이 거리 차이는 보통 몇 ms 안쪽이에요. 반사음을 잡았거나 다른 채널 소리가 났을 수 있으니 "
                "출력 채널을 확인하고 다시 재 주세요.");

    expectCounts ({
        { "one channel", "delay_outlier", [] (auto& c) { add (c, channel ("fl_tw", 30.0f)); }, 0 },
        { "11.9 apart", "delay_outlier", [] (auto& c) { add (c, channel ("fl_tw", 1.0f)); add (c, channel ("fr_tw", 12.9f)); }, 0 },
    });
}

TEST (AssistTimingRules, NoTimingAdviceFromADelayCorrectedOtherwise)
{
    // After a loopback calibration four channels were measured again; the
    // left woofer and the right subwoofer still carry the delays corrected
    // with the driver's figure, the loop's 10.67 ms too late.
    const DelayCorrection calibrated { true, 32.0f / 3.0f }, driver { true, 0.0f };
    auto c = openContext();
    // The order matters, as the woofer is later reached by its index, channels[2].
    const std::tuple<const char*, float, DelayCorrection> timed[] = {
        { "fl_tw", 3.0f, calibrated }, { "fr_tw", 3.3f, calibrated }, { "fl_wf", 12.17f, driver },
        { "fr_wf", 3.6f, calibrated }, { "sub_l", 5.5f, calibrated }, { "sub_r", 20.0f, driver },
    };
    for (const auto& [id, ms, correction] : timed)
    {
        auto m = channel (id, ms);
        m.correction = correction;
        add (c, m);
    }

    // The rules work within the four calibrated channels. The tweeters differ by 3.3 - 3.0 = 0.30
    // ms, and the woofer and subwoofer pairs are skipped because their two sides are corrected
    // differently. sub_late gives 5.5 - 3.0 = 2.50 ms. Mixed together, the spread would be 20.0 -
    // 3.0 = 17 ms and delay_outlier would speak falsely.
    auto items = run ("lr_arrival", c);
    ASSERT_EQ (items.size(), 1u);
    EXPECT_EQ (items[0].title, u8 ("프론트 좌측 트위터 소리가 0.30 ms 먼저 도착해요"));
    items = run ("sub_late", c);
    ASSERT_EQ (items.size(), 1u);
    EXPECT_EQ (items[0].title, u8 ("서브우퍼 좌가 앞 스피커보다 2.50 ms 늦게 도착해요"));
    EXPECT_TRUE (run ("delay_outlier", c).empty());
    items = run ("reference_channel", c);
    ASSERT_EQ (items.size(), 1u);
    expectItem (items[0], "reference_channel", 3, "서브우퍼 좌가 가장 늦게 도착해서 기준이 돼요",
                { { "기준 서브우퍼 좌 5.50 ms", false },
                  { "프론트 좌측 트위터 +2.50 ms", false },
                  { "프론트 우측 트위터 +2.20 ms", false },
                  { "프론트 우측 우퍼 +1.90 ms", false } },
                "DSP 입력값 보기", "sweep");

    // When the woofer is the newest result, its correction is the one the
    // time-alignment page compares in, and so does the assistant.
    c.session.channels[2].newest = true;
    // Now the two channels with the driver's correction are the ones compared. They hold no
    // complete left and right pair, so lr_arrival is silent, and the other two rules both come to
    // 20.0 - 12.17 = 7.83 ms.
    EXPECT_TRUE (run ("lr_arrival", c).empty());
    items = run ("sub_late", c);
    ASSERT_EQ (items.size(), 1u);
    EXPECT_EQ (items[0].title, u8 ("서브우퍼 우가 앞 스피커보다 7.83 ms 늦게 도착해요"));
    items = run ("reference_channel", c);
    ASSERT_EQ (items.size(), 1u);
    expectItem (items[0], "reference_channel", 3, "서브우퍼 우가 가장 늦게 도착해서 기준이 돼요",
                { { "기준 서브우퍼 우 20.00 ms", false }, { "프론트 좌측 우퍼 +7.83 ms", false } },
                "DSP 입력값 보기", "sweep");
}

TEST (AssistTimingRules, CrossoverPolarity)
{
    auto woofer = channel ("fl_wf");
    woofer.polarityPositive = false;

    auto c = openContext();
    add (c, channel ("fl_tw"));
    add (c, woofer);
    auto items = run ("xover_polarity", c);
    ASSERT_EQ (items.size(), 1u); // (tweeter, woofer) gives none: the tweeter has no low-pass
    expectItem (items[0], "xover_polarity", 7, "프론트 좌측 우퍼와 프론트 좌측 트위터가 2.2 kHz 부근에서 상쇄돼요",
                { { "프론트 좌측 우퍼 반대", true }, { "프론트 좌측 트위터 정상", false }, { "크로스오버 2.2 kHz", false } },
                "크로스오버 정렬 열기", "xoveralign",
                "두 유닛이 만나는 크로스오버 대역에서 극성이 서로 반대예요. 이 대역이 움푹 꺼지는데, EQ로는 채워지지 않아요. "
                "한쪽 극성을 바꾼 뒤 크로스오버 정렬에서 합산을 확인하세요.");

    // Both orders qualify when each low-pass meets the other's high-pass.
    auto both = openContext();
    // The first number is the high-pass frequency and the second the low-pass, as the ratio helper
    // below also fills them. With 1000 Hz in all four places, mid and midwoofer each qualify as
    // the lower unit, giving two items in which the channel with the low-pass is named first.
    both.crossovers["fl_mr"] = { 1000.0f, 1000.0f, 24, 24, 0, 0 };
    both.crossovers["fl_mw"] = { 1000.0f, 1000.0f, 24, 24, 0, 0 };
    auto mid = channel ("fl_mr");
    mid.polarityPositive = false;
    add (both, mid);
    add (both, channel ("fl_mw"));
    items = run ("xover_polarity", both);
    ASSERT_EQ (items.size(), 2u);
    EXPECT_EQ (items[0].title, u8 ("프론트 좌측 미드레인지와 프론트 좌측 미드우퍼가 1.0 kHz 부근에서 상쇄돼요"));
    EXPECT_EQ (items[1].title, u8 ("프론트 좌측 미드우퍼와 프론트 좌측 미드레인지가 1.0 kHz 부근에서 상쇄돼요"));

    // Sets the woofer's low-pass and the tweeter's high-pass and adds both channels with opposite
    // polarity. Everything is captured by value, since the returned function runs after this call
    // has ended.
    auto ratio = [woofer] (float lp, float hp) {
        return [=] (AutoFlow::Context& x) {
            x.crossovers["fl_wf"] = { 50.0f, lp, 24, 24, 0, 0 };
            x.crossovers["fl_tw"] = { hp, 0.0f, 24, 24, 0, 0 };
            add (x, woofer);
            add (x, channel ("fl_tw"));
        };
    };
    // The frequencies needn't be equal to count as one crossover. Low-pass divided by high-pass
    // may be 1.4 or 1.43, but 0.7 and 1.45 are too far apart. Both channels must also be measured,
    // with certain and opposite polarity, and sit on the same side.
    expectCounts ({
        { "left woofer, right tweeter", "xover_polarity", [&] (auto& x) { add (x, woofer); add (x, channel ("fr_tw")); }, 0 },
        { "uncertain tweeter", "xover_polarity", [&] (auto& x) { add (x, woofer); add (x, withSnr ("fl_tw", 30.0f, false)); }, 0 },
        { "unmeasured tweeter", "xover_polarity", [&] (auto& x) { add (x, woofer); add (x, unmeasured ("fl_tw")); }, 0 },
        { "1430 / 1000", "xover_polarity", ratio (1430.0f, 1000.0f), 1 },
        { "1400 / 2000", "xover_polarity", ratio (1400.0f, 2000.0f), 0 },
        { "1400 / 1000", "xover_polarity", ratio (1400.0f, 1000.0f), 1 },
        { "1450 / 1000", "xover_polarity", ratio (1450.0f, 1000.0f), 0 },
        { "same polarity", "xover_polarity", [] (auto& x) { add (x, channel ("fl_wf")); add (x, channel ("fl_tw")); }, 0 },
    });
}

//==============================================================================
TEST (AssistRoomRules, WhenEachFires)
{
    auto acoustics = [] (float t20, float c50) {
        return [=] (AutoFlow::Context& c) {
            c.session.acoustics.valid = true;
            c.session.acoustics.t20Ms = t20;
            c.session.acoustics.c50Db = c50;
        };
    };
    // Both frequencies are fixed at 100 Hz because these cases count items and don't read their
    // text. The figures go through a reference into the session; a copy would leave the context
    // unchanged.
    auto distortion = [] (float thd, float rub, float floor) {
        return [=] (AutoFlow::Context& c) {
            auto& d = c.session.distortion;
            d.valid = true;
            d.worstThdPct = thd;
            d.worstThdHz = 100.0f;
            d.worstRubPct = rub;
            d.worstRubHz = 100.0f;
            d.noiseFloorPct = floor;
        };
    };
    auto bands = [] (std::vector<float> centres, std::vector<float> t20) {
        return [=] (AutoFlow::Context& c) {
            c.session.acoustics.valid = true;
            c.session.acoustics.bandCentres = centres;
            c.session.acoustics.bandT20Ms = t20;
        };
    };

    // The limits for T20, C50, THD, Rub & Buzz and the noise floor are exclusive, but reverb_lf
    // already speaks at exactly twice: 400 / 200 does, 399 / 200 doesn't. Most silent cases hold
    // figures that would otherwise fire, such as a T20 of 900 ms without a valid result or 400
    // against 100 ms in lists of unequal length. In the last three, valid is cleared after
    // distortion has run, because that helper sets it.
    expectCounts ({
        { "T20 exactly 250", "reverb_long", acoustics (250.0f, 1.0f), 0 },
        { "T20 250.4", "reverb_long", acoustics (250.4f, 1.0f), 1 },
        { "no acoustics result", "reverb_long", [] (auto& c) { c.session.acoustics.t20Ms = 900.0f; }, 0 },
        { "C50 0.0", "clarity_low", acoustics (100.0f, 0.0f), 0 },
        { "C50 -0.3", "clarity_low", acoustics (100.0f, -0.3f), 1 },
        { "no acoustics result", "clarity_low", [] (auto& c) { c.session.acoustics.c50Db = -9.0f; }, 0 },
        { "no acoustics result", "reverb_lf",
          [] (auto& c) { c.session.acoustics.bandCentres = { 63.0f, 1000.0f }; c.session.acoustics.bandT20Ms = { 900.0f, 100.0f }; }, 0 },
        { "exactly twice", "reverb_lf", bands ({ 63.0f, 1000.0f }, { 400.0f, 200.0f }), 1 },
        { "just under twice", "reverb_lf", bands ({ 63.0f, 1000.0f }, { 399.0f, 200.0f }), 0 },
        { "lists of different lengths", "reverb_lf", bands ({ 63.0f, 1000.0f }, { 400.0f, 100.0f, 100.0f }), 0 },
        { "no positive low band", "reverb_lf", bands ({ 63.0f, 125.0f, 1000.0f }, { 0.0f, -1.0f, 100.0f }), 0 },
        { "no positive mid band", "reverb_lf", bands ({ 63.0f, 250.0f, 4000.0f, 1000.0f }, { 400.0f, 50.0f, 50.0f, 0.0f }), 0 },
        // Band times shorter than their octave filter can show (a session
        // written before they were withheld) are no figures.
        { "low band within its filter's ring-down", "reverb_lf", bands ({ 125.0f, 1000.0f }, { 150.0f, 60.0f }), 0 },
        { "mid band within its filter's ring-down", "reverb_lf", bands ({ 63.0f, 1000.0f }, { 400.0f, 20.0f }), 0 },
        { "THD exactly 3", "thd_high", distortion (3.0f, 0.0f, 0.0f), 0 },
        { "THD 3.04", "thd_high", distortion (3.04f, 0.0f, 0.0f), 1 },
        { "Rub & Buzz exactly 1", "rubbuzz", distortion (0.0f, 1.0f, 0.0f), 0 },
        { "floor exactly 1", "distortion_floor", distortion (0.0f, 0.0f, 1.0f), 0 },
        { "summary not valid", "thd_high", [&] (auto& c) { distortion (9.0f, 9.0f, 9.0f) (c); c.session.distortion.valid = false; }, 0 },
        { "summary not valid", "rubbuzz", [&] (auto& c) { distortion (9.0f, 9.0f, 9.0f) (c); c.session.distortion.valid = false; }, 0 },
        { "summary not valid", "distortion_floor", [&] (auto& c) { distortion (9.0f, 9.0f, 9.0f) (c); c.session.distortion.valid = false; }, 0 },
    });
}

TEST (AssistRoomRules, Texts)
{
    auto c = openContext();
    // This reference and d below point into c, so a later change to a band time is seen by the
    // next run without building a new context.
    auto& a = c.session.acoustics;
    a.valid = true;
    a.t20Ms = 250.4f;
    a.c50Db = -0.3f;
    a.bandCentres = { 63.0f, 125.0f, 250.0f, 500.0f, 1000.0f, 2000.0f, 4000.0f, 8000.0f };
    // The low side is the longest of the 63 and 125 Hz bands, the middle is the mean of 500, 1000
    // and 2000 Hz: (200 + 180 + 170) / 3 = 183 ms. 400 / 183 = 2.18, so the finding speaks. The
    // 250 Hz and 4000 Hz bands belong to neither side.
    a.bandT20Ms = { 400.0f, 380.0f, 300.0f, 200.0f, 180.0f, 170.0f, 150.0f, 120.0f };
    auto& d = c.session.distortion;
    d.valid = true;
    d.channelName = u8 ("프론트 좌측 우퍼");
    // Just over its limit, so the finding appears although the text rounds it to 3.0%. The T20 of
    // 250.4 ms is likewise printed as 250, since limits are checked before rounding.
    d.worstThdPct = 3.04f;
    d.worstThdHz = 2236.0f;
    d.worstRubPct = 1.26f;
    d.worstRubHz = 62.5f;
    d.noiseFloorPct = 1.06f;

    // The items come by falling severity, here 4, 4, 3, 2, 2, 1. No channel is measured, so the
    // rules that need one add nothing to the six.
    const auto items = Assist::evaluate (c);
    ASSERT_EQ (items.size(), 6u);
    expectItem (items[0], "thd_high", 4, "2.2 kHz에서 왜율이 높아요",
                { { "THD 3.0% @ 2.2 kHz", true }, { "프론트 좌측 우퍼", false } }, "왜율 스윕 열기", "distortion",
                "이 주파수에서 소리가 깨지기 시작해요. 그 대역의 EQ 부스트를 줄이거나, 크로스오버를 조금 올려 유닛 부담을 덜어 주세요.");
    expectItem (items[1], "rubbuzz", 4, "63 Hz에서 떨림 성분이 있어요", { { "Rub & Buzz 1.3% @ 63 Hz", true } },
                "왜율 스윕 열기", "distortion",
                "6~10차 고조파가 튀는 건 도어 트림이나 패널이 떠는 소리일 가능성이 커요. 그 주파수의 톤을 틀어 놓고 떨리는 곳을 손으로 눌러 찾아 보세요.");
    expectItem (items[2], "reverb_lf", 3, "63 Hz 대역이 오래 울려요",
                { { "63 Hz T20 400 ms", true }, { "중음 평균 183 ms", false } }, "실내 음향 열기", "acoustics",
                "저음이 중음보다 두 배 넘게 오래 남아요. 부밍(웅웅거림)으로 들리고, 이 대역의 넓은 봉우리는 EQ 컷이 잘 듣습니다.");
    expectItem (items[3], "reverb_long", 2, "잔향이 차 안치고 길어요", { { "T20 250 ms", true } }, "실내 음향 열기", "acoustics",
                "소리가 뭉치고 답답하게 들릴 수 있어요. 시트·매트 같은 흡음이 적거나 마이크 주변이 단단한 면이면 이렇게 나와요.");
    expectItem (items[4], "clarity_low", 2, "말소리 명료도가 낮아요", { { "C50 \u22120.3 dB", true } }, "실내 음향 열기",
                "acoustics", "초반 50 ms 안의 소리보다 그 뒤 소리가 더 커요. 보컬이 흐리게 들릴 수 있어요.");
    expectItem (items[5], "distortion_floor", 1, "왜율 측정의 바닥이 높아요", { { "측정 한계 1.1%", false } },
                "왜율 스윕 열기", "distortion",
                "소음 때문에 이보다 작은 왜율은 구분할 수 없어요. 출력을 올리거나 조용한 곳에서 다시 재면 더 작은 값까지 볼 수 있어요.");

    // The longer of two low bands names the booming frequency.
    a.bandT20Ms[0] = 360.0f;
    // With 63 Hz lowered to 360 ms, the 380 ms at 125 Hz is the longest. It still exceeds twice
    // the middle mean, 380 / 183 = 2.07, so the finding stays and only its frequency changes.
    const auto lf = run ("reverb_lf", c);
    ASSERT_EQ (lf.size(), 1u);
    EXPECT_EQ (lf[0].title, u8 ("125 Hz 대역이 오래 울려요"));
    EXPECT_EQ (lf[0].evidence[0].text, u8 ("125 Hz T20 380 ms"));
}

//==============================================================================
// Four channels switched on, two of them measured. Switched off but kept
// with results: the left woofer (inverted, a narrow dip), a door channel
// (a broad peak and dip) and both subwoofers (one clipped and doubtful, one
// quiet). Unmarked, the same results are what each rule would name.
namespace
{
AutoFlow::Context withSwitchedOffResults (bool marked)
{
    auto c = flatTarget();
    c.enabledChannels = 4;
    c.crossoverChannels = 4;
    c.micCurveLoaded = true;
    add (c, channel ("fl_tw", 1.0f, 40.0f));
    add (c, channel ("fr_tw", 1.05f, 35.0f));

    auto woofer = measured ("fl_wf", notched);
    woofer.delayMs = 1.2f;
    woofer.snrDb = 40.0f;
    woofer.polarityPositive = false;
    auto door = measured ("door", shaped);
    door.delayMs = 1.1f;
    door.snrDb = 40.0f;
    auto subLeft = channel ("sub_l", 3.0f, 30.0f);
    subLeft.clipped = true;
    subLeft.polarityCertain = false;
    auto subRight = channel ("sub_r", 3.2f, 10.0f);
    for (auto* m : { &woofer, &door, &subLeft, &subRight })
    {
        m->switchedOff = marked;
        add (c, *m);
    }
    return c;
}

// Looks for the name as part of the title or of an evidence line. The detail text isn't searched.
bool names (const std::vector<Assist::Item>& items, const juce::String& name)
{
    for (const auto& item : items)
    {
        if (item.title.contains (name))
            return true;
        for (const auto& line : item.evidence)
            if (line.text.contains (name))
                return true;
    }
    return false;
}
} // namespace

TEST (AssistSwitchedOff, NoRuleCountsOrNamesASwitchedOffChannel)
{
    // The counter-check for the loop further down: a rule that wouldn't name these channels even
    // when they are on would pass there without proving anything. Each pair gives a rule and one
    // channel it must name in the unmarked session.
    const std::pair<const char*, const char*> named[] = {
        { "overload", "서브우퍼 좌" },           { "polarity_inverted", "프론트 좌측 우퍼" },
        { "polarity_uncertain", "서브우퍼 좌" }, { "low_snr", "서브우퍼 우" },
        { "lr_arrival", "서브우퍼 좌" },         { "sub_late", "서브우퍼 우" },
        { "xover_polarity", "프론트 좌측 우퍼" }, { "narrow_dip", "프론트 좌측 우퍼" },
        { "broad_peak", "door" },                { "broad_dip", "door" },
    };
    const auto unmarked = withSwitchedOffResults (false);
    for (const auto& [rule, name] : named)
        EXPECT_TRUE (names (run (rule, unmarked), u8 (name))) << rule << " should read " << name << " while it is on";

    const auto c = withSwitchedOffResults (true);
    // Goes through the whole rule table and not just the rules listed above, so a rule added to
    // Assist::rules later is checked here without changing this test.
    for (const auto& [id, rule] : Assist::rules())
        for (const char* name : { "프론트 좌측 우퍼", "서브우퍼 좌", "서브우퍼 우", "door" })
            EXPECT_FALSE (names (run (id, c), u8 (name))) << id << " names the switched-off " << name;

    // Two of the four switched-on channels are measured.
    EXPECT_EQ (Assist::countMeasuredChannels (c), 2);
    // The tweeters are the one pair left; the two subwoofers would make a second if they were on.
    EXPECT_EQ (Assist::leftRightPairs (c).size(), 1u);
    // The switched-off results don't fill the gap: 4 enabled - 2 measured = 2 missing, although
    // six channels in the session hold results.
    auto items = run ("not_measured", c);
    ASSERT_EQ (items.size(), 1u);
    expectItem (items[0], "not_measured", 2, "아직 측정하지 않은 채널이 2개 있어요", { { "2 / 4 측정됨", false } },
                "타임 얼라인먼트 측정", "sweep");
    // Praise is possible because the clipped sub_l and the 10 dB of sub_r no longer count against
    // it. The range and the number of channels come from the two tweeters alone, 35 and 40 dB.
    items = run ("quality_ok", c);
    ASSERT_EQ (items.size(), 1u);
    expectItem (items[0], "quality_ok", 0, "측정 품질은 좋아요", { { "SNR 35~40 dB", false }, { "2채널", false } }, "", "");
    EXPECT_TRUE (Assist::summary (c).lead.startsWith (u8 ("2개 채널 측정을 읽었어요."))) << Assist::summary (c).lead;
}
