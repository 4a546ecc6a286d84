#include <gtest/gtest.h>

#include "core/MicCalibration.h"
#include "core/ReferenceLevels.h"
#include "tests/support/NamedPipe.h"

namespace
{
juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

const juce::String notFound = utf8 ("파일을 찾을 수 없습니다.");
const juce::String tooLarge = utf8 ("보정 파일이 너무 큽니다. 마이크 보정 파일이 맞는지 확인하세요.");
const juce::String noData = utf8 ("보정 데이터를 읽지 못했습니다. '주파수  dB' 두 열로 된 마이크 보정 파일인지 확인하세요.");

struct TempFolder
{
    TempFolder() : dir (juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getNonexistentChildFile ("vyr-miccal", ""))
    {
        dir.createDirectory();
    }
    ~TempFolder() { dir.deleteRecursively(); }

    juce::File write (const juce::String& name, const void* data, size_t size) const
    {
        auto f = dir.getChildFile (name);
        if (size == 0)
            f.create();   // replaceWithData would delete the file
        else
            f.replaceWithData (data, size);
        return f;
    }
    juce::File write (const juce::String& name, const std::string& bytes) const
    {
        return write (name, bytes.data(), bytes.size());
    }

    juce::File dir;
};

// Loads a file that must succeed.
void load (MicCalibration& cal, const juce::File& f)
{
    juce::String error;
    ASSERT_TRUE (cal.loadFile (f, error)) << error;
    EXPECT_TRUE (error.isEmpty());
}
} // namespace

TEST (MicCalibration, CorrectionIsLogInterpolatedWithEndsHeld)
{
    TempFolder temp;
    MicCalibration cal;
    EXPECT_FALSE (cal.isLoaded());
    EXPECT_EQ (cal.correctionAt (1000.0f), 0.0f);

    load (cal, temp.write ("two.txt", "20 1.5\n20000 -3\n"));
    EXPECT_TRUE (cal.isLoaded());

    // Offsets are the file's values with the sign reversed; 632.5 Hz is the
    // geometric middle: -1.5 + 4.5 * ln(632.5/20) / ln(1000) = 0.750046.
    EXPECT_FLOAT_EQ (cal.correctionAt (20.0f), -1.5f);
    EXPECT_FLOAT_EQ (cal.correctionAt (20000.0f), 3.0f);
    EXPECT_NEAR (cal.correctionAt (632.5f), 0.750046f, 1e-5f);
    EXPECT_FLOAT_EQ (cal.correctionAt (5.0f), -1.5f);
    EXPECT_FLOAT_EQ (cal.correctionAt (0.0f), -1.5f);
    EXPECT_FLOAT_EQ (cal.correctionAt (-10.0f), -1.5f);
    EXPECT_FLOAT_EQ (cal.correctionAt (30000.0f), 3.0f);
    EXPECT_FLOAT_EQ (cal.correctionAt (std::numeric_limits<float>::quiet_NaN()), -1.5f);

    // Three points in descending order; interior points and exact hits
    // (reference values by numpy.interp over ln f).
    load (cal, temp.write ("three.txt", "10000 -3\n1000 3\n100 1\n"));
    EXPECT_FLOAT_EQ (cal.correctionAt (100.0f), -1.0f);
    EXPECT_FLOAT_EQ (cal.correctionAt (1000.0f), -3.0f);
    EXPECT_NEAR (cal.correctionAt (316.227766f), -2.0f, 1e-5f);
    EXPECT_NEAR (cal.correctionAt (2000.0f), -1.193820f, 1e-5f);
    EXPECT_NEAR (cal.correctionAt (200.0f), -1.602060f, 1e-5f);
}

