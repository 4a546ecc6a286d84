#include <gtest/gtest.h>

#include "widgets/Fonts.h"
#include "widgets/VYRLookAndFeel.h"

#include <set>

class FontsTest : public ::testing::Test
{
protected:
    VYRLookAndFeel lookAndFeel; // installs the mapping as the default
};

TEST_F (FontsTest, KoreanAndTheSymbolsWeDrawHaveRealGlyphs)
{
    // Hangul, the middle dot of the stage titles, ✦ (assistant button),
    // ✓ (flow bar), − (minus sign) and plain ASCII, in both weights.
    for (auto style : { juce::Font::plain, juce::Font::bold })
    {
        const juce::Font f (15.0f, style);

        for (juce::juce_wchar c : { 0xac00, 0xd55c, 0x00b7, 0x2726, 0x2713, 0x2212, (int) '?', (int) '-' })
            EXPECT_TRUE (Fonts::canDraw (f, c)) << std::hex << (int) c << " style " << (int) style;
    }

    const juce::Font consolas ("Consolas", 10.0f, juce::Font::plain);
    EXPECT_TRUE (Fonts::canDraw (consolas, 0xd55c));
    EXPECT_TRUE (Fonts::canDraw (consolas, 0x2212));

    // A character nobody has is reported, so the checks above mean something.
    EXPECT_FALSE (Fonts::canDraw (juce::Font (15.0f), 0x10fffd));
}

TEST_F (FontsTest, EveryCharacterOfTheProgramsTextsIsDrawn)
{
    // Every non-ASCII character inside a string literal of the user interface
    // sources (and the localisation text) must come out as a glyph, not a box,
    // in both weights of the default face and in the monospaced face.
    std::set<juce::juce_wchar> used;
    const juce::File root (VYR_SOURCE_DIR);

    for (auto* area : { "shell", "pages", "session", "guide", "help", "resources" })
    {
        for (auto& file : root.getChildFile (area).findChildFiles (juce::File::findFiles, true, "*.cpp;*.h;*.txt"))
        {
            bool inLiteral = false;
            const auto text = file.loadFileAsString();

            for (auto p = text.getCharPointer(); ! p.isEmpty();)
            {
                const auto c = p.getAndAdvance();
                if (c == '"')
                    inLiteral = ! inLiteral;
                else if (c == '\\' && inLiteral && ! p.isEmpty())
                    p.getAndAdvance();
                else if (c == '\n')
                    inLiteral = false;
                else if (inLiteral && c > 0x7f)
                    used.insert (c);
            }
        }
    }

    ASSERT_GT (used.size(), 100u); // the Korean texts were found

    const juce::Font fonts[] = { juce::Font (15.0f), juce::Font (15.0f, juce::Font::bold),
                                 juce::Font ("Consolas", 10.0f, juce::Font::plain) };
    for (auto& f : fonts)
        for (auto c : used)
            EXPECT_TRUE (Fonts::canDraw (f, c)) << "U+" << std::hex << (int) c << " in " << f.getTypefaceName()
                                                << (f.isBold() ? " bold" : "");
}

TEST_F (FontsTest, FacesChosenForTheNamesComponentsAskFor)
{
    struct Case { juce::Font font; const char* family; };
    const Case cases[] = {
        { juce::Font (13.0f), "NanumGothic" },
        { juce::Font (13.0f, juce::Font::bold), "NanumGothic" },
        { juce::Font ("Consolas", 10.0f, juce::Font::plain), "NanumGothicCoding" },
        { juce::Font (juce::Font::getDefaultMonospacedFontName(), 10.0f, juce::Font::plain), "NanumGothicCoding" },
        { juce::Font ("Segoe UI", 12.0f, juce::Font::plain), "NanumGothic" }, // not installed
    };

    for (auto& c : cases)
        EXPECT_EQ (c.font.getTypefacePtr()->getName(), c.family) << c.font.getTypefaceName();

    // Bold really is the bold face: Hangul glyphs differ in outline.
    juce::Path regular, bold;
    juce::Font (20.0f).getTypefacePtr()->getOutlineForGlyph (0xac00, regular);
    juce::Font (20.0f, juce::Font::bold).getTypefacePtr()->getOutlineForGlyph (0xac00, bold);
    EXPECT_FALSE (regular == bold);
}

TEST_F (FontsTest, TextMeasuresAsThroughTheFaceItself)
{
    // Widths (kerning included) equal those of the plain NanumGothic face, so
    // layouts computed from text widths come out as with the face alone.
    for (auto* style : { "Regular", "Bold" })
    {
        auto face = juce::Font::getDefaultTypefaceForFont (juce::Font ("NanumGothic", style, 10.0f));
        auto ours = juce::Font ("NanumGothic", style, 10.0f).getTypefacePtr();
        ASSERT_NE (face.get(), ours.get());

        for (auto* text : { "AV", "To", "Wa", "LT", "VYR", "AUTO 3/19", "48 kHz" })
            EXPECT_FLOAT_EQ (ours->getStringWidth (text), face->getStringWidth (text)) << text << " " << style;

        const auto korean = juce::String::fromUTF8 ("튜닝 어시스턴트 · 마이크 보정 없음");
        EXPECT_FLOAT_EQ (ours->getStringWidth (korean), face->getStringWidth (korean)) << style;
    }
}
