#include <gtest/gtest.h>

#include "core/AtomicFile.h"
#include "core/Platform.h"

#include <cwctype>

TEST (Platform, SettingsLiveInOneFolderUnderTheTestHome)
{
    auto home = juce::File (juce::SystemStats::getEnvironmentVariable ("HOME", {}));
    auto folder = Platform::settingsFolder();
    EXPECT_TRUE (folder.isDirectory());
    EXPECT_EQ (folder.getFileName(), "VYR");
    EXPECT_TRUE (folder.isAChildOf (home));

    auto settings = Platform::openSettings ("VYR Test");
    settings->setValue ("k", 3);
    ASSERT_TRUE (settings->save());
    EXPECT_TRUE (folder.getChildFile ("VYR Test.settings").existsAsFile());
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
