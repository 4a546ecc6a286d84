/*
 * Checks the built-in help pages, as text, against an expected row for each page. The rows fix the
 * order, keys and titles of the help table, and the same rows drive the format test, which cuts
 * each body into sections and compares headings and step counts. Two further tests read the bodies
 * line by line or by substring, for bullet lists and for wording users rely on. The small parsers
 * in the unnamed namespace define what counts as a heading, a section and a step, so loosening one
 * of them changes what the format test accepts.
 */
#include <gtest/gtest.h>

#include "help/MenuHelp.h"

#include <map>
#include <vector>

namespace
{
// Korean literals must be decoded as UTF-8 explicitly, because juce::String's plain const char*
// constructor is meant for ASCII text. Pure ASCII such as the page keys can do without it.
juce::String u (const char* s) { return juce::String::fromUTF8 (s); }

// What every page's help must hold: key and title, the section headings in
// order, and how many numbered steps each stepped section lists.
struct Expected
{
    const char* key;
    const char* title;
    // Compared as a whole list, so a missing, additional or reordered heading fails the page.
    std::vector<const char*> markers;
    // A heading left out of this map must have no step lines at all. A count above zero also
    // demands that the section holds nothing but its steps.
    std::map<juce::String, int> steps;   // heading -> number of "n) " lines
};

// The order of the rows matters: the first test pairs row i with table entry i. A page added to or
// moved in the help table needs the same change here.
const std::vector<Expected>& expectedRows()
{
    // Built on the first call and kept until the program ends, so the returned reference can be
    // held by every test.
    static const std::vector<Expected> rows = {
        { "device", "장치 · 마이크", { "[개요]", "[측정법]", "[팁]" }, { { u ("[측정법]"), 5 } } },
        { "channels", "채널 구성", { "[개요]", "[측정법]", "[팁]" }, { { u ("[측정법]"), 3 } } },
        { "xover", "크로스오버", { "[개요]", "[측정법]", "[팁]" }, { { u ("[측정법]"), 4 } } },
        { "reflevel", "기준 레벨", { "[개요]", "[측정법 - 출력 기준]", "[측정법 - 마이크 입력 기준]", "[팁]" },
          { { u ("[측정법 - 출력 기준]"), 3 }, { u ("[측정법 - 마이크 입력 기준]"), 4 } } },
        { "levelmatch", "레벨 매칭", { "[개요]", "[측정법]", "[팁]" }, { { u ("[측정법]"), 5 } } },
        { "lr_level", "레벨 매칭 › 좌우 비교", { "[개요]", "[측정법]", "[Out: 이란]", "[팁]" }, { { u ("[측정법]"), 6 } } },
        { "imaging", "음상 · 센터 › 운전석 측정",
          { "[개요]", "[마이크는 운전석에 둡니다 -- 가운데가 아닙니다]", "[다만 알아 둘 것]", "[측정법]", "[그래프 읽는 법]",
            "[치우친 대역 목록]", "[사인파로 확인]", "[판정 기준]", "[아래 막대기]", "[바로잡는 순서]", "[0Hz가 아닌 이유]" },
          { { u ("[측정법]"), 4 } } },
        { "dashpos", "음상 · 센터 › 대시보드 5지점",
          { "[개요]", "[중앙 = 룸미러, 그리고 각 자리는 패닝값이기도 합니다]", "[듣기: 미드우퍼 · 미드레인지 · 트위터]", "[좌우 출력]" }, {} },
        { "channelcenter", "음상 · 센터 › 채널별 센터",
          { "[개요]", "[좌우 출력]", "[채널별 좌우 센터]", "[서브우퍼 블렌드 -- 서브가 앞에 붙는가]" }, {} },
        { "pinknoise", "RTA › 핑크노이즈", { "[개요]", "[측정법]", "[팁]" }, { { u ("[측정법]"), 4 } } },
        { "sweep", "타임 얼라인먼트", { "[개요]", "[측정법]", "[팁]", "[극성 판정]", "[위상 보기]" }, { { u ("[측정법]"), 4 } } },
        { "scope", "오실로스코프", { "[개요]", "[측정법]", "[팁]" }, { { u ("[측정법]"), 3 } } },
        { "soundmeter", "응답 분석 › 종합", { "[개요]", "[측정법]", "[팁]" }, { { u ("[측정법]"), 4 } } },
        { "rta", "RTA", { "[개요]", "[측정법]", "[팁]" }, { { u ("[측정법]"), 3 } } },
        { "compare", "검증 › 전/후 비교", { "[개요]", "[측정법]", "[팁]" }, { { u ("[측정법]"), 4 } } },
        { "acoustics", "실내 음향", { "[개요]", "[측정법]", "[팁]", "[옥타브 밴드별 잔향]" }, { { u ("[측정법]"), 3 } } },
        { "waterfall", "응답 분석 › 워터폴 · 위상", { "[개요]", "[측정법]", "[위상 종류]", "[팁]" }, { { u ("[측정법]"), 3 } } },
        { "spectrogram", "RTA › 스펙트로그램",
          { "[개요]", "[색이 뜻하는 것]", "[쓰임새]", "[측정법]", "[핑크노이즈 재생]" }, { { u ("[측정법]"), 0 } } },
        { "channel_target", "목표 대비 점수 › 유닛별",
          { "[개요]", "[측정법]", "[여러 개 묶어서 재기]", "[묶었을 때의 목표]", "[채점 구간]", "[소리가 충분히 커야 합니다]",
            "[그래프 보는 법]", "[점수 읽는 법]", "[성향 · 레벨]", "[팁]" },
          { { u ("[측정법]"), 5 } } },
        { "target", "목표 곡선", { "[개요]", "[측정법]", "[팁]" }, { { u ("[측정법]"), 5 } } },
        { "spl", "목표 대비 점수 › 차 전체", { "[개요]", "[측정법]", "[주의]", "[팁]" }, { { u ("[측정법]"), 6 } } },
        { "thd", "왜율 › 단일음 · IMD", { "[개요]", "[측정법]", "[팁]" }, { { u ("[측정법]"), 4 } } },
        { "impedance", "임피던스", { "[개요]", "[측정법]", "[팁]" }, { { u ("[측정법]"), 4 } } },
        { "delay_calc", "타임 얼라인먼트 › 거리로 계산", { "[개요]", "[측정법]", "[팁]" }, { { u ("[측정법]"), 3 } } },
        { "eq_recommend", "EQ › 자동 추천", { "[개요]", "[측정법]", "[안전 규칙]", "[팁]" }, { { u ("[측정법]"), 5 } } },
        { "liveeq", "EQ › 실시간 보정", { "[개요]", "[측정법]", "[Auto EQ]", "[팁]" }, { { u ("[측정법]"), 7 } } },
        { "distortion", "왜율 › 전 대역", { "[개요]", "[측정법]", "[판단 기준]", "[팁]" }, { { u ("[측정법]"), 5 } } },
        { "xoveralign", "크로스오버 정렬", { "[개요]", "[측정법]", "[그래프 읽는 법]", "[팁]" }, { { u ("[측정법]"), 5 } } },
        { "session", "저장 · 리포트", { "[개요]", "[사용법]", "[팁]" }, { { u ("[사용법]"), 7 } } },
        { "manual", "사용설명서", { "[개요]", "[사용법]", "[팁]" }, { { u ("[사용법]"), 4 } } },
    };
    return rows;
}

// One blank-line-separated block of a body. The marker is empty when the block's first line is not
// a heading, which the format test reports as a failure.
struct Section
{
    juce::String marker;
    juce::StringArray lines;   // the section's lines, the marker line included
};

/** A marker is a bracketed heading at the start of a line followed by the
    end of the line or a blank; a bracketed button name at the start of a
    line is followed by other text. */
juce::String markerOf (const juce::String& line)
{
    // An empty result means "not a heading". Callers test for that instead of a separate flag.
    if (! line.startsWithChar ('['))
        return {};
    // The first closing bracket ends the heading, so any later brackets on the line are plain
    // text.
    const int close = line.indexOfChar (']');
    if (close < 0)
        return {};
    // The length test must come first, as the index after the bracket is past the text when the
    // heading fills the line. "[팁] text" gives "[팁]", while "[시작]을" gives nothing because a letter
    // follows the bracket.
    if (close + 1 == line.length() || line[close + 1] == ' ')
        return line.substring (0, close + 1);
    return {};
}

// Splits at empty lines. For example "[개요]\ntext\n\n[팁] tip" becomes the lines "[개요]", "text", ""
// and "[팁] tip", and so two sections holding two lines and one line. Headings are not what starts
// a section: the empty line is, and the heading is then read from the line after it.
std::vector<Section> sectionsOf (const juce::String& body)
{
    std::vector<Section> sections;
    juce::StringArray lines;
    // The empty third argument turns off quote handling, so the single quotes around control names
    // cannot swallow a line break.
    lines.addTokens (body, "\n", "");
    // Starting as true makes the first non-empty line open a section, so back() below is not
    // reached while the vector is empty.
    bool startOfSection = true;
    for (const auto& line : lines)
    {
        // Several empty lines in a row act like one here, and empty lines are not stored in a
        // section.
        if (line.isEmpty())
        {
            startOfSection = true;
            continue;
        }
        if (startOfSection)
            sections.push_back ({ markerOf (line), {} });
        startOfSection = false;
        sections.back().lines.add (line);
    }
    return sections;
}

// Takes exactly one digit, so "7) " is a step and "10) " is not. A section with more than nine
// steps would need this test widened. The length is checked before the three characters are read.
bool isStepLine (const juce::String& line)
{
    return line.length() >= 3 && juce::CharacterFunctions::isDigit (line[0]) && line[1] == ')' && line[2] == ' ';
}
} // namespace

