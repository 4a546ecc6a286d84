/*
 * Lets the user turn the current measurements and the typed job texts into a session file, a PDF,
 * an HTML report or a CSV, and load a session back. A save button collects a record, asks for a
 * file, settles the target and then hands a job to the one background writer; reports first have
 * their pictures made and, for PDF, their pages painted. While a write runs, another save or load
 * chosen by button is turned down. Loading reads through the loader, asks before replacing results
 * measured in the meantime, then cleans the record, fills the editors and passes the record on.
 * The outcome of each path ends up in the single status label.
 */
#include "session/SessionPanel.h"

#include "core/AtomicFile.h"
#include "core/Utf8.h"
#include "session/HtmlReport.h"
#include "session/MeasurementCsv.h"
#include "session/PdfWriter.h"
#include "session/ReportPreview.h"
#include "session/SessionCleaning.h"
#include "session/SessionFile.h"
#include "session/SessionLimits.h"
#include "widgets/VYRLookAndFeel.h"

namespace
{
bool hasResult (const Session::Data& d)
{
    // One kind of result is enough. The CSV button uses a narrower test of its own, because
    // acoustics alone do not count there.
    return ! d.channels.empty() || d.distortion.valid || d.acoustics.valid;
}

void styleEditor (juce::TextEditor& editor)
{
    editor.setColour (juce::TextEditor::backgroundColourId, juce::Colour (VYRLookAndFeel::controlFace));
    editor.setColour (juce::TextEditor::textColourId, juce::Colour (VYRLookAndFeel::mainText));
    editor.setColour (juce::TextEditor::outlineColourId, juce::Colour (VYRLookAndFeel::outline));
    editor.setFont (juce::Font (13.0f));
}

void styleQuietButton (juce::TextButton& button)
{
    button.setColour (juce::TextButton::buttonColourId, juce::Colour (VYRLookAndFeel::controlFace));
    button.setColour (juce::TextButton::textColourOffId, juce::Colour (VYRLookAndFeel::mainText));
}

/** A run too long for the editor was broken with a line break. */
juce::String runsBrokenText()
{
    // The limit is read from the filter's own constant, so the message follows when the constant
    // changes.
    return utf8 ("메모에서 띄어쓰기 없이 아주 길게 이어진 글은 줄을 나눴습니다 (한 줄에 ")
           + SessionLimits::characters (MemoInputFilter::maxRun) + utf8 ("까지).");
}

/** Said when a write ended well. */
juce::String writtenText (SessionPanel::Flow flow, const juce::File& file, int pages)
{
    // Only the PDF message uses the page count; the other flows pass 0. The empty string after the
    // switch is for a value outside the four flows.
    switch (flow)
    {
        case SessionPanel::Flow::save: return utf8 ("저장했습니다: ") + file.getFullPathName();
        case SessionPanel::Flow::pdf:
            return utf8 ("PDF를 저장했습니다 (") + juce::String (pages) + utf8 ("페이지): ") + file.getFullPathName();
        case SessionPanel::Flow::html:
            return utf8 ("리포트를 만들었습니다: ") + file.getFullPathName()
                   + utf8 ("   (브라우저에서 열고 인쇄 → PDF로 저장하면 됩니다)");
        case SessionPanel::Flow::csv: return utf8 ("CSV를 저장했습니다: ") + file.getFullPathName();
    }
    return {};
}

const char* extensionOf (SessionPanel::Flow flow)
{
    // Given without the dot, as SaveTarget::resolve takes it in the direct write methods too.
    switch (flow)
    {
        case SessionPanel::Flow::save: return "vyr";
        case SessionPanel::Flow::pdf: return "pdf";
        case SessionPanel::Flow::html: return "html";
        case SessionPanel::Flow::csv: return "csv";
    }
    return "";
}

constexpr int saveFlags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                          | juce::FileBrowserComponent::warnAboutOverwriting;
} // namespace

