// The steps that take short events (a click, a door slam, a burst of noise)
// out of a sweep recording, each on its own, and what the arrival makes of
// recordings with an event: where the loudspeaker is silent or absent it
// stays where the recording without the event puts it; where the event lies
// on the loudspeaker's own sound and moves it, the recording is refused.
#include <gtest/gtest.h>

#include "core/SweepAnalysis.h"
#include "core/SweepEvents.h"
#include "tests/support/ArrivalSignals.h"

#include <cmath>
#include <random>

using namespace arrivalSignals;

namespace
{
/** A sweep page's recording (0.3 s of pre-roll) of a loudspeaker through a
    cabin: its RMS over the sweep's length 0.03, `delay` samples late, on a
    white floor of 1e-5. */
struct Recording
{
    ExpSweep sweep;
    SweepTiming t;
    std::vector<float> x;

    Recording (const std::string& kind, unsigned cabin, int ms = 500, size_t delay = 150)
        : sweep (makeExpSweep (rate, ms, 20.0, 20000.0)), t (sweepTiming (rate, ms))
    {
        const auto path = cascade (loudspeakerPath (kind), cabinResponse (cabin, cabin % 2 == 1));
        x = soundAt (convolve (played (sweep, path.size()), path), (size_t) t.recordLength, (size_t) t.prerollSamples + delay,
                     sweep.sweep.size(), 0.03);
        add (roomNoise ("white", x.size(), cabin, 1e-5));
    }

    size_t preroll() const { return (size_t) t.prerollSamples; }

    /** The sample at which the sweep plays hz (as played, without delay). */
    size_t sweepAt (double hz) const
    {
        return preroll() + (size_t) ((double) sweep.sweep.size() * std::log (hz / 20.0) / std::log (1000.0));
    }

    void add (const std::vector<float>& y, double gain = 1.0)
    {
        for (size_t i = 0; i < x.size() && i < y.size(); ++i)
            x[i] += (float) (gain * y[i]);
    }

    /** White noise of `rms` with 1 ms edges over [at, at + length). */
    void addBurst (size_t at, size_t length, double rms, unsigned seed = 3)
    {
        std::mt19937 random (seed);
        std::normal_distribution<double> gauss;
        for (size_t k = 0; k < length && at + k < x.size(); ++k)
        {
            const double edge = std::min ({ 1.0, (double) k / 48.0, (double) (length - k) / 48.0 });
            x[at + k] += (float) (rms * edge * gauss (random));
        }
    }

    /** A click of `peak` with a short ring at 6 kHz. */
    void addClick (size_t at, double peak)
    {
        for (size_t k = 0; k < 48 && at + k < x.size(); ++k)
            x[at + k] += (float) (k == 0 ? peak : -0.4 * peak * std::exp (-(double) k / 6.0) * std::sin (2.0 * M_PI * 6000.0 * (double) k / rate));
    }

    /** A door's thump (see doorThump) from `at` on. */
    void addThump (size_t at, double peak)
    {
        const auto thump = doorThump (peak);
        for (size_t k = 0; k < thump.size() && at + k < x.size(); ++k)
            x[at + k] += thump[k];
    }
};

/** The delay the analysis uses: where the check places the arrival. */
size_t delayOf (const Recording& r)
{
    const auto c = checkArrival (deconvolveSweep (r.x, r.sweep), r.x.size(), r.sweep.inverseFilter.size(), r.preroll());
    const size_t from = r.sweep.sweep.size() - 1 + r.preroll();
    return c.found && (size_t) c.peakIndex > from ? (size_t) c.peakIndex - from : 0;
}

bool covers (const sweepEvents::Stretch& s, size_t from, size_t to)
{
    return s.first <= from && s.second >= to;
}
} // namespace

