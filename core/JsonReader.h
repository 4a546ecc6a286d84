#pragma once

#include <juce_core/juce_core.h>

/** Parses JSON handed in from outside (files, network answers) without
    trusting it: the text's size and bracket nesting are checked before
    juce::JSON::parse sees it, since that parser recurses once per level. */
class JsonReader
{
public:
    /** Returns true and sets result when text is at most maxBytes of UTF-8,
        nests no deeper than maxDepth and parses as JSON. */
    static bool parse (const juce::String& text, juce::var& result,
                       size_t maxBytes = 64u * 1024u * 1024u, int maxDepth = 64);

    /** The deepest nesting of [ and { outside string literals. */
    static int nestingDepth (const juce::String& text);
};
