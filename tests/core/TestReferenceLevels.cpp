/*
 * Checks how the reference levels are loaded, clamped, saved and reset, using real files in the
 * platform's settings folder. writeSettings() prepares a file, a ReferenceLevels over
 * Platform::openSettings() loads it, and a second record or the raw file text shows what reached
 * the disk. The first test needs a settings folder without the regular file, and has to be the
 * first use of instance() in the process, since it expects the initial values there. The later
 * tests that touch the disk use file names of their own and so do not disturb one another.
 */
#include <gtest/gtest.h>

#include "core/Platform.h"
#include "core/ReferenceLevels.h"
#include "core/SettingsWriter.h"
#include "tests/support/FileSizeLimit.h"

namespace
{
// Builds the path independently of openSettings(), so both must agree on folder and extension, or
// the checks would look at the wrong file.
juce::File settingsFileOf (const juce::String& name)
{
    return Platform::settingsFolder().getChildFile (name + ".settings");
}

// Writes a settings file holding exactly the given key/value texts.
void writeSettings (const juce::String& name, const juce::StringPairArray& values)
{
    auto props = Platform::openSettings (name);
    // Drops the keys of an earlier call under the same name. The clamp test rewrites one file for
    // each case, and a leftover key would mix into the next.
    props->clear();
    for (auto& key : values.getAllKeys())
        props->setValue (key, values[key]);
    // A fatal ASSERT needs a function returning void, and it leaves only this helper: the calling
    // test carries on after the failure.
    ASSERT_TRUE (SettingsWriter::save (*props));
}

// A file that does not exist gives an empty text.
juce::String fileText (const juce::File& f)
{
    juce::MemoryBlock mb;
    f.loadFileAsData (mb);
    return mb.toString();
}
} // namespace

TEST (ReferenceLevels, WithoutSettingsFileGivesInitialValuesAndWritesNothingUntilSaved)
{
    const auto settings = settingsFileOf (ReferenceLevels::settingsName);
    // Has to hold before instance() is first called, as a file left by an earlier run would be
    // loaded in place of the initial values.
    ASSERT_FALSE (settings.exists());

    auto& levels = ReferenceLevels::instance();
    EXPECT_EQ (&levels, &ReferenceLevels::instance());
    EXPECT_EQ (levels.outputRefDBFS.load(), -20.0f);
    EXPECT_EQ (levels.targetSPL.load(), 85.0f);
    EXPECT_EQ (levels.micRefSPL.load(), 94.0f);
    EXPECT_EQ (levels.micCalOffset.load(), 0.0f);
    EXPECT_FALSE (levels.micCalibrated.load());
    EXPECT_EQ (levels.inputTargetDBFS.load(), -18.0f);
    EXPECT_EQ (levels.micInputChannel.load(), 0);
    EXPECT_EQ (levels.getMicCalPath(), "");
    // Neither loading nor reading the values may create the file as a side effect.
    EXPECT_FALSE (settings.exists());

    // -12.5 and 121.25 are exact in binary and lie within the loading ranges, so they can be
    // compared for equality after the trip through text.
    levels.outputRefDBFS = -12.5f;
    levels.micCalOffset = 121.25f;
    levels.micCalibrated = true;
    levels.micInputChannel = 1;
    ASSERT_TRUE (levels.save());
    ASSERT_TRUE (settings.existsAsFile());

    // The framework's XML properties layout, keys in the order written.
    const auto text = fileText (settings);
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    const char* keys[] = { "outputRefDBFS", "targetSPL", "micRefSPL", "micCalOffset",
                           "micCalibrated", "inputTargetDBFS", "micInputChannel" };
    // indexOf gives -1 for a missing key, so the strict comparison fails for an absent key as well
    // as for one out of order.
    int last = -1;
    for (auto* key : keys)
    {
        const int at = text.indexOf (juce::String ("name=\"") + key + "\"");
        EXPECT_GT (at, last) << key;
        last = at;
    }

    // A second record reads back what was saved.
    ReferenceLevels reread (Platform::openSettings (ReferenceLevels::settingsName));
    EXPECT_EQ (reread.outputRefDBFS.load(), -12.5f);
    EXPECT_EQ (reread.micCalOffset.load(), 121.25f);
    EXPECT_TRUE (reread.micCalibrated.load());
    EXPECT_EQ (reread.micInputChannel.load(), 1);
    EXPECT_EQ (reread.targetSPL.load(), 85.0f);

    // The calibration path: stored, read back by a fresh record, removed by "".
    ASSERT_TRUE (levels.setMicCalPath ("/home/user/UMIK 7001234.txt"));
    EXPECT_EQ (levels.getMicCalPath(), "/home/user/UMIK 7001234.txt");
    EXPECT_EQ (ReferenceLevels (Platform::openSettings (ReferenceLevels::settingsName)).getMicCalPath(),
               "/home/user/UMIK 7001234.txt");
    ASSERT_TRUE (levels.setMicCalPath (""));
    EXPECT_EQ (levels.getMicCalPath(), "");
    EXPECT_FALSE (fileText (settings).contains ("micCalPath"));
}

