#include "session/SessionFile.h"

#include "core/AtomicFile.h"
#include "core/JsonMembers.h"
#include "core/JsonReader.h"
#include "core/JsonValues.h"
#include "core/JsonWriter.h"
#include "core/TextInput.h"
#include "core/Utf8.h"
#include "session/SessionLimits.h"
#include "session/SessionMembers.h"

#include <array>
#include <cmath>
#include <cstring>

namespace
{
constexpr int writtenFormat = 2;
constexpr juce::int64 maxFileBytes = SessionLimits::maxFileBytes;
constexpr int maxNesting = 32;

using SessionMembers::Kind;
using SessionMembers::Member;
using SessionMembers::Role;
using SessionMembers::Written;
using SessionMembers::entryOf;
using SessionMembers::membersOf;

const char* const notFoundText   = "파일을 찾을 수 없습니다.";
const char* const notSessionText = "측정 파일 형식이 아닙니다.";
const char* const wrongFormatText = "이 버전에서 열 수 없는 측정 파일입니다 (형식 ";
const char* const cannotSaveText = "파일을 저장할 수 없습니다. 경로와 쓰기 권한을 확인하세요.";
const char* const stoppedText = "불러오기를 멈췄습니다.";
const char* const tooLargeText = "측정 데이터가 너무 커서 저장할 수 없습니다. 채널 수를 줄이거나 짧은 스윕으로 측정하세요.";

/** The field's name on the session page for a job text's key. */
juce::String jobTextName (const char* key)
{
    const juce::String k (key);
    return utf8 (k == "title" ? "작업 제목" : k == "vehicle" ? "차량" : "측정자");
}

juce::String tooLongToSave (const juce::String& field, int limit)
{
    return field + utf8 (" 칸이 ") + SessionLimits::characters (limit) + utf8 ("를 넘어 저장할 수 없습니다. 줄인 뒤 다시 저장하세요.");
}

juce::String tooLongToOpen (const char* key)
{
    return utf8 ("측정 파일을 열 수 없습니다: ") + jobTextName (key) + utf8 (" 칸이 ")
           + SessionLimits::characters (SessionLimits::maxTextCharacters) + utf8 ("를 넘습니다.");
}

/** Why the record's memo or job texts cannot be saved, or nothing. */
juce::String overlongText (const Session::Data& data)
{
    if (SessionLimits::notesLength (data.notes) > SessionLimits::maxNotesCharacters)
        return tooLongToSave (utf8 ("메모"), SessionLimits::maxNotesCharacters);
    for (const auto& member : SessionMembers::membersOf (SessionMembers::Role::root))
        if (member.textLimit == SessionMembers::TextLimit::jobText
            && member.of<juce::String> (&data).length() > SessionLimits::maxTextCharacters)
            return tooLongToSave (jobTextName (member.name), SessionLimits::maxTextCharacters);
    return {};
}

//==============================================================================
// Writing

juce::var makeObject() { return juce::var (new juce::DynamicObject()); }

void set (juce::var& object, const char* key, const juce::var& value)
{
    object.getDynamicObject()->setProperty (key, value);
}

juce::var number (float value)  { return juce::var ((double) value); }

bool is (const Member& member, const char* name) { return std::strcmp (member.name, name) == 0; }

/** Writes a member the table reads and writes alone. One written only when
    set is left out while it holds its default. */
void writeField (const Member& member, const void* record, juce::var& object)
{
    const auto put = [&] (auto value, double asNumber)
    {
        if (member.written == Written::always || asNumber != member.fallback)
            set (object, member.name, value);
    };
    switch (member.kind)
    {
        case Kind::text:       set (object, member.name, member.of<juce::String> (record)); break;
        case Kind::number:     put (number (member.of<float> (record)), member.of<float> (record)); break;
        case Kind::wideNumber: put (juce::var (member.of<double> (record)), member.of<double> (record)); break;
        case Kind::integer:    put (juce::var (member.of<int> (record)), member.of<int> (record)); break;
        case Kind::truth:      put (juce::var (member.of<bool> (record)), member.of<bool> (record) ? 1.0 : 0.0); break;
        case Kind::colour:     set (object, member.name, juce::String::toHexString ((juce::int64) member.of<juce::uint32> (record))); break;
        case Kind::numbers:    set (object, member.name, floatsToVar (member.of<std::vector<float>> (record))); break;
        case Kind::samples:    set (object, member.name, floatsToBase64 (member.of<std::vector<float>> (record))); break;
        case Kind::object:
        case Kind::list:       break;
    }
}

/** Writes the record's members in the table's order; a member the table
    leaves to the record goes to byHand at its place. */
template <typename ByHand>
juce::var writeRecord (Role role, const void* record, ByHand&& byHand)
{
    auto object = makeObject();
    for (const auto& member : membersOf (role))
    {
        if (member.field != nullptr)
            writeField (member, record, object);
        else
            byHand (member, object);
    }
    return object;
}

juce::var writeRecord (Role role, const void* record)
{
    return writeRecord (role, record, [] (const Member&, juce::var&) {});
}

template <typename Entry, typename ByHand>
juce::var writeList (Role list, const std::vector<Entry>& entries, ByHand&& byHand)
{
    juce::Array<juce::var> items;
    items.ensureStorageAllocated ((int) entries.size());
    for (const auto& entry : entries)
        items.add (writeRecord (entryOf (list), &entry,
                                [&] (const Member& member, juce::var& object) { byHand (member, entry, object); }));
    return items;
}

template <typename Entry>
juce::var writeList (Role list, const std::vector<Entry>& entries)
{
    return writeList (list, entries, [] (const Member&, const Entry&, juce::var&) {});
}

juce::var channelList (const std::vector<ChannelMeasurement>& channels)
{
    juce::Array<juce::var> list;
    list.ensureStorageAllocated ((int) channels.size());
    for (const auto& channel : channels)
        list.add (writeChannelJson (channel));
    return list;
}

juce::var crossoverList (const Member& list, const std::vector<CrossoverSetting>& settings)
{
    const auto bandByHand = [] (const Member& member, const PeqBand& band, juce::var& object)
    {
        if (is (member, "hz"))
            set (object, member.name, number (band.hz));
    };
    const auto settingByHand = [&] (const Member& member, const CrossoverSetting& setting, juce::var& object)
    {
        if (is (member, "peqs"))
            set (object, member.name, writeList (member.role, setting.peqs, bandByHand));
    };
    return writeList (list.role, settings, settingByHand);
}

juce::var correctionsJson (const Session::Corrections& corrections)
{
    return writeRecord (Role::corrections, &corrections, [&] (const Member& member, juce::var& object)
    {
        if (is (member, "liveEq"))
            set (object, member.name, writeList (member.role, corrections.liveEq));
        else if (is (member, "recommend"))
            set (object, member.name, writeList (member.role, corrections.recommend));
        else if (is (member, "crossover"))
            set (object, member.name, crossoverList (member, corrections.crossover));
    });
}

juce::var autoJson (const Session::AutoProgress& progress)
{
    return writeRecord (Role::autoProgress, &progress, [&] (const Member& member, juce::var& object)
    {
        if (is (member, "step"))
        {
            set (object, member.name, progress.step);
        }
        else if (is (member, "states"))
        {
            auto states = makeObject();
            for (const auto& s : progress.states)
                set (states, s.id.toRawUTF8(), s.state);   // a repeated id keeps its first place, last value
            set (object, member.name, states);
        }
    });
}

juce::var sweepOutputsJson (const Session::SweepOutputs& outputs)
{
    return writeRecord (Role::sweepOutputs, &outputs, [&] (const Member& member, juce::var& object)
    {
        if (is (member, "choice"))
            set (object, member.name, outputs.choice);
        else if (is (member, "assigned"))
            set (object, member.name, writeList (member.role, outputs.assignments));
    });
}

//==============================================================================
// Reading

using JsonMembers::isObject;
using JsonMembers::isNumber;
using JsonMembers::isText;
using JsonMembers::toFloat;
using Members = JsonMembers::Reader;

/** Reads a member the table reads and writes alone, with its default when
    it is missing or of another type. */
void readField (Members& m, const Member& member, const juce::var& object, void* record)
{
    switch (member.kind)
    {
        case Kind::text:       member.of<juce::String> (record) = m.text (object, member.name); break;
        case Kind::number:     member.of<float> (record) = m.number (object, member.name, (float) member.fallback); break;
        case Kind::wideNumber: member.of<double> (record) = m.number64 (object, member.name, member.fallback); break;
        case Kind::integer:    member.of<int> (record) = m.integer (object, member.name, (int) member.fallback); break;
        case Kind::truth:      member.of<bool> (record) = m.truth (object, member.name, member.fallback != 0.0); break;
        case Kind::colour:     member.of<juce::uint32> (record) = JsonValues::parseColour (m.text (object, member.name, "ffffffff")); break;
        case Kind::numbers:    member.of<std::vector<float>> (record) = m.numbers (object, member.name); break;
        case Kind::samples:    member.of<std::vector<float>> (record) = base64ToFloats (m.text (object, member.name)); break;
        case Kind::object:
        case Kind::list:       break;
    }
}

/** Reads the record's members in the table's order; a member the table
    leaves to the record goes to byHand at its place. */
template <typename ByHand>
void readRecord (Members& m, Role role, const juce::var& object, void* record, ByHand&& byHand)
{
    for (const auto& member : membersOf (role))
    {
        if (member.field != nullptr)
            readField (m, member, object, record);
        else
            byHand (member);
    }
}

void readRecord (Members& m, Role role, const juce::var& object, void* record)
{
    readRecord (m, role, object, record, [] (const Member&) {});
}

void readChannel (Members& m, const juce::var& value, ChannelMeasurement& channel)
{
    // Files from before the latency and the level were kept leave them
    // unknown; so does a value that is not finite (null).
    constexpr float unknown = std::numeric_limits<float>::quiet_NaN();
    readRecord (m, Role::channel, value, &channel, [&] (const Member& member)
    {
        if (is (member, "latencyMs"))
        {
            if (const float latency = m.number (value, member.name, unknown, unknown); std::isfinite (latency))
                channel.correction = { true, latency, false };
        }
        else if (is (member, "loopback"))
        {
            if (channel.correction.known)
                channel.correction.loopback = m.truth (value, member.name, false);
        }
        else if (is (member, "levelDb"))
        {
            if (const float l = m.number (value, member.name, unknown, unknown); std::isfinite (l))
                channel.levelDb = l;
        }
    });

    // A rate the analysis cannot work with (a damaged or hand-edited file)
    // falls back to the usual one rather than dividing by zero later.
    const double rate = channel.sampleRate;
    if (! (std::isfinite (rate) && rate >= 1000.0 && rate <= 1.0e6))
        channel.sampleRate = 48000.0;
}

/** The channels of a list member; false when stopped. marked is set when a
    channel carries the switched-off mark (of any value). */
bool readChannels (Members& m, const juce::var& root, const char* key, std::vector<ChannelMeasurement>& into,
                   bool& marked, const std::function<bool()>& stopped)
{
    const auto list = m.list (root, key);
    into.reserve ((size_t) list.size());
    for (const auto& item : list)
    {
        if (stopped != nullptr && stopped())
            return false;
        ChannelMeasurement channel;
        if (m.element (item, isObject))
        {
            marked = marked || item.getDynamicObject()->hasProperty ("switchedOff");
            readChannel (m, item, channel);
            // Its texts (the lists in Base64) go as soon as they are read:
            // the file's largest part never lives as text and floats at once.
            item.getDynamicObject()->clear();
        }
        into.push_back (std::move (channel));
    }
    return true;
}

/** The entries of a list member of records; an entry that is no object reads
    as one without members. byHand (member, object, entry) reads the members
    the table leaves to the record. */
template <typename Entry, typename ByHand>
void readList (Members& m, const juce::var& object, const Member& list, std::vector<Entry>& into, ByHand&& byHand)
{
    const juce::var none;
    for (const auto& item : m.list (object, list.name))
    {
        const auto& entryObject = m.element (item, isObject) ? item : none;
        Entry entry;
        readRecord (m, entryOf (list.role), entryObject, &entry,
                    [&] (const Member& member) { byHand (member, entryObject, entry); });
        into.push_back (std::move (entry));
    }
}

void readCrossover (Members& m, const juce::var& c, const Member& list, std::vector<CrossoverSetting>& into)
{
    const juce::var none;
    for (const auto& item : m.list (c, list.name))
    {
        const auto& entryObject = m.element (item, isObject) ? item : none;
        // An entry without a channel member is no setting. One whose channel
        // is of another type, or empty, loses that member alone: its filters
        // and bands are the user's work and stay, under no channel (and are
        // written and read again so).
        auto* fields = entryObject.getDynamicObject();
        if (fields == nullptr || ! fields->hasProperty ("channel"))
            continue;
        CrossoverSetting entry;
        readRecord (m, Role::crossover, entryObject, &entry, [&] (const Member& peqs)
        {
            if (! is (peqs, "peqs"))
                return;
            // A band that is no object, or one without a frequency (missing,
            // of another type, null or beyond the float range), is no band:
            // it is counted once and left out, rather than read as a
            // made-up band at a default frequency.
            for (const auto& b : m.list (entryObject, peqs.name))
            {
                if (! m.element (b, isObject))
                    continue;
                const int before = m.dropped;
                juce::var hz;
                if (! m.take (b, "hz", isNumber, hz) || ! std::isfinite (toFloat (hz)))
                {
                    if (m.dropped == before)
                        ++m.dropped;
                    continue;
                }
                PeqBand band;
                readRecord (m, Role::band, b, &band, [&] (const Member& member)
                {
                    if (is (member, "hz"))
                        band.hz = toFloat (hz);
                });
                entry.peqs.push_back (band);
            }
        });
        into.push_back (std::move (entry));
    }
}

void readCorrections (Members& m, const juce::var& c, Session::Corrections& corrections)
{
    readRecord (m, Role::corrections, c, &corrections, [&] (const Member& member)
    {
        const auto noneByHand = [] (const Member&, const juce::var&, auto&) {};
        if (is (member, "liveEq"))
            readList (m, c, member, corrections.liveEq, noneByHand);
        else if (is (member, "recommend"))
            readList (m, c, member, corrections.recommend, noneByHand);
        else if (is (member, "crossover"))
            readCrossover (m, c, member, corrections.crossover);
    });
}

void readAuto (Members& m, const juce::var& a, Session::AutoProgress& progress)
{
    // The states first: without a step that reads (missing, or of another
    // type), the states still are the progress, and it resumes at the first
    // step rather than being lost.
    if (auto* states = m.section (a, "states").getDynamicObject())
    {
        // A state that is no number is no state: the step reads as not judged.
        for (const auto& state : states->getProperties())
            if (m.element (state.value, isNumber))
                progress.states.push_back ({ state.name.toString(), JsonValues::toInt (state.value) });
    }
    progress.step = m.integer (a, "step", progress.states.empty() ? -1 : 0);
}

/** Whether an output read from a file is one the page offers (0-based). */
bool isSweepOutput (int output)
{
    return output >= 0 && output <= Session::maxSweepOutput;
}

void readSweepOutputs (Members& m, const juce::var& s, Session::SweepOutputs& outputs)
{
    outputs.kept = true;
    readRecord (m, Role::sweepOutputs, s, &outputs, [&] (const Member& member)
    {
        if (is (member, "choice"))
        {
            // An output the page does not offer is none: the channel follows
            // the choice, the choice plays on all outputs.
            const int before = m.dropped;
            const int choice = m.integer (s, member.name, -1);
            outputs.choice = choice == -1 || isSweepOutput (choice) ? choice : -1;
            if (outputs.choice != choice && m.dropped == before)
                ++m.dropped;
        }
        else if (is (member, "assigned"))
        {
            // An entry without a channel, or without an output the page
            // offers, fixes nothing: it is counted and left out.
            for (const auto& item : m.list (s, member.name))
            {
                if (! m.element (item, isObject))
                    continue;
                const int entryBefore = m.dropped;
                Session::OutputAssignment entry;
                readRecord (m, Role::assigned, item, &entry);
                if (entry.channel.isEmpty() || ! isSweepOutput (entry.output))
                {
                    if (m.dropped == entryBefore)
                        ++m.dropped;
                    continue;
                }
                outputs.assignments.push_back (std::move (entry));
            }
        }
    });
}

/** The value of each Base64 character, −1 for every other byte. */
const std::array<signed char, 256> base64Digits = [] {
    std::array<signed char, 256> t {};
    t.fill (-1);
    for (int i = 0; i < 26; ++i)
    {
        t[(size_t) ('A' + i)] = (signed char) i;
        t[(size_t) ('a' + i)] = (signed char) (26 + i);
    }
    for (int i = 0; i < 10; ++i)
        t[(size_t) ('0' + i)] = (signed char) (52 + i);
    t[(size_t) '+'] = 62;
    t[(size_t) '/'] = 63;
    return t;
}();
} // namespace

