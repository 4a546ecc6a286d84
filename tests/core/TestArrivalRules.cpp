// The rules that tell a loudspeaker's arrival from an event that is not the
// sweep, each on the case it exists for, on hand-made band readings (what
// each band holds at, before and after a candidate) or on small band signals
// with nothing but the peaks a case needs. The whole check on recordings is
// in TestSweepEvents and TestHoldsSweep.
#include <gtest/gtest.h>

#include "core/ArrivalRules.h"

#include <cmath>
#include <random>

using namespace arrival;
using namespace arrival::rules;

namespace
{
constexpr std::size_t bandCount = 10;   // 20 Hz ... 10 kHz in octaves, as at 48 kHz

/** Octave bands of 2 s at 48 kHz holding white noise of 1e-4 (and peaks a
    test adds), no fade and no skirt of the recording's start or end; a
    0.5 s sweep's octave. */
struct Synthetic
{
    Bands bands;
    Span span;
    std::vector<double> noise;
    Candidate c;

    explicit Synthetic (std::size_t at = 48000, std::size_t signal = 0)
    {
        span.valid = true;
        span.sampleRate = 48000.0;
        span.length = 96000;
        span.stationary = 0;
        span.end = span.length;
        span.search = 0;
        span.octave = 24000.0 / std::log2 (1000.0);
        span.largest = 1.0;
        std::mt19937 random (7);
        std::normal_distribution<double> gauss (0.0, 1e-4);
        for (std::size_t b = 0; b < bandCount; ++b)
        {
            bands.edges.push_back (20.0 * std::pow (2.0, (double) b));
            std::vector<float> x (span.length);
            for (auto& v : x)
                v = (float) gauss (random);
            bands.signal.push_back (std::move (x));
            bands.start.push_back ({ 0.0, 0.0 });
            bands.end.push_back ({ (double) span.length, 0.0 });
        }
        bands.whole.resize (span.length);
        for (auto& v : bands.whole)
            v = (float) gauss (random);
        bands.fade.assign (span.length, 1.0f);
        bands.blockPeak.assign (bandCount, {});
        bands.typicalBlock.assign (bandCount, 0.0);
        noise.assign (bandCount + 1, 1e-4);
        c.at = at;
        c.signal = signal;
        c.threshold = 7.0;
    }

    Context context() const { return contextOf (bands, span, noise, c); }
};

/** A judgement of `count` bands with nothing shown, every band resolving the
    sweep's slope, all peaking at the candidate (index 1000). */
Judgement blank (std::size_t count = bandCount)
{
    Judgement j;
    j.onset.assign (count, 0);
    j.quiet.assign (count, 0);
    j.present.assign (count, 0);
    j.resolved.assign (count, 1);
    j.part.assign (count, 0);
    j.clear.assign (count, 0);
    j.level.assign (count, 0.0);
    j.peakAt.assign (count, 1000);
    j.before.assign (count, 0.0);
    j.after.assign (count, 0.0);
    return j;
}

Shown shownOf (std::vector<std::size_t> onsets, std::vector<std::size_t> present)
{
    auto j = blank();
    for (auto b : onsets)
        j.onset[b] = j.quiet[b] = j.present[b] = 1;
    for (auto b : present)
        j.present[b] = 1;
    return shownBands (j);
}
} // namespace

// A loudspeaker's bands peak together; a chirp passes one band at a time, or
// two at their crossover (a door's thump), which the pair rules judge.
TEST (ArrivalRules, SeveralBandsTogetherAreALoudspeakerTwoNeighboursAloneAreNot)
{
    struct Case
    {
        std::vector<std::size_t> onsets, present;
        bool several;
    } cases[] = {
        { { 3, 4, 5 }, {}, true },       // a full-range loudspeaker
        { { 3, 5 }, {}, true },          // two onsets an octave apart: no crossover of one chirp
        { { 3, 4 }, { 7 }, true },       // two onsets and a band where it is the largest thing around
        { { 4 }, { 2, 3 }, true },       // one onset, two low bands present (a woofer on a short sweep)
        { { 3, 4 }, {}, false },         // a door's thump on one crossover: left to the pair rules
        { { 4 }, { 5 }, false },
        { {}, { 1, 2, 3 }, false },      // present without any onset
    };
    for (const auto& k : cases)
        EXPECT_EQ (severalBandsShowIt (shownOf (k.onsets, k.present)), k.several) << k.onsets.size() << " onsets";

    const auto s = shownOf ({ 2, 6 }, { 4 });
    EXPECT_EQ (s.onsets, (std::vector<std::size_t> { 2, 6 }));
    EXPECT_EQ (s.present, 1);
    EXPECT_EQ (s.bands, (std::vector<std::size_t> { 2, 4, 6 }));
}

