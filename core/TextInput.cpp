#include "core/TextInput.h"

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale.h>
#include <string>

bool TextInput::isValidUtf8 (const void* data, size_t numBytes)
{
    const auto* p = static_cast<const unsigned char*> (data);
    size_t i = 0;

    while (i < numBytes)
    {
        const unsigned char c = p[i];
        if (c == 0)
            return false;
        if (c < 0x80)
        {
            ++i;
            continue;
        }

        size_t extra = 0;
        juce::uint32 code = 0, lowest = 0;
        if ((c & 0xe0) == 0xc0)      { extra = 1; code = c & 0x1fu; lowest = 0x80; }
        else if ((c & 0xf0) == 0xe0) { extra = 2; code = c & 0x0fu; lowest = 0x800; }
        else if ((c & 0xf8) == 0xf0) { extra = 3; code = c & 0x07u; lowest = 0x10000; }
        else return false;

        if (numBytes - i <= extra)
            return false;

        for (size_t k = 1; k <= extra; ++k)
        {
            const unsigned char next = p[i + k];
            if ((next & 0xc0) != 0x80)
                return false;
            code = (code << 6) | (next & 0x3fu);
        }

        if (code < lowest || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
            return false;

        i += extra + 1;
    }

    return true;
}

juce::String TextInput::decode (const void* data, size_t numBytes)
{
    const auto* bytes = static_cast<const char*> (data);
    if (bytes == nullptr || numBytes == 0)
        return {};

    if (numBytes >= 3 && juce::CharPointer_UTF8::isByteOrderMark (bytes))
    {
        bytes += 3;
        numBytes -= 3;
    }

    if (numBytes == 0)
        return {};

    if (isValidUtf8 (bytes, numBytes))
        return juce::String::fromUTF8 (bytes, (int) numBytes);

    // UTF-16 with its mark, or Windows-1252: the framework's conversion, given
    // a copy with a NUL tail so that its look at a cut-off sequence stays
    // inside the buffer.
    juce::MemoryBlock padded (numBytes + 4, true);
    padded.copyFrom (bytes, 0, numBytes);
    return juce::String::createStringFromData (padded.getData(), (int) numBytes);
}

bool TextInput::readFile (const juce::File& file, juce::MemoryBlock& data, juce::int64 maxBytes)
{
    data.reset();
    if (! file.existsAsFile() || file.getSize() > maxBytes)
        return false;

    juce::FileInputStream in (file);
    if (! in.openedOk())
        return false;

    // One byte past the cap: a file that grew since its size was read is
    // still refused rather than read whole.
    in.readIntoMemoryBlock (data, (ssize_t) maxBytes + 1);
    if ((juce::int64) data.getSize() > maxBytes)
    {
        data.reset();
        return false;
    }
    return true;
}

bool TextInput::leadingNumber (const juce::String& text, double& value)
{
    value = 0.0;
    auto p = text.getCharPointer().findEndOfWhitespace();

    // Copy the number's own characters, with the exponent's digits cut to a
    // few (any exponent beyond ±99999 already gives 0 or infinity).
    std::string token;
    if (*p == '-' || *p == '+')
        token += (char) p.getAndAdvance();

    int digits = 0;
    while (p.isDigit()) { token += (char) p.getAndAdvance(); ++digits; }
    if (*p == '.')
    {
        token += (char) p.getAndAdvance();
        while (p.isDigit()) { token += (char) p.getAndAdvance(); ++digits; }
    }
    if (digits == 0)
        return false;

    if (*p == 'e' || *p == 'E')
    {
        auto q = p;
        std::string exponent = "e";
        ++q;
        if (*q == '-' || *q == '+')
            exponent += (char) q.getAndAdvance();

        while (*q == '0' && q[1] >= '0' && q[1] <= '9')
            ++q;

        int expDigits = 0;
        while (q.isDigit())
        {
            const auto d = (char) q.getAndAdvance();
            if (++expDigits <= 6)
                exponent += d;
        }
        if (expDigits > 0)
            token += expDigits <= 6 ? exponent : exponent.substr (0, exponent.size() - 6) + "999999";
    }

    static const locale_t cLocale = newlocale (LC_ALL_MASK, "C", nullptr);
    const double read = strtod_l (token.c_str(), nullptr, cLocale);
    if (! std::isfinite (read))
    {
        value = read;
        return false;
    }

    value = read;
    return true;
}

double TextInput::leadingNumberOr (const juce::String& text, double fallback)
{
    double value = 0.0;
    return leadingNumber (text, value) ? value : fallback;
}

int TextInput::leadingInt (const juce::String& text, int fallback)
{
    double value = 0.0;
    if (! leadingNumber (text, value) && value == 0.0)
        return fallback;

    constexpr double lo = std::numeric_limits<int>::min(), hi = std::numeric_limits<int>::max();
    return (int) juce::jlimit (lo, hi, value);
}
