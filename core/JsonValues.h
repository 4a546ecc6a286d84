#pragma once

#include <juce_core/juce_core.h>

/** Reading JSON values from outside with the framework's variant
    conversions, made safe where those are not: integers stop at the int
    range instead of wrapping or overflowing; a number's text is read whole
    (the framework's reader keeps 18 digits, zeros after the point among
    them, so 0.00000000000000000015 reads as 0 there). */
namespace JsonValues
{
/** The member as an integer (see toInt), or missing when absent. */
int readInt (const juce::var& object, const juce::Identifier& key, int missing);

/** Numbers lose their fraction and are held at the int range (NaN gives 0);
    a text gives its leading integer (blanks, sign, digits), also held at the
    range; true is 1; anything else 0. */
int toInt (const juce::var& value);

/** The value of a JSON number's text without its sign (digits, an optional
    fraction and an optional exponent, length bytes at text), rounded to the
    nearest double as any conforming reader rounds it: beyond the double
    range +infinity, below it 0, subnormal values exact. */
double numberValue (const char* text, size_t length);

/** Every hexadecimal digit of the text in order, other characters skipped;
    the last eight digits make the 32-bit value. */
juce::uint32 parseColour (const juce::String& text);
} // namespace JsonValues
