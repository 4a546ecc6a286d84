/*
 * Checks the value semantics of the session records: their defaults, copies that share no storage,
 * and moves that empty the source's strings and vectors but leave its scalars alone. fullSession()
 * builds a filled record, and two helpers check strings and vectors apart from scalars, because a
 * move is expected to treat the two groups differently. The tests share no state and can run in
 * any order. A field added to a record needs a value in fullSession() and a line in the matching
 * helper, or these tests will not notice when it gets lost.
 */
#include <gtest/gtest.h>

#include "core/AcousticsResult.h"
#include "core/ChannelMeasurement.h"
#include "core/CrossoverFilter.h"
#include "core/CrossoverSetting.h"
#include "core/GraphicEqGains.h"
#include "core/PeqBand.h"
#include "core/SessionData.h"

namespace
{
// The plain const char* constructor of juce::String is meant for ASCII, so the Korean title goes
// through fromUTF8 both where it is stored and where it is compared.
juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

// Most values are kept away from the defaults, such as 44100 against 48000 and both polarity flags
// false against true, so a field lost in a copy or move shows up as its default.
ChannelMeasurement measuredChannel (const juce::String& id)
{
    ChannelMeasurement m;
    m.id = id;
    m.name = id + " name";
    m.colour = 0xff5eead4;
    m.ir = { 0.0f, 1.0f, -0.5f };
    // CopiesAreDeep relies on the middle 0.0: it writes 12 into the copy's magDb[1] and expects 0
    // to remain in the source.
    m.magDb = { -3.0f, 0.0f, 1.5f };
    m.phaseDeg = { 0.0f, 90.0f, -90.0f };
    m.sampleRate = 44100.0;
    m.delayMs = 2.5f;
    m.snrDb = 41.0f;
    m.polarityPositive = false;
    m.polarityCertain = false;
    m.clipped = true;
    return m;
}

// A session with every string, vector and nested record filled.
Session::Data fullSession()
{
    Session::Data d;
    d.title = utf8 ("시험 차량");
    d.vehicle = "Sedan";
    d.engineer = "Kim";
    d.notes = "notes";
    d.createdAt = "2024-05-01T10:00:00";
    d.outputRefDBFS = -18.0f;
    d.targetSPL = 88.0f;
    d.inputTargetDBFS = -12.0f;
    d.micCalOffset = 120.5f;
    d.micCalibrated = true;
    d.micCalFile = "mic.txt";
    // Two channels but one baseline entry: the lengths differ, so the size checks for 2 would also
    // catch the two vectors being mixed up.
    d.channels = { measuredChannel ("fl_tw"), measuredChannel ("fr_tw") };
    d.baseline = { measuredChannel ("fl_tw") };
    d.corrections.liveEqOn = true;
    // The parentheses matter: they give 31 gains of 1.0, whereas braces would give a vector of the
    // two elements 31 and 1.
    d.corrections.liveEq.push_back ({ "fl_tw", std::vector<float> (31, 1.0f) });
    d.corrections.recommend.push_back ({ "fl_tw", { 1.0f, 2.0f }, 3 });
    // The values go in by position, so reordering the members of the record would change their
    // meaning here. 2000 lands in hpfHz, and the later 0.0 in lpfHz leaves the low-pass side
    // without a filter.
    d.corrections.crossover.push_back ({ "fl_tw", 2000.0f, 24, 0, 0.0f, 24, 0, { PeqBand {} } });
    d.autoProgress.step = 4;
    d.autoProgress.states.push_back ({ "device", 0 });
    d.format = 2;
    d.distortion.valid = true;
    d.distortion.channelName = "FL Tweeter";
    d.distortion.freqs = { 100.0f, 1000.0f };
    d.distortion.thdPct = { 1.0f, 0.5f };
    d.distortion.rubBuzzPct = { 0.1f, 0.2f };
    d.distortion.worstThdPct = 1.0f;
    d.acoustics.valid = true;
    d.acoustics.t20Ms = 180.0f;
    d.acoustics.bandCentres = { 125.0f, 250.0f };
    d.acoustics.bandT20Ms = { 200.0f, 170.0f };
    d.app = "2.0.4";
    return d;
}

// Every string and vector of a moved-from session is empty.
void expectStringsAndVectorsEmpty (const Session::Data& d)
{
    // EXPECT rather than ASSERT, so that one run lists every field that was left filled instead of
    // stopping at the first.
    EXPECT_TRUE (d.title.isEmpty());
    EXPECT_TRUE (d.vehicle.isEmpty());
    EXPECT_TRUE (d.engineer.isEmpty());
    EXPECT_TRUE (d.notes.isEmpty());
    EXPECT_TRUE (d.createdAt.isEmpty());
    EXPECT_TRUE (d.micCalFile.isEmpty());
    EXPECT_TRUE (d.app.isEmpty());
    EXPECT_TRUE (d.channels.empty());
    EXPECT_TRUE (d.baseline.empty());
    EXPECT_TRUE (d.corrections.liveEq.empty());
    EXPECT_TRUE (d.corrections.recommend.empty());
    EXPECT_TRUE (d.corrections.crossover.empty());
    EXPECT_TRUE (d.autoProgress.states.empty());
    EXPECT_TRUE (d.distortion.channelName.isEmpty());
    EXPECT_TRUE (d.distortion.freqs.empty());
    EXPECT_TRUE (d.distortion.thdPct.empty());
    EXPECT_TRUE (d.distortion.rubBuzzPct.empty());
    EXPECT_TRUE (d.acoustics.bandCentres.empty());
    EXPECT_TRUE (d.acoustics.bandT20Ms.empty());
}

// The scalars of fullSession() are still there.
void expectScalarsOfFullSession (const Session::Data& d)
{
    // Exact comparison is right for these floats: they are only carried from record to record,
    // never computed.
    EXPECT_EQ (d.outputRefDBFS, -18.0f);
    EXPECT_EQ (d.targetSPL, 88.0f);
    EXPECT_EQ (d.inputTargetDBFS, -12.0f);
    EXPECT_EQ (d.micCalOffset, 120.5f);
    EXPECT_TRUE (d.micCalibrated);
    EXPECT_TRUE (d.corrections.liveEqOn);
    EXPECT_EQ (d.autoProgress.step, 4);
    EXPECT_EQ (d.format, 2);
    EXPECT_TRUE (d.distortion.valid);
    EXPECT_EQ (d.distortion.worstThdPct, 1.0f);
    EXPECT_TRUE (d.acoustics.valid);
    EXPECT_EQ (d.acoustics.t20Ms, 180.0f);
}
} // namespace

