#include "AssistTestSupport.h"

#include "guide/AssistQuestions.h"

#include <limits>

using namespace AssistTest;

namespace
{
int rowOf (const char* id)
{
    const auto& table = Assist::questions();
    for (size_t i = 0; i < table.size(); ++i)
        if (juce::String (table[i].id) == id)
            return (int) i;
    return -1;
}

juce::String questionOf (const char* id) { return u8 (Assist::questions()[(size_t) rowOf (id)].question); }

juce::StringArray questionsOf (std::initializer_list<const char*> ids)
{
    juce::StringArray out;
    for (auto* id : ids)
        out.add (questionOf (id));
    return out;
}

/** Three measured channels (flat curves, no arrival times, no ratio), a target, a
    correction file and a calibrated meter: only what a test adds speaks. */
AutoFlow::Context quietContext()
{
    auto c = openContext();
    for (auto* id : { "fl_tw", "fr_tw", "sub" })
    {
        auto m = unmeasured (id);
        m.magDb.assign (513, 0.0f); // no ratio: not praised by quality_ok either
        m.delayMs = std::numeric_limits<float>::quiet_NaN(); // no arrival time: nothing to align
        add (c, m);
    }
    c.enabledChannels = 3;
    c.crossoverChannels = 3;
    c.targetFreqs = { 20.0f, 20000.0f };
    c.targetDb = { 0.0f, 0.0f };
    c.micCurveLoaded = true;
    c.micCalibrated = true;
    return c;
}

} // namespace

namespace juce
{
// Readable failures for lists of questions.
inline void PrintTo (const StringArray& a, std::ostream* os) { *os << "{ " << a.joinIntoString (" | ") << " }"; }
} // namespace juce

namespace
{
int countSeverity (const std::vector<Assist::Item>& items, int lo, int hi)
{
    int n = 0;
    for (const auto& item : items)
        n += (item.severity >= lo && item.severity <= hi) ? 1 : 0;
    return n;
}
} // namespace

TEST (AssistQuestions, TableOfTwentyFiveRowsBuiltOnce)
{
    const char* ids[] = { "image_shift", "bass_weak", "sub_detached", "treble_harsh", "muffled", "distort_loud",
                          "rattle", "midbass_hole", "stage_low", "stage_narrow", "inconsistent", "no_signal",
                          "polarity_q", "delay_how", "eq_howmuch", "xover_freq", "lr_volume", "boomy",
                          "timing_off", "mic_cal", "noisy_place", "tweeter_loud", "score_low",
                          "report_explain", "where_start" };
    const auto& table = Assist::questions();
    ASSERT_EQ (table.size(), 25u);
    EXPECT_EQ (&table, &Assist::questions());

    // Every rule id a row names is a rule of the table.
    juce::StringArray ruleIds;
    for (const auto& [id, rule] : Assist::rules())
        ruleIds.add (id);

    for (size_t i = 0; i < table.size(); ++i)
    {
        SCOPED_TRACE (ids[i]);
        EXPECT_STREQ (table[i].id, ids[i]);
        for (const auto& id : Assist::splitList (table[i].ruleIds, ','))
            EXPECT_TRUE (ruleIds.contains (id)) << id;
        EXPECT_FALSE (Assist::splitList (table[i].keywords, '|').isEmpty());
        EXPECT_TRUE (u8 (table[i].question).isNotEmpty());
        EXPECT_TRUE (u8 (table[i].buttonLabel).isNotEmpty());
        EXPECT_TRUE (juce::String (table[i].panel).isNotEmpty());
    }
    EXPECT_EQ (u8 (table[19].question), u8 ("마이크 보정은 꼭 해야 하나요"));
    EXPECT_STREQ (table[24].panel, "auto");
}

