// The texts that guide the user (help pane, AUTO step guides, manual, the
// device page's own hints) speak of this platform's audio system, and the
// controls they name in quotes or brackets are the ones the pages show.
#include <gtest/gtest.h>

#include "guide/AutoFlow.h"
#include "help/ManualPanel.h"
#include "help/MenuHelp.h"
#include "shell/MainComponent.h"
#include "shell/StageTable.h"
#include "shell/VYRApplication.h"

#include <regex>

namespace
{
juce::String u (const char* s) { return juce::String::fromUTF8 (s); }

// What a control of the tree shows: button texts, label texts and the items
// of combo boxes (the choices a user picks by name).
void collectShownTexts (juce::Component& c, juce::StringArray& out)
{
    if (auto* button = dynamic_cast<juce::Button*> (&c))
        out.add (button->getButtonText());
    if (auto* label = dynamic_cast<juce::Label*> (&c))
        out.add (label->getText());
    if (auto* box = dynamic_cast<juce::ComboBox*> (&c))
        for (int i = 0; i < box->getNumItems(); ++i)
            out.add (box->getItemText (i));
    if (auto* header = dynamic_cast<juce::TableHeaderComponent*> (&c))
        for (int i = 0; i < header->getNumColumns (false); ++i)
            out.add (header->getColumnName (header->getColumnIdOfIndex (i, false)));
    for (auto* child : c.getChildren())
        collectShownTexts (*child, out);
}

// The names a guide text puts in single quotes, and the ones it puts in
// brackets inside a line (a bracket opening a line is a section heading). A
// bracketed part inside a quoted name stands for a varying part, such as the
// group in '재생 [그룹]': the name is then the text before it; quotes inside a
// bracketed name belong to it.
juce::StringArray quotedNames (const juce::String& text)
{
    struct Span { size_t from, to; std::string name; };
    auto spans = [] (const std::string& s, const std::regex& pattern, int group)
    {
        std::vector<Span> found;
        for (std::sregex_iterator it (s.begin(), s.end(), pattern), end; it != end; ++it)
            found.push_back ({ (size_t) it->position (group), (size_t) (it->position (group) + it->length (group)),
                               (*it)[group].str() });
        return found;
    };
    auto inside = [] (const Span& a, const std::vector<Span>& others)
    {
        for (const auto& b : others)
            if (a.from >= b.from && a.to <= b.to && (a.from != b.from || a.to != b.to))
                return true;
        return false;
    };

    juce::StringArray names;
    for (auto line : juce::StringArray::fromLines (text))
    {
        const auto s = line.toStdString();
        const auto quoted = spans (s, std::regex ("'([^']{1,40})'"), 1);
        const auto bracketed = spans (s, std::regex (".\\[([^\\]]{1,40})\\]"), 1);
        for (const auto& q : quoted)
            if (! inside (q, bracketed))
                names.add (juce::String::fromUTF8 (q.name.c_str()).upToFirstOccurrenceOf ("[", false, false).trim());
        for (const auto& b : bracketed)
            if (! inside (b, quoted))
                names.add (juce::String::fromUTF8 (b.name.c_str()));
    }
    names.removeEmptyStrings();
    return names;
}

struct GuideText
{
    juce::String source;
    juce::String text;
};

// Every help body and every AUTO step's guide.
std::vector<GuideText> guideTexts()
{
    std::vector<GuideText> texts;
    for (const auto& entry : menuHelpTable())
        texts.push_back ({ "help " + entry.key, entry.body });
    for (const auto& step : AutoFlow::steps())
        texts.push_back ({ juce::String ("auto ") + step.id, u (step.body) });
    return texts;
}

// Every text of the manual's chapters, block by block.
juce::StringArray manualTexts (const ManualPanel& manual)
{
    juce::StringArray texts;
    for (const auto& chapter : manual.chapters)
        for (const auto& block : chapter.blocks)
        {
            texts.add (block.text);
            texts.addArray (block.items);
            for (const auto& [label, note] : block.callouts)
                texts.add (label + " " + note);
        }
    return texts;
}
} // namespace

