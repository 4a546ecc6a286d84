#include "core/AtomicFile.h"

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
    juce::String body = text;
    if (crlf)
        body = body.replace ("\r\n", "\n").replace ("\n", "\r\n");

    const char* utf8 = body.toRawUTF8();
    return write (target, utf8, body.getNumBytesAsUTF8());
}
