// The content of the built-in manual: seven chapters of general instruction,
// one chapter per page made from the page's help entry, and troubleshooting.

#include "core/Utf8.h"
#include "help/ManualPanel.h"

#include "guide/AutoFlow.h"
#include "help/ManualFigure.h"
#include "help/MenuHelp.h"

namespace
{
using Block = ManualPanel::Block;
using Callouts = std::vector<std::pair<juce::String, juce::String>>;

// The fields other than kind and text keep their defaults. Korean literals go through utf8 because
// JUCE's String constructor for a plain char pointer expects ASCII.
Block textBlock (ManualPanel::BlockKind kind, const char* s)
{
    Block b;
    b.kind = kind;
    b.text = utf8 (s);
    return b;
}

Block headingBlock (const char* s)    { return textBlock (ManualPanel::heading, s); }
Block subheadingBlock (const char* s) { return textBlock (ManualPanel::subheading, s); }
Block paragraphBlock (const char* s)  { return textBlock (ManualPanel::paragraph, s); }
Block noteBlock (const char* s)       { return textBlock (ManualPanel::note, s); }
Block exampleBlock (const char* s)    { return textBlock (ManualPanel::example, s); }

// Each string becomes one list entry in the given order, so a comma missing between two literals
// would silently join two entries into one.
Block listBlock (std::initializer_list<const char*> items)
{
    Block b;
    b.kind = ManualPanel::list;
    for (const auto* item : items)
        b.items.add (utf8 (item));
    return b;
}

// Stores only which figure is meant; no drawing happens while the chapters are built.
Block figureBlock (ManualFigure f)
{
    Block b;
    b.kind = ManualPanel::figure;
    b.figure = f;
    return b;
}

// The parameter hides the function callouts below within this body. It is taken by value and
// moved, so a temporary list is handed on without a copy of its strings.
Block shotBlock (const juce::String& pageId, Callouts callouts)
{
    Block b;
    b.kind = ManualPanel::panelShot;
    b.pageId = pageId;
    b.callouts = std::move (callouts);
    return b;
}

// Turns rows of literals into owned strings, keeping their order. Both referenceLevels and
// manualButtonNotes pass their tables through here before the pairs reach shotBlock.
Callouts callouts (const std::vector<std::pair<const char*, const char*>>& rows)
{
    Callouts out;
    for (const auto& [label, noteText] : rows)
        out.emplace_back (utf8 (label), utf8 (noteText));
    return out;
}

// For titles that are a single literal, number included. autoMode and troubleshooting fill a
// Chapter directly, as parts of theirs are put together at run time.
ManualPanel::Chapter chapter (const char* title, std::vector<Block> blocks)
{
    return { utf8 (title), std::move (blocks) };
}

ManualPanel::Chapter gettingStarted()
{
    // The numbers of the first seven chapters are part of their title literals. Adding, removing
    // or moving one means renumbering the others and the start value in buildChapters. The
    // reference levels in the example (-20 dBFS, 85 dB SPL, -18 dBFS) repeat the defaults quoted
    // in chapter 4.
    return chapter ("1. 시작하기", {
        headingBlock ("시작하기 -- 처음 한 번만 읽으면 되는 장"),
        paragraphBlock ("이 프로그램은 측정 마이크로 차 안의 소리를 재서, 지금 상태를 숫자와 그래프로 보여 주고 무엇을 얼마나 고쳐야 하는지 알려 줍니다.\n"
                        "귀로만 하는 튜닝은 할 때마다 결과가 달라지지만, 정해진 기준으로 재면 어제 한 작업과 오늘 한 작업을 나란히 비교할 수 있습니다."),
        subheadingBlock ("준비물"),
        listBlock ({ "Linux 노트북과 이 프로그램 (오디오는 JACK 또는 ALSA로 씁니다)",
                     "오디오 인터페이스: 컴퓨터의 소리를 차로 보내고 마이크 소리를 다시 받아 옵니다. Linux에서 따로 드라이버 없이 JACK과 ALSA로 쓸 수 있는 USB 오디오 클래스 호환 제품을 권장합니다.",
                     "측정 마이크 (UMIK-1 등). 노래방용이나 화상 통화용 마이크는 측정에 쓸 수 없습니다.",
                     "인터페이스 출력에서 차량의 AUX 또는 헤드유닛 입력으로 가는 케이블",
                     "가능하면 음향 캘리브레이터 (94 dB SPL): 절대 SPL을 잴 때 필요하고, 상대 비교만 한다면 없어도 됩니다." }),
        figureBlock (ManualFigures::signalPath),
        subheadingBlock ("작업 순서"),
        paragraphBlock ("메뉴는 아래 순서대로 쓰도록 만들어져 있습니다. 뒤 단계를 먼저 맞춘 뒤 앞 단계를 건드리면, 그 뒤에 맞춘 것이 모두 틀어집니다."),
        figureBlock (ManualFigures::workOrder),
        exampleBlock ("처음 세팅 예시\n"
                      "· 장치: JACK, 48 kHz, 버퍼 512 샘플\n"
                      "· 기준 레벨: 출력 기준 -20 dBFS, 목표 레벨 85 dB SPL, 입력 목표 -18 dBFS\n"
                      "· 채널: 트위터 L/R, 미드 L/R, 서브 -- 실제로 달린 것만\n"
                      "· 크로스오버: 트위터 HPF 2.5 kHz LR24, 미드 LPF 2.5 kHz LR24, 서브 LPF 80 Hz LR24\n"
                      "이 값들은 출발점일 뿐입니다. 측정 결과를 보며 차에 맞게 바꿔 나가세요."),
        noteBlock ("측정하는 동안에는 시동, 에어컨을 끄고 창문을 닫으며 차 안에 아무도 없어야 합니다. 사람 한 명이 타고 내리기만 해도 중저음이 1~2 dB 달라집니다."),
    });
}

// The step count and the step titles are read from AutoFlow::steps(), so this chapter follows a
// change to the flow by itself. The rest is fixed text: button names and the description of how
// required steps behave have to be updated by hand.
ManualPanel::Chapter autoMode()
{
    const auto& steps = AutoFlow::steps();
    // Used three times below, in the introduction, the paragraph about each step and the heading
    // over the step list, so the three cannot disagree.
    const auto count = juce::String ((int) steps.size());

    juce::StringArray stepLines;
    // Steps are counted from 1 for the reader, so index 0 becomes "1. " followed by its title.
    for (size_t i = 0; i < steps.size(); ++i)
        stepLines.add (juce::String ((int) i + 1) + ". " + utf8 (steps[i].title));

    // The lines carry their own numbers, so they go in as one paragraph with line breaks and not
    // as a list block. With no steps the text would be empty.
    Block stepList;
    stepList.kind = ManualPanel::paragraph;
    stepList.text = stepLines.joinIntoString ("\n");

    // This block and the two after it are filled by hand, because textBlock takes a literal and
    // these texts contain the computed count.
    Block stepsHeading;
    stepsHeading.kind = ManualPanel::heading;
    stepsHeading.text = count + utf8 ("단계");

    Block intro;
    intro.kind = ManualPanel::paragraph;
    // Each literal is converted on its own before joining, since count is already a juce::String.
    intro.text = utf8 ("프로그램을 켜면 AUTO 모드와 \"메뉴얼 모드\" 중 하나를 고르는 창이 뜹니다. 메뉴얼 모드는 왼쪽 메뉴에서 원하는 측정을 직접 골라 쓰는 방식이고, "
                       "AUTO 모드는 카오디오 세팅 순서 ")
                 + count + utf8 ("단계를 처음부터 끝까지 차례로 안내합니다. 왼쪽 단계 레일 맨 아래의 \"AUTO\" 버튼을 누르면 언제든 다시 시작할 수 있습니다.");

    Block perStep;
    perStep.kind = ManualPanel::paragraph;
    perStep.text = utf8 ("단계마다 무엇을, 왜, 어떤 시작값으로 해야 하는지 알려 주는 안내 창이 뜨고, 필요한 단계에는 그림이 함께 나옵니다. "
                         "\"이 화면으로 이동\"을 누르면 그 단계의 화면으로 바로 갑니다. 창 아래쪽에는 진행 막대가 남아 지금 단계와 마지막 판정(초록, 노랑, 빨강)을 보여 줍니다. "
                         "\"전체 단계\" 버튼은 ")
                   + count + utf8 ("단계를 한눈에 보여 주고, 그중 어느 단계로든 바로 건너가게 해 줍니다.");

    // The locals are placed among the literal blocks by position, and this order is the reading
    // order: stepsHeading has to come directly before stepList. In the sample output, 2.40 ms and
    // 82.3 cm belong together: 0.823 m / 343 m/s ≈ 2.40 ms.
    return { utf8 ("2. AUTO 모드로 따라 하기"), {
        headingBlock ("순서를 앱이 안내합니다"),
        intro,
        paragraphBlock ("왜 순서가 중요한가: 단계들은 서로 기대어 있습니다. 타임 얼라인먼트가 틀려서 생긴 딥을 EQ로 메우면, 나중에 얼라인먼트를 바로잡는 순간 그 EQ가 틀린 값이 됩니다. "
                        "크로스오버를 걸기 전에 전 대역 신호를 틀면 트위터가 망가집니다. AUTO 모드는 이 순서를 지켜 줍니다."),
        headingBlock ("단계마다 무엇이 뜨는가"),
        perStep,
        headingBlock ("측정이 끝나면 DSP에 넣을 값을 알려줍니다"),
        paragraphBlock ("AUTO 모드의 핵심입니다. 그래프를 해석하게 두는 대신, 프로그램이 결과를 직접 읽고 판정해서 채널 이름과 숫자로 무엇을 하라고 알려 줍니다."),
        exampleBlock ("실제로 나오는 안내 예시\n"
                      "· 기준(가장 먼 유닛)은 센터 서브우퍼입니다. 지연은 0 ms 그대로 둡니다.\n"
                      "· 프런트 왼쪽 트위터: DSP 지연 2.40 ms 입력 (경로 차 82.3 cm)\n"
                      "· 프런트 왼쪽 미드우퍼: 역상입니다. DSP에서 이 채널의 극성을 반전하세요.\n"
                      "· 프런트 오른쪽 트위터: DSP 게인 -2.7 dB\n"
                      "· 왼쪽이 더 큽니다. DSP에서 왼쪽 그룹을 3.4 dB 내리세요."),
        paragraphBlock ("필수 단계에서 \"확인하고 다음\"의 판정이 빨강(조치 필요)이면 흐름이 넘어가지 않고 그 단계의 안내 창이 판정과 함께 다시 열립니다. "
                        "역상인 채널이 남아 있거나 장치에 마이크 입력이 없으면 이렇게 멈추고 무엇을 고쳐야 하는지 알려 줍니다. "
                        "지금 고칠 수 없다면 안내 창의 \"나중에 (필수 단계)\"로 다음 단계에 갈 수 있고, 그 단계는 완료로 세지 않습니다. "
                        "필수가 아닌 단계는 빨강 판정이어도 안내 창에서 그대로 다음으로 넘어갑니다. 차 안 소음 확인이 그렇습니다: 소음이 60 dB SPL을 넘으면 경고하지만 흐름을 막지는 않습니다. "
                        "필수가 아닌 단계는 \"건너뛰기\"로 지나갈 수도 있습니다."),
        stepsHeading,
        stepList,
        noteBlock ("AUTO 모드가 측정 버튼을 대신 눌러 주지는 않습니다. 어느 화면에서 무엇을 할지 알려 주고, 결과를 읽고, 다음에 할 일을 말해 줄 뿐입니다. "
                   "채널을 고르고 시작을 누르는 것은 사람의 몫입니다. 차 안에서 무슨 일이 일어나는지 귀로 듣는 것은 사람만 할 수 있기 때문입니다."),
    } };
}

ManualPanel::Chapter micPlacement()
{
    // The troubleshooting chapter refers back to the three-point rule given here, so a change to
    // its name has to be made there too.
    return chapter ("3. 마이크 설치", {
        headingBlock ("마이크를 어디에, 어떻게 두는가"),
        paragraphBlock ("차 안은 좁고 반사가 많아서 마이크를 10 cm만 옮겨도 중고음 곡선이 눈에 띄게 달라집니다. "
                        "그래서 장비의 급보다 매번 같은 자리에 다시 놓는 것이 더 중요합니다."),
        figureBlock (ManualFigures::micPosition),
        subheadingBlock ("3점 측정"),
        paragraphBlock ("한 자리에서 한 번만 재면 그 자리의 반사(딥과 피크)를 실제 소리로 착각하게 됩니다. "
                        "머리 위치를 중심으로 왼쪽 15 cm, 가운데, 오른쪽 15 cm에서 세 번 재고, 세 그래프에 모두 나타나는 것만 고치세요."),
        noteBlock ("한 자리에서만 깊게 파인 딥은 EQ로 메울 수 없습니다. 그 자리에서 소리가 서로 상쇄되는 것이라, 에너지를 더 넣으면 같은 비율로 더 상쇄됩니다. "
                   "이런 딥은 EQ가 아니라 스피커의 위치, 각도, 타임 얼라인먼트로 풉니다."),
    });
}

ManualPanel::Chapter referenceLevels()
{
    // The callouts are written out here and not taken from manualButtonNotes, whose entry for the
    // same page has shorter texts and leaves out the reset button. A changed button therefore
    // needs an edit in both places. The steps put the input gain before the calibration because a
    // later gain change makes the offset invalid. The example must stay consistent: 94.0 + 19.6 =
    // 113.6, then -45.0 + 113.6 = 68.6.
    return chapter ("4. 레벨 기준 잡기", {
        headingBlock ("출력 기준과 마이크 입력 기준"),
        paragraphBlock ("측정값을 다시 쓰려면 재생 레벨과 입력 감도가 늘 같아야 합니다. 준비 › 기준 레벨 화면에서 이 두 기준을 정합니다."),
        shotBlock ("reflevel", callouts ({
            { "기준 신호 재생", "정해 둔 출력 레벨(dBFS)로 핑크노이즈를 재생합니다. 재생하는 동안 EQ와 크로스오버 미리듣기는 꺼져서 순수한 기준 신호만 나갑니다." },
            { "마이크 모니터 시작", "마이크 입력 레벨 미터를 켜서 입력 dBFS, 피크, 클리핑을 실시간으로 보여 줍니다." },
            { "마이크 보정", "캘리브레이터의 레벨을 넣은 뒤 누르면 dBFS를 dB SPL로 바꾸는 오프셋을 계산해 목표 대비 점수 › 차 전체, RTA, 응답 분석 › 종합에 바로 적용합니다." },
            { "기본값으로", "네 기준값을 기본값 -20 dBFS / 85 dB SPL / 94 dB SPL / -18 dBFS로 되돌립니다." } })),
        figureBlock (ManualFigures::inputLevel),
        subheadingBlock ("순서"),
        listBlock ({ "\"기준 신호 재생\"으로 기준 신호를 틉니다.",
                     "\"마이크 모니터 시작\"을 켜고, 입력이 -18 dBFS 안팎을 가리키도록 인터페이스의 입력 게인 노브를 맞춥니다.",
                     "캘리브레이터가 있으면 마이크에 끼워 기준 레벨(94 dB)을 내게 하고 \"마이크 보정\"을 누릅니다.",
                     "기준 신호를 다시 틀고, 화면의 측정 SPL이 목표(예: 85 dB SPL)에 닿을 때까지 헤드유닛 볼륨을 올립니다.",
                     "그 볼륨 위치를 사진으로 찍거나 적어 두세요. 이후의 모든 측정이 그 위치를 전제로 합니다." }),
        exampleBlock ("마이크 캘리브레이션 계산 예시\n"
                      "캘리브레이터를 끼웠을 때 입력이 -19.6 dBFS, 캘리브레이터는 94.0 dB SPL\n"
                      "→ 오프셋 = 94.0 - (-19.6) = +113.6 dB\n"
                      "나중에 -45.0 dBFS가 읽히면 -45.0 + 113.6 = 68.6 dB SPL입니다."),
        noteBlock ("보정한 뒤 인터페이스의 입력 게인 노브를 조금이라도 돌리면 오프셋이 무효가 됩니다. 게인을 바꿨다면 반드시 보정을 다시 하세요."),
    });
}

ManualPanel::Chapter readingGraphs()
{
    // The text describes the target as slightly raised bass and gently falling treble.
    // figureTargetDb draws that shape, from +4 dB below 100 Hz to -4 dB above 10 kHz, so words and
    // curve have to change together.
    return chapter ("5. 그래프 읽는 법", {
        headingBlock ("좋은 응답과 나쁜 응답"),
        paragraphBlock ("주파수 응답 그래프는 음높이마다 소리가 얼마나 크게 들리는지 보여 줍니다. 왼쪽이 저음, 오른쪽이 고음이고, 솟은 곳은 그 대역이 너무 세게 들린다는 뜻입니다. "
                        "평평한 직선이 정답은 아닙니다. 차 안에서는 저음이 조금 올라가고 고음이 완만하게 내려가는 모양이 자연스럽게 들리며, 그 모양이 바로 목표 곡선입니다."),
        figureBlock (ManualFigures::beforeAfter),
        subheadingBlock ("무엇부터 고칠 것인가"),
        listBlock ({ "넓은 피크와 딥부터 고칩니다. 1옥타브 이상 넓은 것이 귀에 들리는 음색 차이를 만듭니다.",
                     "좁고 깊은 딥은 대개 그대로 둡니다. 위치 문제라서 EQ로 메워지지 않습니다.",
                     "고음이 전체적으로 처지면 EQ보다 먼저 트위터의 각도와 크로스오버를 확인합니다.",
                     "올리기보다 깎기를 먼저 씁니다. 올리면 앰프의 여유와 유닛의 수명을 깎아 먹습니다." }),
        noteBlock ("한 번에 6 dB 넘게 보정해야 한다면 EQ 문제가 아니라 설치 문제(각도, 위치, 크로스오버, 위상)일 가능성이 큽니다."),
    });
}

ManualPanel::Chapter crossovers()
{
    // Neighbouring units share one corner in the example: 80 Hz between sub and mid, 2.5 kHz
    // between mid and tweeter. The same values appear in chapter 1, and paintCrossoverFigure draws
    // its pair at 2.5 kHz.
    return chapter ("6. 크로스오버 이해", {
        headingBlock ("어느 유닛에 어느 대역을 줄 것인가"),
        paragraphBlock ("트위터에 저음을 넣으면 트위터가 망가지고, 미드에 고음까지 다 맡기면 소리가 탁해집니다. "
                        "크로스오버는 주파수를 나눠서 각 유닛이 잘하는 대역만 내게 하는 필터입니다."),
        figureBlock (ManualFigures::crossoverOverlap),
        exampleBlock ("2웨이 + 서브 구성 예시\n"
                      "· 서브: LPF 80 Hz, LR 24 dB/oct\n"
                      "· 미드: HPF 80 Hz + LPF 2.5 kHz, LR 24 dB/oct\n"
                      "· 트위터: HPF 2.5 kHz, LR 24 dB/oct\n"
                      "이웃한 두 유닛의 주파수, 슬로프, 필터 타입을 같게 맞춰야 합친 응답이 매끄럽게 이어집니다."),
        noteBlock ("트위터의 HPF는 제조사 권장값보다 낮게 잡지 마세요. 슬로프가 완만하면(12 dB/oct) 차단 주파수 아래의 에너지도 꽤 많이 들어갑니다."),
    });
}

ManualPanel::Chapter timeAlignment()
{
    // The distances and the result match those in paintDelayFigure: 1.35 - 0.65 = 0.70 m, and 0.70
    // / 343 ≈ 2.04 ms. The delay goes to the nearer speaker, since it is the one whose sound would
    // arrive first.
    return chapter ("7. 타임 얼라인먼트", {
        headingBlock ("좌우 거리 차이를 시간으로 메우기"),
        paragraphBlock ("국내 차량은 운전석이 왼쪽이라 왼쪽 스피커가 훨씬 가깝습니다. 양쪽에서 동시에 나온 소리가 귀에는 서로 다른 때에 닿아서 무대가 왼쪽으로 쏠립니다. "
                        "가까운 쪽 소리를 그만큼 붙잡아 두어 양쪽이 함께 도착하게 하는 것이 타임 얼라인먼트입니다."),
        figureBlock (ManualFigures::delayFromDistance),
        subheadingBlock ("이 프로그램에서 하는 방법"),
        listBlock ({ "시간 › 타임 얼라인먼트 › 거리로 계산에서 스피커마다 거리를 넣으면 지연(ms)이 바로 나옵니다.",
                     "더 정확하게 하려면 시간 › 타임 얼라인먼트에서 스윕으로 실제 도착 시간을 잽니다.",
                     "절대 지연이 필요하면 출력을 입력에 바로 잇고 \"루프백 보정\"을 먼저 해서 장비 자체의 왕복 지연을 빼 둡니다.",
                     "구한 지연을 차량 DSP의 채널별 지연 설정에 입력합니다." }),
        exampleBlock ("계산 예시\n"
                      "왼쪽 스피커 0.65 m, 오른쪽 스피커 1.35 m\n"
                      "차이 0.70 m, 음속 343 m/s → 지연 = 0.70 / 343 ≈ 2.04 ms\n"
                      "가까운 왼쪽 채널에 2.04 ms를 넣으면 두 소리가 함께 도착합니다."),
    });
}

// The number is a parameter because this chapter comes last, and its place depends on how many
// page chapters buildChapters has added.
ManualPanel::Chapter troubleshooting (int number)
{
    return { juce::String (number) + ". " + utf8 ("문제 해결"), {
        headingBlock ("자주 겪는 문제"),
        subheadingBlock ("소리가 전혀 나오지 않습니다"),
        listBlock ({ "장치 · 마이크의 출력 장치가 정말 차에 연결된 인터페이스인지 확인하세요.",
                     "헤드유닛의 입력 소스가 AUX(외부 입력)로 되어 있는지 확인하세요.",
                     "기준 레벨의 출력 기준이 너무 낮게(예: -40 dBFS) 잡혀 있지 않은지 확인하세요.",
                     "EQ › 실시간 보정이나 크로스오버의 미리듣기가 켜진 채 전 대역을 막는 필터가 걸려 있지 않은지 확인하세요." }),
        subheadingBlock ("소리가 '따따따' 끊깁니다"),
        paragraphBlock ("버퍼 언더런입니다. 장치 · 마이크에서 버퍼 크기를 512나 1024로 올리면 대부분 해결됩니다. "
                        "절전 모드나 무거운 백그라운드 작업도 원인이 되니, 측정하는 동안에는 노트북을 전원에 연결해 절전 모드를 끄고 다른 프로그램을 닫으세요."),
        subheadingBlock ("마이크 입력이 잡히지 않습니다"),
        listBlock ({ "장치 · 마이크의 입력 장치와 입력 채널이 마이크를 꽂은 단자와 맞는지 확인하세요.",
                     "콘덴서 마이크라면 인터페이스의 +48V 팬텀 전원을 켜세요.",
                     "JACK을 쓴다면 JACK 서버가 인터페이스로 켜져 있는지, ALSA라면 다른 프로그램이 인터페이스를 붙잡고 있지 않은지 확인하세요.",
                     "먼저 기준 레벨의 \"마이크 모니터 시작\"으로 입력 레벨이 움직이는지 보세요." }),
        subheadingBlock ("SPL 숫자가 실제와 다릅니다"),
        paragraphBlock ("마이크를 보정하지 않았거나, 보정한 뒤 입력 게인을 건드린 경우입니다. 기준 레벨에서 다시 보정하세요. "
                        "캘리브레이터가 없으면 믿을 만한 소음계를 마이크 옆에 두고 핑크노이즈를 튼 뒤, 소음계가 읽은 값을 기준으로 넣으세요."),
        subheadingBlock ("측정할 때마다 그래프가 달라집니다"),
        paragraphBlock ("마이크 위치, 헤드유닛 볼륨, 입력 게인 중 하나가 바뀌었을 가능성이 큽니다. 이 셋을 고정하려고 기준 레벨 화면과 3점 측정 규칙이 있습니다. "
                        "창문이 열렸는지, 몇 명이 타고 있는지, 시동이 걸려 있는지도 결과를 바꿉니다."),
        noteBlock ("장치(인터페이스)나 샘플레이트를 바꾸면 타임 얼라인먼트의 루프백 보정과 마이크 보정이 모두 무효가 됩니다. 측정 전에 둘 다 다시 맞추세요."),
    } };
}
} // namespace