SessionPanel::SessionPanel (SessionLoader::Read read) : loader (std::move (read))
{
    const std::pair<juce::Label*, const char*> labels[] = {
        { &titleLabel, "작업 제목" }, { &vehicleLabel, "차량" }, { &engineerLabel, "측정자" },
        { &memoLabel, "메모  (리포트에 그대로 실립니다)" },
    };
    for (auto& [label, text] : labels)
    {
        label->setText (utf8 (text), juce::dontSendNotification);
        label->setColour (juce::Label::textColourId, juce::Colour (VYRLookAndFeel::secondaryText));
        label->setFont (juce::Font (11.5f, juce::Font::bold));
        addAndMakeVisible (label);
    }

    // The element type is spelt out so that each pointer converts to TextEditor*; a plain braced
    // list in a loop needs pointers of one identical type.
    for (auto* editor : std::initializer_list<juce::TextEditor*> { &titleEditor, &vehicleEditor, &engineerEditor, &memoEditor })
    {
        styleEditor (*editor);
        addAndMakeVisible (editor);
    }
    // The limits refuse a session file whose job texts are longer than this, so typing stops at
    // the same length. The memo has its own, larger limit and goes through memoFilter instead.
    for (auto* editor : { &titleEditor, &vehicleEditor, &engineerEditor })
        editor->setInputRestrictions (SessionLimits::maxTextCharacters);
    memoEditor.setReturnKeyStartsNewLine (true);
    // Covers runs broken while the user edits. Text set by a load is reported by applyLoaded from
    // what the filter returns.
    memoFilter.onRunsBroken = [this] { showStatus (runsBrokenText()); };
    titleEditor.setTextToShowWhenEmpty (utf8 ("예: 김OO님 튜닝 (작업 후)"), juce::Colour (VYRLookAndFeel::mutedText));
    vehicleEditor.setTextToShowWhenEmpty (utf8 ("예: 그랜저 IG / 2021"), juce::Colour (VYRLookAndFeel::mutedText));

    const std::pair<juce::TextButton*, const char*> buttons[] = {
        { &previewButton, "리포트 미리보기" }, { &pdfButton, "PDF로 저장..." }, { &saveButton, "세션 저장..." },
        { &loadButton, "세션 불러오기..." }, { &reportButton, "HTML 리포트 만들기..." }, { &csvButton, "CSV 내보내기..." },
    };
    for (auto& [button, text] : buttons)
    {
        button->setButtonText (utf8 (text));
        styleQuietButton (*button);
        addAndMakeVisible (button);
    }
    // Must follow the loop, which gives the quiet style to every button in the list, this one
    // included.
    stylePrimaryButton (previewButton);
    previewButton.onClick = [this] { showPreview(); };
    pdfButton.onClick = [this] { doPdf(); };
    saveButton.onClick = [this] { doSave(); };
    loadButton.onClick = [this] { doLoad(); };
    reportButton.onClick = [this] { doReport(); };
    csvButton.onClick = [this] { doCsv(); };

    cancelLoadButton.setButtonText (utf8 ("불러오기 취소"));
    styleQuietButton (cancelLoadButton);
    cancelLoadButton.onClick = [this] { cancelLoad(); };
    // Added hidden: showLoading makes it visible, and resized gives it room only then.
    addChildComponent (cancelLoadButton);

    summaryLabel.setColour (juce::Label::textColourId, juce::Colour (VYRLookAndFeel::secondaryText));
    summaryLabel.setFont (juce::Font (12.5f));
    summaryLabel.setJustificationType (juce::Justification::topLeft);
    statusLabel.setColour (juce::Label::textColourId, juce::Colour (VYRLookAndFeel::mutedText));
    statusLabel.setFont (juce::Font (11.5f));
    statusLabel.setJustificationType (juce::Justification::topLeft);
    statusLabel.setText (utf8 ("측정한 내용은 앱을 닫으면 사라집니다. 여기서 저장해 두면 다음에 그대로 불러오거나, "
                               "고객에게 줄 리포트로 만들 수 있습니다."),
                         juce::dontSendNotification);
    addAndMakeVisible (summaryLabel);
    addAndMakeVisible (statusLabel);
}

//==============================================================================
Session::Data SessionPanel::collectSession() const
{
    // Without a provider the record is empty, which hasResult then turns down. The texts in the
    // editors replace whatever the provider put in those fields.
    auto data = sessionProvider ? sessionProvider() : Session::Data();
    data.title = titleEditor.getText().trim();
    data.vehicle = vehicleEditor.getText().trim();
    data.engineer = engineerEditor.getText().trim();
    // The memo is taken as typed, while the three job texts lose their outer blanks.
    data.notes = memoEditor.getText();
    data.app = "2.0.4";
    return data;
}

SessionPanel::Collected SessionPanel::collectFor (Flow flow) const
{
    // Decides whether the cheaper overview will do. Reports and CSV need only an overview
    // provider; a session save also needs the function that fills in the rest later. With an
    // overview provider but no listsFiller, a PDF uses the overview and a save falls back to the
    // full record.
    const bool withoutLists = overviewProvider != nullptr && (flow != Flow::save || listsFiller != nullptr);
    if (! withoutLists)
        return { collectSession(), nullptr };

    Collected collected;
    collected.record = overviewProvider();
    auto& data = collected.record;
    data.title = titleEditor.getText().trim();
    data.vehicle = vehicleEditor.getText().trim();
    data.engineer = engineerEditor.getText().trim();
    data.notes = memoEditor.getText();
    data.app = "2.0.4";
    // Taken at the moment of the button press but called only by the save job on the writer's
    // thread. Its false result there means that the measurements have changed since this point.
    // The other flows leave it null.
    if (flow == Flow::save)
        collected.fillLists = listsFiller();
    return collected;
}

