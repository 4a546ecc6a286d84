/*
 * Decides whether a settings file is sound enough to load, and moves an unsound one out of the
 * way. The size limit and the UTF-8 check come first, then a single forward pass matches the bytes
 * against one narrow XML shape: an optional declaration and a PROPERTIES element holding
 * self-closed VALUE elements. The pass builds no tree and stops at the first mismatch. The caller
 * continues with the file that prepare returns, which may be an empty one.
 */
#include "core/SettingsFileCheck.h"

#include "core/TextInput.h"

#include <cstring>

namespace
{
class ShapeScanner
{
public:
    ShapeScanner (const char* data, size_t size) : p (data), end (data + size) {}

    bool document()
    {
        skipBlanks();
        if (startsWith ("<?xml"))
        {
            // The declaration: anything but markup up to "?>".
            p += 5;
            while (p < end && ! startsWith ("?>"))
            {
                if (*p == '<' || *p == '>')
                    return false;
                ++p;
            }
            if (! take ("?>"))
                return false;
            skipBlanks();
        }

        // The root carries no attributes: after the name come blanks and then "/>" or ">", so a
        // longer name such as "<PROPERTIESX" fails here too.
        if (! take ("<PROPERTIES"))
            return false;
        skipBlanks();
        if (take ("/>"))
            return atEnd();
        if (! take (">"))
            return false;

        for (;;)
        {
            skipBlanks();
            if (take ("</PROPERTIES"))
            {
                skipBlanks();
                return take (">") && atEnd();
            }
            if (! value())
                return false;
        }
    }

private:
    const char* p;
    const char* const end;

    static bool isBlank (char c)   { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

    void skipBlanks()   { while (p < end && isBlank (*p)) ++p; }

    bool startsWith (const char* text) const
    {
        const auto n = std::strlen (text);
        // The length is compared first, so memcmp never reads past end.
        return (size_t) (end - p) >= n && std::memcmp (p, text, n) == 0;
    }

    // Moves p past the text on a match and leaves it in place otherwise, so callers can try
    // alternatives one after another.
    bool take (const char* text)
    {
        if (! startsWith (text))
            return false;
        p += std::strlen (text);
        return true;
    }

    bool atEnd()   { skipBlanks(); return p == end; }

    // Accepts name and val in either order, each at most once; name is required, val may be
    // absent. A longer attribute name such as "value" fails at the "=" test.
    bool value()
    {
        if (! take ("<VALUE"))
            return false;

        bool hasName = false, hasValue = false;
        for (;;)
        {
            const auto before = p;
            skipBlanks();
            if (take ("/>"))
                return hasName;

            if (p == before)
                return false;   // attributes need a blank before them

            bool* seen = nullptr;
            if (take ("name"))     seen = &hasName;
            else if (take ("val")) seen = &hasValue;
            else return false;

            if (*seen)
                return false;
            *seen = true;

            skipBlanks();
            if (! take ("="))
                return false;
            skipBlanks();
            if (! attributeValue())
                return false;
        }
    }

    bool attributeValue()
    {
        if (! take ("\""))
            return false;

        while (p < end)
        {
            const char c = *p;
            if (c == '"')
            {
                ++p;
                return true;
            }
            // A raw '<' is not allowed inside an XML attribute value, while '>' is and passes as
            // ordinary text.
            if (c == '<')
                return false;
            if (c == '&')
            {
                if (! entity())
                    return false;
                continue;
            }
            ++p;
        }
        return false;
    }

    bool entity()
    {
        for (auto* named : { "&amp;", "&lt;", "&gt;", "&quot;", "&apos;" })
            if (take (named))
                return true;

        if (! take ("&#"))
            return false;

        const bool hex = take ("x");
        juce::uint32 code = 0;
        int digits = 0;
        while (p < end && *p != ';')
        {
            const int d = hex ? juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) *p)
                              : (*p >= '0' && *p <= '9' ? *p - '0' : -1);
            // Seven digits at most, leading zeros included, keep code within 0xFFFFFFF, so the
            // 32-bit sum cannot wrap.
            if (d < 0 || ++digits > 7)
                return false;
            code = code * (hex ? 16u : 10u) + (juce::uint32) d;
            ++p;
        }

        if (! take (";") || digits == 0)
            return false;
        // Zero, surrogates and values beyond Unicode are refused: "&#x10FFFF;" passes, "&#xD800;"
        // does not.
        return code > 0 && code <= 0x10ffff && ! (code >= 0xd800 && code <= 0xdfff);
    }
};
} // namespace

bool SettingsFileCheck::isSound (const void* data, size_t numBytes)
{
    if (data == nullptr || numBytes == 0 || (juce::int64) numBytes > maxFileBytes)
        return false;
    if (! TextInput::isValidUtf8 (data, numBytes))
        return false;

    return ShapeScanner (static_cast<const char*> (data), numBytes).document();
}

juce::File SettingsFileCheck::prepare (const juce::File& settingsFile)
{
    // With no file there yet, nothing needs checking and the path goes back unchanged.
    if (settingsFile == juce::File() || ! settingsFile.exists())
        return settingsFile;

    juce::MemoryBlock data;
    if (settingsFile.existsAsFile()
         && TextInput::readFile (settingsFile, data, maxFileBytes)
         && isSound (data.getData(), data.getSize()))
        return settingsFile;

    // A file that could not be read is moved aside as well. After the move the original path is
    // free, so it can still be returned.
    if (settingsFile.existsAsFile())
    {
        const auto aside = settingsFile.getSiblingFile (settingsFile.getFileName() + ".bad");
        if (settingsFile.moveFileTo (aside))
            return settingsFile;
    }

    // Reached when the move fails or the path is a directory: the empty File tells the caller that
    // this path cannot be used.
    return {};
}