TEST (Records, DefaultsOfEveryRecord)
{
    // A const object without an initialiser is also a compile-time check: the language rejects it
    // for a class that has no constructor of its own and leaves a plain scalar member
    // uninitialised.
    const Session::Data d;
    EXPECT_EQ (d.autoProgress.step, -1);
    EXPECT_TRUE (d.autoProgress.states.empty());
    EXPECT_EQ (d.format, 0);
    EXPECT_FALSE (d.distortion.valid);
    EXPECT_FALSE (d.acoustics.valid);
    EXPECT_TRUE (d.channels.empty());
    EXPECT_TRUE (d.baseline.empty());
    EXPECT_FALSE (d.micCalibrated);
    EXPECT_FALSE (d.corrections.liveEqOn);
    EXPECT_EQ (d.outputRefDBFS, 0.0f);
    EXPECT_EQ (d.micCalOffset, 0.0f);
    EXPECT_TRUE (d.title.isEmpty() && d.app.isEmpty() && d.micCalFile.isEmpty());

    const ChannelMeasurement m;
    EXPECT_EQ (m.colour, 0xffffffffu);
    EXPECT_EQ (m.sampleRate, 48000.0);
    EXPECT_TRUE (m.polarityPositive);
    EXPECT_TRUE (m.polarityCertain);
    EXPECT_FALSE (m.clipped);
    EXPECT_EQ (m.delayMs, 0.0f);
    EXPECT_EQ (m.snrDb, 0.0f);
    EXPECT_TRUE (m.ir.empty() && m.magDb.empty() && m.phaseDeg.empty());

    const PeqBand band;
    EXPECT_EQ (band.hz, 1000.0f);
    EXPECT_EQ (band.gainDb, 0.0f);
    EXPECT_EQ (band.q, 1.0f);

    // A setting without filters and bands describes a channel without crossover;
    // the crossover page's new channels start at 24 dB/oct Linkwitz-Riley.
    const CrossoverSetting x;
    // The check is an upper bound because any cutoff at or below zero is accepted as no filter.
    EXPECT_LE (x.hpfHz, 0.0f);
    EXPECT_LE (x.lpfHz, 0.0f);
    EXPECT_TRUE (x.peqs.empty());
    EXPECT_EQ (x.hpfSlope, 24);
    EXPECT_EQ (x.lpfSlope, 24);
    EXPECT_EQ (x.hpfType, 0);
    EXPECT_EQ (x.lpfType, 0);

    const AcousticsResult a;
    EXPECT_FALSE (a.valid);
    // A loop over a braced list needs one common type, so this works only while these fields are
    // all float. A new field has to be added by hand.
    for (float v : { a.edtMs, a.t20Ms, a.t30Ms, a.c50Db, a.c80Db, a.d50Pct, a.tsMs, a.sti })
        EXPECT_EQ (v, 0.0f);
    EXPECT_TRUE (a.bandCentres.empty() && a.bandT20Ms.empty());

    const Session::DistortionSummary s;
    EXPECT_FALSE (s.valid);
    for (float v : { s.worstThdPct, s.worstThdHz, s.worstRubPct, s.worstRubHz, s.noiseFloorPct })
        EXPECT_EQ (v, 0.0f);

    const GraphicEqGains gains {};
    for (float g : gains)
        EXPECT_EQ (g, 0.0f);
}