//==============================================================================
juce::var floatsToVar (const std::vector<float>& values)
{
    juce::Array<juce::var> list;
    list.ensureStorageAllocated ((int) values.size());
    for (float v : values)
        list.add ((double) v);
    return list;
}

std::vector<float> varToFloats (const juce::var& value)
{
    std::vector<float> out;
    if (auto* array = value.getArray())
    {
        out.reserve ((size_t) array->size());
        for (const auto& item : *array)
            out.push_back (toFloat (item));
    }
    return out;
}

juce::String floatsToBase64 (const std::vector<float>& values)
{
    static_assert (sizeof (float) == 4, "session files store 4-byte floats");
    if (values.empty())
        return {};
    return juce::Base64::toBase64 (values.data(), values.size() * sizeof (float));
}

std::vector<float> base64ToFloats (const juce::String& text)
{
    const char* chars = text.toRawUTF8();
    const size_t length = std::strlen (chars);   // every valid character is one byte
    if (length == 0 || length % 4 != 0)
        return {};

    // Decoded straight into the list's storage; a trailing part of a value
    // is cut off at the end.
    std::vector<float> out ((length / 4 * 3 + sizeof (float) - 1) / sizeof (float));
    auto* bytes = reinterpret_cast<unsigned char*> (out.data());
    size_t count = 0;

    for (size_t g = 0; g < length; g += 4)
    {
        const auto* c = reinterpret_cast<const unsigned char*> (chars + g);
        const int a = base64Digits[c[0]];
        const int b = base64Digits[c[1]];
        if (a < 0 || b < 0)
            return {};

        bytes[count++] = (unsigned char) ((a << 2) | (b >> 4));

        if (c[2] == '=')
        {
            // The group ends here; its last character must still be one of
            // the alphabet or a pad.
            if (c[3] != '=' && base64Digits[c[3]] < 0)
                return {};
            continue;
        }
        const int d = base64Digits[c[2]];
        if (d < 0)
            return {};
        bytes[count++] = (unsigned char) (((b & 15) << 4) | (d >> 2));

        if (c[3] == '=')
            continue;
        const int e = base64Digits[c[3]];
        if (e < 0)
            return {};
        bytes[count++] = (unsigned char) (((d & 3) << 6) | e);
    }

    out.resize (count / sizeof (float));
    return out;
}