void SessionPanel::refreshSummary()
{
    // Prefers the overview, then the full record, then an empty one, so the summary can be drawn
    // with no provider set.
    const auto data = overviewProvider ? overviewProvider() : sessionProvider ? sessionProvider() : Session::Data();
    const int n = (int) data.channels.size();

    juce::String text = utf8 ("저장 대상") + "\n";
    text << utf8 ("· 측정된 채널: ") << n << utf8 ("개");
    if (n > 0)
    {
        juce::StringArray names;
        // At most six names are listed and the rest are counted: with 8 channels, six names are
        // followed by a remainder of 2; with exactly 6 there is no remainder.
        for (int i = 0; i < std::min (n, 6); ++i)
            names.add (data.channels[(size_t) i].name);
        text << "  (" << names.joinIntoString (", ");
        if (n >= 7)
            text << utf8 (" 외 ") << (n - 6);
        text << ")";
    }
    text << "\n";
    text << utf8 ("· 왜율 측정: ") << (data.distortion.valid ? utf8 ("있음") : utf8 ("없음")) << "\n";
    text << utf8 ("· 실내 음향: ") << (data.acoustics.valid ? utf8 ("있음") : utf8 ("없음")) << "\n";
    text << utf8 ("· 측정 기준: 출력 ") << juce::String (data.outputRefDBFS, 1) << utf8 (" dBFS · 마이크 보정 ")
         << (data.micCalibrated ? juce::String (data.micCalOffset, 1) + " dB" : utf8 ("없음"));

    summaryLabel.setText (text, juce::dontSendNotification);
}

void SessionPanel::visibilityChanged()
{
    // Measurements may have changed while the page was hidden, so the summary is rebuilt on each
    // showing. Apart from this, only a finished load refreshes it.
    if (isVisible())
        refreshSummary();
}

ReportCharts SessionPanel::pictures() const
{
    return chartProvider ? chartProvider() : ReportCharts();
}

void SessionPanel::showStatus (const juce::String& text)
{
    // There is one label for all messages, so each text replaces the one before it. Anything that
    // has to be read together must be joined into one call, as applyLoaded does.
    statusLabel.setText (text, juce::dontSendNotification);
}

juce::String SessionPanel::defaultSessionName() const
{
    // The time to the minute keeps saves of the same title apart. A blank title gets a fixed name
    // instead.
    const auto title = titleEditor.getText().trim();
    const auto name = (title.isNotEmpty() ? title : juce::String ("VYR measurement")) + " "
                      + juce::Time::getCurrentTime().formatted ("%Y%m%d-%H%M");
    // The extension is added after the name is made legal, since createLegalFileName drops
    // characters such as / and : and shortens a very long name.
    return juce::File::createLegalFileName (name) + ".vyr";
}

juce::String SessionPanel::defaultReportName (const juce::String& extension) const
{
    // The name is worked out from a record that holds nothing but the title, so no measurements
    // have to be collected for it.
    Session::Data titled;
    titled.title = titleEditor.getText().trim();
    return defaultReportFileName (titled) + "." + extension;
}

//==============================================================================
void SessionPanel::launchSave (const juce::String& title, const juce::String& pattern, const juce::String& startName,
                               Collected collected, Answer answer)
{
    // The chooser is a member because launchAsync returns at once and the dialog needs its object
    // until it is answered. The record was collected before this point, so edits made to the texts
    // while the dialog is open do not reach the file.
    chooser = std::make_unique<juce::FileChooser> (title, SaveTarget::startFolder().getChildFile (startName), pattern);
    juce::Component::SafePointer<SessionPanel> safe (this);
    // Held once, not copied with the callback.
    auto held = std::make_shared<Collected> (std::move (collected));
    chooser->launchAsync (saveFlags, [safe, answer, held] (const juce::FileChooser& answered) {
        // The page may be gone by the time the dialog is answered. The record is moved out of the
        // shared holder, so the answer can use it only once.
        if (safe != nullptr)
            (safe.getComponent()->*answer) (answered, std::move (*held));
    });
}

juce::String SessionPanel::busyText() const
{
    return utf8 ("앞의 저장이 아직 끝나지 않았습니다. 끝난 뒤에 다시 하세요: ") + writingFile.getFileName();
}

void SessionPanel::showPreview()
{
    // Collected as for a PDF, since the preview shows the same report. It writes nothing itself,
    // so it does not ask whether a write is running.
    auto collected = collectFor (Flow::pdf);
    if (! hasResult (collected.record))
        return showStatus (utf8 ("미리 볼 측정 결과가 없습니다. 먼저 측정을 하세요."));

    showReportPreview (std::move (collected.record), pictures());
    showStatus (utf8 ("미리보기 창에서 PDF 또는 HTML로 바로 저장할 수 있습니다."));
}

void SessionPanel::doPdf()
{
    // The first of three such checks on the way to a file. It is repeated after the file dialog
    // and after the overwrite question, because another write can start while either is open.
    if (isWriting())
        return showStatus (busyText());
    auto collected = collectFor (Flow::pdf);
    if (! hasResult (collected.record))
        return showStatus (utf8 ("PDF로 만들 측정 결과가 없습니다."));
    launchSave (utf8 ("PDF로 저장"), "*.pdf", defaultReportName ("pdf"), std::move (collected), &SessionPanel::onPdfChosen);
}

