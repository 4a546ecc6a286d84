#pragma once

#include "core/ExpSweep.h"
#include "core/ImpulseResponse.h"

#include <cstddef>
#include <vector>

/** Short events in a sweep recording (a click, a door slam, a word) that
    fall where the loudspeaker is silent, set to silence.

    An event is not the sweep: deconvolved it becomes a chirp that runs
    through every band of the response, and at the arrival it adds whatever
    it held at the frequency the sweep played when it happened. Where the
    loudspeaker sounds at that time, that addition lies on the loudspeaker's
    own response and no rule can take it apart from it; the event stays and
    the arrival check weighs it. Where the loudspeaker is silent (the
    pre-roll, the tail, or frequencies it does not reproduce) the recording
    holds nothing but the floor and the event, and silencing the event
    leaves the recording as it would have been but for a few milliseconds
    of floor.

    An event is a stretch of at most 200 ms whose part that is not the sweep
    (what a fit of the sweep's fundamental over a few of its periods leaves)
    stands eightfold over its median within 150 ms and over the recording's
    RMS during the sweep, with its shoulders down to twice that median or
    twice the floor, and where the fit never explains more than it leaves;
    the loudspeaker is silent there when the recording 20 ms before and
    after the stretch stays under 30 times its floor (the tenth-lowest share
    of its 2 ms frames). A recording with more than two such stretches
    (speech, a run of knocks) is left as it is: silencing some syllables
    would leave the others with sharp edges. */
namespace sweepEvents
{
/** Silences the events in `recording` where the loudspeaker is silent.
    The sweep starts at sample `sweepStart` of the recording and reaches
    the microphone `delay` samples later (as far as known: it aligns the
    fit of the fundamental). Returns the number of stretches silenced; a
    recording shorter than 40 ms or an unusable sweep is left alone. */
int silenceEvents (std::vector<float>& recording, const ExpSweep& sweep, std::size_t sweepStart, std::size_t delay);

/** The response of a recording of `sweep` (starting at `sweepStart`) with
    its events silenced: deconvolved once to learn the delay (the response's
    largest magnitude within 100 ms of the sweep's start), and once more
    when an event was silenced. Invalid as deconvolveSweep is. */
ImpulseResponse deconvolveWithoutEvents (const std::vector<float>& recording, const ExpSweep& sweep, std::size_t sweepStart);

/** The response of a recording captured from the sweep's first sample on,
    with no pre-roll (the imaging page), in whatever hum the car has: the
    steady lines are taken out first (see takeOutSteadyLines), then the
    events where the loudspeaker is silent. The recording is taken by
    value: what is taken out of it stays in the caller's. */
ImpulseResponse deconvolveFromSweepStart (std::vector<float> recording, const ExpSweep& sweep);
} // namespace sweepEvents
