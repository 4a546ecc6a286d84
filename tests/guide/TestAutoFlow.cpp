/*
 * Pins the AUTO mode's step table and the functions that read it. The first two tests fix each row
 * and the lookup by id; later tests lean on that order, since step states are passed as a vector
 * whose position is the step's index. Verdict states travel through these vectors as plain
 * numbers: 0 ok, 1 warning, 2 needs action, 3 not judged. The finish functions turn such a vector
 * into the closing title and message, and the last test checks the guide texts stored in the same
 * rows.
 */
#include <gtest/gtest.h>

#include "guide/AutoFlow.h"
#include "guide/AutoJudge.h"

namespace
{
// The Korean literals are UTF-8 bytes, which juce::String's plain const char* constructor does not
// decode, so expected and actual text both go through here.
juce::String u8 (const char* s) { return juce::String::fromUTF8 (s); }
}

TEST (AutoSteps, TableHasNineteenRowsTenRequiredAndOneBackStep)
{
    const auto& steps = AutoFlow::steps();
    // Fatal on purpose: the arrays below have 19 entries and are indexed by the table's size.
    ASSERT_EQ (steps.size(), 19u);
    EXPECT_EQ (&steps, &AutoFlow::steps()); // built once

    // The arrays from here on are parallel: entry i of each describes table row i, so a step that
    // is inserted or moved has to be changed in all of them.
    const char* ids[] = { "prep", "device", "reflevel", "noise", "channels", "xover", "mic_near", "polarity",
                          "unitcheck", "mic_seat", "levelmatch", "chtarget", "timealign", "chcenter",
                          "xoversum", "leftright", "eq", "listen", "verify" };
    const char* pages[] = { "", "device", "reflevel", "soundmeter", "channels", "xover", "", "sweep", "distortion",
                            "", "levelmatch", "channel_target", "sweep", "channelcenter", "xoveralign", "rta",
                            "eq_recommend", "liveeq", "session" };
    // The twelve check kinds 1 to 12 appear once each, not in table order. The seven zeros are the
    // steps without a check, the same seven that StepsWithoutACheckAreNeverJudged counts.
    const int checks[] = { 12, 1, 3, 2, 4, 5, 0, 6, 11, 0, 8, 10, 7, 0, 0, 9, 0, 0, 0 };
    const int figures[] = { 0, 0, 3, 3, 2, 5, 7, 6, 5, 2, 3, 4, 6, 6, 5, 4, 4, 4, 1 };
    // A row can carry a figure number and still not show it: "noise" has figure 3 but false here.
    const bool shown[] = { false, true, true, false, false, true, true, false, false, true, false, true, true, true,
                           true, true, false, false, false };

    int required = 0;
    for (size_t i = 0; i < steps.size(); ++i)
    {
        const auto& s = steps[i];
        SCOPED_TRACE (ids[i]);
        EXPECT_STREQ (s.id, ids[i]);
        ASSERT_NE (s.pageId, nullptr);
        EXPECT_STREQ (s.pageId, pages[i]);
        EXPECT_EQ (s.check, checks[i]);
        EXPECT_EQ (s.figure, figures[i]);
        EXPECT_EQ (s.showFigure, shown[i]);
        // Ties the lookup to the position: the id of row i must lead back to i, which a second row
        // with the same id would break.
        EXPECT_EQ (AutoFlow::indexOf (s.id), (int) i);
        required += s.required ? 1 : 0;

        // Row 8, "unitcheck", is the only one that leads back, to "xover" at index 5; a null
        // backStep means there is no way back.
        if (i == 8)
        {
            ASSERT_NE (s.backStep, nullptr);
            EXPECT_EQ (AutoFlow::indexOf (s.backStep), 5);
        }
        else
        {
            EXPECT_EQ (s.backStep, nullptr);
        }
    }
    EXPECT_EQ (required, 10);

    EXPECT_EQ (u8 (steps[0].title), u8 ("시작 전 — DSP를 백지 상태로"));
    EXPECT_EQ (u8 (steps[18].title), u8 ("최종 검증과 리포트"));
}

TEST (AutoSteps, IndexOfIsExactAndCaseSensitive)
{
    // A miss gives -1 rather than a nearest match, so case and trailing blanks count. Callers that
    // index the table with the result have to rule out -1 first.
    EXPECT_EQ (AutoFlow::indexOf ("verify"), 18);
    EXPECT_EQ (AutoFlow::indexOf ("Verify"), -1);
    EXPECT_EQ (AutoFlow::indexOf (""), -1);
    EXPECT_EQ (AutoFlow::indexOf ("verify "), -1);
    EXPECT_EQ (AutoFlow::indexOf ("prep"), 0);
}

