#pragma once

// Small builders for the assistant's tests: hand-made Contexts, one rule run
// on its own, and items compared field by field.

#include <gtest/gtest.h>

#include "guide/Assist.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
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

/** 8193 magnitude values at 48 kHz from a function of frequency (Hz). */
inline ChannelMeasurement measured (const char* id, const std::function<double (double)>& dbAt, size_t n = 8193,
                                    double sampleRate = 48000.0)
{
    ChannelMeasurement m;
    m.id = id;
    m.sampleRate = sampleRate;
    m.magDb.resize (n);
    for (size_t k = 0; k < n; ++k)
        m.magDb[k] = (float) dbAt (std::max (1.0, (double) k * sampleRate * 0.5 / (double) (n - 1)));
    return m;
}

inline double bump (double hz, double centre, double widthOct)
{
    const double x = std::log2 (hz / centre) / widthOct;
    return std::exp (-x * x);
}

/** A narrow 12 dB notch at 600 Hz. */
inline double notched (double hz) { return -20.0 - 12.0 * bump (hz, 600.0, 0.08); }

/** A broad 6 dB rise at 250 Hz and a broad 7 dB hole at 3 kHz. */
inline double shaped (double hz) { return -20.0 + 6.0 * bump (hz, 250.0, 0.4) - 7.0 * bump (hz, 3000.0, 0.55); }

/** A Context with an open device and nothing else, so only the rules under
    test speak. */
inline AutoFlow::Context openContext()
{
    AutoFlow::Context c;
    c.deviceOpen = true;
    return c;
}

/** An open Context with a flat target curve. */
inline AutoFlow::Context flatTarget()
{
    auto c = openContext();
    c.targetFreqs = { 20.0f, 20000.0f };
    c.targetDb = { 0.0f, 0.0f };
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
