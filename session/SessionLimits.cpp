#include "session/SessionLimits.h"

#include "core/CatalogueLimits.h"
#include "core/Utf8.h"
#include "session/SessionMembers.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace SessionLimits
{
static_assert (CatalogueLimits::maxChannels <= maxChannels, "every channel of the catalogue can be measured and saved");

namespace
{
using SessionMembers::Member;
using SessionMembers::Role;
using SessionMembers::entryOf;
using SessionMembers::membersOf;

/** Values the writer writes for an entry of a list of records, whatever the
    file spells it with: the object, and a name and a value per member. */
int writtenValues (Role list)
{
    int paid = 0;
    for (const auto& member : membersOf (entryOf (list)))
        paid += member.paidByRecord ? 1 : 0;
    return 1 + 2 * paid;
}

struct Open
{
    bool isObject = false;
    Role role = Role::other;
    int count = 0;                 // members of an object, elements of an array
    bool expectingName = false;
    unsigned seen = 0;             // the record's members met so far, one bit each
    const Member* member = nullptr; // the record's member whose value comes next
    bool paid = false;             // and it is that member's first time: the record pays
    char name[16] {};              // the member name before the value being read
};

constexpr int hexDigit (char c)
{
    return c >= '0' && c <= '9' ? c - '0'
         : c >= 'a' && c <= 'f' ? c - 'a' + 10
         : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

/** Walks the text as the framework's JSON parser reads it (strings in double
    or single quotes with backslash escapes, anything else outside strings
    taken one character at a time) and counts against the limits.

    The count is that of the session the writer would write from what the
    reader takes, so that a session read within the limits is written within
    them: the record's fixed members are counted once for the file
    (recordValues), each entry of a list of records as the values written
    for it, the first of each of a record's own members not at all (its
    record pays for it), and everything else (numbers of a list, AUTO step
    states, repeated or unknown members and what they hold) one by one. */
class Counter
{
public:
    Counter (const char* t, size_t n) : text (t), size (n) {}

    /** The job text that broke its limit, when one did. */
    const char* tooLongJobText = nullptr;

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
                    if (depth == maxDepth || ! open (c == '{'))
                        return false;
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
                        if (! value (nullptr))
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

    /** An object or array begins: counted as a value, then followed with
        the role its place gives it. */
    bool open (bool isObject)
    {
        Role role = Role::other;
        if (! value (&isObject, &role))
            return false;
        Open next;
        next.isObject = isObject;
        next.role = role;
        next.expectingName = isObject;
        stack[(size_t) depth++] = next;
        return true;
    }

    /** One more value where the walk stands; container is null for a plain
        value, else whether it is an object, and role receives its role. */
    bool value (const bool* container, Role* role = nullptr)
    {
        if (depth == 0)
        {
            if (container != nullptr && *container)
                *role = Role::root;
            return add (recordValues);
        }

        auto& parent = top();
        if (parent.isObject)
        {
            // The value of a record's own member has its role (also when the
            // member is repeated: the reader takes the last one) and is paid
            // for by the record the first time, when it has the kind the
            // writer writes.
            const auto* member = parent.member;
            const bool paid = parent.paid;
            parent.member = nullptr;
            parent.paid = false;
            if (member != nullptr)
            {
                const bool fits = container == nullptr ? ! member->isObject() && ! member->isArray()
                                                       : *container ? member->isObject() : member->isArray();
                if (fits)
                {
                    if (container != nullptr)
                        *role = member->role;
                    if (paid)
                        return true;
                }
            }
            return add (1);
        }

        // An element of an array: a record of a list of records, counted as
        // written; the lists of channels, and of the outputs fixed for
        // channels, are also counted against their limit.
        if (container != nullptr && *container)
            *role = entryOf (parent.role);
        if (++parent.count > maxChannels && (parent.role == Role::channelList || parent.role == Role::assignedList))
            return false;
        return add (writtenValues (parent.role));
    }

    bool add (int n)
    {
        values += n;
        return values <= maxValues;
    }

    /** A member name: counted unless it is the first of the record's own. */
    bool name (Open& object, const char* decoded, size_t length)
    {
        object.expectingName = false;
        if (++object.count > maxMembersPerObject)
            return false;

        std::memset (object.name, 0, sizeof (object.name));
        if (length < sizeof (object.name))
            std::memcpy (object.name, decoded, length);

        object.member = nullptr;
        object.paid = false;
        const auto members = membersOf (object.role);
        if (const auto* m = members.find (object.name); m != nullptr && m->paidByRecord)
        {
            const auto bit = 1u << (unsigned) (m - members.begin());
            object.member = m;
            object.paid = (object.seen & bit) == 0;
            object.seen |= bit;
        }
        return object.paid || add (1);
    }

    /** A string starting at pos: a member name when the object expects one,
        else a value (for a channel's sample list its length is counted, for
        the memo its characters). */
    bool string (char quote)
    {
        const bool isName = depth > 0 && top().isObject && top().expectingName;
        if (! isName && ! value (nullptr))
            return false;

        ++pos;
        size_t length = 0, characters = 0;
        char decoded[sizeof (Open::name)] {};
        while (pos < size && text[pos] != quote)
        {
            char c = text[pos++];
            if (((unsigned char) c & 0xc0) != 0x80)
                ++characters;   // not a UTF-8 continuation byte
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

        if (isName)
            return name (top(), decoded, length);

        // The member's own limit, where the description gives one.
        using SessionMembers::TextLimit;
        const auto* member = depth > 0 ? membersOf (top().role).find (top().name) : nullptr;
        const auto limit = member != nullptr ? member->textLimit : TextLimit::characters;

        // The memo is the reader's to cut and the writer's to refuse.
        if (limit == TextLimit::memo)
            return true;

        // Base64 of 4-byte floats: three bytes per four characters.
        if (limit == TextLimit::samples)
            return (long long) (length / 4 * 3 / 4) <= maxSamplesPerList;

        if (characters <= (size_t) maxTextCharacters)
            return true;
        if (limit == TextLimit::jobText)
            tooLongJobText = member->name;
        return false;
    }

    const char* text;
    size_t size;
    size_t pos = 0;
    int values = 0;
    int depth = 0;
    std::array<Open, (size_t) maxDepth> stack {};
};
} // namespace

Excess findExcess (const char* text, size_t numBytes)
{
    Excess excess;
    if (text == nullptr)
    {
        excess.refused = true;
        return excess;
    }
    Counter counter (text, numBytes);
    excess.refused = ! counter.run();
    excess.jobText = excess.refused ? counter.tooLongJobText : nullptr;
    return excess;
}

bool withinLimits (const char* text, size_t numBytes)
{
    return ! findExcess (text, numBytes).refused;
}

MemoRun memoRunKind (juce::juce_wchar c)
{
    if (c == '\n' || c == '\r')
        return MemoRun::lineBreak;
    return juce::CharacterFunctions::isWhitespace (c) ? MemoRun::blank : MemoRun::word;
}

namespace
{
/** The memo's length as notesLength counts it, character by character: a
    start of the memo ends with a line break that counts (nothing of its
    run's kind follows it yet); the character after it takes that back when
    the break turns out to be one the editor puts in. */
class NotesCounter
{
public:
    int length = 0;

    void add (juce::juce_wchar c)
    {
        const auto kind = memoRunKind (c);
        ++length;
        if (kind == MemoRun::lineBreak)
        {
            breakAfterFullRun = c == '\n' && runKind != MemoRun::lineBreak && runLength == maxMemoRun;
            brokenKind = runKind;
            runKind = MemoRun::lineBreak;
            runLength = 0;
            return;
        }

        if (breakAfterFullRun && kind == brokenKind)
            --length;
        breakAfterFullRun = false;
        runLength = kind == runKind ? runLength + 1 : 1;
        runKind = kind;
    }

private:
    MemoRun runKind = MemoRun::lineBreak, brokenKind = MemoRun::lineBreak;
    long long runLength = 0;
    bool breakAfterFullRun = false;
};
} // namespace

int notesLength (const juce::String& notes)
{
    NotesCounter counter;
    for (auto p = notes.getCharPointer(); ! p.isEmpty(); ++p)
        counter.add (*p);
    return counter.length;
}

juce::String notesWithinLimit (const juce::String& notes)
{
    // The count never falls as characters are added: the first character
    // that takes it over the limit is where the memo is cut.
    NotesCounter counter;
    int index = 0;
    for (auto p = notes.getCharPointer(); ! p.isEmpty(); ++p, ++index)
    {
        counter.add (*p);
        if (counter.length > maxNotesCharacters)
            return notes.substring (0, index);
    }
    return notes;
}
juce::String characters (int count)
{
    auto digits = juce::String (std::max (count, 0));
    for (int i = digits.length() - 3; i > 0; i -= 3)
        digits = digits.substring (0, i) + "," + digits.substring (i);
    return digits + utf8 ("자");
}
} // namespace SessionLimits
