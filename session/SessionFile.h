#pragma once

#include "core/SessionData.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

/** The session file ".vyr": one Session::Data record as JSON text (UTF-8,
    CR LF line ends, two blanks of indentation, members in a fixed order).

    The writer always writes format 2; the reader accepts formats 1 and 2 and
    stores the number it read in the record's `format`. Every member is read
    only when it has the type the format gives it (a text, a number, an
    integer, true or false, a list, an object), and with its default when it
    is missing or of another type; a file that is too large, nested too
    deeply or not a JSON object is refused before the record is touched. */

/** Writes the record; on failure sets error and returns false, leaving an
    existing file as it was. On success error is left unchanged. */
bool writeSessionFile (const Session::Data& data, const juce::File& file, juce::String& error);

/** What a read took otherwise than the file spells it, for the load's
    message. */
struct SessionReadNotes
{
    /** The memo was longer than a session may hold (files of earlier
        versions had no limit) and was cut at the limit. */
    bool notesCut = false;
    /** Members of another type than the format gives them ("switchedOff":
        "yes", "delayMs": "2.5"), each read as missing: with its default. */
    int wrongType = 0;
    /** The file holds channels but none with a switched-off mark (it comes
        from a version that did not keep the channels page's choice): every
        channel was read as switched on. */
    bool noSwitchedOffMarks = false;
    /** NUL characters (\u0000) in its texts, each read as U+FFFD. */
    int nulCharacters = 0;
};

/** Reads a session file into data (replacing all of it) and returns true; on
    failure sets error, leaves data unchanged and returns false. notes (when
    given) receives what the read changed. When stopped is given it is asked
    between the steps of the read, which gives up (false) once it answers
    true. Runs on any thread: it touches nothing but its arguments. */
bool readSessionFile (Session::Data& data, const juce::File& file, juce::String& error,
                      SessionReadNotes* notes = nullptr, const std::function<bool()>& stopped = nullptr);

/** One channel measurement as a JSON object (Base64 float lists). */
juce::var writeChannelJson (const ChannelMeasurement& channel);

/** A channel measurement from a JSON object; every missing member takes its
    default, and a value that is not an object gives a default measurement. */
ChannelMeasurement readChannelJson (const juce::var& value);

/** A float list as a JSON array of numbers (widened to double). */
juce::var floatsToVar (const std::vector<float>& values);

/** The numbers of a JSON array narrowed to float; anything else is empty. */
std::vector<float> varToFloats (const juce::var& value);

/** The list's raw little-endian IEEE-754 bytes in standard Base64 with "="
    padding, on one line; bit-exact for every value including NaN. */
juce::String floatsToBase64 (const std::vector<float>& values);

/** Decodes floatsToBase64's text. A text with a character outside the
    alphabet (line breaks included), a misplaced "=" or a length that is not a
    multiple of four gives an empty list; trailing bytes short of a whole
    value are dropped. */
std::vector<float> base64ToFloats (const juce::String& text);
