#pragma once

#include <juce_core/juce_core.h>

/** Replaces a file's whole content without ever leaving it half-written:
    the data goes to a temporary file beside the target, the write is checked
    after flushing, and only then does the temporary file take the target's
    place. A failed write leaves the old file as it was and returns false.
    A replaced file keeps its permission bits.

    A target that is a symbolic link stays one: the write goes to the file at
    the end of the link chain, through a temporary file beside that file.
    Only a regular file (or nothing yet) is replaced: a folder, a named pipe,
    a device or a socket at the target (or at the end of its links) is left
    as it is and the write fails. The
    temporary file's name is kept within the file system's name limit, so
    every name that a file can have can be written. */
class AtomicFile
{
public:
    static bool write (const juce::File& target, const void* data, size_t numBytes);

    /** Writes text as well-formed UTF-8 (TextInput::wellFormed) without a
        byte-order mark; with crlf every line end (a lone "\n" or "\r\n") is
        written as "\r\n". */
    static bool writeText (const juce::File& target, const juce::String& text, bool crlf);

    /** What to tell the user when a write to target failed: that the target
        is no regular file (naming it), that the drive is full, that the file
        is larger than the drive or the system lets a file be, that the
        file's name is longer than the file system takes (naming its length),
        or else `otherwise`, the writer's own message. Called on the thread
        that wrote, right after the failed write. */
    static juce::String failureText (const juce::File& target, const juce::String& otherwise);

    /** Before any content is made: the sentence that refuses a write to
        target because the folder it would land in (through target's links;
        the nearest existing folder above it when that folder is still to be
        made) takes no new file, naming that folder; empty when it does. */
    static juce::String folderRefusal (const juce::File& target);
};
