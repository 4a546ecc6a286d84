/*
 * Shows the report as page pictures and saves the same record and charts as PDF or HTML. A save
 * button opens a chooser; its answer passes through writeInBackground(), SaveTarget::resolve() and
 * startWrite(), which hands an HTML report straight to startWriter() but has a PDF painted page by
 * page first. The painting job and the writer together make up isWriting(), which turns a second
 * save away. Callbacks that can arrive late hold a SafePointer and do nothing once the preview is
 * gone. The writePdfTo() and writeHtmlTo() pair shares the target rules but bypasses the
 * background writer.
 */
#include "session/ReportPreview.h"

#include "core/AtomicFile.h"
#include "core/Utf8.h"
#include "session/HtmlReport.h"
#include "session/PdfWriter.h"
#include "widgets/DialogLauncher.h"
#include "widgets/VYRLookAndFeel.h"

namespace
{
void styleQuietButton (juce::TextButton& button)
{
    button.setColour (juce::TextButton::buttonColourId, juce::Colour (VYRLookAndFeel::controlFace));
    button.setColour (juce::TextButton::textColourOffId, juce::Colour (VYRLookAndFeel::mainText));
}
} // namespace

juce::String defaultReportFileName (const Session::Data& data)
{
    const auto title = data.title.isNotEmpty() ? data.title : juce::String ("VYR report");
    // The title is free text, so characters a file name cannot hold are dropped: "Hall A/B" on 1
    // March 2025 gives "Hall AB 20250301". Callers add the extension themselves.
    return juce::File::createLegalFileName (title + " " + juce::Time::getCurrentTime().formatted ("%Y%m%d"));
}

ReportPreview::ReportPreview (Session::Data data, ReportCharts pictures)
    : record (std::move (data)), charts (std::move (pictures))
{
    // Uses the members, since both parameters have been moved from by now. The pictures must exist
    // before goToPage (0) below, which returns early when there are none.
    pageImages = renderReportImages (record, charts);

    previousButton.setButtonText (utf8 ("◀ 이전"));
    nextButton.setButtonText (utf8 ("다음 ▶"));
    pdfButton.setButtonText (utf8 ("PDF로 저장..."));
    htmlButton.setButtonText (utf8 ("HTML로 저장..."));
    styleQuietButton (previousButton);
    styleQuietButton (nextButton);
    styleQuietButton (htmlButton);
    stylePrimaryButton (pdfButton);

    // No check for the first or last page is needed here, because goToPage() clamps the index.
    previousButton.onClick = [this] { goToPage (currentPage - 1); };
    nextButton.onClick = [this] { goToPage (currentPage + 1); };
    pdfButton.onClick = [this] { savePdf(); };
    htmlButton.onClick = [this] { saveHtml(); };

    pageLabel.setColour (juce::Label::textColourId, juce::Colour (VYRLookAndFeel::secondaryText));
    pageLabel.setFont (juce::Font (12.5f));
    pageLabel.setJustificationType (juce::Justification::centred);
    statusLabel.setColour (juce::Label::textColourId, juce::Colour (VYRLookAndFeel::mutedText));
    statusLabel.setFont (juce::Font (11.5f));
    statusLabel.setText (utf8 ("아래 미리보기가 저장될 PDF와 동일한 내용입니다."), juce::dontSendNotification);

    for (auto* c : std::initializer_list<juce::Component*> { &previousButton, &nextButton, &pdfButton, &htmlButton,
                                                            &pageLabel, &statusLabel })
        addAndMakeVisible (c);

    // Sets the page label and the enabled state of both arrows for the first page; setSize() then
    // triggers resized(), which places the children.
    goToPage (0);
    setSize (900, 980);
}

void ReportPreview::goToPage (int index)
{
    const int n = (int) pageImages.size();
    // With 5 pages, 7 becomes 4 and -1 becomes 0. The inner max keeps the upper limit from falling
    // below the lower one when there are no pages; currentPage then stays 0.
    index = juce::jlimit (0, std::max (0, n - 1), index);
    if (n == 0)
        return;

    currentPage = index;
    pageLabel.setText (juce::String (index + 1) + " / " + juce::String (n), juce::dontSendNotification);
    previousButton.setEnabled (index > 0);
    nextButton.setEnabled (index < n - 1);
    repaint();
}