TEST (MenuHelp, TableHoldsTheThirtyPagesInOrderWithTheirTitles)
{
    const auto& table = menuHelpTable();
    const auto& expected = expectedRows();
    // Both sizes are asserted, not just expected, because the loop below indexes the two lists
    // with one counter.
    ASSERT_EQ (table.size(), 30u);
    ASSERT_EQ (expected.size(), 30u);

    for (size_t i = 0; i < table.size(); ++i)
    {
        SCOPED_TRACE (expected[i].key);
        EXPECT_EQ (table[i].key, u (expected[i].key));
        EXPECT_EQ (table[i].title, u (expected[i].title));
    }

    // Same table on every call: pointers handed out stay valid.
    EXPECT_EQ (&menuHelpTable(), &table);
}

TEST (MenuHelp, LookupIsExactAndReturnsEntriesOfTheTable)
{
    const auto* device = findMenuHelp ("device");
    ASSERT_NE (device, nullptr);
    // Comparing addresses shows that the lookup hands out the table's own entry and not a copy.
    EXPECT_EQ (device, &menuHelpTable().front());
    EXPECT_EQ (device->title, u ("장치 · 마이크"));

    ASSERT_NE (findMenuHelp ("manual"), nullptr);
    // Indexes count from zero: 29 is the last of the thirty pages, and 25 below is the
    // twenty-sixth.
    EXPECT_EQ (findMenuHelp ("manual"), &menuHelpTable()[29]);
    ASSERT_NE (findMenuHelp ("liveeq"), nullptr);
    EXPECT_EQ (findMenuHelp ("liveeq"), &menuHelpTable()[25]);
    EXPECT_EQ (findMenuHelp ("liveeq")->title, u ("EQ › 실시간 보정"));

    for (const char* missing : { "Device", " device", "device ", "", "auto", "manual\n" })
        EXPECT_EQ (findMenuHelp (missing), nullptr) << "[" << missing << "]";
}

