#include <gtest/gtest.h>

#include "core/TextInput.h"
#include "tests/support/NamedPipe.h"

#include <cmath>
#include <limits>
#include <string>

namespace
{
juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

juce::String decode (const std::string& bytes) { return TextInput::decode (bytes.data(), bytes.size()); }
} // namespace

TEST (TextInput, DecodesEveryEncodingAFileMayHave)
{
    // "가A😀" is U+AC00, U+0041, U+1F600 (a surrogate pair in UTF-16).
    const auto expected = utf8 ("가A\xf0\x9f\x98\x80");
    struct Case { const char* name; std::string bytes; juce::String text; };
    const Case cases[] = {
        { "UTF-8",                   "\xea\xb0\x80" "A\xf0\x9f\x98\x80",                                    expected },
        { "UTF-8 with its mark",     "\xef\xbb\xbf\xea\xb0\x80" "A\xf0\x9f\x98\x80",                         expected },
        { "UTF-16 LE",               std::string ("\xff\xfe\x00\xac" "A\x00" "\x3d\xd8\x00\xde", 10),        expected },
        { "UTF-16 BE",               std::string ("\xfe\xff\xac\x00\x00" "A" "\xd8\x3d\xde\x00", 10),        expected },
        // A UTF-8 mark before a UTF-16 one leaves the code units at odd
        // addresses: read byte by byte, never as misaligned 16-bit loads.
        { "UTF-16 after a UTF-8 mark", std::string ("\xef\xbb\xbf\xff\xfe\x00\xac" "A\x00" "\x3d\xd8\x00\xde", 13), expected },
        { "lone surrogates",         std::string ("\xff\xfe\x3d\xd8" "A\x00" "\x00\xde", 8),                 utf8 ("\xef\xbf\xbd" "A\xef\xbf\xbd") },
        { "high surrogate at the end", std::string ("\xff\xfe" "A\x00\x3d\xd8", 6),                          utf8 ("A\xef\xbf\xbd") },
        { "odd last byte dropped",   std::string ("\xff\xfe" "A\x00" "B", 5),                                "A" },
        { "NUL ends UTF-16",         std::string ("\xff\xfe" "A\x00\x00\x00" "B\x00", 8),                    "A" },
        { "mark only",               std::string ("\xff\xfe", 2),                                            {} },
        { "UTF-8 mark only",         "\xef\xbb\xbf",                                                         {} },
        { "Windows-1252",            "caf\xe9 \x80" "5",                                                     utf8 ("caf\xc3\xa9 \xe2\x82\xac" "5") },
    };

    for (const auto& c : cases)
        EXPECT_EQ (decode (c.bytes), c.text) << c.name;
}

TEST (TextInput, LeadingNumbersStayInsideADouble)
{
    struct Case { const char* text; bool ok; double value; };
    const Case cases[] = {
        { "  -2.5e3 dB",               true,  -2500.0 },
        { "+.5",                       true,  0.5 },
        { "7.",                        true,  7.0 },
        { "1e",                        true,  1.0 },     // an exponent without digits is not read
        { "0x10",                      true,  0.0 },
        { "1e-99999999999999999999",   true,  0.0 },
        { "1e00000000000000000000003", true,  1000.0 },  // leading zeros of an exponent do not count
        { "1e99999999999",             false, HUGE_VAL },
        { "-1e400",                    false, -HUGE_VAL },
        { ".",                         false, 0.0 },
        { "-",                         false, 0.0 },
        { "inf",                       false, 0.0 },
        { "nan",                       false, 0.0 },
        { "",                          false, 0.0 },
    };

    for (const auto& c : cases)
    {
        double v = 123.0;
        EXPECT_EQ (TextInput::leadingNumber (c.text, v), c.ok) << c.text;
        EXPECT_EQ (v, c.value) << c.text;
    }

    EXPECT_EQ (TextInput::leadingInt ("99999999999"), std::numeric_limits<int>::max());
    EXPECT_EQ (TextInput::leadingInt ("-1e300"), std::numeric_limits<int>::min());
    EXPECT_EQ (TextInput::leadingInt ("-7.9"), -7);
    EXPECT_EQ (TextInput::leadingInt ("x", 42), 42);
}

