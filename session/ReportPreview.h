#pragma once

#include "core/SessionData.h"
#include "session/BackgroundWriter.h"
#include "session/PdfPaintingJob.h"
#include "session/ReportPages.h"
#include "session/SaveTarget.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

/** The report as it will be printed, one page at a time, with saving as PDF
    or HTML. Holds its own copy of the record and pictures; the page pictures
    are rendered once, when it is built. A chosen file is written on a
    writer's thread (a PDF's pages painted here first): the status says
    "저장 중…" and the save buttons are off until it has ended. */
class ReportPreview : public juce::Component
{
public:
    ReportPreview (Session::Data data, ReportCharts charts);

    void goToPage (int index);
    void savePdf();
    void saveHtml();
    void onPdfChosen (const juce::FileChooser& chooser);
    void onHtmlChosen (const juce::FileChooser& chooser);

    /** The chooser's answer: the extension forced (and asked about), then
        written on the writer's thread; refused in a sentence while a save
        runs. An empty file does nothing. */
    void writeInBackground (bool pdf, const juce::File& chosen);
    bool isWriting() const noexcept { return writer.isRunning() || pdfPainting != nullptr; }

    /** The same writes at once, on the calling thread. */
    void writePdfTo (const juce::File& chosen);
    void writeHtmlTo (const juce::File& chosen);

    void mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    int getCurrentPage() const noexcept { return currentPage; }
    int getPageCount() const noexcept { return (int) pageImages.size(); }

    /** Asked before a forced extension replaces another existing file. */
    SaveTarget::Question askOverwrite = SaveTarget::askOverwrite;
    /** Opens a written report; replaceable so tests open nothing. */
    std::function<void (const juce::File&)> openFile = SaveTarget::openWithSystem;

    juce::TextButton previousButton, nextButton, pdfButton, htmlButton;
    juce::Label pageLabel, statusLabel;

private:
    Session::Data record;
    ReportCharts charts;
    std::vector<juce::Image> pageImages;
    int currentPage = 0;
    std::unique_ptr<juce::FileChooser> chooser;
    BackgroundWriter writer;
    std::unique_ptr<PdfPaintingJob> pdfPainting;   // a PDF's pages being painted, before its writer starts
    juce::File writingFile;

    void startWrite (bool pdf, const juce::File& file);
    void startWriter (BackgroundWriter::Work work, bool pdf, const juce::File& file);
    void launchSave (const juce::String& title, const juce::String& extension, bool pdf);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReportPreview)
};

/** Opens the preview in its own modal dialog window "리포트 미리보기" and
    returns at once; the window owns and deletes the preview. */
void showReportPreview (Session::Data data, ReportCharts charts);

/** The report's default file name without extension: the title (or
    "VYR report"), a blank and today's date, as a legal file name. */
juce::String defaultReportFileName (const Session::Data& data);
