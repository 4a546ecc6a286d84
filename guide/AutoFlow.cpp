/*
 * Holds the ordered table of AUTO mode steps with their Korean guide texts, and works out from a
 * list of verdicts whether a run is complete. The states passed in run parallel to the table:
 * entry i is the verdict of row i. One function applies the rule for what is still open, and the
 * closing title and message both derive from it. No verdict is made or stored here; the table is
 * built on first use and constant afterwards.
 */
#include "guide/AutoFlow.h"

#include "core/Utf8.h"
#include "widgets/VYRLookAndFeel.h"

namespace AutoFlow
{
namespace
{
// The guide texts, one per step.
constexpr const char* prepText =
    "측정은 아무것도 하지 않는 DSP에서 시작해야 합니다. 예전 설정이 남아 있으면 모든 측정값이 "
    "스피커와 옛 설정의 합이 되어, 무엇을 고쳐야 할지 알 수 없습니다.\n\n"
    "DSP 전용 소프트웨어에서 다음을 맞추세요.\n"
    "· 모든 채널의 EQ를 평탄(0 dB)으로\n"
    "· 모든 채널의 지연을 0 ms로\n"
    "· 모든 채널의 게인을 같게\n"
    "· 자동 보정과 자동 타임 얼라인먼트 기능은 끄기\n\n"
    "★ 크로스오버는 그대로 두세요. 트위터의 HPF는 반드시 켜져 있어야 합니다.\n\n"
    "※ 지금의 DSP 상태를 다른 이름으로 저장해 두면 언제든 되돌아갈 수 있습니다.";

// The driver advice is for Linux: JACK first, and ALSA where no JACK server runs.
constexpr const char* deviceText =
    "측정 마이크가 연결된 오디오 인터페이스를 고르세요.\n\n"
    "· 드라이버는 JACK을 먼저 쓰고, JACK 서버가 없으면 ALSA를 씁니다. 버퍼는 512~1024로 둡니다.\n"
    "· 샘플레이트는 48 kHz를 권장합니다. 차량 DSP와 같은 레이트면 더 좋습니다.\n"
    "· 입력 채널을 마이크가 꽂힌 입력으로 맞추세요.\n"
    "· 콘덴서 측정 마이크라면 팬텀 전원(48V)을 켜세요.\n\n"
    "★ 출력은 반드시 차로 가야 합니다. 노트북 자체 스피커로 나가면 노트북을 측정하게 됩니다.";

constexpr const char* reflevelText =
    "다른 측정보다 먼저 출력 기준과 마이크 감도를 정하세요. 그렇지 않으면 이후의 모든 dB 값이 "
    "상대값이 됩니다.\n\n"
    "· 출력 기준은 -20 dBFS를 권장합니다. 음악 피크를 위한 20 dB의 여유가 남습니다.\n"
    "· 캘리브레이터(1 kHz / 94 dB SPL)를 마이크에 끼우고 '마이크 보정'을 눌러 감도를 보정하세요.\n"
    "· UMIK-1처럼 개별 보정 파일이 함께 오는 마이크는 그 파일을 불러오세요.\n\n"
    "※ 캘리브레이터가 없으면 절대 SPL은 포기합니다. 레벨 매칭, 타임 얼라인먼트, EQ는 "
    "상대값만으로도 정확합니다.";

constexpr const char* noiseText =
    "측정 신호는 주변 소음보다 충분히 커야 합니다.\n\n"
    "1) 엔진, 공조, 오디오를 끄고 문을 모두 닫으세요.\n"
    "2) 마이크를 청취 위치 근처에 두고 몇 초 동안 지켜보세요. 측정이 멈춰 있으면 '시작'을 누르세요.\n\n"
    "· 40 dB SPL 이하: 좋음\n"
    "· 50 dB SPL 이하: 측정 가능\n"
    "· 60 dB SPL 초과: 측정값을 믿을 수 없음\n\n"
    "※ 시끄러우면 지하 주차장처럼 조용한 곳으로 옮기세요. 비, 에어컨 실외기, 공회전하는 차 옆은 "
    "피하세요.";

constexpr const char* channelsText =
    "이 차에 실제로 달린 유닛만 켜세요. 켠 채널이 이후 모든 단계의 측정 대상이 됩니다.\n\n"
    "예: 프론트 3웨이 + 서브우퍼\n"
    "· 트위터 좌/우\n"
    "· 미드레인지 좌/우\n"
    "· 미드우퍼 좌/우\n"
    "· 서브우퍼\n\n"
    "※ DSP의 어느 출력이 어느 유닛을 울리는지 적어 두세요.";

// Stands before the steps that sweep the units, as a full-band signal can damage a tweeter. The
// page only previews a crossover, so the text has the user enter the same values in the DSP.
constexpr const char* xoverText =
    "어떤 소리든 내기 전에 크로스오버부터 거세요. 전대역 신호는 트위터를 망가뜨릴 수 있습니다.\n\n"
    "출발점 (실측 후 조정합니다)\n"
    "· 트위터: HPF 2.5~3.5 kHz, LR 24 dB/oct\n"
    "· 미드레인지: HPF 300~500 Hz, LPF 2.5~3.5 kHz, LR 24\n"
    "· 미드우퍼: HPF 60~80 Hz, LPF 300~500 Hz, LR 24\n"
    "· 서브우퍼: LPF 60~80 Hz, LR 24\n\n"
    "이웃한 두 유닛은 같은 주파수, 같은 슬로프, 같은 타입으로 맞춥니다.\n\n"
    "★ 같은 값을 DSP에도 넣으세요. 이 화면은 미리 듣기만 합니다.";

// The "next two steps" of this text are polarity and unitcheck, the rows right after mic_near; a
// row added or moved there makes the wording wrong.
constexpr const char* micNearText =
    "다음 두 단계는 유닛을 하나씩 따로 확인합니다. 반사를 피하려고 가까이에서 잽니다.\n\n"
    "· 마이크를 유닛 정면 30 cm, 축 위에 두세요.\n"
    "· 트위터는 돔의 중앙을 겨누세요.\n"
    "· 손으로 들지 말고 스탠드를 쓰세요.\n"
    "· 마이크와 케이블이 대시보드, 시트, 노트북에 닿지 않게 하세요. 닿으면 구조 진동이 섞입니다.";

constexpr const char* polarityText =
    "채널마다 스윕을 재생하고 임펄스의 첫 피크가 위를 향하는지 봅니다.\n\n"
    "· '극성'이 정상인 채널은 통과입니다.\n"
    "· '역상'이면 DSP에서 그 채널의 극성을 반전(Invert / Phase 180°)하고 다시 재세요.\n"
    "· '판정 불가'는 신호가 소음에 묻힌 것입니다. 출력을 올리거나 소음을 줄이세요.\n\n"
    "※ 역상인 채널은 대개 스피커 선의 +/-가 바뀐 것입니다. DSP를 초기화하면 반전이 사라지므로 "
    "배선을 고치는 편이 낫습니다.";

// Tells the user of a way back to the crossover step. unitcheck is the one row whose last field
// holds a step id, "xover", where the others have nullptr, so text and row have to change
// together.
constexpr const char* unitcheckText =
    "채널마다 스윕을 재생하며 각 유닛이 무리 없이 소리를 내는지 확인합니다.\n\n"
    "· 대역 안에서 왜율(THD)이 급하게 솟지 않는지\n"
    "· 떨림, 바람 소리, 긁히는 소리(Rub & Buzz)가 없는지\n"
    "· 트위터에서 저역이 새지 않는지 (HPF가 너무 낮거나 슬로프가 완만함)\n\n"
    "귀로도 들어 보세요. 트림의 떨림은 그래프에 잘 잡히지 않습니다.\n\n"
    "문제가 있으면 '크로스오버로 돌아가기'를 눌러 크로스오버를 올리거나 슬로프를 가파르게 한 뒤 "
    "이 단계를 다시 하세요. 문제가 없으면 다음 채널로 넘어가세요.";

// Holds for all the steps after it: their measurements are compared with each other, so the
// microphone must stay put until the end. A step measured close to a unit belongs before this row.
constexpr const char* micSeatText =
    "여기부터는 운전자가 듣는 소리를 잽니다.\n\n"
    "· 마이크를 운전석 헤드레스트 중앙, 앉았을 때의 귀 높이에 두세요.\n"
    "· 마이크 끝은 천장이 아니라 정면(앞유리)을 향하게 합니다. 이후 모든 단계에서 같은 방향을 유지하세요.\n"
    "· 문을 닫고, 공조와 엔진을 끄고, 차 안의 사람은 되도록 적게 하세요.\n\n"
    "★ 모든 단계가 끝날 때까지 마이크를 움직이지 마세요. 몇 cm만 움직여도 앞의 측정과 비교할 수 "
    "없게 됩니다.";

// Loud channels are turned down to meet the quiet ones, because raising a quiet one costs headroom
// and adds distortion.
constexpr const char* levelmatchText =
    "채널마다 소리를 내고 청취 위치에서 레벨을 잽니다.\n\n"
    "★ 큰 채널을 내리세요. 작은 채널을 올리면 헤드룸이 줄고 왜율이 늘어납니다.\n\n"
    "측정이 끝나면 채널마다 DSP에 넣을 값을 계산해 줍니다.";

// Explains why this step precedes timealign: a unit playing alone shows no dips from overlap, and
// EQ moves the phase, so tone has to be settled before time. The overall level is not scored,
// hence the advice to check the level match again after heavy EQ.
constexpr const char* chtargetText =
    "크로스오버를 건 상태에서 각 유닛의 음색을 자기 대역 안에서 목표에 맞춥니다.\n\n"
    "타임 얼라인먼트보다 먼저 하는 이유\n"
    "유닛 하나만으로는 겹침 때문에 생기는 딥이 없고, EQ는 위상을 움직입니다. 그래서 음색이 먼저, "
    "시간이 나중입니다.\n\n"
    "재는 방법\n"
    "1) 채널 버튼을 고르세요 (체크 표시가 붙습니다). 채널을 하나만 골랐다면 '출력:'에서 그 출력 번호를 정합니다.\n"
    "2) [핑크노이즈 재생]을 누르고 점수가 자리 잡을 때까지 1초쯤 기다리세요.\n"
    "3) 목록을 따라 DSP에서 그 채널의 밴드를 올리거나 내리세요.\n"
    "4) 85점을 넘으면 다음 항목으로 넘어가세요.\n\n"
    "여러 개 묶어서도 재세요\n"
    "왼쪽 전체, 오른쪽 전체를 한 번씩 재고 두 점수를 비교하세요.\n\n"
    "★ 채점은 유닛의 크로스오버 대역 안에서만 합니다. 100 Hz에서 조용한 트위터는 감점되지 않습니다.\n\n"
    "★ 전체 레벨은 채점하지 않지만, EQ를 많이 만졌다면 레벨 매칭을 다시 확인하세요.\n\n"
    "★ 부스트는 +3 dB 안쪽으로 두세요. 그 이상이 필요하면 유닛 위치나 크로스오버를 다시 보세요.";

// The farthest unit is the reference and nearer ones wait for it: arrivals of 3 and 5 ms call for
// delays of 2 and 0 ms.
constexpr const char* timealignText =
    "가장 먼 유닛이 기준(지연 0)이 되고, 가까운 유닛에 지연을 더해 모든 소리가 함께 도착하게 합니다.\n\n"
    "1) 채널마다 스윕으로 재세요. 순서는 상관없습니다.\n"
    "2) 가장 먼 채널을 찾아 나머지 채널에 더할 지연을 알려 줍니다.\n"
    "3) 값을 DSP에 넣고 한 번 더 재세요.\n\n"
    "RTA 화면의 전달 함수(핑크노이즈)로도 교차 확인하세요. 두 결과가 가깝게 맞으면 값을 믿어도 됩니다.\n\n"
    "※ 언제나 EQ보다 먼저 합니다.";

// Names four unit rows and calls the subwoofer's the fifth, so the wording hangs on the order of
// rows on that page.
constexpr const char* chcenterText =
    "매치드 필터로 각 채널이 좌/우 출력에 연결된 대로 정말 중앙에서 오는지 확인합니다. "
    "타임 얼라인먼트는 마이크에 도착하는 시간을 맞출 뿐이고, 이 단계는 채널이 한쪽으로 쏠리지 "
    "않았는지 봅니다.\n\n"
    "1) 왼쪽과 오른쪽 출력 체크 상자를 그 채널의 실제 출력 번호로 맞추세요.\n"
    "2) 유닛 줄(트위터, 미드레인지, 미드우퍼, 우퍼)의 [재생]을 누르세요. 왼쪽을 최대 레벨로, 이어서 "
    "오른쪽을 재생해 레벨 차와 도착 시간 차를 잽니다.\n\n"
    "· 점이 중앙 표시에서 멀면 배선이나 게인을 의심하세요.\n"
    "· 서브우퍼가 있으면 다섯째 줄에서 서브우퍼가 미드우퍼에 레벨을 얼마나 더하는지 보세요.";

// Asks for time alignment to be finished, which the table's order provides; moving xoversum ahead
// of timealign would contradict the text.
constexpr const char* xoversumText =
    "따로 들으면 괜찮은 유닛도 합쳐지면 크로스오버 근처에 구멍이 생길 수 있습니다. 위상의 "
    "문제입니다.\n\n"
    "1) 이웃한 두 채널(예: 트위터와 미드레인지)을 고르고 '자동 정렬'을 누르세요.\n"
    "2) 모든 지연과 극성 조합을 시험해 가장 매끄러운 것을 알려 줍니다.\n"
    "3) 결과를 DSP에 넣고 다시 확인하세요.\n\n"
    "★ 서브우퍼와 미드우퍼 쌍은 꼭 확인하세요. 가장 흔한 구멍이고, 서브우퍼는 대개 트렁크에 있습니다.\n\n"
    "※ 타임 얼라인먼트를 마친 뒤에만 합니다.";

constexpr const char* leftrightText =
    "유닛 하나가 아니라 한쪽 전체를 비교합니다.\n\n"
    "재는 방법\n"
    "1) DSP에서 오른쪽 채널을 모두 뮤트하고, 왼쪽을 핑크노이즈로 재생해 RTA 곡선을 저장하세요.\n"
    "2) 오른쪽도 똑같이 하세요.\n"
    "3) 두 곡선을 겹쳐 보세요.\n\n"
    "어느 대역에서 3 dB 넘게 차이 나면 레벨, 위치, 반사 때문입니다. 운전석 쪽 유닛이 가까워서 더 크게 "
    "들리는 것은 정상입니다. 그래서 레벨과 지연을 맞췄고, 남은 차이를 여기서 판단합니다.\n\n"
    "★ 좁고 깊은 딥(1/6 옥타브보다 좁고 6 dB 이상)은 EQ로 메우지 마세요. 넓고 완만한 차이만 고칩니다.";

// The program's own EQ is a preview, so the text ends by having the frequency, gain and Q of each
// band copied into the DSP.
constexpr const char* eqText =
    "먼저 목표 곡선을 고르세요. 차량용 곡선은 대개 저역이 완만하게 오르고 고역이 조금 내려갑니다.\n\n"
    "EQ 추천은 측정과 목표로 보정값을 만들고, '라이브 EQ에 적용'을 누르면 라이브 EQ에 넣습니다.\n\n"
    "· 왼쪽과 오른쪽을 따로 보정한 뒤, 양쪽에 공통으로 남은 것만 고치세요.\n"
    "· 넓은 피크는 깎고, 좁은 딥은 그대로 두세요.\n"
    "· 부스트는 +3 dB 안쪽으로 두세요.\n\n"
    "★ 모든 밴드의 주파수, 게인, Q를 DSP에 옮겨 적으세요. 이 프로그램의 EQ는 미리 듣기일 뿐입니다.";

constexpr const char* listenText =
    "핑크노이즈로 들어 보세요.\n\n"
    "· 소리의 상이 대시보드 중앙에 맺히는지 (아니면 타임 얼라인먼트나 좌/우 레벨을 다시 보세요)\n"
    "· 튀거나 거친 대역이 없는지\n"
    "· 고개를 돌려도 음색이 안정적인지\n\n"
    "의심스러운 대역은 라이브 EQ에서 먼저 시험하고, 확인된 값만 DSP로 옮기세요.";

constexpr const char* verifyText =
    "왜율 스윕을 한 번 더 돌려 EQ가 왜율을 올리지 않았는지 확인하세요.\n\n"
    "· SPL / Harman 점수를 목표 곡선과 견주어 보세요.\n"
    "· 리포트 화면(리포트 › 저장 · 리포트)에서 세션과 PDF 리포트를 저장하세요.\n\n"
    "※ 작업 전에 저장해 둔 세션이 있으면 전후를 나란히 비교할 수 있습니다.";
} // namespace

// The row order is a contract: indexOf returns positions in it, verdict lists are indexed by it
// and finishMessage numbers the steps from it. Inserting or moving a row therefore shifts the
// meaning of a states list built for the old order. Ids have to stay unique, since indexOf stops
// at the first match.
const std::vector<Step>& steps()
{
    // A function-local static, so it is built once, on the first call, and references to it stay
    // valid. The strings are raw UTF-8 and have to pass through utf8() to become a juce::String,
    // as its plain char constructor expects ASCII.
    static const std::vector<Step> table {
        { "prep",       "시작 전 — DSP를 백지 상태로", "",               prepText,       true,  preStart,       0, false, nullptr },
        { "device",     "마이크와 인터페이스 선택",     "device",         deviceText,     true,  device,         0, true,  nullptr },
        { "reflevel",   "기준 레벨 정하기",             "reflevel",       reflevelText,   true,  referenceLevel, 3, true,  nullptr },
        { "noise",      "차 안 소음 확인",              "soundmeter",     noiseText,      false, noise,          3, false, nullptr },
        { "channels",   "시스템 구성 선택",             "channels",       channelsText,   true,  channels,       2, false, nullptr },
        { "xover",      "크로스오버 먼저 걸기",         "xover",          xoverText,      true,  crossover,      5, true,  nullptr },
        { "mic_near",   "마이크를 유닛 앞으로",         "",               micNearText,    false, none,           7, true,  nullptr },
        { "polarity",   "채널별 극성 확인",             "sweep",          polarityText,   true,  polarity,       6, false, nullptr },
        { "unitcheck",  "유닛별 소리 확인",             "distortion",     unitcheckText,  true,  distortion,     5, false, "xover" },
        { "mic_seat",   "마이크를 청취 위치로",         "",               micSeatText,    false, none,           2, true,  nullptr },
        { "levelmatch", "채널별 레벨 측정과 매칭",      "levelmatch",     levelmatchText, true,  levelMatch,     3, false, nullptr },
        { "chtarget",   "채널별 목표 맞추기",           "channel_target", chtargetText,   false, channelTarget,  4, true,  nullptr },
        { "timealign",  "타임 얼라인먼트",              "sweep",          timealignText,  true,  timeAlignment,  6, true,  nullptr },
        { "chcenter",   "채널별 좌우 센터 확인",        "channelcenter",  chcenterText,   false, none,           6, true,  nullptr },
        { "xoversum",   "크로스오버 합 확인",           "xoveralign",     xoversumText,   false, none,           5, true,  nullptr },
        { "leftright",  "좌/우 비교",                   "rta",            leftrightText,  false, leftRight,      4, true,  nullptr },
        { "eq",         "EQ 보정",                      "eq_recommend",   eqText,         true,  none,           4, false, nullptr },
        { "listen",     "핑크노이즈로 청감 확인",       "liveeq",         listenText,     false, none,           4, false, nullptr },
        { "verify",     "최종 검증과 리포트",           "session",        verifyText,     false, none,           1, false, nullptr },
    };
    return table;
}

// An empty and an unknown id both give -1, so the result needs a test before it is used as an
// index.
int indexOf (const juce::String& id)
{
    if (id.isEmpty())
        return -1;

    const auto& table = steps();
    for (size_t i = 0; i < table.size(); ++i)
        if (id == utf8 (table[i].id))
            return (int) i;
    return -1;
}

std::vector<int> openRequiredSteps (const std::vector<int>& states)
{
    std::vector<int> open;
    const auto& table = steps();
    for (size_t i = 0; i < table.size(); ++i)
    {
        // A list shorter than the table is allowed: the steps past its end count as not judged.
        // Surplus entries are ignored, as the loop runs over the table.
        const int state = i < states.size() ? states[i] : (int) Verdict::notJudged;
        // needsAction keeps a required step open in any case. notJudged does so only where a check
        // exists; a required step without one could otherwise never be finished. A warning does
        // not hold the run open.
        if (table[i].required
            && (state == Verdict::needsAction || (state == Verdict::notJudged && table[i].check != none)))
            open.push_back ((int) i);
    }
    return open;
}

// Lists open steps by their position counted from 1. For the states { ok, needsAction } the first
// line names step 2, the device, as needing action, and the required steps with a check after it
// follow as not judged.
juce::String finishMessage (const std::vector<int>& states)
{
    const auto open = openRequiredSteps (states);
    if (open.empty())
        return utf8 ("모든 단계를 마쳤습니다. 리포트 › 저장 · 리포트에서 세션과 PDF 리포트를 저장해 두면 다음 작업 때 오늘과 비교할 수 있습니다.");

    juce::StringArray names;
    for (const int i : open)
    {
        // The size test is needed because open can hold steps beyond the end of states; those take
        // the "not judged" suffix.
        const bool failed = i < (int) states.size() && states[(size_t) i] == Verdict::needsAction;
        names.add (juce::String (i + 1) + ". " + utf8 (steps()[(size_t) i].title)
                   + (failed ? utf8 (" (조치 필요)") : utf8 (" (판정 안 됨)")));
    }
    return utf8 ("필수 단계가 남아 있습니다:\n") + names.joinIntoString ("\n")
         + utf8 ("\n\n그 화면에서 마친 뒤 리포트 › 저장 · 리포트에서 세션과 PDF 리포트를 저장하세요.");
}

// Uses the same rule as finishMessage, so title and message agree as long as both get the same
// states.
juce::String finishTitle (const std::vector<int>& states)
{
    return openRequiredSteps (states).empty() ? utf8 ("AUTO 모드 완료") : utf8 ("AUTO 모드 종료 · 필수 단계 남음");
}
} // namespace AutoFlow

juce::Colour verdictColour (AutoFlow::Verdict::State state)
{
    // Opaque green, amber and red for the three judged states; notJudged and values outside the
    // enum share the muted text colour.
    switch ((int) state)
    {
        case AutoFlow::Verdict::ok:          return juce::Colour (0xff34d399);
        case AutoFlow::Verdict::warning:     return juce::Colour (0xfffbbf24);
        case AutoFlow::Verdict::needsAction: return juce::Colour (0xfff87171);
        default:                             return juce::Colour (VYRLookAndFeel::mutedText);
    }
}
