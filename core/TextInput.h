#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** Turns bytes and text from outside (files, answers, settings values) into
    strings and numbers without trusting them. The framework's own helpers
    read past the end of a buffer that ends inside a UTF-8 sequence and
    overflow on numbers with very long exponents; these never do. */
class TextInput
{
public:
    /** Strict UTF-8: no NUL byte, no overlong form, no surrogate, nothing
        above U+10FFFF, no sequence cut off by the end of the data. */
    static bool isValidUtf8 (const void* data, size_t numBytes);

    /** The text as well-formed UTF-8, for a string that may hold what is
        not: the framework's JSON parser writes each \u escape of a
        surrogate as a character of its own, so the two halves of one
        character (as JSON writers spell an emoji) arrive as two encoded
        surrogates. Such a pair becomes the one character it stands for; a
        lone surrogate, and any byte that does not begin a well-formed
        sequence, becomes U+FFFD. A well-formed text is returned as it is. */
    static juce::String wellFormed (const juce::String& text);

    /** The text of a file's bytes as the framework reads text files: UTF-8
        (a byte-order mark is dropped), UTF-16 with a byte-order mark, or
        else Windows-1252. */
    static juce::String decode (const void* data, size_t numBytes);

    /** Whether the path names a regular file (a link is followed). A named
        pipe, a device, a socket or a folder is no file to read: opening a pipe
        waits for a writer that may never come, and a device such as
        /dev/zero never ends. Looks at the file without opening it. */
    static bool isRegularFile (const juce::File& file);

    /** Why a reader refuses the path, naming what stands there instead of a
        file: "일반 파일이 아니어서 읽을 수 없습니다 (이름 있는 파이프): <path>."
        (or 장치, 소켓; a link is followed). "" for a regular file, and
        where nothing or a folder is: there is no file to read there, and
        the reader says it is not found. */
    static juce::String notRegularFileText (const juce::File& file);

    /** Reads a whole regular file of at most maxBytes; false when it is no
        regular file (see isRegularFile; checked again on the opened file, so
        a pipe put in its place is never waited on), cannot be read or is
        larger, or when stopped (asked between pieces of a few MiB) answers
        true. */
    static bool readFile (const juce::File& file, juce::MemoryBlock& data, juce::int64 maxBytes,
                          const std::function<bool()>& stopped = nullptr);

    /** The decimal number at the start of text (after blanks): an optional
        sign, digits with an optional decimal point, an optional exponent.
        Returns false when there is none (value 0) or it is beyond a double
        (value ±infinity); "inf" and "nan" are not numbers here. */
    static bool leadingNumber (const juce::String& text, double& value);

    /** The whole text (blanks around it aside) as one plain decimal number:
        an optional sign, digits with at most one decimal point, nothing else
        (no exponent, no letters, no second sign). Commas may group the whole
        part's digits by three ("12,000", "1,234.5"), the first group not
        starting with 0; any other comma makes the text no number ("2,5",
        "0,707"), as a comma is never a decimal point here. Returns
        false for any other text (value 0), and for a number beyond a double
        (value ±infinity). */
    static bool plainNumber (const juce::String& text, double& value);

    /** leadingNumber, or fallback when there is none. */
    static double leadingNumberOr (const juce::String& text, double fallback);

    /** The leading number cut to an int (towards zero, clamped to the int
        range), fallback when there is none. Unlike String::getIntValue it
        never overflows. */
    static int leadingInt (const juce::String& text, int fallback = 0);
};