TEST (AutoSteps, StepsWithoutACheckAreNeverJudged)
{
    // One context filled with measurements and one left at its defaults: without a check, neither
    // may influence the verdict.
    AutoFlow::Context busy;
    busy.deviceOpen = true;
    busy.inputChannels = 2;
    busy.enabledChannels = 3;
    busy.noiseDb = 70.0f;
    busy.session.channels.resize (2);
    busy.session.channels[0].polarityPositive = false;
    busy.session.distortion.valid = true;

    const AutoFlow::Context empty;
    int unjudged = 0;
    for (const auto& step : AutoFlow::steps())
    {
        if (step.check != AutoFlow::none)
            continue;
        ++unjudged;
        const AutoFlow::Context* contexts[] = { &busy, &empty };
        for (const auto* context : contexts)
        {
            const auto verdict = AutoFlow::judge (step, *context);
            EXPECT_EQ (verdict.state, AutoFlow::Verdict::notJudged) << step.id;
            EXPECT_TRUE (verdict.summary.isEmpty()) << step.id;
            EXPECT_TRUE (verdict.details.isEmpty()) << step.id;
        }
    }
    // Keeps the loop from passing without having tested anything, should no step match.
    EXPECT_EQ (unjudged, 7);

    // A check kind outside the table leaves the verdict as it started.
    AutoFlow::Step odd = AutoFlow::steps()[1];
    // -1 and 13 lie just outside the kinds 1 to 12, 99 far outside. The step is a copy, so the
    // shared table keeps its own kind.
    for (int kind : { -1, 13, 99 })
    {
        odd.check = kind;
        const auto verdict = AutoFlow::judge (odd, busy);
        EXPECT_EQ (verdict.state, AutoFlow::Verdict::notJudged);
        EXPECT_TRUE (verdict.summary.isEmpty());
    }
}

// The end of a run names the required steps left open; only a run whose
// required steps all passed ends with the message that everything is done.
TEST (AutoSteps, TheFinishNamesTheRequiredStepsLeftOpen)
{
    const auto done = u8 ("모든 단계를 마쳤습니다. 리포트 › 저장 · 리포트에서 세션과 PDF 리포트를 저장해 두면 다음 작업 때 오늘과 비교할 수 있습니다.");

    // Every required step with a check ok or warning; "eq" has no check and
    // keeps 3; optional steps may have failed or been skipped.
    std::vector<int> passed (19, 3);
    // These are the nine required steps that have a check; the tenth required step is "eq" at 16.
    // i % 2 mixes the two passing states: index 4 gets 0 (ok), index 5 gets 1 (warning).
    for (const int i : { 0, 1, 2, 4, 5, 7, 8, 10, 12 })
        passed[(size_t) i] = i % 2;
    passed[3] = 2;    // noise, optional
    passed[11] = 2;   // chtarget, optional
    EXPECT_TRUE (AutoFlow::openRequiredSteps (passed).empty());
    EXPECT_EQ (AutoFlow::finishMessage (passed), done);
    EXPECT_EQ (AutoFlow::finishTitle (passed), u8 ("AUTO 모드 완료"));

    // Step 9 failed and was postponed, step 13 never judged.
    auto open = passed;
    open[8] = 2;
    open[12] = 3;
    // The result holds indices from 0 in table order, while the message numbers steps from 1:
    // indices 8 and 12 appear there as 9 and 13.
    EXPECT_EQ (AutoFlow::openRequiredSteps (open), (std::vector<int> { 8, 12 }));
    const auto message = AutoFlow::finishMessage (open);
    // Each open step is one line with its number, title and reason: state 2 reads "조치 필요", state 3
    // "판정 안 됨". Only the beginning is compared, so the text after the blank line may change.
    EXPECT_TRUE (message.startsWith (u8 ("필수 단계가 남아 있습니다:\n9. 유닛별 소리 확인 (조치 필요)\n13. 타임 얼라인먼트 (판정 안 됨)\n\n")))
        << message;
    EXPECT_FALSE (message.contains (u8 ("모든 단계를 마쳤습니다")));
    // The box's title does not call a run with open required steps done.
    EXPECT_EQ (AutoFlow::finishTitle (open), u8 ("AUTO 모드 종료 · 필수 단계 남음"));
    // An empty vector must not count as a finished run: a step without a state is treated as open.
    EXPECT_EQ (AutoFlow::finishTitle ({}), u8 ("AUTO 모드 종료 · 필수 단계 남음"));

    // No states at all: every required step with a check is open.
    EXPECT_EQ (AutoFlow::openRequiredSteps ({}), (std::vector<int> { 0, 1, 2, 4, 5, 7, 8, 10, 12 }));
}

