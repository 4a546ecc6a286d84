#pragma once

#include "core/ArrivalCheck.h"
#include "core/ExpSweep.h"
#include "core/ImpulseResponse.h"

#include <cstddef>
#include <utility>
#include <vector>

/** Short events in a sweep recording (a click, a door slam, a burst of
    noise, a word) and what they would do to the arrival.

    An event is not the sweep: deconvolved it becomes a chirp that runs
    through every band of the response. What it holds at the frequency the
    sweep played when it happened lands at the arrival itself; what it holds
    above that frequency lands before the arrival, and what it holds below
    lands after it, where it can still change which bands show the
    arrival. The analysis takes events out in four named steps:

    1. findEvents: where something happens that is not the loudspeaker. A
       loudspeaker (and its room) holds at a moment only what the sweep has
       played up to then, so whatever the recording holds an octave or more
       above the sweep is something else; in the sweep's top octave and
       after it, where nothing lies above the sweep, an event is what rises
       out of the room's dying sound.
    2. judgeEvents: where the loudspeaker is during each event: silent
       around it (the pre-roll, the tail, before its band), absent from what
       the sweep played then (a woofer while the sweep plays kilohertz, its
       room still ringing), or sounding (the event lies on its own sound),
       and how much of its sound the event covers. Judged against the
       recording around the event and its floor, never against the sweep's
       loudest part.
    3. takeOutEvent: what of the event is not the loudspeaker goes: all of
       it where the loudspeaker is silent; what lies above the frequencies it
       can hold there otherwise; and, band by band, what the event leaves
       ringing after itself (a door's low thump) in the bands the
       loudspeaker has passed or not reached yet.
    4. measureArrival: the arrival of the recording so cleaned, and whether
       an event on the loudspeaker's own sound may have moved it: no
       recording tells the loudspeaker's sound under such an event from the
       event's, so the arrival is refused when the event covers most of the
       loudspeaker's sound or when taking the event out whole moves it, and
       when it does not hold under the events (step 5).
    5. holdsUnderEvents: whether an arrival read from the sum of a low
       loudspeaker's bands stays where it is under sound as large as the
       events on its sound, where they were. Such a response can hold two
       nearly equal lobes, and an event that only tips one over the other
       leaves nothing else in the recording to tell it by.
    6. holdsJudgedAgain: whether the events were judged where the
       loudspeaker is. They are judged at the delay the recording with them
       gives; an event can move that delay, and is then judged against the
       part of the loudspeaker's sound it does not lie on.

    A recording with more than two events (speech, a run of knocks) is left
    as it is: taking out some syllables would leave the others with sharp
    edges. */