void SessionPanel::doSave()
{
    if (isWriting())
        return showStatus (busyText());
    // The record may hold only the overview here; hasResult needs no more than the channel count
    // and the two valid flags.
    auto collected = collectFor (Flow::save);
    if (! hasResult (collected.record))
        return showStatus (utf8 ("저장할 측정 결과가 없습니다. 먼저 측정을 하세요."));
    launchSave (utf8 ("측정 세션 저장"), "*.vyr", defaultSessionName(), std::move (collected), &SessionPanel::onSaveChosen);
}

void SessionPanel::doLoad()
{
    // A load would replace the measurements a save copies.
    if (isWriting())
        return showStatus (busyText());

    // A load that runs goes on until another file is chosen.
    chooser = std::make_unique<juce::FileChooser> (utf8 ("측정 세션 불러오기"), SaveTarget::startFolder(), "*.vyr");
    juce::Component::SafePointer<SessionPanel> safe (this);
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                          [safe] (const juce::FileChooser& answered) {
                              // A cancelled dialog comes through here too, with an empty file that
                              // loadSessionFrom ignores.
                              if (safe != nullptr)
                                  safe->onLoadChosen (answered);
                          });
}

void SessionPanel::doReport()
{
    if (isWriting())
        return showStatus (busyText());
    auto collected = collectFor (Flow::html);
    if (! hasResult (collected.record))
        return showStatus (utf8 ("리포트로 만들 측정 결과가 없습니다."));
    launchSave (utf8 ("HTML 리포트 저장"), "*.html", defaultReportName ("html"), std::move (collected),
                &SessionPanel::onReportChosen);
}

void SessionPanel::doCsv()
{
    if (isWriting())
        return showStatus (busyText());
    auto collected = collectFor (Flow::csv);
    // Channels or a distortion result are needed for a table. A record with acoustics only passes
    // hasResult but is turned down here.
    if (collected.record.channels.empty() && ! collected.record.distortion.valid)
        return showStatus (utf8 ("내보낼 표가 없습니다."));
    launchSave (utf8 ("CSV 내보내기"), "*.csv", "VYR.csv", std::move (collected), &SessionPanel::onCsvChosen);
}

// launchSave reaches these through its member pointer, so their signatures must match Answer. Each
// one only adds its flow to the chosen file and the record.
void SessionPanel::onPdfChosen (const juce::FileChooser& c, Collected r)    { writeInBackground (Flow::pdf, c.getResult(), std::move (r)); }
void SessionPanel::onSaveChosen (const juce::FileChooser& c, Collected r)   { writeInBackground (Flow::save, c.getResult(), std::move (r)); }
void SessionPanel::onLoadChosen (const juce::FileChooser& c)                { loadSessionFrom (c.getResult()); }
void SessionPanel::onReportChosen (const juce::FileChooser& c, Collected r) { writeInBackground (Flow::html, c.getResult(), std::move (r)); }
void SessionPanel::onCsvChosen (const juce::FileChooser& c, Collected r)    { writeInBackground (Flow::csv, c.getResult(), std::move (r)); }

//==============================================================================
void SessionPanel::writeInBackground (Flow flow, const juce::File& chosen, Collected collected)
{
    // An empty path means that the dialog was cancelled: nothing is written and the status text
    // stays as it was.
    if (chosen.getFullPathName().isEmpty())
        return;
    if (isWriting())
        return showStatus (busyText());

    juce::Component::SafePointer<SessionPanel> safe (this);
    auto held = std::make_shared<Collected> (std::move (collected));
    // The answer may come later, after the user has been asked about overwriting, so the callback
    // holds the record by shared pointer and checks that the page still exists.
    SaveTarget::resolve (chosen, extensionOf (flow), askOverwrite, [safe, flow, held] (const juce::File& file) {
        if (safe != nullptr)
            safe->startWrite (flow, file, held);
    });
}