TEST (SweepEvents, FindsWhatIsNotTheLoudspeaker)
{
    // An event is found where it lies an octave or more above what the
    // sweep plays (a burst while a woofer plays 1 kHz, a click in the
    // pre-roll), or rises out of the room's dying sound after the sweep (a
    // click in a woofer's tail); the clicks' 2 ms RMS is a fifth of the
    // recording's RMS over the sweep.
    struct Case
    {
        const char* what;
        size_t at, length;
    };
    Recording woofer ("woofer", 3);
    const Case cases[] { { "burst at 1 kHz", woofer.sweepAt (1000.0), 960 },
                         { "click in the pre-roll", 4000, 48 },
                         { "click in the tail", woofer.x.size() - 8000, 48 } };
    for (const auto& c : cases)
    {
        Recording r ("woofer", 3);
        if (c.length > 100)
            r.addBurst (c.at, c.length, 0.05);
        else
            r.addClick (c.at, 0.05);
        const auto events = sweepEvents::findEvents (r.x, r.sweep, r.preroll());
        ASSERT_EQ (events.stretches.size(), 1u) << c.what;
        EXPECT_TRUE (covers (events.stretches[0], c.at, c.at + c.length)) << c.what;
        EXPECT_LT (events.stretches[0].second - events.stretches[0].first, c.length + 2400) << c.what;
    }

    // A door slam that fills most of the pre-roll is found there, where
    // nothing is the loudspeaker's yet, and taken out: the arrival stays
    // where it is without it.
    for (const std::string kind : { "woofer", "sub" })
        for (const size_t at : { size_t (500), size_t (3000) })
        {
            Recording r (kind, 2);
            const auto clean = sweepEvents::measureArrival (r.x, r.sweep, r.preroll());
            r.addThump (at, 0.3);
            const auto length = doorThump (0.3).size();
            for (size_t k = 0; k < length; ++k)
                r.x[at + k] += (float) (0.3 * std::sin (M_PI * (double) k / (double) length));
            const auto events = sweepEvents::findEvents (r.x, r.sweep, r.preroll());
            ASSERT_FALSE (events.stretches.empty()) << kind << " " << at;
            EXPECT_LE (events.stretches[0].first, at + 480) << kind << " " << at;
            const auto with = sweepEvents::measureArrival (r.x, r.sweep, r.preroll());
            ASSERT_TRUE (clean.arrival.found && with.arrival.found) << kind << " " << at;
            EXPECT_FALSE (with.eventOnSound) << kind << " " << at;
            EXPECT_NEAR (with.arrival.peakPosition, clean.arrival.peakPosition, 0.0005 * rate) << kind << " " << at;
        }

    // A loudspeaker's own sound, its cabin's modes, reflections and tail, in
    // the car's hum, rumble or white noise, is no event.
    for (const std::string kind : { "tweeter3.5/4", "mid", "woofer", "woofer-", "sub", "full" })
        for (unsigned cabin : { 2u, 5u })
            for (const std::string noise : { "", "hum50", "brown", "white" })
            {
                Recording r (kind, cabin);
                if (! noise.empty())
                    r.add (roomNoise (noise, r.x.size(), cabin + 40, 0.003));
                EXPECT_TRUE (sweepEvents::findEvents (r.x, r.sweep, r.preroll()).stretches.empty()) << kind << " " << cabin << " " << noise;
            }

    // Nothing to judge in a recording too short or of an unusable sweep.
    Recording r ("woofer", 3);
    EXPECT_TRUE (sweepEvents::findEvents (std::vector<float> (1000, 0.5f), r.sweep, 0).stretches.empty());
    EXPECT_TRUE (sweepEvents::findEvents (r.x, ExpSweep(), r.preroll()).stretches.empty());
}

TEST (SweepEvents, JudgesWhereTheLoudspeakerIsDuringAnEvent)
{
    // Silent: a click in the pre-roll. Absent: a burst while the sweep plays
    // 700 Hz, a woofer's cabin still ringing with what it played; what the
    // recording keeps lies well under the sweep. On its sound: a door's
    // thump while a subwoofer plays 40 Hz covers most of its sound; a burst
    // while a woofer plays its top octave covers little of it.
    using sweepEvents::Place;
    struct Case
    {
        const char* what;
        const char* kind;
        int event;   // 0 click, 1 burst, 2 thump
        double hz;   // what the sweep plays then (0: in the pre-roll)
        double peak;
        Place place;
        double coveredFrom, coveredTo;
    };
    const Case cases[] { { "click in the pre-roll", "woofer", 0, 0.0, 0.3, Place::silent, 0.0, 0.0 },
                         { "burst over a ringing cabin", "woofer", 1, 700.0, 0.02, Place::absent, 0.0, 0.0 },
                         { "thump on a subwoofer", "sub", 2, 40.0, 0.6, Place::onSound, 0.5, 1.0 },
                         { "burst on a woofer's top", "woofer", 1, 250.0, 0.3, Place::onSound, 0.0, 0.2 } };
    for (const auto& c : cases)
    {
        Recording r (c.kind, 4);
        const size_t at = c.hz > 0.0 ? r.sweepAt (c.hz) : 3000;
        if (c.event == 0)
            r.addClick (at, c.peak);
        else if (c.event == 1)
            r.addBurst (at, 960, c.peak);
        else
            r.addThump (at, c.peak);
        const auto events = sweepEvents::findEvents (r.x, r.sweep, r.preroll());
        const auto judged = sweepEvents::judgeEvents (r.x, r.sweep, r.preroll(), events, delayOf (r));
        ASSERT_EQ (judged.size(), 1u) << c.what;
        const auto& j = judged[0];
        EXPECT_EQ ((int) j.place, (int) c.place) << c.what;
        if (c.place == Place::absent)
        {
            EXPECT_GT (j.keepHz, 0.0) << c.what;
            EXPECT_LT (j.keepHz, j.sweptFromHz / 2.0) << c.what;
        }
        if (c.place == Place::onSound)
        {
            EXPECT_TRUE (j.standsOut) << c.what;
            EXPECT_GE (j.covered, c.coveredFrom) << c.what;
            EXPECT_LE (j.covered, c.coveredTo) << c.what;
        }
    }
}

