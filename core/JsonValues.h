#pragma once

#include <juce_core/juce_core.h>

/** Reading members of parsed JSON from outside with the framework's variant
    conversions, made safe where those are not: integers stop at the int
    range instead of wrapping or overflowing. */
namespace JsonValues
{
/** The member as an integer (see toInt), or missing when absent. */
int readInt (const juce::var& object, const juce::Identifier& key, int missing);

/** Numbers lose their fraction and are held at the int range (NaN gives 0);
    a text gives its leading integer (blanks, sign, digits), also held at the
    range; true is 1; anything else 0. */
int toInt (const juce::var& value);

/** Every hexadecimal digit of the text in order, other characters skipped;
    the last eight digits make the 32-bit value. */
juce::uint32 parseColour (const juce::String& text);
} // namespace JsonValues
