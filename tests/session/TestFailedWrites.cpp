#include <gtest/gtest.h>

#include "SessionFixtures.h"
#include "session/HtmlReport.h"
#include "session/MeasurementCsv.h"
#include "session/PdfWriter.h"
#include "session/SaveTarget.h"
#include "session/SessionFile.h"
#include "tests/support/NamedPipe.h"

#include <csignal>
#include <map>
#include <cstdlib>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace SessionFixtures;

// Every writer builds its file in memory and hands it to the one safe-write
// path; whatever makes the write fail, the old file must survive unchanged and
// no temporary file may be left behind.

namespace
{
constexpr size_t limitBytes = 64 * 1024;

struct Writer
{
    const char* name;
    const char* error;
    std::function<bool (const juce::File&, juce::String&)> write;
};

/** Four writers, each with a file well over limitBytes. */
std::vector<Writer> writers()
{
    static const Session::Data big = [] {
        auto d = fullRecord();
        d.channels[0].ir.assign (60000, 0.25f);
        const auto name = juce::String::repeatedString ("long channel name ", 120);
        for (int i = 0; i < 40; ++i)
            d.channels.push_back (channel ("c", name.toRawUTF8(), 0, 1.0f));
        d.notes = juce::String::repeatedString ("note ", 19000);
        return d;
    }();

    return {
        { "session", "파일을 저장할 수 없습니다. 경로와 쓰기 권한을 확인하세요.",
          [] (const juce::File& f, juce::String& e) { return writeSessionFile (big, f, e); } },
        { "csv", "CSV를 저장할 수 없습니다.",
          [] (const juce::File& f, juce::String& e) { return writeMeasurementCsv (big, f, e); } },
        { "html", "리포트를 저장할 수 없습니다. 경로와 쓰기 권한을 확인하세요.",
          [] (const juce::File& f, juce::String& e) { return writeHtmlReport (big, f, {}, e); } },
        { "pdf", "PDF 파일을 저장할 수 없습니다. 경로와 쓰기 권한을 확인하세요.",
          [] (const juce::File& f, juce::String& e) {
              static const juce::Image noise = [] {
                  juce::Image image (juce::Image::RGB, 400, 400, false);
                  juce::Random random (7);
                  for (int y = 0; y < 400; ++y)
                      for (int x = 0; x < 400; ++x)
                          image.setPixelAt (x, y, juce::Colour ((juce::uint32) random.nextInt() | 0xff000000u));
                  return image;
              }();
              return writePdf (1, 595.0f, 842.0f, [] (juce::Graphics& g, int) { g.drawImageAt (noise, 0, 0); }, f, e);
          } },
    };
}

const std::string oldContent = "the old file";

/** A failed write that kept the old file; the message is the writer's own
    unless `why` names the cause. */
void expectFailedAndKept (const Writer& w, const juce::File& target, const juce::String& why = {})
{
    SCOPED_TRACE (w.name);
    juce::String error;
    EXPECT_FALSE (w.write (target, error));
    EXPECT_EQ (error, why.isNotEmpty() ? why : utf8 (w.error));
    EXPECT_EQ (target.loadFileAsString().toStdString(), oldContent);
    const auto left = target.getParentDirectory().findChildFiles (juce::File::findFilesAndDirectories, false, "*");
    EXPECT_EQ (left.size(), 1) << "a temporary file was left behind";
}

bool run (const std::string& command) { return std::system ((command + " >/dev/null 2>&1").c_str()) == 0; }
} // namespace

TEST (FailedWrites, ReadOnlyFolder)
{
    ScratchDir dir;
    const auto target = dir.file ("target");
    ASSERT_TRUE (target.replaceWithText (oldContent));

    // A root process ignores permission bits; an immutable folder stops it.
    const auto path = dir.dir.getFullPathName().toStdString();
    ASSERT_TRUE (dir.dir.setReadOnly (true));
    const bool immutable = geteuid() == 0 && run ("chattr +i '" + path + "'");
    const bool locked = ! juce::FileOutputStream (dir.file ("probe")).openedOk();
    dir.file ("probe").deleteFile();

    if (locked)
        for (const auto& w : writers())
            expectFailedAndKept (w, target);

    if (immutable)
        run ("chattr -i '" + path + "'");
    dir.dir.setReadOnly (false);
    if (! locked)
        GTEST_SKIP() << "cannot make a folder read-only here";
}

