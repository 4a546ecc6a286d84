#pragma once

#include "core/ArrivalCheck.h"

#include <cstddef>
#include <vector>

/** The rules by which arrival::judgeCandidate tells a loudspeaker's arrival
    from an event that is not the sweep, one function each, in the order
    judgeCandidate runs them (see there). Each reads what it is handed and
    changes only the Judgement it is handed; they are here so that each can
    be tested on the case it exists for. */
namespace arrival::rules
{
/** What every rule reads of one candidate, fixed before the first rule runs. */
struct Context
{
    const Bands& bands;
    const Span& span;
    const std::vector<double>& noise;   // per signal (see noisePerSignal)
    const Candidate& c;
    std::vector<std::size_t> usableFrom, usableTo; // per band: where what it holds can be read (see usableRange)
    double ownPeriod = 0.0;             // a period of the lowest frequency of the candidate's own band (0: the whole response)
    double bandThreshold = 0.0;         // what a band's peak must exceed, in its noise's spreads
    double floor = 0.0;                 // what lies this low under the response's largest magnitude is rounding

    std::size_t count() const { return bands.signal.size(); }

    /** How far off the candidate band b may peak and still hold it: the
        early reflections, a period of band b's and of the candidate's own
        band's lowest frequency, at most a share of an octave's sweep time. */
    std::size_t zoneOf (std::size_t b) const;

    /** How far band b's own peak reaches to either side. */
    std::size_t flankOf (std::size_t b) const;

    /** Band b's largest magnitude over [from, to), the context's fade taken
        out; with `beyondSkirt`, only within its usable range and only what
        stands out of the skirt the recording's own start and end leave (see
        stepSkirt). `where` receives its index. */
    double largestSeen (std::size_t b, std::size_t from, std::size_t to, std::size_t* where = nullptr, bool beyondSkirt = true) const;

    /** The noise of y around the candidate, `clear` samples off it and
        `reach` beyond that, within [from, to): the median magnitude / 0.6745. */
    double localNoise (const std::vector<float>& y, std::size_t clear, std::size_t reach, std::size_t from, std::size_t to) const;
};

Context contextOf (const Bands& bands, const Span& span, const std::vector<double>& noise, const Candidate& c);

/** What each band holds at and around the candidate (Judgement's per-band
    members but part), and which bands hold something larger away from it,
    as a chirp through them would (offLine). */
struct Readings
{
    Judgement judgement;
    std::vector<char> offLine;
};

Readings readBands (const Context& x);

/** A band through which an event's chirp passes at the candidate shows no
    onset: the band above held the chirp just before, or the band below
    holds it just after (a door's thump, a click). */
void dropBandsOnAChirp (const Context& x, Judgement& j);

/** A band that peaks out of a loudspeaker's order (a higher band much
    after a lower one) is not part of the candidate's loudspeaker. */
void dropBandsOutOfOrder (const Context& x, Judgement& j);

/** Marks the bands that show the arrival (Judgement::part). */
void markBandsThatShowIt (Judgement& j);

/** The bands that show an onset, and those present without one. */
struct Shown
{
    std::vector<std::size_t> onsets;  // bands with an onset
    int present = 0;                  // bands present without an onset
    std::vector<std::size_t> bands;   // onsets and present bands, in order
};

Shown shownBands (const Judgement& j);

/** Accepts: three onsets, two apart or with a band present, or one with
    two present; a chirp never makes that many bands peak together. */
bool severalBandsShowIt (const Shown& s);

/** Whether an event's chirp through the frequencies low ... high (Hz)
    stands out of another band somewhere on its trajectory, more than that
    band holds at the candidate. */
bool chirpBetween (const Context& x, const Judgement& j, const Shown& s, double low, double high);

/** Two bands alone, with an onset or both too low to resolve the sweep's
    slope and quiet before it: the pair rules below judge them. */
bool isPairOfBands (const Judgement& j, const Shown& s);

/** Two bands apart (a subwoofer and what it leaves an octave or more
    higher, with hum between) are a loudspeaker when no other band stands
    out off the candidate and no chirp passes through either. */
bool pairApartIsALoudspeaker (const Context& x, const Judgement& j, const std::vector<char>& offLine, const Shown& s);

/** Two neighbouring bands are a loudspeaker unless an event passing their
    crossover (a door's thump) shows in the other bands on its trajectory. */
bool neighbourPairIsALoudspeaker (const Context& x, const Judgement& j, const Shown& s);

/** The band (+ 1) judged alone: the candidate's own, or the one band with an
    onset where the whole response stands out (a subwoofer right at the
    start of an imaging sweep); 0: none. */
std::size_t loneBandOf (const Candidate& c, const Shown& s);

/** Refuses a lone band when another band shows the candidate too (with an
    onset, or as the largest thing around it): neither one band alone nor
    enough bands for a loudspeaker. */
bool loneBandHasCompany (const Judgement& j, const Shown& s, std::size_t lone);

/** Refuses when another band holds something larger off the candidate, or
    a neighbour of the lone band (where a chirp through it goes on) holds
    more than 5 times its noise off it. */
bool chirpStandsOutNearby (const Context& x, const Judgement& j, const std::vector<char>& offLine, std::size_t lone);

/** Accepts a lone band (a subwoofer far down in noise) that stands clear of
    everything else in it, far over its noise there, with no chirp through it. */
bool loneBandStandsClear (const Context& x, const Judgement& j, const Shown& s, std::size_t lone);

/** Whether the whole response can judge a broadband arrival that no band
    shows: every band was judged there, and the response goes on an
    octave's sweep time past it (or two bands hold it present). */
bool wholeResponseCanJudge (const Context& x, const Shown& s);

/** Accepts a broadband arrival far under white noise when the whole
    response holds nothing close to it within an octave's sweep time (a
    chirp spreads over that) and it stands over its local noise. */
bool wholeResponseStandsAlone (const Context& x);
} // namespace arrival::rules
