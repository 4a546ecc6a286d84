#include <gtest/gtest.h>

#include "core/JsonReader.h"
#include "core/JsonWriter.h"
#include "core/TextInput.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

juce::var object (std::initializer_list<std::pair<const char*, juce::var>> members)
{
    auto* o = new juce::DynamicObject();
    for (auto& m : members)
        o->setProperty (m.first, m.second);
    return juce::var (o);
}
} // namespace

TEST (JsonWriter, LayoutMatchesTheFrameworkWriterForAsciiData)
{
    // juce::JSON::toString is the reference for layout and numbers wherever
    // it writes correct JSON (plain ASCII text, finite numbers).
    juce::Array<juce::var> inner { 1, 2.5, -0.1, 1.0e-7, 123456789.0, juce::var (juce::int64 (1) << 40) };
    const juce::var value = juce::Array<juce::var> {
        object ({ { "id", "fl_tw" }, { "colour", "ff5eead4" }, { "n", 3 }, { "on", true }, { "list", inner } }),
        object ({ { "empty", juce::Array<juce::var>() }, { "nested", object ({ { "a", juce::var() } }) } }),
        "text with \"quotes\" and \\ slash\ttab\r\nline"
    };

    EXPECT_EQ (JsonWriter::toString (value), juce::JSON::toString (value));
    EXPECT_EQ (JsonWriter::toString (value, true), juce::JSON::toString (value, true));
    EXPECT_TRUE (JsonWriter::toString (value).contains ("\r\n    \"id\": \"fl_tw\",\r\n"));
}

TEST (JsonWriter, KeepsUnicodeRawAndEscapesControlCharacters)
{
    const juce::String korean = utf8 ("우퍼 (좌) — 🎵");
    const auto text = JsonWriter::toString (object ({ { "name", korean } }), true);
    EXPECT_EQ (text, utf8 ("{\"name\": \"우퍼 (좌) — 🎵\"}"));

    const juce::String controls = juce::String::charToString (7) + juce::String::charToString (0x1f)
                                  + juce::String::charToString (0x7f) + "\b\f";
    EXPECT_EQ (JsonWriter::toString (controls), "\"\\u0007\\u001f\\u007f\\b\\f\"");

    // Whatever goes in comes back out of the framework's parser unchanged.
    const juce::String mixed = korean + controls + "\"\\/\n";
    juce::var parsed;
    ASSERT_TRUE (juce::JSON::parse (JsonWriter::toString (juce::Array<juce::var> { mixed }), parsed).wasOk());
    EXPECT_EQ (parsed[0].toString(), mixed);

    // Non-finite numbers and values JSON cannot hold become null; {} stays short.
    const juce::var odd = juce::Array<juce::var> { std::numeric_limits<double>::infinity(),
                                                   std::nan (""), juce::var::undefined(),
                                                   juce::var (new juce::DynamicObject()) };
    EXPECT_EQ (JsonWriter::toString (odd, true), "[null, null, null, {}]");
}

// JSON writers spell a character beyond U+FFFF as two \u escapes (Python's
// json.dumps writes an emoji so): the reader makes them the one character
// and a lone half U+FFFD, in values and member names alike. The writer never
// writes an encoded surrogate, whatever a text holds: its output is always
// well-formed UTF-8 that reads again.
TEST (JsonText, SurrogatesReadAsCharactersAndAreNeverWritten)
{
    struct Case { const char* json; const char* text; };
    const Case cases[] = {
        { R"(["smile \ud83d\ude00 end"])", "smile \xf0\x9f\x98\x80 end" },
        { R"(["\uD83C\uDFB5"])", "\xf0\x9f\x8e\xb5" },
        { R"(['\ud83d\ude00'])", "\xf0\x9f\x98\x80" },            // the parser's single quotes
        { R"(["\ud800"])", "\xef\xbf\xbd" },                       // a lone high half
        { R"(["a\udc00b"])", "a\xef\xbf\xbd" "b" },                // a lone low half
        { R"(["\ude00\ud83d"])", "\xef\xbf\xbd\xef\xbf\xbd" },     // the halves the wrong way round
        { R"(["\ud83d\u0041"])", "\xef\xbf\xbd" "A" },             // a high half before a plain character
        { R"(["\ud83d\ud83d\ude00"])", "\xef\xbf\xbd\xf0\x9f\x98\x80" },
    };
    for (const auto& c : cases)
    {
        juce::var v;
        ASSERT_TRUE (JsonReader::parse (c.json, v)) << c.json;
        EXPECT_EQ (v[0].toString(), utf8 (c.text)) << c.json;
    }

    juce::var named;
    ASSERT_TRUE (JsonReader::parse (R"({"\ud83c\udfb5": 1, "x\udfff": [2]})", named));
    const auto& members = named.getDynamicObject()->getProperties();
    ASSERT_EQ (members.size(), 2);
    EXPECT_EQ (members.getName (0).toString(), utf8 ("\xf0\x9f\x8e\xb5"));
    EXPECT_EQ (members.getName (1).toString(), utf8 ("x\xef\xbf\xbd"));
    EXPECT_EQ ((int) members.getValueAt (1)[0], 2);

    // Texts holding encoded halves, as the framework's own parser leaves them.
    const auto half = [] (juce::juce_wchar c) { return juce::String::charToString (c); };
    const auto halves = half (0xd83d) + half (0xde00) + "|" + half (0xdc00);
    const auto written = JsonWriter::toString (object ({ { (half (0xd800) + "k").toRawUTF8(), halves } }), true);
    EXPECT_EQ (written, utf8 ("{\"\xef\xbf\xbdk\": \"\xf0\x9f\x98\x80|\xef\xbf\xbd\"}"));
    EXPECT_TRUE (TextInput::isValidUtf8 (written.toRawUTF8(), written.getNumBytesAsUTF8()));
}

// Every double the writer writes reads back bit for bit, in every layout:
// doubles of random bit patterns over the whole range (subnormal ones
// included) and the edges of the range.
TEST (JsonWriter, EveryDoubleReadsBackBitForBit)
{
    juce::Array<juce::var> list;
    for (double d : { std::numeric_limits<double>::denorm_min(), -std::numeric_limits<double>::denorm_min(),
                      std::numeric_limits<double>::min(), std::numeric_limits<double>::max(), -0.0, 0.1, 1e-78, 1.5e-19 })
        list.add (d);
    juce::Random random (89);
    while (list.size() < 20000)
    {
        const auto bits = (juce::uint64) random.nextInt64();
        double d;
        std::memcpy (&d, &bits, sizeof (d));
        if (std::isfinite (d))
            list.add (d);
    }

    for (bool oneLine : { false, true })
    {
        juce::var back;
        ASSERT_TRUE (JsonReader::parse (JsonWriter::toString (juce::var (list), oneLine), back, 1u << 26));
        ASSERT_EQ (back.size(), list.size());
        int differing = 0;
        for (int i = 0; i < list.size(); ++i)
        {
            const double written = list[i], read = back[i];
            if (std::memcmp (&written, &read, sizeof (double)) != 0 && ++differing <= 5)
                ADD_FAILURE() << JsonWriter::toString (list[i]) << " read back as " << JsonWriter::toString (back[i]);
        }
        EXPECT_EQ (differing, 0);
    }
}