TEST (MicCalibration, ApplyToSpectrumCorrectsEveryBinAndCopiesBinOne)
{
    TempFolder temp;
    MicCalibration cal;

    std::vector<float> untouched { 1.0f, 2.0f, 3.0f };
    cal.applyToSpectrum (untouched, 48000.0);   // no curve yet
    EXPECT_EQ (untouched, (std::vector<float> { 1.0f, 2.0f, 3.0f }));

    load (cal, temp.write ("three.txt", "100 1\n1000 3\n10000 -3\n"));

    // 9 bins at fs 40000: bin k at 2500·k Hz. Offsets -1, -3, +3 at 100,
    // 1 k, 10 kHz; values from numpy.interp(ln f, ln [100, 1e3, 1e4], offsets).
    std::vector<float> spectrum (9, -40.0f);
    cal.applyToSpectrum (spectrum, 40000.0);
    const float expected[] = { -0.612360f, 1.193820f, 2.250368f, 3.0f, 3.0f, 3.0f, 3.0f, 3.0f };
    for (size_t k = 1; k < 9; ++k)
        EXPECT_NEAR (spectrum[k], -40.0f + expected[k - 1], 1e-4f) << k;
    EXPECT_EQ (spectrum[0], spectrum[1]);

    // Low bins: below the first point the first offset is held.
    std::vector<float> low { 7.0f, 0.0f, 0.0f, 0.0f, 0.0f };
    cal.applyToSpectrum (low, 1600.0);   // 0, 200, 400, 600, 800 Hz
    EXPECT_NEAR (low[1], -1.602060f, 1e-5f);
    EXPECT_NEAR (low[2], -2.204120f, 1e-5f);
    EXPECT_NEAR (low[3], -2.556303f, 1e-5f);
    EXPECT_NEAR (low[4], -2.806180f, 1e-5f);
    EXPECT_EQ (low[0], low[1]);

    std::vector<float> below { 0.0f, 0.0f, 0.0f };
    cal.applyToSpectrum (below, 200.0);   // 0, 50, 100 Hz
    EXPECT_EQ (below, (std::vector<float> { -1.0f, -1.0f, -1.0f }));

    // Two values: value 1 sits at fs/2 and is copied to value 0.
    std::vector<float> two { 10.0f, 20.0f };
    cal.applyToSpectrum (two, 48000.0);
    EXPECT_EQ (two, (std::vector<float> { 23.0f, 23.0f }));

    // One value, no sample rate: nothing happens.
    std::vector<float> one { 5.0f };
    cal.applyToSpectrum (one, 48000.0);
    EXPECT_EQ (one[0], 5.0f);
    std::vector<float> noRate { 1.0f, 2.0f };
    cal.applyToSpectrum (noRate, 0.0);
    cal.applyToSpectrum (noRate, -48000.0);
    EXPECT_EQ (noRate, (std::vector<float> { 1.0f, 2.0f }));
}

