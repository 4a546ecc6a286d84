/*
 * Checks the nested table of stages, groups and pages from stageTable(), and findPage(), which
 * turns a page id into its three indices. One test walks the table for counts, unique ids and
 * titles; two others run the lookup over a handwritten id list and over near misses, and the last
 * compares addresses across threads. Moving, adding or removing a page means changing the
 * expectations here too.
 */
#include <gtest/gtest.h>

#include "shell/StageTable.h"

#include <set>
#include <string>
#include <thread>

namespace
{
    // Decodes explicitly as UTF-8, because juce::String's plain const char* constructor is meant
    // for ASCII and would not read the Korean text correctly.
    juce::String u (const char* s) { return juce::String::fromUTF8 (s); }
}

TEST (StageTable, ShapeAndCounts)
{
    const auto& t = stageTable();
    ASSERT_EQ (t.size(), 8u);

    int groups = 0, pages = 0;
    std::set<std::string> ids;

    for (size_t i = 0; i < t.size(); ++i)
    {
        EXPECT_EQ (t[i].index, (int) i);
        groups += (int) t[i].groups.size();

        for (auto& g : t[i].groups)
        {
            EXPECT_FALSE (g.pages.empty());

            for (auto& p : g.pages)
            {
                ++pages;
                // insert() reports false in .second when the id is already in the set, so a
                // repeated id fails here by name.
                EXPECT_TRUE (ids.insert (p.id).second) << "duplicate id " << p.id;
            }

            // A group of one page carries its title as the tab label.
            if (g.pages.size() == 1)
            {
                EXPECT_STREQ (g.title, g.pages[0].label);
            }
        }
    }

    EXPECT_EQ (groups, 20);
    EXPECT_EQ (pages, 30);

    EXPECT_EQ (u (t[0].title), u ("1단계 · 준비"));
    EXPECT_EQ (u (t[5].shortName), u ("리포트"));
    EXPECT_STREQ (t[6].shortName, t[6].title);
    EXPECT_STREQ (t[7].shortName, t[7].title);
    EXPECT_EQ (u (t[1].groups[1].title).indexOfChar (0x00b7), 3); // "음상 · 센터", a real middle dot
}

TEST (StageTable, EveryPageIdFindsItsOwnPlace)
{
    // The full table as ids in table order, with their expected places.
    struct Case { const char* id; int stage, group, page; };
    // The entries per stage are 5, 5, 3, 7, 6, 1, 2 and 1, which add up to the 30 pages counted
    // above.
    const Case cases[] = {
        { "device", 0, 0, 0 }, { "channels", 0, 1, 0 }, { "xover", 0, 2, 0 }, { "target", 0, 3, 0 }, { "reflevel", 0, 4, 0 },
        { "levelmatch", 1, 0, 0 }, { "lr_level", 1, 0, 1 }, { "imaging", 1, 1, 0 }, { "dashpos", 1, 1, 1 }, { "channelcenter", 1, 1, 2 },
        { "sweep", 2, 0, 0 }, { "delay_calc", 2, 0, 1 }, { "xoveralign", 2, 1, 0 },
        { "rta", 3, 0, 0 }, { "pinknoise", 3, 0, 1 }, { "spectrogram", 3, 0, 2 }, { "eq_recommend", 3, 1, 0 }, { "liveeq", 3, 1, 1 },
        { "spl", 3, 2, 0 }, { "channel_target", 3, 2, 1 },
        { "compare", 4, 0, 0 }, { "soundmeter", 4, 1, 0 }, { "waterfall", 4, 1, 1 }, { "distortion", 4, 2, 0 }, { "thd", 4, 2, 1 },
        { "acoustics", 4, 3, 0 },
        { "session", 5, 0, 0 }, { "scope", 6, 0, 0 }, { "impedance", 6, 1, 0 }, { "manual", 7, 0, 0 },
    };

    for (auto& c : cases)
    {
        const auto loc = findPage (c.id);
        EXPECT_EQ (loc, (PageLocation { c.stage, c.group, c.page })) << c.id;
        const auto& p = stageTable()[(size_t) loc.stage].groups[(size_t) loc.group].pages[(size_t) loc.page];
        EXPECT_STREQ (p.id, c.id);
    }
}

TEST (StageTable, UnknownIdsAreNotFound)
{
    // The match is exact: different case, surrounding blanks, a trailing tab, the empty string or
    // a visible title gives -1 in all three indices.
    for (auto* id : { "RTA", "EQ", "Device", " device", "device ", "", "auto", "thd\t", "장치 · 마이크" })
        EXPECT_EQ (findPage (juce::String::fromUTF8 (id)), (PageLocation { -1, -1, -1 })) << id;
}

TEST (StageTable, OneTableForEveryCallerAndThread)
{
    // Each thread writes only its own slot, and the slots are read after the joins, so the array
    // needs no lock.
    const std::vector<Stage>* seen[4] = {};
    std::vector<std::thread> threads;

    for (int i = 0; i < 4; ++i)
        threads.emplace_back ([&seen, i] { seen[i] = &stageTable(); });

    for (auto& t : threads)
        t.join();

    for (auto* s : seen)
        EXPECT_EQ (s, &stageTable());
}
