/*
 * Checks the update dialog as a plain component, without putting a window on the desktop: its
 * size, texts, layout, button callbacks, the addresses it hands to the browser, and its rendered
 * picture. The tests build an Info with makeInfo, construct the dialog from it and read its child
 * components directly. Buttons are worked by calling onClick, so the effects arrive without a
 * message loop. The download test swaps the browser launcher by changing PATH, which the whole
 * process shares, so FakeBrowser has to put it back before the next case.
 */
#include <gtest/gtest.h>

#include "help/UpdateDialog.h"
#include "tests/support/ChartTestHelpers.h"
#include "tests/support/ControlReach.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <vector>

namespace
{
// juce::String's plain char constructor expects ASCII, so the Hangul literals and the arrow have
// to go through fromUTF8.
juce::String u (const char* s) { return juce::String::fromUTF8 (s); }

// Empty text stands for a missing title or date. Notes are numbered from 1, so makeInfo (2) gives
// two notes ending in 1 and 2 and makeInfo (0) gives none.
UpdateChecker::Info makeInfo (int notes, bool withTitle = true, bool withDate = true)
{
    UpdateChecker::Info info;
    info.newer = true;
    info.version = "2.0.10";
    info.date = withDate ? "2025-03-01" : "";
    info.title = withTitle ? u ("측정 속도 개선") : "";
    info.page = "https://example.com/download";
    for (int i = 0; i < notes; ++i)
        info.notes.add (u ("스윕 측정이 빨라졌습니다 ") + juce::String (i + 1));
    return info;
}

// Text sizes depend on the font, so a fixed typeface is set before a test builds its dialog.
// Clearing the cache keeps typefaces resolved under an earlier default from being used again.
class UpdateDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        juce::LookAndFeel::getDefaultLookAndFeel().setDefaultSansSerifTypefaceName ("NanumGothic");
        juce::Typeface::clearTypefaceCache();
    }
};

/** A stand-in browser launcher on PATH that records what it was given. */
struct FakeBrowser
{
    // An unused name gives each instance its own directory, so a record left by one case can't be
    // read by another.
    juce::File dir = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("vyr-browser", "");
    // Absent until the script first runs; launched() takes its existence as the sign of a launch.
    juce::File record;
    juce::String oldPath;

    FakeBrowser()
    {
        dir.createDirectory();
        record = dir.getChildFile ("launched.txt");
        auto script = dir.getChildFile ("xdg-open");
        // printf repeats its format for each argument, so a single argument "x y" is recorded as
        // "x y|" but two arguments as "x|y|". No byte order mark may be written, as the file has
        // to begin with "#!", and the line ends are plain \n to suit the shell.
        script.replaceWithText ("#!/bin/sh\nprintf '%s|' \"$@\" >> '" + record.getFullPathName() + "'\n", false, false, "\n");
        script.setExecutePermission (true);

        oldPath = juce::SystemStats::getEnvironmentVariable ("PATH", "/usr/bin:/bin");
        // The directory goes in front, so this xdg-open is found before an installed one, while
        // other programs are still found further along.
        setenv ("PATH", (dir.getFullPathName() + ":" + oldPath).toRawUTF8(), 1);
    }

    ~FakeBrowser()
    {
        setenv ("PATH", oldPath.toRawUTF8(), 1);
        dir.deleteRecursively();
    }

    /** What the launcher received, once it has run (or empty after a wait). */
    juce::String launched (int waitMs = 2000) const
    {
        // Stops as soon as the record appears; when nothing is launched the whole waitMs passes.
        for (int t = 0; t < waitMs && ! record.existsAsFile(); t += 20)
            juce::Thread::sleep (20);
        // The shell creates the file before printf writes to it, so a short pause lets the text
        // follow.
        juce::Thread::sleep (50);
        return record.loadFileAsString();
    }
};
} // namespace

TEST_F (UpdateDialogTest, SizeFollowsTheNumberOfNotes)
{
    // Between one and five notes each adds 54 px: 306 + 2 × 54 = 414. The same step would give 252
    // for none and 576 for six, so 280 and 560 are the lower and upper limits.
    const std::vector<std::pair<int, int>> heights = { { 0, 280 }, { 1, 306 }, { 3, 414 }, { 5, 522 }, { 6, 560 }, { 8, 560 } };
    for (const auto& [notes, height] : heights)
    {
        UpdateDialog dialog (makeInfo (notes));
        EXPECT_EQ (dialog.getWidth(), 560) << notes;
        EXPECT_EQ (dialog.getHeight(), height) << notes;
    }
}

