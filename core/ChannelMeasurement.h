#pragma once

#include "core/RecordSemantics.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

/** How a delay was corrected for the audio interface's own output-to-input
    delay: the latency subtracted from the measured arrival, or unknown (a
    result from a file written before the latency was kept with it). Two
    delays differ by the sound's real arrival difference only when they were
    corrected alike. */
struct DelayCorrection
{
    bool known = false;
    float latencyMs = 0.0f;
    bool loopback = false;   // the latency was measured by a loopback calibration, not the driver's figure

    /** Both unknown, or both known and within 0.001 ms (whatever gave the
        latency) (a fiftieth of a
        sample at 48 kHz; a latency read back from a file may have lost its
        last bits). */
    bool matches (const DelayCorrection& other) const noexcept;
};

/** The correction under which the delays of a set of results compare, as the
    time-alignment page chooses it: that of the newest result (`newest`, an
    index into `corrections`, or -1 for none), else the one most of them
    share (among equally many a known one before an unknown one, then the
    first). A result corrected otherwise takes no part
    in relative delays, the latest arrival or the delays to add: it needs a
    new sweep. */
DelayCorrection delayGroup (const std::vector<DelayCorrection>& corrections, int newest);

/** One channel's sweep result, as the time-alignment page produces it and as
    sessions, reports and the channel-using pages receive it. */
struct ChannelMeasurement final
{
    VYR_RECORD_VALUE_SEMANTICS (ChannelMeasurement)

    juce::String id;
    juce::String name;
    juce::uint32 colour = 0xffffffff;
    std::vector<float> ir;        // impulse response at sampleRate
    std::vector<float> magDb;     // dB over FFT bins 0 … N/2, bin k at k × sampleRate / N (a sweep's: 0 dB at 1 kHz)
    std::vector<float> phaseDeg;  // degrees over the same bins
    double sampleRate = 48000.0;
    float delayMs = 0.0f;
    float snrDb = 0.0f;
    bool polarityPositive = true;
    bool polarityCertain = true;
    bool clipped = false;
    DelayCorrection correction;   // what delayMs was corrected with
    std::optional<float> levelDb; // added to magDb, the channel's own level (relative to the sweep); unknown in older files
    bool newest = false;          // the result the time-alignment page measured last (delayGroup)
    bool switchedOff = false;     // its channel is switched off on the channels page: kept and shown, in no one's delays

    /** Power average of the channel's own response (magDb + levelDb) between
        200 Hz and 4 kHz (the level that level matching and the left/right
        comparison use), in dB. False, leaving out untouched, for an unknown
        or non-finite levelDb, fewer than 8 values, a sample rate that is not
        finite or outside 1 kHz … 1 MHz, a range without two bins, or a level
        that is not finite. */
    bool bandLevel (float& out) const;
    /** bandLevel of `magnitude` in place of magDb: the same curve where
        another record keeps it, looked at without a copy. */
    bool bandLevel (const std::vector<float>& magnitude, float& out) const;
};

/** The earliest arrival, after the latency correction, that a measurement
    can give: a driver's latency figure is off by less than a millisecond. */
constexpr float earliestArrivalMs = -1.0f;

/** An arrival before earliestArrivalMs: the interface was corrected with
    more latency than its path has (a driver's figure that is too large), so
    the arrival says nothing until a loopback calibration measures the
    interface's own delay. A finite arrival at or after it (0 and small
    negative ones included) is a measured arrival. */
bool needsLoopbackCalibration (float delayMs) noexcept;

/** A delay or arrival in ms with two decimals, as every page, report and
    verdict writes it; one that rounds to zero carries no sign ("0.00",
    never "-0.00"). */
juce::String delayMsText (float ms);

/** One result as the delays to add see it. */
struct DelayInput
{
    float delayMs = 0.0f;
    DelayCorrection correction;
    bool newest = false;        // measured last on the time-alignment page
    bool switchedOn = true;     // its channel is switched on on the channels page
    bool clipped = false;       // its recording overloaded
};

/** An exported result as the delays to add see it (marked `switchedOff` and
    `newest` as the time-alignment page marks them). */
DelayInput delayInputOf (const ChannelMeasurement& measurement) noexcept;

/** What one result gives to type into the car's signal processor. */
struct DelayToAdd
{
    enum class Kind
    {
        value,          // ms is the delay to add
        switchedOff,    // the channel is switched off: its result takes no part
        remeasure,      // corrected with another latency (or no finite arrival): needs a new sweep
        needsLoopback   // an arrival before earliestArrivalMs: needs a loopback calibration, takes no part
    };

    Kind kind = Kind::remeasure;
    float ms = 0.0f;         // for a value: the latest arrival of the set minus this one's, never below 0
    bool overloaded = false; // for a value: the recording overloaded; it counts in the others' delays,
                             // but its own is written as needing a new sweep

    /** The result takes part in the delays (it may set the latest arrival). */
    bool hasValue() const noexcept { return kind == Kind::value; }

    /** Its delay to add may be written as a number: a value of a recording
        that did not overload. Every page, report and verdict writes a
        result that fails this as needing a new sweep (or its kind). */
    bool writable() const noexcept { return hasValue() && ! overloaded; }
};

/** The delay group of the switched-on results (delayGroup of their
    corrections, the newest among them deciding); of all results when none is
    switched on, so that a page without switched-on channels can still tell
    which results compare. */
DelayCorrection delayGroup (const std::vector<DelayInput>& results);

/** delayGroup of exported results, each marked `newest` and `switchedOff` as
    the time-alignment page marks them. */
DelayCorrection delayGroup (const std::vector<ChannelMeasurement>& measurements);

/** The one computation of the delays to add, which every page, report and
    verdict that shows or writes one calls. The set is the switched-on results
    whose delay was corrected as their delay group's and is a finite number
    not before earliestArrivalMs; each of them needs the latest arrival of the
    set minus its own. A switched-off result takes no part (switchedOff); a
    switched-on one corrected otherwise or without a finite arrival needs a
    new sweep (remeasure); one whose arrival is too early needs a loopback
    calibration (needsLoopback). A result whose recording overloaded stays
    in the set and is marked `overloaded`. One entry per result, in order. */
std::vector<DelayToAdd> delaysToAdd (const std::vector<DelayInput>& results);

/** delaysToAdd of exported results (a measurement marked `switchedOff` is
    switched off; one marked `clipped` overloaded). */
std::vector<DelayToAdd> delaysToAdd (const std::vector<ChannelMeasurement>& measurements);

/** Whether a result has an arrival to show: a finite number whose entry of
    delaysToAdd does not need a loopback calibration (an arrival before the
    sound could have arrived says nothing). Every page, report and verdict
    that writes an arrival asks this. */
bool showsArrival (float delayMs, const DelayToAdd& add) noexcept;

/** A channel's name as a page lists it among measured channels: followed by
    " (채널 꺼짐)" when it is switched off (its result is kept, but the
    channel does not play). */
juce::String listedChannelName (const juce::String& name, bool switchedOff);

/** A result's arrival as every page and report writes it: delayMsText
    followed by unit, or "--" when it has none to show (showsArrival). */
juce::String arrivalText (float delayMs, const DelayToAdd& add, const juce::String& unit = {});
