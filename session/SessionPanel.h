#pragma once

#include "core/SessionData.h"
#include "session/BackgroundWriter.h"
#include "session/MemoEditor.h"
#include "session/MemoInputFilter.h"
#include "session/MessageSteps.h"
#include "session/PdfPaintingJob.h"
#include "session/ReportPages.h"
#include "session/SaveTarget.h"
#include "session/SessionLoader.h"
#include "widgets/PanelActivity.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

/** The page "session" ("저장 · 리포트"): the job data, what a save would hold,
    saving and loading ".vyr" sessions and writing the preview, PDF, HTML and
    CSV. The page keeps no measurement: every action asks the shell for a
    fresh record and adds the job texts typed here. Message thread only; each
    chooser callback is a thin shell over a method taking the chosen file.
    What a chooser's answer writes is encoded and written on a writer's
    thread: the status says "저장 중…" and the buttons that would race it are
    off until it has ended. */
class SessionPanel : public juce::Component,
                     public PanelActivity
{
public:
    /** read: how a session file is read (readSessionFile unless a test
        holds the read). */
    explicit SessionPanel (SessionLoader::Read read = nullptr);

    /** Assembles a fresh session record from the pages; a blank record is
        used while it is not set. */
    std::function<Session::Data()> sessionProvider;

    /** The same record without the measurements' lists (impulse responses
        and curves) and without the baseline: what the summary shows, which
        needs no copy of the measurements. sessionProvider is asked while it
        is not set. */
    std::function<Session::Data()> overviewProvider;

    /** Made when a save's button is pressed, beside the record that
        overviewProvider gave: copies the measurements' impulse responses and
        curves into that record on the writer's thread (so the message thread
        copies none of them), false when the measurements changed in
        between. While it (or overviewProvider) is not set, a save collects
        the whole record with sessionProvider. */
    std::function<std::function<bool (Session::Data&)>()> listsFiller;

    /** Called after a session file was read and the job editors were
        filled; the record is handed over, not copied. */
    std::function<void (Session::Data&&)> onSessionLoaded;

    /** Captioned page pictures for the reports and the report preview. */
    std::function<ReportCharts()> chartProvider;
    /** The same pictures in steps, each adding what it makes, which a write
        in the background runs one to a message; chartProvider is asked
        while it is not set. */
    std::function<std::vector<std::function<void (ReportCharts&)>>()> chartSteps;

    /** A mark of what a load would replace on the pages, which changes with
        every new result and every change of a kept correction, channel set,
        output or guided run. A load that ends with another mark than it
        started with asks before its record replaces what changed meanwhile;
        while it is not set, a load never asks. */
    std::function<juce::int64()> measurementsMark;
    /** Asked, with the file read, whether the loaded session may replace
        what was measured during the load; answers true to replace. */
    SaveTarget::Question askReplaceMeasured = askReplaceMeasuredBox;
    /** The asynchronous box that asks it. */
    static void askReplaceMeasuredBox (const juce::File& loaded, std::function<void (bool)> answer);

    /** Asked before a forced extension replaces another existing file. */
    SaveTarget::Question askOverwrite = SaveTarget::askOverwrite;
    /** Opens a written report; replaceable so tests open nothing. */
    std::function<void (const juce::File&)> openFile = SaveTarget::openWithSystem;

    Session::Data collectSession() const;

    /** What a button's flow writes. */
    enum class Flow { save, pdf, html, csv };
    /** A record collected when a button is pressed, with the job texts, and
        for a save without its lists the filler that copies them in. */
    struct Collected
    {
        Session::Data record;
        std::function<bool (Session::Data&)> fillLists;   // null: the record is whole
    };
    /** What the flow's button collects. The reports and the table show no
        impulse response or curve: their record has none. A save's has none
        either, with listsFiller's filler, where the shell gives one. */
    Collected collectFor (Flow flow) const;
    /** A chooser's answer: the extension forced (and asked about as
        saveSessionTo does), then encoded and written on the writer's thread
        (a PDF's pages are painted here first: their fonts are the ones the
        window paints with). The status says "저장 중…" meanwhile, and the
        outcome as the writers below say it. Refused in a sentence while a
        write runs. An empty file does nothing. */
    void writeInBackground (Flow flow, const juce::File& chosen, Collected collected);
    /** Whether a write runs: from its start (a PDF's first page painted)
        until its outcome is shown. */
    bool isWriting() const noexcept { return writer.isRunning() || picturing != nullptr || pdfPainting != nullptr; }
    void refreshSummary();

    // Button handlers, in button order.
    void showPreview();
    void doPdf();
    void doSave();
    void doLoad();
    void doReport();
    void doCsv();

    // Chooser answers (writeInBackground, loadSessionFrom).
    void onPdfChosen (const juce::FileChooser& chooser, Collected collected);
    void onSaveChosen (const juce::FileChooser& chooser, Collected collected);
    void onLoadChosen (const juce::FileChooser& chooser);
    void onReportChosen (const juce::FileChooser& chooser, Collected collected);
    void onCsvChosen (const juce::FileChooser& chooser, Collected collected);

    // The same writes at once, on the calling thread, with the same
    // question and texts (an empty file does nothing).
    void writePdfTo (const juce::File& chosen, const Session::Data& record);
    void saveSessionTo (const juce::File& chosen, const Session::Data& record);
    /** Starts reading the file off the message thread (the status says it
        is loading, and the cancel button shows); the editors, the shell and
        the status take the result when it arrives. A load that runs is left
        for the new one. */
    void loadSessionFrom (const juce::File& file);
    /** Leaves the load that runs (or waits for its question to be answered):
        nothing of it reaches the pages, and the status says so. */
    void cancelLoad();
    /** Whether a load runs or waits for an answer. */
    bool isLoading() const noexcept { return loader.isRunning() || awaiting != nullptr; }
    void writeReportTo (const juce::File& chosen, const Session::Data& record);
    void writeCsvTo (const juce::File& chosen, const Session::Data& record);

    /** Default names at this moment: ".vyr", ".pdf", ".html" and "VYR.csv". */
    juce::String defaultSessionName() const;
    juce::String defaultReportName (const juce::String& extension) const;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void visibilityChanged() override;
    /** Leaving the page cancels a load. */
    void stopActivity() override;

    juce::Label titleLabel, vehicleLabel, engineerLabel, memoLabel;
    juce::TextEditor titleEditor, vehicleEditor, engineerEditor;
    MemoEditor memoEditor;
    MemoInputFilter memoFilter { memoEditor };   // the memo's length, runs and word wrap
    juce::TextButton previewButton, pdfButton, saveButton, loadButton, reportButton, csvButton;
    juce::TextButton cancelLoadButton;   // shown while a load runs
    juce::Label summaryLabel, statusLabel;

private:
    std::unique_ptr<juce::FileChooser> chooser;
    SessionLoader loader;
    juce::File loadingFile;                               // the file of the load that runs
    int loadNumber = 0;                                   // counts loads started and left: a late answer is known
    std::unique_ptr<SessionLoader::Result> awaiting;      // a read that ended, waiting for its question's answer

    BackgroundWriter writer;
    std::unique_ptr<MessageSteps> picturing;              // a report's pictures being made, before its pages or writer
    std::unique_ptr<PdfPaintingJob> pdfPainting;          // a PDF's pages being painted, before its writer starts
    juce::File writingFile;                               // the file of the write that runs

    using Answer = void (SessionPanel::*) (const juce::FileChooser&, Collected);
    void launchSave (const juce::String& title, const juce::String& pattern, const juce::String& startName,
                     Collected collected, Answer answer);
    /** Starts the write of the resolved file. */
    void startWrite (Flow flow, const juce::File& file, std::shared_ptr<Collected> collected);
    /** A report's write once its pictures are made. */
    void writeReport (Flow flow, const juce::File& file, std::shared_ptr<Collected> collected, ReportCharts charts);
    /** Hands work to the writer's thread; done shows its outcome. */
    void startWriter (BackgroundWriter::Work work, Flow flow, const juce::File& file, int pages);
    void showWriting (bool writing);
    /** The sentence that refuses a second write while one runs. */
    juce::String busyText() const;
    ReportCharts pictures() const;
    void showStatus (const juce::String& text);
    /** A read ended: applied, or held while the question is asked. */
    void readEnded (juce::int64 markAtStart, SessionLoader::Result result);
    void applyLoaded (const juce::File& file, SessionLoader::Result result);
    /** Leaves a running or waiting load without a word. */
    void leaveLoad();
    void showLoading (bool loading);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SessionPanel)
};
