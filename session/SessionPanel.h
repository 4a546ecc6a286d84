#pragma once

#include "core/SessionData.h"
#include "session/MemoEditor.h"
#include "session/MemoInputFilter.h"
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
    chooser callback is a thin shell over a method taking the chosen file. */
class SessionPanel : public juce::Component,
                     public PanelActivity
{
public:
    SessionPanel();

    /** Assembles a fresh session record from the pages; a blank record is
        used while it is not set. */
    std::function<Session::Data()> sessionProvider;

    /** The same record without the measurements' lists (impulse responses
        and curves) and without the baseline: what the summary shows, which
        needs no copy of the measurements. sessionProvider is asked while it
        is not set. */
    std::function<Session::Data()> overviewProvider;

    /** Called after a session file was read and the job editors were
        filled; the record is handed over, not copied. */
    std::function<void (Session::Data&&)> onSessionLoaded;

    /** Captioned page pictures for the reports and the report preview. */
    std::function<ReportCharts()> chartProvider;

    /** Asked before a forced extension replaces another existing file. */
    SaveTarget::Question askOverwrite = SaveTarget::askOverwrite;
    /** Opens a written report; replaceable so tests open nothing. */
    std::function<void (const juce::File&)> openFile = SaveTarget::openWithSystem;

    Session::Data collectSession() const;
    void refreshSummary();

    // Button handlers, in button order.
    void showPreview();
    void doPdf();
    void doSave();
    void doLoad();
    void doReport();
    void doCsv();

    // Chooser answers.
    void onPdfChosen (const juce::FileChooser& chooser, const Session::Data& record);
    void onSaveChosen (const juce::FileChooser& chooser, const Session::Data& record);
    void onLoadChosen (const juce::FileChooser& chooser);
    void onReportChosen (const juce::FileChooser& chooser, const Session::Data& record);
    void onCsvChosen (const juce::FileChooser& chooser, const Session::Data& record);

    // What the answers do with the chosen file (an empty file does nothing).
    void writePdfTo (const juce::File& chosen, const Session::Data& record);
    void saveSessionTo (const juce::File& chosen, const Session::Data& record);
    /** Starts reading the file off the message thread (the status says it
        is loading); the editors, the shell and the status take the result
        when it arrives. Refused, with a status text, while a load runs. */
    void loadSessionFrom (const juce::File& file);
    /** Whether a load runs. */
    bool isLoading() const noexcept { return loader.isRunning(); }
    void writeReportTo (const juce::File& chosen, const Session::Data& record);
    void writeCsvTo (const juce::File& chosen, const Session::Data& record);

    /** Default names at this moment: ".vyr", ".pdf", ".html" and "VYR.csv". */
    juce::String defaultSessionName() const;
    juce::String defaultReportName (const juce::String& extension) const;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void visibilityChanged() override;
    void stopActivity() override {}

    juce::Label titleLabel, vehicleLabel, engineerLabel, memoLabel;
    juce::TextEditor titleEditor, vehicleEditor, engineerEditor;
    MemoEditor memoEditor;
    MemoInputFilter memoFilter { memoEditor };   // the memo's length, runs and word wrap
    juce::TextButton previewButton, pdfButton, saveButton, loadButton, reportButton, csvButton;
    juce::Label summaryLabel, statusLabel;

private:
    std::unique_ptr<juce::FileChooser> chooser;
    SessionLoader loader;

    using Answer = void (SessionPanel::*) (const juce::FileChooser&, const Session::Data&);
    void launchSave (const juce::String& title, const juce::String& pattern, const juce::String& startName,
                     Session::Data record, Answer answer);
    ReportCharts pictures() const;
    void showStatus (const juce::String& text);
    void applyLoaded (const juce::File& file, SessionLoader::Result result);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SessionPanel)
};
