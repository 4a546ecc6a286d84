/*
 * Answers questions about the car's sound from a fixed table of symptom rows. Typed text is
 * normalised and scored against each row's keyword stems; the winning row names the rules whose
 * findings, taken from a fresh evaluate(), make up the reply, and its stored advice stands in when
 * none of them fired. Rows are passed around as indexes into questions(), whose order settles
 * ties. The same findings also feed a headline with counts and a short list of questions to offer
 * next. Apart from the table, nothing is kept between calls.
 */
#include "guide/AssistQuestions.h"

#include "core/Utf8.h"

#include <algorithm>
#include <set>
#include <utility>

namespace Assist
{
namespace
{
// The rows by topic; questions() lays them out in this order, which is the
// table's fixed order (it breaks every tie).

/** Where the sound sits and how the bass joins it. */
std::vector<Question> imageAndBassQuestions()
{
    // The rows are filled by position: id, question, keyword stems split at '|', rule ids split at
    // ',', advice title, advice text, page id and button text. The page comes before the button
    // text, and since both are strings the compiler would not notice a swap. The rule ids must
    // match those in rules() exactly; a misspelt one simply never matches a finding.
    return {
        { "image_shift",
          "보컬이 한쪽으로 쏠려요",
          "쏠|치우|한쪽|기울|센터|중앙|가운데|음상|보컬|목소리",
          "lr_arrival,lr_level,polarity_inverted,xover_polarity",
          "좌우 도달 시간과 음량을 먼저 맞춰 보세요",
          "운전석은 왼쪽 스피커와 더 가까워서, 지연을 넣기 전에는 소리가 왼쪽으로 쏠리는 게 정상이에요. 타임 얼라인먼트로 좌우를 모두 측정하면 원인을 숫자로 짚어 드릴 수 있어요.",
          "sweep",
          "타임 얼라인먼트 측정" },
        { "bass_weak",
          "저음이 부족해요",
          "저음|베이스|저역|우퍼|부족|약해|약하|안나|빈약|펀치",
          "sub_late,polarity_inverted,xover_polarity,broad_dip,noise_high",
          "서브 레벨과 도착 시간을 확인하세요",
          "저음이 약하게 들리는 원인은 양(레벨)보다 서브가 앞 스피커보다 늦게 도착하거나 극성이 맞지 않아 상쇄되는 경우가 많아요. 레벨 매칭에서 서브를 확인하고, 타임 얼라인먼트로 서브까지 측정해 보세요.",
          "levelmatch",
          "레벨 매칭 열기" },
        { "sub_detached",
          "서브가 따로 놀아요",
          "서브|트렁크|따로|뒤에서|분리|붕붕|겉돌|뒤쪽",
          "sub_late,xover_polarity,delay_outlier",
          "서브와 앞 스피커의 만나는 대역을 확인하세요",
          "서브가 따로 들리면 대개 도착 시간 차이나 크로스오버 대역에서의 극성 문제예요. 크로스오버 정렬 화면에서 서브와 우퍼가 겹치는 대역의 합산을 확인해 보세요.",
          "xoveralign",
          "크로스오버 정렬 열기" },
    };
}

/** How the sound is coloured: harsh, dull, distorted, rattling, hollow. */
std::vector<Question> toneQuestions()
{
    // Stems may contain stems of other rows, and the longer one then wins by its length. "중저음이 비어
    // 있어요" gives bass_weak 2 points for 저음, but midbass_hole 3 for 중저음 and 2 for 비어, 5 in all.
    // Matching is by plain substring, so differing verb forms such as 깨져 and 깨지 need an entry
    // each.
    return {
        { "treble_harsh",
          "고음이 쏘아요",
          "고음|쏘|날카|쨍|치찰|귀가아|귀아|자극|따가",
          "broad_peak,thd_high,lr_level",
          "고음 대역의 넓은 봉우리를 확인하세요",
          "고음이 쏘는 건 2~6 kHz 부근의 넓은 봉우리인 경우가 많아요. RTA나 EQ 추천에서 목표 곡선과 비교해 보세요. 좁은 피크보다 넓은 봉우리를 줄이는 게 효과가 큽니다.",
          "eq_recommend",
          "EQ 추천 열기" },
        { "muffled",
          "소리가 답답해요",
          "답답|먹먹|막힌|막혀|탁해|탁하|둔해|어두",
          "broad_dip,reverb_long,polarity_inverted",
          "고음 대역이 목표보다 낮은지 확인하세요",
          "답답하게 들리면 고음 대역이 목표보다 넓게 낮거나, 잔향이 길어 소리가 뭉치는 경우예요. RTA에서 목표 곡선과 비교해 보세요.",
          "rta",
          "RTA 열기" },
        { "distort_loud",
          "볼륨을 올리면 찌그러져요",
          "찌그|깨져|깨지|갈라|일그|왜곡|볼륨올리|크게틀|클리핑",
          "thd_high,overload,rubbuzz",
          "왜율 스윕으로 어느 주파수에서 깨지는지 확인하세요",
          "찌그러짐은 특정 주파수에서만 생기는 경우가 많아서, 1 kHz 한 점만 재서는 잘 안 잡혀요. 왜율 스윕으로 전 대역을 한 번에 확인해 보세요.",
          "distortion",
          "왜율 스윕 열기" },
        { "rattle",
          "떨리는 잡음이 나요",
          "떨림|떨려|덜덜|잡음|지직|진동|도어|트림|부르르|윙윙",
          "rubbuzz,thd_high",
          "럽 앤 버즈(고차 왜율)를 확인하세요",
          "도어 트림이나 패널이 떠는 소리는 6~10차 고조파로 나타나요. 왜율 스윕의 Rub & Buzz 곡선에서 튀는 주파수를 찾은 뒤, 그 주파수의 톤으로 떨리는 곳을 찾으세요.",
          "distortion",
          "왜율 스윕 열기" },
        { "midbass_hole",
          "중저음이 비어 있어요",
          "중저음|비어|빈느낌|구멍|움푹|200|300|딥",
          "narrow_dip,xover_polarity,polarity_inverted,broad_dip",
          "좁은 딥인지 넓은 부족인지 먼저 구분하세요",
          "좁고 깊게 꺼진 곳은 반사나 위상으로 생긴 상쇄라 EQ로 채워지지 않아요. 넓게 낮은 곳만 EQ 대상입니다. RTA에서 1/6 옥타브로 보면 구분하기 쉬워요.",
          "rta",
          "RTA 열기" },
    };
}

/** The height and width of the stage. */
std::vector<Question> stageQuestions()
{
    // Typed as text, "소리가 좁게 퍼져요" reaches only 2 points, through 좁게, because 퍼지 does not occur in
    // 퍼져. That is just the minimum bestQuestion accepts, so removing this stem would leave the
    // row's own question unmatched.
    return {
        { "stage_low",
          "무대가 낮게 들려요",
          "무대|낮게|낮아|높이|발밑|아래에서",
          "lr_level,broad_dip",
          "대시보드 위치에서 음상을 확인하세요",
          "무대 높이는 측정값보다 스피커 위치와 트위터 레벨의 영향이 커요. 대시보드 위치 화면에서 다섯 지점 음상을 들어 보고, 트위터 레벨을 1~2 dB씩 조정해 보세요.",
          "dashpos",
          "대시보드 위치 열기" },
        { "stage_narrow",
          "소리가 좁게 퍼져요",
          "좁게|좁아|퍼지|공간감|스테이지|넓이|입체",
          "lr_arrival,lr_level",
          "좌우 정렬 뒤에도 좁으면 위치를 확인하세요",
          "좌우 도착 시간과 음량이 맞으면 소리는 앞 유리 폭만큼 퍼져요. 그래도 좁으면 스테레오 이미지 화면으로 운전석 기준 좌우 균형을 확인하세요.",
          "imaging",
          "스테레오 이미지 열기" },
    };
}

/** A measurement that wanders or does not work. */
std::vector<Question> measuringTroubleQuestions()
{
    // Stems are written without spaces because normalise() removes them from the input, which lets
    // one stem span several words: "측정이 안 돼요" becomes "측정이안돼요" and earns 4 points for 측정이안.
    return {
        { "inconsistent",
          "측정값이 매번 달라요",
          "매번|달라|들쭉|일정하지|재현|오락가락|흔들",
          "low_snr,overload,noise_high,polarity_uncertain",
          "측정 조건(소음·레벨·마이크 위치)을 고정하세요",
          "측정값이 흔들리는 건 대부분 소음, 너무 작은 출력, 마이크 위치 변화 때문이에요. 마이크를 삼각대에 고정하고, 엔진·공조를 끄고, 출력을 조금 올려서 다시 재 보세요.",
          "soundmeter",
          "사운드 미터 열기" },
        { "no_signal",
          "측정이 안 돼요",
          "측정이안|측정안|안잡|신호없|소리안|무음|안나와|입력없|인식",
          "device_closed,low_snr,polarity_uncertain",
          "장치와 마이크 입력 채널을 확인하세요",
          "장치 화면에서 출력 장치와 마이크 입력 채널이 맞는지 확인하세요. 마이크가 2번 입력에 꽂혀 있는데 1번을 고르면 소리는 나도 측정은 안 됩니다.",
          "device",
          "장치 화면 열기" },
    };
}

/** What to set in the DSP: polarity, delays, EQ, crossovers. */
std::vector<Question> settingQuestions()
{
    // Latin stems work in either letter case, since both sides are lowercased: "EQ를 얼마나 해야 하나요"
    // scores 2 for eq and 3 for 얼마나.
    return {
        { "polarity_q",
          "극성이 맞는지 궁금해요",
          "극성|역상|위상반대|플러스마이너스|배선반대|선바뀌",
          "polarity_inverted,polarity_uncertain,xover_polarity",
          "타임 얼라인먼트로 채널별 극성을 확인하세요",
          "타임 얼라인먼트 측정을 하면 임펄스 첫 봉우리의 방향으로 채널마다 극성이 표시돼요. 아직 측정한 채널이 없어서 지금은 판단할 수 없어요.",
          "sweep",
          "타임 얼라인먼트 측정" },
        { "delay_how",
          "지연값을 어떻게 넣나요",
          "지연|딜레이|타임얼라인|얼라인|몇ms|값넣|입력값|dsp",
          "reference_channel,delay_outlier,sub_late,loopback_needed",
          "전 채널을 측정하면 넣을 값을 표로 드려요",
          "가장 늦게 도착하는 채널을 기준(0 ms)으로, 나머지 채널에 그 차이만큼 지연을 넣어요. 타임 얼라인먼트에서 켜진 채널을 모두 측정하면 넣을 값이 정리돼요.",
          "sweep",
          "타임 얼라인먼트 측정" },
        { "eq_howmuch",
          "EQ를 얼마나 해야 하나요",
          "이퀄|eq|이큐|얼마나|몇db|보정|부스트|컷",
          "broad_peak,broad_dip,narrow_dip",
          "넓은 봉우리부터 줄이고, 부스트는 +3 dB까지",
          "EQ는 넓고 완만한 차이만 손대세요. 줄이는 쪽(컷)은 안전하고, 올리는 쪽(부스트)은 +3 dB 안에서 끝내는 게 좋아요. 목표 곡선을 정하고 측정하면 밴드별로 제안해 드려요.",
          "eq_recommend",
          "EQ 추천 열기" },
        { "xover_freq",
          "크로스오버 주파수를 어떻게 정하나요",
          "크로스오버|분할|주파수설정|하이패스|로우패스|hpf|lpf|트위터보호",
          "xover_unset,xover_polarity",
          "유닛이 편하게 내는 대역 안에서 나누세요",
          "트위터는 대개 2.5~3.5 kHz 위, 미드우퍼와 서브는 60~90 Hz 부근에서 나눠요. 트위터는 크게 틀기 전에 반드시 하이패스를 먼저 걸어야 합니다.",
          "xover",
          "크로스오버 열기" },
    };
}

/** Left against right, the cabin's boom, channels arriving apart. */
std::vector<Question> balanceAndRoomQuestions()
{
    // Some stems are shared with earlier rows on purpose or by overlap, and the sums decide. "소리가
    // 따로따로 들려요" gives timing_off 4 points for 따로따로 and sub_detached only 2 for 따로. "붕붕거려요" gives
    // boomy and sub_detached 2 each, and the tie goes to sub_detached, which stands earlier in the
    // table.
    return {
        { "lr_volume",
          "좌우 소리 크기가 달라요",
          "좌우|크기|볼륨차|한쪽이크|한쪽이작|밸런스|음량차",
          "lr_level,lr_arrival",
          "레벨 매칭으로 좌우 음량을 재 보세요",
          "좌우 음량 차이는 레벨 매칭의 좌우 비교로 바로 확인할 수 있어요. 1 dB만 달라도 음상이 큰 쪽으로 움직입니다.",
          "lr_level",
          "좌우 레벨 열기" },
        { "boomy",
          "울림이 심해요",
          "울림|웅웅|부밍|붕붕|잔향|울려|공진|둥둥",
          "reverb_lf,reverb_long,broad_peak",
          "저음 대역의 잔향과 봉우리를 확인하세요",
          "차 안의 울림은 대개 50~150 Hz의 공진이에요. 실내 음향 화면의 대역별 잔향 시간과 RTA의 저음 봉우리를 같이 보세요. 넓은 저음 봉우리는 EQ 컷이 잘 듣습니다.",
          "acoustics",
          "실내 음향 열기" },
        { "timing_off",
          "소리가 따로따로 들려요",
          "늦게|박자|어긋|따로따로|겹쳐|번져|흐려|뭉개",
          "reference_channel,sub_late,polarity_inverted,delay_outlier,loopback_needed",
          "모든 채널의 도착 시간을 맞추세요",
          "스피커마다 운전석까지 거리가 달라서 소리가 조금씩 다른 시간에 도착해요. 타임 얼라인먼트로 전 채널을 측정하고 지연값을 넣으면 한 점으로 모입니다.",
          "sweep",
          "타임 얼라인먼트 측정" },
    };
}

/** Before measuring: the microphone's calibration and the noise around. */
std::vector<Question> measuringSetupQuestions()
{
    // The long stem 마이크보정 is worth 5 points, which keeps a question about calibrating the
    // microphone away from eq_howmuch, where 보정 alone earns 2.
    return {
        { "mic_cal",
          "마이크 보정은 꼭 해야 하나요",
          "마이크보정|보정파일|umik|캘리브|교정|마이크파일",
          "mic_curve,mic_spl",
          "마이크 전용 보정 파일을 불러오세요",
          "UMIK-1처럼 시리얼마다 보정 파일이 있는 마이크는 그 파일을 불러와야 마이크 자체의 편차가 빠져요. 절대 음압(dB SPL)은 기준 레벨에서 따로 맞춥니다.",
          "device",
          "장치 화면 열기" },
        { "noisy_place",
          "시끄러운 곳에서 측정해도 되나요",
          "소음|시끄|엔진|에어컨|공조|팬|바깥|도로",
          "noise_high,low_snr",
          "배경 소음을 먼저 재 보세요",
          "배경 소음이 크면 저음과 잔향 측정이 특히 흔들려요. 엔진과 공조를 끄고 사운드 미터로 소음을 재 보세요. 40 dB 아래면 좋은 조건입니다.",
          "soundmeter",
          "사운드 미터 열기" },
    };
}

/** A tweeter too loud and a low score against the target. */
std::vector<Question> levelAndScoreQuestions()
{
    // With "고음만 커요" the stem 고음만 earns 3 points here against 2 for 고음 in treble_harsh, so the
    // later row wins in spite of the table order.
    return {
        { "tweeter_loud",
          "트위터 소리가 너무 커요",
          "트위터|고음만|치찰|쩌렁|너무크",
          "lr_level,broad_peak",
          "채널 레벨 매칭으로 트위터 레벨을 확인하세요",
          "트위터가 커 보이면 채널 레벨 매칭에서 미드 대비 트위터 레벨을 재 보세요. 1~2 dB만 낮춰도 인상이 크게 바뀝니다.",
          "levelmatch",
          "레벨 매칭 열기" },
        { "score_low",
          "목표 점수가 낮아요",
          "점수|하만|몇점|낮은점수|harman",
          "broad_peak,broad_dip,narrow_dip,target_unset",
          "목표 곡선 대비 넓은 차이부터 줄이세요",
          "점수는 목표 곡선과의 평균 차이로 매겨져요. 좁은 딥은 점수를 크게 깎지만 EQ로는 안 채워지니, 넓은 봉우리부터 줄이는 게 점수를 올리는 가장 빠른 길이에요.",
          "spl",
          "SPL / 하만 열기" },
    };
}

/** Where to start and how to show the result. */
std::vector<Question> workflowQuestions()
{
    // The id where_start is also looked up by name in suggestedQuestions(), as are image_shift,
    // bass_weak and no_signal. Renaming one of them there or here alone drops that suggestion
    // silently.
    return {
        { "report_explain",
          "고객에게 결과를 설명하고 싶어요",
          "리포트|고객|설명|보고서|손님|pdf|전후",
          "quality_ok,reference_channel",
          "세션을 저장하고 리포트를 만드세요",
          "작업 전과 후를 각각 세션으로 저장해 두면, 리포트에 지연값·극성·응답이 숫자와 그래프로 남아 손님에게 그대로 보여줄 수 있어요.",
          "session",
          "저장 · 리포트 열기" },
        { "where_start",
          "어디서부터 시작해야 하나요",
          "처음|순서|어디서부터|시작|뭐부터|초보|방법",
          "device_closed,xover_unset,not_measured",
          "AUTO 모드가 순서대로 안내해요",
          "장치 → 채널 → 크로스오버 → 기준 레벨 → 타임 얼라인먼트 → EQ 순서예요. 순서를 어기면 앞 단계가 무효가 되는 곳이 있어서, 처음이라면 AUTO 모드를 켜는 걸 권해요.",
          "auto",
          "AUTO 모드 시작" },
    };
}

// Scores every row, zeros included, and leaves the pairs in table order. bestQuestion() depends on
// that order for its ties and answer() for its stable sort. The text must already be normalised,
// as it is compared unchanged.
std::vector<std::pair<int, int>> scoredRows (const juce::String& normalised)
{
    const auto& table = questions();
    std::vector<std::pair<int, int>> scored; // (score, row)
    scored.reserve (table.size());
    for (size_t i = 0; i < table.size(); ++i)
        scored.emplace_back (matchScore (table[i], normalised), (int) i);
    return scored;
}
} // namespace

const std::vector<Question>& questions()
{
    // The lambda runs once, on the first call. After that the table never changes, so row indexes
    // and references into it stay valid for the rest of the program.
    static const std::vector<Question> table = []
    {
        std::vector<Question> rows;
        // The order of this list fixes the row numbers. Moving a topic changes which row wins a
        // tie and which questions are offered when nothing scores.
        for (auto topic : { imageAndBassQuestions, toneQuestions, stageQuestions, measuringTroubleQuestions,
                            settingQuestions, balanceAndRoomQuestions, measuringSetupQuestions,
                            levelAndScoreQuestions, workflowQuestions })
        {
            const auto more = topic();
            rows.insert (rows.end(), more.begin(), more.end());
        }
        return rows;
    }();
    return table;
}

// Reduces text to what the matching compares: "EQ, 몇 dB?" becomes "eq몇db". Keywords and typed
// input both pass through here, so a change to the rules below affects the two sides alike.
juce::String normalise (const juce::String& input)
{
    const auto lower = input.toLowerCase();
    juce::String out;
    // Characters are only ever dropped from the lowercased text, so its size is enough for the
    // whole result.
    out.preallocateBytes (lower.getNumBytesAsUTF8());

    for (auto p = lower.getCharPointer(); ! p.isEmpty();)
    {
        // Reads a whole code point rather than a byte, so a Hangul syllable is tested and copied
        // in one piece.
        const juce::juce_wchar c = p.getAndAdvance();
        if (juce::CharacterFunctions::isWhitespace (c))
            continue;
        // Of the ASCII range only a-z and 0-9 survive; capitals are already lowercase at this
        // point. Characters from 0x80 up go on to the next test.
        if (c < 0x80 && ! ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')))
            continue;
        // Middle dot, ellipsis and minus sign lie outside ASCII and need naming. Other non-ASCII
        // punctuation is kept.
        if (c == 0x00b7 || c == 0x2026 || c == 0x2212)
            continue;
        out += c;
    }
    return out;
}

// Gives the trimmed, non-empty parts in order, duplicates included: "a, b,,c" split at ',' gives
// a, b and c. A null list gives an empty array.
juce::StringArray splitList (const char* list, char separator)
{
    juce::StringArray parts;
    if (list == nullptr)
        return parts;

    // Decoded before the search, so positions count characters and a cut cannot fall inside a
    // multi-byte one.
    const juce::String all = utf8 (list);
    int start = 0;
    for (;;)
    {
        // Going through unsigned char stops a separator of 0x80 or above from being sign-extended
        // into a different character code.
        const int at = all.indexOfChar (start, (juce::juce_wchar) (unsigned char) separator);
        const auto part = all.substring (start, at < 0 ? all.length() : at).trim();
        if (part.isNotEmpty())
            parts.add (part);
        // Tested only after the part was added, because the text behind the last separator is a
        // part too.
        if (at < 0)
            break;
        start = at + 1;
    }
    return parts;
}

// The score is the summed length, in characters, of the stems found in the text. A stem counts
// once however often it occurs, but overlapping stems all count: "낮은 점수" earns score_low 2 for 점수
// and 4 for 낮은점수, 6 in all. The text must come from normalise(), or spaces and capitals would hide
// matches.
int matchScore (const Question& row, const juce::String& normalisedText)
{
    int score = 0;
    for (const auto& keyword : splitList (row.keywords, '|'))
    {
        const auto stem = normalise (keyword);
        if (stem.isNotEmpty() && normalisedText.contains (stem))
            score += stem.length();
    }
    return score;
}

// For "저음이 안 나와요" bass_weak collects 저음 and 안나, 4 points, and beats no_signal with 3 for 안나와.
int bestQuestion (const juce::String& input)
{
    const auto normalised = normalise (input);
    int best = -1, bestScore = 0;
    // The strict comparison keeps the earlier row on equal scores. The first row is taken even
    // with 0 points, and the minimum below sorts that case out.
    for (const auto& [score, row] : scoredRows (normalised))
        if (best < 0 || score > bestScore)
            best = row, bestScore = score;
    // A lone one-character stem is too weak to decide: "쏠려요" scores 1 for 쏠 and counts as
    // unmatched.
    return bestScore >= 2 ? best : -1;
}

// Compares the exact wording without normalising, which suits texts handed out from the table,
// such as chips and suggestions. Callers must check for −1 before passing the result to
// answerRow().
int questionIndex (const juce::String& question)
{
    const auto& table = questions();
    for (size_t i = 0; i < table.size(); ++i)
        if (question == utf8 (table[i].question))
            return (int) i;
    return -1;
}

Reply answerRow (int rowIndex, const juce::String& asked, const AutoFlow::Context& context)
{
    // The index is used unchecked. It must be a valid row; −1 from a failed search would turn into
    // a huge size_t.
    const auto& row = questions()[(size_t) rowIndex];

    Reply reply;
    reply.question = asked;

    const auto ruleIds = splitList (row.ruleIds, ',');
    // The vector returned by evaluate() lives until the loop ends and belongs to nobody else, so
    // its items can be moved out. They arrive in severity order, regardless of the order in the
    // row's rule list.
    for (auto& item : evaluate (context))
        if (ruleIds.contains (item.id))
            reply.items.push_back (std::move (item));

    // Quotes the matched row's own question rather than the typed words, so the user can see how
    // the text was understood.
    const auto quoted = utf8 ("\u2018") + utf8 (row.question) + utf8 ("\u2019 \u2014 ");
    if (! reply.items.empty())
    {
        reply.lead = quoted + utf8 ("이 차의 측정값으로 확인한 내용이에요.");
    }
    else
    {
        reply.lead = quoted + utf8 ("지금 측정값에서는 원인이 보이지 않아요. 이렇게 확인해 보세요.");

        // The row's advice becomes a single item, so a reply from here holds at least one item in
        // both branches. Severity 0 keeps it from reading as a problem.
        Item advice;
        advice.id = "fallback";
        advice.title = utf8 (row.adviceTitle);
        advice.detail = utf8 (row.adviceText);
        advice.actionLabel = utf8 (row.buttonLabel);
        advice.actionPanel = utf8 (row.panel);
        advice.severity = 0;
        reply.items.push_back (std::move (advice));
    }
    return reply;
}

Reply answer (const juce::String& asked, const AutoFlow::Context& context)
{
    const int row = bestQuestion (asked);
    if (row >= 0)
        return answerRow (row, asked, context);

    Reply reply;
    reply.question = asked;
    reply.matched = false;
    reply.lead = utf8 ("이 질문에는 준비된 답이 없어요. 비슷한 증상을 골라 주시면 측정값으로 확인해 드릴게요.");

    // Reached only when no row scored 2 or more. Rows with a single point come first and the table
    // order fills the rest: "컷" offers eq_howmuch, image_shift and bass_weak, while text without a
    // hit offers the first three rows. The context is not evaluated on this path.
    auto scored = scoredRows (normalise (asked));
    std::stable_sort (scored.begin(), scored.end(),
                      [] (const auto& a, const auto& b) { return a.first > b.first; });
    for (size_t i = 0; i < scored.size() && i < 3; ++i)
        reply.chips.add (utf8 (questions()[(size_t) scored[i].second].question));
    return reply;
}

Reply summary (const AutoFlow::Context& context)
{
    Reply reply;
    reply.items = evaluate (context);

    const int measured = countMeasuredChannels (context);
    int fix = 0, refine = 0;
    for (const auto& item : reply.items)
    {
        // Severities 5 and up count as things to fix and 1 to 4 as refinements; 0 is a positive
        // note and enters neither count. Severities 7, 5, 3, 0 give 2 to fix and 1 to refine.
        if (item.severity > 4)
            ++fix;
        else if (item.severity >= 1)
            ++refine;
    }

    const auto n = [] (int v) { return juce::String (v); };

    // The order of the tests matters. An empty list is settled first, then the state without
    // measurements, whose number covers all findings including positive notes. Testing fix == 0
    // alone before the case of both being 0 would announce zero refinements instead of a good
    // state.
    if (reply.items.empty())
        reply.lead = measured == 0
                   ? utf8 ("아직 측정 결과가 없어요. 장치와 채널을 정하고 타임 얼라인먼트부터 측정하면, 여기서 결과를 읽고 다음 할 일을 알려 드려요.")
                   : utf8 ("측정값에서 문제가 보이지 않아요. 지금 상태로 다음 단계로 넘어가도 됩니다.");
    else if (measured == 0)
        reply.lead = utf8 ("아직 측정한 채널이 없어요. 측정 전에 확인할 것이 ") + n ((int) reply.items.size()) + utf8 ("개 있어요.");
    else if (fix == 0 && refine == 0)
        reply.lead = utf8 ("측정 상태가 좋아요.");
    else if (fix == 0)
        reply.lead = n (measured) + utf8 ("개 채널 측정을 읽었어요. 큰 문제는 없고, 다듬을 곳이 ") + n (refine) + utf8 ("개 있어요.");
    else
        reply.lead = n (measured) + utf8 ("개 채널 측정을 읽었어요. 먼저 고쳐야 할 곳이 ") + n (fix)
                   + utf8 ("개, 다듬을 곳이 ") + n (refine) + utf8 ("개 있어요.");
    return reply;
}

juce::StringArray suggestedQuestions (const AutoFlow::Context& context)
{
    // A set, because one rule may add several findings and its id should count once. Positive
    // notes are left out, since they give no reason to ask anything.
    std::set<juce::String> active;
    for (const auto& item : evaluate (context))
        if (item.severity > 0)
            active.insert (item.id);

    const auto& table = questions();
    std::vector<std::pair<int, int>> counted; // (count, row)
    for (size_t i = 0; i < table.size(); ++i)
    {
        auto ids = splitList (table[i].ruleIds, ',');
        // Without this a rule id listed twice in a row would raise that row's count. The argument
        // false makes the comparison case-sensitive.
        ids.removeDuplicates (false);
        int count = 0;
        for (const auto& id : ids)
            count += active.count (id) > 0 ? 1 : 0;
        counted.emplace_back (count, (int) i);
    }
    // Rows with the most active rules come first, equal counts in table order. If sub_late is the
    // only active rule, the result is bass_weak, sub_detached, delay_how and timing_off.
    std::stable_sort (counted.begin(), counted.end(),
                      [] (const auto& a, const auto& b) { return a.first > b.first; });

    juce::StringArray result;
    for (const auto& [count, row] : counted)
        if (count > 0 && result.size() < 4)
            result.add (utf8 (table[(size_t) row].question));

    // Fills the free places up to four, skipping questions already present. If mic_spl alone is
    // active, mic_cal is followed by where_start, image_shift and bass_weak; with no active rule
    // these four ids are the whole result, in this order.
    for (const char* id : { "where_start", "image_shift", "bass_weak", "no_signal" })
    {
        if (result.size() >= 4)
            break;
        for (const auto& row : table)
            if (juce::String (row.id) == id && ! result.contains (utf8 (row.question)))
                result.add (utf8 (row.question));
    }
    return result;
}
} // namespace Assist
