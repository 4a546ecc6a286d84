#include "core/JsonReader.h"

#include "core/JsonValues.h"
#include "core/TextInput.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace
{
constexpr int unsafe = INT_MAX;

int depthOf (const char* utf8)
{
    int depth = 0, deepest = 0;

    for (const char* p = utf8; *p != 0; ++p)
    {
        const char c = *p;

        if (c == '"' || c == '\'')
        {
            // The parser reads either quote kind as a string up to the same
            // quote; a backslash takes the next character with it.
            for (++p;; ++p)
            {
                if (*p == 0)
                    return unsafe;
                if (*p == '\\')
                {
                    if (*++p == 0)
                        return unsafe;
                    continue;
                }
                if (*p == c)
                    break;
            }
            continue;
        }

        if (c == '[' || c == '{')
            deepest = juce::jmax (deepest, ++depth);
        else if (c == ']' || c == '}')
            depth = juce::jmax (0, depth - 1);
    }
    return deepest;
}

/** The code point of the well-formed UTF-8 sequence at p (0 at the end of
    the text), and its length in bytes. */
juce::juce_wchar codePointAt (const char* p, int& length)
{
    const auto c = (unsigned char) *p;
    if (c < 0x80)
    {
        length = c == 0 ? 0 : 1;
        return c;
    }
    juce::CharPointer_UTF8 q (p);
    const auto code = q.getAndAdvance();
    length = (int) (q.getAddress() - p);
    return code;
}

void appendUtf8 (std::string& out, juce::juce_wchar c)
{
    if (c < 0x80)
    {
        out += (char) c;
    }
    else if (c < 0x800)
    {
        out += (char) (0xc0 | (c >> 6));
        out += (char) (0x80 | (c & 0x3f));
    }
    else if (c < 0x10000)
    {
        out += (char) (0xe0 | (c >> 12));
        out += (char) (0x80 | ((c >> 6) & 0x3f));
        out += (char) (0x80 | (c & 0x3f));
    }
    else
    {
        out += (char) (0xf0 | (c >> 18));
        out += (char) (0x80 | ((c >> 12) & 0x3f));
        out += (char) (0x80 | ((c >> 6) & 0x3f));
        out += (char) (0x80 | (c & 0x3f));
    }
}

/** Reads JSON from well-formed UTF-8 (ended by a NUL) into values, by the
    framework's own JSON grammar and values (juce::JSON::parse: strings in
    double or single quotes, a trailing comma in a list or object, text after
    the top-level object or array ignored, integers as int where they fit in
    31 bits), with these differences:

    - a text is made well-formed: a surrogate pair written as two \u escapes
      is the one character it stands for, a lone surrogate escape U+FFFD
      (the framework writes each half as a character of its own);
    - \u0000, which no text here can hold (the framework refuses the whole
      input), reads as U+FFFD and is counted;
    - a number with a point or an exponent, or an integer beyond the int64
      range, is read whole as the double nearest to it (the framework's
      reader keeps 18 digits, counting zeros after the point among them);
      one beyond the double range refuses the input, and a minus must stand
      right before the digits;
    - a member that stands twice in an object takes the later value without
      the two values being compared (the framework compares them, and reads
      a text as a number to compare it with one, which overflows on a text
      such as "1e12345678901");

    and, on the program's side, it asks `stopped` every few thousand values
    and after every long text, giving up once it answers true. The nesting
    depth is left to nestingDepth, which the caller checks first. */
class Parser
{
public:
    Parser (const char* text, const std::function<bool()>& s) : p (text), stopped (s) {}

    /** False when the text is not a JSON object or array or the read was
        stopped; a text of nothing but blanks gives a void result (and true),
        as the framework gives it. */
    bool parseRoot (juce::var& result)
    {
        try
        {
            skipWhitespace();
            if (take ('{'))
                result = parseObject();
            else if (take ('['))
                result = parseArray();
            else if (*p != 0)
                return false;
            return true;
        }
        catch (const Refused&)
        {
            result = juce::var();
            return false;
        }
    }

    int nulCharacters = 0;

private:
    struct Refused {};

    const char* p;
    const std::function<bool()>& stopped;
    int valuesSinceAsked = 0;
    std::string buffer;

    [[noreturn]] static void refuse() { throw Refused(); }

    void askWhetherStopped()
    {
        valuesSinceAsked = 0;
        if (stopped != nullptr && stopped())
            refuse();
    }

    void skipWhitespace()
    {
        for (;;)
        {
            int length = 0;
            const auto c = codePointAt (p, length);
            if (length == 0 || ! juce::CharacterFunctions::isWhitespace (c))
                return;
            p += length;
        }
    }

    /** Steps over c when it stands next. */
    bool take (char c)
    {
        if (*p != c)
            return false;
        ++p;
        return true;
    }

    bool match (const char* word)
    {
        const auto n = std::strlen (word);
        if (std::strncmp (p, word, n) != 0)
            return false;
        p += n;
        return true;
    }

    juce::var parseAny()
    {
        if (++valuesSinceAsked >= 4096)
            askWhetherStopped();

        skipWhitespace();
        switch (*p)
        {
            case '{':  ++p; return parseObject();
            case '[':  ++p; return parseArray();
            case '"':  ++p; return parseString ('"');
            case '\'': ++p; return parseString ('\'');
            case '-':
                ++p;
                return parseNumber (true);
            case '0': case '1': case '2': case '3': case '4':
            case '5': case '6': case '7': case '8': case '9':
                return parseNumber (false);
            case 't': if (match ("true"))  return juce::var (true);  break;
            case 'f': if (match ("false")) return juce::var (false); break;
            case 'n': if (match ("null"))  return juce::var();       break;
            default:  break;
        }
        refuse();
    }

    static bool isDigit (char c) { return c >= '0' && c <= '9'; }

    juce::var parseNumber (bool negative)
    {
        if (! isDigit (*p))
            refuse();

        // The integer part as long as it fits an int64 (one more for a
        // negative number, whose magnitude may be 2^63).
        const char* const start = p;
        const auto largest = (juce::uint64) std::numeric_limits<juce::int64>::max() + (negative ? 1u : 0u);
        juce::uint64 value = 0;
        bool fits = true;
        for (; isDigit (*p); ++p)
        {
            const auto digit = (juce::uint64) (*p - '0');
            fits = fits && value <= (largest - digit) / 10;
            if (fits)
                value = value * 10 + digit;
        }

        bool fraction = false;
        if (*p == '.')
        {
            fraction = true;
            for (++p; isDigit (*p); ++p) {}
        }

        // An exponent without digits is no part of the number: the
        // container then refuses the letter.
        if (*p == 'e' || *p == 'E')
        {
            const char* q = p + 1;
            if (*q == '-' || *q == '+')
                ++q;
            if (isDigit (*q))
            {
                fraction = true;
                for (p = q; isDigit (*p); ++p) {}
            }
        }

        if (fraction || ! fits)
        {
            const double d = JsonValues::numberValue (start, (size_t) (p - start));
            if (! std::isfinite (d))
                refuse();
            return juce::var (negative ? -d : d);
        }

        int length = 0;
        const auto code = codePointAt (p, length);
        if (! (length == 0 || *p == ',' || *p == '}' || *p == ']' || juce::CharacterFunctions::isWhitespace (code)))
            refuse();

        const auto signedValue = negative ? (juce::int64) (0 - value) : (juce::int64) value;
        return (value >> 31) != 0 ? juce::var (signedValue) : juce::var ((int) signedValue);
    }

    /** Four hexadecimal digits at p, or refused. */
    juce::juce_wchar hexEscape()
    {
        juce::juce_wchar u = 0;
        for (int i = 0; i < 4; ++i)
        {
            const int digit = juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) *p);
            if (digit < 0)
                refuse();
            u = (u << 4) + (juce::juce_wchar) digit;
            ++p;
        }
        return u;
    }

    static bool isHighSurrogate (juce::juce_wchar c) { return c >= 0xd800 && c <= 0xdbff; }
    static bool isLowSurrogate (juce::juce_wchar c)  { return c >= 0xdc00 && c <= 0xdfff; }

    /** The low half of a pair written as a \u escape right at p, or 0. */
    juce::juce_wchar lowHalfAhead() const
    {
        if (p[0] != '\\' || p[1] != 'u')
            return 0;
        juce::juce_wchar u = 0;
        for (int i = 2; i < 6; ++i)
        {
            const int digit = juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) p[i]);
            if (digit < 0)
                return 0;
            u = (u << 4) + (juce::juce_wchar) digit;
        }
        return isLowSurrogate (u) ? u : 0;
    }

    juce::String parseStringText (char quote)
    {
        // Most texts hold no escape: they are taken as they stand.
        const char* const start = p;
        while (*p != quote && *p != '\\' && *p != 0)
            ++p;
        if (*p == 0)
            refuse();

        if (*p == quote)
        {
            const auto bytes = (size_t) (p - start);
            ++p;
            if (bytes > (1u << 20))
                askWhetherStopped();
            return bytes == 0 ? juce::String() : juce::String::fromUTF8 (start, (int) bytes);
        }

        buffer.assign (start, (size_t) (p - start));
        for (;;)
        {
            const char c = *p;
            if (c == 0)
                refuse();
            if (c == quote)
            {
                ++p;
                break;
            }
            if (c != '\\')
            {
                buffer += c;
                ++p;
                continue;
            }

            ++p;
            int length = 0;
            juce::juce_wchar e = codePointAt (p, length);
            if (length == 0)
                refuse();
            p += length;

            switch (e)
            {
                case 'a': e = '\a'; break;
                case 'b': e = '\b'; break;
                case 'f': e = '\f'; break;
                case 'n': e = '\n'; break;
                case 'r': e = '\r'; break;
                case 't': e = '\t'; break;
                case 'u':
                    e = hexEscape();
                    if (e == 0)
                    {
                        ++nulCharacters;
                        e = 0xfffd;
                    }
                    else if (isHighSurrogate (e))
                    {
                        if (const auto low = lowHalfAhead(); low != 0)
                        {
                            e = 0x10000 + ((e - 0xd800) << 10) + (low - 0xdc00);
                            p += 6;
                        }
                        else
                        {
                            e = 0xfffd;
                        }
                    }
                    else if (isLowSurrogate (e))
                    {
                        e = 0xfffd;
                    }
                    break;
                default:
                    break;   // the character itself ('"', '\'', '\\', '/' and any other)
            }
            appendUtf8 (buffer, e);
        }

        if (buffer.size() > (1u << 20))
            askWhetherStopped();
        return buffer.empty() ? juce::String() : juce::String::fromUTF8 (buffer.data(), (int) buffer.size());
    }

    juce::var parseString (char quote) { return parseStringText (quote); }

    juce::var parseObject()
    {
        auto* object = new juce::DynamicObject();
        juce::var result (object);
        auto& properties = object->getProperties();

        for (;;)
        {
            skipWhitespace();
            if (take ('}'))
                break;
            if (! take ('"'))
                refuse();

            const auto name = parseStringText ('"');
            if (name.isEmpty())
                refuse();

            skipWhitespace();
            if (! take (':'))
                refuse();

            // A repeated member takes the later value as it stands: the
            // framework's set() would compare the two first (see above).
            const juce::Identifier id (name);
            auto value = parseAny();
            if (auto* earlier = properties.getVarPointer (id))
                *earlier = std::move (value);
            else
                properties.set (id, std::move (value));

            skipWhitespace();
            if (take (','))
                continue;
            if (take ('}'))
                break;
            refuse();
        }
        return result;
    }

    juce::var parseArray()
    {
        juce::var result { juce::Array<juce::var>() };
        auto* items = result.getArray();

        for (;;)
        {
            skipWhitespace();
            if (take (']'))
                break;
            if (*p == 0)
                refuse();

            items->add (parseAny());

            skipWhitespace();
            if (take (','))
                continue;
            if (take (']'))
                break;
            refuse();
        }
        return result;
    }
};

