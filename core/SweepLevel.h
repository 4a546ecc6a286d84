#pragma once

#include "core/ExpSweep.h"
#include "core/ImpulseResponse.h"
#include "core/SweepEvents.h"

#include <cstddef>
#include <vector>

/** The level a sweep recording gives of its loudspeaker, read from its
    response in a window around the arrival (the imaging page's), and
    whether sound that comes and goes during the sweep moved it.

    Deconvolved, a sound that is not the sweep runs along the sweep's
    trajectory: what it holds at a frequency lands in the response as far
    after the arrival as it came after the sweep played that frequency. So a
    voice that speaks while the sweep passes its formants (or up to the
    window's 300 ms later) lands in the window and adds to the level there,
    by as much as it holds next to the loudspeaker in those bands. Taking
    such sound out of the recording as an event (see sweepEvents) keeps the
    arrival but can take the loudspeaker's sound under it too, which lowers
    the level instead. Steady noise (hum, rumble, white noise) adds the same
    in every run and is no disturbance here. */
namespace sweepLevel
{
/** Where the window lies in a response of `responseLength` samples whose
    arrival peaks at `peakIndex`: from 5 ms before the peak to 300 ms after
    it, cut at the response's ends. */
struct Window
{
    std::size_t start = 0, length = 0;
};
Window windowAt (std::size_t responseLength, int peakIndex, double sampleRate);

/** The window's weight at sample j of `length`: 1 over its first 70 %,
    then half a Hann window down to its end. */
float windowWeight (std::size_t j, std::size_t length);

/** How far, in dB, sound that comes and goes raised the level of `h` in
    the window at `peakIndex`, as the mean over the third-octave bands from
    loHz to hiHz (the level's own mean) of each band's rise over the level
    it would have with the recording's steady noise alone. `recordedLength`
    is the length of the recording `h` was deconvolved from.

    Each band of the response is a time line of the recording at that
    frequency, the arrival where the sweep played it. In the window, what
    lies after the loudspeaker's own sound and its room (60 ms) is read as
    it is; what lies on that sound is taken as the most of what the band
    holds just after it and just before the window, and of what the bands a
    third to an octave away hold at the same moments of the recording (the
    geometric mean of one below and one above, so that a voice's slope over
    frequency cancels). Only what stands over three times the band's steady
    noise (the median over its time line away from the window) counts. 0 for
    an invalid response or a peak outside it. */
double noiseRiseDb (const ImpulseResponse& h, int peakIndex, const ExpSweep& sweep, std::size_t recordedLength,
                    double loHz, double hiHz);

/** A rise above this is a level that noise moved. */
constexpr double mostRiseDb = 0.2;

/** The response a level is read from, and whether that level holds. */
struct Reading
{
    ImpulseResponse h;
    double riseDb = 0.0;      // see noiseRiseDb
    bool disturbed = false;   // riseDb > mostRiseDb: no level to show
};

/** The level reading of a recording captured from the sweep's first sample
    on (the imaging page), of which `measured` is what
    sweepEvents::measureFromSweepStart made. Its response (events taken out)
    holds the loudspeaker's level unless taking an event out took the
    loudspeaker's sound under it with it: where the loudspeaker's direct
    sound (its first 20 ms) over loHz ... hiHz lies more than 0.1 dB lower
    than in the recording as it was (steady lines out), an event was taken
    where the loudspeaker sounded, and the level is read from the recording
    as it was; the events it holds then count in noiseRiseDb. */
Reading readFromSweepStart (const std::vector<float>& recording, sweepEvents::Measured measured, const ExpSweep& sweep,
                            double loHz, double hiHz);
} // namespace sweepLevel
