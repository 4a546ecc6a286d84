#include "session/SessionFile.h"

#include "core/AtomicFile.h"
#include "core/JsonMembers.h"
#include "core/JsonReader.h"
#include "core/JsonValues.h"
#include "core/JsonWriter.h"
#include "core/TextInput.h"
#include "core/Utf8.h"
#include "session/SessionLimits.h"

#include <array>
#include <cmath>
#include <cstring>

namespace
{
constexpr int writtenFormat = 2;
constexpr juce::int64 maxFileBytes = SessionLimits::maxFileBytes;
constexpr int maxNesting = 32;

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
    const std::pair<const char*, const juce::String*> texts[] = {
        { "title", &data.title }, { "vehicle", &data.vehicle }, { "engineer", &data.engineer },
    };
    for (auto& [key, text] : texts)
        if (text->length() > SessionLimits::maxTextCharacters)
            return tooLongToSave (jobTextName (key), SessionLimits::maxTextCharacters);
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

juce::var channelList (const std::vector<ChannelMeasurement>& channels)
{
    juce::Array<juce::var> list;
    list.ensureStorageAllocated ((int) channels.size());
    for (const auto& channel : channels)
        list.add (writeChannelJson (channel));
    return list;
}

juce::var correctionsJson (const Session::Corrections& corrections)
{
    juce::Array<juce::var> liveEq;
    for (const auto& entry : corrections.liveEq)
    {
        auto item = makeObject();
        set (item, "channel", entry.channel);
        set (item, "gains", floatsToVar (entry.gains));
        liveEq.add (item);
    }

    juce::Array<juce::var> recommend;
    for (const auto& entry : corrections.recommend)
    {
        auto item = makeObject();
        set (item, "key", entry.key);
        set (item, "gains", floatsToVar (entry.gains));
        set (item, "round", entry.round);
        recommend.add (item);
    }

    juce::Array<juce::var> crossover;
    for (const auto& entry : corrections.crossover)
    {
        auto item = makeObject();
        set (item, "channel", entry.channel);
        set (item, "hpfHz", number (entry.hpfHz));
        set (item, "hpfSlope", entry.hpfSlope);
        set (item, "hpfType", entry.hpfType);
        set (item, "lpfHz", number (entry.lpfHz));
        set (item, "lpfSlope", entry.lpfSlope);
        set (item, "lpfType", entry.lpfType);

        juce::Array<juce::var> peqs;
        for (const auto& band : entry.peqs)
        {
            auto b = makeObject();
            set (b, "hz", number (band.hz));
            set (b, "gainDb", number (band.gainDb));
            set (b, "q", number (band.q));
            peqs.add (b);
        }
        set (item, "peqs", peqs);
        crossover.add (item);
    }

    auto object = makeObject();
    set (object, "liveEq", liveEq);
    set (object, "liveEqOn", corrections.liveEqOn);
    set (object, "recommend", recommend);
    set (object, "crossover", crossover);
    return object;
}

juce::var autoJson (const Session::AutoProgress& progress)
{
    auto states = makeObject();
    for (const auto& s : progress.states)
        set (states, s.id.toRawUTF8(), s.state);   // a repeated id keeps its first place, last value

    auto object = makeObject();
    set (object, "step", progress.step);
    set (object, "states", states);
    return object;
}

juce::var distortionJson (const Session::DistortionSummary& d)
{
    auto object = makeObject();
    set (object, "channelName", d.channelName);
    set (object, "freqs", floatsToVar (d.freqs));
    set (object, "thdPct", floatsToVar (d.thdPct));
    set (object, "rubBuzzPct", floatsToVar (d.rubBuzzPct));
    set (object, "worstThdPct", number (d.worstThdPct));
    set (object, "worstThdHz", number (d.worstThdHz));
    set (object, "worstRubPct", number (d.worstRubPct));
    set (object, "worstRubHz", number (d.worstRubHz));
    set (object, "noiseFloorPct", number (d.noiseFloorPct));
    return object;
}

juce::var acousticsJson (const AcousticsResult& a)
{
    auto object = makeObject();
    set (object, "edtMs", number (a.edtMs));
    set (object, "t20Ms", number (a.t20Ms));
    set (object, "t30Ms", number (a.t30Ms));
    set (object, "c50Db", number (a.c50Db));
    set (object, "c80Db", number (a.c80Db));
    set (object, "d50Pct", number (a.d50Pct));
    set (object, "tsMs", number (a.tsMs));
    set (object, "sti", number (a.sti));
    set (object, "bandCentres", floatsToVar (a.bandCentres));
    set (object, "bandT20Ms", floatsToVar (a.bandT20Ms));
    return object;
}

juce::var sweepOutputsJson (const Session::SweepOutputs& outputs)
{
    juce::Array<juce::var> assigned;
    for (const auto& a : outputs.assignments)
    {
        auto item = makeObject();
        set (item, "channel", a.channel);
        set (item, "output", a.output);
        assigned.add (item);
    }

    auto object = makeObject();
    set (object, "choice", outputs.choice);
    set (object, "assigned", assigned);
    return object;
}

//==============================================================================
// Reading

using JsonMembers::isObject;
using JsonMembers::isNumber;
using JsonMembers::isText;
using JsonMembers::toFloat;
using Members = JsonMembers::Reader;

void readChannel (Members& m, const juce::var& value, ChannelMeasurement& channel)
{
    channel.id = m.text (value, "id");
    channel.name = m.text (value, "name");
    channel.colour = JsonValues::parseColour (m.text (value, "colour", "ffffffff"));

    // A rate the analysis cannot work with (a damaged or hand-edited file)
    // falls back to the usual one rather than dividing by zero later.
    const double rate = m.number64 (value, "sampleRate", 48000.0);
    channel.sampleRate = (std::isfinite (rate) && rate >= 1000.0 && rate <= 1.0e6) ? rate : 48000.0;

    channel.delayMs = m.number (value, "delayMs", 0.0f);
    channel.snrDb = m.number (value, "snrDb", 0.0f);
    channel.polarityPositive = m.truth (value, "polarityPositive", true);
    channel.polarityCertain = m.truth (value, "polarityCertain", true);
    channel.clipped = m.truth (value, "clipped", false);
    // Files from before the latency was kept leave the correction unknown.
    constexpr float unknown = std::numeric_limits<float>::quiet_NaN();
    if (const float latency = m.number (value, "latencyMs", unknown, unknown); std::isfinite (latency))
        channel.correction = { true, latency, m.truth (value, "loopback", false) };
    channel.newest = m.truth (value, "newest", false);
    // Files from before the channels page's choice was kept: switched on.
    channel.switchedOff = m.truth (value, "switchedOff", false);
    // Files from before the level was kept leave it unknown; so does a
    // level that is not finite (null).
    if (const float l = m.number (value, "levelDb", unknown, unknown); std::isfinite (l))
        channel.levelDb = l;
    channel.ir = base64ToFloats (m.text (value, "ir"));
    channel.magDb = base64ToFloats (m.text (value, "magDb"));
    channel.phaseDeg = base64ToFloats (m.text (value, "phaseDeg"));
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

void readReference (Members& m, const juce::var& r, Session::Data& data)
{
    data.outputRefDBFS = m.number (r, "outputRefDBFS", 0.0f);
    data.targetSPL = m.number (r, "targetSPL", 0.0f);
    data.inputTargetDBFS = m.number (r, "inputTargetDBFS", 0.0f);
    data.micCalOffset = m.number (r, "micCalOffset", 0.0f);
    data.micCalibrated = m.truth (r, "micCalibrated", false);
    data.micCalFile = m.text (r, "micCalFile");
}

void readCorrections (Members& m, const juce::var& c, Session::Corrections& corrections)
{
    // An entry that is no object reads as one without members.
    const juce::var none;

    for (const auto& item : m.list (c, "liveEq"))
    {
        const auto& entryObject = m.element (item, isObject) ? item : none;
        Session::ChannelGains entry;
        entry.channel = m.text (entryObject, "channel");
        entry.gains = m.numbers (entryObject, "gains");
        corrections.liveEq.push_back (std::move (entry));
    }

    corrections.liveEqOn = m.truth (c, "liveEqOn", false);

    for (const auto& item : m.list (c, "recommend"))
    {
        const auto& entryObject = m.element (item, isObject) ? item : none;
        Session::RecommendEntry entry;
        entry.key = m.text (entryObject, "key");
        entry.gains = m.numbers (entryObject, "gains");
        entry.round = m.integer (entryObject, "round", 0);
        corrections.recommend.push_back (std::move (entry));
    }

    for (const auto& item : m.list (c, "crossover"))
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
        entry.channel = m.text (entryObject, "channel");
        entry.hpfHz = m.number (entryObject, "hpfHz", 0.0f);
        entry.hpfSlope = m.integer (entryObject, "hpfSlope", 24);
        entry.hpfType = m.integer (entryObject, "hpfType", 0);
        entry.lpfHz = m.number (entryObject, "lpfHz", 0.0f);
        entry.lpfSlope = m.integer (entryObject, "lpfSlope", 24);
        entry.lpfType = m.integer (entryObject, "lpfType", 0);
        // A band that is no object, or one without a frequency (missing, of
        // another type, null or beyond the float range), is no band: it is
        // counted once and left out, rather than read as a made-up band at
        // a default frequency.
        for (const auto& b : m.list (entryObject, "peqs"))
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
            band.hz = toFloat (hz);
            band.gainDb = m.number (b, "gainDb", 0.0f);
            band.q = m.number (b, "q", 1.0f);
            entry.peqs.push_back (band);
        }
        corrections.crossover.push_back (std::move (entry));
    }
}