TEST (SweepEvents, TakesOutOnlyWhatIsNotTheLoudspeaker)
{
    // Where the loudspeaker is silent the event's stretch goes whole;
    // where it is absent, what lies above what the recording keeps goes and
    // the cabin's ring under it stays.
    auto band = [] (const std::vector<float>& x, size_t from, size_t to, double lo, double hi) {
        double e = 0.0;
        const size_t n = to - from;
        for (double hz = lo; hz < hi; hz *= 1.05)
        {
            double re = 0.0, im = 0.0;
            for (size_t i = from; i < to; ++i)
            {
                const double w = 0.5 - 0.5 * std::cos (2.0 * M_PI * (double) (i - from) / (double) n);
                re += w * x[i] * std::cos (2.0 * M_PI * hz * (double) i / rate);
                im += w * x[i] * std::sin (2.0 * M_PI * hz * (double) i / rate);
            }
            e += re * re + im * im;
        }
        return e;
    };

    {
        Recording r ("woofer", 4);
        r.addClick (3000, 0.3);
        const auto before = r.x;
        const auto events = sweepEvents::findEvents (r.x, r.sweep, r.preroll());
        const auto judged = sweepEvents::judgeEvents (r.x, r.sweep, r.preroll(), events, delayOf (r));
        ASSERT_EQ (judged.size(), 1u);
        sweepEvents::takeOutEvent (r.x, judged[0], r.sweep, r.preroll(), delayOf (r));
        const auto s = judged[0].stretch;
        for (size_t i = s.first + 144; i + 144 < s.second; ++i)
            ASSERT_EQ (r.x[i], 0.0f) << i;
        for (size_t i = s.second; i < r.x.size(); ++i)
            ASSERT_EQ (r.x[i], before[i]) << i;
    }
    {
        Recording r ("woofer", 4);
        const auto clean = r.x;
        const size_t at = r.sweepAt (700.0);
        r.addBurst (at, 960, 0.02);
        const auto events = sweepEvents::findEvents (r.x, r.sweep, r.preroll());
        const auto judged = sweepEvents::judgeEvents (r.x, r.sweep, r.preroll(), events, delayOf (r));
        ASSERT_EQ (judged.size(), 1u);
        ASSERT_EQ ((int) judged[0].place, (int) sweepEvents::Place::absent);
        const double keep = judged[0].keepHz;
        const auto withBurst = r.x;
        sweepEvents::takeOutEvent (r.x, judged[0], r.sweep, r.preroll(), delayOf (r));
        // The burst three octaves above what is kept is 30 dB down; the
        // cabin's ring under it (the woofer's own sound) is as it was within
        // a dB.
        EXPECT_TRUE (covers (judged[0].stretch, at, at + 960));
        EXPECT_LT (band (r.x, at + 100, at + 860, keep * 8.0, 16000.0), 1e-3 * band (withBurst, at + 100, at + 860, keep * 8.0, 16000.0))
            << keep;
        EXPECT_NEAR (band (r.x, at - 4800, at, 40.0, 200.0), band (clean, at - 4800, at, 40.0, 200.0),
                     0.26 * band (clean, at - 4800, at, 40.0, 200.0));
    }
}