TEST (AutoSteps, VerdictColours)
{
    using S = AutoFlow::Verdict::State;
    EXPECT_EQ (verdictColour (S::ok), juce::Colour (0xff34d399));
    EXPECT_EQ (verdictColour (S::warning), juce::Colour (0xfffbbf24));
    EXPECT_EQ (verdictColour (S::needsAction), juce::Colour (0xfff87171));
    EXPECT_EQ (verdictColour (S::notJudged), juce::Colour (0xff6f8094));
    // Numbers outside the enum fall back to the grey of notJudged instead of looking like a
    // result.
    EXPECT_EQ (verdictColour (static_cast<S> (-1)), juce::Colour (0xff6f8094));
    EXPECT_EQ (verdictColour (static_cast<S> (7)), juce::Colour (0xff6f8094));

    const AutoFlow::Verdict fresh;
    EXPECT_EQ (fresh.state, S::notJudged);
    EXPECT_TRUE (fresh.summary.isEmpty());
    EXPECT_TRUE (fresh.details.isEmpty());
}

// The guide texts are prose, but their headings and the button names they
// point at must match the pages, and their layout must be what the guide
// parses: paragraphs, "· " bullets, "1) " steps, "★ "/"※ " notes.
TEST (AutoSteps, GuideTextsCarryTheirHeadingsButtonsAndFigures)
{
    // Pieces wrapped in "\n" are headings and must fill a line of their own; the others may stand
    // anywhere in the text.
    const std::pair<const char*, std::vector<const char*>> expected[] = {
        { "prep", { "EQ", "0 ms", "HPF", "★ " } },
        { "device", { "JACK", "ALSA", "512~1024", "48 kHz", "48V" } },
        { "reflevel", { "-20 dBFS", "94 dB SPL", "'마이크 보정'", "UMIK-1" } },
        { "noise", { "'시작'", "40 dB", "50 dB", "60 dB" } },
        { "channels", { "3웨이" } },
        { "xover", { "\n출발점 (실측 후 조정합니다)\n", "2.5~3.5 kHz", "300~500 Hz", "60~80 Hz", "LR 24", "★ " } },
        { "mic_near", { "30 cm" } },
        { "polarity", { "'극성'", "'역상'", "'판정 불가'", "Invert" } },
        { "unitcheck", { "'크로스오버로 돌아가기'", "Rub & Buzz", "THD" } },
        { "mic_seat", { "마이크 끝은 천장이 아니라 정면(앞유리)을 향하게 합니다.", "★ " } },
        { "levelmatch", { "★ " } },
        { "chtarget", { "\n타임 얼라인먼트보다 먼저 하는 이유\n", "\n재는 방법\n", "\n여러 개 묶어서도 재세요\n",
                        "'출력:'", "[핑크노이즈 재생]", "85점", "+3 dB" } },
        { "timealign", { "RTA", "※ " } },
        { "chcenter", { "[재생]" } },
        { "xoversum", { "'자동 정렬'", "※ " } },
        { "leftright", { "\n재는 방법\n", "3 dB", "1/6", "6 dB" } },
        { "eq", { "'라이브 EQ에 적용'", "+3 dB", "★ " } },
        { "listen", { "핑크노이즈" } },
        { "verify", { "리포트 › 저장 · 리포트", "PDF" } },
    };

    for (const auto& [id, pieces] : expected)
    {
        const int index = AutoFlow::indexOf (id);
        // Stops here for an unknown id, because -1 cast to size_t would index far outside the
        // table.
        ASSERT_GE (index, 0) << id;
        const auto body = u8 (AutoFlow::steps()[(size_t) index].body);
        // Paragraphs are separated by exactly one blank line: at least one such break must exist,
        // two blank lines in a row are refused, and the text may not begin or end with a line
        // break.
        EXPECT_TRUE (body.contains ("\n\n")) << id;
        EXPECT_FALSE (body.contains ("\n\n\n")) << id;
        EXPECT_FALSE (body.startsWith ("\n") || body.endsWith ("\n")) << id;
        for (auto* piece : pieces)
            EXPECT_TRUE (body.contains (u8 (piece))) << id << ": " << piece;

        // Only glyphs the guide font draws: no typographic minus or check mark.
        EXPECT_FALSE (body.containsChar (0x2212)) << id;
        EXPECT_FALSE (body.containsChar (0x2713)) << id;
    }
}
