#include <gtest/gtest.h>

#include "pages/verify/ComparePanel.h"

#include <cmath>

namespace
{
juce::String u (const char* s) { return juce::String::fromUTF8 (s); }

ComparePanel::Take take (const char* id, float level, float delay = 1.0f, bool positive = true, size_t bins = 8193)
{
    ComparePanel::Take t;
    t.id = id;
    t.name = juce::String ("Ch ") + id;
    t.magDb.assign (bins, level);
    t.delayMs = delay;
    t.polarityPositive = positive;
    return t;
}
} // namespace

TEST (Compare, TakeResponseGrid)
{
    std::vector<float> f, db;
    ComparePanel::takeResponse (take ("a", -3.0f), f, db);
    ASSERT_EQ (f.size(), 479u);
    EXPECT_FLOAT_EQ (f.front(), 20.0f);
    EXPECT_NEAR (f.back(), 19897.0f, 1.0f);
    for (auto v : db)
        EXPECT_NEAR (v, -3.0f, 1e-4f);

    ComparePanel::takeResponse (take ("a", 0.0f, 1.0f, true, 3), f, db);
    EXPECT_TRUE (f.empty());
    EXPECT_TRUE (db.empty());

    // A rate of 0 or NaN draws on the default rate rather than failing.
    auto odd = take ("a", -6.0f);
    odd.sampleRate = std::nan ("");
    ComparePanel::takeResponse (odd, f, db);
    EXPECT_EQ (f.size(), 479u);
}

TEST (Compare, RowsErrorsAndAlignment)
{
    ComparePanel page;
    page.setBounds (0, 0, 1296, 682);

    // No takes.
    page.refresh();
    EXPECT_TRUE (page.getRows().empty());
    EXPECT_EQ (page.statusLabel.getText(), u ("타임 얼라인먼트에서 측정하면, 각 채널의 첫 측정이 '보정 전'으로 저장됩니다."));

    // Only current results, no target: "-" before the arrows, error 0 for a
    // flat response, status starts with 0.
    page.afterProvider = [] { return std::vector<ComparePanel::Take> { take ("a", 4.0f), take ("b", -2.0f, 2.0f) }; };
    page.refresh();
    ASSERT_EQ (page.getRows().size(), 2u);
    EXPECT_EQ (ComparePanel::errorText (page.getRows()[0]), u ("- → 0.0 dB"));
    EXPECT_EQ (ComparePanel::delayText (page.getRows()[0]), u ("- → 1.00 ms"));
    EXPECT_TRUE (page.statusLabel.getText().startsWith ("0"));

    // Before and after with a flat target: a flat response 10 dB above it
    // ends on it with error 0; a channel only in the baseline comes last.
    page.targetProvider = [] (std::vector<float>& f, std::vector<float>& db) {
        f = { 20.0f, 20000.0f };
        db = { 0.0f, 0.0f };
        return true;
    };
    page.beforeProvider = [] {
        return std::vector<ComparePanel::Take> { take ("z", 1.0f), take ("a", 10.0f, 1.0f, false) };
    };
    page.refresh();
    const auto& rows = page.getRows();
    ASSERT_EQ (rows.size(), 3u);
    EXPECT_EQ (rows[2].id, juce::String ("z"));
    EXPECT_FALSE (rows[2].hasAfter);
    EXPECT_NEAR (rows[0].beforeErrorDb, 0.0f, 1e-4f);
    for (auto v : rows[0].beforeDb)
        EXPECT_NEAR (v, 0.0f, 1e-3f);
    EXPECT_EQ (ComparePanel::delayText (rows[0]), u ("1.00 → 1.00 ms · 극성 바뀜"));
    EXPECT_EQ (ComparePanel::delayColour (rows[0]), juce::Colour (0xffffb547));
    EXPECT_TRUE (page.statusLabel.getText().startsWith (u ("1개 채널 비교 가능")));

    // The box on item 3; a refresh with two rows selects item 1.
    page.channelBox.setSelectedId (3, juce::dontSendNotification);
    page.beforeProvider = nullptr;
    page.refresh();
    EXPECT_EQ (page.channelBox.getSelectedId(), 1);
}

