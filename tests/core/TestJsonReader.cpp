#include <gtest/gtest.h>

#include "core/JsonReader.h"
#include "core/JsonWriter.h"
#include "core/TextInput.h"

#include <climits>

namespace
{
juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

/** The framework's own reading of a text, written as our writer writes it
    (which also mends the encoded surrogate halves the framework leaves), or
    "refused". */
juce::String frameworkReading (const juce::String& text)
{
    juce::var v;
    return juce::JSON::parse (text, v).wasOk() ? JsonWriter::toString (v, true) : juce::String ("refused");
}

juce::String ourReading (const juce::String& text)
{
    juce::var v;
    return JsonReader::parse (text, v) ? JsonWriter::toString (v, true) : juce::String ("refused");
}
} // namespace

// The reader takes what the framework's parser takes, as it takes it: its
// grammar (single quotes, trailing commas, text after the top level), its
// escapes, its integers and doubles, a repeated member, white space of any
// script between values. The texts here are ones the framework reads safely
// (the number checks before parsing refuse the others for both).
TEST (JsonReader, ReadsWhatTheFrameworksParserReads)
{
    const char* texts[] = {
        R"({"a": 1, "b": [true, false, null], "c": {"d": "e"}})",
        R"(['single', "double", 'it\'s', "\"q\""])",
        R"([1, 2, ], )", R"({"a": 1, })", R"([1] and then anything)", "", "  \n\t ",
        R"(["\a\b\f\n\r\t\/\\\x\u0041\u00e9\u4e00"])",
        "[0, -0, 7, 2147483647, 2147483648, -2147483648, -2147483649, 9223372036854775807, 01]",
        "[1.5, -2.5e-3, 1E5, 1e-5, 0.1, 123456789.125, -0.0, 1.7976931348623157e308]",
        R"({"k": 1, "k": 2, "j": "x", "j": "x"})",
        "[1,\xe3\x80\x80" "2]", "{\"\xed\x95\x9c\": \"\xea\xb8\x80\"}",
        R"(["\ud83c\udfb5", "\ud800x", "x\udfff"])",
        R"([[[[[]]]], {}, [{}], {"": 1}])", R"({"a" 1})", R"([1 2])", "[", "{", "[tru]", "[nul]", "[,1]",
        R"({'a': 1})", "[1.5x]", "[12x]", "{\"a\": 1 \"b\": 2}", "x", "3 ",
    };

    for (const auto* raw : texts)
    {
        const auto text = utf8 (raw);
        SCOPED_TRACE (text.toStdString());
        ASSERT_LE (JsonReader::nestingDepth (text), 64);
        EXPECT_EQ (ourReading (text), frameworkReading (text));
    }

    // Every JSON input the fuzzing kept, where the checks let the framework read it.
    const juce::File root (VYR_SOURCE_DIR "/tests/fuzz");
    int compared = 0;
    for (const auto* kind : { "regressions", "seeds" })
        for (const auto* target : { "json", "catalogue", "session", "updateAnswer" })
            for (const auto& entry : juce::RangedDirectoryIterator (root.getChildFile (kind).getChildFile (target), false, "*"))
            {
                juce::MemoryBlock data;
                ASSERT_TRUE (entry.getFile().loadFileAsData (data));
                if (! TextInput::isValidUtf8 (data.getData(), data.getSize()))
                    continue;
                const auto text = juce::String::fromUTF8 (static_cast<const char*> (data.getData()), (int) data.getSize());
                if (JsonReader::nestingDepth (text) > 64 || text.contains ("\\u0000"))
                    continue;
                SCOPED_TRACE (entry.getFile().getFullPathName().toStdString());
                EXPECT_EQ (ourReading (text), frameworkReading (text));
                ++compared;
            }
    EXPECT_GE (compared, 10);
}

// A NUL character, as JSON writers write one (\u0000), reads as U+FFFD in a
// value and in a member's name, and is counted; the framework refuses the
// whole text.
TEST (JsonReader, ANulCharacterReadsAsAReplacementCharacterAndIsCounted)
{
    const auto text = juce::String (R"({"memo": "a\u0000b", "x\u0000": ["\u0000\u0000", 'q\u0000'], "n": 3})");
    juce::var v;
    JsonReader::Replacements replaced;
    ASSERT_TRUE (JsonReader::parse (text, v, 1 << 20, 64, &replaced));
    EXPECT_EQ (replaced.nulCharacters, 5);
    EXPECT_EQ (v["memo"].toString(), utf8 ("a\xef\xbf\xbd" "b"));
    const auto list = v[juce::Identifier (utf8 ("x\xef\xbf\xbd"))];
    ASSERT_TRUE (list.isArray());
    EXPECT_EQ (list[0].toString(), utf8 ("\xef\xbf\xbd\xef\xbf\xbd"));
    EXPECT_EQ (list[1].toString(), utf8 ("q\xef\xbf\xbd"));
    EXPECT_EQ ((int) v["n"], 3);

    // A text without one counts none.
    ASSERT_TRUE (JsonReader::parse ("[\"\\u0001\"]", v, 1 << 20, 64, &replaced));
    EXPECT_EQ (replaced.nulCharacters, 0);
}

// A file read asks whether to stop all along the parse, not only between its
// steps: a load that is abandoned (its page closed, the program quitting) ends
// within moments even in the middle of a large file.
TEST (JsonReader, AFileReadAsksWhetherToStopWhileItParses)
{
    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("vyr-json", ".json");
    {
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        out << "[";
        for (int i = 0; i < 200000; ++i)
            out << i << ",";
        out << "0]";
    }

    int asked = 0;
    juce::var v;
    ASSERT_TRUE (JsonReader::parseFile (file, v, 1 << 24, 64, nullptr, [&asked] { ++asked; return false; }));
    EXPECT_EQ (v.size(), 200001);
    EXPECT_GT (asked, 40);

    // Stopped halfway through the values: nothing is read.
    int askedAgain = 0;
    EXPECT_FALSE (JsonReader::parseFile (file, v, 1 << 24, 64, nullptr, [&] { return ++askedAgain > asked / 2; }));
    EXPECT_TRUE (v.isVoid());
    EXPECT_LT (askedAgain, asked);
    file.deleteFile();
}
