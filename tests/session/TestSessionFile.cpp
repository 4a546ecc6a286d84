#include <gtest/gtest.h>

#include "SessionFixtures.h"
#include "session/SessionFile.h"
#include "session/SessionLimits.h"
#include "core/TextInput.h"
#include "tests/support/NamedPipe.h"
#include "tests/support/Slowdown.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <malloc.h>
#include <regex>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace SessionFixtures;

namespace
{
const std::regex createdAtLine ("\"createdAt\": \"(\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}\\.\\d{3}(Z|[+-]\\d{2}:\\d{2}))\"");

std::string textOf (const juce::File& f)
{
    const auto m = bytesOf (f);
    return std::string (static_cast<const char*> (m.getData()), m.getSize());
}

/** The file with its creation time replaced by a marker (the time itself
    must have the ISO 8601 form). */
std::string withoutCreatedAt (const juce::File& f)
{
    const auto text = textOf (f);
    std::smatch m;
    EXPECT_TRUE (std::regex_search (text, m, createdAtLine)) << "no well-formed createdAt";
    return std::regex_replace (text, createdAtLine, "\"createdAt\": \"CREATED_AT\"");
}

juce::uint32 bitsOf (float f)
{
    juce::uint32 b;
    std::memcpy (&b, &f, 4);
    return b;
}

float floatOf (juce::uint32 b)
{
    float f;
    std::memcpy (&f, &b, 4);
    return f;
}

void expectSameBits (const std::vector<float>& a, const std::vector<float>& b, const char* what)
{
    ASSERT_EQ (a.size(), b.size()) << what;
    for (size_t i = 0; i < a.size(); ++i)
        EXPECT_EQ (bitsOf (a[i]), bitsOf (b[i])) << what << "[" << i << "]";
}

void expectSameChannel (const ChannelMeasurement& a, const ChannelMeasurement& b)
{
    EXPECT_EQ (a.id, b.id);
    EXPECT_EQ (a.name, b.name);
    EXPECT_EQ (a.colour, b.colour);
    expectSameBits (a.ir, b.ir, "ir");
    expectSameBits (a.magDb, b.magDb, "magDb");
    expectSameBits (a.phaseDeg, b.phaseDeg, "phaseDeg");
    EXPECT_EQ (a.sampleRate, b.sampleRate);
    EXPECT_EQ (a.delayMs, b.delayMs);
    EXPECT_EQ (a.snrDb, b.snrDb);
    EXPECT_EQ (a.polarityPositive, b.polarityPositive);
    EXPECT_EQ (a.polarityCertain, b.polarityCertain);
    EXPECT_EQ (a.clipped, b.clipped);
    EXPECT_EQ (a.correction.known, b.correction.known);
    EXPECT_EQ (a.correction.latencyMs, b.correction.latencyMs);
    EXPECT_EQ (a.correction.loopback, b.correction.loopback);
    EXPECT_EQ (a.newest, b.newest);
    EXPECT_EQ (a.switchedOff, b.switchedOff);
    EXPECT_EQ (a.levelDb, b.levelDb);
}

/** Plain number arrays carry NaN as null, which reads back as 0. */
std::vector<float> plainArray (std::vector<float> v)
{
    for (auto& x : v)
        if (! std::isfinite (x))
            x = 0.0f;
    return v;
}

void writeText (const juce::File& f, const std::string& text)
{
    std::ofstream (f.getFullPathName().toStdString(), std::ios::binary) << text;
}

bool readText (const std::string& text, Session::Data& out, juce::String& error, SessionReadNotes* notes = nullptr)
{
    ScratchDir dir;
    const auto f = dir.file ("case.vyr");
    writeText (f, text);
    return readSessionFile (out, f, error, notes);
}
} // namespace

TEST (SessionFile, WritesTheHandMadeGoldenFileByteForByte)
{
    ScratchDir dir;
    const auto file = dir.file ("full.vyr");
    juce::String error = "untouched";
    ASSERT_TRUE (writeSessionFile (fullRecord(), file, error));
    EXPECT_EQ (error, "untouched");

    const auto golden = textOf (dataFile ("full-session.vyr"));
    const auto written = withoutCreatedAt (file);
    EXPECT_EQ (written, golden);
    if (written != golden)
        file.copyFileTo (outputDir().getChildFile ("full-session-written.vyr"));

    // No byte-order mark, no line end after the closing brace; strict JSON.
    const auto raw = textOf (file);
    EXPECT_EQ (raw.front(), '{');
    EXPECT_EQ (raw.back(), '}');

    juce::String out;
    const int code = runPython ("import json,sys\n"
                                "def bad(c): raise ValueError(c)\n"
                                "raw=open(sys.argv[1],'rb').read()\n"
                                "d=json.loads(raw.decode('utf-8'),parse_constant=bad)\n"
                                "print(d['title'])\n",
                                { file.getFullPathName() }, out);
    EXPECT_EQ (code, 0) << out;
    EXPECT_EQ (out.trimEnd(), utf8 ("\"쏘나타\" 튜닝\n2차\t") + juce::String::charToString (7));
}