TEST (MicCalibration, ReadsTheUsualFileLayouts)
{
    TempFolder temp;
    MicCalibration cal;

    // A quoted sensitivity line, a column header, comments, CRLF, tabs,
    // commas, semicolons, a phase column and points out of range.
    const std::string text =
        "\"Sens Factor =-0.6dB, AGain =18dB, SERNO: 1234\"\r\n"
        "Freq(Hz)\tSPL(dB)\tPhase(degrees)\r\n"
        "* a comment\r\n"
        "# another\r\n"
        "sensitivity: 3\r\n"
        "\r\n"
        "   \r\n"
        "  20\t-1.5\t12.0  \r\n"
        "100, 0.5, 3\r\n"
        "1000;2\r\n"
        "0 5\r\n"              // 0 Hz: skipped
        "200000 1\r\n"         // 200 kHz: skipped
        "500 61\r\n"           // beyond 60 dB: skipped
        "600 -60\r\n"          // exactly 60 dB: taken
        "abc def\r\n"          // no number at all, a title: skipped
        "lonely\r\n"           // one piece: skipped
        "20000 ,, ;; 3\r\n";   // empty pieces dropped
    // The same with a UTF-8 byte-order mark in front.
    for (const std::string mark : { "", "\xef\xbb\xbf" })
    {
        load (cal, temp.write ("umik.txt", mark + text));

        EXPECT_TRUE (cal.hasSensitivity());
        EXPECT_FLOAT_EQ (cal.getSensitivity(), -0.6f);
        EXPECT_EQ (cal.getSummary(), utf8 ("20Hz ~ 20.0kHz  ·  5점"));
        EXPECT_FLOAT_EQ (cal.correctionAt (20.0f), 1.5f);
        EXPECT_FLOAT_EQ (cal.correctionAt (100.0f), -0.5f);
        EXPECT_FLOAT_EQ (cal.correctionAt (600.0f), 60.0f);
        EXPECT_FLOAT_EQ (cal.correctionAt (1000.0f), -2.0f);
        EXPECT_FLOAT_EQ (cal.correctionAt (20000.0f), -3.0f);
    }

    // A later "Sens Factor" line replaces the value; "sens" lines may be any case.
    load (cal, temp.write ("sens.txt", "Sens Factor = 2 dB\nSENS FACTOR = 1.5 dB\n20 0\n800 1\n"));
    EXPECT_FLOAT_EQ (cal.getSensitivity(), 1.5f);
    EXPECT_TRUE (cal.hasSensitivity());
    EXPECT_EQ (cal.getSummary(), utf8 ("20Hz ~ 800Hz  ·  2점"));

    // A file without one: no sensitivity, also after one that had it.
    load (cal, temp.write ("plain.txt", "sensitivity: 3\n20 0\n20000 0\n"));
    EXPECT_FALSE (cal.hasSensitivity());
    EXPECT_EQ (cal.getSensitivity(), 0.0f);

    // The comma splits a decimal written with a comma.
    load (cal, temp.write ("comma.txt", "100;0,5\n200;1\n"));
    EXPECT_FLOAT_EQ (cal.correctionAt (100.0f), 0.0f);

    // The summary of a dense curve: 200 points from 10 Hz to 20 kHz.
    std::string dense;
    for (int i = 0; i < 200; ++i)
        dense += juce::String (10.0 * std::pow (2000.0, i / 199.0), 3).toStdString() + " 0\n";
    load (cal, temp.write ("dense.txt", dense));
    EXPECT_EQ (cal.getSummary(), utf8 ("10Hz ~ 20.0kHz  ·  200점"));

    // 31 points from 20 to 800 Hz.
    std::string third;
    for (int i = 0; i < 31; ++i)
        third += juce::String (20.0 * std::pow (40.0, i / 30.0), 4).toStdString() + "\t0.0\n";
    load (cal, temp.write ("third.txt", third));
    EXPECT_EQ (cal.getSummary(), utf8 ("20Hz ~ 800Hz  ·  31점"));

    // Text that is not UTF-8 (a Latin-1 degree sign) still reads.
    load (cal, temp.write ("latin1.txt", "Freq Hz\tdB\tPhase \xb0\n20 1\n20000 2\n"));
    EXPECT_FLOAT_EQ (cal.correctionAt (20000.0f), -2.0f);
}

