#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** Parses JSON handed in from outside (files, network answers) without
    trusting it. Before any value is built, a scan that follows the
    framework's JSON grammar (strings in double or single quotes, backslash
    escapes) checks the text's size and its bracket nesting (the reader
    recurses once per level). The reader then takes the values as
    juce::JSON::parse would, with numbers read whole (a plain decimal such as
    0.00000000000000000015, which the framework's reader cuts to 0, is the
    double nearest to it, and an integer beyond the int64 range a double)
    and all finite, texts taken as they stand (the framework compares the
    values of a member that stands twice, reading a text such as
    "1e12345678901" as a number, and overflows), and texts (values and member
    names) that are well-formed UTF-8: a surrogate pair written as two \u
    escapes is the one character it stands for, a lone surrogate escape
    U+FFFD. A NUL character (\u0000, as many JSON writers write one), which
    no text here can hold, is read as U+FFFD and counted, rather than
    refusing the whole text. */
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
        nests no deeper than maxDepth and parses as JSON whose numbers are
        all finite. */
    static bool parse (const juce::String& text, juce::var& result,
                       size_t maxBytes = 64u * 1024u * 1024u, int maxDepth = 64,
                       Replacements* replaced = nullptr);

    /** The deepest nesting of [ and { outside string literals, or a value
        above any limit (INT_MAX) when the text ends inside a string. */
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