void SessionPanel::startWrite (Flow flow, const juce::File& file, std::shared_ptr<Collected> collected)
{
    // Another write may have started while the overwrite question was open.
    if (isWriting())
        return showStatus (busyText());
    // A folder that takes no file is said before seconds of encoding.
    if (const auto refusal = AtomicFile::folderRefusal (file); refusal.isNotEmpty())
        return showStatus (refusal);

    using Outcome = BackgroundWriter::Outcome;
    // The session and CSV jobs capture the record and the file but not the page, because they run
    // on the writer's thread; the page hears of the outcome through startWriter's callback.
    BackgroundWriter::Work work;
    switch (flow)
    {
        case Flow::save:
            work = [collected, file] {
                Outcome outcome;
                auto& record = collected->record;
                // Completes an overview record just before writing. If the measurements changed
                // after the button was pressed, the old overview and the new lists would not
                // belong together, so nothing is written and the user is told to save again. A
                // full record has no fillLists and goes straight to the writer.
                if (collected->fillLists != nullptr && ! collected->fillLists (record))
                    outcome.error = utf8 ("저장 단추를 누른 뒤에 측정 결과가 바뀌어 저장하지 않았습니다. 다시 저장하세요.");
                else
                    outcome.ok = writeSessionFile (record, file, outcome.error);
                return outcome;
            };
            break;
        case Flow::csv:
            work = [collected, file] {
                Outcome outcome;
                outcome.ok = writeMeasurementCsv (collected->record, file, outcome.error);
                return outcome;
            };
            break;
        case Flow::html:
        case Flow::pdf:
        {
            // The pictures take several messages before the writer gets any work. The file name,
            // the disabled buttons and the status are therefore set now, so the page already shows
            // the write as running; startWriter sets them again later.
            writingFile = file;
            writer.prepare (file);
            showWriting (true);
            showStatus (utf8 ("저장 중… ") + file.getFileName());
            // Without separate steps all pictures are made in this one call.
            if (chartSteps == nullptr)
                return writeReport (flow, file, std::move (collected), pictures());

            // The pictures are made a page to a message.
            auto charts = std::make_shared<ReportCharts>();
            // The steps share one ReportCharts, each adding to it, and the finished set is moved
            // out once the last step has run.
            std::vector<std::function<void()>> steps;
            for (auto& step : chartSteps())
                steps.push_back ([charts, step] { step (*charts); });
            picturing = std::make_unique<MessageSteps> (std::move (steps), [this, flow, file, collected, charts] {
                // Taken out of the member first, so that picturing is already empty when the
                // report is written.
                auto job = std::shared_ptr<MessageSteps> (std::move (picturing));   // this one, gone when done
                writeReport (flow, file, collected, std::move (*charts));
                // This callback belongs to the job that is calling it, so the job must not be
                // destroyed in here. The empty message holds the last reference and lets it go
                // after the call has returned.
                juce::MessageManager::callAsync ([job] {});
            });
            // The reports start the writer from writeReport; only the session and CSV flows go on
            // to the call below.
            return;
        }
    }

    // Gives up this function's share of the record, as the work now holds its own.
    collected.reset();
    startWriter (std::move (work), flow, file, 0);
}

void SessionPanel::writeReport (Flow flow, const juce::File& file, std::shared_ptr<Collected> collected, ReportCharts pictured)
{
    using Outcome = BackgroundWriter::Outcome;
    // Shared, so that the closures below copy a pointer and not the pictures.
    auto charts = std::make_shared<ReportCharts> (std::move (pictured));
    // The HTML report is built and written wholly on the writer's thread; it has no page count,
    // hence the 0.
    if (flow == Flow::html)
        return startWriter ([collected, file, charts] {
            Outcome outcome;
            outcome.ok = writeHtmlReport (collected->record, file, *charts, outcome.error);
            return outcome;
        }, flow, file, 0);

    // Painted here a page at a time (the fonts are the window's); the
    // pictures are encoded and the file assembled and written on the
    // writer's thread.
    const int pages = reportPageCount (collected->record, *charts);
    // The count must come from the same record and pictures that the painter uses, or the pages
    // painted would not match the report. The job is a member because painting goes on after this
    // method returns.
    pdfPainting = std::make_unique<PdfPaintingJob> (
        pages, 595.0f, 842.0f,
        [collected, charts] (juce::Graphics& g, int page) { paintReportPage (g, collected->record, *charts, page, 72.0f); },
        [this, file, pages] (PdfPages painted) {
            // Held by pointer so that copying the work does not copy the painted pages. The work
            // moves them out, so it can run only once.
            auto held = std::make_shared<PdfPages> (std::move (painted));
            // Kept alive past its own callback in the same way as the picture steps: the message
            // posted at the end drops the last reference.
            auto job = std::shared_ptr<PdfPaintingJob> (std::move (pdfPainting));   // this one, gone when done
            startWriter ([held, file] {
                Outcome outcome;
                outcome.ok = writePdfPages (std::move (*held), file, outcome.error);
                return outcome;
            }, Flow::pdf, file, pages);
            juce::MessageManager::callAsync ([job] {});
        });
}

void SessionPanel::startWriter (BackgroundWriter::Work work, Flow flow, const juce::File& file, int pages)
{
    using Outcome = BackgroundWriter::Outcome;
    // The buttons come back before the outcome is looked at, so a failed write can be tried again
    // at once.
    const bool started = writer.start (std::move (work), [this, flow, file, pages] (Outcome outcome) {
        showWriting (false);
        if (! outcome.ok)
            return showStatus (outcome.error);
        showStatus (writtenText (flow, file, pages));
        // Only the two reports are opened after writing, and only when an opener is set.
        if (flow != Flow::save && flow != Flow::csv && openFile)
            openFile (file);
    }, file);
    if (! started)
    {
        // For a report the buttons were disabled before the pictures were made, so a refused start
        // has to enable them again.
        showWriting (false);
        return showStatus (utf8 ("저장을 시작하지 못했습니다. 잠시 뒤에 다시 저장하세요."));
    }

    // busyText names this file when another save is asked for during the write.
    writingFile = file;
    showWriting (true);
    showStatus (utf8 ("저장 중… ") + file.getFileName());
}

