#pragma once

#include <juce_core/juce_core.h>

/** The name under which verdicts, findings and the per-unit pages show a
    measured channel: the fixed Korean label of one of the 19 standard channel
    ids (it wins over a user-edited name), else the given name when not empty,
    else the catalogue's name for the id, else the id itself. Message thread
    (reads the channel catalogue). */
juce::String channelDisplayName (const juce::String& id, const juce::String& name);
