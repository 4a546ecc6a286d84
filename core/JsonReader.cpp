#include "core/JsonReader.h"

#include "core/TextInput.h"

#include <climits>
#include <cmath>
#include <limits>

namespace
{
constexpr int unsafe = INT_MAX;

bool isDigit (juce::juce_wchar c)   { return c >= '0' && c <= '9'; }

// juce::JSON::parse reads a number's integer part into an int64 digit by
// digit and its exponent into an int: both overflow on long digit runs.
constexpr int maxExponentDigits = 4;

// Skips the number starting at p (at a digit, or at the minus before one);
// false when the parser could not read it safely.
bool skipNumber (juce::String::CharPointerType& p)
{
    if (*p == '-')
    {
        ++p;
        if (! isDigit (*p))
            return false;   // the parser would take any character as a digit
    }

    // The integer part must fit an int64 as the parser accumulates it.
    constexpr auto largest = (juce::uint64) std::numeric_limits<juce::int64>::max();
    juce::uint64 integer = 0;
    while (isDigit (*p))
    {
        const auto digit = (juce::uint64) (*p - '0');
        if (integer > (largest - digit) / 10)
            return false;
        integer = integer * 10 + digit;
        ++p;
    }

    if (*p == '.')
    {
        ++p;
        while (isDigit (*p))
            ++p;
    }

    if (*p == 'e' || *p == 'E')
    {
        ++p;
        if (*p == '-' || *p == '+')
            ++p;
        while (*p == '0')
            ++p;
        int expDigits = 0;
        while (isDigit (*p)) { ++p; ++expDigits; }
        if (expDigits > maxExponentDigits)
            return false;
    }

    // A text that ends right after a number ends inside it as far as the
    // parser is concerned (it looks one character further).
    return ! p.isEmpty();
}

// The framework compares values of a key that stands twice in an object, and
// reads a string as a number to compare it with one: its reader then takes
// the exponent of a text such as "5e5555555555" into an int, which
// overflows. This follows that reader over a string's characters (as the
// parser decodes them) and says when the exponent would be too long.
class NumberLikeText
{
public:
    /** Takes the next character; false once the text is one the framework
        could not read as a number safely. */
    bool feed (juce::juce_wchar c)
    {
        switch (state)
        {
            case State::leading:
                if (juce::CharacterFunctions::isWhitespace (c))
                    return true;
                state = State::sign;
                JUCE_FALLTHROUGH
            case State::sign:
                state = State::mantissa;
                if (c == '-' || c == '+')
                    return true;
                JUCE_FALLTHROUGH
            case State::mantissa:
                if (juce::CharacterFunctions::isDigit (c))
                {
                    mantissaDigits = true;
                    return true;
                }
                if (c == '.' && ! point)
                {
                    point = true;
                    return true;
                }
                state = mantissaDigits && (c == 'e' || c == 'E') ? State::exponentSign : State::done;
                return true;
            case State::exponentSign:
                state = State::exponent;
                if (c == '-' || c == '+')
                    return true;
                JUCE_FALLTHROUGH
            case State::exponent:
                if (! juce::CharacterFunctions::isDigit (c))
                {
                    state = State::done;
                    return true;
                }
                if (c != '0' || exponentDigits > 0)
                    ++exponentDigits;
                // Nine digits and the digits a 256 MiB text can add still fit an int.
                return exponentDigits <= 9;
            case State::done:
                return true;
        }
        return true;
    }

private:
    enum class State { leading, sign, mantissa, exponentSign, exponent, done };
    State state = State::leading;
    bool mantissaDigits = false, point = false;
    int exponentDigits = 0;
};

// The character an escape stands for, as the parser decodes it; p is just
// past the backslash and is left past the escape (a \u escape that is not
// four hex digits is left to the parser, which refuses it).
juce::juce_wchar escapedCharacter (juce::String::CharPointerType& p)
{
    const auto e = p.getAndAdvance();
    switch (e)
    {
        case 'a': return '\a';
        case 'b': return '\b';
        case 'f': return '\f';
        case 'n': return '\n';
        case 'r': return '\r';
        case 't': return '\t';
        case 'u':
        {
            juce::juce_wchar u = 0;
            auto q = p;
            for (int i = 0; i < 4; ++i)
            {
                const int digit = juce::CharacterFunctions::getHexDigitValue (*q);
                if (digit < 0)
                    return 0;   // the parser refuses it
                u = (u << 4) + (juce::juce_wchar) digit;
                ++q;
            }
            p = q;
            return u;
        }
        default:  return e;
    }
}

/** Checks that every number is finite and makes every text well-formed
    UTF-8 (values and member names): the framework's parser writes each
    \u escape of a surrogate as a character of its own, so a character
    beyond U+FFFF written as a pair of escapes (as most JSON writers write an
    emoji) would arrive as two encoded halves, and a lone one as one. Texts
    holding them could never be written to a file that reads again. */
bool settle (juce::var& v)
{
    if (v.isDouble())
        return std::isfinite (static_cast<double> (v));

    if (v.isString())
    {
        const auto text = v.toString();
        const auto repaired = TextInput::wellFormed (text);
        if (repaired.getCharPointer() != text.getCharPointer())
            v = repaired;
        return true;
    }

    if (auto* array = v.getArray())
    {
        for (auto& item : *array)
            if (! settle (item))
                return false;
        return true;
    }

    if (auto* object = v.getDynamicObject())
    {
        auto& properties = object->getProperties();
        bool namesMended = false;
        for (int i = 0; i < properties.size(); ++i)
        {
            const auto name = properties.getName (i).toString();
            namesMended = namesMended || TextInput::wellFormed (name).getCharPointer() != name.getCharPointer();
            if (! settle (*properties.getVarPointerAt (i)))
                return false;
        }

        // Names cannot be changed in place: the members are set again, in
        // their order (two names mended alike keep the later value).
        if (namesMended)
        {
            juce::NamedValueSet mended;
            for (int i = 0; i < properties.size(); ++i)
                mended.set (juce::Identifier (TextInput::wellFormed (properties.getName (i).toString())),
                            properties.getValueAt (i));
            properties = mended;
        }
    }
    return true;
}

bool parseText (const juce::String& text, juce::var& result, size_t maxBytes, int maxDepth,
                const std::function<bool()>& stopped)
{
    const auto stop = [&stopped] { return stopped != nullptr && stopped(); };

    result = juce::var();
    if (text.getNumBytesAsUTF8() > maxBytes)
        return false;
    if (JsonReader::nestingDepth (text) > maxDepth || stop())
        return false;

    juce::var parsed;
    if (juce::JSON::parse (text, parsed).failed() || stop())
        return false;

    if (! settle (parsed))
        return false;

    result = parsed;
    return true;
}
} // namespace