// Writes to the copy at several depths, down to a band within a crossover within the corrections.
// A shallow copy at one of these levels would show through in the matching check on the source.
TEST (Records, CopiesAreDeep)
{
    const Session::Data source = fullSession();
    Session::Data copy = source;

    copy.channels[0].magDb[1] = 12.0f;
    copy.channels[0].name = "changed";
    copy.corrections.liveEq[0].gains[0] = -6.0f;
    copy.corrections.crossover[0].peqs[0].gainDb = 3.0f;
    copy.distortion.freqs.push_back (5000.0f);
    copy.acoustics.bandT20Ms[0] = 1.0f;

    EXPECT_EQ (source.channels[0].magDb[1], 0.0f);
    EXPECT_EQ (source.channels[0].name, "fl_tw name");
    EXPECT_EQ (source.corrections.liveEq[0].gains[0], 1.0f);
    EXPECT_EQ (source.corrections.crossover[0].peqs[0].gainDb, 0.0f);
    EXPECT_EQ (source.distortion.freqs.size(), 2u);
    EXPECT_EQ (source.acoustics.bandT20Ms[0], 200.0f);
    // This vector was not written to, so different addresses also rule out storage that is shared
    // until the first write.
    EXPECT_NE (copy.channels[0].ir.data(), source.channels[0].ir.data());

    // Copy assignment over a filled record replaces every field.
    Session::Data assigned;
    assigned.title = "old";
    // Five channels against the source's two: the assignment has to shrink the vector, and any
    // leftover element fails the size check.
    assigned.channels.resize (5);
    assigned = source;
    EXPECT_EQ (assigned.title, source.title);
    ASSERT_EQ (assigned.channels.size(), 2u);
    EXPECT_EQ (assigned.channels[1].id, "fr_tw");
    expectScalarsOfFullSession (assigned);
}

