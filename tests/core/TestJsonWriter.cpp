#include <gtest/gtest.h>

#include "core/JsonWriter.h"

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
