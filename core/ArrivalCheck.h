#pragma once

#include "core/ImpulseResponse.h"

#include <cstddef>
#include <utility>
#include <vector>

/** Whether a deconvolved sweep recording holds an arrival, where, and by how
    much it stands out of the noise. */
struct ArrivalCheck
{
    bool found = false;          // a loudspeaker's arrival stands out of the noise where an arrival can be
    float peakOverNoise = 0.0f;  // the signal (a band, or the whole response) that stands out most, over its noise
    float threshold = 0.0f;      // what that ratio had to exceed
    int peakIndex = -1;          // index of the arrival in the response (-1 when none was found)
    float peakPosition = 0.0f;   // its sub-sample position
    bool fromTopOctaves = false; // placed at the response's largest magnitude where its top octaves show it (a sharp
                                 // arrival), not at the peak of the sum of its bands (a low loudspeaker's broad one)
};

/** Judges the response `h` of a recording of `recordedLength` samples,
    `silenceBefore` of them recorded before the sweep started, convolved with
    an inverse filter of `filterLength` samples (the sweep's length). The
    sweeps are taken to run from 20 Hz to 20 kHz, as on both pages.

    The check runs in five steps, each a function of namespace arrival below:
    where the response can be judged (spanOf), the octave bands
    (splitIntoBands), the noise of each band (noisePerSignal), the peaks that
    stand out of it (findCandidates), whether a peak is a loudspeaker or an
    event that is not the sweep (judgeCandidate), and where the arrival lies
    (placeArrival). Candidates are judged from the one that stands out most;
    the first loudspeaker is the arrival.

    Invalid responses, too short a recording, a non-finite sample rate or an
    empty search span give found false. A silent response holds no arrival.
    The work is bounded whatever the sweep's length (the search span and at
    most 2 s of the response around it, in bands). */
ArrivalCheck checkArrival (const ImpulseResponse& h, std::size_t recordedLength, std::size_t filterLength,
                           std::size_t silenceBefore);

/** Takes the steady lines from 20 Hz to 1 kHz (mains hum and its harmonics)
    out of a recording, fitted over the whole of it without its DC offset;
    returns whether there were any. Then the offset, where it is the larger
    part of what is left (its median lies further from zero than its RMS
    about it). A recording that starts with the sweep, with nothing recorded
    before it (the imaging page), starts abruptly in the hum and the offset;
    that start deconvolves into a chirp that rings in the low bands just
    where the stationary span begins and a subwoofer arrives, and it is no
    steady line in the response that the check could take out there. A
    recording with neither is left as it is. */
bool takeOutSteadyLines (std::vector<float>& recording, double sampleRate);

namespace arrival
{
/** Where a response can be judged, as indices into the analysed part of it
    (the response from `from` on; `length` samples).

    Only where the inverse filter lies wholly over the recording, from index
    filterLength - 1 to recordedLength - 1 of the response, is the room noise
    in it stationary: earlier the low-frequency end of the filter has not
    reached the recording yet, later it has left it, and at both ends the
    cut-off recording leaves chirps. Coloured noise makes this matter: hum or
    rumble fills only the part of the response where the filter's low end
    overlaps it. The noise is measured on that stationary span alone, and an
    arrival is searched only in it from the earliest index a sound could
    arrive at (filterLength - 1 + silenceBefore). The part before that index
    (the sweep page's pre-roll) and some context on each side still show what
    came before an arrival. */
struct Span
{
    bool valid = false;
    std::size_t from = 0;       // first analysed index of the response
    std::size_t length = 0;     // analysed samples (the span with its context)
    std::size_t stationary = 0; // start of the stationary span (analysed index)
    std::size_t end = 0;        // its end, exclusive: the recording's end
    std::size_t search = 0;     // where a sound could first arrive
    double sampleRate = 0.0;
    double octave = 0.0;        // samples the sweep takes per octave
    double largest = 0.0;       // the response's largest magnitude
};

/** The span of a response (see Span); not valid for invalid responses, too
    short a recording, an unusable sample rate or an empty search span. */
Span spanOf (const ImpulseResponse& h, std::size_t recordedLength, std::size_t filterLength, std::size_t silenceBefore);

/** The analysed part of a response split into octave bands from 20 Hz
    (crossovers half an octave wide that add up to one; the last band open up
    to half the sample rate), zero-phase, and the response itself. The
    context before and after the stationary span is faded in and out so that
    no band filter rings at its cut ends; `fade` undoes that where it can. */
struct Bands
{
    /** Where the recording's start or end passes a band (analysed index),
        and the largest magnitude it left within a period beyond that. */
    struct Step
    {
        double at = 0.0;
        double level = 0.0;
    };