//==============================================================================
juce::var writeChannelJson (const ChannelMeasurement& channel)
{
    const bool latencyKnown = channel.correction.known && std::isfinite (channel.correction.latencyMs);
    return writeRecord (Role::channel, &channel, [&] (const Member& member, juce::var& object)
    {
        if (is (member, "latencyMs"))
        {
            if (latencyKnown)
                set (object, member.name, number (channel.correction.latencyMs));
        }
        else if (is (member, "loopback"))
        {
            if (latencyKnown && channel.correction.loopback)
                set (object, member.name, true);
        }
        else if (is (member, "levelDb"))
        {
            if (channel.levelDb.has_value() && std::isfinite (*channel.levelDb))
                set (object, member.name, number (*channel.levelDb));
        }
    });
}

ChannelMeasurement readChannelJson (const juce::var& value)
{
    ChannelMeasurement channel;
    Members members;
    if (isObject (value))
        readChannel (members, value, channel);
    return channel;
}

//==============================================================================
bool writeSessionFile (const Session::Data& data, const juce::File& file, juce::String& error)
{
    // A text the reader would refuse or cut is named rather than blamed on
    // the measurements.
    if (const auto why = overlongText (data); why.isNotEmpty())
    {
        error = why;
        return false;
    }

    const auto root = writeRecord (Role::root, &data, [&] (const Member& member, juce::var& object)
    {
        if (is (member, "format"))
            set (object, member.name, writtenFormat);
        else if (is (member, "createdAt"))
            set (object, member.name, juce::Time::getCurrentTime().toISO8601 (true));
        else if (is (member, "notes"))
            set (object, member.name, data.notes);
        else if (is (member, "reference"))
            set (object, member.name, writeRecord (member.role, &data));
        else if (is (member, "baseline"))
            set (object, member.name, channelList (data.baseline));
        else if (is (member, "corrections"))
            set (object, member.name, correctionsJson (data.corrections));
        else if (is (member, "auto"))
        {
            if (data.autoProgress.step >= 0)
                set (object, member.name, autoJson (data.autoProgress));
        }
        else if (is (member, "channels"))
            set (object, member.name, channelList (data.channels));
        else if (is (member, "distortion"))
        {
            if (data.distortion.valid)
                set (object, member.name, writeRecord (member.role, &data.distortion));
        }
        else if (is (member, "acoustics"))
        {
            if (data.acoustics.valid)
                set (object, member.name, writeRecord (member.role, &data.acoustics));
        }
        else if (is (member, "sweepOutputs"))
        {
            if (data.sweepOutputs.kept)
                set (object, member.name, sweepOutputsJson (data.sweepOutputs));
        }
    });

    JsonWriter::Style style;
    style.maxDecimalPlaces = 15;
    style.emptyObjectOnTwoLines = true;
    style.escapeDelete = false;

    juce::MemoryOutputStream text;
    text.setNewLineString ("\r\n");
    JsonWriter::write (text, root, style);

    // A file the reader would refuse is not written: it could never be
    // opened again, and the old file stays as it was.
    if ((juce::int64) text.getDataSize() > maxFileBytes
        || ! SessionLimits::withinLimits (static_cast<const char*> (text.getData()), text.getDataSize()))
    {
        error = utf8 (tooLargeText);
        return false;
    }

    if (! AtomicFile::write (file, text.getData(), text.getDataSize()))
    {
        error = AtomicFile::failureText (file, utf8 (cannotSaveText));
        return false;
    }
    return true;
}

