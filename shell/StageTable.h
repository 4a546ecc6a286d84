#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// The navigation vocabulary of the program: eight stages (six numbered work
// stages, then the tools and the help), each divided into groups, each group
// listing its pages by page id and tab label. Each of the 30 page ids occurs
// in exactly one place. All texts are UTF-8 string literals that live for the
// whole run; turn them into juce::String with utf8 (core/Utf8.h).

struct StagePage
{
    const char* id;     // page id, lower case, words joined by "_"
    const char* label;  // tab label
};

struct StageGroup
{
    const char* title;
    std::vector<StagePage> pages; // in tab order
};

struct Stage
{
    const char* shortName; // shown on the stage rail and the flow bar
    const char* title;     // small text at the top of the top bar
    int index;             // 0 … 7, the stage's position in the table
    std::vector<StageGroup> groups; // in tab order
};

// Where a page sits in the table; all −1 for an id that is not in it.
struct PageLocation
{
    int stage = -1;
    int group = -1;
    int page = -1;

    bool operator== (const PageLocation& o) const { return stage == o.stage && group == o.group && page == o.page; }
    bool operator!= (const PageLocation& o) const { return ! operator== (o); }
};

// The one table, built on first use and never changed.
const std::vector<Stage>& stageTable();

// Exact, case-sensitive lookup of a page id (no trimming).
PageLocation findPage (const juce::String& id);