TEST (ReferenceLevels, StoredValuesAreClampedWhenLoaded)
{
    struct Case { const char* key; const char* stored; float expected; };
    // Levels beyond a range go to the nearest bound: outputRefDBFS -60 to 0, targetSPL 50 to 110,
    // micRefSPL 50 to 130, micCalOffset -60 to 200, inputTargetDBFS -60 to -3. The input channel
    // differs: outside 0 to 63 it falls back to 0, so 64 gives 0 and not 63.
    const Case cases[] = {
        { "outputRefDBFS",   "5",    0.0f },   { "outputRefDBFS",   "-100", -60.0f },
        { "targetSPL",       "200",  110.0f }, { "targetSPL",       "10",   50.0f },
        { "micRefSPL",       "140",  130.0f }, { "micRefSPL",       "20",   50.0f },
        { "micCalOffset",    "-100", -60.0f }, { "micCalOffset",    "250",  200.0f },
        { "micCalOffset",    "120.5", 120.5f },
        { "inputTargetDBFS", "-1",   -3.0f },  { "inputTargetDBFS", "-90",  -60.0f },
        // The microphone's device input number is kept; what is no input
        // number gives input 1.
        { "micInputChannel", "7",    7.0f },   { "micInputChannel", "-2",   0.0f },
        { "micInputChannel", "1",    1.0f },   { "micInputChannel", "63",   63.0f },
        { "micInputChannel", "64",   0.0f },   { "micInputChannel", "abc",  0.0f },
        // Non-finite text takes the initial value rather than a bound or NaN.
        { "targetSPL",       "inf",  85.0f },  { "micCalOffset",    "nan",  0.0f },
        // Numbers the framework's own reader overflows on.
        { "targetSPL",       "1e3333333333", 85.0f }, { "micRefSPL", "1e400", 94.0f },
        { "micCalOffset",    "1e-3333333333", 0.0f },
        { "micInputChannel", "-2147483648", 0.0f },   { "micInputChannel", "99999999999999999999", 0.0f },
    };

    for (const auto& c : cases)
    {
        juce::StringPairArray values;
        values.set (c.key, c.stored);
        writeSettings ("VYR Clamp Test", values);

        // Destroyed at the end of each pass, before the next case rewrites the same file.
        ReferenceLevels levels (Platform::openSettings ("VYR Clamp Test"));
        const juce::String key (c.key);
        // The last branch takes whatever key is not named above it, so a new key in the table
        // needs its own line here, or it would be compared with the input channel.
        const float got = key == "outputRefDBFS"   ? levels.outputRefDBFS.load()
                        : key == "targetSPL"       ? levels.targetSPL.load()
                        : key == "micRefSPL"       ? levels.micRefSPL.load()
                        : key == "micCalOffset"    ? levels.micCalOffset.load()
                        : key == "inputTargetDBFS" ? levels.inputTargetDBFS.load()
                                                   : (float) levels.micInputChannel.load();
        EXPECT_EQ (got, c.expected) << c.key << " stored as " << c.stored;
    }

    // Values stored during the run are written as they are, not clamped.
    ReferenceLevels levels (Platform::openSettings ("VYR Clamp Test"));
    levels.targetSPL = 140.0f;
    ASSERT_TRUE (levels.save());
    // Read straight from the properties, because a new ReferenceLevels would clamp the 140 to 110
    // and hide what was stored.
    EXPECT_EQ (Platform::openSettings ("VYR Clamp Test")->getDoubleValue ("targetSPL"), 140.0);
}