TEST (MenuHelp, EveryBodyFollowsTheSectionFormat)
{
    for (const auto& exp : expectedRows())
    {
        SCOPED_TRACE (exp.key);
        const auto* entry = findMenuHelp (exp.key);
        ASSERT_NE (entry, nullptr);
        const auto& body = entry->body;

        EXPECT_TRUE (body.startsWith (u ("[개요]\n")));
        // The raw text has to be checked for this and for doubled empty lines, since sectionsOf()
        // skips empty lines and would hide both.
        EXPECT_FALSE (body.endsWithChar ('\n'));
        // A carriage return would stay at the end of its line after the split, and "[개요]\r" would
        // no longer be recognised as a heading.
        EXPECT_FALSE (body.containsChar ('\r'));
        EXPECT_FALSE (body.contains ("\n\n\n")) << "sections are separated by exactly one empty line";
        EXPECT_FALSE (body.containsChar ('"')) << "quoted names stand in single quotes";

        const auto sections = sectionsOf (body);
        std::vector<juce::String> markers;
        for (const auto& s : sections)
            markers.push_back (s.marker);

        std::vector<juce::String> wanted;
        for (const char* m : exp.markers)
            wanted.push_back (u (m));
        EXPECT_EQ (markers, wanted);

        for (const auto& s : sections)
        {
            SCOPED_TRACE (s.marker);
            // Stops the whole test, since the checks below rely on a heading. Reading the first
            // line for the message is fine because sectionsOf() adds a line to each section it
            // opens.
            ASSERT_TRUE (s.marker.isNotEmpty()) << "section without a heading: " << s.lines[0];

            // Every section has text, on the heading's line or below it.
            const auto onMarkerLine = s.lines[0].substring (s.marker.length()).trim();
            EXPECT_TRUE (onMarkerLine.isNotEmpty() || s.lines.size() > 1);

            // The tip is one paragraph on the heading's own line.
            if (s.marker == u ("[팁]"))
            {
                EXPECT_EQ (s.lines.size(), 1);
                EXPECT_TRUE (s.lines[0].startsWith (u ("[팁] ")));
            }

            int steps = 0;
            for (int i = 1; i < s.lines.size(); ++i)
            {
                if (isStepLine (s.lines[i]))
                {
                    // Counted before the comparison, so the first step must read "1) ". With lines
                    // numbered 1 and 3, the second is compared with "2) " and fails.
                    ++steps;
                    EXPECT_TRUE (s.lines[i].startsWith (juce::String (steps) + ") ")) << "steps numbered 1), 2) ... in order";
                }
                // No line inside a section may look like a heading.
                EXPECT_TRUE (markerOf (s.lines[i]).isEmpty()) << s.lines[i];
            }

            const auto want = exp.steps.find (s.marker);
            if (want != exp.steps.end())
            {
                EXPECT_EQ (steps, want->second);
                // A stepped section is its steps, one per line.
                if (want->second > 0)
                {
                    // The additional line is the heading: five steps make six lines. A listed
                    // count of 0, as for "spectrogram", skips this, so such a section may hold
                    // free text.
                    EXPECT_EQ (s.lines.size(), want->second + 1);
                }
            }
            else
            {
                EXPECT_EQ (steps, 0);
            }
        }
    }
}