// A band shows the arrival when nothing came before it there, or when it is
// too low to resolve the sweep's slope and the arrival is the largest thing
// in it (a subwoofer's lowest bands on a short sweep).
TEST (ArrivalRules, BandsShowTheArrivalWhenQuietBeforeOrTooLowToResolve)
{
    auto j = blank (4);
    j.quiet[0] = 1;
    j.present[1] = 1, j.resolved[1] = 0;
    j.present[2] = 1;
    markBandsThatShowIt (j);
    EXPECT_EQ (j.part, (std::vector<char> { 1, 1, 0, 0 }));
}

// Two bands alone: with an onset, or two low bands quiet before it (a
// subwoofer on a short sweep). Two bands present with neither is nothing.
TEST (ArrivalRules, TwoBandsAreAPairWithAnOnsetOrWhenBothAreLowAndQuiet)
{
    auto j = blank();
    j.onset[3] = j.quiet[3] = j.present[3] = 1;
    j.present[4] = 1;
    EXPECT_TRUE (isPairOfBands (j, shownBands (j)));

    auto low = blank();
    for (std::size_t b : { 0, 1 })
        low.present[b] = low.quiet[b] = 1, low.resolved[b] = 0;
    EXPECT_TRUE (isPairOfBands (low, shownBands (low)));
    low.quiet[1] = 0;   // something came before it in one of them
    EXPECT_FALSE (isPairOfBands (low, shownBands (low)));

    auto third = j;
    third.present[8] = 1;
    EXPECT_FALSE (isPairOfBands (third, shownBands (third)));
}

// The band judged alone: the candidate's own, or the whole response's one
// band with an onset (a subwoofer right at the start of an imaging sweep).
// Another band with an onset, or holding it as the largest thing around,
// is company: not one band alone.
TEST (ArrivalRules, ALoneBandIsTheCandidatesOwnAndHasNoCompany)
{
    Candidate inBand;
    inBand.signal = 3;
    Candidate whole;
    EXPECT_EQ (loneBandOf (inBand, shownOf ({}, { 2 })), 3u);
    EXPECT_EQ (loneBandOf (whole, shownOf ({ 1 }, {})), 2u);
    EXPECT_EQ (loneBandOf (whole, shownOf ({}, { 1 })), 0u);

    auto j = blank();
    j.present[2] = 1, j.level[2] = 1.0;
    j.present[5] = 1, j.level[5] = 1.0, j.before[5] = 0.9;   // present, but as large before: noise there
    EXPECT_FALSE (loneBandHasCompany (j, shownBands (j), 3));
    j.before[5] = 0.5;                                       // the largest thing around it
    EXPECT_TRUE (loneBandHasCompany (j, shownBands (j), 3));
    EXPECT_FALSE (loneBandHasCompany (j, shownBands (j), 0)); // the whole response is judged further on
}

// An event's chirp through a band at the candidate: the band above held it
// just before, or the band below holds it just after (twice as much, and
// over its threshold). A loudspeaker's own band keeps its onset when the
// neighbours hold little around it.
TEST (ArrivalRules, ABandOnAChirpShowsNoOnset)
{
    const Synthetic s;
    const auto x = s.context();
    auto shown = [] (Judgement j)
    {
        for (std::size_t b = 0; b < j.onset.size(); ++b)
            j.onset[b] = j.quiet[b] = j.present[b] = 1;
        return j;
    };
    const double over = 2.0 * x.bandThreshold * 1e-4;   // over any band's threshold

    auto j = shown (blank());
    j.level.assign (bandCount, over);
    j.before[5] = 3.0 * over;   // the chirp passed band 5 just before
    j.after[1] = 3.0 * over;    // ... and goes on through band 1 just after
    dropBandsOnAChirp (x, j);
    for (std::size_t b = 0; b < bandCount; ++b)
        EXPECT_EQ (j.onset[b], b == 4 || b == 2 ? 0 : 1) << b;
    EXPECT_EQ (j.present[4] + j.quiet[4] + j.present[2] + j.quiet[2], 0);

    auto weak = shown (blank());
    weak.level.assign (bandCount, over);
    weak.before[5] = 1.5 * over;    // less than twice what band 5 holds at it
    weak.after[1] = 3.0 * 1e-4;     // under band 1's threshold
    dropBandsOnAChirp (x, weak);
    EXPECT_EQ (weak.onset, std::vector<char> (bandCount, 1));
}

