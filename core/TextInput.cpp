#include "core/TextInput.h"

#include "core/Utf8.h"

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <fcntl.h>
#include <limits>
#include <locale.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
/** The length of the well-formed UTF-8 sequence at p[i] and its code point,
    or 0 when the bytes there are not one (a NUL, a stray or missing
    continuation byte, an overlong form, a value beyond U+10FFFF). A
    surrogate's three bytes count as a sequence here; the callers decide
    what to do with it. */
size_t sequenceAt (const unsigned char* p, size_t numBytes, size_t i, juce::uint32& code)
{
    const unsigned char c = p[i];
    if (c == 0)
        return 0;
    if (c < 0x80)
    {
        code = c;
        return 1;
    }

    size_t extra = 0;
    juce::uint32 lowest = 0;
    if ((c & 0xe0) == 0xc0)      { extra = 1; code = c & 0x1fu; lowest = 0x80; }
    else if ((c & 0xf0) == 0xe0) { extra = 2; code = c & 0x0fu; lowest = 0x800; }
    else if ((c & 0xf8) == 0xf0) { extra = 3; code = c & 0x07u; lowest = 0x10000; }
    else return 0;

    if (numBytes - i <= extra)
        return 0;

    for (size_t k = 1; k <= extra; ++k)
    {
        const unsigned char next = p[i + k];
        if ((next & 0xc0) != 0x80)
            return 0;
        code = (code << 6) | (next & 0x3fu);
    }

    if (code < lowest || code > 0x10ffff)
        return 0;
    return extra + 1;
}

bool isHighSurrogate (juce::uint32 c) { return c >= 0xd800 && c <= 0xdbff; }
bool isLowSurrogate (juce::uint32 c)  { return c >= 0xdc00 && c <= 0xdfff; }

/** The character that a high and a low surrogate stand for together. */
juce::uint32 fromSurrogates (juce::uint32 high, juce::uint32 low) { return 0x10000 + ((high - 0xd800) << 10) + (low - 0xdc00); }
} // namespace

bool TextInput::isValidUtf8 (const void* data, size_t numBytes)
{
    const auto* p = static_cast<const unsigned char*> (data);
    size_t i = 0;

    while (i < numBytes)
    {
        if (p[i] != 0 && p[i] < 0x80)
        {
            ++i;
            continue;
        }

        juce::uint32 code = 0;
        const size_t length = sequenceAt (p, numBytes, i, code);
        if (length == 0 || isHighSurrogate (code) || isLowSurrogate (code))
            return false;
        i += length;
    }

    return true;
}

juce::String TextInput::wellFormed (const juce::String& text)
{
    const auto* p = reinterpret_cast<const unsigned char*> (text.toRawUTF8());
    const size_t numBytes = text.getNumBytesAsUTF8();
    if (isValidUtf8 (p, numBytes))
        return text;

    static constexpr unsigned char replacement[] = { 0xef, 0xbf, 0xbd };   // U+FFFD
    std::string out;
    out.reserve (numBytes + 8);

    for (size_t i = 0; i < numBytes;)
    {
        juce::uint32 code = 0;
        const size_t length = sequenceAt (p, numBytes, i, code);
        if (length == 0)
        {
            out.append (reinterpret_cast<const char*> (replacement), sizeof (replacement));
            ++i;
            continue;
        }

        if (isHighSurrogate (code))
        {
            // The two halves of one character, written one after the other.
            juce::uint32 low = 0;
            const size_t lowLength = i + length < numBytes ? sequenceAt (p, numBytes, i + length, low) : 0;
            if (lowLength != 0 && isLowSurrogate (low))
            {
                const juce::uint32 c = fromSurrogates (code, low);
                out += (char) (0xf0 | (c >> 18));
                out += (char) (0x80 | ((c >> 12) & 0x3f));
                out += (char) (0x80 | ((c >> 6) & 0x3f));
                out += (char) (0x80 | (c & 0x3f));
                i += length + lowLength;
                continue;
            }
        }

        if (isHighSurrogate (code) || isLowSurrogate (code))
            out.append (reinterpret_cast<const char*> (replacement), sizeof (replacement));
        else
            out.append (reinterpret_cast<const char*> (p + i), length);
        i += length;
    }

    return juce::String::fromUTF8 (out.data(), (int) out.size());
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

    // UTF-16 with its mark, converted here: the framework's conversion reads
    // the code units in place (misaligned after a UTF-8 mark) and passes lone
    // surrogates on. A pair makes one character, a lone surrogate becomes
    // U+FFFD, an odd last byte is dropped and a NUL ends the text.
    const auto* u = reinterpret_cast<const unsigned char*> (bytes);
    if (numBytes >= 2 && ((u[0] == 0xff && u[1] == 0xfe) || (u[0] == 0xfe && u[1] == 0xff)))
    {
        const bool bigEndian = u[0] == 0xfe;
        const size_t units = numBytes / 2;
        const auto unitAt = [&] (size_t i) -> juce::uint32
        {
            const auto a = u[2 * i], b = u[2 * i + 1];
            return bigEndian ? (juce::uint32) ((a << 8) | b) : (juce::uint32) ((b << 8) | a);
        };

        std::u32string text;
        text.reserve (units);
        for (size_t i = 1; i < units; ++i)
        {
            juce::uint32 c = unitAt (i);
            if (c == 0)
                break;
            if (isHighSurrogate (c) && i + 1 < units && isLowSurrogate (unitAt (i + 1)))
                c = fromSurrogates (c, unitAt (++i));
            else if (isHighSurrogate (c) || isLowSurrogate (c))
                c = 0xfffd;
            text += (char32_t) c;
        }
        return juce::String (juce::CharPointer_UTF32 (reinterpret_cast<const juce::juce_wchar*> (text.c_str())));
    }

    // Windows-1252, converted here: the framework first tries such bytes as
    // UTF-8 and mis-sizes its copy of an invalid sequence. A NUL ends the
    // text, as it would in the framework's strings.
    static const juce::uint16 high[32] = {
        0x20ac, 0x0081, 0x201a, 0x0192, 0x201e, 0x2026, 0x2020, 0x2021, 0x02c6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008d, 0x017d, 0x008f,
        0x0090, 0x2018, 0x2019, 0x201c, 0x201d, 0x2022, 0x2013, 0x2014, 0x02dc, 0x2122, 0x0161, 0x203a, 0x0153, 0x009d, 0x017e, 0x0178 };

    std::string utf8;
    utf8.reserve (numBytes * 2);
    for (size_t i = 0; i < numBytes && u[i] != 0; ++i)
    {
        const juce::uint32 c = u[i] >= 0x80 && u[i] < 0xa0 ? high[u[i] - 0x80] : u[i];
        if (c < 0x80)
        {
            utf8 += (char) c;
        }
        else if (c < 0x800)
        {
            utf8 += (char) (0xc0 | (c >> 6));
            utf8 += (char) (0x80 | (c & 0x3f));
        }
        else
        {
            utf8 += (char) (0xe0 | (c >> 12));
            utf8 += (char) (0x80 | ((c >> 6) & 0x3f));
            utf8 += (char) (0x80 | (c & 0x3f));
        }
    }
    return juce::String::fromUTF8 (utf8.data(), (int) utf8.size());
}

