/*
 * Turns loosely typed JSON values and text into plain numbers that stay in range. A member lookup
 * gives the caller's default when the object or the member is absent, otherwise it hands the value
 * to one conversion that branches on its type. Texts go through a digit loop that saturates.
 */
#include "core/JsonValues.h"

#include <climits>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>
#include <string>

namespace JsonValues
{
namespace
{
int saturatingTextToInt (const juce::String& text)
{
    auto p = text.getCharPointer().findEndOfWhitespace();

    bool negative = false;
    if (*p == '-' || *p == '+')
    {
        negative = (*p == '-');
        ++p;
    }

    juce::int64 value = 0;
    // Capping at INT_MAX + 1 after each digit keeps the next multiplication inside int64 and still
    // lets -2147483648 through; 99999999999 stops at 2147483648 and comes back as INT_MAX.
    for (; *p >= '0' && *p <= '9'; ++p)
        value = juce::jmin (value * 10 + (juce::int64) (*p - '0'), (juce::int64) INT_MAX + 1);

    return (int) juce::jlimit ((juce::int64) INT_MIN, (juce::int64) INT_MAX, negative ? -value : value);
}
} // namespace

int readInt (const juce::var& object, const juce::Identifier& key, int missing)
{
    auto* o = object.getDynamicObject();
    if (o == nullptr || ! o->hasProperty (key))
        return missing;
    return toInt (o->getProperty (key));
}

int toInt (const juce::var& v)
{
    if (v.isInt())
        return (int) v;
    if (v.isInt64())
        return (int) juce::jlimit ((juce::int64) INT_MIN, (juce::int64) INT_MAX, (juce::int64) v);
    if (v.isDouble())
    {
        const double d = std::trunc ((double) v);
        // NaN has to leave before the cast, where it would be undefined; clamping as a double
        // first does the same for 1e300.
        if (std::isnan (d))
            return 0;
        return (int) juce::jlimit ((double) INT_MIN, (double) INT_MAX, d);
    }
    if (v.isBool())
        return (bool) v ? 1 : 0;
    if (v.isString())
        return saturatingTextToInt (v.toString());
    return 0;
}

double numberValue (const char* text, size_t length)
{
    // The C library reads a decimal text correctly rounded whatever its
    // length; the C locale keeps "." the decimal point.
    static const locale_t cLocale = newlocale (LC_ALL_MASK, "C", nullptr);
    thread_local std::string copy;
    // strtod_l needs a terminating NUL, which a slice of a longer text lacks. The per-thread
    // buffer keeps its capacity between calls.
    copy.assign (text, length);
    return strtod_l (copy.c_str(), nullptr, cLocale);
}

juce::uint32 parseColour (const juce::String& text)
{
    juce::uint32 value = 0;
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const int digit = juce::CharacterFunctions::getHexDigitValue (*p);
        // Older digits shift out at the top: 1ff336699 leaves ff336699.
        if (digit >= 0)
            value = (value << 4) | (juce::uint32) digit;
    }
    return value;
}
} // namespace JsonValues