    std::vector<double> edges;              // lower edge of each band, Hz
    std::vector<std::vector<float>> signal; // band signals, analysed indices
    std::vector<float> whole;               // the response (not faded)
    std::vector<float> fade;                // the fade applied before the band filters (1 in the stationary span)
    std::size_t fadeLength = 0;             // samples it takes at each end of the analysed part
    std::vector<Step> start, end;           // per band: the recording's own start and end (see stepSkirt)
    std::vector<std::vector<float>> blockPeak; // per band: the largest magnitude of each block of 64 samples (fade taken out)
    std::vector<double> typicalBlock;       // per band: the median of those over the stationary span
};

Bands splitIntoBands (const ImpulseResponse& h, const Span& span);

/** Noise of each signal (0: the whole response, b + 1: band b): the median
    of its magnitude over the stationary span / 0.6745, the standard
    deviation of Gaussian noise (an arrival and its reverberation fill little
    of the span). Each band's noise is then close to Gaussian or a sum of
    steady lines; a line never exceeds its own level by more than its crest
    factor, and rumble counts only against the rumble in its own band. */
std::vector<double> noisePerSignal (const Bands& bands, const Span& span);

/** What the recording's own abrupt start (or end) leaves of a band's
    magnitude at analysed index i: nothing can be told before the start
    passes the band or after the end does (infinity); after that, what it
    left there within a period dies away with the band filter's skirt, at
    least 7 dB a period. Steady hum, rumble or DC makes such a step strong;
    an event's chirp through the same place outlasts the skirt. */
double stepSkirt (const Bands& bands, const Span& span, std::size_t b, std::size_t i);

/** A peak of one signal that stands out of its noise where a sound could
    arrive. */
struct Candidate
{
    std::size_t signal = 0;    // 0: the whole response, b + 1: band b
    std::size_t at = 0;        // analysed index
    double ratio = 0.0;        // its magnitude over the signal's noise
    double threshold = 0.0;    // what the ratio had to exceed
};

/** The peaks that stand out: in the whole response above s * (sqrt (2 ln N)
    + 1.5) within the search span of N samples, in a band above s * (sqrt
    (2 ln (N B)) + 1.5) (N samples in each of B bands): 1.5 s over the
    largest that Gaussian noise reaches there (about seven of its spreads).
    Each signal gives its largest peaks, a few apart from each other; in
    the first two periods of its lowest frequency after the stationary
    span's start, where the abrupt start of a recording rings in the low
    bands, a band's peak must also stand 8 times over what that start left
    there (see stepSkirt): a woofer or subwoofer on the imaging page, which
    records no pre-roll, arrives right there. Sorted by how far they exceed
    their threshold, the first the most. */
struct Candidates
{
    std::vector<Candidate> list;
    double bestRatio = 0.0;    // the largest peak of the signal that comes closest to its threshold, over its noise
    double threshold = 0.0;    // that signal's threshold
};

Candidates findCandidates (const Bands& bands, const Span& span, const std::vector<double>& noise);

/** Whether a candidate is a loudspeaker, and which bands show it. */
struct Judgement
{
    bool loudspeaker = false;
    std::vector<char> onset;          // per band: the arrival is an onset there (see judgeCandidate)
    std::vector<char> quiet;          // per band: it stands out at the arrival and held less than half as much before
    std::vector<char> present;        // per band: it stands out at the arrival and holds nothing larger around it
    std::vector<char> resolved;       // per band: its peaks are short enough to tell the sweep's slope
    std::vector<char> part;           // per band: it shows the arrival (quiet, or present and not resolved)
    std::vector<char> clear;          // per band: it stands out at the arrival and nothing near as large lies right beside it
    std::vector<double> level;        // per band: its largest magnitude at the arrival
    std::vector<std::size_t> peakAt;  // ... and where that lies
    std::vector<double> before, after; // per band: its largest magnitude before and after the arrival
};

/** Only a loudspeaker is an arrival. A loudspeaker's bands peak together:
    within the group delay of its filters and the room's early reflections
    (here 10 ms and a period of the band's lowest frequency), and nothing
    came before that in any of them. Anything else in the recording that is
    not the sweep (a click, a door, speech, a truck, a DC offset) becomes a
    chirp along the sweep's own trajectory, whose octave bands peak one
    after another, an octave's sweep time apart (T / log2 (f2 / f1): 50 ms
    at a 0.5 s sweep, 400 ms at 4 s), higher bands earlier.

    So a band shows an onset at the candidate when it stands out of its
    noise there (4.5 times) and, within an octave's sweep time around it,
    held less than half as much before it and nothing larger after it; a
    chirp reaching the band later, or having passed it earlier, fails that,
    and so does noise that is loud for longer (a truck, speech). A candidate
    is a loudspeaker when at least two bands show an onset, however strong
    the reflections that follow. An event at the same time (a door slam over
    a measurement) may spoil a band or two, not the others. A broadband
    arrival far under white noise, which stands out of the whole response
    while no band does, is a loudspeaker when the whole response holds
    nothing else reaching 0.8 of it within an octave's sweep time (a chirp
    spreads over that); several bands that hold it as the largest thing
    around them make up for a recording that ends sooner. A band alone, or
    two bands apart, are a loudspeaker only when no other band stands out
    on the trajectory of a chirp through them. */
Judgement judgeCandidate (const Bands& bands, const Span& span, const std::vector<double>& noise, const Candidate& c);

/** A loudspeaker's arrival: from where its earliest peak that is a
    loudspeaker may have begun (10 ms and two of its band's periods before
    it) to the peak judged first, and the bands that show it. */
struct Arrival
{
    std::size_t first = 0, last = 0;   // analysed indices
    std::vector<char> bands;           // per band: it shows the arrival (see Judgement::part)
    std::vector<char> place;           // per band: it places the arrival (it shows it, or stands clear there in order)
    bool whole = false;                // only the whole response shows it
};

/** The arrival of candidate c, judged a loudspeaker. It is judged again
    from its largest band (so that it comes out alike whichever of
    its peaks, or an event's over it, was judged first); that peak may be a
    later one of the arrival (a room's low-frequency lobe), so the earlier
    candidates within 10 ms and two of its band's periods before it that are
    a loudspeaker in their own band widen it. It is placed from the bands
    that show it and, outwards from the strongest of them, the bands that
    stand clear at it (Judgement::clear) holding at most twice as much as
    the band before them: an event elsewhere in the recording spoils a
    band's onset, not what the band holds at the arrival. */
Arrival gatherArrival (const Bands& bands, const Span& span, const std::vector<double>& noise, const Candidates& candidates,
                       const Candidate& c, const Judgement& judgement);

/** Where an arrival lies, in analysed indices. */
struct Placement
{
    bool found = false;
    std::size_t at = 0;
    double position = 0.0;   // sub-sample
    bool fromTopOctaves = false;
};

/** Places a loudspeaker's arrival at the largest peak of its response, from
    where it may have begun to 20 ms after its last peak.

    Steady lines below 1 kHz found in the noise around the arrival are
    fitted and taken out of the response and its bands first (hum sits right
    in a subwoofer's band, and its crest outgrows a tweeter's peak in the
    whole response).

    One that reaches the top octaves (a band from 2 kHz up shows it 8 times
    over its noise) is placed at the largest magnitude of the response
    there, refined by a parabola through its neighbours, exactly as without
    noise: its direct sound is as sharp as the sweep allows. Bands that hold
    no more than 5 times their noise there are left out of that response
    (the rumble and hum under a tweeter would otherwise decide which of a
    direct sound and a reflection as strong as it is the larger); where
    what is left shows no peak clear of what came before it, the whole
    response is taken. A larger magnitude within 2 ms before the peak makes
    it the tail of something that came before: no arrival.

    Otherwise noise covers some of its bands, and the arrival is the peak of
    the sum of the bands that place it (Arrival::place) 5 times over their
    noise (a subwoofer's broad peak would otherwise move with the
    high-frequency noise on it); when none of them does once the hum is
    out, the bands 8 times over their noise place it. A larger magnitude of
    that sum within 20 ms before where the arrival may have begun (but
    within the stationary span) makes it the tail of something that came
    before a sound could arrive: no arrival.

    The refinement never moves the peak by more than half a sample nor
    before the search span. */
Placement placeArrival (Bands& bands, const Span& span, std::vector<double>& noise, const Arrival& arrival);
} // namespace arrival
