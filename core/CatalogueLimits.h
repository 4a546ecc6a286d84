#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

/** How much the channel catalogue may hold, and the check that a text stays
    within it before its JSON is turned into values. The framework's values
    cost some sixty times their text ("{}" of two bytes becomes an object, its
    property list and a variant), and every page that lists channels builds
    a control or more per channel: a catalogue far beyond these limits held
    the window for a minute and more. The check walks the text once without
    building anything. The writer checks what it writes against the same
    limits, so it never writes a catalogue that cannot be read again. */
namespace CatalogueLimits
{
/** Channels (entries of the list): as many as a session holds measured
    channels, so that every channel can be measured and saved. */
constexpr int maxChannels = 64;

/** Characters of one text (every string of the file: names, groups, ids,
    labels, member names), far beyond any real one. */
constexpr int maxTextCharacters = 1000;

/** Values in the whole file: each string, number, literal, object, array
    and member name. The largest catalogue the program writes has
    writtenValues; the rest is room for members it does not know. */
constexpr int writtenValues = 1 + maxChannels * (1 + 2 * 8);
constexpr int maxValues = 4096;
static_assert (writtenValues <= maxValues, "the writer's catalogue is read again");

/** Bytes of the file: the largest catalogue the program writes (each of a
    channel's six texts at its limit, every character a six-byte escape,
    plus the layout of its eight members) with room, in whole MiB. */
constexpr juce::int64 largestWrittenBytes = maxChannels * (6 * (6 * (juce::int64) maxTextCharacters + 32) + 2 * 48 + 16) + 16;
constexpr juce::int64 maxFileBytes = (largestWrittenBytes * 5 / 4 + (1 << 20) - 1) / (1 << 20) * (1 << 20);

/** The limit a text goes beyond, the first one met. */
enum class Excess { none, channels, values, text };

/** Walks the text as the framework's JSON parser reads it (strings in
    double or single quotes with backslash escapes, anything else outside
    strings one character at a time) and counts against the limits. It only
    counts: whether the text is JSON is left to the parser. */
Excess findExcess (const char* text, size_t numBytes);

/** Why a text was refused, as part of a sentence (Korean): "채널이 64개를
    넘습니다". Empty for Excess::none. */
juce::String describe (Excess excess);
} // namespace CatalogueLimits
