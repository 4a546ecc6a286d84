/*
 * Turns a requested font into a typeface that draws more characters than its own family holds.
 * typefaceFor picks a main and a fallback family by name, composite builds and caches the pair,
 * and the resulting face copies glyphs out of the two real faces when a character is first needed.
 * A character counts as absent when its shape equals the box the face gives for an unmapped one;
 * canDraw rests on the same comparison. installDefault puts this lookup behind JUCE's default
 * look-and-feel.
 */
#include "widgets/Fonts.h"

#include <algorithm>
#include <map>
#include <set>
#include <vector>

namespace
{
    // A character that no font of ours maps: its outline is the face's
    // "missing glyph" box, which FreeType hands out for every unmapped character.
    constexpr juce::juce_wchar probeMissing = 0x10fffd;

    struct GlyphShape
    {
        juce::Path path;
        float width = 0.0f;
        bool valid = false;
    };

    // JUCE returns one offset more than there are glyphs, starting at 0, so for a single character
    // offsets[1] is its advance width. valid stays false when the face returns nothing; a
    // missing-glyph box is still a valid shape.
    GlyphShape glyphOf (juce::Typeface& face, juce::juce_wchar c)
    {
        GlyphShape s;
        juce::Array<int> glyphs;
        juce::Array<float> offsets;
        face.getGlyphPositions (juce::String::charToString (c), glyphs, offsets);

        if (glyphs.isEmpty() || offsets.size() < 2)
            return s;

        face.getOutlineForGlyph (glyphs.getFirst(), s.path);
        s.width = offsets[1];
        s.valid = true;
        return s;
    }

    // A typeface that takes each glyph from a primary face and, where the
    // primary only has its missing-glyph box, from a fallback face.
    class FallbackTypeface final : public juce::CustomTypeface
    {
    public:
        FallbackTypeface (juce::Typeface::Ptr primaryIn, juce::Typeface::Ptr fallbackIn,
                          const juce::String& family, const juce::String& style)
            : primary (std::move (primaryIn)), fallback (std::move (fallbackIn))
        {
            // The primary must not be null; only the fallback may be. Line metrics come from the
            // primary alone, so a fallback glyph does not change the line height.
            setCharacteristics (family, style, primary->getAscent(), L' ');
            primaryBox = glyphOf (*primary, probeMissing);

            if (fallback != nullptr)
                fallbackBox = glyphOf (*fallback, probeMissing);
        }

        bool hasRealGlyph (juce::juce_wchar c)
        {
            // A CustomTypeface uses the character code as its glyph number, so asking for the
            // outline runs loadGlyphIfPossible on first use, which fills missing. Without this
            // step an unloaded character would be reported as drawable.
            juce::Path p;
            getOutlineForGlyph ((int) c, p); // loads the glyph when needed
            return missing.count (c) == 0;
        }

        // Kerning pairs are made when the second glyph of a pair is loaded, so
        // the Latin glyphs of a text are loaded before it is measured.
        float getStringWidth (const juce::String& text) override
        {
            preloadKerned (text);
            return juce::CustomTypeface::getStringWidth (text);
        }

        void getGlyphPositions (const juce::String& text, juce::Array<int>& glyphs, juce::Array<float>& offsets) override
        {
            preloadKerned (text);
            juce::CustomTypeface::getGlyphPositions (text, glyphs, offsets);
        }

    protected:
        bool loadGlyphIfPossible (juce::juce_wchar c) override
        {
            // Guards against a face whose own fallback leads back here.
            if (loading)
                return false;

            const juce::ScopedValueSetter<bool> guard (loading, true);

            auto fromPrimary = glyphOf (*primary, c);

            if (fromPrimary.valid && ! isBox (fromPrimary, primaryBox, c))
            {
                // The glyph goes in before its pairs, because addKerningPair attaches a pair to a
                // glyph the face already holds.
                addGlyph (c, fromPrimary.path, fromPrimary.width);
                copyKerning (c, fromPrimary.width);
                return true;
            }

            if (fallback != nullptr)
            {
                auto fromFallback = glyphOf (*fallback, c);

                if (fromFallback.valid && ! isBox (fromFallback, fallbackBox, c))
                {
                    // No kerning is copied here: distances measured through the primary would not
                    // fit an outline from the fallback.
                    addGlyph (c, fromFallback.path, fromFallback.width);
                    return true;
                }
            }

            // Neither face has it: keep the primary's box so text still lays out.
            missing.insert (c);

            if (fromPrimary.valid)
            {
                addGlyph (c, fromPrimary.path, fromPrimary.width);
                return true;
            }

            return false;
        }

