#pragma once

// The framework's own JSON parser (juce::JSON::parse) as a reference for the
// grammar our reader follows. It is not safe on every text: it recurses once
// per nesting level, reads a number's integer part into an int64 and its
// exponent into an int (both overflow on long digit runs), and compares the
// values of a member that stands twice, reading a text as a number to do so
// (where a long exponent overflows again). Tests hand it only the texts it
// reads safely; and its doubles keep 18 digits, counting zeros after the
// point among them, so only the shape of its values is compared where
// doubles are concerned.

#include "core/TextInput.h"

#include <juce_core/juce_core.h>

#include <climits>
#include <limits>

namespace FrameworkJson
{
namespace detail
{
inline bool isDigit (juce::juce_wchar c) { return c >= '0' && c <= '9'; }

/** Skips the number at p (a digit, or the minus before one); false when the
    framework could not read it safely. */
inline bool skipNumber (juce::String::CharPointerType& p)
{
    if (*p == '-')
    {
        ++p;
        if (! isDigit (*p))
            return false;   // the parser would take any character as a digit
    }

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
        for (++p; isDigit (*p); ++p) {}

    if (*p == 'e' || *p == 'E')
    {
        ++p;
        if (*p == '-' || *p == '+')
            ++p;
        while (*p == '0')
            ++p;
        int digits = 0;
        for (; isDigit (*p); ++p)
            ++digits;
        if (digits > 4)
            return false;
    }

    // The parser looks one character past a number.
    return ! p.isEmpty();
}

/** Follows the framework's reading of a text as a number; false once the
    exponent would overflow its int. */
class NumberLikeText
{
public:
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

/** The character an escape stands for, as the parser decodes it; p is just
    past the backslash. */
inline juce::juce_wchar escapedCharacter (juce::String::CharPointerType& p)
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
                    return 0;
                u = (u << 4) + (juce::juce_wchar) digit;
                ++q;
            }
            p = q;
            return u;
        }
        default: return e;
    }
}
} // namespace detail

/** True when juce::JSON::parse reads the text without overflowing or running
    out of stack (nesting up to maxDepth). */
inline bool readsSafely (const juce::String& text, int maxDepth = 64)
{
    int depth = 0;
    auto p = text.getCharPointer();
    while (! p.isEmpty())
    {
        const auto c = *p;
        if (c == '"' || c == '\'')
        {
            ++p;
            detail::NumberLikeText number;
            for (;;)
            {
                auto s = *p;
                if (s == 0)
                    return false;
                ++p;
                if (s == c)
                    break;
                if (s == '\\')
                {
                    if (p.isEmpty())
                        return false;
                    s = detail::escapedCharacter (p);
                }
                if (! number.feed (s))
                    return false;
            }
            continue;
        }

        if (c == '-' || detail::isDigit (c))
        {
            if (! detail::skipNumber (p))
                return false;
            continue;
        }

        if (c == '[' || c == '{')
        {
            if (++depth > maxDepth)
                return false;
        }
        else if (c == ']' || c == '}')
        {
            depth = juce::jmax (0, depth - 1);
        }
        ++p;
    }
    return true;
}

/** The same tree, doubles compared only as being doubles (the framework's
    may be off, see above), texts and member names as well-formed text (the
    framework keeps the halves of a surrogate pair written as two escapes as
    characters of their own); everything else, member order included,
    alike. */
inline bool sameShape (const juce::var& a, const juce::var& b)
{
    if (a.isDouble() || b.isDouble())
        return a.isDouble() && b.isDouble();
    if (a.isArray() || b.isArray())
    {
        if (! a.isArray() || ! b.isArray() || a.size() != b.size())
            return false;
        for (int i = 0; i < a.size(); ++i)
            if (! sameShape (a[i], b[i]))
                return false;
        return true;
    }
    auto* x = a.getDynamicObject();
    auto* y = b.getDynamicObject();
    if (x != nullptr || y != nullptr)
    {
        if (x == nullptr || y == nullptr || x->getProperties().size() != y->getProperties().size())
            return false;
        for (int i = 0; i < x->getProperties().size(); ++i)
            if (TextInput::wellFormed (x->getProperties().getName (i).toString())
                    != TextInput::wellFormed (y->getProperties().getName (i).toString())
                || ! sameShape (x->getProperties().getValueAt (i), y->getProperties().getValueAt (i)))
                return false;
        return true;
    }
    if (a.isString() || b.isString())
        return a.isString() && b.isString() && TextInput::wellFormed (a.toString()) == TextInput::wellFormed (b.toString());
    return a.hasSameTypeAs (b) && a == b;
}
} // namespace FrameworkJson