//==============================================================================
const juce::StringArray& manualPageOrder()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. The order here is the order of the page chapters in the manual. An id that
    // findMenuHelp does not know gets no chapter.
    static const juce::StringArray order {
        "device", "channels", "xover", "reflevel", "soundmeter", "pinknoise", "levelmatch", "lr_level", "imaging",
        "dashpos", "channelcenter", "sweep", "xoveralign", "delay_calc", "scope", "rta", "target", "spl",
        "eq_recommend", "liveeq", "waterfall", "spectrogram", "acoustics", "thd", "distortion", "impedance", "session"
    };
    return order;
}

// Returns the extra example for a page, or an empty string when the table has none, as for
// "channels". buildChapters takes the empty string to mean that no example block is added.
juce::String manualExample (const juce::String& pageId)
{
    // Holds pointers to literals only; the text is converted when a row is found. The sweep
    // example repeats the delay of the time alignment chapter: 6.25 - 4.21 = 2.04 ms.
    static const std::pair<const char*, const char*> rows[] = {
        { "device", "권장 예시) 드라이버 JACK, 샘플레이트 48 kHz, 버퍼 512 샘플.\nJACK 서버가 없으면 ALSA를 쓰되, 버퍼를 512~1024로 키워 끊김을 막습니다." },
        { "xover", "2웨이 예시) 트위터 HPF 2.5 kHz LR24 / 미드 LPF 2.5 kHz LR24 -- 두 채널의 슬로프와 타입을 같게 맞추는 것이 핵심입니다." },
        { "levelmatch", "예시) 기준을 미드 L로 잡았을 때 트위터 L이 +3.2 dB로 나오면, 차량 DSP에서 트위터 L 게인을 3.2 dB 내려 맞춥니다." },
        { "sweep", "예시) 좌측 도어 4.21 ms, 우측 도어 6.25 ms로 측정되면 차이는 2.04 ms입니다. 가까운 좌측에 2.04 ms 딜레이를 넣습니다." },
        { "rta", "예시) 1/12 옥타브 스무딩과 평균 '5초'를 켜고 20초쯤 지켜보면, 실제 대역 균형과 순간적인 노이즈를 구분해서 볼 수 있습니다." },
        { "spl", "예시) 85 dB SPL 기준에서 Harman 점수가 62점이면, 목표 곡선 대비 편차가 큰 대역부터 EQ › 실시간 보정으로 3~4 dB씩 손보며 점수 변화를 봅니다." },
        { "distortion", "예시) 250 Hz에서 THD 8%, Rub&Buzz 3%가 나왔다면 유닛 자체보다 도어 트림 떨림일 가능성이 큽니다. 핑크노이즈로 250 Hz 부근을 계속 재생하면서 트림을 손으로 눌러 확인하세요." },
        { "xoveralign", "예시) 미드와 트위터를 각각 측정한 뒤 '자동 정렬'을 누르면 '트위터에 지연 0.42 ms + 극성 그대로' 같은 결과가 나옵니다. 그 값을 차량 DSP의 트위터 채널에 입력하면 됩니다." },
        { "session", "예시) 작업 전에 한 번, 작업 후에 한 번 저장해 두면 두 파일의 표를 나란히 놓고 무엇이 얼마나 좋아졌는지 고객에게 숫자로 보여줄 수 있습니다." },
        { "liveeq", "예시) 3.2 kHz가 +6 dB로 솟아 있으면 해당 밴드를 -4 dB 내리고, 나머지는 그대로 둔 채 점수와 귀로 확인합니다. 한 번에 여러 밴드를 크게 움직이지 않습니다." },
    };

    // The first row with the id wins, so a second row for the same page would never be reached.
    for (const auto& [id, example] : rows)
        if (pageId == id)
            return utf8 (example);

    return {};
}

