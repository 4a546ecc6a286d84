#include <gtest/gtest.h>

#include "core/ChannelCatalogue.h"
#include "core/Platform.h"
#include "tests/support/NamedPipe.h"

#include <csignal>
#include <map>
#include <sys/resource.h>

namespace
{
juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

juce::MemoryBlock bytesOf (const juce::File& f)
{
    juce::MemoryBlock mb;
    f.loadFileAsData (mb);
    return mb;
}

// The bytes as a std::string, to compare (juce::MemoryBlock's own comparison
// hands a null pointer to memcmp when a block is empty).
std::string rawBytes (const juce::File& f)
{
    const auto mb = bytesOf (f);
    return { static_cast<const char*> (mb.getData()), mb.getSize() };
}

std::vector<juce::String> idsOf (const std::vector<ChannelDef>& channels)
{
    std::vector<juce::String> ids;
    for (auto& c : channels)
        ids.push_back (c.id);
    return ids;
}

juce::String pairOf (ChannelCatalogue& cat, const char* id)
{
    auto* c = cat.find (id);
    return c != nullptr ? c->pairId : juce::String ("<missing>");
}

/** A fresh folder per test for catalogue files handed to the constructor. */
struct TempFolder
{
    TempFolder() : dir (juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getNonexistentChildFile ("vyr-catalogue", ""))
    {
        dir.createDirectory();
    }
    ~TempFolder() { dir.deleteRecursively(); }

    juce::File file (const juce::String& content) const
    {
        auto f = dir.getNonexistentChildFile ("channel_catalogue", ".json");
        f.create();
        f.appendText (content, false, false, nullptr);
        return f;
    }

