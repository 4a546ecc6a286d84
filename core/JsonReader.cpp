#include "core/JsonReader.h"

int JsonReader::nestingDepth (const juce::String& text)
{
    int depth = 0, deepest = 0;
    bool inString = false, escaped = false;

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (inString)
        {
            if (escaped)          escaped = false;
            else if (c == '\\')   escaped = true;
            else if (c == '"')    inString = false;
            continue;
        }

        if (c == '"')
            inString = true;
        else if (c == '[' || c == '{')
            deepest = juce::jmax (deepest, ++depth);
        else if (c == ']' || c == '}')
            depth = juce::jmax (0, depth - 1);
    }
    return deepest;
}

bool JsonReader::parse (const juce::String& text, juce::var& result, size_t maxBytes, int maxDepth)
{
    result = juce::var();
    if (text.getNumBytesAsUTF8() > maxBytes)
        return false;
    if (nestingDepth (text) > maxDepth)
        return false;

    juce::var parsed;
    if (juce::JSON::parse (text, parsed).failed())
        return false;

    result = parsed;
    return true;
}
