#pragma once

// Small builders for the assistant's tests: hand-made Contexts, one rule run
// on its own, and items compared field by field.

#include <gtest/gtest.h>

#include "guide/Assist.h"

#include <cstring>
#include <initializer_list>
#include <vector>

namespace AssistTest
{
inline juce::String u8 (const char* s) { return juce::String::fromUTF8 (s); }

/** A measured channel: an arrival time and nothing else unless asked for. */
inline ChannelMeasurement channel (const char* id, float delayMs = 1.0f, float snrDb = 40.0f)
{
    ChannelMeasurement m;
    m.id = id;
    m.delayMs = delayMs;
    m.snrDb = snrDb;
    return m;
}

/** A channel record with nothing measured. */
inline ChannelMeasurement unmeasured (const char* id)
{
    ChannelMeasurement m;
    m.id = id;
    return m;
}

inline void add (AutoFlow::Context& c, ChannelMeasurement m) { c.session.channels.push_back (std::move (m)); }

/** A Context with an open device and nothing else, so only the rules under
    test speak. */
inline AutoFlow::Context openContext()
{
    AutoFlow::Context c;
    c.deviceOpen = true;
    return c;
}

/** The items one rule of the table makes for the Context. */
inline std::vector<Assist::Item> run (const char* ruleId, const AutoFlow::Context& context)
{
    std::vector<Assist::Item> items;
    for (const auto& [id, rule] : Assist::rules())
        if (std::strcmp (id, ruleId) == 0)
            rule (context, items);
    return items;
}

/** The ids of a list of items, in order. */
inline std::vector<juce::String> idsOf (const std::vector<Assist::Item>& items)
{
    std::vector<juce::String> ids;
    for (const auto& item : items)
        ids.push_back (item.id);
    return ids;
}

struct Line
{
    const char* text;
    bool warn;
};

/** Compares one item with the expected texts (UTF-8 literals). */
inline void expectItem (const Assist::Item& item, const char* id, int severity, const char* title,
                        std::initializer_list<Line> evidence, const char* actionLabel, const char* page,
                        const char* detail = nullptr)
{
    SCOPED_TRACE (id);
    EXPECT_EQ (item.id, juce::String (id));
    EXPECT_EQ (item.severity, severity);
    EXPECT_EQ (item.title, u8 (title));
    ASSERT_EQ (item.evidence.size(), evidence.size());
    size_t i = 0;
    for (const auto& line : evidence)
    {
        EXPECT_EQ (item.evidence[i].text, u8 (line.text)) << "line " << i;
        EXPECT_EQ (item.evidence[i].warn, line.warn) << "line " << i;
        ++i;
    }
    EXPECT_EQ (item.actionLabel, u8 (actionLabel));
    EXPECT_EQ (item.actionPanel, juce::String (page));
    if (detail != nullptr)
    {
        EXPECT_EQ (item.detail, u8 (detail));
    }
}
} // namespace AssistTest