    private:
        // Latin text is kerned by the primary face (NanumGothic kerns "AV",
        // "To", …); keep those pairs so text measures and looks the same as
        // through the face itself. Hangul is not kerned.
        static constexpr juce::juce_wchar lastKernedChar = 0x024f;

        // The advance of A in "AV" depends on a pair that exists only once both glyphs are loaded;
        // without this pass the first measurement would lack it and later ones would not. The base
        // getStringWidth is named explicitly because the override would call back into this
        // method.
        void preloadKerned (const juce::String& text)
        {
            for (auto t = text.getCharPointer(); ! t.isEmpty();)
            {
                const auto c = t.getAndAdvance();

                if (c <= lastKernedChar && std::find (kernable.begin(), kernable.end(), c) == kernable.end())
                    juce::CustomTypeface::getStringWidth (juce::String::charToString (c));
            }
        }

        void copyKerning (juce::juce_wchar c, float width)
        {
            if (c > lastKernedChar)
                return;

            // A pair stores the change in advance: if A is 0.68 wide alone and 0.62 before V, the
            // amount is -0.06. Both orders are added, since AV and VA can differ. With 50
            // characters loaded a new one costs 100 layouts, so lastKernedChar also bounds this
            // work.
            for (auto other : kernable)
            {
                addKerningPair (c, other, pairAdvance (c, other) - width);

                if (other != c)
                    addKerningPair (other, c, pairAdvance (other, c) - primaryWidths[other]);
            }

            // Each character in kernable needs its width here too; the loop above reads it with
            // operator[], which would silently supply 0.
            kernable.push_back (c);
            primaryWidths[c] = width;
        }

        float pairAdvance (juce::juce_wchar a, juce::juce_wchar b)
        {
            juce::Array<int> glyphs;
            juce::Array<float> offsets;
            primary->getGlyphPositions (juce::String::charToString (a) + juce::String::charToString (b), glyphs, offsets);
            return offsets.size() > 1 ? offsets[1] : 0.0f;
        }

        static bool isBox (const GlyphShape& g, const GlyphShape& box, juce::juce_wchar c)
        {
            // Whitespace has no outline, so in a face whose missing glyph is blank and equally
            // wide it would be mistaken for the box.
            if (! box.valid || juce::CharacterFunctions::isWhitespace (c))
                return false;

            return g.width == box.width && g.path == box.path;
        }

        juce::Typeface::Ptr primary, fallback;
        GlyphShape primaryBox, fallbackBox;
        std::set<juce::juce_wchar> missing;
        std::vector<juce::juce_wchar> kernable;
        std::map<juce::juce_wchar, float> primaryWidths;
        bool loading = false;
    };

    const juce::StringArray& installedFamilies()
    {
        // Scanned once per run, so a font installed while the program is running is not noticed.
        static const juce::StringArray names = juce::Font::findAllTypefaceNames();
        return names;
    }

    bool isInstalled (const juce::String& family)
    {
        return installedFamilies().contains (family);
    }

    // The installed style of a family closest to the wanted weight and slant,
    // preferring plain widths (DejaVu also has "Condensed" and "ExtraLight").
    juce::String pickStyle (const juce::String& family, bool bold, bool italic)
    {
        auto styles = juce::Font::findAllTypefaceStyles (family);
        juce::String best;
        int bestScore = -1;

        for (auto& s : styles)
        {
            const bool b = s.containsIgnoreCase ("bold");
            const bool i = s.containsIgnoreCase ("italic") || s.containsIgnoreCase ("oblique");
            const bool odd = s.containsIgnoreCase ("condensed") || s.containsIgnoreCase ("light")
                          || s.containsIgnoreCase ("black") || s.containsIgnoreCase ("medium");
            // Weight outranks slant, and slant outranks plain width. For bold upright, "Bold"
            // scores 7, "Condensed Bold" 6, "Bold Oblique" 5 and "Book" 3. On a tie the first
            // style listed stays.
            const int score = (b == bold ? 4 : 0) + (i == italic ? 2 : 0) + (odd ? 0 : 1);

            if (score > bestScore)
            {
                bestScore = score;
                best = s;
            }
        }

        return best;
    }

    juce::Typeface::Ptr systemFace (const juce::String& family, bool bold, bool italic)
    {
        // Asks the system directly; resolving the font the usual way would go through the default
        // look-and-feel and back into typefaceFor. The height of 10 does not matter, as a typeface
        // is independent of size.
        return juce::Typeface::createSystemTypefaceFor (juce::Font (family, pickStyle (family, bold, italic), 10.0f));
    }