namespace sweepEvents
{
using Stretch = std::pair<std::size_t, std::size_t>; // [first, last) sample

/** The events of a recording (step 1) and the recording's level in 2 ms
    frames. The sweep starts at sample `sweepStart`. */
struct Events
{
    std::vector<Stretch> stretches;
    std::vector<double> levels;   // RMS of each 2 ms frame
    double floor = 0.0;           // the tenth-lowest share of those
};

/** Step 1: frames where what lies ahead of the sweep (an octave or more
    above the frequency it plays, through high-passes an octave apart from
    40 Hz) stands eightfold over its median there (before the sweep starts,
    over its tenth-lowest share: one door slam can fill most of a short
    pre-roll, and nothing there is the loudspeaker's) and rises out of what the
    recording held just before (a loudspeaker's own distortion and what
    leaks through the high-pass stay a tenth of that), or, where no
    high-pass lies ahead, where the recording rises eightfold over itself 10
    to 30 ms before; eight times over the floor, widened while they stay
    twice out, joined across 10 ms, with 3 ms of margin. None for a
    recording shorter than 40 ms or an unusable sweep. */
Events findEvents (const std::vector<float>& recording, const ExpSweep& sweep, std::size_t sweepStart);

/** Where the loudspeaker is during an event. */
enum class Place
{
    silent,    // the recording around the event holds only its floor
    absent,    // the loudspeaker does not hold what the sweep played there (its room may still ring)
    onSound    // the event lies on the loudspeaker's own sound
};

/** An event judged (step 2). */
struct Judged
{
    Stretch stretch;
    Place place = Place::silent;
    double keepHz = 0.0;      // what the recording keeps of the stretch: what lies under this (nothing at 0)
    double sweptFromHz = 0.0; // what the sweep played at the stretch's ends, as heard
    double sweptToHz = 0.0;
    bool standsOut = false;   // over three times the recording on both sides of it
    double covered = 0.0;     // the share of the loudspeaker's sound the stretch covers (onSound)
    double beside = 0.0;      // the loudspeaker's fitted level (RMS) beside the stretch, within 20 ms (onSound)
};

/** Step 2, for the events of step 1: the loudspeaker's level along the
    sweep is the sweep's fundamental fitted in every frame at `delay`
    (samples after sweepStart), away from the events. An event is silent
    when the recording 20 ms before and after it stays under 30 times the
    floor; on the loudspeaker's sound when, during the sweep, the fit next
    to it reaches within 30 dB of the loudspeaker's loudest; absent
    otherwise. */
std::vector<Judged> judgeEvents (const std::vector<float>& recording, const ExpSweep& sweep, std::size_t sweepStart,
                                 const Events& events, std::size_t delay);

/** Step 3: takes a judged event out of `recording` (see the top of this
    file); with `whole` set, an event on the loudspeaker's sound goes whole
    too (as one where it is silent). An event on the loudspeaker's sound
    that does not stand out of it stays as it is. */
void takeOutEvent (std::vector<float>& recording, const Judged& event, const ExpSweep& sweep, std::size_t sweepStart,
                   std::size_t delay, bool whole = false);

/** Step 5: whether the arrival `arrival` of the recording `cleaned` (the
    recording `recording` with its judged events taken out, step 3) holds
    under sound as large as each event on the loudspeaker's sound, in its
    place. For each such event, two draws of white noise (fixed seeds) over
    its stretch, with 1 ms edges, of the RMS by which the event exceeds the
    loudspeaker's sound beside it (at least 0.3 of the stretch's RMS in
    `recording`), are added to `cleaned` in turn; the arrival holds when no
    draw leaves none or moves it more than 0.5 ms. An arrival placed from
    the top octaves is as sharp as the sweep allows and always holds; so
    does one with no event on the sound. No arrival holds nothing. */
bool holdsUnderEvents (const std::vector<float>& cleaned, const std::vector<float>& recording, const std::vector<Judged>& judged,
                       const ExpSweep& sweep, std::size_t sweepStart, const ArrivalCheck& arrival);

/** Step 6: whether the arrival `arrival` (response `h`) of `recording`
    with its events taken out as judged at `delay` (samples after
    `sweepStart`) stays where it is when the events are judged at the delay
    it gives instead. Where that delay lies within 1 ms of `delay` it holds;
    else the events are judged and taken out again at it, and the arrival
    holds when the one read then lies within 0.5 ms of it. No arrival holds
    nothing. */
bool holdsJudgedAgain (const std::vector<float>& recording, const ExpSweep& sweep, std::size_t sweepStart, const Events& events,
                       std::size_t delay, const ImpulseResponse& h, const ArrivalCheck& arrival);

/** The delay of a recording's loudspeaker, in samples after the sweep's
    start (`sweepStart`), from its response `h` as recorded: where the check
    placed its arrival, else the response's largest magnitude within 100 ms
    of the sweep's start. The delay at which measureArrival first judges the
    events. */
std::size_t delayOf (const ImpulseResponse& h, const ArrivalCheck& arrival, const ExpSweep& sweep, std::size_t sweepStart);

/** What measureArrival makes of a recording. */
struct Measured
{
    ImpulseResponse h;           // the response with the events taken out
    ArrivalCheck arrival;        // its arrival (see checkArrival)
    bool eventOnSound = false;   // an event on the loudspeaker's own sound may have moved the arrival: no measurement
    int taken = 0;               // events taken out
};

/** Step 4: the response of a recording of `sweep` (starting at
    `sweepStart`) with its events taken out, and its arrival: deconvolved
    once to learn the delay (where the check places the arrival, else the
    response's largest magnitude within 100 ms of the sweep's start), then,
    when there are events, again without them. An arrival that does not
    hold where its events are judged again at it (step 6), or under the
    events on the loudspeaker's sound (step 5), is refused.
    An event on the loudspeaker's sound that stands out of the recording
    around it refuses the arrival when none is left, when it covers more
    than 0.7 of the loudspeaker's sound, or when the arrival with the event
    taken out whole lies more than 0.25 ms from it (or is none). Invalid as
    deconvolveSweep is. */
Measured measureArrival (const std::vector<float>& recording, const ExpSweep& sweep, std::size_t sweepStart);

/** The same for a recording captured from the sweep's first sample on,
    with no pre-roll (the imaging page), in whatever hum the car has: the
    steady lines are taken out first (see takeOutSteadyLines). The recording
    is taken by value: what is taken out of it stays in the caller's. */
Measured measureFromSweepStart (std::vector<float> recording, const ExpSweep& sweep);

/** Takes out of `recording` the events measureArrival would (the delay
    given); returns how many. */
int takeOutEvents (std::vector<float>& recording, const ExpSweep& sweep, std::size_t sweepStart, std::size_t delay);
} // namespace sweepEvents
