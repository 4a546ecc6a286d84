#include <gtest/gtest.h>

#include "core/AtomicFile.h"
#include "core/Platform.h"
#include "core/SettingsWriter.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/NamedPipe.h"
#include "tests/support/Slowdown.h"
#include "tests/support/ThreadCpuTime.h"
#include "tests/support/UiTestSupport.h"

#include <cstring>
#include <cwctype>
#include <limits>
#include <unistd.h>

TEST (Platform, SettingsLiveInOneFolderUnderTheTestHome)
{
    auto home = juce::File (juce::SystemStats::getEnvironmentVariable ("HOME", {}));
    auto folder = Platform::settingsFolder();
    EXPECT_TRUE (folder.isDirectory());
    EXPECT_EQ (folder.getFileName(), "VYR");
    EXPECT_TRUE (folder.isAChildOf (home));

    auto settings = Platform::openSettings ("VYR Test");
    settings->setValue ("k", 3);
    ASSERT_TRUE (SettingsWriter::save (*settings));
    EXPECT_TRUE (folder.getChildFile ("VYR Test.settings").existsAsFile());
}

// The framework's own writer takes a short write for success and puts the cut
// file in place. Whatever a caller's options ask for, none of its saving
// paths (save, saveIfNeeded, the timed save, the destructor) may touch the
// file; after a failed SettingsWriter::save the old file stays as it was.
TEST (Platform, FrameworkNeverWritesASettingsFile)
{
    const auto file = Platform::settingsFolder().getChildFile ("VYR Short Write.settings");
    {
        auto settings = Platform::openSettings ("VYR Short Write");
        settings->setValue ("step", "prep");
        ASSERT_TRUE (SettingsWriter::save (*settings));
    }
    juce::MemoryBlock before;
    ASSERT_TRUE (file.loadFileAsData (before));

    auto options = Platform::settingsOptions ("VYR Short Write");
    options.millisecondsBeforeSaving = 100;
    options.doNotSave = false;
    {
        auto settings = Platform::openSettings ("VYR Short Write", options);
        settings->setValue ("states", juce::String::repeatedString ("device=1;", 40));
        FileSizeLimit limit (128);
        EXPECT_FALSE (SettingsWriter::save (*settings));
        EXPECT_FALSE (settings->saveIfNeeded());
        EXPECT_FALSE (settings->save());
        UiTest::pump (300);   // the timed save
    }   // and the destructor's save

    juce::MemoryBlock after;
    ASSERT_TRUE (file.loadFileAsData (after));
    EXPECT_EQ (after, before);
    EXPECT_EQ (file.getParentDirectory().findChildFiles (juce::File::findFiles, false, "*Short Write*").size(), 1);
}

TEST (Platform, HangulCountsAsLetters)
{
    EXPECT_TRUE (juce::CharacterFunctions::isLetterOrDigit ((juce::juce_wchar) 0xc6b0)); // 우
    EXPECT_TRUE (std::iswalpha ((wint_t) 0xac00));
}

TEST (Platform, RawArgumentsExcludeTheProgram)
{
    auto args = Platform::rawArguments();
    for (auto& a : args)
        EXPECT_FALSE (a.endsWith ("core_TestPlatform"));
}

TEST (AtomicFile, ReplacesContentAndKeepsOldFileOnFailure)
{
    auto dir = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("vyr-atomic", "");
    ASSERT_TRUE (dir.createDirectory());
    auto f = dir.getChildFile ("a.json");

    ASSERT_TRUE (AtomicFile::writeText (f, "one\ntwo\n", true));
    juce::MemoryBlock mb;
    f.loadFileAsData (mb);
    EXPECT_EQ (mb.toString(), "one\r\ntwo\r\n");

    // A target inside a read-only folder cannot be replaced: the old content stays.
    ASSERT_TRUE (dir.setReadOnly (true));
    const bool root = geteuid() == 0;
    if (! root)
    {
        EXPECT_FALSE (AtomicFile::writeText (f, "three", false));
        EXPECT_EQ (f.loadFileAsString(), "one\r\ntwo\r\n");
    }
    dir.setReadOnly (false);

    // A directory is never a valid target.
    EXPECT_FALSE (AtomicFile::writeText (dir, "x", false));
    dir.deleteRecursively();
}