    juce::File dir;
};

/** Makes file writes beyond maxBytes fail, as on a full disk (also for root). */
struct FileSizeLimit
{
    explicit FileSizeLimit (rlim_t maxBytes)
    {
        std::signal (SIGXFSZ, SIG_IGN);
        getrlimit (RLIMIT_FSIZE, &saved);
        rlimit limited = saved;
        limited.rlim_cur = maxBytes;
        setrlimit (RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit() { setrlimit (RLIMIT_FSIZE, &saved); }

    rlimit saved {};
};

void expectDefaults (const std::vector<ChannelDef>& channels)
{
    EXPECT_EQ (idsOf (channels), idsOf (defaultChannels()));
}
} // namespace

TEST (ChannelCatalogue, FirstStartWritesTheDefaultsInTheFileFormat)
{
    const auto path = channelCataloguePath();
    EXPECT_EQ (path, Platform::settingsFolder().getChildFile ("channel_catalogue.json"));
    ASSERT_FALSE (path.exists());

    auto& cat = ChannelCatalogue::instance();
    EXPECT_EQ (&cat, &ChannelCatalogue::instance());
    ASSERT_EQ (cat.channels.size(), 19u);
    expectDefaults (cat.channels);
    ASSERT_TRUE (path.existsAsFile());
    EXPECT_TRUE (cat.lastSaveSucceeded());

    // UTF-8 without byte-order mark, CRLF line ends only, the framework's
    // multi-line layout and the key order of the format (written out by hand).
    const auto raw = bytesOf (path);
    const auto text = raw.toString();
    EXPECT_NE ((unsigned char) raw[0], 0xef);
    EXPECT_EQ (text.replace ("\r\n", "").indexOfChar ('\n'), -1);
    EXPECT_EQ (text.replace ("\r\n", "").indexOfChar ('\r'), -1);
    EXPECT_TRUE (text.startsWith ("[\r\n"
                                  "  {\r\n"
                                  "    \"id\": \"fl_tw\",\r\n"
                                  "    \"name\": \"FL Tweeter\",\r\n"
                                  "    \"group\": \"Front Left\",\r\n"
                                  "    \"bandLabel\": \"1k-20kHz\",\r\n"
                                  "    \"colour\": \"ff5eead4\",\r\n"
                                  "    \"driverType\": 0,\r\n"
                                  "    \"side\": 0,\r\n"
                                  "    \"pairId\": \"fr_tw\"\r\n"
                                  "  },\r\n"
                                  "  {\r\n"
                                  "    \"id\": \"fl_mr\",\r\n"));
    EXPECT_TRUE (text.endsWith ("    \"pairId\": \"rl_wf\"\r\n  }\r\n]"));

    juce::var parsed;
    ASSERT_TRUE (juce::JSON::parse (text, parsed).wasOk());
    ASSERT_EQ (parsed.size(), 19);

    // A Korean name keeps its letters in the id and is written as raw UTF-8.
    const auto id = cat.add (utf8 ("우퍼 (좌)"), utf8 ("앞 좌측"), 3, 0);
    EXPECT_EQ (id, utf8 ("우퍼_좌"));
    const auto written = bytesOf (path);
    const auto writtenText = juce::String::fromUTF8 ((const char*) written.getData(), (int) written.getSize());
    EXPECT_TRUE (writtenText.contains (utf8 ("\"name\": \"우퍼 (좌)\"")));
    EXPECT_TRUE (writtenText.contains (utf8 ("\"id\": \"우퍼_좌\"")));
    EXPECT_FALSE (writtenText.contains ("\\u"));
    EXPECT_EQ (ChannelCatalogue (path).find (utf8 ("우퍼_좌"))->name, utf8 ("우퍼 (좌)"));
}

TEST (ChannelCatalogue, DefaultChannelsAndGroups)
{
    const auto defaults = defaultChannels();
    ASSERT_EQ (defaults.size(), 19u);

    std::map<juce::String, const ChannelDef*> byId;
    for (auto& c : defaults)
        byId[c.id] = &c;
    ASSERT_EQ (byId.size(), 19u);

    // Every band label follows from the driver type, every pair is mutual
    // and joins a left and a right channel of one driver type.
    for (auto& c : defaults)
    {
        EXPECT_EQ (c.bandLabel, bandLabelFor (c.driverType)) << c.id;
        if (c.pairId.isEmpty())
        {
            EXPECT_EQ (c.side, 2) << c.id;
            continue;
        }
        ASSERT_EQ (byId.count (c.pairId), 1u) << c.id;
        const auto& p = *byId[c.pairId];
        EXPECT_EQ (p.pairId, c.id);
        EXPECT_EQ (p.driverType, c.driverType);
        EXPECT_EQ (p.side + c.side, 1);
    }

    const auto& sub = *byId["sub_r"];
    EXPECT_EQ (sub.name, "Sub Right");
    EXPECT_EQ (sub.group, "Subwoofer");
    EXPECT_EQ (sub.colour, 0xff818cf8u);
    EXPECT_EQ (sub.bandLabel, "20-200Hz");
    EXPECT_EQ (byId["ce_tw"]->colour, 0xfff9a8d4u);
    EXPECT_EQ (byId["fr_wf"]->colour, 0xffef4444u);

    EXPECT_EQ (bandLabelFor (1), "150-8kHz");
    EXPECT_EQ (bandLabelFor (2), "50-4kHz");
    EXPECT_EQ (bandLabelFor (3), "30-2kHz");
    EXPECT_EQ (bandLabelFor (5), "");
    EXPECT_EQ (bandLabelFor (-1), "");

    TempFolder temp;
    ChannelCatalogue cat (temp.dir.getChildFile ("c.json"));
    const std::vector<juce::String> expectedGroups { "Front Left", "Center (Dash)", "Front Right",
                                                     "Rear Left", "Subwoofer", "Rear Right" };
    EXPECT_EQ (cat.groupNames(), expectedGroups);

    const auto groups = cat.groups();
    ASSERT_EQ (groups.size(), 6u);
    EXPECT_EQ (groups[4].group, "Subwoofer");
    EXPECT_EQ (idsOf (groups[4].channels), (std::vector<juce::String> { "sub_l", "sub_c", "sub_r" }));
    EXPECT_EQ (idsOf (cat.channelsInGroup ("Front Left")),
               (std::vector<juce::String> { "fl_tw", "fl_mr", "fl_mw", "fl_wf" }));
    EXPECT_TRUE (cat.channelsInGroup ("front left").empty());
}

// An unusable file gives the defaults and stays as it is until the next edit,
// which first keeps it beside the new file; the catalogue says so (an empty
// list, which holds nothing to lose, is replaced without a word).
TEST (ChannelCatalogue, UnusableFileGivesDefaultsAndStaysUntilTheNextEdit)
{
    const char* contents[] = {
        "[]",
        "{}",
        "{\"id\": \"fl_tw\"}",
        "[ {broken",
        "",
        "[ {\"name\": \"no id\"}, {\"id\": \"\"}, 42, \"text\" ]",
        "\xef\xbb\xbf[ 1, 2 ]",
    };

    TempFolder temp;
    std::vector<juce::String> cases (std::begin (contents), std::end (contents));
    // Nesting far deeper than the parser could take.
    cases.push_back (juce::String::repeatedString ("[", 100000) + juce::String::repeatedString ("]", 100000));
    // The same behind a string in the other kind of quotes, which the
    // parser reads as a string too.
    cases.push_back ("['\"', " + juce::String::repeatedString ("[", 100000));
    cases.push_back ("[\"'\", '\\'', " + juce::String::repeatedString ("[", 100000));
    // Numbers the parser would read past the end of, or overflow on.
    cases.push_back ("[{\"id\": \"a\", \"driverType\": -");
    cases.push_back ("[{\"id\": \"a\", \"driverType\": 1e3333333333}]");

    for (const auto& content : cases)
    {
        const auto file = temp.file (content);
        ASSERT_TRUE (file.existsAsFile());
        const auto before = rawBytes (file);

        const bool empty = content == "[]";
        SCOPED_TRACE (content.substring (0, 40));

        ChannelCatalogue cat (file);
        expectDefaults (cat.channels);
        EXPECT_EQ (rawBytes (file), before);
        EXPECT_EQ (cat.loadNote().startsWith (utf8 ("채널 목록 파일을 읽을 수 없어 기본 채널로 시작합니다 -- ")), ! empty)
            << cat.loadNote();

        int calls = 0;
        cat.onChanged = [&calls] { ++calls; };
        cat.add ("Door Woofer", "Front Left", 3, 0);
        EXPECT_EQ (calls, 1);
        EXPECT_TRUE (cat.lastSaveSucceeded());

        if (empty)
        {
            EXPECT_EQ (cat.keptAsideFile(), juce::File());
        }
        else
        {
            const auto aside = cat.keptAsideFile();
            EXPECT_EQ (aside.getParentDirectory(), file.getParentDirectory());
            EXPECT_TRUE (aside.getFileName().startsWith (file.getFileNameWithoutExtension() + ".unreadable")) << aside.getFileName();
            EXPECT_EQ (rawBytes (aside), before);
            EXPECT_EQ (cat.loadNote(), utf8 ("읽을 수 없던 채널 목록 파일은 ") + aside.getFileName()
                                           + utf8 (" 이름으로 옆에 보관했습니다."));
            aside.deleteFile();
        }

        ChannelCatalogue reread (file);
        ASSERT_EQ (reread.channels.size(), 20u);
        EXPECT_EQ (reread.channels.back().id, "door_woofer");
        EXPECT_EQ (reread.channels.front().id, "fl_tw");
    }
}

// A member is read when the format takes it: texts and the colour from
// strings, or numbers in their text form; the driver type and the side from
// numbers, or strings that hold one. One of another type reads as missing,
// and the catalogue says how many it dropped: a "group" that is an object is
// no group named after a memory address, a "driverType" "x" no tweeter. An
// entry that gives no channel (no id, or no object) is said by its place and
// name. No channel is listed without a name (a blank one is the default
// name) or drawn with an invisible dot (a colour without alpha is opaque).
TEST (ChannelCatalogue, MembersAreReadOnlyWithTheFormatsType)
{
    TempFolder temp;
    const auto file = temp.file (utf8 (R"([
        {"id": "a", "name": "우퍼", "group": "G", "bandLabel": "custom label", "colour": "#FF5EEAD4",
         "driverType": 3, "side": 1, "pairId": "nobody"},
        {"id": "b"},
        {"id": "", "name": "dropped"},
        "not an object",
        {"id": "c", "colour": "0xff5eead4", "driverType": 2.7, "side": "1"},
        {"id": "d", "colour": 255, "driverType": 9, "side": -4, "name": 12},
        {"id": "e", "colour": "123456789", "driverType": 1e12},
        {"id": "f", "colour": "zz", "side": null, "group": {}, "pairId": [], "driverType": "x", "name": ["n"]},
        {"id": {}, "name": "id of another type"},
        {"id": "a", "colour": "0", "name": "  "},
        {"id": null, "name": "Door L"}
    ])"));

    ChannelCatalogue cat (file);
    ASSERT_EQ (idsOf (cat.channels), (std::vector<juce::String> { "a", "b", "c", "d", "e", "f", "a" }));

    struct Expect { juce::uint32 colour; int type; int side; const char* name; const char* group; };
    const Expect expected[] = {
        { 0xff5eead4u, 3, 1, "우퍼", "G" },                  // '#FF5EEAD4'
        { 0xffffffffu, 5, 3, "Channel", "" },               // missing keys
        { 0xff5eead4u, 2, 1, "Channel", "" },               // '0x' prefix; fraction dropped; a number in a string
        { 0xff000255u, 9, -4, "12", "" },                   // a JSON number is read as its text, made opaque; out-of-range values stay
        { 0x23456789u, std::numeric_limits<int>::max(), 3, "Channel", "" },   // last eight digits
        { 0xff000000u, 5, 3, "Channel", "" },               // no digit; null, an object, lists and a text that is no number dropped
        { 0xff000000u, 5, 3, "Channel", "" },               // "0"; a blank name
    };
    for (size_t i = 0; i < cat.channels.size(); ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (cat.channels[i].colour, expected[i].colour);
        EXPECT_EQ (cat.channels[i].driverType, expected[i].type);
        EXPECT_EQ (cat.channels[i].side, expected[i].side);
        EXPECT_EQ (cat.channels[i].name, utf8 (expected[i].name));
        EXPECT_EQ (cat.channels[i].group, utf8 (expected[i].group));
    }
    EXPECT_EQ (cat.channels[5].pairId, "");

    // The entries without an id (empty, no object, an object, null) by place
    // and name; of the channels taken, side null, group {}, pairId [],
    // driverType "x" and name ["n"]: five values.
    EXPECT_EQ (cat.loadNote(), utf8 ("채널 목록 파일에서 id가 없는 채널 4개(3번째 \"dropped\", 4번째, 9번째 \"id of another type\" 외 1개)를 "
                                     "버렸습니다, 형식이 맞지 않는 값 5개를 버렸습니다."));

    // Texts are taken as stored: the label is not derived, the dangling pair stays.
    EXPECT_EQ (cat.channels[0].bandLabel, "custom label");
    EXPECT_EQ (cat.channels[0].pairId, "nobody");

    // find gives the first of duplicate ids; the file is still untouched.
    EXPECT_EQ (cat.find ("a"), &cat.channels[0]);
    EXPECT_EQ (cat.find ("A"), nullptr);

    // A save writes the colour back as lower-case hex without leading zeros,
    // and the catalogue reads back as it was, now without a word to say.
    ASSERT_TRUE (cat.save());
    const auto text = file.loadFileAsString();
    EXPECT_TRUE (text.contains ("\"colour\": \"ff000255\""));
    EXPECT_TRUE (text.contains ("\"colour\": \"ff000000\""));
    EXPECT_TRUE (text.contains ("\"colour\": \"23456789\""));
    EXPECT_TRUE (text.contains ("\"driverType\": 9"));
    ChannelCatalogue reread (file);
    EXPECT_TRUE (reread.loadNote().isEmpty()) << reread.loadNote();
    ASSERT_EQ (reread.channels.size(), 7u);
    for (size_t i = 0; i < 7; ++i)
    {
        EXPECT_EQ (reread.channels[i].colour, cat.channels[i].colour);
        EXPECT_EQ (reread.channels[i].name, cat.channels[i].name);
        EXPECT_EQ (reread.channels[i].side, cat.channels[i].side);
    }
}

// A text with one byte that is no UTF-8, a file too large to be a catalogue
// and a path that is no regular file (a named pipe, which would hold the
// program at start until something wrote to it) are not read: the defaults,
// said once, and the file kept at the first edit.
TEST (ChannelCatalogue, InvalidTextATooLargeFileAndNoRegularFileAreNotRead)
{
    TempFolder temp;

    const auto invalid = temp.dir.getChildFile ("invalid.json");
    const char bytes[] = "[{\"id\": \"fl_tw\", \"name\": \"one invalid byte \xff\"}]";
    ASSERT_TRUE (invalid.replaceWithData (bytes, sizeof (bytes) - 1));

    const auto large = temp.dir.getChildFile ("large.json");
    {
        juce::FileOutputStream out (large);
        ASSERT_TRUE (out.openedOk());
        out << "[";
        const juce::String entry ("{\"id\": \"x\"},");
        for (juce::int64 written = 1; written <= 16 * 1024 * 1024; written += entry.length())
            out << entry;
        out << "{\"id\": \"y\"}]";
    }

    const auto pipeFile = temp.dir.getChildFile ("pipe.json");
    NamedPipe pipe (pipeFile);
    ASSERT_TRUE (pipe.made);

    const std::pair<juce::File, const char*> cases[] = {
        { invalid, "JSON 형식이 아니거나 손상되었습니다" },
        { large, "파일이 너무 큽니다" },
        { pipeFile, "일반 파일이 아닙니다" },
    };
    for (const auto& [file, why] : cases)
    {
        SCOPED_TRACE (file.getFileName());
        std::unique_ptr<ChannelCatalogue> cat;
        EXPECT_TRUE (pipe.endsWithin (5000, [&] { cat = std::make_unique<ChannelCatalogue> (file); }));
        expectDefaults (cat->channels);
        EXPECT_EQ (cat->loadNote(), utf8 ("채널 목록 파일을 읽을 수 없어 기본 채널로 시작합니다 -- ") + utf8 (why)
                                        + utf8 (". 채널을 바꾸면 원래 파일은 옆에 따로 보관합니다."));

        cat->add ("Door Woofer", "Front Left", 3, 0);
        EXPECT_TRUE (cat->keptAsideFile().exists());
        EXPECT_EQ (ChannelCatalogue (file).channels.size(), 20u);
    }
}

// A catalogue beyond its limits (more channels than a session holds, more
// values than a catalogue has, a text longer than any name, more bytes than
// the largest catalogue written) is refused before it is parsed: the default
// channels, a sentence that says which limit, and the file kept aside at the
// first edit. At the limits it is read whole.
TEST (ChannelCatalogue, ACatalogueBeyondItsLimitsIsRefusedAndKeptAside)
{
    const auto entries = [] (int n, const juce::String& name) {
        juce::StringArray list;
        for (int i = 0; i < n; ++i)
            list.add ("{\"id\": \"c" + juce::String (i) + "\", \"name\": \"" + name + "\"}");
        return "[" + list.joinIntoString (",\r\n") + "]";
    };
    // 1000 characters, some of them escapes.
    const auto longest = juce::String::repeatedString (utf8 ("가"), 998) + "\\n\\u00e9";
    const auto numbers = "[{\"id\": \"a\", \"more\": [" + juce::String::repeatedString ("0,", 5000) + "0]}]";

    struct Case { const char* what; juce::String content; const char* why; };
    const std::vector<Case> cases {
        { "64 channels of the longest name", entries (64, longest), nullptr },
        { "65 channels", entries (65, "x"), "채널이 64개를 넘습니다" },
        { "a name of 1001 characters", entries (1, longest + "x"), "글자가 1000자를 넘는 글이 있습니다" },
        { "5001 numbers", numbers, "값이 4096개를 넘습니다" },
        { "1 MiB of {}", "[" + juce::String::repeatedString ("{},", 1 << 18) + "{}]", "채널이 64개를 넘습니다" },
        { "100,000 channels", entries (100000, "Channel"), "파일이 너무 큽니다" },
        { "16 MiB of {}", "[" + juce::String::repeatedString ("{},", 16 << 18) + "{}]", "파일이 너무 큽니다" },
    };

    TempFolder temp;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto file = temp.file (c.content);
        const auto before = rawBytes (file);
        ChannelCatalogue cat (file);

        if (c.why == nullptr)
        {
            ASSERT_EQ (cat.channels.size(), 64u);
            EXPECT_EQ (cat.channels.back().name, juce::String::repeatedString (utf8 ("가"), 998) + utf8 ("\n\xc3\xa9"));
            EXPECT_TRUE (cat.loadNote().isEmpty()) << cat.loadNote();
            ASSERT_TRUE (cat.save());
            EXPECT_EQ (ChannelCatalogue (file).channels.size(), 64u);
            continue;
        }

        expectDefaults (cat.channels);
        EXPECT_EQ (cat.loadNote(), utf8 ("채널 목록 파일을 읽을 수 없어 기본 채널로 시작합니다 -- ") + utf8 (c.why)
                                       + utf8 (". 채널을 바꾸면 원래 파일은 옆에 따로 보관합니다."));
        EXPECT_EQ (rawBytes (file), before);

        cat.add ("Door Woofer", "Front Left", 3, 0);
        EXPECT_TRUE (cat.lastSaveSucceeded());
        EXPECT_EQ (rawBytes (cat.keptAsideFile()), before);
        EXPECT_EQ (ChannelCatalogue (file).channels.size(), 20u);
        cat.keptAsideFile().deleteFile();
    }
}

// Nothing the reader would refuse is written: a full catalogue takes no more
// channels, a name or group beyond the text limit is cut, and a list that a
// page put beyond the limits itself is not saved (the old file stays).
TEST (ChannelCatalogue, TheCatalogueWritesNothingItCannotReadAgain)
{
    TempFolder temp;
    const auto file = temp.dir.getChildFile ("c.json");
    ChannelCatalogue cat (file);
    int calls = 0;
    cat.onChanged = [&calls] { ++calls; };

    const auto id = cat.add (juce::String::repeatedString ("Long ", 1000), juce::String::repeatedString (utf8 ("문"), 3000), 0, 2);
    ASSERT_NE (cat.find (id), nullptr);
    EXPECT_EQ (cat.find (id)->name, juce::String::repeatedString ("Long ", 200).trim());
    EXPECT_EQ (cat.find (id)->group.length(), 1000);
    EXPECT_LE (id.length(), 1000);
    cat.update ("fl_tw", juce::String::repeatedString ("x", 5000), {}, 0, 0);
    EXPECT_EQ (cat.find ("fl_tw")->name.length(), 1000);
    EXPECT_TRUE (cat.lastSaveSucceeded());

    while (cat.channels.size() < 64)
        ASSERT_TRUE (cat.add ("More", "Custom", 5, 3).isNotEmpty());
    EXPECT_EQ (calls, 2 + 64 - 20);
    const auto full = rawBytes (file);

    EXPECT_EQ (cat.add ("One too many", "Custom", 5, 3), juce::String());
    EXPECT_EQ (cat.channels.size(), 64u);
    EXPECT_EQ (calls, 2 + 64 - 20);

    ChannelCatalogue reread (file);
    EXPECT_TRUE (reread.loadNote().isEmpty()) << reread.loadNote();
    EXPECT_EQ (idsOf (reread.channels), idsOf (cat.channels));

    // Put there by a page: one channel more, or a text too long.
    cat.channels.push_back (cat.channels.back());
    EXPECT_FALSE (cat.save());
    EXPECT_FALSE (cat.lastSaveSucceeded());
    cat.channels.pop_back();
    cat.channels.back().bandLabel = juce::String::repeatedString ("b", 1001);
    EXPECT_FALSE (cat.save());
    EXPECT_EQ (rawBytes (file), full);
}

// A NUL character in a text, as JSON writers write one (\u0000), reads as
// U+FFFD; the rest of the catalogue reads, and the catalogue says how many.
TEST (ChannelCatalogue, ANulInATextReadsAsAReplacementCharacter)
{
    TempFolder temp;
    const auto file = temp.file (R"([{"id": "fl_tw", "name": "FL\u0000Tweeter", "group": "Front\u0000"}, {"id": "sub"}])");
    ChannelCatalogue cat (file);
    ASSERT_EQ (idsOf (cat.channels), (std::vector<juce::String> { "fl_tw", "sub" }));
    EXPECT_EQ (cat.channels[0].name, utf8 ("FL\xef\xbf\xbdTweeter"));
    EXPECT_EQ (cat.channels[0].group, utf8 ("Front\xef\xbf\xbd"));
    EXPECT_EQ (cat.loadNote(), utf8 ("채널 목록 파일에서 NUL 문자 2개를 '\xef\xbf\xbd'로 바꿨습니다."));
}

TEST (ChannelCatalogue, MakeChannelIdAndPairKey)
{
    const std::pair<const char*, const char*> ids[] = {
        { "FL Tweeter", "fl_tweeter" }, { " Sub (L) ", "sub_l" }, { "-- 2 --", "2" },
        { "---", "ch" }, { "", "ch" }, { "   ", "ch" }, { "우퍼 (좌)", "우퍼_좌" },
        { "Ärger  Öl", "ärger_öl" }, { "A__B", "a_b" },
    };
    for (auto& [name, id] : ids)
        EXPECT_EQ (makeChannelId (utf8 (name)), utf8 (id)) << name;

    EXPECT_EQ (pairGroupKey ("Front Left"), "Front");
    EXPECT_EQ (pairGroupKey ("Front Right"), "Front");
    EXPECT_EQ (pairGroupKey ("Subwoofer"), "Subwoofer");
    EXPECT_EQ (pairGroupKey ("Front left"), "Front left");
    EXPECT_EQ (pairGroupKey ("LeftRight Door Left"), "Door");
}

TEST (ChannelCatalogue, AddingNamesColoursAndPairsTheNewChannel)
{
    TempFolder temp;
    ChannelCatalogue cat (temp.dir.getChildFile ("c.json"));
    int calls = 0;
    cat.onChanged = [&calls] { ++calls; };

    const auto id = cat.add ("Door Woofer", "Front Left", 3, 0);
    EXPECT_EQ (id, "door_woofer");
    EXPECT_EQ (calls, 1);
    auto* door = cat.find (id);
    ASSERT_NE (door, nullptr);
    EXPECT_EQ (door, &cat.channels.back());
    EXPECT_EQ (door->colour, 0xff8b5cf6u);   // palette entry 19 % 12 = 7
    EXPECT_EQ (door->bandLabel, "30-2kHz");
    EXPECT_EQ (door->pairId, "fr_wf");
    EXPECT_EQ (pairOf (cat, "fr_wf"), "door_woofer");
    // fr_wf left its earlier partner: fl_wf no longer points at a channel
    // that points elsewhere.
    EXPECT_EQ (pairOf (cat, "fl_wf"), "");

    const auto second = cat.add (" Door Woofer ", "Front Left", 3, 0);
    EXPECT_EQ (second, "door_woofer_2");
    EXPECT_EQ (cat.find (second)->colour, 0xff22d3eeu);   // palette entry 8
    EXPECT_EQ (cat.find (second)->name, "Door Woofer");
    // It takes fr_wf over in turn; the first door woofer is left unpaired.
    EXPECT_EQ (pairOf (cat, "door_woofer_2"), "fr_wf");
    EXPECT_EQ (pairOf (cat, "fr_wf"), "door_woofer_2");
    EXPECT_EQ (pairOf (cat, "door_woofer"), "");
    EXPECT_EQ (cat.add ("Door Woofer", "x", 5, 3), "door_woofer_3");

    const auto blank = cat.add ("  ", "", 5, 3);
    EXPECT_EQ (blank, "channel");
    EXPECT_EQ (cat.find (blank)->name, "Channel");
    EXPECT_EQ (cat.find (blank)->group, "Custom");
    EXPECT_EQ (cat.find (blank)->bandLabel, "");
    EXPECT_EQ (cat.find (blank)->pairId, "");
    EXPECT_EQ (calls, 4);

    // A lower-case "left" is not removed from the pairing key.
    const auto odd = cat.add ("Odd Tweeter", "Front left", 0, 0);
    EXPECT_EQ (cat.find (odd)->pairId, "");
    EXPECT_EQ (pairOf (cat, "fr_tw"), "fl_tw");

    // Every pair in the catalogue is mutual after all this.
    for (auto& c : cat.channels)
    {
        if (c.pairId.isNotEmpty())
        {
            EXPECT_EQ (pairOf (cat, c.pairId.toRawUTF8()), c.id) << c.id;
        }
    }

    // Driver types outside 0 … 5 pair like 5.
    cat.add ("L other", "Door Left", 5, 0);
    EXPECT_EQ (pairOf (cat, "l_other"), "");
    const auto r = cat.add ("R other", "Door Right", 42, 1);
    EXPECT_EQ (pairOf (cat, r.toRawUTF8()), "l_other");

    ChannelCatalogue reread (cat.getFile());
    EXPECT_EQ (idsOf (reread.channels), idsOf (cat.channels));
}

TEST (ChannelCatalogue, UpdateAndRemove)
{
    TempFolder temp;
    const auto file = temp.dir.getChildFile ("c.json");
    ChannelCatalogue cat (file);
    int calls = 0;
    cat.onChanged = [&calls] { ++calls; };

    cat.update ("fl_tw", "   ", " Dash ", 0, 0);
    EXPECT_EQ (cat.find ("fl_tw")->name, "FL Tweeter");
    EXPECT_EQ (cat.find ("fl_tw")->group, "Dash");
    EXPECT_EQ (calls, 1);
    // "Dash" no longer pairs with "Front Right": both links are gone.
    EXPECT_EQ (pairOf (cat, "fl_tw"), "");
    EXPECT_EQ (pairOf (cat, "fr_tw"), "");

    cat.update ("fl_tw", "Left Horn", "Front Left", 0, 2);
    EXPECT_EQ (cat.find ("fl_tw")->id, "fl_tw");
    EXPECT_EQ (cat.find ("fl_tw")->name, "Left Horn");
    EXPECT_EQ (pairOf (cat, "fl_tw"), "");

    cat.update ("fl_tw", "", "", 1, 0);   // back to the left side, now a midrange
    EXPECT_EQ (cat.find ("fl_tw")->bandLabel, "150-8kHz");
    EXPECT_EQ (pairOf (cat, "fl_tw"), "fr_mr");
    EXPECT_EQ (pairOf (cat, "fr_mr"), "fl_tw");
    EXPECT_EQ (pairOf (cat, "fl_mr"), "");
    EXPECT_EQ (calls, 3);

    // An unknown id changes nothing and writes nothing.
    const auto before = bytesOf (file);
    cat.update ("nope", "x", "y", 0, 0);
    EXPECT_EQ (calls, 3);
    EXPECT_EQ (bytesOf (file), before);

    cat.remove ("fr_mr");
    EXPECT_EQ (cat.find ("fr_mr"), nullptr);
    EXPECT_EQ (pairOf (cat, "fl_tw"), "");
    EXPECT_EQ (cat.channels.size(), 18u);
    EXPECT_EQ (calls, 4);

    // Removing an id no channel has still writes the file and notifies.
    ASSERT_TRUE (file.deleteFile());
    cat.remove ("nope");
    EXPECT_EQ (calls, 5);
    EXPECT_TRUE (file.existsAsFile());
    EXPECT_EQ (ChannelCatalogue (file).channels.size(), 18u);

    // relinkPair on an unknown id does nothing.
    const auto snapshot = idsOf (cat.channels);
    cat.relinkPair ("nope");
    EXPECT_EQ (idsOf (cat.channels), snapshot);
}

TEST (ChannelCatalogue, FailedWriteIsReportedAndLeavesTheOldFile)
{
    TempFolder temp;
    const auto file = temp.dir.getChildFile ("c.json");
    ChannelCatalogue cat (file);
    const auto before = bytesOf (file);
    int calls = 0;
    cat.onChanged = [&calls] { ++calls; };

    {
        FileSizeLimit limit ((rlim_t) before.getSize() / 2);
        EXPECT_FALSE (cat.save());
        cat.add ("Extra", "Custom", 5, 3);
        EXPECT_FALSE (cat.lastSaveSucceeded());
    }
    EXPECT_EQ (bytesOf (file), before);
    EXPECT_EQ (calls, 1);
    EXPECT_EQ (cat.channels.size(), 20u);

    EXPECT_TRUE (cat.save());
    EXPECT_TRUE (cat.lastSaveSucceeded());
    EXPECT_EQ (ChannelCatalogue (file).channels.size(), 20u);

    // A folder where the file should be: defaults in memory, the write fails.
    const auto folder = temp.dir.getChildFile ("folder.json");
    ASSERT_TRUE (folder.createDirectory());
    ChannelCatalogue blocked (folder);
    expectDefaults (blocked.channels);
    EXPECT_FALSE (blocked.lastSaveSucceeded());
    EXPECT_TRUE (folder.isDirectory());
}
