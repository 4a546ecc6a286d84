#include "session/SessionFile.h"

#include "core/AtomicFile.h"
#include "core/JsonReader.h"
#include "core/JsonValues.h"
#include "core/JsonWriter.h"
#include "core/Utf8.h"
#include "session/SessionLimits.h"

#include <array>
#include <cfloat>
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

//==============================================================================
// Reading: the framework's variant conversions, made safe where they are not.

bool isObject (const juce::var& v) { return v.getDynamicObject() != nullptr; }

juce::var member (const juce::var& object, const char* key)
{
    if (auto* o = object.getDynamicObject())
        return o->getProperty (key);
    return {};
}

bool has (const juce::var& object, const char* key)
{
    if (auto* o = object.getDynamicObject())
        return o->hasProperty (key);
    return false;
}

juce::String readText (const juce::var& object, const char* key, const juce::String& fallback = {})
{
    return JsonValues::readText (object, key, fallback);
}

int readInt (const juce::var& object, const char* key, int fallback)
{
    return JsonValues::readInt (object, key, fallback);
}

float toFloat (const juce::var& v)
{
    const double d = (double) v;
    if (d > (double) FLT_MAX)  return std::numeric_limits<float>::infinity();
    if (d < -(double) FLT_MAX) return -std::numeric_limits<float>::infinity();
    return (float) d;
}

float readFloat (const juce::var& object, const char* key, float fallback)
{
    return has (object, key) ? toFloat (member (object, key)) : fallback;
}

bool readBool (const juce::var& object, const char* key, bool fallback)
{
    return has (object, key) ? (bool) member (object, key) : fallback;
}

std::vector<float> readFloats (const juce::var& object, const char* key)
{
    return varToFloats (member (object, key));
}

void readChannels (const juce::var& list, std::vector<ChannelMeasurement>& into)
{
    if (auto* array = list.getArray())
    {
        into.reserve ((size_t) array->size());
        for (const auto& item : *array)
            into.push_back (readChannelJson (item));
    }
}

void readReference (const juce::var& r, Session::Data& data)
{
    data.outputRefDBFS = readFloat (r, "outputRefDBFS", 0.0f);
    data.targetSPL = readFloat (r, "targetSPL", 0.0f);
    data.inputTargetDBFS = readFloat (r, "inputTargetDBFS", 0.0f);
    data.micCalOffset = readFloat (r, "micCalOffset", 0.0f);
    data.micCalibrated = readBool (r, "micCalibrated", false);
    data.micCalFile = readText (r, "micCalFile");
}

void readCorrections (const juce::var& c, Session::Corrections& corrections)
{
    if (auto* list = member (c, "liveEq").getArray())
        for (const auto& item : *list)
        {
            Session::ChannelGains entry;
            entry.channel = readText (item, "channel");
            entry.gains = readFloats (item, "gains");
            corrections.liveEq.push_back (std::move (entry));
        }

    corrections.liveEqOn = readBool (c, "liveEqOn", false);

    if (auto* list = member (c, "recommend").getArray())
        for (const auto& item : *list)
        {
            Session::RecommendEntry entry;
            entry.key = readText (item, "key");
            entry.gains = readFloats (item, "gains");
            entry.round = readInt (item, "round", 0);
            corrections.recommend.push_back (std::move (entry));
        }

    if (auto* list = member (c, "crossover").getArray())
        for (const auto& item : *list)
        {
            CrossoverSetting entry;
            entry.channel = readText (item, "channel");
            if (entry.channel.isEmpty())
                continue;
            entry.hpfHz = readFloat (item, "hpfHz", 0.0f);
            entry.hpfSlope = readInt (item, "hpfSlope", 24);
            entry.hpfType = readInt (item, "hpfType", 0);
            entry.lpfHz = readFloat (item, "lpfHz", 0.0f);
            entry.lpfSlope = readInt (item, "lpfSlope", 24);
            entry.lpfType = readInt (item, "lpfType", 0);
            if (auto* bands = member (item, "peqs").getArray())
                for (const auto& b : *bands)
                {
                    PeqBand band;
                    band.hz = readFloat (b, "hz", 1000.0f);
                    band.gainDb = readFloat (b, "gainDb", 0.0f);
                    band.q = readFloat (b, "q", 1.0f);
                    entry.peqs.push_back (band);
                }
            corrections.crossover.push_back (std::move (entry));
        }
}

void readAuto (const juce::var& a, Session::AutoProgress& progress)
{
    progress.step = readInt (a, "step", -1);
    if (auto* states = member (a, "states").getDynamicObject())
    {
        const auto& properties = states->getProperties();
        for (int i = 0; i < properties.size(); ++i)
        {
            Session::StepState s;
            s.id = properties.getName (i).toString();
            s.state = JsonValues::toInt (properties.getValueAt (i));
            progress.states.push_back (std::move (s));
        }
    }
}