TEST (SessionFile, RoundTripKeepsTheRecordAndTheBytes)
{
    auto record = fullRecord();
    // Special values survive bit for bit in Base64 lists: NaN with a payload,
    // both infinities, negative zero, the smallest denormal.
    record.channels[1].ir = { floatOf (0x7fa12345), floatOf (0xffc00001),
                              std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                              -0.0f, floatOf (1), floatOf (0x807fffff) };
    record.distortion.thdPct = { std::numeric_limits<float>::infinity(), 0.5f };
    // The latency a delay was corrected with; the other channel's is unknown.
    // The second is the newest result, whose latency the delays compare in.
    record.channels[0].correction = { true, 32.0f / 3.0f };
    record.channels[1].newest = true;
    // A latency measured by a loopback calibration says so.
    record.baseline[0].correction = { true, 1.5f, true };
    // Its channel was switched off on the channels page.
    record.channels[0].switchedOff = true;
    // The level the curve was normalised by; the other channel's is unknown.
    record.channels[0].levelDb = -23.456789f;
    record.baseline[0].levelDb = 0.0f;

    ScratchDir dir;
    const auto first = dir.file ("first.vyr"), second = dir.file ("second.vyr");
    juce::String error;
    ASSERT_TRUE (writeSessionFile (record, first, error));

    Session::Data read;
    ASSERT_TRUE (readSessionFile (read, first, error)) << error;

    EXPECT_EQ (read.format, 2);
    EXPECT_EQ (read.app, record.app);
    EXPECT_NE (read.createdAt, record.createdAt);
    EXPECT_TRUE (std::regex_match (("\"createdAt\": \"" + read.createdAt + "\"").toStdString(), createdAtLine));
    EXPECT_EQ (read.title, record.title);
    EXPECT_EQ (read.vehicle, record.vehicle);
    EXPECT_EQ (read.engineer, record.engineer);
    EXPECT_EQ (read.notes, record.notes);
    EXPECT_EQ (read.outputRefDBFS, record.outputRefDBFS);
    EXPECT_EQ (read.targetSPL, record.targetSPL);
    EXPECT_EQ (read.inputTargetDBFS, record.inputTargetDBFS);
    EXPECT_EQ (read.micCalOffset, record.micCalOffset);
    EXPECT_EQ (read.micCalibrated, record.micCalibrated);
    EXPECT_EQ (read.micCalFile, record.micCalFile);

    ASSERT_EQ (read.channels.size(), record.channels.size());
    for (size_t i = 0; i < read.channels.size(); ++i)
        expectSameChannel (read.channels[i], record.channels[i]);
    ASSERT_EQ (read.baseline.size(), 1u);
    expectSameChannel (read.baseline[0], record.baseline[0]);

    const auto& c = read.corrections;
    ASSERT_EQ (c.liveEq.size(), 2u);
    EXPECT_EQ (c.liveEq[0].channel, "");
    EXPECT_EQ (c.liveEq[0].gains, plainArray (record.corrections.liveEq[0].gains));
    EXPECT_EQ (c.liveEq[1].channel, "fl_tw");
    EXPECT_TRUE (c.liveEq[1].gains.empty());
    EXPECT_TRUE (c.liveEqOn);
    ASSERT_EQ (c.recommend.size(), 1u);
    EXPECT_EQ (c.recommend[0].key, "fl_tw#1");
    EXPECT_EQ (c.recommend[0].gains, record.corrections.recommend[0].gains);
    EXPECT_EQ (c.recommend[0].round, 2);
    ASSERT_EQ (c.crossover.size(), 1u);
    const auto& x = c.crossover[0];
    const auto& rx = record.corrections.crossover[0];
    EXPECT_EQ (x.channel, rx.channel);
    EXPECT_EQ (x.hpfHz, rx.hpfHz);
    EXPECT_EQ (x.hpfSlope, rx.hpfSlope);
    EXPECT_EQ (x.hpfType, rx.hpfType);
    EXPECT_EQ (x.lpfHz, rx.lpfHz);
    EXPECT_EQ (x.lpfSlope, rx.lpfSlope);
    EXPECT_EQ (x.lpfType, rx.lpfType);
    ASSERT_EQ (x.peqs.size(), 2u);
    for (size_t i = 0; i < 2; ++i)
    {
        EXPECT_EQ (x.peqs[i].hz, rx.peqs[i].hz);
        EXPECT_EQ (x.peqs[i].gainDb, rx.peqs[i].gainDb);
        EXPECT_EQ (x.peqs[i].q, rx.peqs[i].q);
    }

    // A repeated step id kept its first place and its last value.
    EXPECT_EQ (read.autoProgress.step, 2);
    ASSERT_EQ (read.autoProgress.states.size(), 2u);
    EXPECT_EQ (read.autoProgress.states[0].id, "prepare");
    EXPECT_EQ (read.autoProgress.states[0].state, 2);
    EXPECT_EQ (read.autoProgress.states[1].id, "levels");
    EXPECT_EQ (read.autoProgress.states[1].state, 1);

    const auto& d = read.distortion;
    EXPECT_TRUE (d.valid);
    EXPECT_EQ (d.channelName, record.distortion.channelName);
    EXPECT_EQ (d.freqs, record.distortion.freqs);
    EXPECT_EQ (d.thdPct, plainArray (record.distortion.thdPct));
    EXPECT_EQ (d.rubBuzzPct, record.distortion.rubBuzzPct);
    EXPECT_EQ (d.worstThdPct, record.distortion.worstThdPct);
    EXPECT_EQ (d.worstThdHz, record.distortion.worstThdHz);
    EXPECT_EQ (d.worstRubPct, record.distortion.worstRubPct);
    EXPECT_EQ (d.worstRubHz, record.distortion.worstRubHz);
    EXPECT_EQ (d.noiseFloorPct, record.distortion.noiseFloorPct);

    const auto& a = read.acoustics;
    EXPECT_TRUE (a.valid);
    EXPECT_EQ (a.edtMs, record.acoustics.edtMs);
    EXPECT_EQ (a.t20Ms, record.acoustics.t20Ms);
    EXPECT_EQ (a.t30Ms, record.acoustics.t30Ms);
    EXPECT_EQ (a.c50Db, record.acoustics.c50Db);
    EXPECT_EQ (a.c80Db, record.acoustics.c80Db);
    EXPECT_EQ (a.d50Pct, record.acoustics.d50Pct);
    EXPECT_EQ (a.tsMs, record.acoustics.tsMs);
    EXPECT_EQ (a.sti, record.acoustics.sti);
    EXPECT_EQ (a.bandCentres, record.acoustics.bandCentres);
    EXPECT_EQ (a.bandT20Ms, record.acoustics.bandT20Ms);

    // Writing what was read gives the same file, apart from its time and the
    // non-finite plain numbers, which were written as null and read as 0.
    ASSERT_TRUE (writeSessionFile (read, second, error));
    const auto expected = std::regex_replace (withoutCreatedAt (first), std::regex ("null"), "0.0");
    EXPECT_EQ (expected, withoutCreatedAt (second));
}

TEST (SessionFile, ReadsAHandMadeFormatOneFile)
{
    Session::Data read;
    juce::String error;
    ASSERT_TRUE (readSessionFile (read, dataFile ("format1.vyr"), error)) << error;
    EXPECT_EQ (read.format, 1);
    EXPECT_EQ (read.title, utf8 ("옛 세션"));
    ASSERT_EQ (read.channels.size(), 1u);
    EXPECT_EQ (read.channels[0].name, utf8 ("우 미드"));
    EXPECT_EQ (read.channels[0].colour, 0xffffffffu);
    EXPECT_EQ (read.channels[0].sampleRate, 48000.0);
    EXPECT_EQ (read.channels[0].delayMs, 2.5f);
    EXPECT_FALSE (read.channels[0].correction.known);   // written before the latency was kept
    EXPECT_FALSE (read.channels[0].levelDb.has_value());   // and before the level was
    EXPECT_EQ (read.channels[0].ir, std::vector<float> { 0.5f });
    EXPECT_TRUE (read.channels[0].polarityCertain);
    ASSERT_EQ (read.corrections.liveEq.size(), 1u);
    EXPECT_EQ (read.corrections.liveEq[0].gains, (std::vector<float> { 1.0f, 2.0f }));
    EXPECT_EQ (read.autoProgress.step, -1);
    EXPECT_FALSE (read.distortion.valid);
    EXPECT_FALSE (read.acoustics.valid);
    EXPECT_TRUE (read.baseline.empty());
}