/** Parses NUL-ended UTF-8 text of numBytes bytes that is known to be
    well-formed. */
bool parseUtf8 (const char* text, size_t numBytes, juce::var& result, size_t maxBytes, int maxDepth,
                const std::function<bool()>& stopped, JsonReader::Replacements* replaced)
{
    const auto stop = [&stopped] { return stopped != nullptr && stopped(); };

    result = juce::var();
    if (numBytes > maxBytes)
        return false;
    if (depthOf (text) > maxDepth || stop())
        return false;

    Parser parser (text, stopped);
    if (! parser.parseRoot (result))
        return false;

    if (replaced != nullptr)
        replaced->nulCharacters = parser.nulCharacters;
    return true;
}
} // namespace

int JsonReader::nestingDepth (const juce::String& text)
{
    return depthOf (text.toRawUTF8());
}

bool JsonReader::parse (const juce::String& text, juce::var& result, size_t maxBytes, int maxDepth, Replacements* replaced)
{
    // A string may hold what is not well-formed (halves of a pair written as
    // characters of their own); such a text is mended before it is read.
    const auto mended = TextInput::wellFormed (text);
    return parseUtf8 (mended.toRawUTF8(), mended.getNumBytesAsUTF8(), result, maxBytes, maxDepth, nullptr, replaced);
}

bool JsonReader::parseFile (const juce::File& file, juce::var& result, size_t maxBytes, int maxDepth,
                            const std::function<bool (const char*, size_t)>& accept,
                            const std::function<bool()>& stopped, Replacements* replaced)
{
    const auto stop = [&stopped] { return stopped != nullptr && stopped(); };

    result = juce::var();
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

    // Read in place from the file's bytes, ended by a NUL (valid UTF-8 holds
    // none of its own).
    const auto offset = (size_t) (bytes - static_cast<const char*> (data.getData()));
    data.append ("", 1);
    return parseUtf8 (static_cast<const char*> (data.getData()) + offset, size, result, maxBytes, maxDepth, stopped, replaced);
}