void ReportPreview::launchSave (const juce::String& title, const juce::String& extension, bool pdf)
{
    const auto start = SaveTarget::startFolder().getChildFile (defaultReportFileName (record) + "." + extension);
    // Kept in a member because launchAsync() returns at once and the chooser has to outlive this
    // call.
    chooser = std::make_unique<juce::FileChooser> (title, start, "*." + extension);
    juce::Component::SafePointer<ReportPreview> safe (this);
    // The chooser's overwrite warning covers the name picked there. If the extension is changed
    // afterwards, the name is a different one and SaveTarget::resolve() asks again.
    chooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                              | juce::FileBrowserComponent::warnAboutOverwriting,
                          [safe, pdf] (const juce::FileChooser& answered) {
                              if (safe == nullptr)
                                  return;
                              if (pdf)
                                  safe->onPdfChosen (answered);
                              else
                                  safe->onHtmlChosen (answered);
                          });
}

void ReportPreview::savePdf()  { launchSave (utf8 ("PDF로 저장"), "pdf", true); }
void ReportPreview::saveHtml() { launchSave (utf8 ("HTML로 저장"), "html", false); }

// A cancelled chooser answers with an empty file, which writeInBackground() ignores.
void ReportPreview::onPdfChosen (const juce::FileChooser& answered)  { writeInBackground (true, answered.getResult()); }
void ReportPreview::onHtmlChosen (const juce::FileChooser& answered) { writeInBackground (false, answered.getResult()); }

void ReportPreview::writeInBackground (bool pdf, const juce::File& chosen)
{
    if (chosen.getFullPathName().isEmpty())
        return;
    // Tested before resolve(), so that nobody is asked about overwriting a file for a save that
    // would be turned away anyway.
    if (isWriting())
        return statusLabel.setText (utf8 ("앞의 저장이 아직 끝나지 않았습니다. 끝난 뒤에 다시 하세요: ") + writingFile.getFileName(),
                                    juce::dontSendNotification);

    juce::Component::SafePointer<ReportPreview> safe (this);
    SaveTarget::resolve (chosen, pdf ? "pdf" : "html", askOverwrite, [safe, pdf] (const juce::File& file) {
        if (safe != nullptr)
            safe->startWrite (pdf, file);
    });
}

void ReportPreview::startWrite (bool pdf, const juce::File& file)
{
    // Tested again because the overwrite question may be answered much later, when another save
    // could already have begun.
    if (isWriting())
        return statusLabel.setText (utf8 ("앞의 저장이 아직 끝나지 않았습니다. 끝난 뒤에 다시 하세요: ") + writingFile.getFileName(),
                                    juce::dontSendNotification);

    // Comes before any state changes, so a refusal leaves the save buttons on and writingFile as
    // it was.
    if (const auto refusal = AtomicFile::folderRefusal (file); refusal.isNotEmpty())
        return statusLabel.setText (refusal, juce::dontSendNotification);

    using Outcome = BackgroundWriter::Outcome;
    writingFile = file;
    pdfButton.setEnabled (false);
    htmlButton.setEnabled (false);
    statusLabel.setText (utf8 ("저장 중… ") + file.getFileName(), juce::dontSendNotification);

    if (pdf)
    {
        // Painted here a page at a time (the fonts are the window's);
        // encoded and written on the writer's thread.
        juce::Component::SafePointer<ReportPreview> safe (this);
        writer.prepare (file);
        // The page size in points matches painting at 72 dpi, where the report's scale is 1. While
        // this pointer is set, isWriting() is true although the writer has not started yet.
        pdfPainting = std::make_unique<PdfPaintingJob> (
            (int) pageImages.size(), 595.0f, 842.0f,
            [this] (juce::Graphics& g, int page) { paintReportPage (g, record, charts, page, 72.0f); },
            [safe, file] (PdfPages painted) {
                if (safe == nullptr)
                    return;
                // Shared, so copying the closure copies a pointer and not the pages. The work
                // moves the pages out when it runs and therefore serves for one run.
                auto held = std::make_shared<PdfPages> (std::move (painted));
                // Emptying the member ends the painting phase: from here isWriting() depends on
                // the writer alone.
                auto job = std::shared_ptr<PdfPaintingJob> (std::move (safe->pdfPainting));   // this job, gone when done
                safe->startWriter ([held, file] {
                    Outcome outcome;
                    outcome.ok = writePdfPages (std::move (*held), file, outcome.error);
                    return outcome;
                }, true, file);
                // This callback belongs to the job, so destroying the job here would destroy the
                // running lambda with its captures. The empty message holds a reference until the
                // message loop gets to it, after the callback has returned.
                juce::MessageManager::callAsync ([job] {});
            });
        return;
    }

    // The record without lists and the pictures (shared, not copied): the
    // window may close while they are written.
    startWriter ([data = record, pictures = charts, file] {
        Outcome outcome;
        outcome.ok = writeHtmlReport (data, file, pictures, outcome.error);
        return outcome;
    }, false, file);
}

