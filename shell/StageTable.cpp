/*
 * Supplies the navigation data and the search over it. stageTable owns the nested list of stages,
 * groups and pages; findPage walks that list and turns a page id into three zero-based positions,
 * one for each level. The positions follow the order of the initialiser, so moving an entry
 * changes what findPage returns for it and for the siblings it passes.
 */
#include "shell/StageTable.h"

#include <cstring>

// The function-local static is built on the first call, and C++ guarantees a single build even
// when threads arrive together. The third value of each stage repeats its position, so reordering
// stages means renumbering them.
const std::vector<Stage>& stageTable()
{
    // "·" below is U+00B7 with one blank on either side.
    static const std::vector<Stage> table {
        { "준비", "1단계 · 준비", 0, {
            { "장치 · 마이크", { { "device", "장치 · 마이크" } } },
            { "채널 구성", { { "channels", "채널 구성" } } },
            { "크로스오버", { { "xover", "크로스오버" } } },
            { "목표 곡선", { { "target", "목표 곡선" } } },
            { "기준 레벨", { { "reflevel", "기준 레벨" } } },
        } },
        { "레벨", "2단계 · 레벨", 1, {
            { "레벨 매칭", { { "levelmatch", "채널별" }, { "lr_level", "좌우 비교" } } },
            { "음상 · 센터", { { "imaging", "운전석 측정" }, { "dashpos", "대시보드 5지점" },
                              { "channelcenter", "채널별 센터" } } },
        } },
        { "시간", "3단계 · 시간", 2, {
            { "타임 얼라인먼트", { { "sweep", "측정" }, { "delay_calc", "거리로 계산" } } },
            { "크로스오버 정렬", { { "xoveralign", "크로스오버 정렬" } } },
        } },
        { "응답", "4단계 · 응답", 3, {
            { "RTA", { { "rta", "실시간" }, { "pinknoise", "핑크노이즈" }, { "spectrogram", "스펙트로그램" } } },
            { "EQ", { { "eq_recommend", "자동 추천" }, { "liveeq", "실시간 보정" } } },
            { "목표 대비 점수", { { "spl", "차 전체" }, { "channel_target", "유닛별" } } },
        } },
        { "검증", "5단계 · 검증", 4, {
            { "전/후 비교", { { "compare", "전/후 비교" } } },
            { "응답 분석", { { "soundmeter", "종합" }, { "waterfall", "워터폴 · 위상" } } },
            { "왜율", { { "distortion", "전 대역" }, { "thd", "단일음 · IMD" } } },
            { "실내 음향", { { "acoustics", "실내 음향" } } },
        } },
        { "리포트", "6단계 · 리포트", 5, {
            { "저장 · 리포트", { { "session", "저장 · 리포트" } } },
        } },
        { "도구", "도구", 6, {
            { "오실로스코프", { { "scope", "오실로스코프" } } },
            { "임피던스", { { "impedance", "임피던스" } } },
        } },
        { "도움말", "도움말", 7, {
            { "사용설명서", { { "manual", "사용설명서" } } },
        } },
    };

    return table;
}

// "delay_calc" gives { 2, 0, 1 }: third stage, first group, second page. An empty id matches
// nothing and gives the default location.
PageLocation findPage (const juce::String& id)
{
    const auto utf8 = id.toUTF8();
    const auto& table = stageTable();

    for (int i = 0; i < (int) table.size(); ++i)
    {
        const auto& groups = table[(size_t) i].groups;

        for (int j = 0; j < (int) groups.size(); ++j)
        {
            const auto& pages = groups[(size_t) j].pages;

            // strcmp compares the characters; == on the two pointers would compare addresses.
            for (int k = 0; k < (int) pages.size(); ++k)
                if (std::strcmp (utf8.getAddress(), pages[(size_t) k].id) == 0)
                    return { i, j, k };
        }
    }

    return {};
}