void readAuto (Members& m, const juce::var& a, Session::AutoProgress& progress)
{
    if (auto* states = m.section (a, "states").getDynamicObject())
    {
        // A state that is no number is no state: the step reads as not judged.
        for (const auto& state : states->getProperties())
            if (m.element (state.value, isNumber))
                progress.states.push_back ({ state.name.toString(), JsonValues::toInt (state.value) });
    }

    // Without a step that reads (missing, or of another type), the states
    // still are the progress: it resumes at the first step rather than
    // being lost.
    progress.step = m.integer (a, "step", progress.states.empty() ? -1 : 0);
}

void readDistortion (Members& m, const juce::var& d, Session::DistortionSummary& summary)
{
    summary.valid = true;
    summary.channelName = m.text (d, "channelName");
    summary.freqs = m.numbers (d, "freqs");
    summary.thdPct = m.numbers (d, "thdPct");
    summary.rubBuzzPct = m.numbers (d, "rubBuzzPct");
    summary.worstThdPct = m.number (d, "worstThdPct", 0.0f);
    summary.worstThdHz = m.number (d, "worstThdHz", 0.0f);
    summary.worstRubPct = m.number (d, "worstRubPct", 0.0f);
    summary.worstRubHz = m.number (d, "worstRubHz", 0.0f);
    summary.noiseFloorPct = m.number (d, "noiseFloorPct", 0.0f);
}