int JsonReader::nestingDepth (const juce::String& text)
{
    int depth = 0, deepest = 0;
    auto p = text.getCharPointer();

    while (! p.isEmpty())
    {
        const auto c = *p;

        if (c == '"' || c == '\'')
        {
            // The parser reads either quote kind as a string up to the same
            // quote; a backslash takes the next character with it.
            ++p;
            NumberLikeText number;
            for (;;)
            {
                auto s = *p;
                if (s == 0)
                    return unsafe;
                ++p;
                if (s == c)
                    break;
                if (s == '\\')
                {
                    if (p.isEmpty())
                        return unsafe;
                    s = escapedCharacter (p);
                }
                if (! number.feed (s))
                    return unsafe;
            }
            continue;
        }

        if (c == '-' || isDigit (c))
        {
            if (! skipNumber (p))
                return unsafe;
            continue;
        }

        if (c == '[' || c == '{')
            deepest = juce::jmax (deepest, ++depth);
        else if (c == ']' || c == '}')
            depth = juce::jmax (0, depth - 1);
        ++p;
    }
    return deepest;
}

bool JsonReader::parse (const juce::String& text, juce::var& result, size_t maxBytes, int maxDepth)
{
    return parseText (text, result, maxBytes, maxDepth, nullptr);
}

bool JsonReader::parseFile (const juce::File& file, juce::var& result, size_t maxBytes, int maxDepth,
                            const std::function<bool (const char*, size_t)>& accept,
                            const std::function<bool()>& stopped)
{
    const auto stop = [&stopped] { return stopped != nullptr && stopped(); };

    result = juce::var();
    juce::String text;
    {
        juce::MemoryBlock data;
        if (stop() || ! TextInput::readFile (file, data, (juce::int64) maxBytes, stopped) || stop())
            return false;

        auto* bytes = static_cast<const char*> (data.getData());
        size_t size = data.getSize();
        if (size >= 3 && juce::CharPointer_UTF8::isByteOrderMark (bytes))
        {
            bytes += 3;
            size -= 3;
        }

        if (! TextInput::isValidUtf8 (bytes, size) || stop() || (accept && ! accept (bytes, size)) || stop())
            return false;

        // The file's bytes are let go before the parser builds its values.
        text = juce::String::fromUTF8 (bytes, (int) size);
    }

    return ! stop() && parseText (text, result, maxBytes, maxDepth, stopped);
}
