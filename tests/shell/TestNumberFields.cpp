#include <gtest/gtest.h>

#include "core/TextInput.h"
#include "pages/prepare/ChannelsPanel.h"
#include "pages/prepare/XoverPanel.h"
#include "shell/MainComponent.h"
#include "shell/StageTable.h"
#include "widgets/EQ31Display.h"

#include <cmath>
#include <map>
#include <vector>

// Every field of every page where a number is typed, found by walking the
// main component, gets the same table of typed texts: anything that is not
// one plain number changes nothing and the field shows its value again; a
// number beyond the range is held at the range's end and shown so.

namespace
{
/** One place where a number is typed. */
struct Field
{
    juce::String where;
    juce::Label* label = nullptr;        // an editable label (a slider's own text box or a page's value label)
    juce::Slider* textBoxOf = nullptr;   // the slider whose text box `label` is
    EQ31Display* eq = nullptr;           // or an equaliser's band editor
};

void collect (juce::Component& c, const juce::String& where, std::vector<Field>& out)
{
    if (auto* eq = dynamic_cast<EQ31Display*> (&c))
    {
        out.push_back ({ where + " / EQ31Display", nullptr, nullptr, eq });
        return;
    }

    if (auto* slider = dynamic_cast<juce::Slider*> (&c))
    {
        if (slider->getTextBoxPosition() != juce::Slider::NoTextBox && slider->isTextBoxEditable())
            for (auto* child : slider->getChildren())
                if (auto* box = dynamic_cast<juce::Label*> (child))
                    out.push_back ({ where + " / slider text box " + juce::String (out.size()), box, slider, nullptr });
        return;
    }

    if (auto* label = dynamic_cast<juce::Label*> (&c))
        if (label->isEditableOnSingleClick() || label->isEditableOnDoubleClick())
            out.push_back ({ where + " / label \"" + label->getText() + "\"", label, nullptr, nullptr });

    for (auto* child : c.getChildren())
        collect (*child, where, out);
}

/** Everything a typed number could change: every slider's value and every
    equaliser gain in the main component. */
struct State
{
    std::map<juce::Slider*, double> sliders;
    std::map<EQ31Display*, std::vector<float>> gains;

    static State of (juce::Component& root)
    {
        State s;
        s.add (root);
        return s;
    }

    void add (juce::Component& c)
    {
        if (auto* slider = dynamic_cast<juce::Slider*> (&c))
            sliders[slider] = slider->getValue();
        if (auto* eq = dynamic_cast<EQ31Display*> (&c))
            gains[eq] = eq->gains;
        for (auto* child : c.getChildren())
            add (*child);
    }

    std::vector<juce::Slider*> changedSliders (const State& before) const
    {
        std::vector<juce::Slider*> changed;
        for (auto& [slider, value] : sliders)
            if (before.sliders.at (slider) != value)
                changed.push_back (slider);
        return changed;
    }

    bool operator== (const State& o) const { return sliders == o.sliders && gains == o.gains; }
};

/** Commits text into the field as the user does: opens its editor, types
    the text over it (through whatever the editor lets in), commits (for the
    equaliser, on band 3). */
void type (const Field& f, const juce::String& text)
{
    if (f.eq != nullptr)
    {
        f.eq->beginEdit (3, {});
        f.eq->editor.selectAll();
        f.eq->editor.insertTextAtCaret (text);
        f.eq->endEdit (0);
        return;
    }

    f.label->showEditor();
    auto* editor = f.label->getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);
    editor->selectAll();
    editor->insertTextAtCaret (text);
    f.label->hideEditor (false);
}

juce::String shown (const Field& f)
{
    return f.eq != nullptr ? juce::String (f.eq->gains[3], 1) : f.label->getText();
}

double shownNumber (const Field& f)
{
    // A value label may start with a caption or carry its unit; the number
    // is the first one in it ("7.4kHz" is 7400).
    const auto text = shown (f);
    const int at = text.indexOfAnyOf ("-0123456789");
    double v = std::nan ("");
    if (at < 0 || ! TextInput::leadingNumber (text.substring (at), v))
        return std::nan ("");
    return text.substring (at).trimCharactersAtEnd ("Hz").endsWithChar ('k') ? v * 1000.0 : v;
}
} // namespace

