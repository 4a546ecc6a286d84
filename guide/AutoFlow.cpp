#include "guide/AutoFlow.h"

namespace AutoFlow
{
const std::vector<Step>& steps()
{
    // The guide texts are written with the step guide; the table itself
    // (ids, pages, checks) is what the shell and the progress file rely on.
    static const std::vector<Step> table {
        { "prep",       "시작 전 — DSP를 백지 상태로", "",               "", true,  preStart,       0, false, nullptr },
        { "device",     "마이크와 인터페이스 선택",     "device",         "", true,  device,         0, true,  nullptr },
        { "reflevel",   "기준 레벨 정하기",             "reflevel",       "", true,  referenceLevel, 3, true,  nullptr },
        { "noise",      "차 안 소음 확인",              "soundmeter",     "", false, noise,          3, false, nullptr },
        { "channels",   "시스템 구성 선택",             "channels",       "", true,  channels,       2, false, nullptr },
        { "xover",      "크로스오버 먼저 걸기",         "xover",          "", true,  crossover,      5, true,  nullptr },
        { "mic_near",   "마이크를 유닛 앞으로",         "",               "", false, none,           7, true,  nullptr },
        { "polarity",   "채널별 극성 확인",             "sweep",          "", true,  polarity,       6, false, nullptr },
        { "unitcheck",  "유닛별 소리 확인",             "distortion",     "", true,  distortion,     5, false, "xover" },
        { "mic_seat",   "마이크를 청취 위치로",         "",               "", false, none,           2, true,  nullptr },
        { "levelmatch", "채널별 레벨 측정과 매칭",      "levelmatch",     "", true,  levelMatch,     3, false, nullptr },
        { "chtarget",   "채널별 목표 맞추기",           "channel_target", "", false, channelTarget,  4, true,  nullptr },
        { "timealign",  "타임 얼라인먼트",              "sweep",          "", true,  timeAlignment,  6, true,  nullptr },
        { "chcenter",   "채널별 좌우 센터 확인",        "channelcenter",  "", false, none,           6, true,  nullptr },
        { "xoversum",   "크로스오버 합 확인",           "xoveralign",     "", false, none,           5, true,  nullptr },
        { "leftright",  "좌/우 비교",                   "rta",            "", false, leftRight,      4, true,  nullptr },
        { "eq",         "EQ 보정",                      "eq_recommend",   "", true,  none,           4, false, nullptr },
        { "listen",     "핑크노이즈로 청감 확인",       "liveeq",         "", false, none,           4, false, nullptr },
        { "verify",     "최종 검증과 리포트",           "session",        "", false, none,           1, false, nullptr },
    };
    return table;
}

int indexOf (const juce::String& id)
{
    if (id.isEmpty())
        return -1;

    const auto& table = steps();
    for (size_t i = 0; i < table.size(); ++i)
        if (id == juce::String::fromUTF8 (table[i].id))
            return (int) i;
    return -1;
}
} // namespace AutoFlow
