#include "core/AtomicFile.h"

#include "core/TextInput.h"
#include "core/Utf8.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <utility>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// The longest file name (in bytes) that Linux file systems take.
constexpr size_t maxNameBytes = NAME_MAX;

// The kernel gives up on a chain of symbolic links this long (ELOOP).
constexpr int maxLinkHops = 40;

/** Where a write to target lands: the file at the end of its chain of
    symbolic links, so that the link stays a link and its target gets the new
    content. A relative link is read against the folder the link lies in, as
    the kernel reads it. juce::File() for a loop or an unreadable link. */
juce::File writeDestination (const juce::File& target)
{
    std::string path = target.getFullPathName().toStdString();
    bool followed = false;

    for (int hop = 0;; ++hop)
    {
        struct stat info {};
        if (lstat (path.c_str(), &info) != 0 || ! S_ISLNK (info.st_mode))
            break;
        if (hop == maxLinkHops)
            return {};

        std::string link (PATH_MAX, '\0');
        const auto length = readlink (path.c_str(), link.data(), link.size());
        if (length <= 0 || (size_t) length >= link.size())
            return {};
        link.resize ((size_t) length);

        path = link.front() == '/' ? link : path.substr (0, path.find_last_of ('/') + 1) + link;
        followed = true;
    }

    if (! followed)
        return target;

    // The folder part may still hold "..", "." or links of its own: let the
    // kernel resolve it when it exists; a missing one is created later.
    const auto slash = path.find_last_of ('/');
    const auto folder = slash == 0 ? std::string ("/") : path.substr (0, slash);
    const auto name = path.substr (slash + 1);
    if (char* real = realpath (folder.c_str(), nullptr))
    {
        const juce::File resolved (juce::String::fromUTF8 (real));
        std::free (real);
        return resolved.getChildFile (juce::String::fromUTF8 (name.c_str()));
    }
    return juce::File (juce::String::fromUTF8 (path.c_str()));
}

/** The first bytes of text, at most maxBytes of its UTF-8 form, never ending
    inside a character. */
juce::String utf8Prefix (const juce::String& text, size_t maxBytes)
{
    const char* bytes = text.toRawUTF8();
    size_t n = std::min (maxBytes, text.getNumBytesAsUTF8());
    while (n > 0 && (bytes[n] & 0xc0) == 0x80)
        --n;
    return juce::String::fromUTF8 (bytes, (int) n);
}

/** A hidden, not yet existing file beside target for the new content:
    ".<name>_temp<8 hex digits><extension>", with the name shortened (and for
    an extremely long extension the extension left out) so that the whole
    name stays within the file system's limit: any name that can be saved
    at all gets a temporary file that can be created. */
juce::File temporaryBeside (const juce::File& target)
{
    const auto folder = target.getParentDirectory();
    auto extension = target.getFileExtension();
    const auto stem = target.getFileNameWithoutExtension();

    constexpr size_t fixedBytes = 1 + 5 + 8;   // ".", "_temp", the digits
    if (fixedBytes + extension.getNumBytesAsUTF8() + 1 > maxNameBytes)
        extension.clear();
    const auto room = maxNameBytes - fixedBytes - extension.getNumBytesAsUTF8();
    const auto shortStem = utf8Prefix (stem, room);

    auto& random = juce::Random::getSystemRandom();
    for (;;)
    {
        const auto digits = juce::String::toHexString ((juce::int64) (juce::uint32) random.nextInt()).paddedLeft ('0', 8);
        const auto candidate = folder.getChildFile ("." + shortStem + "_temp" + digits + extension);
        if (! candidate.exists())
            return candidate;
    }
}

/** Whether something other than a regular file stands at the path (a
    folder, a named pipe, a device, a socket), looked at without opening it. */
bool holdsNoFile (const juce::File& path)
{
    struct stat info {};
    return lstat (path.getFullPathName().toRawUTF8(), &info) == 0 && ! S_ISREG (info.st_mode);
}

/** The system's reason (errno) why this thread's last write failed, 0 when
    it gave none; failureText reads it right after a failed write. */
thread_local int lastWriteError = 0;

/** Writes the whole of data to a newly made file (with the permission bits
    of keptMode, unless it is negative), flushed to the disk, and closes it.
    A short write goes on with the rest; false with the reason in
    lastWriteError otherwise. */