TEST (ReferenceLevels, ResetKeepsInputChannelAndDoesNotSave)
{
    juce::StringPairArray values;
    values.set ("outputRefDBFS", "-30");
    values.set ("micCalibrated", "1");
    values.set ("micInputChannel", "1");
    writeSettings ("VYR Reset Test", values);
    // The raw text is kept so that the final comparison shows any write at all, even one that
    // stores equal values in another form.
    const auto before = fileText (settingsFileOf ("VYR Reset Test"));

    ReferenceLevels levels (Platform::openSettings ("VYR Reset Test"));
    EXPECT_EQ (levels.outputRefDBFS.load(), -30.0f);
    EXPECT_TRUE (levels.micCalibrated.load());
    // Set in memory only, so the reset has to undo unsaved changes as well as loaded values.
    levels.micCalOffset = 100.0f;

    levels.resetToDefaults();
    EXPECT_EQ (levels.outputRefDBFS.load(), -20.0f);
    EXPECT_EQ (levels.targetSPL.load(), 85.0f);
    EXPECT_EQ (levels.micRefSPL.load(), 94.0f);
    EXPECT_EQ (levels.micCalOffset.load(), 0.0f);
    EXPECT_FALSE (levels.micCalibrated.load());
    EXPECT_EQ (levels.inputTargetDBFS.load(), -18.0f);
    // Still the 1 loaded from the file, where the initial value would be 0.
    EXPECT_EQ (levels.micInputChannel.load(), 1);
    // Compared while levels is still alive, so this covers the reset itself and not its
    // destruction.
    EXPECT_EQ (fileText (settingsFileOf ("VYR Reset Test")), before);
}

TEST (ReferenceLevels, WithoutSettingsFileObjectOperationsDoNothing)
{
    // With no settings object the initial values still apply, but saving and setting the path
    // report false, and the refused path is not kept in memory either.
    ReferenceLevels levels (nullptr);
    EXPECT_EQ (levels.outputRefDBFS.load(), -20.0f);
    EXPECT_FALSE (levels.save());
    EXPECT_FALSE (levels.setMicCalPath ("/x.txt"));
    EXPECT_EQ (levels.getMicCalPath(), "");
}

TEST (ReferenceLevels, FailedWriteIsReportedAndLeavesTheOldFile)
{
    juce::StringPairArray values;
    values.set ("outputRefDBFS", "-30");
    writeSettings ("VYR Full Disk Test", values);
    const auto file = settingsFileOf ("VYR Full Disk Test");
    // Its length in characters also serves below as a limit in bytes; the two agree because the
    // file is plain ASCII.
    const auto before = fileText (file);

    ReferenceLevels levels (Platform::openSettings ("VYR Full Disk Test"));
    levels.outputRefDBFS = -25.0f;
    {
        // Room for the old file's size but not for the seven keys.
        FileSizeLimit limit ((rlim_t) before.length());
        EXPECT_FALSE (levels.save());
        // The setter reports the failure, yet the path stays pending: the later successful save()
        // writes it together with the level, as the last reread shows.
        EXPECT_FALSE (levels.setMicCalPath ("/a/rather/long/path/to/the/calibration/file.txt"));

        // A record destroyed with its change still pending keeps the old file
        // too, rather than leaving it to PropertiesFile's own save, which
        // takes a short write for success.
        ReferenceLevels other (Platform::openSettings ("VYR Full Disk Test"));
        // Declared after the limit, so it is destroyed first, while the limit still holds.
        // Declared before it, its destructor would run with room to write.
        other.micRefSPL = 114.0f;
        EXPECT_FALSE (other.save());
    }
    // Compared after the block, so that the destruction of the second record is covered as well.
    EXPECT_EQ (fileText (file), before);

    // With room again the pending change is written.
    EXPECT_TRUE (levels.save());
    ReferenceLevels reread (Platform::openSettings ("VYR Full Disk Test"));
    EXPECT_EQ (reread.outputRefDBFS.load(), -25.0f);
    EXPECT_EQ (reread.getMicCalPath(), "/a/rather/long/path/to/the/calibration/file.txt");

    // A folder standing where the file should be is a failure too.
    ASSERT_TRUE (settingsFileOf ("VYR Blocked Test").createDirectory());
    ReferenceLevels blocked (Platform::openSettings ("VYR Blocked Test"));
    // Differs from the initial 85, so there is a change to write and the failure cannot be skipped
    // as nothing to do.
    blocked.targetSPL = 90.0f;
    EXPECT_FALSE (blocked.save());
}
