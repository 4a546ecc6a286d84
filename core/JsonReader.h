#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** Parses JSON handed in from outside (files, network answers) without
    trusting it. Before any value is built, a scan that follows the
    framework's JSON grammar (strings in double or single quotes, backslash
    escapes) checks the text's size, its bracket nesting (the reader recurses
    once per level) and its numbers: a minus must be followed by a digit, an
    integer part fits an int64 and an exponent has at most 4 digits, and the
    text must not end inside a number or string. The reader then takes the
    values as juce::JSON::parse would, with numbers that are all finite and
    texts (values and member names) that are well-formed UTF-8: a surrogate
    pair written as two \u escapes is the one character it stands for, a lone
    surrogate escape U+FFFD. A NUL character (\u0000, as many JSON writers
    write one), which no text here can hold, is read as U+FFFD and counted,
    rather than refusing the whole text. */
class JsonReader
{
public:
    /** What a read took otherwise than the text spells it. */
    struct Replacements
    {
        /** \u0000 escapes, each read as U+FFFD. */
        int nulCharacters = 0;
    };

    /** Returns true and sets result when text is at most maxBytes of UTF-8,
        nests no deeper than maxDepth, passes the number checks and parses as
        JSON whose numbers are all finite. */
    static bool parse (const juce::String& text, juce::var& result,
                       size_t maxBytes = 64u * 1024u * 1024u, int maxDepth = 64,
                       Replacements* replaced = nullptr);

    /** The deepest nesting of [ and { outside string literals, or a value
        above any limit (INT_MAX) when the text holds a number the parser
        cannot read safely or ends inside a string or number. */
    static int nestingDepth (const juce::String& text);

    /** Parses a regular file of at most maxBytes holding UTF-8 text (a
        byte-order mark is dropped), as parse does, reading the values from
        the file's bytes in place. When accept is given, the text's bytes must
        also pass it before anything is parsed. When stopped is given, it is
        asked between the steps (reading, checking) and every few thousand
        values while parsing, and the read gives up (false) once it answers
        true. */
    static bool parseFile (const juce::File& file, juce::var& result,
                           size_t maxBytes, int maxDepth = 64,
                           const std::function<bool (const char*, size_t)>& accept = nullptr,
                           const std::function<bool()>& stopped = nullptr,
                           Replacements* replaced = nullptr);
};
