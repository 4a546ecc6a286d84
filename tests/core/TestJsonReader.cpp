#include <gtest/gtest.h>

#include "core/JsonReader.h"
#include "core/JsonWriter.h"
#include "core/TextInput.h"
#include "tests/support/FrameworkJson.h"

#include <climits>
#include <cmath>
#include <limits>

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
// script between values. The texts here are ones the framework reads safely,
// and their numbers ones it reads right.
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
        ASSERT_TRUE (FrameworkJson::readsSafely (text));
        EXPECT_EQ (ourReading (text), frameworkReading (text));
    }

    // Every JSON input the fuzzing kept, where the framework reads it safely:
    // the same values, doubles aside (the framework reads them to 18 digits,
    // 4.9406564584124654e-324 as 0).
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
                if (! FrameworkJson::readsSafely (text) || text.contains ("\\u0000"))
                    continue;
                SCOPED_TRACE (entry.getFile().getFullPathName().toStdString());
                juce::var ours, framework;
                EXPECT_EQ (JsonReader::parse (text, ours), juce::JSON::parse (text, framework).wasOk());
                EXPECT_TRUE (FrameworkJson::sameShape (ours, framework));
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

// Numbers read as the format writes them: a decimal text is the double
// nearest to it however many digits it spells (plain decimals with many
// zeros after the point, long mantissas, subnormal values, integers beyond
// the int64 range); an integer within that range stays an integer. The
// values are Python's float() of the same texts (json.loads agrees where it
// takes them), written in hexadecimal.
TEST (JsonReader, NumbersReadWholeAsTheNearestDouble)
{
    struct Case { const char* text; double value; };
    const Case doubles[] = {
        { "0.00000000000000000015", 0x1.622d6fbc91e01p-63 },
        { "-0.000000000000000000000000000000000000000000000000000000000000000000000000000001", -0x1.da48ce468e7c7p-260 },
        { "-1e-78", -0x1.da48ce468e7c7p-260 },
        { "1.5e-19", 0x1.622d6fbc91e01p-63 },
        { "0.1000000000000000055511151231257827021181583404541015625", 0x1.999999999999ap-4 },
        { "9007199254740993.0", 0x1.0p+53 },                       // halfway: to even
        { "2.2250738585072011e-308", 0x0.fffffffffffffp-1022 },    // the largest subnormal
        { "4.9406564584124654e-324", 0x0.0000000000001p-1022 },
        { "2.4703282292062328e-324", 0x0.0000000000001p-1022 },
        { "0.1e-320", 0x0.00000000000cap-1022 },
        { "1.7976931348623157e308", 0x1.fffffffffffffp+1023 },
        { "1e-400", 0.0 },
        { "0.000001e310", 0x1.d2a1be4048f90p+1009 },
        { "1e00000000000000000000001", 10.0 },
        { "123456789012345678901234567890", 0x1.8ee90ff6c373ep+96 },
        { "18446744073709551616", 0x1.0p+64 },
        { "9223372036854775808", 0x1.0p+63 },
        { "-9223372036854775809", -0x1.0p+63 },
        { "-0.0", -0.0 },
    };
    for (const auto& c : doubles)
    {
        SCOPED_TRACE (c.text);
        juce::var v;
        ASSERT_TRUE (JsonReader::parse (juce::String ("{\"n\": [") + c.text + "]}", v));
        const auto n = v["n"][0];
        ASSERT_TRUE (n.isDouble());
        EXPECT_EQ ((double) n, c.value);
        EXPECT_EQ (std::signbit ((double) n), std::signbit (c.value));
    }

    juce::var v;
    ASSERT_TRUE (JsonReader::parse ("[9223372036854775807, -9223372036854775808, 2147483647, -2147483648, 0]", v));
    EXPECT_TRUE (v[0].isInt64());
    EXPECT_EQ ((juce::int64) v[0], std::numeric_limits<juce::int64>::max());
    EXPECT_EQ ((juce::int64) v[1], std::numeric_limits<juce::int64>::min());
    EXPECT_TRUE (v[2].isInt());
    EXPECT_EQ ((juce::int64) v[3], -2147483648LL);
    EXPECT_TRUE (v[4].isInt());

    // Beyond the double range, and what is no number, is refused.
    for (const auto* text : { "[1e400]", "[-1e309]", "[1e99999999999]", "[- 1]", "[1e]", "[1.5e+]", "[.5]", "[0x10]" })
        EXPECT_FALSE (JsonReader::parse (text, v)) << text;
}