TEST (NumberFields, EveryTypedNumberFieldRefusesTextThatIsNoNumberAndClampsTheRest)
{
    MainComponent main;
    main.setSize (1440, 900);

    // Fields that exist only with a selection: a crossover channel with a PEQ band.
    main.getChannels()->enableAll();
    main.getXover()->selectChannel ("fl_tw");
    main.getXover()->addBand();

    std::vector<Field> fields;
    for (auto& stage : stageTable())
        for (auto& group : stage.groups)
            for (auto& page : group.pages)
                if (auto* component = main.getPage (page.id))
                    collect (*component, page.id, fields);

    // The pages with typed numbers, so a field that stops being found is noticed.
    std::map<juce::String, int> perPage;
    for (auto& f : fields)
        perPage[f.where.upToFirstOccurrenceOf (" / ", false, false)]++;
    for (const char* id : { "reflevel", "xover", "delay_calc", "xoveralign", "sweep", "liveeq", "target", "rta", "spl",
                            "channel_target", "thd", "impedance", "scope", "soundmeter" })
        EXPECT_GT (perPage[id], 0) << id;
    EXPECT_GE (perPage["reflevel"], 4);
    EXPECT_GE (perPage["xover"], 5);   // HPF, LPF and the band's frequency, gain and Q

    const char* refused[] = { "x", "abc", "-1e9", "1e3", "1e5", "12abc", "1.2.3", "--5", "+-5", "5-", "", "-", ".",
                              "0x10", "inf", "nan", "1 2", "\xef\xbc\x95" /* full-width 5 */,
                              // A comma groups digits by three and is never a decimal point.
                              "2,5", "12,5", "2,50", "2,5000", "2500,000", ",500", "500,", "1,,000", "0.5,000",
                              "0,707", "0,500", "-0,500" };

    for (auto& f : fields)
    {
        SCOPED_TRACE (f.where);
        ASSERT_TRUE (std::isfinite (shownNumber (f))) << "not a number field: " << shown (f);

        // The first commit may only reformat the page's own starting text
        // ("1000 Hz" becomes "1.0kHz"); from then on the text stays.
        const auto start = State::of (main);
        type (f, "x");
        EXPECT_TRUE (State::of (main) == start) << "typed \"x\" changed a value";
        const auto was = shown (f);

        for (auto text : refused)
        {
            const auto before = State::of (main);
            type (f, juce::String::fromUTF8 (text));
            EXPECT_TRUE (State::of (main) == before) << "typed \"" << text << "\" changed a value";
            EXPECT_EQ (shown (f), was) << "typed \"" << text << "\"";
        }

        // Out of range: the end of the range, shown. The slider that holds
        // the value is the box's own or the one the typed number moved.
        juce::Slider* slider = f.textBoxOf;
        for (auto [text, top] : { std::pair { "99999", true }, { "-99999", false }, { "9999999", true }, { "-9999999", false } })
        {
            const auto before = State::of (main);
            type (f, text);
            const auto changed = State::of (main).changedSliders (before);
            EXPECT_LE (changed.size(), 1u) << text;
            if (slider == nullptr && ! changed.empty() && f.eq == nullptr)
                slider = changed.front();

            const double expected = f.eq != nullptr ? (top ? f.eq->rangeDb : -f.eq->rangeDb)
                                  : slider != nullptr ? (top ? slider->getMaximum() : slider->getMinimum())
                                  : std::nan ("");
            if (slider != nullptr)
            {
                EXPECT_EQ (slider->getValue(), expected) << text;
            }
            if (f.eq != nullptr)
            {
                EXPECT_FLOAT_EQ (f.eq->gains[3], (float) expected) << text;
            }

            const double number = shownNumber (f);
            if (std::isfinite (expected))
            {
                EXPECT_NEAR (number, expected, 0.51) << "typed " << text << ", shows " << shown (f);
            }
            else
            {
                EXPECT_TRUE (std::abs (number) < 1000.0) << "typed " << text << ", shows " << shown (f);
            }
        }

        // Thousands grouped with commas are read as such ("2,500" into a
        // crossover frequency is 2500 Hz, not 3 Hz), clamped like any number.
        if (slider != nullptr || f.eq != nullptr)
        {
            const double lo = f.eq != nullptr ? -f.eq->rangeDb : slider->getMinimum();
            const double hi = f.eq != nullptr ? f.eq->rangeDb : slider->getMaximum();
            for (auto [text, number] : { std::pair { "2,500", 2500.0 }, { "-1,000", -1000.0 }, { "12,000", 12000.0 } })
            {
                type (f, text);
                const double expected = juce::jlimit (lo, hi, number);
                const double got = f.eq != nullptr ? f.eq->gains[3] : slider->getValue();
                const double step = slider != nullptr ? std::max (slider->getInterval(), 0.05) : 0.05;
                EXPECT_NEAR (got, expected, step) << "typed " << text;
                const double tolerance = std::max (0.51, 0.01 * std::abs (expected));
                EXPECT_NEAR (shownNumber (f), expected, tolerance) << "typed " << text << ", shows " << shown (f);
            }
        }
    }
}
