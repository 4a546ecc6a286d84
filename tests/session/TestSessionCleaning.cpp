/*
 * Tests how SessionCleaning::dropAbsurdValues edits a session record in place and how many values
 * it reports as dropped. One test feeds it records that must come through unchanged, comparing
 * their saved text before and after the call. The other spoils a fresh copy of one base record for
 * each table row, then checks the count and what is left. A second pass over the same record must
 * then find nothing more.
 */
#include <gtest/gtest.h>

#include "SessionFixtures.h"
#include "session/SessionCleaning.h"
#include "session/SessionFile.h"

#include <functional>
#include <limits>

using namespace SessionFixtures;

namespace
{
/** The record as its file text without the time of writing, for comparing
    whole records. */
std::string textOf (const Session::Data& d)
{
    ScratchDir dir;
    juce::String error;
    // EXPECT rather than ASSERT, because a gtest ASSERT returns without a value and so cannot be
    // used in a function that returns a string.
    EXPECT_TRUE (writeSessionFile (d, dir.file ("r.vyr"), error));
    juce::StringArray kept;
    // Each write stamps its own time, so two saves of an equal record differ in this line. The
    // whole line goes, so anything else written on it would escape the comparison.
    for (auto& line : juce::StringArray::fromLines (dir.file ("r.vyr").loadFileAsString()))
        if (! line.contains ("\"createdAt\""))
            kept.add (line);
    return kept.joinIntoString ("\n").toStdString();
}

// Adds a baseline and a recommended gain set to the fixture record, so that the cases have those
// to spoil. The baseline entries are copies: spoiling one leaves the channel it came from alone.
Session::Data measured()
{
    Session::Data d = reportRecord();
    d.baseline = { d.channels[0], d.channels[1] };
    d.corrections.recommend.push_back ({ "ch1", std::vector<float> (31, -12.0f), 1 });
    return d;
}
} // namespace

TEST (SessionCleaning, ValidRecordsAndOldFilesStayAsTheyAre)
{
    // A realistic job with every section, the values at the ends of their
    // ranges, and a format-1 file.
    auto edges = measured();
    // The other test has the near misses: -2000 and 500 ms stay while -2001 and 501 go, and an SNR
    // of -20 dB stays while -21 goes.
    edges.channels[0].delayMs = -2000.0f;
    edges.channels[1].delayMs = 500.0f;
    edges.channels[6].delayMs = -26.67f;   // a driver's latency figure too large: kept as measured
    edges.channels[2].snrDb = -20.0f;
    edges.channels[3].snrDb = 120.0f;
    edges.channels[4].levelDb = -200.0f;
    edges.channels[5].levelDb = 200.0f;
    edges.outputRefDBFS = -60.0f;
    edges.targetSPL = 110.0f;
    edges.micCalOffset = 200.0f;
    edges.acoustics.sti = 1.0f;
    edges.acoustics.d50Pct = 100.0f;
    edges.distortion.worstThdPct = 100.0f;

    Session::Data old;
    juce::String error;
    // Stops here on failure, as an unread, empty record would pass the loop below without proving
    // anything.
    ASSERT_TRUE (readSessionFile (old, dataFile ("format1.vyr"), error)) << error;

    for (auto* record : { &edges, &old })
    {
        // Taken before the call, which changes the record itself. The text also shows a change
        // that the returned count leaves out.
        const auto before = textOf (*record);
        EXPECT_EQ (SessionCleaning::dropAbsurdValues (*record), 0);
        EXPECT_EQ (textOf (*record), before);
    }
}

