/*
 * Checks, through static calls without creating an application object, how a command line is
 * split, how one token becomes a folder, and what the Korean text table yields once parsed.
 */
#include <gtest/gtest.h>

#include "shell/VYRApplication.h"

TEST (CommandLine, SplitsAtBlanksAndKeepsQuotedPartsWhole)
{
    struct Case { const char* line; juce::StringArray tokens; };
    // Quotes stay on their token, so a quoted empty string still counts as one token while an
    // empty line gives none.
    const Case cases[] = {
        { "--shot out", { "--shot", "out" } },
        { "  --shot\t\"my shots\"\r\n demo  ", { "--shot", "\"my shots\"", "demo" } },
        { "", {} },
        { "\"\" a", { "\"\"", "a" } },
        { "--SHOT x", { "--SHOT", "x" } },
    };
    for (auto& c : cases)
        EXPECT_EQ (VYRApplication::tokenise (c.line), c.tokens) << c.line;
}

TEST (CommandLine, ShotFolderLosesOnePairOfQuotes)
{
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    EXPECT_EQ (VYRApplication::shotFolderFromToken ("\"my shots\""), cwd.getChildFile ("my shots"));
    // A lone leading quote is dropped too, without needing its partner.
    EXPECT_EQ (VYRApplication::shotFolderFromToken ("'x"), cwd.getChildFile ("x"));
    EXPECT_EQ (VYRApplication::shotFolderFromToken ("/tmp/a"), juce::File ("/tmp/a"));
}

TEST (CommandLine, LocalisationMapsTheFrameworkTexts)
{
    const auto text = VYRApplication::localisationText();
    // length() counts characters, not UTF-8 bytes, so a Hangul syllable adds one.
    EXPECT_EQ (text.length(), 1059);
    EXPECT_TRUE (text.startsWith ("language: Korean\ncountries: kr\n"));

    juce::LocalisedStrings strings (text, false);
    EXPECT_EQ (strings.translate ("OK"), juce::String::fromUTF8 ("확인"));
    EXPECT_EQ (strings.translate ("Cancel"), juce::String::fromUTF8 ("취소"));
    EXPECT_EQ (strings.translate ("Audio buffer size:"), juce::String::fromUTF8 ("버퍼 크기:"));
    EXPECT_EQ (strings.translate ("ok"), "ok");  // keys are case-sensitive
    // The language and countries lines are not mappings, and a repeated key would count once.
    EXPECT_EQ (strings.getMappings().size(), 28);
}