void SessionPanel::showWriting (bool writing)
{
    // Loading is held back along with the saves. The preview button stays usable, since it writes
    // no file of its own.
    for (auto* button : { &pdfButton, &saveButton, &loadButton, &reportButton, &csvButton })
        button->setEnabled (! writing);
}

//==============================================================================
void SessionPanel::saveSessionTo (const juce::File& chosen, const Session::Data& record)
{
    // Writes directly in the callback, without the background writer, so the call takes as long as
    // the write. The record is captured by value because the callback may run after the caller's
    // reference has ended.
    juce::Component::SafePointer<SessionPanel> safe (this);
    SaveTarget::resolve (chosen, "vyr", askOverwrite, [safe, record] (const juce::File& file) {
        if (safe == nullptr)
            return;
        juce::String error;
        safe->showStatus (writeSessionFile (record, file, error) ? utf8 ("저장했습니다: ") + file.getFullPathName() : error);
    });
}

void SessionPanel::loadSessionFrom (const juce::File& file)
{
    // Returning before leaveLoad means that a cancelled dialog does not disturb a load that is
    // still running.
    if (file.getFullPathName().isEmpty())
        return;
    // Choosing a file ends the load before it, whether that one is still reading or is waiting for
    // the user's answer.
    leaveLoad();

    // The loader is this page's: its answer never comes after the page is
    // gone, nor after the load was left.
    const auto mark = measurementsMark ? measurementsMark() : juce::int64 (0);
    // The mark taken at the start travels with the callback, to be compared when the read ends. If
    // the start fails, leaveLoad has already put the page back to not loading.
    if (! loader.start (file, [this, mark] (SessionLoader::Result result) { readEnded (mark, std::move (result)); }))
        return showStatus (utf8 ("세션을 불러오지 못했습니다. 잠시 뒤에 다시 불러오세요."));
    // readEnded takes the file from here, so this relies on the loader answering after start has
    // returned.
    loadingFile = file;
    showLoading (true);
    showStatus (utf8 ("세션을 불러오는 중입니다: ") + file.getFileName());
}

void SessionPanel::cancelLoad()
{
    // With no load running nothing is said, so stopActivity can be called at any time without
    // replacing the status text.
    if (! isLoading())
        return;
    leaveLoad();
    showStatus (utf8 ("세션 불러오기를 취소했습니다: ") + loadingFile.getFileName());
}

void SessionPanel::stopActivity()
{
    // Only a load is stopped; a write that is running carries on.
    cancelLoad();
}

void SessionPanel::leaveLoad()
{
    // Ends a load at whichever stage it has reached: the read is cancelled, a record waiting for
    // an answer is dropped, and the new number makes an open question stale. A question asked
    // under number 3 finds 4 when it is answered and does nothing.
    loader.cancel();
    awaiting.reset();
    ++loadNumber;
    showLoading (false);
}

void SessionPanel::showLoading (bool loading)
{
    // The button's visibility is the loading state shown on the page. When it does not change, the
    // new layout is spared.
    if (cancelLoadButton.isVisible() == loading)
        return;
    cancelLoadButton.setVisible (loading);
    // The button takes space from the status label, so showing or hiding it needs a new layout.
    resized();
}

void SessionPanel::askReplaceMeasuredBox (const juce::File& loaded, std::function<void (bool)> answer)
{
    // The box returns at once and answers later. Only the confirming button gives a result other
    // than 0, so dismissing the box keeps the present measurements.
    juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::QuestionIcon, utf8 ("측정 결과 바꾸기"),
                                        utf8 ("세션을 불러오는 동안 새로 측정하거나 바꾼 결과가 있습니다.\n") + loaded.getFileName()
                                            + utf8 ("의 내용으로 바꾸면 그 결과는 사라집니다. 바꿀까요?"),
                                        utf8 ("바꾸기"), utf8 ("그대로 두기"), nullptr,
                                        juce::ModalCallbackFunction::create ([answer] (int result) { answer (result != 0); }));
}

void SessionPanel::readEnded (juce::int64 markAtStart, SessionLoader::Result result)
{
    const auto file = loadingFile;
    // Only a difference counts, not its size: 5 at the start and 6 now means that something was
    // measured. Without a measurementsMark function the user is never asked.
    const bool measuredMeanwhile = measurementsMark && measurementsMark() != markAtStart;
    // A failed read also goes straight on, since it replaces nothing and applyLoaded only shows
    // its error.
    if (! result.ok || ! measuredMeanwhile)
    {
        showLoading (false);
        return applyLoaded (file, std::move (result));
    }

    // Something was measured while the file was read: the record waits
    // for the user's answer (a new load or leaving the page drops it).
    awaiting = std::make_unique<SessionLoader::Result> (std::move (result));
    const int number = loadNumber;
    juce::Component::SafePointer<SessionPanel> safe (this);
    askReplaceMeasured (file, [safe, number, file] (bool replace) {
        // The answer counts only if the page exists, no other load or cancel has come in between,
        // and the record is still waiting. Moving the record out below makes a second answer do
        // nothing.
        if (safe == nullptr || safe->loadNumber != number || safe->awaiting == nullptr)
            return;
        auto held = std::move (safe->awaiting);
        safe->showLoading (false);
        if (replace)
            safe->applyLoaded (file, std::move (*held));
        else
            safe->showStatus (utf8 ("불러온 세션을 적용하지 않았습니다: ") + file.getFileName()
                              + utf8 ("   · 새로 측정한 결과를 그대로 둡니다"));
    });
}