TEST_F (UpdateDialogTest, ShowsVersionsDateTitleAndNotes)
{
    UpdateDialog dialog (makeInfo (2));
    EXPECT_EQ (dialog.headingLabel.getText(), u ("새 버전이 있습니다"));
    // Only 2.0.10 and the date come from makeInfo. The version on the left is not part of the
    // Info, so this expected text must change along with it.
    EXPECT_EQ (dialog.versionLabel.getText(), u ("2.0.4  →  2.0.10   (2025-03-01)"));
    EXPECT_EQ (dialog.titleLabel.getText(), u ("측정 속도 개선"));
    // Each note gets its own bullet, with a blank line between notes and nothing after the last.
    EXPECT_EQ (dialog.notesEditor.getText(), u ("· 스윕 측정이 빨라졌습니다 1\n\n· 스윕 측정이 빨라졌습니다 2"));
    EXPECT_TRUE (dialog.notesEditor.isReadOnly());
    EXPECT_TRUE (dialog.notesEditor.isMultiLine());
    EXPECT_EQ (dialog.downloadButton.getButtonText(), u ("다운로드 페이지 열기"));
    EXPECT_EQ (dialog.laterButton.getButtonText(), u ("나중에"));
    EXPECT_EQ (dialog.skipButton.getButtonText(), u ("이 버전 건너뛰기"));

    UpdateDialog undated (makeInfo (0, true, false));
    // Without a date the brackets and the spaces before them go too.
    EXPECT_EQ (undated.versionLabel.getText(), u ("2.0.4  →  2.0.10"));
    EXPECT_TRUE (undated.notesEditor.getText().isEmpty());
}

TEST_F (UpdateDialogTest, LayoutPlacesTheNotesBetweenHeaderAndButtons)
{
    UpdateDialog dialog (makeInfo (0));
    dialog.resized();
    EXPECT_EQ (dialog.headingLabel.getBounds(), juce::Rectangle<int> (28, 28, 504, 34));
    EXPECT_EQ (dialog.versionLabel.getBounds(), juce::Rectangle<int> (28, 66, 504, 22));
    EXPECT_EQ (dialog.titleLabel.getBounds(), juce::Rectangle<int> (28, 104, 504, 24));
    // The notes take the height left over: from 136, 8 px below the title, to 190, 16 px above the
    // buttons. The buttons end at 252, which leaves the 28 px margin in a height of 280.
    EXPECT_EQ (dialog.notesEditor.getBounds(), juce::Rectangle<int> (28, 136, 504, 54));
    EXPECT_EQ (dialog.skipButton.getBounds(), juce::Rectangle<int> (28, 206, 150, 46));
    EXPECT_EQ (dialog.downloadButton.getBounds(), juce::Rectangle<int> (342, 206, 190, 46));
    EXPECT_EQ (dialog.laterButton.getBounds(), juce::Rectangle<int> (224, 206, 110, 46));

    // Without a title the notes start 16 px below the version line and the
    // title label keeps no size.
    UpdateDialog untitled (makeInfo (3, false));
    untitled.resized();
    EXPECT_TRUE (untitled.titleLabel.getBounds().isEmpty());
    EXPECT_EQ (untitled.notesEditor.getY(), untitled.versionLabel.getBottom() + 16);
    EXPECT_EQ (untitled.notesEditor.getBottom(), untitled.skipButton.getY() - 16);
}

TEST_F (UpdateDialogTest, ButtonsCloseAndOnlySkipReportsTheVersion)
{
    UpdateDialog dialog (makeInfo (1));
    juce::StringArray events;
    dialog.onClose = [&] { events.add ("close"); };
    // onSkip passes no version, so whoever sets it must already know which one was offered.
    dialog.onSkip = [&] { events.add ("skip"); };

    dialog.laterButton.onClick();
    EXPECT_EQ (events.joinIntoString (","), "close");

    events.clear();
    dialog.skipButton.onClick();
    // Skip has to be reported before close, since an owner may get rid of the dialog on close.
    EXPECT_EQ (events.joinIntoString (","), "skip,close");

    // Without callbacks the buttons do nothing harmful.
    UpdateDialog bare (makeInfo (0));
    // Calling an empty std::function throws, so this fails if a button calls onClose or onSkip
    // without testing it first.
    bare.laterButton.onClick();
    bare.skipButton.onClick();
}