void readAcoustics (Members& m, const juce::var& a, AcousticsResult& result)
{
    result.valid = true;
    result.edtMs = m.number (a, "edtMs", 0.0f);
    result.t20Ms = m.number (a, "t20Ms", 0.0f);
    result.t30Ms = m.number (a, "t30Ms", 0.0f);
    result.c50Db = m.number (a, "c50Db", 0.0f);
    result.c80Db = m.number (a, "c80Db", 0.0f);
    result.d50Pct = m.number (a, "d50Pct", 0.0f);
    result.tsMs = m.number (a, "tsMs", 0.0f);
    result.sti = m.number (a, "sti", 0.0f);
    result.bandCentres = m.numbers (a, "bandCentres");
    result.bandT20Ms = m.numbers (a, "bandT20Ms");
}

/** Whether an output read from a file is one the page offers (0-based). */
bool isSweepOutput (int output)
{
    return output >= 0 && output <= Session::maxSweepOutput;
}

void readSweepOutputs (Members& m, const juce::var& s, Session::SweepOutputs& outputs)
{
    outputs.kept = true;

    // An output the page does not offer is none: the channel follows the
    // choice, the choice plays on all outputs.
    const int before = m.dropped;
    const int choice = m.integer (s, "choice", -1);
    outputs.choice = choice == -1 || isSweepOutput (choice) ? choice : -1;
    if (outputs.choice != choice && m.dropped == before)
        ++m.dropped;

    // An entry without a channel, or without an output the page offers, fixes
    // nothing: it is counted and left out.
    for (const auto& item : m.list (s, "assigned"))
    {
        if (! m.element (item, isObject))
            continue;
        const int entryBefore = m.dropped;
        Session::OutputAssignment entry;
        entry.channel = m.text (item, "channel");
        entry.output = m.integer (item, "output", -1);
        if (entry.channel.isEmpty() || ! isSweepOutput (entry.output))
        {
            if (m.dropped == entryBefore)
                ++m.dropped;
            continue;
        }
        outputs.assignments.push_back (std::move (entry));
    }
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
    auto object = makeObject();
    set (object, "id", channel.id);
    set (object, "name", channel.name);
    set (object, "colour", juce::String::toHexString ((juce::int64) channel.colour));
    set (object, "sampleRate", channel.sampleRate);
    set (object, "delayMs", number (channel.delayMs));
    set (object, "snrDb", number (channel.snrDb));
    set (object, "polarityPositive", channel.polarityPositive);
    set (object, "polarityCertain", channel.polarityCertain);
    set (object, "clipped", channel.clipped);
    if (channel.correction.known && std::isfinite (channel.correction.latencyMs))
    {
        set (object, "latencyMs", number (channel.correction.latencyMs));
        // Only when it was: files without the key read as the driver's figure.
        if (channel.correction.loopback)
            set (object, "loopback", true);
    }
    if (channel.newest)
        set (object, "newest", true);
    // Always written, so that a file without it is known to come from a
    // version that did not keep it (its channels read as switched on).
    set (object, "switchedOff", channel.switchedOff);
    if (channel.levelDb.has_value() && std::isfinite (*channel.levelDb))
        set (object, "levelDb", number (*channel.levelDb));
    set (object, "ir", floatsToBase64 (channel.ir));
    set (object, "magDb", floatsToBase64 (channel.magDb));
    set (object, "phaseDeg", floatsToBase64 (channel.phaseDeg));
    return object;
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

    auto root = makeObject();
    set (root, "format", writtenFormat);
    set (root, "app", data.app);
    set (root, "createdAt", juce::Time::getCurrentTime().toISO8601 (true));
    set (root, "title", data.title);
    set (root, "vehicle", data.vehicle);
    set (root, "engineer", data.engineer);
    set (root, "notes", data.notes);

    auto reference = makeObject();
    set (reference, "outputRefDBFS", number (data.outputRefDBFS));
    set (reference, "targetSPL", number (data.targetSPL));
    set (reference, "inputTargetDBFS", number (data.inputTargetDBFS));
    set (reference, "micCalOffset", number (data.micCalOffset));
    set (reference, "micCalibrated", data.micCalibrated);
    set (reference, "micCalFile", data.micCalFile);
    set (root, "reference", reference);

    set (root, "baseline", channelList (data.baseline));
    set (root, "corrections", correctionsJson (data.corrections));
    if (data.autoProgress.step >= 0)
        set (root, "auto", autoJson (data.autoProgress));
    set (root, "channels", channelList (data.channels));
    if (data.distortion.valid)
        set (root, "distortion", distortionJson (data.distortion));
    if (data.acoustics.valid)
        set (root, "acoustics", acousticsJson (data.acoustics));
    // Last, and only when the record says: a file without it loads as one of
    // a version that did not keep the outputs.
    if (data.sweepOutputs.kept)
        set (root, "sweepOutputs", sweepOutputsJson (data.sweepOutputs));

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
    read.app = m.text (root, "app");
    read.createdAt = m.text (root, "createdAt");
    read.title = m.text (root, "title");
    read.vehicle = m.text (root, "vehicle");
    read.engineer = m.text (root, "engineer");
    const auto notesRead = m.text (root, "notes");
    read.notes = SessionLimits::notesWithinLimit (notesRead);

    if (const auto reference = m.section (root, "reference"); isObject (reference))
        readReference (m, reference, read);

    read.format = format;
    bool marked = false;
    if (! readChannels (m, root, "channels", read.channels, marked, stopped)
        || ! readChannels (m, root, "baseline", read.baseline, marked, stopped))
    {
        error = utf8 (stoppedText);
        return false;
    }

    if (const auto autoProgress = m.section (root, "auto"); isObject (autoProgress))
        readAuto (m, autoProgress, read.autoProgress);

    if (const auto corrections = m.section (root, "corrections"); isObject (corrections))
        readCorrections (m, corrections, read.corrections);

    if (const auto distortion = m.section (root, "distortion"); isObject (distortion))
        readDistortion (m, distortion, read.distortion);

    if (const auto acoustics = m.section (root, "acoustics"); isObject (acoustics))
        readAcoustics (m, acoustics, read.acoustics);

    if (const auto outputs = m.section (root, "sweepOutputs"); isObject (outputs))
        readSweepOutputs (m, outputs, read.sweepOutputs);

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