void SessionPanel::applyLoaded (const juce::File& file, SessionLoader::Result result)
{
    // A failed read leaves the editors and the present measurements untouched.
    if (! result.ok)
        return showStatus (result.error);

    auto& loaded = result.data;
    const auto& notes = result.notes;
    // Done before the record reaches the editors or the receiver, so both get the cleaned values;
    // the count is reported below.
    const int dropped = SessionCleaning::dropAbsurdValues (loaded);

    // Passing false sets the text without sending a change message.
    titleEditor.setText (loaded.title, false);
    vehicleEditor.setText (loaded.vehicle, false);
    engineerEditor.setText (loaded.engineer, false);
    // Goes through the filter, because text set by code does not pass an editor's input filter.
    // The result tells whether the memo was cut or its runs were broken.
    const auto memo = memoFilter.setText (loaded.notes);

    // Said from the record before it is handed over (it is moved, not
    // copied: a large session is hundreds of megabytes).
    auto text = utf8 ("불러왔습니다: ") + file.getFileName() + utf8 ("   측정 채널 ") + juce::String ((int) loaded.channels.size())
                + utf8 ("개   (측정일 ") + loaded.createdAt + ")";
    // Copied now, because the record is moved away in the next step and must not be read after it.
    const int format = loaded.format;
    if (onSessionLoaded)
        onSessionLoaded (std::move (loaded));
    // The summary reads from the providers and not from the loaded record, so it must follow the
    // handover to show the new measurements.
    refreshSummary();

    // Each remark is added to the same text, so several can appear together after one load.
    if (format < 2)
        text << utf8 ("   · 1.x 파일: 보정 설정이 없어 이 측정을 '보정 전'으로 둡니다");
    if (notes.noSwitchedOffMarks)
        text << utf8 ("   · 이전 버전 파일: 채널 꺼짐 표시가 없어 모든 채널을 켠 채로 불러왔습니다");
    if (dropped > 0)
        text << utf8 ("   · 범위를 벗어난 값 ") << dropped << utf8 ("개를 버렸습니다");
    if (notes.wrongType > 0)
        text << utf8 ("   · 형식이 맞지 않는 값 ") << notes.wrongType << utf8 ("개를 버렸습니다");
    if (notes.nulCharacters > 0)
        text << utf8 ("   · 글자에 든 NUL 문자 ") << notes.nulCharacters << utf8 ("개를 '\xef\xbf\xbd'로 바꿨습니다");
    // The reader and the memo filter can each cut the memo; either way it is said once.
    if (notes.notesCut || memo.cut)
        text << utf8 ("   · 메모가 ") << SessionLimits::characters (SessionLimits::maxNotesCharacters)
             << utf8 ("를 넘어 뒷부분을 잘랐습니다");
    if (memo.runsBroken)
        text << utf8 ("   · 메모의 띄어쓰기 없이 아주 긴 글은 줄을 나눴습니다");
    showStatus (text);
}

void SessionPanel::writePdfTo (const juce::File& chosen, const Session::Data& record)
{
    juce::Component::SafePointer<SessionPanel> safe (this);
    SaveTarget::resolve (chosen, "pdf", askOverwrite, [safe, record] (const juce::File& file) {
        if (safe == nullptr)
            return;
        // The pictures are made only once the target is settled, so declining to overwrite costs
        // no drawing.
        const auto charts = safe->pictures();
        const int pages = reportPageCount (record, charts);
        juce::String error;
        // The painter captures by reference, which holds because writePdf returns the outcome only
        // when it has finished painting.
        const bool ok = writePdf (pages, 595.0f, 842.0f,
                                  [&] (juce::Graphics& g, int page) { paintReportPage (g, record, charts, page, 72.0f); },
                                  file, error);
        if (! ok)
            return safe->showStatus (error);
        safe->showStatus (utf8 ("PDF를 저장했습니다 (") + juce::String (pages) + utf8 ("페이지): ") + file.getFullPathName());
        if (safe->openFile)
            safe->openFile (file);
    });
}

void SessionPanel::writeReportTo (const juce::File& chosen, const Session::Data& record)
{
    juce::Component::SafePointer<SessionPanel> safe (this);
    SaveTarget::resolve (chosen, "html", askOverwrite, [safe, record] (const juce::File& file) {
        if (safe == nullptr)
            return;
        juce::String error;
        // Unlike the button's path, the pictures are made and the report is written within this
        // one call.
        if (! writeHtmlReport (record, file, safe->pictures(), error))
            return safe->showStatus (error);
        safe->showStatus (utf8 ("리포트를 만들었습니다: ") + file.getFullPathName()
                          + utf8 ("   (브라우저에서 열고 인쇄 → PDF로 저장하면 됩니다)"));
        if (safe->openFile)
            safe->openFile (file);
    });
}