void ReportPreview::startWriter (BackgroundWriter::Work work, bool pdf, const juce::File& file)
{
    using Outcome = BackgroundWriter::Outcome;
    // Shared by the two ways out, a finished write and a start that was refused, so the buttons
    // come back in either case.
    auto ended = [this] {
        pdfButton.setEnabled (true);
        htmlButton.setEnabled (true);
    };
    const bool started = writer.start (std::move (work), [this, pdf, file, ended] (Outcome outcome) {
        ended();
        statusLabel.setText (outcome.ok ? (pdf ? utf8 ("PDF를 저장했습니다: ") : utf8 ("HTML을 저장했습니다: ")) + file.getFullPathName()
                                        : outcome.error,
                             juce::dontSendNotification);
        // An empty openFile is allowed and opens nothing; calling it untested would throw.
        if (outcome.ok && openFile)
            openFile (file);
    }, file);
    if (! started)
    {
        ended();
        statusLabel.setText (utf8 ("저장을 시작하지 못했습니다. 잠시 뒤에 다시 저장하세요."), juce::dontSendNotification);
    }
}

void ReportPreview::writePdfTo (const juce::File& chosen)
{
    // The lambda runs within this call when no question is needed, otherwise after the answer,
    // when the preview may have been deleted.
    juce::Component::SafePointer<ReportPreview> safe (this);
    SaveTarget::resolve (chosen, "pdf", askOverwrite, [safe] (const juce::File& file) {
        if (safe == nullptr)
            return;
        auto& self = *safe;
        juce::String error;
        // Same painter, page size and resolution as the background path, so both give the same
        // pages.
        const bool ok = writePdf ((int) self.pageImages.size(), 595.0f, 842.0f,
                                  [&self] (juce::Graphics& g, int page) {
                                      paintReportPage (g, self.record, self.charts, page, 72.0f);
                                  },
                                  file, error);
        self.statusLabel.setText (ok ? utf8 ("PDF를 저장했습니다: ") + file.getFullPathName() : error,
                                  juce::dontSendNotification);
        if (ok && self.openFile)
            self.openFile (file);
    });
}

void ReportPreview::writeHtmlTo (const juce::File& chosen)
{
    juce::Component::SafePointer<ReportPreview> safe (this);
    SaveTarget::resolve (chosen, "html", askOverwrite, [safe] (const juce::File& file) {
        if (safe == nullptr)
            return;
        juce::String error;
        // On failure the error text goes to the status line unchanged, and the file is not opened.
        const bool ok = writeHtmlReport (safe->record, file, safe->charts, error);
        safe->statusLabel.setText (ok ? utf8 ("HTML을 저장했습니다: ") + file.getFullPathName() : error,
                                   juce::dontSendNotification);
        if (ok && safe->openFile)
            safe->openFile (file);
    });
}