TEST (MicCalibration, FailedLoadsKeepThePreviousCurveAndPath)
{
    TempFolder temp;
    auto& levels = ReferenceLevels::instance();
    MicCalibration cal;

    const auto good = temp.write ("good.txt", "20 1.5\n20000 -3\n");
    load (cal, good);
    EXPECT_EQ (levels.getMicCalPath(), good.getFullPathName());
    EXPECT_EQ (cal.getFileName(), "good.txt");

    const std::string oversize (4194305, '#');
    const std::string oneLineOnly = "* header\n1000 2\n";

    struct Case { const char* what; juce::File file; juce::String error; };
    const Case cases[] = {
        { "empty path", juce::File(), notFound },
        { "missing file", temp.dir.getChildFile ("nope.txt"), notFound },
        { "folder", temp.dir, notFound },
        { "device", juce::File ("/dev/null"), utf8 ("일반 파일이 아니어서 읽을 수 없습니다 (장치): /dev/null.") },
        { "4 MiB + 1 byte", temp.write ("big.txt", oversize), tooLarge },
        { "one usable point", temp.write ("one.txt", oneLineOnly), noData },
        { "empty file", temp.write ("empty.txt", ""), noData },
        { "binary", temp.write ("bin.txt", std::string ("\x00\x01\xff\xfe\x80 \x10", 7)), noData },
        { "UTF-16 text without numbers", temp.write ("u16.txt", std::string ("\xff\xfeh\0i\0", 6)), noData },
        { "byte-order mark only", temp.write ("bom.txt", "\xef\xbb\xbf"), noData },
        { "sensitivity beyond a float", temp.write ("sf.txt", "\"Sens Factor =1e39dB\"\n20 0\n1000 1\n"), noData },
        { "sensitivity beyond a double", temp.write ("sd.txt", "\"Sens Factor =-1e400dB\"\n20 0\n1000 1\n"), noData },
        { "sensitivity exponent overflow", temp.write ("se.txt", "\"Sens Factor =1e3333333333\"\n20 0\n1000 1\n"), noData },
        { "frequencies that are 0 as floats", temp.write ("tiny.txt", "1e-268 3\n1e-50 2\n1000 1\n"), noData },
        { "cut-off UTF-8", temp.write ("cut.txt", "\xf0\x9f"), noData },
        // Rows whose level or frequency is not a finite number are no points.
        { "no finite level", temp.write ("garbage.txt", "20 abc\n1000 NaN\n20000 1e400\n"), noData },
        { "no finite frequency", temp.write ("garbage-f.txt", "inf 1\n1e999 2\nabc 3\n"), noData },
        { "more bad rows than points", temp.write ("mostly-bad.txt", "20 0\n20000 1\n100 x\n200 -\n300 1e400\n"), noData },
    };

    for (const auto& c : cases)
    {
        juce::String error = "unchanged?";
        EXPECT_FALSE (cal.loadFile (c.file, error)) << c.what;
        EXPECT_EQ (error, c.error) << c.what;

        EXPECT_TRUE (cal.isLoaded()) << c.what;
        EXPECT_FLOAT_EQ (cal.correctionAt (20000.0f), 3.0f) << c.what;
        EXPECT_EQ (cal.getFileName(), "good.txt") << c.what;
        EXPECT_EQ (levels.getMicCalPath(), good.getFullPathName()) << c.what;
    }

    // As many bad rows as points: the points load, the bad rows are none of
    // them (a row read as 0 dB would give 0 at 1 kHz; the line between the
    // ends gives -ln(50)/ln(1000)).
    load (cal, temp.write ("some-bad.txt", "20 0\r\n1000 NaN\r\n20000 1\r\n2000\tabc\r\n"));
    EXPECT_EQ (cal.getSummary(), utf8 ("20Hz ~ 20.0kHz  ·  2점"));
    EXPECT_NEAR (cal.correctionAt (1000.0f), -std::log (50.0) / std::log (1000.0), 1e-6);

    // Exactly 4 MiB is still read.
    std::string limit = "20 0\n20000 6\n#";
    limit.resize (4194304, 'x');
    load (cal, temp.write ("limit.txt", limit));
    EXPECT_FLOAT_EQ (cal.correctionAt (20000.0f), -6.0f);
}