TEST (SweepEvents, AnEventWhereTheLoudspeakerIsSilentIsTakenOutHoweverQuiet)
{
    // A woofer's recording with a click in its tail after the sweep, or a
    // burst while the sweep plays 12 kHz; each far under the recording's RMS
    // over the sweep (a fifth of it), but far over the woofer's dying room:
    // it goes whole.
    struct Case
    {
        const char* what;
        bool click;
        double hz;   // 0: after the sweep
    };
    const Case cases[] { { "click in the tail", true, 0.0 }, { "burst at 12 kHz", false, 12000.0 } };
    for (const auto& c : cases)
    {
        Recording r ("woofer", 3);
        const size_t at = c.hz > 0.0 ? r.sweepAt (c.hz) : r.x.size() - 8000;
        if (c.click)
            r.addClick (at, 0.05);
        else
            r.addBurst (at, 960, 0.006);
        auto x = r.x;
        EXPECT_EQ (sweepEvents::takeOutEvents (x, r.sweep, r.preroll(), delayOf (r)), 1) << c.what;
        for (size_t i = at; i < at + (c.click ? 48 : 960); ++i)
            ASSERT_EQ (x[i], 0.0f) << c.what << " at " << i;
    }
}

TEST (SweepEvents, AnEventOverMostOfALoudspeakersOwnSoundIsRefused)
{
    // A subwoofer (an 80 Hz low-pass) on the sweep page, and knocking on the
    // car (100 ms of noise of RMS 0.3) while the sweep plays its loudest
    // octaves: no recording tells the subwoofer under the knocking from it,
    // so no arrival is read from it. Without the knocking it is found where
    // it is.
    const auto sweep = makeExpSweep (rate, 500, 20.0, 20000.0);
    const auto t = sweepTiming (rate, 500);
    std::vector<float> played (sweep.sweep.size() + 24000, 0.0f);
    for (size_t i = 0; i < sweep.sweep.size(); ++i)
        played[i] = 0.7f * sweep.sweep[i];
    played = subwooferPath (played);
    std::vector<float> rec ((size_t) t.recordLength, 0.0f);
    const size_t delay = 560;
    for (size_t i = 0; i < played.size() && (size_t) t.prerollSamples + delay + i < rec.size(); ++i)
        rec[(size_t) t.prerollSamples + delay + i] = 0.3f * played[i];
    const auto noise = roomNoise ("white", rec.size(), 4, 1e-4);
    for (size_t i = 0; i < rec.size(); ++i)
        rec[i] += noise[i];

    const auto clean = analyseSweep (rec, sweep, t.prerollSamples, 0.5f, false, nullptr);
    ASSERT_TRUE (clean.valid);
    EXPECT_FALSE (clean.eventOnSound);
    EXPECT_NEAR (clean.rawArrivalMs, 17.46, 0.05);

    std::mt19937 random (7);
    std::uniform_real_distribution<float> uniform (-0.3f * std::sqrt (3.0f), 0.3f * std::sqrt (3.0f));
    const size_t at = (size_t) t.prerollSamples + delay + (size_t) (24000.0 * std::log (1.5) / std::log (1000.0));
    for (size_t k = 0; k < 4800; ++k)
        rec[at + k] += uniform (random) * std::min ({ 1.0f, (float) k / 48.0f, (float) (4800 - k) / 48.0f });
    const auto knocked = analyseSweep (rec, sweep, t.prerollSamples, 0.5f, false, nullptr);
    EXPECT_TRUE (knocked.eventOnSound);
    EXPECT_FALSE (knocked.valid);
    EXPECT_FALSE (knocked.noArrival);
}

TEST (SweepEvents, TwoDoorSlamsOnAQuietFloorAreNoLoudspeaker)
{
    // Two door slams (see doorThump) at random times of a 0.5 s sweep page's
    // recording holding no sweep, on a floor of -60 dBFS: no arrival, and no
    // event on a loudspeaker's sound either (no loudspeaker is heard).
    const auto sweep = makeExpSweep (rate, 500, 20.0, 20000.0);
    const auto t = sweepTiming (rate, 500);
    const auto n = (size_t) t.recordLength;
    for (unsigned seed : { 8u, 18u, 32u, 41u, 64u, 68u, 72u })
    {
        auto rec = roomNoise ("white", n, seed, 1e-3);
        std::mt19937 random (seed);
        std::uniform_real_distribution<double> where (0.0, (double) n - 0.2 * rate), peak (0.1, 0.6);
        for (int d = 0; d < 2; ++d)
        {
            const auto thump = doorThump (peak (random));
            const auto at = (size_t) where (random);
            for (size_t k = 0; k < thump.size() && at + k < n; ++k)
                rec[at + k] += thump[k];
        }
        const auto a = analyseSweep (rec, sweep, t.prerollSamples, 0.5f, false, nullptr);
        EXPECT_FALSE (a.valid) << seed << ": " << a.rawArrivalMs << " ms";
        EXPECT_FALSE (a.eventOnSound) << seed;
    }
}