TEST (SessionCleaning, AbsurdValuesAreDroppedAndCounted)
{
    const float inf = std::numeric_limits<float>::infinity();   // what 1e308 reads as

    struct Case
    {
        const char* what;
        std::function<void (Session::Data&)> spoil;
        // Counts values, not channels or sections: a bad delay and a bad SNR in one channel make
        // 2, though only one channel goes.
        int dropped;
        // Looks at the record after the first pass; null where the count alone is the test.
        std::function<void (const Session::Data&)> check;
    };
    const std::vector<Case> cases {
        { "delay 1e308", [=] (Session::Data& d) { d.channels[2].delayMs = inf; }, 1, [] (const Session::Data& d) {
              EXPECT_EQ (d.channels.size(), 19u);
              EXPECT_EQ (d.channels[2].id, "ch3");   // the channel is gone, the others stay in order
          } },
        { "delay -2001 ms", [] (Session::Data& d) { d.channels[0].delayMs = -2001.0f; }, 1, [] (const Session::Data& d) {
              EXPECT_EQ (d.channels.front().id, "ch1");
          } },
        { "delay 501 ms", [] (Session::Data& d) { d.channels[0].delayMs = 501.0f; }, 1, [] (const Session::Data& d) {
              EXPECT_EQ (d.channels.size(), 19u);
          } },
        { "delay and SNR of one channel", [=] (Session::Data& d) { d.channels[0].delayMs = -inf; d.channels[0].snrDb = 1.0e7f; }, 2,
          [] (const Session::Data& d) { EXPECT_EQ (d.channels.size(), 19u); } },
        { "levels 1e30 and -201 dB", [] (Session::Data& d) { d.channels[1].levelDb = 1.0e30f; d.baseline[0].levelDb = -201.0f; }, 2,
          [] (const Session::Data& d) {
              // The measurements stay, with their levels unknown.
              ASSERT_EQ (d.channels.size(), 20u);
              ASSERT_EQ (d.baseline.size(), 2u);
              EXPECT_FALSE (d.channels[1].levelDb.has_value());
              EXPECT_FALSE (d.baseline[0].levelDb.has_value());
              EXPECT_EQ (d.channels[1].delayMs, measured().channels[1].delayMs);
          } },
        { "baseline", [] (Session::Data& d) { d.baseline[1].snrDb = -21.0f; }, 1, [] (const Session::Data& d) {
              ASSERT_EQ (d.baseline.size(), 1u);
              EXPECT_EQ (d.baseline[0].id, "ch0");
              // Only the baseline copy of ch1 is removed; the channel of the same id stays among
              // the 20.
              EXPECT_EQ (d.channels.size(), 20u);
          } },
        { "reference levels", [=] (Session::Data& d) { d.outputRefDBFS = 1.0e30f; d.targetSPL = 40.0f; d.inputTargetDBFS = inf; d.micCalOffset = -61.0f; }, 4,
          [] (const Session::Data& d) {
              EXPECT_EQ (d.outputRefDBFS, 0.0f);
              // A target of 40 is dropped, yet the 0 put in its place must pass the second call,
              // so 0 has to be accepted although it is lower.
              EXPECT_EQ (d.targetSPL, 0.0f);
              EXPECT_EQ (d.inputTargetDBFS, 0.0f);
              EXPECT_EQ (d.micCalOffset, 0.0f);
          } },
        { "equaliser gains", [=] (Session::Data& d) { d.corrections.liveEq[0].gains[7] = inf; d.corrections.recommend[0].gains[3] = -13.0f; }, 2,
          [] (const Session::Data& d) {
              EXPECT_EQ (d.corrections.liveEq[0].gains[7], 0.0f);
              EXPECT_EQ (d.corrections.liveEq[0].gains[8], -1.0f);   // the rest of the set stays
              EXPECT_EQ (d.corrections.recommend[0].gains[3], 0.0f);
              // Its neighbour at -13 was reset, while -12 is still within the range.
              EXPECT_EQ (d.corrections.recommend[0].gains[4], -12.0f);
          } },
        { "distortion", [=] (Session::Data& d) { d.distortion.thdPct[1] = inf; d.distortion.worstThdHz = 1.0e9f; }, 2,
          [] (const Session::Data& d) { EXPECT_FALSE (d.distortion.valid); } },
        { "acoustics", [] (Session::Data& d) { d.acoustics.t20Ms = -5.0f; d.acoustics.sti = 1.5f; d.acoustics.bandT20Ms[0] = 1.0e38f; }, 3,
          [] (const Session::Data& d) {
              // One bad value is enough to invalidate the section, but all three are still
              // counted. Distortion is judged separately and stays valid.
              EXPECT_FALSE (d.acoustics.valid);
              EXPECT_TRUE (d.distortion.valid);
          } },
        // An invalid section is not looked at: it is neither shown nor saved.
        { "invalid acoustics", [=] (Session::Data& d) { d.acoustics.valid = false; d.acoustics.t20Ms = inf; }, 0, nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto d = measured();
        // The cases rely on this start: 19 channels afterwards means exactly one was removed, and
        // a section found invalid was valid before.
        ASSERT_EQ (d.channels.size(), 20u);
        ASSERT_TRUE (d.distortion.valid && d.acoustics.valid);
        c.spoil (d);
        EXPECT_EQ (SessionCleaning::dropAbsurdValues (d), c.dropped);
        if (c.check)
            c.check (d);
        // Whatever replaces a dropped value (0, no level, an invalid section) must not be counted
        // again.
        EXPECT_EQ (SessionCleaning::dropAbsurdValues (d), 0) << "a cleaned record is clean";
    }
}
