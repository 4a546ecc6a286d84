#pragma once

#include <juce_core/juce_core.h>

#include <type_traits>
#include <vector>

/** The members of a session file, described once: for every object of the
    file the members it holds, in the order the writer writes them, each with
    its name, its type, its default and what the limits make of it. The writer
    (writeSessionFile), the reader (readSessionFile) and the limits
    (SessionLimits::findExcess) all walk these tables, so a member is added
    in one place.

    A member with a field is written and read by walking the table alone. A
    member without one (a record of its own, a list of records, or a value
    the reader checks beyond its type) is described here for its name, place
    and limits, and its record's writer and reader handle it by hand at its
    place in the walk.

    Adding a plain member to a record means one line in its object's table
    (SessionMembers.cpp), at the place the writer is to write it: the writer,
    the reader and the limits follow it, and a test sets every described
    member, writes, reads and compares them. A member written only sometimes
    that a record's entry in a list should not be counted with is marked
    paidByRecord = false. */
namespace SessionMembers
{
/** What an object or array stands for in a session file. */
enum class Role
{
    other, root, reference, channelList, channel, corrections, liveEqList, liveEqEntry,
    recommendList, recommendEntry, crossoverList, crossover, bandList, band, autoProgress,
    distortion, acoustics, sweepOutputs, assignedList, assigned, numbers
};

/** A member's type in the file, and the record's type it is read into. */
enum class Kind
{
    text,        // string ↔ juce::String
    number,      // number (null reads as the default) ↔ float
    wideNumber,  // number ↔ double
    integer,     // number cut toward zero ↔ int
    truth,       // true or false ↔ bool
    colour,      // string of hex digits, "ffffffff" by default ↔ juce::uint32
    numbers,     // array of numbers ↔ std::vector<float>
    samples,     // Base64 of 4-byte floats ↔ std::vector<float>
    object,      // an object of the member's role
    list         // an array of the member's role
};

/** When the writer writes the member. */
enum class Written
{
    always,
    whenSet      // only when the record holds it (one the table writes: while it differs from
                 // its default); a file without it reads as the default
};

/** How the limits take a text member (every other text, anywhere in the
    file, holds at most SessionLimits::maxTextCharacters). */
enum class TextLimit
{
    characters,  // at most maxTextCharacters: beyond them the file is refused
    jobText,     // the same, and the refusal names the field (the session page's job texts)
    memo,        // the memo: cut by the reader, refused by name by the writer (maxNotesCharacters)
    samples      // Base64 samples: at most maxSamplesPerList values
};

/** One member of an object of the file. */
struct Member
{
    const char* name;
    Kind kind;
    /** The role of the member's object or array (Role::other for a plain value). */
    Role role = Role::other;
    /** The default of a number, integer or truth value read from a file
        without the member (or with it of another type). */
    double fallback = 0.0;
    Written written = Written::always;
    /** The limits count the member as part of its record (the first time
        it appears in an object): paid for by recordValues for the root's
        members, by the values written for each entry of a list of records
        for an entry's. A member the record does not pay for is counted
        value by value. */
    bool paidByRecord = true;
    /** Where the record keeps it; null when its record's writer and reader
        handle it by hand. */
    void* (*field) (void* record) = nullptr;
    TextLimit textLimit = TextLimit::characters;

    /** The member's place in a record (the record passed as the type the
        table describes). */
    template <typename Value>
    Value& of (void* record) const { return *static_cast<Value*> (field (record)); }
    template <typename Value>
    const Value& of (const void* record) const { return *static_cast<const Value*> (field (const_cast<void*> (record))); }

    /** Whether the value is a plain one, an object or an array, as the
        limits tell them apart. */
    bool isObject() const { return kind == Kind::object; }
    bool isArray() const { return kind == Kind::list || kind == Kind::numbers; }
};

/** The members of an object of a role, in writing order. */
struct Table
{
    const Member* first = nullptr;
    const Member* last = nullptr;

    const Member* begin() const { return first; }
    const Member* end() const { return last; }
    int size() const { return (int) (last - first); }
    /** The member of that name, or null. */
    const Member* find (const char* name) const;
};

Table membersOf (Role role);

/** The role of an object entry of a list of records. */
Role entryOf (Role list);

//==============================================================================
// Building the tables: a member's field is given as a pointer to a data
// member, and its kind must fit the data member's type.

namespace detail
{
template <typename T> struct MemberPointer;
template <typename R, typename V> struct MemberPointer<V R::*> { using Record = R; using Value = V; };

template <auto pointer>
void* fieldOf (void* record)
{
    using Record = typename MemberPointer<decltype (pointer)>::Record;
    return &(static_cast<Record*> (record)->*pointer);
}

template <Kind kind> struct ValueOf;
template <> struct ValueOf<Kind::text>       { using Type = juce::String; };
template <> struct ValueOf<Kind::number>     { using Type = float; };
template <> struct ValueOf<Kind::wideNumber> { using Type = double; };
template <> struct ValueOf<Kind::integer>    { using Type = int; };
template <> struct ValueOf<Kind::truth>      { using Type = bool; };
template <> struct ValueOf<Kind::colour>     { using Type = juce::uint32; };
template <> struct ValueOf<Kind::numbers>    { using Type = std::vector<float>; };
template <> struct ValueOf<Kind::samples>    { using Type = std::vector<float>; };
} // namespace detail

/** A member read and written by walking its table. */
template <Kind kind, auto pointer>
constexpr Member field (const char* name, double fallback = 0.0, Written written = Written::always, bool paidByRecord = true)
{
    static_assert (std::is_same_v<typename detail::MemberPointer<decltype (pointer)>::Value,
                                  typename detail::ValueOf<kind>::Type>,
                   "the member's kind fits the record's type");
    return { name, kind, kind == Kind::numbers ? Role::numbers : Role::other, fallback, written, paidByRecord,
             &detail::fieldOf<pointer>, kind == Kind::samples ? TextLimit::samples : TextLimit::characters };
}

/** A member its record's writer and reader handle by hand. */
constexpr Member byHand (const char* name, Kind kind, Role role = Role::other, Written written = Written::always,
                      bool paidByRecord = true)
{
    return { name, kind, role, 0.0, written, paidByRecord, nullptr };
}

/** A text member whose limit the limits and the writer name (a job text). */
template <auto pointer>
constexpr Member jobText (const char* name)
{
    auto member = field<Kind::text, pointer> (name);
    member.textLimit = TextLimit::jobText;
    return member;
}

/** The memo, read and written by hand: cut by the reader at its limit. */
constexpr Member memo (const char* name)
{
    auto member = byHand (name, Kind::text);
    member.textLimit = TextLimit::memo;
    return member;
}
} // namespace SessionMembers