TEST (SweepEvents, AnArrivalThatSoundOfTheEventsSizeWouldMoveIsRefused)
{
    // A low loudspeaker's broad response in a cabin can hold two nearly equal
    // lobes a few milliseconds apart. An event on its sound that only tips
    // one over the other (here not standing out of the recording around it,
    // or standing out and moving nothing when taken out whole) moves the
    // arrival by whole periods, and nothing else in the recording tells it:
    // sound of the event's size there would move it too, so it does not
    // hold and the recording is refused. Where the same sound leaves the
    // arrival where it is, the recording is kept, and so is one placed from
    // its top octaves (a midrange).
    struct Case
    {
        const char* kind;
        unsigned cabin;
        bool door;      // a door's thump of peak 3 × level, else a 50 ms burst of RMS level
        double hz;      // where the sweep is when it comes
        double level;
        unsigned seed;  // the burst's
    };
    const Case moved[] { { "woofer", 25, false, 57.9, 0.060, 4 },
                         { "woofer-", 10, false, 177.9, 0.102, 6 },
                         { "sub", 46, false, 57.1, 0.075, 6 },
                         { "woofer", 19, true, 86.2, 0.054, 0 } };
    const Case kept[] { { "sub", 62, false, 71.2, 0.120, 4 },     { "sub", 67, false, 32.5, 0.097, 6 },
                        { "sub", 74, true, 36.3, 0.090, 0 },      { "woofer", 67, false, 63.9, 0.114, 4 },
                        { "woofer-", 64, false, 98.1, 0.092, 6 }, { "woofer-", 70, false, 46.3, 0.082, 6 },
                        { "woofer-", 68, true, 60.7, 0.060, 0 },  { "mid", 3, false, 900.0, 0.060, 4 } };
    struct Outcome
    {
        double movedMs;   // the cleaned recording's arrival against the one without the event
        bool holds;
        bool top;
        bool refused;
    };
    auto run = [] (const Case& c) {
        Recording r (c.kind, c.cabin);
        const auto without = sweepEvents::measureArrival (r.x, r.sweep, r.preroll());
        if (c.door)
            r.addThump (r.sweepAt (c.hz), 3.0 * c.level);
        else
            r.addBurst (r.sweepAt (c.hz), 2400, c.level, c.seed);
        const auto delay = delayOf (r);
        const auto judged = sweepEvents::judgeEvents (r.x, r.sweep, r.preroll(), sweepEvents::findEvents (r.x, r.sweep, r.preroll()), delay);
        auto cleaned = r.x;
        bool onSound = false;
        for (const auto& j : judged)
        {
            sweepEvents::takeOutEvent (cleaned, j, r.sweep, r.preroll(), delay);
            onSound = onSound || j.place == sweepEvents::Place::onSound;
        }
        EXPECT_TRUE (onSound) << c.kind << " " << c.cabin;
        const auto arrival = checkArrival (deconvolveSweep (cleaned, r.sweep), cleaned.size(), r.sweep.inverseFilter.size(), r.preroll());
        EXPECT_TRUE (without.arrival.found && arrival.found) << c.kind << " " << c.cabin;
        return Outcome { (arrival.peakPosition - without.arrival.peakPosition) / rate * 1000.0,
                         sweepEvents::holdsUnderEvents (cleaned, r.x, judged, r.sweep, r.preroll(), arrival), arrival.fromTopOctaves,
                         sweepEvents::measureArrival (r.x, r.sweep, r.preroll()).eventOnSound };
    };
    for (const auto& c : moved)
    {
        const auto o = run (c);
        EXPECT_GT (std::abs (o.movedMs), 2.0) << c.kind << " " << c.cabin;
        EXPECT_FALSE (o.holds) << c.kind << " " << c.cabin;
        EXPECT_TRUE (o.refused) << c.kind << " " << c.cabin;
    }
    for (const auto& c : kept)
    {
        const auto o = run (c);
        EXPECT_LT (std::abs (o.movedMs), 0.5) << c.kind << " " << c.cabin;
        EXPECT_TRUE (o.holds) << c.kind << " " << c.cabin;
        EXPECT_FALSE (o.refused) << c.kind << " " << c.cabin;
        EXPECT_EQ (o.top, std::string (c.kind) == "mid") << c.kind << " " << c.cabin;
    }
}

