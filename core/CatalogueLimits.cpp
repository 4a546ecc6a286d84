#include "core/CatalogueLimits.h"

#include "core/Utf8.h"

#include <cstring>

namespace CatalogueLimits
{
Excess findExcess (const char* text, size_t size)
{
    if (text == nullptr)
        return Excess::values;

    int values = 0, entries = 0, depth = 0;
    bool rootIsList = false;

    // One more value where the walk stands; a value right inside the
    // top-level list is an entry.
    const auto value = [&]
    {
        if (depth == 1 && rootIsList && ++entries > maxChannels)
            return Excess::channels;
        return ++values > maxValues ? Excess::values : Excess::none;
    };

    for (size_t pos = 0; pos < size;)
    {
        const char c = text[pos++];
        Excess excess = Excess::none;

        if (c == '"' || c == '\'')
        {
            // A string, a value or a member name alike, up to the same
            // quote; an escape is one character.
            excess = value();
            size_t characters = 0;
            while (pos < size && text[pos] != c)
            {
                const char s = text[pos++];
                if (((unsigned char) s & 0xc0) != 0x80)
                    ++characters;   // not a UTF-8 continuation byte
                if (s == '\\' && pos < size && text[pos++] == 'u')
                    for (int i = 0; i < 4 && pos < size && juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) text[pos]) >= 0; ++i)
                        ++pos;
            }
            ++pos;
            if (excess == Excess::none && characters > (size_t) maxTextCharacters)
                excess = Excess::text;
        }
        else if (c == '[' || c == '{')
        {
            excess = value();
            if (depth++ == 0)
                rootIsList = c == '[';
        }
        else if (c == ']' || c == '}')
        {
            if (depth > 0)
                --depth;
        }
        else if (c == '-' || (c >= '0' && c <= '9') || c == 't' || c == 'f' || c == 'n')
        {
            // A number or literal: one value, up to the next delimiter.
            excess = value();
            while (pos < size && std::strchr (",:[]{}\"' \t\r\n", text[pos]) == nullptr)
                ++pos;
        }

        if (excess != Excess::none)
            return excess;
    }
    return Excess::none;
}

juce::String describe (Excess excess)
{
    switch (excess)
    {
        case Excess::channels: return utf8 ("채널이 ") + juce::String (maxChannels) + utf8 ("개를 넘습니다");
        case Excess::values:   return utf8 ("값이 ") + juce::String (maxValues) + utf8 ("개를 넘습니다");
        case Excess::text:     return utf8 ("글자가 ") + juce::String (maxTextCharacters) + utf8 ("자를 넘는 글이 있습니다");
        case Excess::none:     break;
    }
    return {};
}
} // namespace CatalogueLimits