TEST (MenuHelp, ListsAppearOnlyWhereTheyBelong)
{
    // Maps a page to the one bullet style it may use. Pages not named here must have no bullet
    // lines of either style.
    const std::map<juce::String, juce::String> bullets = {
        { "sweep", "- " }, { "waterfall", "- " }, { "eq_recommend", "- " },
        { "distortion", u ("· ") }, { "xoveralign", u ("· ") },
    };

    for (const auto& entry : menuHelpTable())
    {
        SCOPED_TRACE (entry.key);
        juce::StringArray lines;
        lines.addTokens (entry.body, "\n", "");

        // Only bullets at the very start of a line count, so a dash or middle dot inside a
        // sentence or title does no harm.
        int dash = 0, dot = 0;
        for (const auto& l : lines)
        {
            dash += l.startsWith ("- ") ? 1 : 0;
            dot += l.startsWith (u ("· ")) ? 1 : 0;
        }

        const auto it = bullets.find (entry.key);
        if (it == bullets.end())
        {
            EXPECT_EQ (dash + dot, 0);
        }
        else if (it->second == "- ")
        {
            EXPECT_GE (dash, 2);
            EXPECT_EQ (dot, 0);
        }
        else
        {
            EXPECT_GE (dot, 3);
            EXPECT_EQ (dash, 0);
        }
    }
}