// A loudspeaker's higher bands never peak much after its lower ones (its
// group delay grows towards the bass; a reflection may lead a high band by
// up to 10 ms): a high band peaking 20 ms after the candidate's own low
// band is not part of it, one peaking earlier is.
TEST (ArrivalRules, ABandOutOfALoudspeakersOrderIsDropped)
{
    Synthetic s (48000, 3);   // the candidate in band 2 (80 Hz)
    const auto x = s.context();
    auto j = blank();
    for (std::size_t b = 0; b < bandCount; ++b)
        j.onset[b] = j.quiet[b] = j.present[b] = 1, j.peakAt[b] = 48000;
    j.peakAt[7] = 48000 + 960;   // 20 ms late
    j.peakAt[8] = 48000 - 960;   // 20 ms early
    j.peakAt[0] = 48000 + 960;   // a lower band later: its group delay
    j.peakAt[1] = 48000 - 1000;   // a lower band more than 10 ms and a quarter of its period early
    dropBandsOutOfOrder (x, j);
    for (std::size_t b = 0; b < bandCount; ++b)
        EXPECT_EQ (j.onset[b], b == 7 || b == 1 ? 0 : 1) << b;

    // The whole response as the candidate has no band to order against.
    Synthetic w;
    auto k = blank();
    k.onset.assign (bandCount, 1);
    k.peakAt[7] = 48000 + 9600;
    dropBandsOutOfOrder (w.context(), k);
    EXPECT_EQ (k.onset, std::vector<char> (bandCount, 1));
}

// One band alone stands for a loudspeaker only where nothing else stands out
// off the candidate: not in another band at all (offLine), not 5 times over
// their noise in the bands next to it, where a chirp through it goes on.
TEST (ArrivalRules, AChirpNearALoneBandRefusesIt)
{
    const Synthetic s;
    const auto x = s.context();
    auto j = blank();
    const std::vector<char> none (bandCount, 0);
    EXPECT_FALSE (chirpStandsOutNearby (x, j, none, 3));

    auto offLine = none;
    offLine[8] = 1;
    EXPECT_TRUE (chirpStandsOutNearby (x, j, offLine, 3));
    EXPECT_TRUE (chirpStandsOutNearby (x, j, offLine, 0));   // the whole response alone too
    offLine[8] = 0, offLine[2] = 1;                          // the lone band's own
    EXPECT_FALSE (chirpStandsOutNearby (x, j, offLine, 3));

    j.after[3] = 10.0 * 1e-4;   // the band above the lone band 2 (signal 3)
    EXPECT_TRUE (chirpStandsOutNearby (x, j, none, 3));
    j.level[3] = 20.0 * 1e-4;   // ... holding more at the candidate: its own filter's part of it
    EXPECT_FALSE (chirpStandsOutNearby (x, j, none, 3));
    j.level[3] = 0.0;
    EXPECT_FALSE (chirpStandsOutNearby (x, j, none, 8));     // band 3 is no neighbour of band 7
}

// Two neighbouring bands alone may be a door's thump passing their
// crossover: the rest of its chirp lies on the sweep's trajectory through the
// crossover frequency, earlier in the bands above, later in those below. A
// loudspeaker's two bands have nothing there.
TEST (ArrivalRules, ANeighbourPairIsRefusedWhereItsChirpGoesOn)
{
    Synthetic s (48000);
    auto j = blank();
    j.onset[4] = j.quiet[4] = j.present[4] = 1;   // 320 ... 640 Hz
    j.onset[5] = j.quiet[5] = j.present[5] = 1;   // 640 Hz ... 1.28 kHz
    j.level[4] = j.level[5] = 0.1;
    const auto shown = shownBands (j);
    EXPECT_TRUE (neighbourPairIsALoudspeaker (s.context(), j, shown));

    // The chirp in band 8 (5.12 ... 10.24 kHz), three octaves and more
    // above the crossover at 640 Hz: that much earlier.
    const auto at = (std::size_t) (48000.0 - s.span.octave * 3.5);
    s.bands.signal[8][at] = 0.05f;
    EXPECT_FALSE (neighbourPairIsALoudspeaker (s.context(), j, shown));

    // The same below: band 1 (40 ... 80 Hz), three octaves and more later.
    Synthetic below (48000);
    below.bands.signal[1][(std::size_t) (48000.0 + below.span.octave * 3.5)] = 0.05f;
    EXPECT_FALSE (neighbourPairIsALoudspeaker (below.context(), j, shown));

    // Where a band holds more at the candidate than on the trajectory, it
    // holds the loudspeaker's own sound.
    j.level[8] = 0.1;
    EXPECT_TRUE (neighbourPairIsALoudspeaker (s.context(), j, shown));
}