bool writeNewFile (const juce::File& file, const void* data, size_t numBytes, int keptMode)
{
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
    {
        lastWriteError = errno;
        return false;
    }

    const auto failed = [fd]
    {
        lastWriteError = errno;
        ::close (fd);
        return false;
    };

    // Set before any of the new content is written.
    if (keptMode >= 0 && ::fchmod (fd, (mode_t) keptMode) != 0)
        return failed();

    const auto* bytes = static_cast<const char*> (data);
    for (size_t done = 0; done < numBytes;)
    {
        const auto written = ::write (fd, bytes + done, numBytes - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return failed();
        done += (size_t) written;
    }

    if (::fsync (fd) != 0)
        return failed();
    if (::close (fd) != 0)
    {
        lastWriteError = errno;
        return false;
    }
    return true;
}
} // namespace

bool AtomicFile::write (const juce::File& requested, const void* data, size_t numBytes)
{
    // Whatever is not a regular file is no file to replace: putting a file
    // in the place of a named pipe or a device would take it from whoever
    // uses it, and report a save that nobody reading it will ever see.
    lastWriteError = 0;
    const auto target = writeDestination (requested);
    if (target == juce::File() || holdsNoFile (target))
        return false;

    if (! target.getParentDirectory().createDirectory())
        return false;

    // A file that is replaced keeps its permissions (a private 0600 file
    // stays private).
    struct stat old {};
    const bool replacing = stat (target.getFullPathName().toRawUTF8(), &old) == 0 && S_ISREG (old.st_mode);

    juce::TemporaryFile temp (target, temporaryBeside (target));
    if (! writeNewFile (temp.getFile(), data, numBytes, replacing ? (int) (old.st_mode & 07777) : -1))
        return false;

    if (temp.getFile().getSize() != (juce::int64) numBytes)
        return false;

    return temp.overwriteTargetFileWithTemporary();
}

bool AtomicFile::writeText (const juce::File& target, const juce::String& text, bool crlf)
{
    // Encoded surrogates (a text mended nowhere else) are never written.
    const auto wellFormed = TextInput::wellFormed (text);
    const char* utf8 = wellFormed.toRawUTF8();
    const size_t size = wellFormed.getNumBytesAsUTF8();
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

juce::String AtomicFile::failureText (const juce::File& target, const juce::String& otherwise)
{
    const int error = std::exchange (lastWriteError, 0);

    if (const auto destination = writeDestination (target); destination != juce::File() && holdsNoFile (destination))
        return utf8 ("일반 파일이 아니어서 저장할 수 없습니다 (폴더, 이름 있는 파이프나 장치): ") + target.getFullPathName()
             + utf8 (". 다른 파일 이름을 고르세요.");

    // A full drive and a file beyond what the drive (such as a FAT32 stick's
    // 4 GiB) or the system allows say so: no path or permission is wrong.
    if (error == ENOSPC || error == EDQUOT)
        return utf8 ("디스크에 남은 공간이 없어 저장할 수 없습니다: ") + target.getFullPathName()
             + utf8 (". 공간을 비우거나 다른 드라이브에 저장하세요.");
    if (error == EFBIG)
        return utf8 ("파일이 저장할 드라이브나 시스템의 파일 크기 한도를 넘어 저장할 수 없습니다: ") + target.getFullPathName()
             + utf8 (". 다른 드라이브에 저장하세요.");

    const auto bytes = target.getFileName().getNumBytesAsUTF8();
    if (bytes <= maxNameBytes)
        return otherwise;

    return utf8 ("파일 이름이 너무 깁니다: ") + juce::String ((juce::int64) bytes) + utf8 ("바이트 (최대 ")
         + juce::String ((int) maxNameBytes) + utf8 ("바이트, 한글은 한 글자에 3바이트). 더 짧은 이름으로 저장하세요.");
}

juce::String AtomicFile::folderRefusal (const juce::File& target)
{
    const auto destination = writeDestination (target);
    if (destination == juce::File())
        return {};

    // The folder is made by the write when it is missing: the first one
    // above that exists decides.
    auto folder = destination.getParentDirectory();
    while (! folder.exists() && folder.getParentDirectory() != folder)
        folder = folder.getParentDirectory();
    if (! folder.isDirectory())
        return {};

    // A new file and the rename need writing and searching the folder; a
    // read-only mount or an immutable folder refuses root too.
    if (::access (folder.getFullPathName().toRawUTF8(), W_OK | X_OK) == 0)
        return {};
    if (errno != EACCES && errno != EROFS && errno != EPERM)
        return {};
    return utf8 ("읽기 전용 폴더라 저장할 수 없습니다: ") + folder.getFullPathName();
}