void SessionPanel::writeCsvTo (const juce::File& chosen, const Session::Data& record)
{
    juce::Component::SafePointer<SessionPanel> safe (this);
    SaveTarget::resolve (chosen, "csv", askOverwrite, [safe, record] (const juce::File& file) {
        if (safe == nullptr)
            return;
        juce::String error;
        // Reports the outcome only; a CSV is not opened afterwards, just as on the button's path.
        safe->showStatus (writeMeasurementCsv (record, file, error) ? utf8 ("CSV를 저장했습니다: ") + file.getFullPathName()
                                                                     : error);
    });
}

//==============================================================================
void SessionPanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (VYRLookAndFeel::windowColour));

    const int w = getWidth(), h = getHeight();
    // Splits the width into two cards with 10 at each edge and 8 between them. For a width of 812,
    // c is 800 and l and r are 400: the left card runs from 10 to 402 and the right one from 410
    // to 802. An odd pixel goes to the right card, and the max calls keep sizes from turning
    // negative on a tiny page.
    const int c = std::max (w - 12, 0), l = c / 2, r = c - l;
    const juce::Rectangle<float> cards[] = {
        { 10.0f, 10.0f, (float) std::max (l - 8, 0), (float) std::max (h - 20, 0) },
        { (float) l + 10.0f, 10.0f, (float) std::max (r - 8, 0), (float) std::max (h - 20, 0) },
    };
    for (const auto& card : cards)
    {
        g.setColour (juce::Colour (VYRLookAndFeel::cardBackground));
        g.fillRoundedRectangle (card, 16.0f);
        g.setColour (juce::Colour (VYRLookAndFeel::frame));
        // Half a pixel inwards, so that the line one pixel wide lies inside the card and does not
        // straddle its edge.
        g.drawRoundedRectangle (card.reduced (0.5f), 16.0f, 1.0f);
    }

    g.setColour (juce::Colour (VYRLookAndFeel::mainText));
    g.setFont (juce::Font (13.0f, juce::Font::bold));
    g.drawText (utf8 ("작업 정보"), juce::Rectangle<int> (24, 20, std::max (l - 36, 0), 18), juce::Justification::centredLeft, true);
    g.drawText (utf8 ("저장 · 리포트"), juce::Rectangle<int> (l + 24, 20, std::max (r - 36, 0), 18),
                juce::Justification::centredLeft, true);
}

void SessionPanel::resized()
{
    const int w = getWidth(), h = getHeight();
    // The same split as in paint. The two must change together, or the controls no longer sit on
    // their cards.
    const int c = std::max (w - 12, 0), l = c / 2, r = c - l;

    // Starts below the card's heading and ends 14 above the card's lower edge, the same inset as
    // at the sides.
    auto left = juce::Rectangle<int> (24, 50, std::max (l - 36, 0), std::max (h - 74, 0));
    const std::pair<juce::Label*, juce::TextEditor*> fields[] = {
        { &titleLabel, &titleEditor }, { &vehicleLabel, &vehicleEditor }, { &engineerLabel, &engineerEditor },
    };
    for (auto& [label, editor] : fields)
    {
        label->setBounds (left.removeFromTop (18));
        editor->setBounds (left.removeFromTop (30));
        left.removeFromTop (10);
    }
    memoLabel.setBounds (left.removeFromTop (18));
    // The memo takes whatever height is left: on a page 600 high, 526 less 174 for the three
    // fields and 18 for its label leaves 334.
    memoEditor.setBounds (left);

    auto right = juce::Rectangle<int> (l + 24, 50, std::max (r - 36, 0), std::max (h - 74, 0));
    const std::tuple<juce::TextButton*, int, juce::TextButton*, int> rows[] = {
        { &previewButton, 170, &pdfButton, 150 },
        { &saveButton, 150, &loadButton, 170 },
        { &reportButton, 210, &csvButton, 170 },
    };
    bool first = true;
    for (auto& [a, aw, b, bw] : rows)
    {
        if (! first)
            right.removeFromTop (10);
        first = false;
        auto row = right.removeFromTop (36);
        // removeFromLeft gives no more than the row still has, so on a narrow page the second
        // button shrinks first.
        a->setBounds (row.removeFromLeft (aw));
        row.removeFromLeft (8);
        b->setBounds (row.removeFromLeft (bw));
    }
    right.removeFromTop (16);
    summaryLabel.setBounds (right.removeFromTop (110));
    right.removeFromTop (8);
    // Takes 36 in height only while a load is shown, which is why showLoading calls for a new
    // layout.
    if (cancelLoadButton.isVisible())
    {
        cancelLoadButton.setBounds (right.removeFromTop (30).removeFromLeft (150));
        right.removeFromTop (6);
    }
    // Gets all the height that remains, as the message after a load can run to several lines.
    statusLabel.setBounds (right);
}