// Pages without a row in the list are not examined by this test, neither for the wanted texts nor
// for the unwanted ones.
TEST (MenuHelp, BodiesCarryTheNamesAndNumbersUsersLookFor)
{
    // A sample of the exact control names, messages and figures per page.
    const std::vector<std::pair<const char*, std::vector<const char*>>> mentions = {
        { "device", { "'오디오 드라이버:'", "JACK", "ALSA", "'사용할 입력 채널:'", "'측정 마이크'", "'루프백 설정'", "'루프백 보정'", "UMIK-1" } },
        { "xover", { "'EQ 밴드'", "'미리듣기'", "Linkwitz-Riley", "Butterworth", "Bessel" } },
        { "reflevel", { "'출력 기준 레벨'", "-20 dBFS", "'청취 위치 목표 SPL'", "85 dB SPL", "'기준 신호 재생'", "'마이크 모니터 시작'",
                        "'기준기 음압'", "94", "114 dB SPL", "'마이크 보정'", "'목표 입력 레벨'", "-18 dBFS" } },
        { "lr_level", { "'마이크 시작'", "'출력:'", "'재생 [그룹]'", "'저장'", "'지우기'", "'전체'" } },
        { "imaging", { "[측정 시작]", "20 Hz~20 kHz", "[왼쪽만]", "[오른쪽만]", "[양쪽]", "1.5 dB", "0.05 ms", "0.7 ms", "200 Hz" } },
        { "dashpos", { "-100 %", "-50 %", "+50 %", "146.8 Hz", "55 Hz", "440 Hz", "3.8 kHz" } },
        { "channelcenter", { "[재생]", "'서브우퍼 출력'", "+100 %" } },
        { "sweep", { "'루프백 보정'", "'전 채널 연속 측정'", "'극성'", "'판정 불가'", "5 ms", "200 Hz" } },
        { "acoustics", { "ISO 3382-1", "IEC 60268-16", "-60 dB", "'--'", "63 Hz", "0.35 s", "0.6 s" } },
        { "waterfall", { "'새로고침'", "'지연 보정'", "2.5 kHz", "0.18 ms" } },
        { "spectrogram", { "[시작]", "[정지]", "[지우기]" } },
        { "channel_target", { "'출력:'", "[핑크노이즈 재생]", "'이렇게 맞추세요'", "85점", "'크로스오버 설정 기준'", "'측정에서 읽은 대역'",
                              "0.7초", "12 dB", "20 dB", "±20 dB", "+3 dB" } },
        { "target", { "'곡선 적용'", "'사용자 지정 (편집 가능)'", "'초기화'", "0.5 dB", "31밴드" } },
        { "spl", { "'보정'", "'목표 레벨'", "'맞춤'", "'시작'", "'중지'", "'막대'", "'신호가 너무 작습니다'", "-50 dBFS", "1/24" } },
        { "impedance", { "R_ref", "'측정'", "'공진 없음'" } },
        { "delay_calc", { "343 m/s" } },
        { "eq_recommend", { "Q 1.41", "'보정 후 예상'", "'EQ 계산'", "'라이브 EQ에 적용'", "'보정 포함 재측정'", "'수렴'", "+3 dB", "6 dB" } },
        { "liveeq", { "'재생'", "'자동 EQ'", "'EQ: 켬'", "-12 dB", "70 %", "5초" } },
        { "distortion", { "'출력:'", "'스윕 시작'", "2초", "4초", "1 %", "3 %", "50 Hz" } },
        { "xoveralign", { "'채널 새로고침'", "'자동 정렬'", "±3 ms", "0.01 ms", "180도" } },
        { "session", { "'세션 저장'", "'.vyr'", "'세션 불러오기'", "'리포트 미리보기'", "'PDF로 저장'", "'HTML 리포트 만들기'", "'CSV 내보내기'", "A4" } },
        { "manual", { "'1. 시작하기'", "'문제 해결'" } },
    };

    for (const auto& [key, texts] : mentions)
    {
        SCOPED_TRACE (key);
        const auto* entry = findMenuHelp (key);
        ASSERT_NE (entry, nullptr);
        // A case-sensitive substring search: the sentence around a name may be reworded freely,
        // but the name, its quotes and the spacing of a figure must stay as listed.
        for (const char* t : texts)
            EXPECT_TRUE (entry->body.contains (u (t))) << t;

        // Only what this platform offers and the Korean window shows.
        for (const char* absent : { "ASIO", "WASAPI", "Active input channels" })
            EXPECT_FALSE (entry->body.contains (absent)) << absent;
    }
}