TEST (MicCalibration, StoredPathLifecycle)
{
    TempFolder temp;
    auto& levels = ReferenceLevels::instance();

    const auto file = temp.write ("mic.cal", "20 1\n20000 2\n");
    {
        MicCalibration cal;
        load (cal, file);
    }
    EXPECT_EQ (levels.getMicCalPath(), file.getFullPathName());

    // Start-up: the remembered file is loaded again.
    MicCalibration restarted;
    juce::String error;
    EXPECT_TRUE (restarted.loadSaved (error));
    EXPECT_TRUE (restarted.isLoaded());
    EXPECT_EQ (restarted.getFileName(), "mic.cal");
    EXPECT_EQ (restarted.getUnreadStoredPath(), "");

    // A deleted file: the curve stays in force but no file name is shown.
    ASSERT_TRUE (file.deleteFile());
    EXPECT_TRUE (restarted.isLoaded());
    EXPECT_EQ (restarted.getFileName(), "");
    EXPECT_FLOAT_EQ (restarted.correctionAt (20000.0f), -2.0f);

    // The next start cannot read it (a drive not mounted): it measures
    // without a curve, says why, and keeps the stored path for the start
    // after, which reads the file again once it is back.
    MicCalibration again;
    EXPECT_FALSE (again.loadSaved (error));
    EXPECT_EQ (error, notFound);
    EXPECT_FALSE (again.isLoaded());
    EXPECT_EQ (levels.getMicCalPath(), file.getFullPathName());
    EXPECT_EQ (again.getUnreadStoredPath(), file.getFullPathName());

    temp.write ("mic.cal", "20 1\n20000 2\n");
    MicCalibration back;
    EXPECT_TRUE (back.loadSaved (error));
    EXPECT_TRUE (back.isLoaded());
    EXPECT_EQ (back.getUnreadStoredPath(), "");

    // A stored path that is not absolute cannot name the file; it is kept
    // all the same.
    ASSERT_TRUE (levels.setMicCalPath ("relative/mic.txt"));
    error.clear();
    EXPECT_FALSE (again.loadSaved (error));
    EXPECT_EQ (error, notFound);
    EXPECT_EQ (levels.getMicCalPath(), "relative/mic.txt");

    // clear forgets everything, the stored path included.
    const auto other = temp.write ("other.txt", "Sens Factor = 3\n20 1\n20000 2\n");
    load (restarted, other);
    EXPECT_EQ (levels.getMicCalPath(), other.getFullPathName());
    restarted.clear();
    EXPECT_FALSE (restarted.isLoaded());
    EXPECT_EQ (restarted.getSummary(), "");
    EXPECT_EQ (restarted.getFileName(), "");
    EXPECT_FALSE (restarted.hasSensitivity());
    EXPECT_EQ (restarted.getSensitivity(), 0.0f);
    EXPECT_EQ (restarted.correctionAt (1000.0f), 0.0f);
    EXPECT_EQ (levels.getMicCalPath(), "");

    EXPECT_EQ (&MicCalibration::instance(), &MicCalibration::instance());
    EXPECT_FALSE (MicCalibration::instance().isLoaded());
}

// A calibration file that is a named pipe is refused at once, named as the
// pipe it is, from the page and at start-up through the remembered path
// (which is kept): it would hold the program, before its window ever came
// up, until something wrote to the pipe.
TEST (MicCalibration, ANamedPipeIsRefusedWithoutWaiting)
{
    TempFolder temp;
    auto& levels = ReferenceLevels::instance();
    NamedPipe pipe (temp.dir.getChildFile ("mic.txt"));
    ASSERT_TRUE (pipe.made);

    const auto isAPipe = utf8 ("일반 파일이 아니어서 읽을 수 없습니다 (이름 있는 파이프): ") + pipe.file.getFullPathName() + ".";
    MicCalibration cal;
    juce::String error;
    bool loaded = true;
    EXPECT_TRUE (pipe.endsWithin (5000, [&] { loaded = cal.loadFile (pipe.file, error); }));
    EXPECT_FALSE (loaded);
    EXPECT_EQ (error, isAPipe);
    EXPECT_FALSE (cal.isLoaded());

    ASSERT_TRUE (levels.setMicCalPath (pipe.file.getFullPathName()));
    error.clear();
    EXPECT_TRUE (pipe.endsWithin (5000, [&] { loaded = cal.loadSaved (error); }));
    EXPECT_FALSE (loaded);
    EXPECT_EQ (error, isAPipe);
    EXPECT_FALSE (cal.isLoaded());
    EXPECT_EQ (levels.getMicCalPath(), pipe.file.getFullPathName());
}
