/*
 * Runs the assistant's rules over a measured state and holds the number formats and channel
 * lookups they share. evaluate() hands one growing vector to every rule in table order and then
 * sorts it by severity, so the table order decides between equally urgent findings. The channel
 * helpers start from the switched-on channels and look up sides, partners and driver types in the
 * catalogue. The formats build on one another and test for non-finite input before adding a sign
 * or unit.
 */
#include "guide/Assist.h"

#include "core/ChannelCatalogue.h"
#include "core/Utf8.h"
#include "guide/AssistRules.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <locale>
#include <sstream>

namespace Assist
{
// The extern declaration in the header gives this const external linkage; without it each source
// file would see its own name only. It is built during static initialisation, so initialisers of
// globals in other source files must not rely on it.
const juce::String minusSign = utf8 ("\xe2\x88\x92");

namespace
{
const juce::String notANumber ("-");

// Clamped into the int range first, so a huge value never overflows.
int nearestInt (double x)
{
    // Rounds halves to the even neighbour: 2.5 gives 2 and 3.5 gives 4. A NaN would pass through
    // the clamp, so callers test for finite input beforehand.
    constexpr double limit = (double) std::numeric_limits<int>::max();
    return juce::roundToInt (std::clamp (x, -limit, limit));
}

// The digits of a value that is 0 or more with d decimals, as juce::String
// (double, d) writes them, but without its 48-character limit, which cuts
// the digits of a very large value short.
juce::String fixedDecimals (double x, int decimals)
{
    std::ostringstream out;
    // The classic locale keeps the decimal point a '.' and adds no digit grouping, whatever the
    // global locale is. formatNumber's test for zero depends on that point.
    out.imbue (std::locale::classic());
    out.setf (std::ios_base::fixed);
    out.precision ((std::streamsize) std::min (decimals, 17));
    out << x;
    return juce::String (out.str());
}
} // namespace

//==============================================================================
juce::String formatAbsolute (double x, int decimals)
{
    if (! std::isfinite (x))
        return notANumber;

    const double magnitude = std::abs (x);
    // Zero or negative decimals take the whole-number path, so −2.5 with 0 decimals gives "2".
    if (decimals > 0)
        return fixedDecimals (magnitude, decimals);
    return juce::String (nearestInt (magnitude));
}

juce::String formatNumber (double x, int decimals)
{
    // Needed although formatAbsolute tests too: negative infinity would otherwise get a minus sign
    // in front of the "-".
    if (! std::isfinite (x))
        return notANumber;

    const auto digits = formatAbsolute (x, decimals);
    // A value that rounds to zero is written without a sign ("0.00", never "-0.00").
    return (x < 0.0 && ! digits.containsOnly ("0.")) ? minusSign + digits : digits;
}

juce::String formatMs (double x)
{
    // Keeps the unit off a missing value: the text is "-", not "- ms".
    if (! std::isfinite (x))
        return notANumber;
    return formatNumber (x, 2) + " ms";
}

juce::String formatSigned (double x, int decimals)
{
    if (! std::isfinite (x))
        return notANumber;
    // Negative zero is not below 0.0, so it gets the plus sign as well.
    return (x < 0.0 ? minusSign : juce::String ("+")) + formatAbsolute (x, decimals);
}

juce::String formatSignedDb (double x, int decimals)
{
    if (! std::isfinite (x))
        return notANumber;
    return formatSigned (x, decimals) + " dB";
}

juce::String formatFrequency (double hz)
{
    // The unit is chosen from the unrounded value: 62.5 gives "63 Hz", 2500 gives "2.5 kHz" and
    // 12500 gives "12 kHz", since 12.5 rounds to the even 12.
    if (! std::isfinite (hz))
        return notANumber;

    if (hz < 1000.0)
    {
        // Only a hugely negative value can reach this clamp, because hz is below 1000 here. It
        // keeps the cast to int defined.
        constexpr double limit = (double) std::numeric_limits<int>::max();
        const int whole = (int) std::clamp (std::round (hz), -limit, limit);
        return (whole < 0 ? minusSign + juce::String (-(juce::int64) whole) : juce::String (whole)) + " Hz";
    }
    if (hz < 10000.0)
        return fixedDecimals (hz / 1000.0, 1) + " kHz";
    return juce::String (nearestInt (hz / 1000.0)) + " kHz";
}

//==============================================================================
Item makeItem (const char* id, int severity, const juce::String& title, const juce::String& detail,
               std::vector<Evidence>&& evidence, const char* actionLabel, const char* actionPanel)
{
    Item item;
    item.id = juce::String (id);
    item.severity = severity;
    item.title = title;
    item.detail = detail;
    item.evidence = std::move (evidence);
    // A moved-from vector is only guaranteed to be in a valid state, so the promised empty
    // argument needs an explicit clear.
    evidence.clear();
    item.actionLabel = utf8 (actionLabel);
    item.actionPanel = juce::String (actionPanel);
    return item;
}

const std::vector<std::pair<const char*, Rule>>& rules()
{
    // Moving a row changes which of two equally severe findings is shown first. Renaming an id
    // also affects the question rows that list it, because they match on the text.
    static const std::vector<std::pair<const char*, Rule>> table {
        { "device_closed", Rules::deviceClosed },
        { "xover_unset", Rules::xoverUnset },
        { "not_measured", Rules::notMeasured },
        { "target_unset", Rules::targetUnset },
        { "mic_curve", Rules::micCurve },
        { "mic_spl", Rules::micSpl },
        { "noise_high", Rules::noiseHigh },
        { "overload", Rules::overload },
        { "polarity_inverted", Rules::polarityInverted },
        { "polarity_uncertain", Rules::polarityUncertain },
        { "low_snr", Rules::lowSnr },
        { "quality_ok", Rules::qualityOk },
        { "reference_channel", Rules::referenceChannel },
        { "loopback_needed", Rules::loopbackNeeded },
        { "lr_arrival", Rules::lrArrival },
        { "sub_late", Rules::subLate },
        { "delay_outlier", Rules::delayOutlier },
        { "xover_polarity", Rules::xoverPolarity },
        { "narrow_dip", Rules::narrowDip },
        { "broad_peak", Rules::broadPeak },
        { "broad_dip", Rules::broadDip },
        { "lr_level", Rules::lrLevel },
        { "reverb_long", Rules::reverbLong },
        { "reverb_lf", Rules::reverbLf },
        { "clarity_low", Rules::clarityLow },
        { "thd_high", Rules::thdHigh },
        { "rubbuzz", Rules::rubBuzz },
        { "distortion_floor", Rules::distortionFloor },
    };
    return table;
}

std::vector<Item> evaluate (const AutoFlow::Context& context)
{
    // Nothing is cached: each call runs the whole table again, so callers that need the findings
    // twice should keep the result.
    std::vector<Item> items;
    for (const auto& [id, rule] : rules())
        rule (context, items);

    // Stability matters here: severities 3, 7, 3 become 7, 3, 3 with the earlier 3 still ahead of
    // the later one.
    std::stable_sort (items.begin(), items.end(),
                      [] (const Item& a, const Item& b) { return a.severity > b.severity; });
    return items;
}

//==============================================================================
bool isMeasured (const AutoFlow::Context& context, const ChannelMeasurement& m)
{
    // An arrival of exactly 0 does not count by itself; such a channel needs a stored curve.
    return m.delayMs > 0.0f || ! impulseOf (context, m).empty() || ! magnitudeOf (context, m).empty();
}

std::vector<const ChannelMeasurement*> channelsTakingPart (const AutoFlow::Context& context)
{
    // countMeasuredChannels, findMeasurement and leftRightPairs all take their channels from here,
    // so a change to this selection reaches each of them.
    return switchedOnChannels (context.session.channels);
}

int countMeasuredChannels (const AutoFlow::Context& context)
{
    const auto channels = channelsTakingPart (context);
    return (int) std::count_if (channels.begin(), channels.end(),
                                [&context] (const ChannelMeasurement* m) { return isMeasured (context, *m); });
}

const ChannelMeasurement* findMeasurement (const AutoFlow::Context& context, const juce::String& id)
{
    for (const auto* m : channelsTakingPart (context))
        if (m->id == id)
            return m;
    return nullptr;
}

const ChannelDef* findChannelDef (const juce::String& id)
{
    // The cast to a const reference makes the call use a const find, so a lookup cannot go through
    // a modifying overload.
    return static_cast<const ChannelCatalogue&> (ChannelCatalogue::instance()).find (id);
}

std::vector<std::pair<const ChannelMeasurement*, const ChannelMeasurement*>>
    leftRightPairs (const AutoFlow::Context& context)
{
    std::vector<std::pair<const ChannelMeasurement*, const ChannelMeasurement*>> pairs;
    for (const auto* left : channelsTakingPart (context))
    {
        const auto* def = findChannelDef (left->id);
        // Only left channels open a pair. Accepting right ones too would list the same two
        // channels again in reverse.
        if (def == nullptr || def->side != 0 || def->pairId.isEmpty())
            continue;
        // A partner that is switched off is not found, and the left channel then yields no pair.
        if (const auto* right = findMeasurement (context, def->pairId))
            pairs.emplace_back (left, right);
    }
    return pairs;
}

bool isSubChannel (const juce::String& id)
{
    // A catalogue entry settles the matter alone; the text of the id counts only when there is no
    // entry.
    if (const auto* def = findChannelDef (id))
        return def->driverType == 4;
    return id.containsIgnoreCase ("sub");
}

ChannelTarget::Band channelBand (const AutoFlow::Context& context, const ChannelMeasurement& m)
{
    // A band set for the channel takes precedence. find() is used because the const Context allows
    // no operator[], which would insert a missing id.
    const auto found = context.crossovers.find (m.id);
    if (found != context.crossovers.end())
        return found->second;
    return ChannelTarget::defaultBand (m.id);
}
} // namespace Assist
