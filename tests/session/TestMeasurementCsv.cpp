#include <gtest/gtest.h>

#include "SessionFixtures.h"
#include "session/MeasurementCsv.h"

using namespace SessionFixtures;

namespace
{
std::string csvOf (const Session::Data& d)
{
    ScratchDir dir;
    juce::String error = "untouched";
    const auto f = dir.file ("t.csv");
    EXPECT_TRUE (writeMeasurementCsv (d, f, error));
    EXPECT_EQ (error, "untouched");
    const auto m = bytesOf (f);
    return std::string (static_cast<const char*> (m.getData()), m.getSize());
}

const std::string header = "\xef\xbb\xbf" "채널,도달시간(ms),추가지연(ms),SNR(dB),극성\r\n";
} // namespace

TEST (MeasurementCsv, BytesOfAFixture)
{
    Session::Data d;
    auto a = channel ("fl", "Front L, \"tw\"", 0, 1.234f);
    a.snrDb = 31.26f;
    auto b = channel ("x", "=SUM(A1)", 0, 0.5f);
    b.snrDb = -3.0f;
    b.polarityCertain = false;
    b.polarityPositive = false;
    auto c = channel ("sub", "우퍼\n하단", 0, 2.0f);
    c.snrDb = 20.54f;
    c.polarityPositive = false;
    d.channels = { a, b, c };

    // A point whose harmonics all lay under the noise has 0 there: it reads
    // as the page and the reports say it, never as 0 % distortion. A list
    // shorter than the frequencies leaves its cells empty.
    d.distortion.valid = true;
    d.distortion.freqs = { 31.5f, 1000.0f, 2000.0f };
    d.distortion.thdPct = { 0.0004f, 1.5f, 0.0f };
    d.distortion.rubBuzzPct = { 0.5f, 0.0f };

    const std::string expected = header
        + "\"Front L, \"\"tw\"\"\",1.23,0.77,31.3,정상\r\n"
          "\"'=SUM(A1)\",0.50,1.50,-3.0,판정불가\r\n"
          "\"우퍼\r\n하단\",2.00,0.00,20.5,역상\r\n"
          "\r\n"
          "주파수(Hz),THD(%),RubBuzz(%)\r\n"
          "31,0.000,0.500\r\n"
          "1000,1.500,노이즈 이하\r\n"
          "2000,노이즈 이하,\r\n";
    const auto written = csvOf (d);
    EXPECT_EQ (written, expected);

    // A spreadsheet-style reader sees five fields in every channel row.
    ScratchDir dir;
    const auto f = dir.file ("t.csv");
    f.replaceWithData (written.data(), written.size());
    juce::String out;
    ASSERT_EQ (runPython ("import csv,sys\n"
                          "rows=list(csv.reader(open(sys.argv[1],encoding='utf-8-sig',newline='')))\n"
                          "print([len(r) for r in rows[:4]], rows[3][0]=='우퍼\\r\\n하단', rows[1][0])",
                          { f.getFullPathName() }, out), 0) << out;
    EXPECT_EQ (out.trim(), utf8 ("[5, 5, 5, 5] True Front L, \"tw\""));
}

TEST (MeasurementCsv, EdgeCases)
{
    Session::Data d;
    EXPECT_EQ (csvOf (d), header);

    // A valid summary without frequencies writes no second block.
    d.distortion.valid = true;
    EXPECT_EQ (csvOf (d), header);

    // One channel: nothing to add.
    d.channels = { channel ("a", "A", 0, 3.5f) };
    EXPECT_EQ (csvOf (d), header + "\"A\",3.50,0.00,0.0,정상\r\n");

    // Every character that starts a spreadsheet formula is defused; others not.
    struct Case { const char* name; const char* field; };
    const Case cases[] = { { "=1+2", "\"'=1+2\"" }, { "+49", "\"'+49\"" }, { "-3", "\"'-3\"" },
                           { "@x", "\"'@x\"" }, { "\tx", "\"'\tx\"" }, { "\rx", "\"'\rx\"" },
                           { "a=b", "\"a=b\"" }, { "", "\"\"" } };
    for (const auto& c : cases)
    {
        d.channels = { channel ("a", c.name, 0, 1.0f) };
        const auto text = csvOf (d);
        EXPECT_EQ (text.substr (header.size(), std::strlen (c.field) + 1), std::string (c.field) + ",") << c.name;
    }
}

TEST (MeasurementCsv, DelaysToAddComeOnlyFromDelaysCorrectedAlike)
{
    // The woofer corrected otherwise needs measuring again; the others line up
    // with the latest of their own.
    auto d = mixedLatencySession();
    EXPECT_EQ (csvOf (d), header
        + "\"좌 트위터\",5.00,0.00,0.0,정상\r\n"
          "\"좌 우퍼\",12.17,재측정 필요,0.0,정상\r\n"
          "\"우 트위터\",3.50,1.50,0.0,정상\r\n");

    // Measured last, the woofer decides which delays compare, as on the
    // time-alignment page.
    d.channels[1].newest = true;
    EXPECT_EQ (csvOf (d), header
        + "\"좌 트위터\",5.00,재측정 필요,0.0,정상\r\n"
          "\"좌 우퍼\",12.17,0.00,0.0,정상\r\n"
          "\"우 트위터\",3.50,재측정 필요,0.0,정상\r\n");
}