void readDistortion (const juce::var& d, Session::DistortionSummary& summary)
{
    summary.valid = true;
    summary.channelName = readText (d, "channelName");
    summary.freqs = readFloats (d, "freqs");
    summary.thdPct = readFloats (d, "thdPct");
    summary.rubBuzzPct = readFloats (d, "rubBuzzPct");
    summary.worstThdPct = readFloat (d, "worstThdPct", 0.0f);
    summary.worstThdHz = readFloat (d, "worstThdHz", 0.0f);
    summary.worstRubPct = readFloat (d, "worstRubPct", 0.0f);
    summary.worstRubHz = readFloat (d, "worstRubHz", 0.0f);
    summary.noiseFloorPct = readFloat (d, "noiseFloorPct", 0.0f);
}

void readAcoustics (const juce::var& a, AcousticsResult& result)
{
    result.valid = true;
    result.edtMs = readFloat (a, "edtMs", 0.0f);
    result.t20Ms = readFloat (a, "t20Ms", 0.0f);
    result.t30Ms = readFloat (a, "t30Ms", 0.0f);
    result.c50Db = readFloat (a, "c50Db", 0.0f);
    result.c80Db = readFloat (a, "c80Db", 0.0f);
    result.d50Pct = readFloat (a, "d50Pct", 0.0f);
    result.tsMs = readFloat (a, "tsMs", 0.0f);
    result.sti = readFloat (a, "sti", 0.0f);
    result.bandCentres = readFloats (a, "bandCentres");
    result.bandT20Ms = readFloats (a, "bandT20Ms");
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
        set (object, "latencyMs", number (channel.correction.latencyMs));
    if (channel.newest)
        set (object, "newest", true);
    if (channel.switchedOff)
        set (object, "switchedOff", true);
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
    if (! isObject (value))
        return channel;

    channel.id = readText (value, "id");
    channel.name = readText (value, "name");
    channel.colour = JsonValues::parseColour (readText (value, "colour", "ffffffff"));

    // A rate the analysis cannot work with (a damaged or hand-edited file)
    // falls back to the usual one rather than dividing by zero later.
    const double rate = has (value, "sampleRate") ? (double) member (value, "sampleRate") : 48000.0;
    channel.sampleRate = (std::isfinite (rate) && rate >= 1000.0 && rate <= 1.0e6) ? rate : 48000.0;

    channel.delayMs = readFloat (value, "delayMs", 0.0f);
    channel.snrDb = readFloat (value, "snrDb", 0.0f);
    channel.polarityPositive = readBool (value, "polarityPositive", true);
    channel.polarityCertain = readBool (value, "polarityCertain", true);
    channel.clipped = readBool (value, "clipped", false);
    // Files from before the latency was kept leave the correction unknown.
    if (const float latency = readFloat (value, "latencyMs", std::numeric_limits<float>::quiet_NaN()); std::isfinite (latency))
        channel.correction = { true, latency };
    channel.newest = readBool (value, "newest", false);
    // Files from before the channels page's choice was kept: switched on.
    channel.switchedOff = readBool (value, "switchedOff", false);
    // Files from before the level was kept leave it unknown; so does
    // anything there that is not a finite number (null, a text).
    if (const auto level = member (value, "levelDb"); level.isDouble() || level.isInt() || level.isInt64())
        if (const float l = toFloat (level); std::isfinite (l))
            channel.levelDb = l;
    channel.ir = base64ToFloats (readText (value, "ir"));
    channel.magDb = base64ToFloats (readText (value, "magDb"));
    channel.phaseDeg = base64ToFloats (readText (value, "phaseDeg"));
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

bool readSessionFile (Session::Data& data, const juce::File& file, juce::String& error, bool* notesCut)
{
    if (file == juce::File() || ! file.existsAsFile())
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
    if (file.getSize() > maxFileBytes
        || ! JsonReader::parseFile (file, root, (size_t) maxFileBytes, maxNesting, accept)
        || ! isObject (root))
    {
        error = excess.jobText != nullptr ? tooLongToOpen (excess.jobText) : utf8 (notSessionText);
        return false;
    }

    const int format = readInt (root, "format", 0);
    if (format != 1 && format != 2)
    {
        error = utf8 (wrongFormatText) + juce::String (format) + ").";
        return false;
    }

    Session::Data read;
    read.app = readText (root, "app");
    read.createdAt = readText (root, "createdAt");
    read.title = readText (root, "title");
    read.vehicle = readText (root, "vehicle");
    read.engineer = readText (root, "engineer");
    const auto notesRead = readText (root, "notes");
    read.notes = SessionLimits::notesWithinLimit (notesRead);
    const bool cut = read.notes.length() != notesRead.length();

    const auto reference = member (root, "reference");
    if (isObject (reference))
        readReference (reference, read);

    read.format = format;
    readChannels (member (root, "channels"), read.channels);
    readChannels (member (root, "baseline"), read.baseline);

    const auto autoProgress = member (root, "auto");
    if (isObject (autoProgress))
        readAuto (autoProgress, read.autoProgress);

    const auto corrections = member (root, "corrections");
    if (isObject (corrections))
        readCorrections (corrections, read.corrections);

    const auto distortion = member (root, "distortion");
    if (isObject (distortion))
        readDistortion (distortion, read.distortion);

    const auto acoustics = member (root, "acoustics");
    if (isObject (acoustics))
        readAcoustics (acoustics, read.acoustics);

    data = std::move (read);
    if (notesCut != nullptr)
        *notesCut = cut;
    return true;
}