TEST_F (UpdateDialogTest, DownloadOpensOnlySafeWebAddressesWithoutAShell)
{
    struct Case { const char* page; bool launched; };
    const Case cases[] = {
        { "https://example.com/download?a=1&b=2;c", true },   // handed over as one argument, unchanged
        { "http://example.com/x", true },
        { "", false },
        { "https://example.com/$(touch${IFS}pwned)", false },
        { "https://example.com/`id`", false },
        { "https://example.com/\" ; id", false },
        { "https://example.com/'a'", false },
        { "https://example.com/a b", false },
        { "https://example.com/a\\b", false },
        { "https://example.com/a\tb", false },
        { "https://example.com/a\nb", false },
        { "file:///etc/passwd", false },
        { "/usr/bin/xterm", false },
        { "javascript:alert(1)", false },
        { "https://", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.page);
        // Declared before the dialog, so it is destroyed after it and PATH stays replaced for the
        // dialog's whole life.
        FakeBrowser browser;

        auto info = makeInfo (1);
        info.page = juce::String::fromUTF8 (c.page);
        UpdateDialog dialog (info);
        int closes = 0;
        dialog.onClose = [&] { ++closes; };

        dialog.downloadButton.onClick();
        // The dialog closes once for a refused address as well.
        EXPECT_EQ (closes, 1);

        // An expected launch returns as soon as it is recorded, so the long limit costs nothing; a
        // refused one always waits its full time, so that is kept short.
        const auto launched = browser.launched (c.launched ? 3000 : 150);
        // Exactly one bar at the end shows that the address arrived as a single argument.
        EXPECT_EQ (launched, c.launched ? juce::String (c.page) + "|" : juce::String());
        EXPECT_EQ (UpdateDialog::isSafeDownloadPage (info.page), c.launched);
    }

    // Control characters and non-ASCII white space anywhere are refused too.
    EXPECT_FALSE (UpdateDialog::isSafeDownloadPage (juce::String ("https://a.example/") + juce::String::charToString (0x7f)));
    // U+0085 is a control character above the ASCII range, so testing only for codes below 32
    // would miss it.
    EXPECT_FALSE (UpdateDialog::isSafeDownloadPage (juce::String ("https://a.example/") + juce::String::charToString (0x85)));
    EXPECT_FALSE (UpdateDialog::isSafeDownloadPage (juce::String ("https://a.example/") + juce::String::charToString (0x3000)));
    // Letters outside ASCII are accepted, and the next line shows that the scheme's case doesn't
    // matter.
    EXPECT_TRUE (UpdateDialog::isSafeDownloadPage (u ("https://a.example/다운로드")));
    EXPECT_TRUE (UpdateDialog::isSafeDownloadPage ("HTTPS://A.EXAMPLE/"));
}

TEST_F (UpdateDialogTest, RendersForInspection)
{
    auto outDir = juce::File (VYR_TEST_OUTPUT_DIR).getChildFile ("help");
    outDir.createDirectory();

    auto info = makeInfo (0);
    info.notes.add (u ("스윕 측정이 두 배 빨라졌습니다."));
    info.notes.add (u ("타임 얼라인먼트 결과 표에 극성 판정이 더 정확하게 표시됩니다. 긴 문장은 상자 폭에 맞춰 줄이 바뀝니다."));
    info.notes.add (u ("리포트 PDF의 한글 글꼴이 개선되었습니다."));

    // One picture has a title and a note long enough to wrap; the other has nine notes and neither
    // title nor date.
    for (auto [name, dialogInfo] : { std::pair<const char*, UpdateChecker::Info> { "update-dialog.png", info },
                                     std::pair<const char*, UpdateChecker::Info> { "update-dialog-untitled.png", makeInfo (9, false, false) } })
    {
        UpdateDialog dialog (dialogInfo);
        // At scale 1 image pixels equal component coordinates, which the checks below rely on when
        // they use label bounds on the image.
        auto image = dialog.createComponentSnapshot (dialog.getLocalBounds(), true, 1.0f);
        auto file = outDir.getChildFile (name);
        // FileOutputStream appends to an existing file, so an old picture has to go first.
        file.deleteFile();
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));

        // The card colour inside the frame.
        EXPECT_EQ (image.getPixelAt (20, dialog.getHeight() / 2).getARGB(), 0xff0d1925u);
        EXPECT_EQ (image.getPixelAt (4, 4).getARGB(), 0xff07101au);

        // Each text whole and drawn in its own colour inside its label (no
        // title: no place for it, the notes move up); the notes in their box;
        // the three buttons usable with their whole texts.
        for (auto* label : { &dialog.headingLabel, &dialog.versionLabel, &dialog.titleLabel })
        {
            if (label->getText().isEmpty())
            {
                // An empty label has no ink to measure, so the checks below are skipped for it.
                EXPECT_TRUE (label->getBounds().isEmpty()) << name;
                continue;
            }
            EXPECT_TRUE (UiTest::showsWholeText (*label)) << name << " " << label->getText();
            EXPECT_GT (ChartTest::boundsOf (image, label->findColour (juce::Label::textColourId), label->getBounds(), 40).getWidth(), 40)
                << name << " " << label->getText();
            // Not cut at the top or bottom: the text's ink keeps off the label's edges.
            const auto ink = ChartTest::inkBounds (image, label->getBounds(), juce::Colour (0xff0d1925));
            // Only the top and bottom lose a pixel row: the heading label spans y 28 to 62, so its
            // ink must lie within 29 to 61.
            EXPECT_TRUE (label->getBounds().reduced (0, 1).contains (ink)) << name << " " << ink.toString() << " in " << label->getBounds().toString();
        }
        if (dialogInfo.title.isEmpty())
        {
            EXPECT_EQ (dialog.notesEditor.getY(), dialog.versionLabel.getBottom() + 16);
        }
        // Ink taller than 60 px takes several lines, so a single drawn line would not pass.
        EXPECT_GT (ChartTest::boundsOf (image, juce::Colour (0xffa7b5c4), dialog.notesEditor.getBounds(), 30).getHeight(), 60) << name;
        // Compared as joined text, so that a failure prints the entries found.
        EXPECT_EQ (UiTest::unreachableControls (dialog, { { "download", &dialog.downloadButton }, { "later", &dialog.laterButton },
                                                          { "skip", &dialog.skipButton } })
                       .joinIntoString ("\n"),
                   "");
    }
}
