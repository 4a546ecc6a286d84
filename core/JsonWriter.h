#pragma once

#include <juce_core/juce_core.h>

/** Turns a juce::var tree into JSON text with strings kept as raw UTF-8.

    juce::JSON::toString escapes every non-ASCII character as \uXXXX (and
    writes BEL as the invalid "\a"); files that people open in an editor, such
    as the channel catalogue and session files, should show Korean text as it
    is. The layout is the framework's: objects (juce::DynamicObject, keys in
    the order they were set) and arrays open a new line per member, indented
    by two spaces per level, members separated by ",", a key followed by
    ": " (an empty object is written "{}"). Line ends are the stream's
    new-line text ("\r\n" unless changed).

    Values: strings; bool; int and int64 as integers; double in the
    framework's shortest form (the same text juce::var gives) when that reads
    back (through JsonReader) as the same value, else with 17 significant
    digits in exponent form; void,
    undefined, non-finite numbers, methods, binary data and objects that are
    not DynamicObjects as null. In strings, '"' and '\\' are escaped,
    \b \f \n \r \t get their short forms and the other control characters
    (below U+0020, and U+007F) are written as \u00XX; everything else is
    written unchanged, as well-formed UTF-8 (TextInput::wellFormed: encoded
    surrogates are never written). */
class JsonWriter
{
public:
    /** Variations on the layout above. The defaults give the form described
        there; the session file uses all three variations. */
    struct Style
    {
        bool allOnOneLine = false;
        /** Above 0: non-whole doubles of magnitude 1e-5 … 1e6 get the
            framework's per-magnitude decimal count, but at most this many
            places (trailing zeros trimmed); all other numbers as above. */
        int maxDecimalPlaces = 0;
        /** An object without members as "{", a line end and "}" at the
            opening line's indentation (the framework's multi-line form). */
        bool emptyObjectOnTwoLines = false;
        /** U+007F as \u007f; when false it is written unchanged. */
        bool escapeDelete = true;
    };

    static juce::String toString (const juce::var& value, bool allOnOneLine = false);
    static juce::String toString (const juce::var& value, const Style& style);

    static void write (juce::OutputStream& out, const juce::var& value, bool allOnOneLine = false);
    static void write (juce::OutputStream& out, const juce::var& value, const Style& style);

    /** A double as the writer writes it under the given style. */
    static juce::String formatDouble (double value, const Style& style);

    /** A JSON string literal, quotes included. */
    static void writeString (juce::OutputStream& out, const juce::String& text);
    static void writeString (juce::OutputStream& out, const juce::String& text, bool escapeDelete);

private:
    static void writeValue (juce::OutputStream& out, const juce::var& value, int indent, const Style& style);
};