namespace
{
juce::String textOf (const juce::File& f)
{
    juce::MemoryBlock mb;
    f.loadFileAsData (mb);
    return mb.toString();
}

struct ScratchFolder
{
    ScratchFolder() { dir.createDirectory(); }
    ~ScratchFolder() { dir.deleteRecursively (false); }

    juce::File dir = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("vyr-links", "");
};

bool link (const juce::File& at, const juce::String& pointsTo)
{
    return symlink (pointsTo.toRawUTF8(), at.getFullPathName().toRawUTF8()) == 0;
}
} // namespace

// Saving to a symbolic link writes the file the link chain ends in and leaves
// every link in place, the way the kernel resolves it (a relative link is
// read in the folder the link really lies in).
TEST (AtomicFile, WritesThroughSymbolicLinks)
{
    ScratchFolder s;
    const auto& d = s.dir;
    ASSERT_TRUE (d.getChildFile ("b/c").createDirectory());
    ASSERT_TRUE (d.getChildFile ("real.txt").replaceWithText ("old"));
    ASSERT_TRUE (link (d.getChildFile ("abs"), d.getChildFile ("real.txt").getFullPathName()));
    ASSERT_TRUE (link (d.getChildFile ("rel"), "real.txt"));
    ASSERT_TRUE (link (d.getChildFile ("chain"), "rel"));
    ASSERT_TRUE (link (d.getChildFile ("a"), "b/c"));                  // a folder link
    ASSERT_TRUE (link (d.getChildFile ("b/c/up"), "../up.txt"));       // lands in b/, not beside a
    ASSERT_TRUE (link (d.getChildFile ("dangling"), "made/new.txt"));
    ASSERT_TRUE (d.getChildFile ("made").createDirectory());

    struct Case { const char* write; const char* lands; };
    for (const auto& c : { Case { "abs", "real.txt" }, Case { "rel", "real.txt" }, Case { "chain", "real.txt" },
                           Case { "a/up", "b/up.txt" }, Case { "dangling", "made/new.txt" } })
    {
        SCOPED_TRACE (c.write);
        const auto text = juce::String ("via ") + c.write;
        ASSERT_TRUE (AtomicFile::writeText (d.getChildFile (c.write), text, false));
        EXPECT_TRUE (d.getChildFile (c.write).isSymbolicLink());
        EXPECT_EQ (textOf (d.getChildFile (c.lands)), text);
    }
    for (const auto* name : { "abs", "rel", "chain", "a", "b/c/up", "dangling" })
        EXPECT_TRUE (d.getChildFile (name).isSymbolicLink()) << name;
    EXPECT_FALSE (d.getChildFile ("up.txt").exists());

    // A loop cannot be written; nothing is created.
    ASSERT_TRUE (link (d.getChildFile ("loop1"), "loop2"));
    ASSERT_TRUE (link (d.getChildFile ("loop2"), "loop1"));
    EXPECT_FALSE (AtomicFile::writeText (d.getChildFile ("loop1"), "x", false));
    EXPECT_TRUE (d.getChildFile ("loop1").isSymbolicLink());

    // Settings kept elsewhere and linked into the settings folder.
    const auto settingsLink = Platform::settingsFolder().getChildFile ("VYR Linked.settings");
    ASSERT_TRUE (link (settingsLink, d.getChildFile ("linked.settings").getFullPathName()));
    auto settings = Platform::openSettings ("VYR Linked");
    settings->setValue ("upd_skip", "2.1");
    EXPECT_TRUE (SettingsWriter::save (*settings));
    EXPECT_TRUE (settingsLink.isSymbolicLink());
    EXPECT_EQ (Platform::openSettings ("VYR Linked")->getValue ("upd_skip"), "2.1");
    EXPECT_TRUE (textOf (d.getChildFile ("linked.settings")).contains ("2.1"));

    EXPECT_EQ (d.findChildFiles (juce::File::findFiles, true, ".*").size(), 0) << "a temporary file was left behind";
    EXPECT_EQ (Platform::settingsFolder().findChildFiles (juce::File::findFiles, false, ".*").size(), 0);
}

