#include "session/SessionLimits.h"

#include <array>
#include <cstring>

namespace SessionLimits
{
namespace
{
/** What an open object or array stands for in a session file. */
enum class Role { other, root, channelList, channel };

struct Open
{
    bool isObject = false;
    Role role = Role::other;
    int count = 0;             // members of an object, elements of an array
    bool expectingName = false;
    char name[16] {};          // the member name before the value being read
};

constexpr int hexDigit (char c)
{
    return c >= '0' && c <= '9' ? c - '0'
         : c >= 'a' && c <= 'f' ? c - 'a' + 10
         : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

/** Walks the text as the framework's JSON parser reads it (strings in double
    or single quotes with backslash escapes, anything else outside strings
    taken one character at a time) and counts against the limits. */
class Counter
{
public:
    Counter (const char* t, size_t n) : text (t), size (n) {}

    bool run()
    {
        while (pos < size)
        {
            const char c = text[pos];
            if (c == '"' || c == '\'')
            {
                if (! string (c))
                    return false;
                continue;
            }

            ++pos;
            switch (c)
            {
                case '{': case '[':
                    if (! value() || depth == maxDepth)
                        return false;
                    push (c == '{');
                    break;
                case '}': case ']':
                    if (depth > 0)
                        --depth;
                    break;
                case ',':
                    if (depth > 0 && top().isObject)
                        top().expectingName = true;
                    break;
                case ':':
                    break;
                default:
                    // A number or literal: one value, up to the next delimiter.
                    if (c == '-' || (c >= '0' && c <= '9') || c == 't' || c == 'f' || c == 'n')
                    {
                        if (! value())
                            return false;
                        while (pos < size && std::strchr (",:[]{}\"' \t\r\n", text[pos]) == nullptr)
                            ++pos;
                    }
                    break;
            }
        }
        return true;
    }

private:
    Open& top() { return stack[(size_t) depth - 1]; }

    void push (bool isObject)
    {
        Role role = Role::other;
        if (depth == 0)
            role = isObject ? Role::root : Role::other;
        else if (top().role == Role::root && ! isObject
                 && (std::strcmp (top().name, "channels") == 0 || std::strcmp (top().name, "baseline") == 0))
            role = Role::channelList;
        else if (top().role == Role::channelList && isObject)
            role = Role::channel;

        stack[(size_t) depth++] = Open { isObject, role, 0, isObject, {} };
    }

    /** One more value where the walk stands: the whole file's count, and the
        count of the array it stands in (a channel in a channel list). */
    bool value()
    {
        if (++values > maxValues)
            return false;
        if (depth > 0 && ! top().isObject)
        {
            auto& list = top();
            ++list.count;
            if (list.role == Role::channelList && list.count > maxChannels)
                return false;
        }
        return true;
    }

    /** A string starting at pos: a member name when the object expects one,
        else a value (for a channel's sample list, its length is counted). */
    bool string (char quote)
    {
        const bool isName = depth > 0 && top().isObject && top().expectingName;
        if (! value())
            return false;

        ++pos;
        size_t length = 0;
        char decoded[sizeof (Open::name)] {};
        while (pos < size && text[pos] != quote)
        {
            char c = text[pos++];
            if (c == '\\' && pos < size)
            {
                c = text[pos++];
                if (c == 'u')
                {
                    // \uXXXX: only its value matters, for names made of ASCII letters.
                    int u = 0;
                    for (int i = 0; i < 4 && pos < size && hexDigit (text[pos]) >= 0; ++i)
                        u = u * 16 + hexDigit (text[pos++]);
                    c = u > 0 && u < 128 ? (char) u : '?';
                }
            }
            if (length + 1 < sizeof (decoded))
                decoded[length] = c;
            ++length;
        }
        ++pos;

        if (depth == 0)
            return true;

        auto& open = top();
        if (isName)
        {
            open.expectingName = false;
            if (++open.count > maxMembersPerObject)
                return false;
            std::memset (open.name, 0, sizeof (open.name));
            if (length < sizeof (open.name))
                std::memcpy (open.name, decoded, length);
            return true;
        }

        // Base64 of 4-byte floats: three bytes per four characters.
        if (open.role == Role::channel
            && (std::strcmp (open.name, "ir") == 0 || std::strcmp (open.name, "magDb") == 0
                || std::strcmp (open.name, "phaseDeg") == 0))
            return (long long) (length / 4 * 3 / 4) <= maxSamplesPerList;

        return true;
    }

    const char* text;
    size_t size;
    size_t pos = 0;
    int values = 0;
    int depth = 0;
    std::array<Open, (size_t) maxDepth> stack {};
};
} // namespace

bool withinLimits (const char* text, size_t numBytes)
{
    return text != nullptr && Counter (text, numBytes).run();
}
} // namespace SessionLimits