TEST (TextInput, PlainNumbersAreTheWholeText)
{
    struct Case { const char* text; bool ok; double value; };
    const Case cases[] = {
        { " -12.5 ",                   true,  -12.5 },
        { "+3",                        true,  3.0 },
        { "007",                       true,  7.0 },
        { "2.5e3",                     false, 0.0 },   // no exponent
        { "3 dB",                      false, 0.0 },
        { "1.2.3",                     false, 0.0 },
        { "+-1",                       false, 0.0 },
        { ".",                         false, 0.0 },
        { "\xef\xbc\x91",              false, 0.0 },   // a full-width digit is no digit here
        { "\xd9\xa1\xd9\xa2",          false, 0.0 },   // nor an Arabic-Indic one
        { "1\xc2\xa0" "5",             false, 0.0 },   // a no-break space inside
        // Commas group the whole part's digits by three, and do nothing else.
        { "2,500",                     true,  2500.0 },
        { "-12,000",                   true,  -12000.0 },
        { "1,234,567.25",              true,  1234567.25 },
        { "999,999",                   true,  999999.0 },
        { "2,5",                       false, 0.0 },   // never a decimal comma
        { "2,50",                      false, 0.0 },
        { "2,5000",                    false, 0.0 },
        { "2500,000",                  false, 0.0 },   // a first group of four
        { "0,707",                     false, 0.0 },   // a first group of 0 is someone's decimal comma
        { "0,500",                     false, 0.0 },
        { "-0,500",                    false, 0.0 },
        { "00,500",                    false, 0.0 },
        { "0.707",                     true,  0.707 },
        { "1,00,000",                  false, 0.0 },
        { ",500",                      false, 0.0 },
        { "500,",                      false, 0.0 },
        { "1,,000",                    false, 0.0 },
        { "-,500",                     false, 0.0 },
        { "0.500,000",                 false, 0.0 },   // none after the point
        { "1,000.5,0",                 false, 0.0 },
        { ",",                         false, 0.0 },
    };

    for (const auto& c : cases)
    {
        double v = 123.0;
        EXPECT_EQ (TextInput::plainNumber (juce::String::fromUTF8 (c.text), v), c.ok) << c.text;
        EXPECT_EQ (v, c.value) << c.text;
    }

    // Digits beyond a double: refused, with the infinity of their sign.
    double v = 0.0;
    EXPECT_FALSE (TextInput::plainNumber ("-" + juce::String::repeatedString ("9", 400), v));
    EXPECT_EQ (v, -HUGE_VAL);
}

// Only a regular file is read. A named pipe would hold the reader until
// something writes to it, and a device such as /dev/zero never ends: both are
// refused at once, as a folder is.
TEST (TextInput, ReadsOnlyRegularFiles)
{
    const auto dir = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("vyr-textinput", "");
    ASSERT_TRUE (dir.createDirectory());
    const auto plain = dir.getChildFile ("plain.txt");
    ASSERT_TRUE (plain.replaceWithText ("text"));
    NamedPipe pipe (dir.getChildFile ("pipe"));
    ASSERT_TRUE (pipe.made);

    struct Case { juce::File file; bool regular; };
    const Case cases[] = {
        { plain, true }, { pipe.file, false }, { dir, false }, { juce::File ("/dev/zero"), false },
        { dir.getChildFile ("missing"), false }, { juce::File(), false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file.getFullPathName());
        EXPECT_EQ (TextInput::isRegularFile (c.file), c.regular);

        bool read = false;
        juce::MemoryBlock data;
        EXPECT_TRUE (pipe.endsWithin (5000, [&] { read = TextInput::readFile (c.file, data, 1 << 20); }));
        EXPECT_EQ (read, c.regular);
        EXPECT_EQ (data.getSize(), c.regular ? 4u : 0u);
    }
    dir.deleteRecursively();
}