TEST (Records, MoveConstructionEmptiesSourceAndKeepsItsScalars)
{
    Session::Data source = fullSession();
    // The address has to be read before the move, because source.channels is empty afterwards.
    const float* irStorage = source.channels[0].ir.data();

    Session::Data moved (std::move (source));

    // Reading the source after the move is intended: its state is part of what the records
    // guarantee.
    expectStringsAndVectorsEmpty (source);
    expectScalarsOfFullSession (source);

    EXPECT_EQ (moved.title, utf8 ("시험 차량"));
    ASSERT_EQ (moved.channels.size(), 2u);
    EXPECT_EQ (moved.channels[0].ir.data(), irStorage);   // taken over, not copied
    expectScalarsOfFullSession (moved);
}

TEST (Records, MoveAssignmentEmptiesSourceEvenOverAFilledTarget)
{
    // juce::String's own move assignment swaps; a record's must not hand the
    // target's old texts back to the source.
    Session::Data source = fullSession();
    Session::Data target;
    // The target is filled first because an empty one would hide a swap: source.title would then
    // come back empty either way, instead of as "old title".
    target.title = "old title";
    target.micCalFile = "old.txt";
    target.distortion.channelName = "old channel";
    target.channels = { measuredChannel ("old") };

    target = std::move (source);

    expectStringsAndVectorsEmpty (source);
    expectScalarsOfFullSession (source);
    EXPECT_EQ (target.title, utf8 ("시험 차량"));
    EXPECT_EQ (target.micCalFile, "mic.txt");
    EXPECT_EQ (target.distortion.channelName, "FL Tweeter");
    ASSERT_EQ (target.channels.size(), 2u);

    // The nested records are assigned on their own too, since source.channels is already empty
    // above and cannot show what a single moved-from channel looks like.
    ChannelMeasurement m = measuredChannel ("a");
    ChannelMeasurement n = measuredChannel ("b");
    n = std::move (m);
    EXPECT_TRUE (m.id.isEmpty() && m.name.isEmpty());
    EXPECT_TRUE (m.ir.empty() && m.magDb.empty() && m.phaseDeg.empty());
    EXPECT_EQ (m.sampleRate, 44100.0);
    EXPECT_EQ (m.delayMs, 2.5f);
    EXPECT_FALSE (m.polarityPositive);
    EXPECT_EQ (n.id, "a");

    CrossoverSetting x { "fl_tw", 80.0f, 12, 1, 3000.0f, 24, 0, { PeqBand {} } };
    CrossoverSetting y;
    y.channel = "fr_tw";
    y = std::move (x);
    EXPECT_TRUE (x.channel.isEmpty());
    EXPECT_TRUE (x.peqs.empty());
    EXPECT_EQ (x.hpfHz, 80.0f);
    EXPECT_EQ (y.channel, "fl_tw");

    // Moving a record onto itself keeps it whole.
    Session::Data self = fullSession();
    // Assigning through a reference avoids the warning compilers give for a literal self-move. An
    // assignment that empties its source last would wipe the record here, leaving 0 channels
    // instead of 2.
    Session::Data& alias = self;
    self = std::move (alias);
    EXPECT_EQ (self.title, utf8 ("시험 차량"));
    EXPECT_EQ (self.channels.size(), 2u);
}

TEST (Records, AssigningADefaultRecordResetsEveryField)
{
    Session::Data d = fullSession();
    // Here the scalars do change, because the target takes those of the temporary: step goes from
    // 4 to -1 and format from 2 to 0.
    d = Session::Data {};

    expectStringsAndVectorsEmpty (d);
    EXPECT_EQ (d.autoProgress.step, -1);
    EXPECT_EQ (d.format, 0);
    EXPECT_FALSE (d.distortion.valid);
    EXPECT_FALSE (d.acoustics.valid);
    EXPECT_FALSE (d.micCalibrated);
    EXPECT_FALSE (d.corrections.liveEqOn);
    EXPECT_EQ (d.outputRefDBFS, 0.0f);
    EXPECT_EQ (d.acoustics.t20Ms, 0.0f);
}
