#include <gtest/gtest.h>

#include "SessionFixtures.h"
#include "session/SessionFile.h"
#include "session/SessionMembers.h"

#include <map>
#include <set>

using namespace SessionFixtures;
using SessionMembers::Kind;
using SessionMembers::Member;
using SessionMembers::Role;
using SessionMembers::membersOf;

namespace
{
/** A session with one entry in every list of records, so that every object
    the description holds is there. */
Session::Data recordWithEveryEntry()
{
    Session::Data data;
    data.channels.resize (1);
    data.baseline.resize (1);
    data.corrections.liveEq.resize (1);
    data.corrections.recommend.resize (1);
    data.corrections.crossover.resize (1);
    data.corrections.crossover[0].peqs.resize (1);
    data.autoProgress.step = 2;
    data.autoProgress.states = { { "level", 1 }, { "polarity", 2 } };
    data.distortion.valid = true;
    data.acoustics.valid = true;
    data.sweepOutputs.kept = true;
    data.sweepOutputs.choice = 5;
    data.sweepOutputs.assignments.resize (1);
    return data;
}

/** The records of a session an object of each role is written from (the
    reference's members are the session's own). */
std::multimap<Role, void*> recordsOf (Session::Data& d)
{
    return { { Role::root, &d }, { Role::reference, &d },
             { Role::channel, &d.channels[0] }, { Role::channel, &d.baseline[0] },
             { Role::corrections, &d.corrections },
             { Role::liveEqEntry, &d.corrections.liveEq[0] },
             { Role::recommendEntry, &d.corrections.recommend[0] },
             { Role::crossover, &d.corrections.crossover[0] },
             { Role::band, &d.corrections.crossover[0].peqs[0] },
             { Role::autoProgress, &d.autoProgress },
             { Role::distortion, &d.distortion },
             { Role::acoustics, &d.acoustics },
             { Role::sweepOutputs, &d.sweepOutputs },
             { Role::assigned, &d.sweepOutputs.assignments[0] } };
}

/** Every role the description reaches from the top level. */
std::set<Role> describedRoles()
{
    std::set<Role> roles;
    std::vector<Role> open { Role::root };
    while (! open.empty())
    {
        const auto role = open.back();
        open.pop_back();
        if (! roles.insert (role).second)
            continue;
        for (const auto& member : membersOf (role))
        {
            if (member.kind == Kind::object && membersOf (member.role).size() > 0)
                open.push_back (member.role);
            else if (member.kind == Kind::list && membersOf (SessionMembers::entryOf (member.role)).size() > 0)
                open.push_back (SessionMembers::entryOf (member.role));
        }
    }
    return roles;
}

/** Sets the member to a value unlike its default and unlike every other
    member's (seed makes it unique), one the reader keeps as it is. */
void setOtherThanDefault (const Member& member, void* record, int seed)
{
    switch (member.kind)
    {
        case Kind::text:       member.of<juce::String> (record) = juce::String (member.name) + " " + juce::String (seed) + juce::String (juce::CharPointer_UTF8 ("\xea\xb0\x92")); break;
        case Kind::number:     member.of<float> (record) = (float) member.fallback + 1.25f + (float) seed / 7.0f; break;
        case Kind::wideNumber: member.of<double> (record) = member.fallback + 0.1 + seed; break;
        // Small integers: every integer member the reader checks stays valid.
        case Kind::integer:    member.of<int> (record) = (int) member.fallback + 1 + seed % 3; break;
        case Kind::truth:      member.of<bool> (record) = member.fallback == 0.0; break;
        case Kind::colour:     member.of<juce::uint32> (record) = 0x80123456u + (juce::uint32) seed; break;
        case Kind::numbers:    member.of<std::vector<float>> (record) = { (float) seed, -0.5f, 1.0e-3f * (float) seed }; break;
        case Kind::samples:    member.of<std::vector<float>> (record) = { 0.25f * (float) seed, -1.0f, -0.0f, 3.0e-20f }; break;
        case Kind::object:
        case Kind::list:       break;
    }
}

/** Whether the member holds the same value in both records. */
bool sameValue (const Member& member, const void* a, const void* b)
{
    const auto sameBits = [] (const std::vector<float>& x, const std::vector<float>& y)
    {
        return x.size() == y.size() && std::memcmp (x.data(), y.data(), x.size() * sizeof (float)) == 0;
    };
    switch (member.kind)
    {
        case Kind::text:       return member.of<juce::String> (a) == member.of<juce::String> (b);
        case Kind::number:     return member.of<float> (a) == member.of<float> (b);
        case Kind::wideNumber: return member.of<double> (a) == member.of<double> (b);
        case Kind::integer:    return member.of<int> (a) == member.of<int> (b);
        case Kind::truth:      return member.of<bool> (a) == member.of<bool> (b);
        case Kind::colour:     return member.of<juce::uint32> (a) == member.of<juce::uint32> (b);
        case Kind::numbers:
        case Kind::samples:    return sameBits (member.of<std::vector<float>> (a), member.of<std::vector<float>> (b));
        case Kind::object:
        case Kind::list:       return true;
    }
    return false;
}

/** The members of each object of the written file, checked against the
    description: every member described is written (the record holds every
    one it may leave out), and none is written that is not described. */
void expectWrittenAsDescribed (const juce::var& object, Role role, const juce::String& where)
{
    const auto members = membersOf (role);
    auto* fields = object.getDynamicObject();
    ASSERT_NE (fields, nullptr) << where;

    for (const auto& member : members)
        EXPECT_TRUE (fields->hasProperty (member.name)) << where << " lacks " << member.name;

    int place = 0;
    for (const auto& property : fields->getProperties())
    {
        const auto name = property.name.toString();
        const auto* member = members.find (name.toRawUTF8());
        EXPECT_NE (member, nullptr) << where << " holds " << name << ", which is not described";
        if (member == nullptr)
            continue;
        // In the description's order.
        EXPECT_GE ((int) (member - members.begin()), place) << where << ": " << name << " out of order";
        place = (int) (member - members.begin());

        if (member->kind == Kind::object && membersOf (member->role).size() > 0)
            expectWrittenAsDescribed (property.value, member->role, where + "." + name);
        if (member->kind == Kind::list && membersOf (SessionMembers::entryOf (member->role)).size() > 0)
        {
            ASSERT_TRUE (property.value.isArray()) << where << "." << name;
            for (const auto& entry : *property.value.getArray())
                expectWrittenAsDescribed (entry, SessionMembers::entryOf (member->role), where + "." + name + "[]");
        }
    }
}
} // namespace

