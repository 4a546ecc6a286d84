#pragma once

#include <juce_core/juce_core.h>

/** A program text written in the source as UTF-8 (every Korean text is), as a
    juce::String. JUCE reads a plain char* as ASCII, so each text in the source
    goes through here. */
inline juce::String utf8 (const char* text)
{
    return juce::String::fromUTF8 (text);
}
