#pragma once

#include "core/ChannelDef.h"
#include "core/ChannelMeasurement.h"
#include "core/ChannelTarget.h"
#include "guide/AutoContext.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <utility>
#include <vector>

/*  The tuning assistant's reading of the measured state.

    A fixed table of 28 rules looks at one AutoFlow::Context and appends
    findings (Assist::Item). Assist::evaluate runs them all, in table order,
    and sorts the findings by severity, most urgent first. Everything here is
    offline and built from fixed texts: no audio, no window, no file. The
    rules read only the Context and the process-wide ChannelCatalogue, keep no
    state, and run on the message thread.

    All numbers in the assistant's texts go through the formats below, which
    write negative values with U+2212 (Assist::minusSign), never with the
    ASCII hyphen, and write "-" for a number that is not finite. A rule never
    emits an item whose title would carry such a "-".

    Every rule that reads measurements reads the switched-on channels only
    (channelsTakingPart), as the AUTO verdicts do: a switched-off channel's
    result is kept in the session, but no finding counts or names it. */
namespace Assist
{
/** One measured fact under a finding. */
struct Evidence
{
    juce::String text; // the line as shown
    bool warn = false; // the line states a problem (shown as a warning)
};

/** One finding. A plain value: copied and moved freely. */
struct Item
{
    juce::String id;                // id of the rule that made it (see rules())
    juce::String title;             // one-line headline
    juce::String detail;            // one to three sentences of explanation and advice
    std::vector<Evidence> evidence; // zero or more lines, in the order written
    juce::String actionLabel;       // text of the action button; "" for no action
    juce::String actionPanel;       // page id the action opens; "" for no action
    int severity = 0;               // 0 … 9; 9 most urgent, 0 a positive note
};

/** A rule: reads the Context, appends its items at the end of the vector,
    never changes or removes what is already there. */
using Rule = std::function<void (const AutoFlow::Context&, std::vector<Item>&)>;

/** The 28 rules as (id, rule) in evaluation order. Built once on first use
    (thread-safe) and never changed. The id is the id of every item the rule
    makes; the question table refers to rules by these ids. */
const std::vector<std::pair<const char*, Rule>>& rules();

/** Every finding of every rule, sorted by severity, highest first; findings
    of equal severity keep table order and, within a rule, the order the rule
    appended them. The caller owns the result. */
std::vector<Item> evaluate (const AutoFlow::Context& context);

/** Builds a finding. id and actionPanel are ASCII, actionLabel is UTF-8;
    title and detail are stored unchanged; the evidence lines are moved in
    (the argument is left empty). */
Item makeItem (const char* id, int severity, const juce::String& title, const juce::String& detail,
               std::vector<Evidence>&& evidence, const char* actionLabel, const char* actionPanel);

//==============================================================================
// Number formats. Each returns "-" for a value that is not finite.

/** U+2212 MINUS SIGN, the assistant's sign for negative numbers. */
extern const juce::String minusSign;

/** The digits of |x|: exactly d decimals for d > 0, else the nearest whole
    number (halves to the even neighbour). */
juce::String formatAbsolute (double x, int decimals);

/** formatAbsolute, preceded by the minus sign when x < 0 unless the digits
    are exactly "0". Never a plus sign. */
juce::String formatNumber (double x, int decimals);

/** formatNumber with 2 decimals and " ms". */
juce::String formatMs (double x);

/** "+" (zero included) or the minus sign, then formatAbsolute. */
juce::String formatSigned (double x, int decimals);

/** formatSigned and " dB". */
juce::String formatSignedDb (double x, int decimals);

/** Below 1 kHz whole hertz (halves away from zero) and " Hz"; below 10 kHz
    kilohertz with one decimal; above, whole kilohertz (halves to even). */
juce::String formatFrequency (double hz);

//==============================================================================
// Channel helpers shared by the rules.

/** A channel of the context's session counts as measured when it has an
    arrival time above 0, an impulse response or a magnitude curve (where
    the context keeps them: impulseOf, magnitudeOf). */
bool isMeasured (const AutoFlow::Context& context, const ChannelMeasurement& m);

/** The session's measurements whose channel is switched on, in order
    (switchedOnChannels): the only ones any rule, count or answer reads.
    Pointers into the Context's session. */
std::vector<const ChannelMeasurement*> channelsTakingPart (const AutoFlow::Context& context);

/** The first switched-on session channel with exactly this id, nullptr when
    none. */
const ChannelMeasurement* findMeasurement (const AutoFlow::Context& context, const juce::String& id);

/** The catalogue channel with this id, nullptr when the catalogue has none. */
const ChannelDef* findChannelDef (const juce::String& id);

/** Left/right pairs of switched-on session channels: for each of them, in
    order, whose catalogue entry is on the left with a partner id, the first
    switched-on measurement with exactly that partner id. Never holds a null
    pointer; the pointers live as long as the Context. */
std::vector<std::pair<const ChannelMeasurement*, const ChannelMeasurement*>>
    leftRightPairs (const AutoFlow::Context& context);

/** A subwoofer by the catalogue's driver type; an id the catalogue does not
    hold counts when it contains "sub" in any letter case. */
bool isSubChannel (const juce::String& id);

/** The channel's band from the Context's crossovers, else the catalogue
    default of its driver type (ChannelTarget::defaultBand). */
ChannelTarget::Band channelBand (const AutoFlow::Context& context, const ChannelMeasurement& m);

/** How many switched-on session channels count as measured (isMeasured). */
int countMeasuredChannels (const AutoFlow::Context& context);
} // namespace Assist