// Two bands apart (a subwoofer and what it leaves an octave or more higher,
// hum between): refused when any other band stands out off the candidate.
TEST (ArrivalRules, APairApartIsRefusedWhenAnotherBandStandsOutOffIt)
{
    const Synthetic s (48000);
    auto j = blank();
    j.onset[1] = j.quiet[1] = j.present[1] = 1;
    j.onset[3] = j.quiet[3] = j.present[3] = 1;
    j.level[1] = j.level[3] = 0.1;
    const auto shown = shownBands (j);
    std::vector<char> offLine (bandCount, 0);
    EXPECT_TRUE (pairApartIsALoudspeaker (s.context(), j, offLine, shown));
    offLine[3] = 1;   // one of its own
    EXPECT_TRUE (pairApartIsALoudspeaker (s.context(), j, offLine, shown));
    offLine[2] = 1;   // the hum's band between them
    EXPECT_FALSE (pairApartIsALoudspeaker (s.context(), j, offLine, shown));
}

// A subwoofer far down in noise, its band alone: accepted when it stands
// clear of everything else in the band and over its local noise, refused
// when the band holds nearly as much around it, and refused when the chirp
// of an event through the band shows in the bands above it earlier.
TEST (ArrivalRules, ALoneBandMustStandClearOfItsNoise)
{
    Synthetic s (48000, 2);   // band 1, 40 ... 80 Hz
    s.c.threshold = 7.0;
    auto j = blank();
    j.present[1] = j.quiet[1] = j.onset[1] = 1;
    j.level[1] = 50.0 * 1e-4;
    j.before[1] = j.after[1] = 10.0 * 1e-4;
    const auto shown = shownBands (j);
    EXPECT_TRUE (loneBandStandsClear (s.context(), j, shown, 2));

    auto close = j;
    close.after[1] = 0.7 * close.level[1];   // nearly as much after it: noise that is loud for a while
    EXPECT_FALSE (loneBandStandsClear (s.context(), close, shown, 2));

    auto faint = j;
    faint.level[1] = 5.0 * 1e-4;   // under its threshold over the local noise
    faint.before[1] = faint.after[1] = 1e-4;
    EXPECT_FALSE (loneBandStandsClear (s.context(), faint, shown, 2));

    s.bands.signal[6][(std::size_t) (48000.0 - s.span.octave * 5.5)] = 0.05f;   // 1.28 ... 2.56 kHz, earlier
    EXPECT_FALSE (loneBandStandsClear (s.context(), j, shown, 2));
}

// A broadband arrival far under white noise that no band shows: the whole
// response holds nothing close to it within an octave's sweep time (a chirp
// spreads over that), and it stands over its local noise; but only where
// every band could be judged and the response goes on long enough after it.
TEST (ArrivalRules, TheWholeResponseAloneMustHoldNothingCloseAroundIt)
{
    Synthetic s (48000);
    s.c.threshold = 7.0;
    s.bands.whole[48000] = 20.0f * 1e-4f;
    const Shown none;
    EXPECT_TRUE (wholeResponseCanJudge (s.context(), none));
    EXPECT_TRUE (wholeResponseStandsAlone (s.context()));

    s.bands.whole[48000 + 1200] = 0.9f * 20.0f * 1e-4f;   // the rest of a chirp, 25 ms on
    EXPECT_FALSE (wholeResponseStandsAlone (s.context()));
    s.bands.whole[48000 + 1200] = 0.5f * 20.0f * 1e-4f;   // a reflection
    EXPECT_TRUE (wholeResponseStandsAlone (s.context()));

    Synthetic late (96000 - 1000);   // the recording ends before an octave's sweep time has passed
    late.bands.whole[late.c.at] = 20.0f * 1e-4f;
    EXPECT_FALSE (wholeResponseCanJudge (late.context(), none));
    Synthetic silent (48000);        // nothing at the candidate over the rounding floor
    silent.span.largest = 1e3;
    EXPECT_FALSE (wholeResponseCanJudge (silent.context(), none));
}