TEST (Compare, ColoursAndNarrowBands)
{
    ComparePanel::Row r;
    r.hasBefore = r.hasAfter = true;
    struct Case { float before, after; juce::uint32 colour; };
    for (const auto c : { Case { 3.0f, 2.6f, 0xff3ddc97 }, Case { 3.0f, 2.75f, 0xffa7b5c4 }, Case { 3.0f, 3.3f, 0xffa7b5c4 },
                          Case { 3.0f, 3.4f, 0xffff9f43 } })
    {
        r.beforeErrorDb = c.before;
        r.afterErrorDb = c.after;
        EXPECT_EQ (ComparePanel::errorColour (r), juce::Colour (c.colour)) << c.after;
    }

    // Delays corrected with different latencies give no delay change; a
    // polarity change is still named. Unknown and unknown compare.
    r.beforeDelayMs = r.afterDelayMs = 2.0f;
    r.beforeCorrection = { true, 10.667f };
    r.afterCorrection = { true, 0.0f };
    EXPECT_EQ (ComparePanel::delayText (r), u ("재측정 필요"));
    EXPECT_EQ (ComparePanel::delayColour (r), juce::Colour (0xffff9f43));
    r.afterPolarity = false;
    EXPECT_EQ (ComparePanel::delayText (r), u ("재측정 필요 · 극성 바뀜"));
    r.afterPolarity = true;
    r.beforeCorrection = r.afterCorrection = {};
    EXPECT_EQ (ComparePanel::delayText (r), u ("2.00 → 2.00 ms"));
    r.hasBefore = false;
    r.beforeCorrection = { true, 10.667f };
    EXPECT_EQ (ComparePanel::delayText (r), u ("- → 2.00 ms"));

    // A response that is only loud in a narrow low band (hi <= 1.5 lo): no
    // error and no alignment.
    ComparePanel page;
    page.afterProvider = [] {
        auto t = take ("a", -80.0f);
        for (size_t k = 0; k < 14; ++k)
            t.magDb[k] = 0.0f;   // up to about 38 Hz
        return std::vector<ComparePanel::Take> { t };
    };
    page.refresh();
    ASSERT_EQ (page.getRows().size(), 1u);
    EXPECT_EQ (page.getRows()[0].afterErrorDb, 0.0f);
}

// A delay that came out too early to be measured (an interface corrected
// with more latency than its path has) is shown as the time-alignment page
// and the reports show it: "--", and that it needs the calibration; it read
// "-16.33 → -16.33 ms". 0 and -1 ms are arrivals.
TEST (Compare, DelaysTooEarlyToMeasureShowNoFigure)
{
    auto timed = [] (const char* id, float delay) {
        auto t = take (id, 0.0f, delay);
        t.correction = { true, 10.667f };
        return t;
    };
    ComparePanel page;
    page.beforeProvider = [&] { return std::vector<ComparePanel::Take> { timed ("a", -16.33f), timed ("b", 1.0f), timed ("c", -14.83f),
                                                                         timed ("d", 0.0f) }; };
    page.afterProvider = [&] { return std::vector<ComparePanel::Take> { timed ("a", -16.33f), timed ("b", 1.2f), timed ("c", -0.5f),
                                                                        timed ("d", -1.0f), timed ("e", -18.21f) }; };
    page.refresh();
    const auto& rows = page.getRows();
    ASSERT_EQ (rows.size(), 5u);
    struct Row { const char* text; juce::uint32 colour; };
    const Row expected[] { { "-- → -- ms · 보정 필요", 0xffff9f43 }, { "1.00 → 1.20 ms", 0xffa7b5c4 },
                           { "-- → -0.50 ms · 보정 필요", 0xffff9f43 }, { "0.00 → -1.00 ms", 0xffa7b5c4 },
                           { "- → -- ms · 보정 필요", 0xffff9f43 } };
    for (size_t k = 0; k < rows.size(); ++k)
    {
        EXPECT_EQ (ComparePanel::delayText (rows[k]), u (expected[k].text)) << k;
        EXPECT_EQ (ComparePanel::delayColour (rows[k]), juce::Colour (expected[k].colour)) << k;
    }
}

// A switched-off channel's takes are compared as before, but the box and the
// panel list it as switched off (as its latest take says).
TEST (Compare, ASwitchedOffChannelIsListedAsSwitchedOff)
{
    auto off = [] (ComparePanel::Take t, bool switchedOff) {
        t.switchedOff = switchedOff;
        return t;
    };
    ComparePanel page;
    page.setBounds (0, 0, 1296, 682);
    page.beforeProvider = [&] { return std::vector<ComparePanel::Take> { take ("a", 0.0f), off (take ("b", 0.0f), false),
                                                                         off (take ("c", 0.0f), true) }; };
    page.afterProvider = [&] { return std::vector<ComparePanel::Take> { take ("a", 0.0f), off (take ("b", 0.0f), true) }; };
    page.refresh();
    ASSERT_EQ (page.getRows().size(), 3u);
    const char* expected[] { "Ch a", "Ch b (채널 꺼짐)", "Ch c (채널 꺼짐)" };
    for (int k = 0; k < 3; ++k)
    {
        EXPECT_EQ (ComparePanel::listedName (page.getRows()[(size_t) k]), u (expected[k])) << k;
        EXPECT_EQ (page.channelBox.getItemText (k), u (expected[k])) << k;
    }
}