// Returns label and explanation pairs for the screenshot of a page. Some pages, such as "lr_level"
// and "spectrogram", have no row; the empty result still gives them a screenshot block, only
// without callouts.
std::vector<std::pair<juce::String, juce::String>> manualButtonNotes (const juce::String& pageId)
{
    struct Row
    {
        const char* id;
        // A vector, because the number of notes differs from page to page.
        std::vector<std::pair<const char*, const char*>> notes;
    };

    // Being static, the table and its vectors are built once, on the first call. The labels are
    // fixed texts, so they don't follow a renamed button.
    static const Row rows[] = {
        { "device", { { "루프백 사용 (레벨 모니터)", "재생하는 신호를 디지털로 되돌려 받아 출력 레벨을 지켜봅니다." },
                      { "루프백 모니터", "루프백 모니터링을 시작하고 멈춥니다." } } },
        { "channels", { { "전체 켜기", "차에 있는 모든 채널을 한 번에 켭니다." },
                        { "전체 끄기", "모두 끈 뒤 실제로 달린 채널만 골라 켤 때 씁니다." } } },
        { "xover", { { "EQ 밴드", "선택한 채널에 PEQ 밴드를 하나 더합니다." },
                     { "미리듣기", "그려 둔 필터를 실제 재생에 걸어 귀로 확인합니다." },
                     { "초기화", "이 채널의 필터 설정을 처음 상태로 되돌립니다." } } },
        { "reflevel", { { "기준 신호 재생", "기준 레벨로 핑크노이즈를 재생합니다." },
                        { "마이크 모니터 시작", "마이크 입력 레벨 미터를 켭니다." },
                        { "마이크 보정", "dBFS를 dB SPL로 바꾸는 오프셋을 계산합니다." } } },
        { "levelmatch", { { "마이크 시작", "마이크 입력을 켜서 채널별 레벨 측정을 시작합니다." },
                          { "지우기", "저장된 측정값과 기준 채널을 지웁니다." } } },
        { "imaging", { { "측정 시작", "왼쪽, 오른쪽 순서로 스윕을 보내 두 응답을 비교합니다." },
                       { "양쪽", "고른 대역의 사인파를 양쪽에서 함께 틀어 음상이 가운데 맺히는지 들어 봅니다." } } },
        { "pinknoise", { { "시작", "핑크노이즈를 재생하며 스펙트럼을 잽니다." },
                         { "스냅샷", "지금 곡선을 저장해 다음 측정 위에 겹쳐 봅니다." } } },
        { "sweep", { { "루프백 보정", "장비 자체의 왕복 지연을 먼저 빼서 절대 지연을 정확하게 잽니다." },
                     { "전 채널 연속 측정", "켜진 채널을 차례로 모두 재고, 끝에 DSP에 넣을 지연 표를 보여 줍니다." },
                     { "지연 적용 후", "채널마다 지연만큼 파형을 옮겨 모두 한 순간에 만나는지 보여 줍니다." } } },
        { "scope", { { "연산", "두 채널의 합/차 파형을 보여 줍니다." },
                     { "커서", "커서로 시간 차와 전압 차를 읽습니다." },
                     { "잔상", "잔상을 남겨 파형의 흔들림을 보여 줍니다." } } },
        { "soundmeter", { { "중지", "소음계는 프로그램을 켤 때부터 재고 있습니다. 누르면 멈추고, 다시 누르면('시작') 이어서 잽니다." },
                          { "보정...", "지금 레벨을 94 dB로 보고 오프셋을 맞춥니다." },
                          { "저장", "지금 측정을 비교용으로 저장합니다." } } },
        { "rta", { { "측정 시작", "마이크가 듣는 소리를 실시간 스펙트럼으로 보여 줍니다." },
                   { "피크 홀드", "대역마다 최댓값을 잡아 두고 천천히 내립니다." },
                   { "5초", "5초 동안 평균해서 곡선을 안정시킵니다." },
                   { "보정", "이 화면의 표시를 dB SPL로 바꿉니다." } } },
        { "waterfall", { { "새로고침", "타임 얼라인먼트 화면에서 잰 데이터를 다시 불러옵니다." } } },
        { "target", { { "곡선 적용", "고른 목표 곡선을 RTA, EQ › 실시간 보정, EQ › 자동 추천에 적용합니다." } } },
        { "spl", { { "시작", "핑크노이즈를 재생하며 레벨과 Harman 점수를 잽니다." },
                   { "보정", "지금 레벨을 기준 SPL로 잡습니다." },
                   { "전달함수", "마이크 하나의 FFT에서 전달함수(H1) 곡선으로 바꿉니다." } } },
        { "liveeq", { { "재생", "소스를 재생합니다." },
                      { "EQ: 끔", "이 버튼을 켜야 보정이 소리에 걸립니다." },
                      { "자동 EQ", "목표 곡선에 맞는 31밴드 값을 계산합니다." },
                      { "크로스오버", "크로스오버 필터 곡선을 겹쳐 보여 줍니다." } } },
        { "acoustics", { { "시작", "실내 음향 측정을 시작합니다." } } },
        { "thd", { { "시작", "왜율(THD/IMD) 측정을 시작합니다." } } },
        { "impedance", { { "측정", "스피커 임피던스 측정을 시작합니다." } } },
        { "delay_calc", { { "계산", "입력한 거리로 채널별 지연을 계산합니다." },
                          { "복사", "결과를 클립보드에 복사합니다." } } },
        { "eq_recommend", { { "EQ 계산", "고른 채널을 목표 곡선에 맞추는 31밴드 값을 계산합니다." },
                            { "라이브 EQ에 적용", "표의 값을 EQ › 실시간 보정의 그 채널에 넣습니다." },
                            { "보정 포함 재측정", "차량 DSP에 값을 넣고 다시 잰 뒤 켜 두면 앞의 값에 이어서 계산합니다." } } },
        { "distortion", { { "스윕 시작", "스윕 한 번으로 전 대역 왜율(THD, Rub&Buzz)을 잽니다." } } },
        { "xoveralign", { { "자동 정렬", "지연과 두 극성을 시험해서 합이 가장 큰 조합을 찾습니다." },
                          { "채널 새로고침", "타임 얼라인먼트 화면에서 잰 채널 목록을 다시 읽습니다." } } },
        { "session", { { "리포트 미리보기", "문서를 쪽마다 미리 보고, 그 창에서 PDF/HTML로 저장합니다." },
                       { "PDF로 저장...", "미리보기 내용을 A4 세로 PDF로 바로 만듭니다." },
                       { "세션 저장...", "측정 전체를 .vyr 파일 하나로 저장합니다." },
                       { "세션 불러오기...", "저장해 둔 측정을 되살립니다." },
                       { "HTML 리포트 만들기...", "같은 내용을 html 파일 하나로 만듭니다." } } },
    };

    // Only the matching row is converted to juce strings, and each call makes a fresh list that
    // the caller owns.
    for (const auto& row : rows)
        if (pageId == row.id)
            return callouts (row.notes);

    return {};
}

