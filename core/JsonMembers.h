#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** Reading the members of parsed JSON from outside by the type a file format
    gives them (session files, the channel catalogue). */
namespace JsonMembers
{
bool isObject (const juce::var& v);
bool isNumber (const juce::var& v);
/** A number, or null: a number that was not finite, as our writers write one. */
bool isNumberOrNull (const juce::var& v);
bool isText (const juce::var& v);
bool isTruth (const juce::var& v);
bool isList (const juce::var& v);

/** A number narrowed to float; beyond the float range ±infinity. */
float toFloat (const juce::var& v);

/** Reads members, each only when it has the type the format gives it: a
    text from a string, a number from a number (null as 0, or as asked), an
    integer from a number (cut toward zero, held at the int range), a truth
    value from true or false, a list from an array, a section or record from
    an object. A member of any other type reads as missing, with its
    default, and is counted, so that the reader can say how many values it
    dropped ("switchedOff": "yes" switches nothing off, "delayMs": "2.5" is
    no delay, "group": {} names no group). Every member read goes through
    take(). */
class Reader
{
public:
    /** Members (and list elements) of another type, read as missing. */
    int dropped = 0;

    /** True, with the member in value, when the object has the member with
        the type that `fits` accepts. A member present with another type is
        counted. */
    bool take (const juce::var& object, const char* key, bool (*fits) (const juce::var&), juce::var& value);

    juce::String text (const juce::var& object, const char* key, const juce::String& fallback = {});
    /** A number; null (a number that was not finite) reads as ifNull. */
    float number (const juce::var& object, const char* key, float fallback, float ifNull = 0.0f);
    double number64 (const juce::var& object, const char* key, double fallback);
    int integer (const juce::var& object, const char* key, int fallback);
    bool truth (const juce::var& object, const char* key, bool fallback);
    /** A text where the format also takes a number or a truth value in its
        text form (the channel catalogue: "name": 12 is "12", "colour": 255
        the digits 255); an object, a list or null is no text. */
    juce::String scalarText (const juce::var& object, const char* key, const juce::String& fallback = {});
    /** An integer where the format also takes a string that holds a number
        ("1", " -4 ", "2.7" cut toward zero); "x", an object, a list or null
        is no integer. */
    int integerOrNumericText (const juce::var& object, const char* key, int fallback);
    /** A list member's elements; none when it is missing or no array. */
    juce::Array<juce::var> list (const juce::var& object, const char* key);
    /** A section member; void when it is missing or no object. */
    juce::var section (const juce::var& object, const char* key);
    /** A plain number list: elements that are not numbers read as 0. */
    std::vector<float> numbers (const juce::var& object, const char* key);

    /** Whether an element of a list has the type its list gives it; an
        element of another type is counted (and read as that type's default:
        a record as one without members). */
    bool element (const juce::var& item, bool (*fits) (const juce::var&));
};
} // namespace JsonMembers