bool TextInput::isRegularFile (const juce::File& file)
{
    struct stat info {};
    return file != juce::File() && ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
}

juce::String TextInput::notRegularFileText (const juce::File& file)
{
    struct stat info {};
    if (file == juce::File() || ::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return {};

    const char* kind = S_ISFIFO (info.st_mode) ? "이름 있는 파이프"
                     : S_ISCHR (info.st_mode) || S_ISBLK (info.st_mode) ? "장치"
                     : S_ISSOCK (info.st_mode) ? "소켓"
                     : nullptr;
    if (kind == nullptr)
        return {};
    return utf8 ("일반 파일이 아니어서 읽을 수 없습니다 (") + utf8 (kind) + "): " + file.getFullPathName() + ".";
}

bool TextInput::readFile (const juce::File& file, juce::MemoryBlock& data, juce::int64 maxBytes,
                          const std::function<bool()>& stopped)
{
    data.reset();
    if (! isRegularFile (file))
        return false;

    // Opened without waiting (a pipe that took the file's place would wait
    // for a writer), then taken only as the regular file it must be; reads
    // of a regular file never wait on that flag.
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;

    struct Closer
    {
        int fd;
        ~Closer() { ::close (fd); }
    } closer { fd };

    struct stat info {};
    if (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode) || (juce::int64) info.st_size > maxBytes)
        return false;

    // In pieces, so that a reader that is asked to stop does so soon, into
    // room for the size read above and one byte more: a file that grew since
    // is still refused rather than read whole.
    constexpr size_t piece = 8u << 20;
    const auto capacity = (size_t) maxBytes + 1;
    data.setSize ((size_t) juce::jmin ((juce::int64) info.st_size + 1, (juce::int64) capacity));
    size_t used = 0;
    for (;;)
    {
        if (stopped != nullptr && stopped())
        {
            data.reset();
            return false;
        }
        if (used == data.getSize())
        {
            if (used == capacity)
                break;
            data.setSize (juce::jmin (used * 2, capacity));
        }
        const auto read = ::read (fd, static_cast<char*> (data.getData()) + used, juce::jmin (piece, data.getSize() - used));
        if (read < 0 && errno == EINTR)
            continue;
        if (read < 0)
        {
            data.reset();
            return false;
        }
        if (read == 0)
            break;
        used += (size_t) read;
    }
    data.setSize (used);

    if ((juce::int64) used > maxBytes)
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

bool TextInput::plainNumber (const juce::String& text, double& value)
{
    value = 0.0;
    const auto trimmed = text.trim();
    auto p = trimmed.getCharPointer();

    // The number's characters without its group separators.
    std::string token;
    if (*p == '-' || *p == '+')
        token += (char) p.getAndAdvance();

    // The whole part: digits, optionally grouped by three with commas
    // ("12,000"): the first group has one to three digits and does not start
    // with 0 ("0,707" is someone's decimal comma, not 707), every later one
    // has exactly three. Any other comma makes the text no number.
    int digits = 0, group = 0, groups = 0;
    const auto firstDigit = p;
    for (; (*p >= '0' && *p <= '9') || *p == ','; ++p)
    {
        if (*p == ',')
        {
            if (group == 0 || (groups == 0 ? group > 3 || *firstDigit == '0' : group != 3))
                return false;
            ++groups;
            group = 0;
            continue;
        }
        token += (char) *p;
        ++digits;
        ++group;
    }
    if (groups > 0 && group != 3)
        return false;

    if (*p == '.')
    {
        token += (char) p.getAndAdvance();
        for (; *p >= '0' && *p <= '9'; ++p)
        {
            token += (char) *p;
            ++digits;
        }
    }

    if (digits == 0 || ! p.isEmpty())
        return false;

    return leadingNumber (juce::String (token), value);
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