TEST (GuideTexts, SpeakOfThisPlatformsAudioSystem)
{
    MainComponent main;
    auto* device = main.getPage ("device");
    ASSERT_NE (device, nullptr);

    juce::StringArray all;
    for (const auto& g : guideTexts())
        all.add (g.text);
    all.addArray (manualTexts (*main.getManual()));
    collectShownTexts (*device, all);

    for (const auto& text : all)
        for (const char* other : { "Windows", "ASIO", "WASAPI", "DirectSound", "제어판", "스테레오 믹스", "macOS" })
            EXPECT_FALSE (text.contains (u (other))) << other << " in: " << text;

    // Where the texts name a driver or the way to make a loopback, they name
    // what runs here.
    auto manualChapterText = [&] (const char* title)
    {
        juce::String joined;
        for (const auto& chapter : main.getManual()->chapters)
            if (chapter.title.endsWith (u (title)))
                for (const auto& block : chapter.blocks)
                    joined << block.text << "\n" << block.items.joinIntoString ("\n") << "\n";
        return joined;
    };
    juce::StringArray deviceTexts;
    collectShownTexts (*device, deviceTexts);
    const auto deviceStep = AutoFlow::steps()[(size_t) AutoFlow::indexOf ("device")];

    const std::pair<const char*, juce::String> driverTexts[] = {
        { "device help", findMenuHelp ("device")->body },
        { "AUTO device step", u (deviceStep.body) },
        { "manual chapter 1", manualChapterText ("1. 시작하기") },
        { "manual device chapter", manualChapterText (". 장치 · 마이크") },
        { "troubleshooting", manualChapterText (". 문제 해결") },
        { "device page", deviceTexts.joinIntoString ("\n") },
    };
    for (const auto& [where, text] : driverTexts)
        EXPECT_TRUE (text.contains ("JACK")) << where;
    for (const auto& [where, text] : { driverTexts[0], driverTexts[1], driverTexts[3] })
        EXPECT_TRUE (text.contains ("ALSA")) << where;
    EXPECT_TRUE (deviceTexts.joinIntoString ("\n").contains ("jack_connect"));
}

TEST (GuideTexts, NameTheControlsThePagesShow)
{
    MainComponent main;
    juce::StringArray shown;
    for (const auto& stage : stageTable())
        for (const auto& group : stage.groups)
            for (const auto& page : group.pages)
                if (auto* component = main.getPage (u (page.id)))
                    collectShownTexts (*component, shown);
    for (const auto& chapter : main.getManual()->chapters)
        shown.add (chapter.title);
    // The device settings of the framework, in the Korean the application
    // installs at start-up.
    for (const auto& line : juce::StringArray::fromLines (VYRApplication::localisationText()))
        if (line.contains ("\" = \""))
            shown.add (line.fromFirstOccurrenceOf ("\" = \"", false, false).dropLastCharacters (1));

    // Named in the guides but not controls of a page at rest: texts drawn on
    // the pages (card titles, captions, verdicts, values shown after a
    // measurement), a toggle's other state, the guide dialog's own button
    // and the file type.
    const juce::StringArray drawnOrShownLater {
        u ("측정 마이크"), u ("루프백 설정"), u ("서브우퍼 출력"), u ("극성"), u ("판정 불가"), u ("역상"), u ("보정 전"),
        u ("보정 후"), u ("--"), u ("지연 보정"), u ("이렇게 맞추세요"), u ("크로스오버 설정 기준"), u ("측정에서 읽은 대역"),
        u ("신호가 너무 작습니다"), u ("공진 없음"), u ("보정 후 예상"), u ("수렴"), u ("EQ: 켬"), u ("크로스오버로 돌아가기"), ".vyr",
    };

    for (const auto& g : guideTexts())
        for (const auto& name : quotedNames (g.text))
        {
            if (drawnOrShownLater.contains (name))
                continue;
            bool found = false;
            for (const auto& text : shown)
                found = found || text.contains (name);
            EXPECT_TRUE (found) << g.source << " names '" << name << "', which no page shows";
        }
}