// Fills chapters in reading order: the seven fixed ones, one for each page with a help entry, then
// troubleshooting. It only appends, so it expects an empty list; a second run would add the whole
// manual again.
void ManualPanel::buildChapters()
{
    // These calls have to keep the order of the numbers written in the chapter titles.
    chapters.push_back (gettingStarted());
    chapters.push_back (autoMode());
    chapters.push_back (micPlacement());
    chapters.push_back (referenceLevels());
    chapters.push_back (readingGraphs());
    chapters.push_back (crossovers());
    chapters.push_back (timeAlignment());

    // The first number after the seven fixed chapters.
    int n = 8;
    for (const auto& id : manualPageOrder())
    {
        const auto* row = findMenuHelp (id);
        // A page without a help entry is skipped before n is raised, so the numbering has no gap:
        // if the first id were missing, the second would become chapter 8.
        if (row == nullptr)
            continue;

        Chapter c;
        c.title = juce::String (n) + ". " + row->title;

        // The heading inside the chapter repeats the title without the number, which only c.title
        // carries.
        Block head;
        head.kind = heading;
        head.text = row->title;
        c.blocks.push_back (std::move (head));
        // The screenshot and its callouts come right after the heading, ahead of the help text.
        c.blocks.push_back (shotBlock (id, manualButtonNotes (id)));

        // The help body is the source of the page's main text, so an edit to the help entry shows
        // up in the manual as well. The blocks are moved out, which leaves nothing to reuse in the
        // parse result.
        for (auto& b : parseManualMarkup (row->body))
            c.blocks.push_back (std::move (b));

        if (const auto example = manualExample (id); example.isNotEmpty())
        {
            Block e;
            // The local string example hides the enumerator of the same name here, so the
            // qualifier is needed, unlike for heading above.
            e.kind = ManualPanel::example;
            e.text = example;
            c.blocks.push_back (std::move (e));
        }

        chapters.push_back (std::move (c));
        // Raised only after a chapter has really been added, which keeps n equal to the number of
        // the next one.
        ++n;
    }

    // n is now one past the last page chapter. With a help entry for all 27 ids it is 8 + 27 = 35.
    chapters.push_back (troubleshooting (n));
}