    juce::Typeface::Ptr composite (const juce::String& family, const juce::String& fallbackFamily,
                                   bool bold, bool italic)
    {
        static juce::CriticalSection lock;
        static std::map<juce::String, juce::Typeface::Ptr> made;

        const auto key = family + "|" + fallbackFamily + "|" + (bold ? "b" : "") + (italic ? "i" : "");
        // Held while the faces are built too, so two threads cannot build the same key twice.
        // Entries are never removed, so a composite keeps its loaded glyphs for the whole run.
        const juce::ScopedLock sl (lock);

        if (auto it = made.find (key); it != made.end())
            return it->second;

        auto primary = systemFace (family, bold, italic);
        juce::Typeface::Ptr fallback;

        if (isInstalled (fallbackFamily))
            fallback = systemFace (fallbackFamily, bold, italic);

        juce::Typeface::Ptr face = new FallbackTypeface (primary, fallback, family, pickStyle (family, bold, italic));
        made[key] = face;
        return face;
    }

    class FontLookAndFeel final : public juce::LookAndFeel_V4
    {
    public:
        FontLookAndFeel() { Fonts::applyTo (*this); }

        juce::Typeface::Ptr getTypefaceForFont (const juce::Font& f) override
        {
            return Fonts::typefaceFor (f);
        }
    };
}

// The order of the tests matters: installDefault can make "DejaVu Sans" the fallback font name,
// and as an installed family it would be wrapped in a composite if isInstalled were asked first.
juce::Typeface::Ptr Fonts::typefaceFor (const juce::Font& font)
{
    const auto name = font.getTypefaceName();
    const bool bold = font.isBold(), italic = font.isItalic();

    juce::String family, fallbackFamily;

    if (name == juce::Font::getDefaultSansSerifFontName() || name == sansName)
    {
        family = sansName;
        fallbackFamily = "DejaVu Sans";
    }
    else if (name == juce::Font::getDefaultMonospacedFontName() || name == "Consolas" || name == monoName)
    {
        family = monoName;
        fallbackFamily = "DejaVu Sans Mono";
    }
    else if (name == juce::Font::getDefaultSerifFontName())
    {
        family = "NanumMyeongjo";
        fallbackFamily = "DejaVu Serif";
    }
    else if (name == juce::Font::getFallbackFontName())
    {
        // JUCE's own last resort stays a plain face, so it can never lead back here.
        return juce::Font::getDefaultTypefaceForFont (font);
    }
    else if (isInstalled (name))
    {
        family = name;
        fallbackFamily = "DejaVu Sans";
    }
    else
    {
        family = sansName;
        fallbackFamily = "DejaVu Sans";
    }

    // The Nanum families are chosen above without a check; where one is absent, JUCE's own choice
    // is used, without the per-glyph fallback.
    if (! isInstalled (family))
        return juce::Font::getDefaultTypefaceForFont (font);

    return composite (family, fallbackFamily, bold, italic);
}

void Fonts::applyTo (juce::LookAndFeel& lookAndFeel)
{
    lookAndFeel.setDefaultSansSerifTypefaceName (sansName);
}

void Fonts::installDefault()
{
    // Static because JUCE keeps only a reference to the default look-and-feel and does not own it.
    static FontLookAndFeel base;
    static bool fallbackSet = false;

    if (! fallbackSet)
    {
        fallbackSet = true;

        if (isInstalled ("DejaVu Sans"))
            juce::Font::setFallbackFontName ("DejaVu Sans");
    }

    if (&juce::LookAndFeel::getDefaultLookAndFeel() != &base)
        juce::LookAndFeel::setDefaultLookAndFeel (&base);

    // Comes last, so that fonts resolved earlier are looked up again through the new default.
    juce::Typeface::clearTypefaceCache();
}

bool Fonts::canDraw (const juce::Font& font, juce::juce_wchar character)
{
    auto face = typefaceFor (font);

    if (auto* fb = dynamic_cast<FallbackTypeface*> (face.get()))
        return fb->hasRealGlyph (character);

    // A plain face keeps no record of missing characters, so the box comparison is made here
    // directly.
    auto shape = glyphOf (*face, character);
    auto box = glyphOf (*face, probeMissing);
    return shape.valid && ! (box.valid && shape.width == box.width && shape.path == box.path);
}
