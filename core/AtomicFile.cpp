#include "core/AtomicFile.h"

#include <string>

bool AtomicFile::write (const juce::File& target, const void* data, size_t numBytes)
{
    if (target == juce::File() || target.isDirectory())
        return false;

    if (! target.getParentDirectory().createDirectory())
        return false;

    juce::TemporaryFile temp (target, juce::TemporaryFile::useHiddenFile);
    {
        juce::FileOutputStream out (temp.getFile());
        if (! out.openedOk())
            return false;
        if (numBytes > 0 && ! out.write (data, numBytes))
            return false;
        out.flush();
        if (out.getStatus().failed())
            return false;
    }

    if (temp.getFile().getSize() != (juce::int64) numBytes)
        return false;

    return temp.overwriteTargetFileWithTemporary();
}

bool AtomicFile::writeText (const juce::File& target, const juce::String& text, bool crlf)
{
    const char* utf8 = text.toRawUTF8();
    const size_t size = text.getNumBytesAsUTF8();
    if (! crlf)
        return write (target, utf8, size);

    // One pass over the bytes: every "\n" not already after a "\r" gets one.
    std::string body;
    body.reserve (size + size / 16 + 16);
    for (size_t i = 0; i < size; ++i)
    {
        if (utf8[i] == '\n' && (i == 0 || utf8[i - 1] != '\r'))
            body += '\r';
        body += utf8[i];
    }
    return write (target, body.data(), body.size());
}