TEST (SessionMembers, EveryDescribedMemberIsWrittenAndReadBackWithItsValue)
{
    auto record = recordWithEveryEntry();

    // Every member the description reaches has a record here.
    const auto records = recordsOf (record);
    for (auto role : describedRoles())
        EXPECT_EQ (records.count (role), role == Role::channel ? 2u : 1u) << "role " << (int) role;

    // Every member read and written by the description alone: set through
    // the description to a value other than its default.
    int seed = 0;
    for (const auto& [role, at] : records)
        for (const auto& member : membersOf (role))
            if (member.field != nullptr)
                setOtherThanDefault (member, at, ++seed);

    // The members their records handle by hand, set other than their defaults.
    record.createdAt = "2026-01-02T03:04:05.678+09:00";
    record.notes = "memo\nsecond line";
    for (auto* channel : { &record.channels[0], &record.baseline[0] })
    {
        channel->correction = { true, 12.5f, true };
        channel->levelDb = -7.25f;
    }
    record.corrections.crossover[0].peqs[0].hz = 123.5f;

    ScratchDir dir;
    const auto file = dir.file ("members.vyr");
    juce::String error;
    ASSERT_TRUE (writeSessionFile (record, file, error)) << error;

    // The file holds every described member, and only those, in order.
    expectWrittenAsDescribed (juce::JSON::parse (file), Role::root, "session");

    Session::Data read;
    SessionReadNotes notes;
    ASSERT_TRUE (readSessionFile (read, file, error, &notes)) << error;
    EXPECT_EQ (notes.wrongType, 0);
    EXPECT_FALSE (notes.notesCut);
    EXPECT_FALSE (notes.noSwitchedOffMarks);

    // Compared member by member through the description.
    ASSERT_EQ (read.channels.size(), 1u);
    ASSERT_EQ (read.baseline.size(), 1u);
    ASSERT_EQ (read.corrections.liveEq.size(), 1u);
    ASSERT_EQ (read.corrections.recommend.size(), 1u);
    ASSERT_EQ (read.corrections.crossover.size(), 1u);
    ASSERT_EQ (read.corrections.crossover[0].peqs.size(), 1u);
    ASSERT_EQ (read.sweepOutputs.assignments.size(), 1u);
    const auto readRecords = recordsOf (read);
    auto written = records.begin();
    for (auto got = readRecords.begin(); got != readRecords.end(); ++got, ++written)
        for (const auto& member : membersOf (got->first))
        {
            if (member.field != nullptr)
            {
                EXPECT_TRUE (sameValue (member, written->second, got->second))
                    << "role " << (int) got->first << ": " << member.name << " did not read back";
            }
        }

    // And those handled by hand.
    EXPECT_EQ (read.format, 2);
    EXPECT_EQ (read.notes, record.notes);
    EXPECT_NE (read.createdAt, record.createdAt);   // the time of writing
    for (const auto* channel : { &read.channels[0], &read.baseline[0] })
    {
        EXPECT_TRUE (channel->correction.known);
        EXPECT_EQ (channel->correction.latencyMs, 12.5f);
        EXPECT_TRUE (channel->correction.loopback);
        EXPECT_EQ (channel->levelDb, std::optional<float> (-7.25f));
    }
    EXPECT_EQ (read.corrections.crossover[0].peqs[0].hz, 123.5f);
    EXPECT_EQ (read.autoProgress.step, 2);
    ASSERT_EQ (read.autoProgress.states.size(), 2u);
    EXPECT_EQ (read.autoProgress.states[1].id, "polarity");
    EXPECT_EQ (read.autoProgress.states[1].state, 2);
    EXPECT_TRUE (read.distortion.valid);
    EXPECT_TRUE (read.acoustics.valid);
    EXPECT_TRUE (read.sweepOutputs.kept);
    EXPECT_EQ (read.sweepOutputs.choice, 5);
}