TEST (SweepEvents, EventsJudgedAtADelayTheyMovedAreJudgedAgain)
{
    // The events are judged at the delay the recording with them gives. A
    // click or a burst can move that delay by several milliseconds; judged
    // there, what is taken out of the event is chosen against the part of
    // the loudspeaker's sound it does not lie on, and can move the arrival
    // (here 8 ms). Judged again at the arrival so read, the events leave
    // another one, and the recording is refused. Where they leave the same
    // one, it is kept, and lies where the recording without the event puts
    // it.
    struct Case
    {
        const char* kind;
        unsigned cabin;
        int ms;
        size_t delay;
        bool click;     // a click of peak 10 × level, else a 50 ms burst of RMS level
        double hz;      // where the sweep is when it comes
        double level;
        unsigned seed;  // the burst's
    };
    const Case moved { "woofer", 156, 1000, 1332, true, 452.5, 0.109, 0 };
    const Case kept[] { { "woofer-", 43, 500, 1252, false, 1455.1, 0.068, 5 }, { "woofer-", 66, 500, 574, true, 867.9, 0.058, 0 } };
    struct Outcome
    {
        double judgedAwayMs;  // the delay the events are judged at against the arrival they leave
        double movedMs;       // that arrival against the one of the recording without the event
        bool holds;
        bool refused;
        double placedMs;      // what measureArrival places against the recording without the event
    };
    auto run = [] (const Case& c) {
        Recording r (c.kind, c.cabin, c.ms, c.delay);
        const auto without = sweepEvents::measureArrival (r.x, r.sweep, r.preroll());
        EXPECT_TRUE (without.arrival.found && ! without.eventOnSound) << c.kind << " " << c.cabin;
        if (c.click)
            r.addClick (r.sweepAt (c.hz), 10.0 * c.level);
        else
            r.addBurst (r.sweepAt (c.hz), 2400, c.level, c.seed);
        const auto events = sweepEvents::findEvents (r.x, r.sweep, r.preroll());
        const auto delay = delayOf (r);
        auto cleaned = r.x;
        sweepEvents::takeOutEvents (cleaned, r.sweep, r.preroll(), delay);
        const auto h = deconvolveSweep (cleaned, r.sweep);
        const auto arrival = checkArrival (h, cleaned.size(), r.sweep.inverseFilter.size(), r.preroll());
        EXPECT_TRUE (arrival.found) << c.kind << " " << c.cabin;
        const auto measured = sweepEvents::measureArrival (r.x, r.sweep, r.preroll());
        const double ms = rate / 1000.0;
        return Outcome { ((double) sweepEvents::delayOf (h, arrival, r.sweep, r.preroll()) - (double) delay) / ms,
                         (arrival.peakPosition - without.arrival.peakPosition) / ms,
                         sweepEvents::holdsJudgedAgain (r.x, r.sweep, r.preroll(), events, delay, h, arrival), measured.eventOnSound,
                         (measured.arrival.peakPosition - without.arrival.peakPosition) / ms };
    };
    const auto o = run (moved);
    EXPECT_GT (std::abs (o.judgedAwayMs), 2.0);
    EXPECT_GT (std::abs (o.movedMs), 2.0);
    EXPECT_FALSE (o.holds);
    EXPECT_TRUE (o.refused);
    for (const auto& c : kept)
    {
        const auto k = run (c);
        EXPECT_GT (std::abs (k.judgedAwayMs), 2.0) << c.kind << " " << c.cabin;
        EXPECT_LT (std::abs (k.movedMs), 0.5) << c.kind << " " << c.cabin;
        EXPECT_TRUE (k.holds) << c.kind << " " << c.cabin;
        EXPECT_FALSE (k.refused) << c.kind << " " << c.cabin;
        EXPECT_LT (std::abs (k.placedMs), 0.5) << c.kind << " " << c.cabin;
    }
}