bool readSessionFile (Session::Data& data, const juce::File& file, juce::String& error, SessionReadNotes* notes,
                      const std::function<bool()>& stopped)
{
    // Only a regular file is read: a named pipe would wait for a writer
    // that never comes, a device never ends.
    if (! TextInput::isRegularFile (file))
    {
        error = utf8 (notFoundText);
        return false;
    }

    // Refuse a file that is too large before loading it, and a text nested
    // too deeply or holding more than a session can (which the parser would
    // turn into many times the file's size in memory) before the parser
    // sees it. A memo beyond its limit is no reason to refuse (files of
    // earlier versions had none): it is cut below. A job text beyond its
    // limit is named.
    juce::var root;
    SessionLimits::Excess excess;
    const auto accept = [&excess] (const char* text, size_t size)
    {
        excess = SessionLimits::findExcess (text, size);
        return ! excess.refused;
    };
    const auto stop = [&stopped] { return stopped != nullptr && stopped(); };
    JsonReader::Replacements replaced;
    if (file.getSize() > maxFileBytes
        || ! JsonReader::parseFile (file, root, (size_t) maxFileBytes, maxNesting, accept, stopped, &replaced)
        || ! isObject (root))
    {
        error = stop() ? utf8 (stoppedText) : excess.jobText != nullptr ? tooLongToOpen (excess.jobText) : utf8 (notSessionText);
        return false;
    }

    // The format number alone is read as the framework converts values
    // (2.7 and "2" are format 2): it decides whether the file is read at all.
    const int format = JsonValues::readInt (root, "format", 0);
    if (format != 1 && format != 2)
    {
        error = utf8 (wrongFormatText) + juce::String (format) + ").";
        return false;
    }

    Members m;
    Session::Data read;
    read.format = format;
    juce::String notesRead;
    bool marked = false, halted = false;
    readRecord (m, Role::root, root, &read, [&] (const Member& member)
    {
        if (halted)
            return;
        if (member.role == Role::channelList)
        {
            auto& channels = is (member, "channels") ? read.channels : read.baseline;
            halted = ! readChannels (m, root, member.name, channels, marked, stopped);
            return;
        }
        if (member.kind == Kind::object)
        {
            const auto section = m.section (root, member.name);
            if (! isObject (section))
                return;
            switch (member.role)
            {
                case Role::reference:    readRecord (m, member.role, section, &read); break;
                case Role::corrections:  readCorrections (m, section, read.corrections); break;
                case Role::autoProgress: readAuto (m, section, read.autoProgress); break;
                case Role::distortion:   read.distortion.valid = true; readRecord (m, member.role, section, &read.distortion); break;
                case Role::acoustics:    read.acoustics.valid = true; readRecord (m, member.role, section, &read.acoustics); break;
                case Role::sweepOutputs: readSweepOutputs (m, section, read.sweepOutputs); break;
                default:                 break;
            }
            return;
        }
        if (is (member, "createdAt"))
            read.createdAt = m.text (root, member.name);
        else if (is (member, "notes"))
        {
            notesRead = m.text (root, member.name);
            read.notes = SessionLimits::notesWithinLimit (notesRead);
        }
        // "format" was read above: it decides whether the file is read at all.
    });
    if (halted)
    {
        error = utf8 (stoppedText);
        return false;
    }

    if (notes != nullptr)
    {
        notes->notesCut = read.notes.length() != notesRead.length();
        notes->wrongType = m.dropped;
        notes->nulCharacters = replaced.nulCharacters;
        notes->noSwitchedOffMarks = ! marked && ! (read.channels.empty() && read.baseline.empty());
    }
    data = std::move (read);
    return true;
}