TEST (SessionFile, EdgeCasesOfWritingAndReading)
{
    // Writing: optional sections, empty collections.
    {
        Session::Data empty;
        empty.autoProgress.step = 0;   // an AUTO run without states
        ScratchDir dir;
        juce::String error;
        ASSERT_TRUE (writeSessionFile (empty, dir.file ("e.vyr"), error));
        const auto text = textOf (dir.file ("e.vyr"));
        EXPECT_NE (text.find ("\"baseline\": [],\r\n"), std::string::npos);
        EXPECT_NE (text.find ("\"channels\": []\r\n"), std::string::npos);
        EXPECT_NE (text.find ("\"states\": {\r\n    }\r\n"), std::string::npos);
        EXPECT_NE (text.find ("\"liveEq\": [],\r\n"), std::string::npos);
        EXPECT_EQ (text.find ("\"distortion\""), std::string::npos);
        EXPECT_EQ (text.find ("\"acoustics\""), std::string::npos);

        empty.autoProgress.step = -1;
        ASSERT_TRUE (writeSessionFile (empty, dir.file ("e.vyr"), error));
        EXPECT_EQ (textOf (dir.file ("e.vyr")).find ("\"auto\""), std::string::npos);
    }

    // Reading: one small file per case.
    struct Case
    {
        const char* what;
        std::string json;
        std::function<void (const Session::Data&)> check;
    };
    const auto ch = [] (const std::string& members) { return "{\"format\":2,\"channels\":[{" + members + "}]}"; };

    const std::vector<Case> cases {
        { "no optional sections", "{\"format\":2}", [] (const Session::Data& d) {
              EXPECT_EQ (d.autoProgress.step, -1);
              EXPECT_TRUE (d.autoProgress.states.empty());
              EXPECT_FALSE (d.distortion.valid);
              EXPECT_FALSE (d.acoustics.valid);
              EXPECT_TRUE (d.channels.empty());
          } },
        { "format 2.7", "{\"format\":2.7}", [] (const Session::Data& d) { EXPECT_EQ (d.format, 2); } },
        { "format as text", "{\"format\":\"2\"}", [] (const Session::Data& d) { EXPECT_EQ (d.format, 2); } },
        { "colour 0", ch ("\"colour\":\"0\""), [] (const Session::Data& d) { EXPECT_EQ (d.channels[0].colour, 0u); } },
        { "colour missing", ch ("\"id\":\"a\""), [] (const Session::Data& d) { EXPECT_EQ (d.channels[0].colour, 0xffffffffu); } },
        { "colour with #", ch ("\"colour\":\"#FF8800\""), [] (const Session::Data& d) { EXPECT_EQ (d.channels[0].colour, 0xff8800u); } },
        { "colour, last eight digits", ch ("\"colour\":\"12ff00ff00\""), [] (const Session::Data& d) { EXPECT_EQ (d.channels[0].colour, 0xff00ff00u); } },
        { "ir with a line break", ch ("\"name\":\"n\",\"ir\":\"AACA\\nPw=\""), [] (const Session::Data& d) {
              EXPECT_TRUE (d.channels[0].ir.empty());
              EXPECT_EQ (d.channels[0].name, "n");
          } },
        { "ir of odd length", ch ("\"ir\":\"AACAPw=\""), [] (const Session::Data& d) { EXPECT_TRUE (d.channels[0].ir.empty()); } },
        { "ir of five bytes", ch ("\"ir\":\"AACAPwE=\""), [] (const Session::Data& d) {
              EXPECT_EQ (d.channels[0].ir, std::vector<float> { 1.0f });
          } },
        { "ir with = first", ch ("\"ir\":\"=AAA\""), [] (const Session::Data& d) { EXPECT_TRUE (d.channels[0].ir.empty()); } },
        { "ir with a padded group in the middle", ch ("\"ir\":\"AA==AACAPw==\""), [] (const Session::Data& d) {
              // 1 + 4 bytes: the first value is the bytes 00 00 00 80.
              ASSERT_EQ (d.channels[0].ir.size(), 1u);
              EXPECT_EQ (bitsOf (d.channels[0].ir[0]), 0x80000000u);
          } },
        { "sample rate 0", ch ("\"sampleRate\":0"), [] (const Session::Data& d) { EXPECT_EQ (d.channels[0].sampleRate, 48000.0); } },
        { "sample rate 999", ch ("\"sampleRate\":999"), [] (const Session::Data& d) { EXPECT_EQ (d.channels[0].sampleRate, 48000.0); } },
        { "sample rate 1e7", ch ("\"sampleRate\":1e7"), [] (const Session::Data& d) { EXPECT_EQ (d.channels[0].sampleRate, 48000.0); } },
        { "sample rate as text", ch ("\"sampleRate\":\"44100\""), [] (const Session::Data& d) { EXPECT_EQ (d.channels[0].sampleRate, 48000.0); } },
        { "sample rate null", ch ("\"sampleRate\":null"), [] (const Session::Data& d) { EXPECT_EQ (d.channels[0].sampleRate, 48000.0); } },
        { "sample rate 1000", ch ("\"sampleRate\":1000"), [] (const Session::Data& d) { EXPECT_EQ (d.channels[0].sampleRate, 1000.0); } },
        { "level as number", ch ("\"levelDb\":-12"), [] (const Session::Data& d) { EXPECT_EQ (d.channels[0].levelDb, -12.0f); } },
        { "level null, text or too large: unknown", "{\"format\":2,\"channels\":[{\"levelDb\":null},{\"levelDb\":\"-3\"},{\"levelDb\":1e39}]}",
          [] (const Session::Data& d) {
              ASSERT_EQ (d.channels.size(), 3u);
              for (const auto& m : d.channels)
                  EXPECT_FALSE (m.levelDb.has_value());
          } },
        { "channel element not an object", "{\"format\":2,\"channels\":[5]}", [] (const Session::Data& d) {
              ASSERT_EQ (d.channels.size(), 1u);
              EXPECT_EQ (d.channels[0].colour, 0xffffffffu);
          } },
        { "integers saturate", "{\"format\":2,\"auto\":{\"step\":1e20,\"states\":{\"a\":-1e20,\"b\":99999999999,\"c\":3.9}},"
                               "\"corrections\":{\"recommend\":[{\"round\":-99999999999}]}}",
          [] (const Session::Data& d) {
              EXPECT_EQ (d.autoProgress.step, INT_MAX);
              ASSERT_EQ (d.autoProgress.states.size(), 3u);
              EXPECT_EQ (d.autoProgress.states[0].state, INT_MIN);
              EXPECT_EQ (d.autoProgress.states[1].state, INT_MAX);
              EXPECT_EQ (d.autoProgress.states[2].state, 3);
              EXPECT_EQ (d.corrections.recommend[0].round, INT_MIN);
          } },
        { "crossover without channel dropped", "{\"format\":2,\"corrections\":{\"crossover\":[{\"hpfHz\":80},7,"
                                               "{\"channel\":\"sub\",\"peqs\":[{\"hz\":250},3]}],\"liveEq\":[1,{}]}}",
          [] (const Session::Data& d) {
              ASSERT_EQ (d.corrections.crossover.size(), 1u);
              const auto& x = d.corrections.crossover[0];
              EXPECT_EQ (x.channel, "sub");
              EXPECT_EQ (x.hpfSlope, 24);
              EXPECT_EQ (x.lpfSlope, 24);
              ASSERT_EQ (x.peqs.size(), 1u);   // a band of its frequency alone; the 3 is no band
              EXPECT_EQ (x.peqs[0].hz, 250.0f);
              EXPECT_EQ (x.peqs[0].gainDb, 0.0f);
              EXPECT_EQ (x.peqs[0].q, 1.0f);
              EXPECT_EQ (d.corrections.liveEq.size(), 2u);   // kept whatever their channel
          } },
        { "sections of the wrong type", "{\"format\":2,\"reference\":[],\"corrections\":5,\"auto\":\"x\",\"distortion\":[],"
                                        "\"acoustics\":null,\"channels\":{}}",
          [] (const Session::Data& d) {
              EXPECT_EQ (d.autoProgress.step, -1);
              EXPECT_FALSE (d.distortion.valid);
              EXPECT_FALSE (d.acoustics.valid);
              EXPECT_TRUE (d.channels.empty());
          } },
        { "acoustics present", "{\"format\":2,\"acoustics\":{}}", [] (const Session::Data& d) {
              EXPECT_TRUE (d.acoustics.valid);
              EXPECT_EQ (d.acoustics.sti, 0.0f);
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Session::Data d;
        juce::String error;
        ASSERT_TRUE (readText (c.json, d, error)) << error;
        c.check (d);
    }
}

// A member is read only when it has the type the format gives it: anything
// else reads as missing (its default) and is counted for the load's message.
// null stands for a number that was not finite (the writer writes it so).
TEST (SessionFile, MembersOfAnotherTypeReadAsTheirDefaultsAndAreCounted)
{
    struct Case
    {
        const char* what;
        std::string json;
        int dropped;
        std::function<void (const Session::Data&)> check;
    };
    const auto ch = [] (const std::string& members) { return "{\"format\":2,\"channels\":[{\"id\":\"a\"," + members + "}]}"; };

    const std::vector<Case> cases {
        { "switched-off marks that are no truth value", "{\"format\":2,\"channels\":[{\"switchedOff\":[]},{\"switchedOff\":{}},"
                                                         "{\"switchedOff\":\"yes\"},{\"switchedOff\":0.5},{\"switchedOff\":true}]}",
          4, [] (const Session::Data& d) {
              ASSERT_EQ (d.channels.size(), 5u);
              for (size_t i = 0; i < 4; ++i)
                  EXPECT_FALSE (d.channels[i].switchedOff) << i;
              EXPECT_TRUE (d.channels[4].switchedOff);
          } },
        { "numbers written as text", ch ("\"delayMs\":\"2.5\",\"snrDb\":\"40\",\"sampleRate\":\"44100\",\"levelDb\":\"-3\""),
          4, [] (const Session::Data& d) {
              EXPECT_EQ (d.channels[0].delayMs, 0.0f);
              EXPECT_EQ (d.channels[0].snrDb, 0.0f);
              EXPECT_EQ (d.channels[0].sampleRate, 48000.0);
              EXPECT_FALSE (d.channels[0].levelDb.has_value());
          } },
        { "texts, truth values and lists of other types", ch ("\"name\":12,\"colour\":255,\"polarityPositive\":0,\"ir\":[1]"),
          4, [] (const Session::Data& d) {
              EXPECT_EQ (d.channels[0].name, "");
              EXPECT_EQ (d.channels[0].colour, 0xffffffffu);
              EXPECT_TRUE (d.channels[0].polarityPositive);
              EXPECT_TRUE (d.channels[0].ir.empty());
          } },
        { "job texts and reference levels", "{\"format\":2,\"title\":12,\"notes\":[\"x\"],\"reference\":{\"targetSPL\":\"85.5\","
                                            "\"micCalibrated\":1,\"outputRefDBFS\":true,\"inputTargetDBFS\":[1],\"micCalOffset\":null}}",
          6, [] (const Session::Data& d) {
              EXPECT_EQ (d.title, "");
              EXPECT_EQ (d.notes, "");
              EXPECT_EQ (d.targetSPL, 0.0f);
              EXPECT_FALSE (d.micCalibrated);
              EXPECT_EQ (d.outputRefDBFS, 0.0f);
              EXPECT_EQ (d.inputTargetDBFS, 0.0f);
          } },
        { "elements of number lists", "{\"format\":2,\"distortion\":{\"freqs\":[null,\"20\",true,1e300,50]}}",
          2, [] (const Session::Data& d) {
              EXPECT_EQ (d.distortion.freqs, (std::vector<float> { 0.0f, 0.0f, 0.0f, std::numeric_limits<float>::infinity(), 50.0f }));
          } },
        { "corrections and AUTO states", "{\"format\":2,\"corrections\":{\"liveEqOn\":\"true\",\"liveEq\":[7,{\"channel\":1,\"gains\":\"3\"}],"
                                         "\"crossover\":[{\"channel\":\"sub\",\"hpfSlope\":\"12\",\"peqs\":[{\"hz\":100,\"q\":\"2\"}]}]},"
                                         "\"auto\":{\"step\":\"4\",\"states\":{\"a\":\"1\",\"b\":2,\"c\":true}}}",
          9, [] (const Session::Data& d) {
              EXPECT_FALSE (d.corrections.liveEqOn);
              ASSERT_EQ (d.corrections.liveEq.size(), 2u);
              EXPECT_EQ (d.corrections.liveEq[1].channel, "");
              EXPECT_TRUE (d.corrections.liveEq[1].gains.empty());
              ASSERT_EQ (d.corrections.crossover.size(), 1u);
              EXPECT_EQ (d.corrections.crossover[0].hpfSlope, 24);
              EXPECT_EQ (d.corrections.crossover[0].peqs[0].q, 1.0f);
              EXPECT_EQ (d.autoProgress.step, 0);   // the states read are kept: the run resumes at the start
              ASSERT_EQ (d.autoProgress.states.size(), 1u);
              EXPECT_EQ (d.autoProgress.states[0].id, "b");
          } },
        // Only the member that is wrong is dropped: the AUTO states stay (the
        // run resumes at the first step), a crossover entry keeps its filters
        // and bands without a channel.
        { "an AUTO step of another type", "{\"format\":2,\"auto\":{\"step\":[],\"states\":{\"prep\":0,\"device\":2}}}",
          1, [] (const Session::Data& d) {
              EXPECT_EQ (d.autoProgress.step, 0);
              ASSERT_EQ (d.autoProgress.states.size(), 2u);
              EXPECT_EQ (d.autoProgress.states[1].id, "device");
              EXPECT_EQ (d.autoProgress.states[1].state, 2);
          } },
        { "an AUTO step of another type and no states", "{\"format\":2,\"auto\":{\"step\":[]}}",
          1, [] (const Session::Data& d) { EXPECT_EQ (d.autoProgress.step, -1); } },
        { "a crossover channel of another type", "{\"format\":2,\"corrections\":{\"crossover\":[{\"channel\":5,\"hpfHz\":80,"
                                                 "\"hpfSlope\":12,\"peqs\":[{\"hz\":100,\"gainDb\":-3,\"q\":2}]},{\"channel\":\"\",\"hpfHz\":90}]}}",
          1, [] (const Session::Data& d) {
              ASSERT_EQ (d.corrections.crossover.size(), 2u);
              const auto& entry = d.corrections.crossover[0];
              EXPECT_EQ (entry.channel, "");
              EXPECT_EQ (entry.hpfHz, 80.0f);
              EXPECT_EQ (entry.hpfSlope, 12);
              ASSERT_EQ (entry.peqs.size(), 1u);
              EXPECT_EQ (entry.peqs[0].gainDb, -3.0f);
              EXPECT_EQ (d.corrections.crossover[1].hpfHz, 90.0f);
          } },
        // A band that is no object is left out, not made up from defaults.
        { "bands that are no objects", "{\"format\":2,\"corrections\":{\"crossover\":[{\"channel\":\"sub\",\"peqs\":"
                                       "[3,{\"hz\":100,\"gainDb\":-3,\"q\":2},\"x\",null,[],true]}]}}",
          5, [] (const Session::Data& d) {
              ASSERT_EQ (d.corrections.crossover.size(), 1u);
              const auto& peqs = d.corrections.crossover[0].peqs;
              ASSERT_EQ (peqs.size(), 1u);
              EXPECT_EQ (peqs[0].hz, 100.0f);
              EXPECT_EQ (peqs[0].gainDb, -3.0f);
              EXPECT_EQ (peqs[0].q, 2.0f);
          } },
        // A band without a frequency is no band either: it is not made up
        // at 1000 Hz from its gain alone, but counted once and left out.
        { "bands without a frequency", "{\"format\":2,\"corrections\":{\"crossover\":[{\"channel\":\"sub\",\"peqs\":"
                                       "[{\"gainDb\":6},{\"hz\":\"100\",\"gainDb\":6},{\"hz\":null,\"q\":2},{\"hz\":1e39},{},"
                                       "{\"hz\":250,\"gainDb\":-2},{\"hz\":[],\"gainDb\":\"x\"}]}]}}",
          6, [] (const Session::Data& d) {
              ASSERT_EQ (d.corrections.crossover.size(), 1u);
              const auto& peqs = d.corrections.crossover[0].peqs;
              ASSERT_EQ (peqs.size(), 1u);
              EXPECT_EQ (peqs[0].hz, 250.0f);
              EXPECT_EQ (peqs[0].gainDb, -2.0f);
              EXPECT_EQ (peqs[0].q, 1.0f);
          } },
        // The time-alignment outputs: an output the page does not offer, or
        // an entry without a channel, fixes nothing and is counted.
        { "time-alignment outputs of other types or out of range",
          "{\"format\":2,\"sweepOutputs\":{\"choice\":\"2\",\"assigned\":[3,{\"channel\":\"a\"},{\"channel\":\"b\",\"output\":8},"
          "{\"channel\":\"\",\"output\":1},{\"channel\":\"c\",\"output\":\"1\"},{\"channel\":5,\"output\":1},"
          "{\"channel\":\"d\",\"output\":2.5},{\"channel\":\"e\",\"output\":-1}]}}",
          8, [] (const Session::Data& d) {
              EXPECT_TRUE (d.sweepOutputs.kept);
              EXPECT_EQ (d.sweepOutputs.choice, -1);
              ASSERT_EQ (d.sweepOutputs.assignments.size(), 1u);
              EXPECT_EQ (d.sweepOutputs.assignments[0].channel, "d");
              EXPECT_EQ (d.sweepOutputs.assignments[0].output, 2);
          } },
        { "a time-alignment output choice beyond the eight outputs", "{\"format\":2,\"sweepOutputs\":{\"choice\":8}}",
          1, [] (const Session::Data& d) {
              EXPECT_TRUE (d.sweepOutputs.kept);
              EXPECT_EQ (d.sweepOutputs.choice, -1);
          } },
        { "time-alignment outputs that are no object", "{\"format\":2,\"sweepOutputs\":[7]}",
          1, [] (const Session::Data& d) { EXPECT_FALSE (d.sweepOutputs.kept); } },
        { "sections and lists of the wrong type", "{\"format\":2,\"reference\":[],\"corrections\":5,\"auto\":\"x\",\"distortion\":[],"
                                                  "\"acoustics\":null,\"channels\":{},\"baseline\":[3]}",
          7, [] (const Session::Data& d) {
              EXPECT_FALSE (d.distortion.valid);
              EXPECT_FALSE (d.acoustics.valid);
              EXPECT_TRUE (d.channels.empty());
              EXPECT_EQ (d.baseline.size(), 1u);
          } },
        { "every type as the format gives it", ch ("\"name\":\"n\",\"delayMs\":2.5,\"latencyMs\":null,\"levelDb\":null,\"switchedOff\":false"),
          0, [] (const Session::Data& d) {
              EXPECT_EQ (d.channels[0].delayMs, 2.5f);
              EXPECT_FALSE (d.channels[0].correction.known);
              EXPECT_FALSE (d.channels[0].levelDb.has_value());
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Session::Data d;
        juce::String error;
        SessionReadNotes notes;
        ASSERT_TRUE (readText (c.json, d, error, &notes)) << error;
        EXPECT_EQ (notes.wrongType, c.dropped);
        c.check (d);
    }
}

// The time-alignment page's output choice and the outputs fixed on its
// cards are kept; a file without them (of an earlier version) reads as not
// saying, and a record that does not say writes nothing of them.
TEST (SessionFile, TimeAlignmentOutputsAreKeptAndAFileWithoutThemLoadsAsBefore)
{
    ScratchDir dir;
    juce::String error;

    Session::Data record;
    record.title = "t";
    record.sweepOutputs.kept = true;
    record.sweepOutputs.choice = 1;
    record.sweepOutputs.assignments = { { "fl_wf", 4 }, { "sub_l", 0 }, { "fr_tw", 7 } };
    ASSERT_TRUE (writeSessionFile (record, dir.file ("a.vyr"), error)) << error;
    const auto text = textOf (dir.file ("a.vyr"));
    EXPECT_NE (text.find ("\"sweepOutputs\": {\r\n    \"choice\": 1,\r\n    \"assigned\": [\r\n      {\r\n"
                          "        \"channel\": \"fl_wf\",\r\n        \"output\": 4\r\n      },"),
               std::string::npos);

    Session::Data read;
    SessionReadNotes notes;
    ASSERT_TRUE (readSessionFile (read, dir.file ("a.vyr"), error, &notes)) << error;
    EXPECT_EQ (notes.wrongType, 0);
    EXPECT_TRUE (read.sweepOutputs.kept);
    EXPECT_EQ (read.sweepOutputs.choice, 1);
    ASSERT_EQ (read.sweepOutputs.assignments.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ (read.sweepOutputs.assignments[i].channel, record.sweepOutputs.assignments[i].channel);
        EXPECT_EQ (read.sweepOutputs.assignments[i].output, record.sweepOutputs.assignments[i].output);
    }
    ASSERT_TRUE (writeSessionFile (read, dir.file ("b.vyr"), error)) << error;
    EXPECT_EQ (withoutCreatedAt (dir.file ("b.vyr")), withoutCreatedAt (dir.file ("a.vyr")));

    // Kept with nothing fixed and all outputs: said so, not left out.
    Session::Data plain;
    plain.sweepOutputs.kept = true;
    ASSERT_TRUE (writeSessionFile (plain, dir.file ("c.vyr"), error)) << error;
    EXPECT_NE (textOf (dir.file ("c.vyr")).find ("\"sweepOutputs\": {\r\n    \"choice\": -1,\r\n    \"assigned\": []\r\n  }"),
               std::string::npos);
    ASSERT_TRUE (readSessionFile (read, dir.file ("c.vyr"), error)) << error;
    EXPECT_TRUE (read.sweepOutputs.kept);
    EXPECT_EQ (read.sweepOutputs.choice, -1);
    EXPECT_TRUE (read.sweepOutputs.assignments.empty());

    // Files without them, of this format and of format 1, read as before:
    // nothing said, nothing counted.
    for (const char* name : { "full-session.vyr", "format1.vyr" })
    {
        SCOPED_TRACE (name);
        Session::Data old;
        ASSERT_TRUE (readSessionFile (old, dataFile (name), error, &notes)) << error;
        EXPECT_EQ (notes.wrongType, 0);
        EXPECT_FALSE (old.sweepOutputs.kept);
        EXPECT_EQ (old.sweepOutputs.choice, -1);
        EXPECT_TRUE (old.sweepOutputs.assignments.empty());
    }
}

// As many fixed outputs as a session holds channels: more are refused by the
// reader, and so the writer writes no such file.
TEST (SessionLimits, FixedOutputsAreCountedLikeChannels)
{
    const auto fileWith = [] (int n)
    {
        std::string list;
        for (int i = 0; i < n; ++i)
            list += std::string (i > 0 ? "," : "") + "{\"channel\":\"c" + std::to_string (i) + "\",\"output\":1}";
        return "{\"format\":2,\"sweepOutputs\":{\"choice\":0,\"assigned\":[" + list + "]}}";
    };
    Session::Data d;
    juce::String error;
    ASSERT_TRUE (readText (fileWith (SessionLimits::maxChannels), d, error)) << error;
    EXPECT_EQ ((int) d.sweepOutputs.assignments.size(), SessionLimits::maxChannels);
    EXPECT_FALSE (readText (fileWith (SessionLimits::maxChannels + 1), d, error));
    EXPECT_EQ (error, juce::String::fromUTF8 ("측정 파일 형식이 아닙니다."));
    EXPECT_EQ ((int) d.sweepOutputs.assignments.size(), SessionLimits::maxChannels);   // untouched

    ScratchDir dir;
    ASSERT_TRUE (writeSessionFile (d, dir.file ("w.vyr"), error)) << error;
    d.sweepOutputs.assignments.push_back ({ "one more", 3 });
    EXPECT_FALSE (writeSessionFile (d, dir.file ("w.vyr"), error));
    Session::Data back;
    ASSERT_TRUE (readSessionFile (back, dir.file ("w.vyr"), error)) << error;   // the old file stays
    EXPECT_EQ ((int) back.sweepOutputs.assignments.size(), SessionLimits::maxChannels);
}

// A character beyond U+FFFF written as a pair of \u escapes (as Python's
// json.dumps writes an emoji) is that one character; a lone surrogate is
// U+FFFD. What was read is saved as well-formed UTF-8 and reads back the same:
// saving over the file keeps its measurements.
TEST (SessionFile, SurrogateEscapesReadAsCharactersAndSaveAsUtf8)
{
    ScratchDir dir;
    const auto f = dir.file ("escaped.vyr");
    writeText (f, R"({"format":2,"notes":"smile \ud83d\ude00 end","title":"\ud800","vehicle":"\udc00\ud83d",
                      "channels":[{"id":"a","name":"\ud83c\udfb5 L","delayMs":1.5}],"auto":{"step":0,"states":{"x\ud800":1}}})");

    const auto smile = juce::String::fromUTF8 ("smile \xf0\x9f\x98\x80 end");
    const auto replacement = juce::String::fromUTF8 ("\xef\xbf\xbd");
    for (int pass = 0; pass < 2; ++pass)
    {
        SCOPED_TRACE (pass == 0 ? "as written by another program" : "saved over and read again");
        Session::Data d;
        juce::String error;
        ASSERT_TRUE (readSessionFile (d, f, error)) << error;
        EXPECT_EQ (d.notes, smile);
        EXPECT_EQ (d.title, replacement);
        EXPECT_EQ (d.vehicle, replacement + replacement);
        ASSERT_EQ (d.channels.size(), 1u);
        EXPECT_EQ (d.channels[0].name, juce::String::fromUTF8 ("\xf0\x9f\x8e\xb5 L"));
        EXPECT_EQ (d.channels[0].delayMs, 1.5f);
        ASSERT_EQ (d.autoProgress.states.size(), 1u);
        EXPECT_EQ (d.autoProgress.states[0].id, "x" + replacement);

        ASSERT_TRUE (writeSessionFile (d, f, error)) << error;
        const auto bytes = bytesOf (f);
        EXPECT_TRUE (TextInput::isValidUtf8 (bytes.getData(), bytes.getSize()));
    }
}

// A NUL character in a text, as JSON writers write one (\u0000), no longer
// makes the whole session unreadable: it reads as U+FFFD, the read counts it
// for the load's message, and the rest (the measurements) loads. Saved again,
// the file holds no NUL.
TEST (SessionFile, ANulInATextReadsAsAReplacementCharacterAndIsCounted)
{
    ScratchDir dir;
    const auto f = dir.file ("nul.vyr");
    writeText (f, R"({"format":2,"notes":"memo\u0000end","title":"\u0000",
                      "channels":[{"id":"a","name":"L\u0000","delayMs":1.5}]})");

    const auto replacement = juce::String::fromUTF8 ("\xef\xbf\xbd");
    Session::Data d;
    juce::String error;
    SessionReadNotes notes;
    ASSERT_TRUE (readSessionFile (d, f, error, &notes)) << error;
    EXPECT_EQ (notes.nulCharacters, 3);
    EXPECT_EQ (d.notes, "memo" + replacement + "end");
    EXPECT_EQ (d.title, replacement);
    ASSERT_EQ (d.channels.size(), 1u);
    EXPECT_EQ (d.channels[0].name, "L" + replacement);
    EXPECT_EQ (d.channels[0].delayMs, 1.5f);

    ASSERT_TRUE (writeSessionFile (d, f, error)) << error;
    ASSERT_TRUE (readSessionFile (d, f, error, &notes)) << error;
    EXPECT_EQ (notes.nulCharacters, 0);
    EXPECT_EQ (d.notes, "memo" + replacement + "end");
}

// Every text the writer writes reads back as it was written, whatever it
// spells: a text that looks like a number with an exponent too long for any
// reader of numbers, or like no number at all, in every text of a session.
TEST (SessionFile, EveryTextItWritesReadsBack)
{
    ScratchDir dir;
    const auto f = dir.file ("texts.vyr");
    for (const auto* raw : { "1e12345678901", "-5E+0005555555555", " -.5e99999999999x", "1e\u0031", "NaN", "-Infinity",
                             "0x1p3", "1e-400", "00012", "2.5" })
    {
        const juce::String text (raw);
        SCOPED_TRACE (raw);
        auto d = fullRecord();
        d.title = d.vehicle = d.engineer = d.notes = d.micCalFile = text;
        d.channels[0].name = d.channels[0].id = text;
        d.corrections.liveEq[0].channel = d.corrections.recommend[0].key = d.corrections.crossover[0].channel = text;
        d.autoProgress.states[1].id = text;
        d.distortion.channelName = text;

        juce::String error;
        ASSERT_TRUE (writeSessionFile (d, f, error)) << error;
        Session::Data back;
        ASSERT_TRUE (readSessionFile (back, f, error)) << error;
        for (const auto* read : { &back.title, &back.vehicle, &back.engineer, &back.notes, &back.micCalFile,
                                  &back.channels[0].name, &back.channels[0].id, &back.corrections.liveEq[0].channel,
                                  &back.corrections.recommend[0].key, &back.corrections.crossover[0].channel,
                                  &back.autoProgress.states[1].id, &back.distortion.channelName })
            EXPECT_EQ (*read, text);
    }
}

// A session file that is a named pipe (or anything but a regular file) is
// refused at once with the reader's message: its read would wait for a writer
// that never comes, and the load with it.
TEST (SessionFile, ANamedPipeIsRefusedWithoutWaiting)
{
    ScratchDir dir;
    NamedPipe pipe (dir.file ("pipe.vyr"));
    ASSERT_TRUE (pipe.made);

    auto record = fullRecord();
    juce::String error;
    bool read = true;
    EXPECT_TRUE (pipe.endsWithin (5000, [&] { read = readSessionFile (record, pipe.file, error); }));
    EXPECT_FALSE (read);
    EXPECT_EQ (error, utf8 ("파일을 찾을 수 없습니다."));
    EXPECT_EQ (record.title, fullRecord().title);
}

// The memo's limit counts the user's characters: a line break that the memo
// editor puts after a full run of one kind (before one more of it) is free.
TEST (SessionLimits, TheMemoLimitCountsTheUsersCharacters)
{
    const int run = SessionLimits::maxMemoRun;
    const auto x = [] (int n) { return juce::String::repeatedString ("x", n); };
    const auto blanks = [] (int n) { return juce::String::repeatedString (" ", n); };
    struct Case { const char* what; juce::String memo; int length; };
    const Case cases[] = {
        { "a full run broken before more of it", x (run) + "\n" + x (1), run + 1 },
        { "blanks broken alike", blanks (run) + "\n" + blanks (2), run + 2 },
        { "a break after a full run before another kind", x (run) + "\n" + blanks (1), run + 2 },
        { "a break after a shorter run", x (run - 1) + "\n" + x (1), run + 1 },
        { "a break ending the memo", x (run) + "\n", run + 1 },
        { "CR LF is the user's", x (run) + "\r\n" + x (1), run + 3 },
        { "a run of three full runs", x (run) + "\n" + x (run) + "\n" + x (run), 3 * run },
    };
    for (const auto& c : cases)
        EXPECT_EQ (SessionLimits::notesLength (c.memo), c.length) << c.what;

    // Cut where the user's characters reach the limit: the breaks come free.
    const int limit = SessionLimits::maxNotesCharacters;
    const auto broken = x (run) + "\n" + x (run) + "\n" + x (run) + "\n" + x (limit - 3 * run);
    EXPECT_EQ (SessionLimits::notesWithinLimit (broken), broken);
    EXPECT_EQ (SessionLimits::notesWithinLimit (broken + "yz"), broken);
    EXPECT_EQ (SessionLimits::notesWithinLimit (x (limit + 5)), x (limit));
}

TEST (SessionFile, RefusesHostileFilesWithoutTouchingTheRecord)
{
    const auto notFound = utf8 ("파일을 찾을 수 없습니다.");
    const auto notSession = utf8 ("측정 파일 형식이 아닙니다.");
    const auto wrongFormat = [] (const char* n) { return utf8 ("이 버전에서 열 수 없는 측정 파일입니다 (형식 ") + n + ")."; };

    ScratchDir dir;
    const auto nested = [] (int depth, const std::string& open, const std::string& close) {
        std::string s;
        for (int i = 0; i < depth; ++i) s += open;
        for (int i = 0; i < depth; ++i) s += close;
        return s;
    };

    struct Case
    {
        const char* what;
        std::function<juce::File()> make;
        juce::String error;
    };
    const std::vector<Case> cases {
        { "100000 nested brackets", [&] { auto f = dir.file ("deep.vyr"); writeText (f, "{\"format\":2,\"a\":" + nested (100000, "[", "]") + "}"); return f; }, notSession },
        { "33 levels", [&] { auto f = dir.file ("d33.vyr"); writeText (f, "{\"format\":2,\"a\":" + nested (32, "[", "]") + "}"); return f; }, notSession },
        { "brackets inside strings only", [&] { auto f = dir.file ("s.vyr"); writeText (f, "{\"format\":3,\"a\":\"" + nested (100, "[{", "}]") + "\"}"); return f; }, wrongFormat ("3") },
        { "over the size cap", [&] {
              auto f = dir.file ("huge.vyr");
              std::ofstream out (f.getFullPathName().toStdString(), std::ios::binary);
              out << "{\"format\":2}";
              out.seekp (256ll * 1024 * 1024);   // sparse: no real disk use
              out.put (' ');
              return f; }, notSession },
        { "empty file", [&] { auto f = dir.file ("empty.vyr"); writeText (f, ""); return f; }, notSession },
        { "JSON array", [&] { auto f = dir.file ("array.vyr"); writeText (f, "[{\"format\":2}]"); return f; }, notSession },
        { "not JSON", [&] { auto f = dir.file ("text.vyr"); writeText (f, "format: 2"); return f; }, notSession },
        { "format 3", [&] { auto f = dir.file ("f3.vyr"); writeText (f, "{\"format\":3}"); return f; }, wrongFormat ("3") },
        { "format missing", [&] { auto f = dir.file ("f0.vyr"); writeText (f, "{\"title\":\"x\"}"); return f; }, wrongFormat ("0") },
        { "a folder", [&] { auto f = dir.file ("folder.vyr"); f.createDirectory(); return f; }, notFound },
        { "missing file", [&] { return dir.file ("missing.vyr"); }, notFound },
        { "empty path", [&] { return juce::File(); }, notFound },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto record = fullRecord();
        juce::String error;
        EXPECT_FALSE (readSessionFile (record, c.make(), error));
        EXPECT_EQ (error, c.error);
        EXPECT_EQ (record.title, fullRecord().title);
        EXPECT_EQ (record.channels.size(), 2u);
        EXPECT_EQ (record.format, 0);
    }

    // Exactly 32 levels is still a session.
    const auto ok = dir.file ("d32.vyr");
    writeText (ok, "{\"format\":2,\"a\":" + nested (31, "[", "]") + "}");
    Session::Data d;
    juce::String error;
    EXPECT_TRUE (readSessionFile (d, ok, error)) << error;
}

namespace
{
/** What reading one file cost: run in a child process, whose peak resident
    memory is reset to its current size just before the read. The reader
    asks whether to stop between its steps (reading, checking) and every
    4,096 values it parses: `asked` counts them, `bytesRead` what the
    process read meanwhile. */
struct ReadCost
{
    bool measured = false;
    bool read = false;
    double peakGrowthMiB = 0.0;
    long asked = 0;
    long long bytesRead = 0;
};

/** A number from a "key: value" file of /proc/self, -1 when it has none. */
long long procValue (const char* file, const char* key)
{
    std::ifstream status (file);
    std::string line;
    while (std::getline (status, line))
        if (line.rfind (key, 0) == 0)
            return std::atoll (line.c_str() + std::strlen (key));
    return -1;
}

long statusKiB (const char* key) { return (long) procValue ("/proc/self/status", key); }
long long bytesReadSoFar() { return procValue ("/proc/self/io", "rchar:"); }

ReadCost readCost (const juce::File& file, bool capMemory)
{
    int fds[2];
    if (pipe (fds) != 0)
        return {};

    const pid_t pid = fork();
    if (pid == 0)
    {
        close (fds[0]);
        ReadCost cost;
        // A runaway reader fails instead of taking the machine's memory.
        if (capMemory)
        {
            rlimit space {};
            getrlimit (RLIMIT_AS, &space);
            space.rlim_cur = (rlim_t) statusKiB ("VmSize:") * 1024 + ((rlim_t) 3 << 30);
            setrlimit (RLIMIT_AS, &space);
        }

        // Free memory the process keeps would hide what the read takes.
        malloc_trim (0);
        std::ofstream ("/proc/self/clear_refs") << "5";
        const long before = statusKiB ("VmRSS:");
        const auto readBefore = bytesReadSoFar();
        {
            Session::Data d;
            juce::String error;
            cost.read = readSessionFile (d, file, error, nullptr, [&cost] { ++cost.asked; return false; });
        }
        cost.bytesRead = bytesReadSoFar() - readBefore;
        cost.peakGrowthMiB = (double) (statusKiB ("VmHWM:") - before) / 1024.0;
        cost.measured = before > 0 && readBefore >= 0;
        ssize_t written = write (fds[1], &cost, sizeof (cost));
        _exit (written == (ssize_t) sizeof (cost) ? 0 : 1);
    }

    close (fds[1]);
    ReadCost cost;
    if (pid < 0 || read (fds[0], &cost, sizeof (cost)) != (ssize_t) sizeof (cost))
        cost = {};
    close (fds[0]);
    int status = 0;
    if (pid > 0)
        waitpid (pid, &status, 0);
    return cost;
}

/** A file of `head`, then `item` joined by "," until the file is about
    `bytes` long, then `tail`. */
juce::File repeatedFile (const juce::File& f, const std::string& head, const std::string& item,
                         const std::string& tail, size_t bytes)
{
    std::string text = head;
    text.reserve (bytes + tail.size() + item.size() + 1);
    text += item;
    while (text.size() < bytes)
        (text += ',') += item;
    writeText (f, text + tail);
    return f;
}
} // namespace

// The largest session the program writes (every default channel measured with
// the longest sweep, twice: results and baseline) fits the size limit with
// room, and the limit is not far beyond it.
TEST (SessionLimits, LargestRealSessionFitsTheSizeLimit)
{
    ScratchDir dir;
    juce::String error;
    Session::Data empty;
    ASSERT_TRUE (writeSessionFile (empty, dir.file ("empty.vyr"), error));
    Session::Data one;
    one.channels = { longestSweepChannel ("fl_tw") };
    one.baseline = one.channels;
    ASSERT_TRUE (writeSessionFile (one, dir.file ("one.vyr"), error));

    const auto emptyBytes = dir.file ("empty.vyr").getSize();
    const auto perChannel = dir.file ("one.vyr").getSize() - emptyBytes;
    const auto largest = emptyBytes + 19 * perChannel;
    EXPECT_LE (largest * 5 / 4, SessionLimits::maxFileBytes);
    EXPECT_GE (largest * 2, SessionLimits::maxFileBytes);

    Session::Data back;
    EXPECT_TRUE (readSessionFile (back, dir.file ("one.vyr"), error)) << error;
    ASSERT_EQ (back.baseline.size(), 1u);
    EXPECT_EQ (back.baseline[0].magDb, one.channels[0].magDb);
}

// A session the reader would refuse is not written either (it could never be
// opened again): the save fails with its message and the old file stays.
TEST (SessionLimits, WriterRefusesWhatTheReaderWouldRefuse)
{
    ScratchDir dir;
    juce::String error;
    Session::Data small;
    small.channels = { channel ("fl_tw", "FL Tweeter", 0xff5eead4, 1.0f) };
    const auto f = dir.file ("job.vyr");
    ASSERT_TRUE (writeSessionFile (small, f, error));
    const auto before = f.loadFileAsString();

    Session::Data crowded;
    for (int i = 0; i <= SessionLimits::maxChannels; ++i)
        crowded.channels.push_back (channel ("ch", "Channel", 0xff5eead4, 1.0f));
    EXPECT_FALSE (writeSessionFile (crowded, f, error));
    EXPECT_TRUE (error.contains (juce::String::fromUTF8 ("너무 커서")));
    EXPECT_EQ (f.loadFileAsString(), before);

    crowded.channels.pop_back();
    EXPECT_TRUE (writeSessionFile (crowded, f, error)) << error;
    Session::Data back;
    EXPECT_TRUE (readSessionFile (back, f, error)) << error;
    EXPECT_EQ ((int) back.channels.size(), SessionLimits::maxChannels);
}

// What the reader counts against its limits, at each limit and one past it
// (the memo and every other text by their characters). A memo past its limit
// is cut rather than refused (earlier versions had none); a job text past its
// limit is named in the refusal.
TEST (SessionLimits, CountsChannelsSamplesMembersAndValues)
{
    const auto join = [] (int n, const std::string& item) {
        std::string s;
        for (int i = 0; i < n; ++i)
            s += (i > 0 ? "," : "") + item;
        return s;
    };
    const auto members = [] (int n) {
        std::string s;
        for (int i = 0; i < n; ++i)
            s += ",\"k" + std::to_string (i) + "\":0";
        return s;
    };
    const auto samples = [] (long long n) {
        std::vector<float> values ((size_t) n, 0.5f);
        return floatsToBase64 (values).toStdString();
    };
    const int channels = SessionLimits::maxChannels;
    const long long longest = SessionLimits::maxSamplesPerList;
    // The record pays for its own members ("format" and 2); "x" and its
    // array are counted.
    const int otherValues = SessionLimits::recordValues + 2;
    const auto bands = [&] (int n) {
        return "{\"format\":2,\"corrections\":{\"crossover\":[{\"channel\":\"fl_tw\",\"peqs\":[" + join (n, "0") + "]}]}}";
    };
    // A band spelt "0" is written back as an object of three members (7
    // values), the crossover entry as one of eight (17).
    const int bandsThatFit = (SessionLimits::maxValues - SessionLimits::recordValues - 17) / 7;

    const int memoLimit = SessionLimits::maxNotesCharacters;
    const auto memo = [] (const std::string& notes) { return "{\"format\":2,\"notes\":\"" + notes + "\"}"; };
    const int textLimit = SessionLimits::maxTextCharacters;
    const auto text = [] (const std::string& key, int n) {
        return "{\"format\":2,\"" + key + "\":\"" + std::string ((size_t) n, 't') + "\"}";
    };
    const auto repeated = [] (const std::string& item, int n) {
        std::string s;
        for (int i = 0; i < n; ++i)
            s += item;
        return s;
    };

    struct Case
    {
        const char* what;
        std::string text;
        bool read;
        const char* refusal = "측정 파일 형식이 아닙니다.";
    };
    const std::vector<Case> cases {
        { "channels at the limit", "{\"format\":2,\"channels\":[" + join (channels, "{}") + "]}", true },
        { "one channel more", "{\"format\":2,\"channels\":[" + join (channels + 1, "{}") + "]}", false },
        { "baseline channels past the limit", "{\"format\":2,\"baseline\":[" + join (channels + 1, "0") + "]}", false },
        { "a name spelt with escapes", "{\"format\":2,\"chann\\u0065ls\":[" + join (channels + 1, "{}") + "]}", false },
        { "the same count elsewhere", "{\"format\":2,\"other\":[" + join (channels + 1, "{}") + "]}", true },
        { "samples at the limit", "{\"format\":2,\"channels\":[{\"magDb\":\"" + samples (longest) + "\"}]}", true },
        { "one sample more", "{\"format\":2,\"channels\":[{\"phaseDeg\":\"" + samples (longest + 1) + "\"}]}", false },
        { "members at the limit", "{\"format\":2,\"x\":{\"k\":0" + members (SessionLimits::maxMembersPerObject - 1) + "}}", true },
        { "one member more", "{\"format\":2,\"x\":{\"k\":0" + members (SessionLimits::maxMembersPerObject) + "}}", false },
        { "values at the limit", "{\"format\":2,\"x\":[" + join (SessionLimits::maxValues - otherValues, "0") + "]}", true },
        { "one value more", "{\"format\":2,\"x\":[" + join (SessionLimits::maxValues - otherValues + 1, "0") + "]}", false },
        { "crossover bands at the limit", bands (bandsThatFit), true },
        { "bands past it, though fewer than the values", bands (bandsThatFit + 1), false },
        { "a memo at the limit", memo (std::string ((size_t) memoLimit, 'a')), true },
        { "one character more: cut", memo (std::string ((size_t) memoLimit + 1, 'a')), true },
        { "Korean, three bytes a character, at the limit", memo (repeated ("\xea\xb0\x80", memoLimit)), true },
        { "an escape is one character", memo (std::string ((size_t) memoLimit - 1, 'a') + "\\n"), true },
        { "escapes past the limit: cut", memo (std::string ((size_t) memoLimit - 1, 'a') + "\\u0041\\n"), true },
        { "a title at the text limit", text ("title", textLimit), true },
        { "a vehicle one character past it: named", text ("vehicle", textLimit + 1), false,
          "측정 파일을 열 수 없습니다: 차량 칸이 10,000자를 넘습니다." },
        { "a channel name past it", "{\"format\":2,\"channels\":[{\"name\":\"" + std::string ((size_t) textLimit + 1, 'n') + "\"}]}", false },
        { "an unknown member's text past it", text ("remark", textLimit + 1), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Session::Data d;
        juce::String error;
        EXPECT_EQ (readText (c.text, d, error), c.read) << error;
        EXPECT_EQ (error, c.read ? juce::String() : utf8 (c.refusal));
        EXPECT_LE (d.notes.length(), memoLimit);

        // What was read is written within the limits: it reads back.
        if (c.read)
        {
            ScratchDir dir;
            ASSERT_TRUE (writeSessionFile (d, dir.file ("again.vyr"), error));
            Session::Data again;
            EXPECT_TRUE (readSessionFile (again, dir.file ("again.vyr"), error)) << error;
        }
    }
}

// A crafted file of many small values is refused before the parser builds
// them: the file is read once, the parser never walks its values (it would
// ask whether to stop every 4,096 of them: thousands of times here), and
// the read takes memory of about the file's own size. An accepted file costs
// a small multiple of its size too. (How long a refusal takes is measured in
// bench/BenchRefusals.cpp.)
TEST (SessionLimits, HostileFilesAreRefusedQuicklyInBoundedMemory)
{
    ScratchDir dir;
    constexpr size_t hostileBytes = 16u << 20;

    struct Case
    {
        const char* what;
        juce::File file;
        bool read;
    };
    juce::String error;
    Session::Data real;
    real.channels = { longestSweepChannel ("fl_tw") };
    real.baseline = real.channels;
    ASSERT_TRUE (writeSessionFile (real, dir.file ("real.vyr"), error));

    const std::vector<Case> cases {
        { "empty channel objects", repeatedFile (dir.file ("channels.vyr"), "{\"format\":2,\"channels\":[", "{}", "]}", hostileBytes), false },
        { "empty objects under an unknown name", repeatedFile (dir.file ("objects.vyr"), "{\"format\":2,\"x\":[", "{}", "]}", hostileBytes), false },
        { "empty arrays in the notes", repeatedFile (dir.file ("arrays.vyr"), "{\"format\":2,\"notes\":[", "[]", "]}", hostileBytes), false },
        { "single digits", repeatedFile (dir.file ("digits.vyr"), "{\"format\":2,\"x\":[", "0", "]}", hostileBytes), false },
        { "a real session", dir.file ("real.vyr"), true },
    };

    // A sanitized build keeps freed memory in quarantine and runs several
    // times slower: there only what is refused counts.
    const bool sanitized = TestTiming::sanitized();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const double fileMiB = (double) c.file.getSize() / (1 << 20);
        const auto cost = readCost (c.file, ! sanitized);
        ASSERT_TRUE (cost.measured);
        EXPECT_EQ (cost.read, c.read);
        EXPECT_GE (cost.bytesRead, c.file.getSize());
        EXPECT_LE (cost.bytesRead, c.file.getSize() + (64 << 10)) << "the file was read more than once";
        if (! c.read)
        {
            EXPECT_LE (cost.asked, 16) << "the parser walked the values of a file it refuses";
        }
        if (! sanitized)
        {
            EXPECT_LT (cost.peakGrowthMiB, 3.0 * fileMiB + 16.0) << fileMiB << " MiB file";
        }
        std::cout << c.what << ": " << fileMiB << " MiB file, peak +" << cost.peakGrowthMiB << " MiB, "
                  << cost.bytesRead << " bytes read, asked " << cost.asked << " times\n";
    }
}

TEST (SessionFile, FloatCodecs)
{
    // Base64 agrees with an independent encoder.
    const std::vector<float> values { 1.0f, -0.5f, 3.14159f, 1.0e-40f };
    juce::String out;
    ASSERT_EQ (runPython ("import base64,struct,sys\n"
                          "print(base64.b64encode(struct.pack('<4f',1.0,-0.5,3.14159,1e-40)).decode())",
                          {}, out), 0);
    EXPECT_EQ (floatsToBase64 (values), out.trim());
    EXPECT_EQ (base64ToFloats (out.trim()), values);

    EXPECT_EQ (floatsToBase64 ({}), "");
    EXPECT_TRUE (base64ToFloats ("").empty());
    EXPECT_TRUE (base64ToFloats ("AACA Pw==").empty());
    EXPECT_TRUE (base64ToFloats ("A=AA").empty());
    EXPECT_TRUE (base64ToFloats ("AA=*").empty());
    EXPECT_TRUE (base64ToFloats (utf8 ("AAC가")).empty());

    // Plain arrays: doubles out, anything but an array in gives nothing.
    const auto v = floatsToVar ({ 0.1f, std::numeric_limits<float>::quiet_NaN() });
    ASSERT_TRUE (v.isArray());
    EXPECT_EQ ((double) v[0], (double) 0.1f);
    EXPECT_TRUE (varToFloats (juce::var ("1,2")).empty());
    EXPECT_TRUE (varToFloats (juce::var()).empty());

    // A channel value that is not an object gives the defaults.
    const auto c = readChannelJson (juce::var (3));
    EXPECT_EQ (c.colour, 0xffffffffu);
    EXPECT_EQ (c.sampleRate, 48000.0);
    EXPECT_TRUE (c.polarityPositive);
}
