#pragma once

#include <juce_core/juce_core.h>

#include <cmath>

/** Number texts the reports and the CSV table share. */
namespace ReportText
{
/** A value shown as an integer: the fraction cut off toward zero; a value
    that is not finite shows as 0 and a huge one stops at the int64 range. */
inline juce::String wholeNumber (double value)
{
    if (! std::isfinite (value))
        return "0";
    const double cut = std::trunc (value);
    if (cut >= 9.2e18)  return juce::String (std::numeric_limits<juce::int64>::max());
    if (cut <= -9.2e18) return juce::String (std::numeric_limits<juce::int64>::min());
    return juce::String ((juce::int64) cut);
}
} // namespace ReportText