void ReportPreview::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    // Movements of up to 0.05 are ignored so that slight touches do not turn pages. An event turns
    // one page at most, however large: -0.8 goes forward by one, as -0.1 does.
    if (wheel.deltaY < -0.05f)
        goToPage (currentPage + 1);
    else if (wheel.deltaY > 0.05f)
        goToPage (currentPage - 1);
}

void ReportPreview::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (VYRLookAndFeel::windowColour));

    // Leaves 56 pixels above for the button bar and 36 below for the status line. A 900 × 980
    // window gives 880 × 888; the max calls keep a tiny window from yielding negative sizes.
    const auto area = juce::Rectangle<int> (10, 56, std::max (0, getWidth() - 20), std::max (0, getHeight() - 92));
    if (pageImages.empty())
    {
        g.setColour (juce::Colour (VYRLookAndFeel::mutedText));
        g.setFont (juce::Font (13.0f));
        g.drawText (utf8 ("표시할 페이지가 없습니다."), area, juce::Justification::centred, true);
        return;
    }

    // currentPage is a valid index here: goToPage() alone changes it, and the pictures stay as the
    // constructor made them.
    const auto& image = pageImages[(size_t) currentPage];
    const float aspect = (float) image.getWidth() / (float) std::max (image.getHeight(), 1);
    const float areaW = (float) area.getWidth(), areaH = (float) area.getHeight();
    float w, h;
    // Fits the page inside the area with its proportions kept. For a 1240 × 1755 picture in 880 ×
    // 888, the full height needs about 627 of width, which fits, so height decides; in an area 500
    // wide, width would decide and the height would be about 708.
    if (areaH * aspect > areaW)
    {
        w = areaW;
        h = areaW / aspect;
    }
    else
    {
        w = areaH * aspect;
        h = areaH;
    }
    const float x = (float) (area.getWidth() / 2) + 10.0f - w / 2.0f;
    const juce::Rectangle<float> page (x, 56.0f, w, h);

    g.setColour (juce::Colour (0x73000000));
    // The shadow is drawn first, 3 pixels wider on each side and 6 longer below, so the page
    // covers all but its rim.
    g.fillRoundedRectangle (x - 3.0f, 56.0f, w + 6.0f, h + 6.0f, 4.0f);
    // Images are drawn with the current colour's opacity, so without this the page would come out
    // as translucent as the shadow.
    g.setOpacity (1.0f);
    g.drawImage (image, page, juce::RectanglePlacement::stretchToFit);
    g.setColour (juce::Colour (VYRLookAndFeel::outline));
    g.drawRect (page, 1.0f);
}

void ReportPreview::resized()
{
    const int w = getWidth(), h = getHeight();
    // The fixed widths and gaps need 544 pixels plus the margins, 564 in all. In a narrower window
    // each piece takes what is left, so the HTML button, placed last, shrinks first.
    auto bar = juce::Rectangle<int> (0, 0, w, std::min (h, 40)).reduced (10, 6);
    bar.setHeight (std::max (0, bar.getHeight()));

    previousButton.setBounds (bar.removeFromLeft (80));
    bar.removeFromLeft (6);
    nextButton.setBounds (bar.removeFromLeft (80));
    bar.removeFromLeft (10);
    pageLabel.setBounds (bar.removeFromLeft (90));

    pdfButton.setBounds (bar.removeFromRight (130));
    bar.removeFromRight (8);
    htmlButton.setBounds (bar.removeFromRight (140));

    // At a height of 980 this strip starts at 956, below the page area that ends at 944 and its
    // shadow at 950.
    statusLabel.setBounds (juce::Rectangle<int> (0, h - std::min (h, 24), w, std::min (h, 24)).reduced (12, 2));
}

// Takes both arguments by value and moves them into the preview, so the window does not depend on
// the caller's objects.
void showReportPreview (Session::Data data, ReportCharts charts)
{
    // Without a display no window can be placed (screenshot mode, tests), so
    // the pages are not even drawn.
    if (! DialogLauncher::hasScreen())
        return;

    DialogLauncher::launch (std::make_unique<ReportPreview> (std::move (data), std::move (charts)), utf8 ("리포트 미리보기"));
}