TEST (AssistQuestions, NormaliseAndSplit)
{
    const struct { const char* in; const char* out; } cases[] = {
        { "EQ는 얼마나 해야 하나요?", "eq는얼마나해야하나요" },
        { "DSP 지연 몇ms?", "dsp지연몇ms" },
        { "  UMIK-1 \t보정\n파일  ", "umik1보정파일" },
        { "저장 \xc2\xb7 리포트\xe2\x80\xa6 \xe2\x88\x92" "3 dB!", "저장리포트3db" },
        { "?!.,;:()[]", "" },
        { "", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (Assist::normalise (u8 (c.in)), u8 (c.out)) << c.in;

    EXPECT_EQ (Assist::splitList (" a, b ,,c , ", ','), juce::StringArray ({ "a", "b", "c" }));
    EXPECT_EQ (Assist::splitList ("", '|'), juce::StringArray());
    EXPECT_EQ (Assist::splitList ("|| |", '|'), juce::StringArray());
    EXPECT_EQ (Assist::splitList (u8 ("쏠|치우 | 한쪽").toRawUTF8(), '|'), [] { juce::StringArray a; a.add (u8 ("쏠")); a.add (u8 ("치우")); a.add (u8 ("한쪽")); return a; }());
}

TEST (AssistQuestions, MatchingScoresAndChoosesRows)
{
    const struct { const char* text; const char* row; int score; } cases[] = {
        { "소리가 답답해요", "muffled", 2 },
        { "베이스가 약해요", "bass_weak", 5 },
        { "서브 우퍼가 약해요", "bass_weak", 4 },
        { "UMIK 보정 파일", "mic_cal", 8 },
        { "고객에게 결과를 설명하고 싶어요", "report_explain", 4 },
        { "EQ는 얼마나 해야 하나요?", "eq_howmuch", 5 },
        { "DSP 지연 몇ms?", "delay_how", 8 },
        { "목표 점수가 낮아요", "stage_low", 2 }, // ties with score_low: the earlier row
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        const int row = Assist::bestQuestion (u8 (c.text));
        ASSERT_EQ (row, rowOf (c.row));
        EXPECT_EQ (Assist::matchScore (Assist::questions()[(size_t) row], Assist::normalise (u8 (c.text))), c.score);
    }

    const auto norm = Assist::normalise (u8 ("서브 우퍼가 약해요"));
    EXPECT_EQ (Assist::matchScore (Assist::questions()[(size_t) rowOf ("sub_detached")], norm), 2);
    EXPECT_EQ (Assist::matchScore (Assist::questions()[(size_t) rowOf ("score_low")], Assist::normalise (u8 ("목표 점수가 낮아요"))), 2);

    // A keyword counts once however often it occurs.
    EXPECT_EQ (Assist::matchScore (Assist::questions()[(size_t) rowOf ("muffled")], Assist::normalise (u8 ("답답 답답 답답"))), 2);

    // Only one-letter keywords, nothing at all, or blank: no row.
    for (const char* text : { "쏘는 느낌", "팬", "안녕하세요", "", "   ", "?!" })
        EXPECT_EQ (Assist::bestQuestion (u8 (text)), -1) << text;
}

TEST (AssistAnswer, UnmatchedTextOffersTheThreeClosestQuestions)
{
    const AutoFlow::Context context;
    const struct { const char* text; std::initializer_list<const char*> chips; } cases[] = {
        { "쏘는 느낌", { "treble_harsh", "image_shift", "bass_weak" } },
        { "안녕하세요", { "image_shift", "bass_weak", "sub_detached" } },
        { "", { "image_shift", "bass_weak", "sub_detached" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        const auto reply = Assist::answer (u8 (c.text), context);
        EXPECT_FALSE (reply.matched);
        EXPECT_EQ (reply.question, u8 (c.text));
        EXPECT_EQ (reply.lead, u8 ("이 질문에는 준비된 답이 없어요. 비슷한 증상을 골라 주시면 측정값으로 확인해 드릴게요."));
        EXPECT_TRUE (reply.items.empty());
        EXPECT_EQ (reply.chips, questionsOf (c.chips));
    }
}

TEST (AssistAnswer, MatchedRowsAnswerWithFindingsOrAdvice)
{
    // Nothing found for where_start: the advice with the AUTO button.
    {
        auto c = quietContext();
        const auto reply = Assist::answer (u8 ("어디서부터 시작해야 하나요"), c);
        EXPECT_TRUE (reply.matched);
        EXPECT_TRUE (reply.chips.isEmpty());
        EXPECT_EQ (reply.lead, u8 ("\u2018어디서부터 시작해야 하나요\u2019 \u2014 지금 측정값에서는 원인이 보이지 않아요. 이렇게 확인해 보세요."));
        ASSERT_EQ (reply.items.size(), 1u);
        expectItem (reply.items[0], "fallback", 0, "AUTO 모드가 순서대로 안내해요", {}, "AUTO 모드 시작", "auto",
                    "장치 → 채널 → 크로스오버 → 기준 레벨 → 타임 얼라인먼트 → EQ 순서예요. 순서를 어기면 앞 단계가 무효가 되는 곳이 있어서, 처음이라면 AUTO 모드를 켜는 걸 권해요.");
    }

    // The same row with the device closed and channels missing: the findings,
    // in evaluate's order, under the row's own question (not the user's words).
    {
        auto c = quietContext();
        c.deviceOpen = false;
        c.enabledChannels = 5;
        c.crossoverChannels = 3;
        const auto reply = Assist::answer (u8 ("처음인데 뭐부터?"), c);
        EXPECT_EQ (reply.question, u8 ("처음인데 뭐부터?"));
        EXPECT_EQ (reply.lead, u8 ("\u2018어디서부터 시작해야 하나요\u2019 \u2014 이 차의 측정값으로 확인한 내용이에요."));
        EXPECT_EQ (idsOf (reply.items), (std::vector<juce::String> { "device_closed", "xover_unset", "not_measured" }));
    }

    // report_explain takes quality_ok, severity 0 included.
    {
        auto c = quietContext();
        auto ok = channel ("fl_mid", 1.0f, 40.0f);
        add (c, ok);
        c.enabledChannels = 4;
        c.crossoverChannels = 4;
        ASSERT_FALSE (run ("quality_ok", c).empty());
        const auto reply = Assist::answer (u8 ("고객에게 결과를 설명하고 싶어요"), c);
        EXPECT_EQ (reply.lead, u8 ("\u2018고객에게 결과를 설명하고 싶어요\u2019 \u2014 이 차의 측정값으로 확인한 내용이에요."));
        ASSERT_FALSE (reply.items.empty());
        EXPECT_EQ (reply.items[0].id, "quality_ok");
        EXPECT_EQ (reply.items[0].severity, 0);
    }
}

TEST (AssistAnswer, EveryQuestionAsAChipIsAnsweredByItsOwnRow)
{
    const auto c = quietContext();
    const auto& table = Assist::questions();
    for (int i = 0; i < (int) table.size(); ++i)
    {
        SCOPED_TRACE (table[(size_t) i].id);
        const auto q = u8 (table[(size_t) i].question);
        EXPECT_EQ (Assist::questionIndex (q), i);

        const auto reply = Assist::answerRow (i, q, c);
        EXPECT_TRUE (reply.matched);
        EXPECT_TRUE (reply.lead.startsWith (u8 ("\u2018") + q + u8 ("\u2019 \u2014 "))) << reply.lead;

        // Typed, every question but score_low's finds its own row as well.
        if (juce::String (table[(size_t) i].id) != "score_low")
        {
            EXPECT_EQ (Assist::bestQuestion (q), i);
        }
    }
    EXPECT_EQ (Assist::questionIndex ("nothing"), -1);
}

TEST (AssistSummary, GreetingCountsWhatToFixAndWhatToRefine)
{
    // No findings at all is impossible with a default Context (the device is
    // closed), so the first case reads the device rule only.
    {
        AutoFlow::Context c;
        const auto reply = Assist::summary (c);
        EXPECT_TRUE (reply.question.isEmpty());
        EXPECT_TRUE (reply.matched);
        EXPECT_TRUE (reply.chips.isEmpty());
        EXPECT_EQ (idsOf (reply.items), (std::vector<juce::String> { "device_closed" }));
        EXPECT_EQ (reply.lead, u8 ("아직 측정한 채널이 없어요. 측정 전에 확인할 것이 1개 있어요."));
    }

    {
        const auto c = openContext();
        EXPECT_TRUE (Assist::evaluate (c).empty());
        EXPECT_EQ (Assist::summary (c).lead, u8 ("아직 측정 결과가 없어요. 장치와 채널을 정하고 타임 얼라인먼트부터 측정하면, 여기서 결과를 읽고 다음 할 일을 알려 드려요."));
    }

    // 3 measured channels, one finding of severity 9, two of severity 2.
    {
        auto c = quietContext();
        c.deviceOpen = false;   // device_closed, 9
        c.enabledChannels = 4;  // not_measured, 2
        c.crossoverChannels = 4;
        c.noiseDb = 55.0f;      // noise_high, 2
        const auto items = Assist::evaluate (c);
        ASSERT_EQ (countSeverity (items, 5, 9), 1);
        ASSERT_EQ (countSeverity (items, 1, 4), 2);
        EXPECT_EQ (Assist::countMeasuredChannels (c), 3);
        EXPECT_EQ (Assist::summary (c).lead, u8 ("3개 채널 측정을 읽었어요. 먼저 고쳐야 할 곳이 1개, 다듬을 곳이 2개 있어요."));

        c.noiseDb = 0.0f;
        c.enabledChannels = 3;
        EXPECT_EQ (Assist::summary (c).lead, u8 ("3개 채널 측정을 읽었어요. 먼저 고쳐야 할 곳이 1개, 다듬을 곳이 0개 있어요."));

        c.deviceOpen = true;
        c.noiseDb = 55.0f;
        EXPECT_EQ (Assist::summary (c).lead, u8 ("3개 채널 측정을 읽었어요. 큰 문제는 없고, 다듬을 곳이 1개 있어요."));
    }

    // Only quality_ok (severity 0) with channels measured.
    {
        auto c = openContext();
        add (c, channel ("fl_tw"));
        c.targetFreqs = { 20.0f, 20000.0f };
        c.targetDb = { 0.0f, 0.0f };
        c.micCurveLoaded = true;
        const auto items = Assist::evaluate (c);
        ASSERT_EQ (idsOf (items), (std::vector<juce::String> { "quality_ok" }));
        EXPECT_EQ (Assist::summary (c).lead, u8 ("측정 상태가 좋아요."));
    }

    // No findings with channels measured.
    {
        auto c = quietContext();
        ASSERT_TRUE (Assist::evaluate (c).empty());
        EXPECT_EQ (Assist::summary (c).lead, u8 ("측정값에서 문제가 보이지 않아요. 지금 상태로 다음 단계로 넘어가도 됩니다."));
    }
}

TEST (AssistSuggestions, RowsOfActiveFindingsFirstThenTheFallbacks)
{
    // Nothing active: the four fallbacks.
    EXPECT_EQ (Assist::suggestedQuestions (quietContext()),
               questionsOf ({ "where_start", "image_shift", "bass_weak", "no_signal" }));

    // quality_ok (severity 0) is not active either.
    {
        auto c = openContext();
        add (c, channel ("fl_tw"));
        c.targetFreqs = { 20.0f, 20000.0f };
        c.targetDb = { 0.0f, 0.0f };
        c.micCurveLoaded = true;
        EXPECT_EQ (Assist::suggestedQuestions (c), questionsOf ({ "where_start", "image_shift", "bass_weak", "no_signal" }));
    }

    // device_closed points to no_signal and where_start; the fallbacks fill
    // the rest without repeating them.
    {
        AutoFlow::Context c;
        EXPECT_EQ (Assist::suggestedQuestions (c), questionsOf ({ "no_signal", "where_start", "image_shift", "bass_weak" }));
    }

    // Noise (noise_high) and a quiet, uncertain measurement (low_snr ... ):
    // four or more rows point to findings, so no fallback is added.
    {
        auto c = quietContext();
        c.noiseDb = 65.0f;
        auto m = channel ("fl_mid", 1.0f, 10.0f);
        add (c, m);
        c.enabledChannels = 4;
        c.crossoverChannels = 4;
        const auto got = Assist::suggestedQuestions (c);
        ASSERT_EQ (got.size(), 4);
        // inconsistent names noise_high and low_snr: the highest count.
        EXPECT_EQ (got[0], questionOf ("inconsistent"));
        EXPECT_FALSE (got.contains (questionOf ("where_start")));
    }
}