// Linux takes file names of up to 255 bytes; a Hangul syllable is 3 bytes. A
// name that fits must be writable even though the temporary file beside it
// carries a longer name of its own.
TEST (AtomicFile, LongestNamesCanBeWritten)
{
    ScratchFolder s;
    const auto syllables = [] (int n) { return juce::String::repeatedString (juce::String::fromUTF8 ("가"), n); };

    for (const auto& name : { syllables (80) + ".vyr", syllables (81) + ".pdf", syllables (82) + ".csv",
                              syllables (83) + ".vyr", syllables (84) + ".ab", syllables (81) + ".html",
                              "a." + juce::String::repeatedString ("x", 252), juce::String::repeatedString ("n", 255) })
    {
        SCOPED_TRACE (name.getNumBytesAsUTF8());
        ASSERT_LE (name.getNumBytesAsUTF8(), 255u);
        const auto target = s.dir.getChildFile (name);
        ASSERT_TRUE (AtomicFile::writeText (target, "first", false));
        ASSERT_TRUE (AtomicFile::writeText (target, "second", false));
        EXPECT_EQ (textOf (target), "second");
        EXPECT_TRUE (target.deleteFile());
    }
    EXPECT_EQ (s.dir.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}

#include "core/JsonReader.h"

TEST (JsonReader, RejectsDeepNestingAndOversizeBeforeParsing)
{
    juce::var v;
    EXPECT_TRUE (JsonReader::parse ("{\"a\": [1, {\"b\": \"[[[\"}]}", v));
    EXPECT_EQ (JsonReader::nestingDepth ("{\"a\": [1, {\"b\": \"[[[\"}]}"), 3);

    // Far deeper than the parser's stack could take.
    juce::String deep = juce::String::repeatedString ("[", 100000) + juce::String::repeatedString ("]", 100000);
    EXPECT_FALSE (JsonReader::parse (deep, v));
    EXPECT_TRUE (v.isVoid());

    EXPECT_FALSE (JsonReader::parse ("[1, 2, 3]", v, 4));
    EXPECT_FALSE (JsonReader::parse ("{broken", v));
}

TEST (JsonReader, GuardFollowsTheParsersGrammar)
{
    juce::var v;
    const auto deep = juce::String::repeatedString ("[", 100000);

    // A quote of the other kind, or an escaped one, inside a string hides
    // nothing: the brackets after the string still count.
    for (const auto& hider : { juce::String ("['\"', "), juce::String ("[\"'\", "),
                               juce::String ("['\\'', "), juce::String ("[\"\\\"\", ") })
    {
        EXPECT_GT (JsonReader::nestingDepth (hider + deep), 64) << hider;
        EXPECT_FALSE (JsonReader::parse (hider + deep, v)) << hider;
    }
    // Brackets inside either kind of string are text.
    EXPECT_EQ (JsonReader::nestingDepth ("['[[', \"{{\", 'a\\'[']"), 1);
    EXPECT_TRUE (JsonReader::parse ("['[[', \"{{\", 'a\\'[']", v));
    EXPECT_EQ (v[2].toString(), "a'[");

    // Texts that end inside a number or string, a minus without digits;
    // numbers beyond a double; and numbers that are fine, however many
    // digits they spell (the framework's reader overflows on some of them:
    // ours reads them whole).
    struct Case { const char* text; bool ok; };
    for (const auto& c : std::initializer_list<Case> {
             { "[-", false }, { "{\"ok\":-", false }, { "[-a]", false }, { "[- 1]", false },
             { "[1", false }, { "[1e", false }, { "{\"a\":'x", false }, { "['x\\", false },
             { "[12345678901234567890]", true }, { "[9223372036854775808]", true },
             { "[-9223372036854775808]", true }, { "[1e3333333333]", false },
             { "[1e400]", false }, { "[-1e400]", false },
             { "[9223372036854775807, -9223372036854775807]", true }, { "[1e-400]", true },
             { "[-0.5e-3, 1E+2, 0.000000000000000000000000000001]", true },
             { "[1.7976931348623157e308]", true }, { "[1e0300]", true },
             // A key that stands twice takes the later value as it stands: a
             // text is never read as a number to compare it (where the
             // framework overflows on a long exponent).
             { "{\"a\":[4.],\"a\":[\"5e5555555555\"]}", true },
             { "{\"a\":[4.],\"a\":[' -.5E+0005555555555x']}", true },
             { "{\"a\":[4.],\"a\":[\"5\\u00655555555555\"]}", true },
             { "{\"a\":[4.],\"a\":[\"5e555555555\", \"e5555555555\", \"Sub 5 e5555555555\"]}", true },
             { "{\"a\":[4.],\"a\":[\"1e\\u0031\\u0032\", \"5e00000000000000000009\"]}", true } })
    {
        EXPECT_EQ (JsonReader::parse (c.text, v), c.ok) << c.text;
    }

    EXPECT_EQ ((juce::int64) JsonReader::parse ("[9223372036854775807]", v) ? (juce::int64) v[0] : 0,
               std::numeric_limits<juce::int64>::max());
    ASSERT_TRUE (JsonReader::parse ("{\"a\":[4.],\"b\":1,\"a\":[\"5e5555555555\"]}", v));
    EXPECT_EQ (v["a"][0].toString(), "5e5555555555");
    EXPECT_EQ (v.getDynamicObject()->getProperties().getName (0).toString(), "a");
}

#include "core/JsonWriter.h"

TEST (JsonWriter, DoublesReadBackExactly)
{
    const double values[] = { std::numeric_limits<double>::max(), -std::numeric_limits<double>::max(),
                              std::numeric_limits<double>::min(), 3e-308,
                              0.1, 1.0 / 3.0, 2.0 / 3.0 * 1e-300, 123456789.123456789, 1e22, 1e17, 3.0, -0.0 };
    juce::Array<juce::var> list;
    for (double d : values)
        list.add (d);

    juce::var back;
    ASSERT_TRUE (JsonReader::parse (JsonWriter::toString (juce::var (list)), back));
    ASSERT_EQ (back.size(), (int) std::size (values));
    for (int i = 0; i < back.size(); ++i)
    {
        EXPECT_TRUE (back[i].isDouble()) << i;
        EXPECT_EQ ((double) back[i], values[i]) << JsonWriter::toString (back[i]);
    }
    // The framework's short form stays where it is exact.
    EXPECT_EQ (JsonWriter::toString (juce::var (0.5)), juce::var (0.5).toString());

    // Subnormals, which the framework's parser reads as 0, are written and
    // read exactly.
    EXPECT_EQ (JsonWriter::toString (juce::var (std::numeric_limits<double>::denorm_min())), juce::String ("4.940656458412465e-324"));
}

TEST (AtomicFile, LineEndConversionIsLinear)
{
    // 200,000 lines (about 4 MB): a quadratic conversion takes minutes.
    juce::String text;
    juce::MemoryBlock expected;
    {
        juce::MemoryOutputStream out, crlf (expected, false);
        for (int i = 0; i < 100000; ++i)
        {
            out << "    \"name\": \"\xed\x95\x9c " << i << "\",\n  },\r\n";
            crlf << "    \"name\": \"\xed\x95\x9c " << i << "\",\r\n  },\r\n";
        }
        text = out.toUTF8();
    }
    const auto file = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("big.json");

    // Processor time of this thread (the disk's time is not counted, nor a
    // busy machine's).
    const auto start = TestTiming::threadCpuMs();
    ASSERT_TRUE (AtomicFile::writeText (file, text, true));
    EXPECT_LT (TestTiming::threadCpuMs() - start, 2000.0 * TestTiming::slowdown());

    juce::MemoryBlock written;
    ASSERT_TRUE (file.loadFileAsData (written));
    EXPECT_TRUE (written == expected);

    ASSERT_TRUE (AtomicFile::writeText (file, "a\nb\r\nc\r\r\n\n", true));
    EXPECT_EQ (file.loadFileAsString(), "a\r\nb\r\nc\r\r\n\r\n");
}

#include "core/SettingsFileCheck.h"
#include "core/SettingsWriter.h"

TEST (SettingsFileCheck, OnlyTheFlatShapeWeWritePasses)
{
    struct Case { const char* text; bool sound; };
    for (const auto& c : std::initializer_list<Case> {
             { "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n  <VALUE name=\"k\" val=\"v &amp; &lt;&#54620;&#x1F600;\"/>\n</PROPERTIES>\n", true },
             { "<PROPERTIES/>", true },
             { "<PROPERTIES><VALUE val=\"1\"\n    name=\"k\"/><VALUE name=\"e\"/></PROPERTIES>", true },
             { "", false },
             { "\xef\xbb\xbf<PROPERTIES/>", false },
             { "<PROPERTIES><?" "?>x", false },
             { "<PROPERTIES><VALUE name=\"k\"><a>t<b><c/></b></a></VALUE></PROPERTIES>", false },
             { "<PROPERTIES><VALUE name=\"k\" val=\"\xe0\"/></PROPERTIES>", false },
             { "<PROPERTIES><VALUE name=\"\x80\x80\"/></PROPERTIES>", false },
             { "PROP\x80\x00\x00\x00", false },
             { "<PROPERTIES><VALUE name=\"k\" val=\"a<b\"/></PROPERTIES>", false },
             { "<PROPERTIES><VALUE name=\"k\" val=\"&#0;\"/></PROPERTIES>", false },
             { "<PROPERTIES><VALUE name=\"k\" val=\"&#99999999999;\"/></PROPERTIES>", false },
             { "<PROPERTIES><VALUE name=\"k\" val=\"&nbsp;\"/></PROPERTIES>", false },
             { "<PROPERTIES><VALUE name=\"k\" name=\"j\"/></PROPERTIES>", false },
             { "<PROPERTIES><VALUE name='k'/></PROPERTIES>", false },
             { "<PROPERTIES><VALUE name=\"k\"/></PROPERTIES>trailing", false },
             { "<PROPERTIES><VALUE name=\"k\"/>", false } })
    {
        EXPECT_EQ (SettingsFileCheck::isSound (c.text, std::strlen (c.text)), c.sound) << c.text;
    }
}

TEST (SettingsFileCheck, DamagedFileIsMovedAsideAndDefaultsAreUsed)
{
    const auto folder = Platform::settingsFolder();
    const auto file = folder.getChildFile ("VYR Check.settings");
    const auto other = folder.getChildFile ("VYR Other.settings");
    const char nested[] = "<PROPERTIES><VALUE name=\"k\"><a>t<b><c/></b></a></VALUE></PROPERTIES>";
    ASSERT_TRUE (file.replaceWithData (nested, sizeof (nested) - 1));
    ASSERT_TRUE (other.replaceWithText ("<PROPERTIES><VALUE name=\"k\" val=\"kept\"/></PROPERTIES>"));

    {
        auto settings = Platform::openSettings ("VYR Check");
        EXPECT_EQ (settings->getAllProperties().size(), 0);
        EXPECT_FALSE (file.exists());
        juce::MemoryBlock aside;
        ASSERT_TRUE (folder.getChildFile ("VYR Check.settings.bad").loadFileAsData (aside));
        EXPECT_EQ (aside, juce::MemoryBlock (nested, sizeof (nested) - 1));

        // A value that looks like XML is stored as text and read back as text.
        settings->setValue ("k", "<a>t<b><c/></b></a>");
        ASSERT_TRUE (SettingsWriter::save (*settings));
    }
    {
        auto settings = Platform::openSettings ("VYR Check");
        EXPECT_EQ (settings->getValue ("k"), "<a>t<b><c/></b></a>");
        EXPECT_TRUE (file.existsAsFile());
    }
    EXPECT_EQ (Platform::openSettings ("VYR Other")->getValue ("k"), "kept");

    // A named pipe where the file should be is no settings file: moved aside
    // at once (it would hold the program at start until something wrote to it).
    file.deleteFile();
    {
        NamedPipe pipe (file);
        ASSERT_TRUE (pipe.made);
        std::unique_ptr<juce::PropertiesFile> settings;
        EXPECT_TRUE (pipe.endsWithin (5000, [&] { settings = Platform::openSettings ("VYR Check"); }));
        EXPECT_EQ (settings->getAllProperties().size(), 0);
        EXPECT_FALSE (file.exists());
    }

    // A file that cannot be moved aside is left alone and never read.
    file.deleteFile();
    ASSERT_TRUE (file.createDirectory());
    EXPECT_EQ (Platform::openSettings ("VYR Check")->getAllProperties().size(), 0);
    EXPECT_TRUE (file.isDirectory());
}