TEST (FailedWrites, FileSizeLimitStopsTheWritePartWay)
{
    ScratchDir dir;
    const auto target = dir.file ("target");
    ASSERT_TRUE (target.replaceWithText (oldContent));

    rlimit saved {};
    ASSERT_EQ (getrlimit (RLIMIT_FSIZE, &saved), 0);
    auto previousHandler = std::signal (SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    limited.rlim_cur = limitBytes;
    ASSERT_EQ (setrlimit (RLIMIT_FSIZE, &limited), 0);

    // Named as the limit it is, not as a wrong path or permission.
    const auto tooLarge = utf8 ("파일이 저장할 드라이브나 시스템의 파일 크기 한도를 넘어 저장할 수 없습니다: ")
                        + target.getFullPathName() + utf8 (". 다른 드라이브에 저장하세요.");
    for (const auto& w : writers())
        expectFailedAndKept (w, target, tooLarge);

    setrlimit (RLIMIT_FSIZE, &saved);
    std::signal (SIGXFSZ, previousHandler);
}

TEST (FailedWrites, FullDisk)
{
    ScratchDir dir;
    const auto mountPoint = dir.dir.getChildFile ("small");
    ASSERT_TRUE (mountPoint.createDirectory());
    const auto path = mountPoint.getFullPathName().toStdString();
    if (geteuid() != 0 || ! run ("mount -t tmpfs -o size=" + std::to_string (limitBytes) + " tmpfs '" + path + "'"))
        GTEST_SKIP() << "cannot mount a small tmpfs here";

    struct Unmount
    {
        ~Unmount() { run ("umount '" + path + "'"); }
        std::string path;
    } unmount { path };

    const auto target = mountPoint.getChildFile ("target");
    ASSERT_TRUE (target.replaceWithText (oldContent));
    const auto full = utf8 ("디스크에 남은 공간이 없어 저장할 수 없습니다: ") + target.getFullPathName()
                    + utf8 (". 공간을 비우거나 다른 드라이브에 저장하세요.");
    for (const auto& w : writers())
        expectFailedAndKept (w, target, full);
}

// A name beyond the file system's 255 bytes cannot be saved: the message says
// so with the name's length, rather than sending the user to the path or the
// folder's permissions.
TEST (FailedWrites, ANameTooLongIsNamedByItsLength)
{
    ScratchDir dir;
    const auto ascii = juce::String::repeatedString ("a", 252) + ".vyr";              // 256 bytes
    const auto korean = juce::String::repeatedString (utf8 ("가"), 90) + ".vyr";       // 274 bytes
    const auto tooLong = [] (int bytes) {
        return utf8 ("파일 이름이 너무 깁니다: ") + juce::String (bytes)
             + utf8 ("바이트 (최대 255바이트, 한글은 한 글자에 3바이트). 더 짧은 이름으로 저장하세요.");
    };
    juce::String error;
    for (const auto& w : writers())
    {
        SCOPED_TRACE (w.name);
        EXPECT_FALSE (w.write (dir.dir.getChildFile (ascii), error));
        EXPECT_EQ (error, tooLong (256));
    }
    EXPECT_FALSE (writers().front().write (dir.dir.getChildFile (korean), error));
    EXPECT_EQ (error, tooLong (274));
    EXPECT_EQ (dir.dir.findChildFiles (juce::File::findFilesAndDirectories, false, "*").size(), 0);
}

// Where the save succeeds: a symbolic link stays a link and the file it points
// to gets the new content; a Korean name near the file system's 255-byte
// limit (83 syllables and the extension) is saved like any other; a replaced
// file keeps its permissions (a private file stays private).
TEST (SavedFiles, LinksAreWrittenThroughAndLongNamesFit)
{
    ScratchDir dir;
    const auto longStem = juce::String::repeatedString (utf8 ("가"), 83);
    const std::map<std::string, const char*> extensions { { "session", ".vyr" }, { "csv", ".csv" },
                                                          { "html", ".html" }, { "pdf", ".pdf" } };
    for (const auto& w : writers())
    {
        SCOPED_TRACE (w.name);
        juce::String error;
        const auto real = dir.dir.getChildFile (juce::String (w.name) + ".real");
        const auto linked = dir.dir.getChildFile (juce::String (w.name) + ".link");
        ASSERT_TRUE (real.replaceWithText (oldContent));
        ASSERT_EQ (symlink (real.getFileName().toRawUTF8(), linked.getFullPathName().toRawUTF8()), 0);

        EXPECT_TRUE (w.write (linked, error)) << error;
        EXPECT_TRUE (linked.isSymbolicLink());
        EXPECT_GT (real.getSize(), (juce::int64) oldContent.size());

        const auto longName = dir.dir.getChildFile (longStem + extensions.at (w.name));
        EXPECT_TRUE (w.write (longName, error)) << error;
        EXPECT_GT (longName.getSize(), 0);

        for (const mode_t mode : { 0600, 0640, 0664 })
        {
            ASSERT_EQ (chmod (real.getFullPathName().toRawUTF8(), mode), 0);
            EXPECT_TRUE (w.write (linked, error)) << error;
            EXPECT_TRUE (w.write (real, error)) << error;
            struct stat info {};
            ASSERT_EQ (stat (real.getFullPathName().toRawUTF8(), &info), 0);
            EXPECT_EQ (info.st_mode & 07777, mode) << std::oct << mode;
        }
    }
    EXPECT_EQ (dir.dir.findChildFiles (juce::File::findFiles, false, ".*").size(), 0) << "a temporary file was left behind";
}

// A save whose target is no regular file (a named pipe, a link to one, a
// folder) is refused at once with a sentence naming it, as the readers refuse
// it: the pipe stays a pipe, the link a link, and nothing is left behind.
// The save flow asks no overwrite question about such a name.
TEST (FailedWrites, ATargetThatIsNoRegularFileIsRefused)
{
    ScratchDir dir;
    NamedPipe pipe (dir.file ("pipe.vyr"));
    ASSERT_TRUE (pipe.made);
    const auto link = dir.file ("link.vyr");
    ASSERT_EQ (symlink (pipe.file.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);
    const auto folder = dir.file ("folder.vyr");
    ASSERT_TRUE (folder.createDirectory());

    const auto refusal = [] (const juce::File& target) {
        return utf8 ("일반 파일이 아니어서 저장할 수 없습니다 (폴더, 이름 있는 파이프나 장치): ") + target.getFullPathName()
             + utf8 (". 다른 파일 이름을 고르세요.");
    };
    for (const auto& w : writers())
        for (const auto& target : { pipe.file, link, folder })
        {
            SCOPED_TRACE (std::string (w.name) + " " + target.getFileName().toStdString());
            juce::String error;
            bool written = true;
            EXPECT_TRUE (pipe.endsWithin (5000, [&] { written = w.write (target, error); }));
            EXPECT_FALSE (written);
            EXPECT_EQ (error, refusal (target));

            struct stat info {};
            ASSERT_EQ (lstat (pipe.file.getFullPathName().toRawUTF8(), &info), 0);
            EXPECT_TRUE (S_ISFIFO (info.st_mode));
            EXPECT_TRUE (link.isSymbolicLink());
            EXPECT_TRUE (folder.isDirectory());
            EXPECT_EQ (dir.dir.findChildFiles (juce::File::findFilesAndDirectories, false, "*").size(), 3);
        }

    bool asked = false;
    juce::File handed;
    SaveTarget::resolve (dir.file ("pipe"), "vyr", [&] (const juce::File&, std::function<void (bool)>) { asked = true; },
                         [&] (const juce::File& f) { handed = f; });
    EXPECT_FALSE (asked);
    EXPECT_EQ (handed, pipe.file);
}
