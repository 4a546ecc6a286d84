#pragma once

#include "core/ChannelMeasurement.h"
#include "core/DropoutCheck.h"
#include "core/SessionData.h"
#include "core/ListLoan.h"
#include "core/Utf8.h"
#include "pages/timing/SweepChart.h"
#include "pages/timing/SweepResult.h"
#include "widgets/DeviceNotice.h"
#include "widgets/InputWatchdog.h"
#include "widgets/Motion.h"
#include "widgets/PanelActivity.h"
#include "widgets/QualityGauge.h"
#include "widgets/VYRLookAndFeel.h"
#include "widgets/VerticalScroller.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

class AudioEngine;
class CarPlanView;
struct ExpSweep;
struct SweepAnalysis;
class ChannelCards;
class DspValuesCard;
class IRLanes;

/** The channel id under which the loopback calibration runs. */
extern const juce::String loopbackChannelId;

/** The page "sweep": each loudspeaker channel is measured with an
    exponential sweep; the page shows arrival times, relative delays,
    polarities, signal-to-noise ratios and responses, and says which delay to
    add to each channel in the car's signal processor.

    Threads: everything runs on the message thread except the audio callback,
    which only plays the sweep and records the microphone into a buffer made
    before it starts, and posts one call per finished recording.

    The members are defined by job: SweepPanel.cpp (construction, channel
    list, card menu, layout), SweepPanelMeasurement.cpp (the measurement
    road), SweepPanelSequence.cpp (the all-channel sequence),
    SweepPanelExchange.cpp (results to and from the shell and the session)
    and SweepPanelViews.cpp (curves, delays, table, charts, lanes, gauges). */
class SweepPanel : public juce::Component,
                   public juce::Timer,
                   public juce::AudioIODeviceCallback,
                   public juce::ChangeListener,
                   public PanelActivity
{
public:
    explicit SweepPanel (AudioEngine& engine);
    ~SweepPanel() override;

    struct ChannelEntry
    {
        juce::String id;
        juce::String name;
        juce::uint32 colour = 0xffffffff;
    };

    /** The rows of the results table. */
    class TableModel : public juce::TableListBoxModel
    {
    public:
        struct Row
        {
            juce::String id, name, arrival, relative, snr, polarity;
            juce::uint32 colour = 0xffffffff;
            bool isReference = false;
            bool polarityPositive = true;
            bool polarityCertain = true;
            bool clipped = false;
            bool switchedOff = false;   // its channel is switched off: no relative arrival
        };

        std::vector<Row> rows;

        int getNumRows() override;
        void paintRowBackground (juce::Graphics&, int row, int width, int height, bool selected) override;
        void paintCell (juce::Graphics&, int row, int columnId, int width, int height, bool selected) override;

        /** Text and ARGB colour of one cell (what paintCell draws). */
        static std::pair<juce::String, juce::uint32> cellText (const Row& row, int columnId);
    };

    /** Tells the shell about each new channel result. */
    std::function<void (const std::vector<float>& ir, double sampleRate,
                        const std::vector<float>& displayMagDb, const std::vector<float>& displayPhaseDeg)> onMeasured;

    // Exchange with the shell.
    /** Which of a result's lists an exchanged measurement carries. A reader
        that needs a few of them, or only the values (names, delays, flags),
        takes no copy of the others: the lists of a large session are
        hundreds of megabytes. */
    enum Lists { noLists = 0, impulse = 1, magnitude = 2, phase = 4, allLists = impulse | magnitude | phase };
    ChannelMeasurement toMeasurement (const juce::String& id, const SweepResult& r, int lists = allLists) const;
    /** The results with both curves, for the pages that analyse them. */
    std::vector<ChannelMeasurement> exportResults (int lists = allLists) const;
    /** How many results exportResults gives, without a copy of anything. */
    int exportedCount() const;
    /** Every result the page shows, also one without a curve (a channel of
        a file written by hand or by another tool, with no phase): what a
        session holds. Without their impulse responses and curves when
        withLists is false (the names and values, for a count). */
    std::vector<ChannelMeasurement> exportForSession (bool withLists = true) const;
    /** Copies the impulse responses and curves into measurements exported
        without them (exportForSession (false) and getBaseline (noLists)),
        on any thread: a save collects its record without them and has them
        copied on its writer's thread. */
    using ListsFiller = std::function<bool (std::vector<ChannelMeasurement>& channels,
                                            std::vector<ChannelMeasurement>& baseline)>;
    /** A filler of what the page holds now: the lists of every result and
        baseline entry are lent to it (as lendMagnitudes lends), and it copies
        through that loan. It refuses (false, nothing filled) once the loan
        is withdrawn, that is once the results or the baseline changed after
        this call, also while it copied, or the page is gone; and for a
        measurement the page did not hold at this call. */
    ListsFiller listsFiller();
    /** Takes the measurements over (moved in when handed over). Their
        display curves and chart traces are drawn at once when they are few
        points; those of more (a session near the size limit holds tens of
        channels of a million points) are made on the page's curve thread one
        after the other and drawn as each comes in, so the window goes on
        meanwhile; the table, cards, lanes and delays are there at once. */
    void restoreResults (std::vector<ChannelMeasurement> measurements);
    /** Draws what a restore left to draw, at once (before a picture of the
        page is taken). */
    void finishPendingCurves();
    bool hasPendingCurves() const noexcept { return ! pendingCurves.empty() || curveInFlight.busy; }
    void captureBaseline();
    void setBaseline (std::vector<ChannelMeasurement> measurements);
    std::vector<ChannelMeasurement> getBaseline (int lists = allLists) const;
    /** The output choice and the outputs fixed on the cards of the
        catalogue's channels, for a session. */
    Session::SweepOutputs exportOutputs() const;
    /** Takes a session's outputs over: the output choice, and the cards'
        fixed outputs in place of the page's (a channel named twice takes the
        last). A session that does not say (kept false) changes nothing. */
    void restoreOutputs (const Session::SweepOutputs& outputs);
    /** The magnitudes of the results (or of the baseline) of the channels
        of `of`, by id and in its order (an empty list where there is none),
        lent to an analysis on another thread rather than copied here:
        withdrawn before any result or the baseline changes or goes. */
    std::shared_ptr<ListLoan> lendMagnitudes (const std::vector<ChannelMeasurement>& of, bool ofBaseline);
    void setEnabledChannels (const std::set<juce::String>& ids);
    void reloadChannels();
    void catalogueChanged();
    const std::set<juce::String>& getEnabledChannels() const noexcept { return enabledIds; }
    /** Loaded channels this installation's catalogue lacks (a session from
        another installation) that their file has switched on: the channels
        page cannot hold them, so the page keeps them on itself while the
        catalogue lacks them. A load sets them; every other channel follows
        the channels page. */
    void setSwitchedOnOutsideCatalogue (const std::set<juce::String>& ids);
    const std::set<juce::String>& getSwitchedOnOutsideCatalogue() const noexcept { return switchedOnOutsideCatalogue; }
    /** Whether the channel takes part in the delays and shows on the page:
        switched on in the channels page, or loaded switched on while the
        catalogue lacks it. */
    bool isSwitchedOn (const juce::String& id) const;

    // Measurement.
    void startMeasurement (const juce::String& channelId);
    void stopMeasurement();
    /** The recording of channelId is complete: analysed (processResult) once
        the device's count of lost blocks may be judged. */
    void recordingEnded (const juce::String& channelId);
    void processResult (const juce::String& channelId);
    void stopActivity() override;
    bool deviceInterrupted (const juce::String& reason) override;
    void clearMeasuringMarks();
    float sweepProgress() const;
    /** The frequency swept at a progress of 0 … 1: "준비", "632 Hz", "20.0 kHz". */
    static juce::String sweepFrequencyText (float progress);
    void measureChannel (const juce::String& channelId);
    int outputFor (const juce::String& channelId) const;

    // Results, charts and views.
    enum class Curve { magnitude, phase };
    void makeDisplayCurves (SweepResult& r) const;
    /** One display curve of a result (the magnitude or the phase). */
    void makeDisplayCurve (SweepResult& r, Curve curve) const;
    /** The display curve of values (a result's magDb or phaseDeg) at the
        smoothing and phase mode given ("위상: 원본" when original): what
        makeDisplayCurve makes, on any thread. */
    static std::vector<float> displayCurve (std::vector<float> values, Curve curve, float smoothing, bool original,
                                            double sampleRate, float peakMs);
    static void smoothMagnitude (std::vector<float>& dB, float octaves);
    void computeRelativeDelays();
    /** One result's trace of a display curve (from bin 1), and with the
        magnitude its impulse response at the time offset. */
    void setChartTraces (const juce::String& id, const SweepResult& r, Curve curve, float offsetMs);
    void refreshViews();
    void refreshGauges();
    void setView (int newView);
    juce::uint32 colourFor (const juce::String& channelId) const;
    // The all-channel sequence.
    void startSequence();
    void sequenceStep (bool continuing);
    void finishSequence();
    void stopSequence();
    void sequenceButtonClicked();
    void stopButtonClicked();

    // The channel card menu: built, shown asynchronously, and its result.
    juce::PopupMenu buildCardMenu (const juce::String& channelId) const;
    void showCardMenu (const juce::String& channelId);
    void cardMenuResult (const juce::String& channelId, int result);
    void openColourCallout (const juce::String& channelId);

    // juce::Component, juce::Timer, juce::ChangeListener
    void resized() override;
    void timerCallback() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    // juce::AudioIODeviceCallback
    void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs,
                                           int numOutputs, int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override {}

    // Read by tests and the shell.
    const std::map<juce::String, SweepResult>& getResults() const noexcept { return results; }
    /** How many results this page has measured since it was made (a
        restore, a reset or a result refused counts nothing). */
    juce::int64 getMeasuredCount() const noexcept { return measuredCount; }
    /** Moves with every change of what a session keeps of this page: the
        results (a measurement, a restore, a re-correction by a loopback
        calibration, a reset), the baseline (captured or set) and the outputs
        (a card's output, the output choice). A change of the view
        (smoothing, phase mode, zoom, curves shown) leaves it. */
    juce::int64 getStateMark() const noexcept { return stateMark; }
    bool isRunning() const noexcept { return running.load(); }
    bool isAnalysisPending() const noexcept { return analysisPending.load(); }
    /** Samples recorded of the current sweep, and how many it records. */
    int getRecordedSamples() const noexcept { return writePos.load(); }
    int getRecordLength() const noexcept { return recordLength; }
    bool isLoopbackCalibrated() const noexcept { return loopbackCalibrated; }
    float getLoopbackLatencyMs() const noexcept { return loopbackLatencyMs; }
    int getView() const noexcept { return view; }
    juce::String getStatusText() const { return statusLabel.getText(); }
    juce::String getLoopbackText() const { return loopbackLabel.getText(); }
    juce::String getAdviceText() const { return adviceLabel.getText(); }
    juce::String getProgressText() const { return progressLabel.getText(); }
    const TableModel& getTableModel() const noexcept { return *tableModel; }
    bool isSequenceRunning() const noexcept { return sequenceRunning; }
    bool isSequenceWaiting() const noexcept { return sequenceWaiting; }
    const std::map<juce::String, int>& getOutputAssignments() const noexcept { return outputAssignments; }
    const juce::String& getSelectedChannelId() const noexcept { return selectedChannelId; }
    juce::TextButton& getSequenceButton() noexcept { return sequenceButton; }
    juce::TextButton& getStopButton() noexcept { return stopButton; }
    VerticalScroller& getScroller() noexcept { return scroller; }
    IRLanes& getIRLanes() noexcept { return *irLanes; }
    CarPlanView& getCarPlan() noexcept { return *carPlan; }
    ChannelCards& getChannelCards() noexcept { return *channelCards; }
    DspValuesCard& getDspCard() noexcept { return *dspCard; }
    QualityGauge& getSnrGauge() noexcept { return snrGauge; }
    QualityGauge& getSharpnessGauge() noexcept { return sharpnessGauge; }

    // The page's widgets and controls, reachable for the shell's shots and the tests.
    SweepChart& getImpulseChart() noexcept { return *impulseChart; }
    SweepChart& getMagnitudeChart() noexcept { return *magnitudeChart; }
    SweepChart& getPhaseChart() noexcept { return *phaseChart; }
    juce::ComboBox lengthChoice, averageChoice, smoothingChoice, phaseModeChoice, outputChoice, referenceChoice;
    juce::TextButton loopbackButton { utf8 ("루프백 보정") };
    juce::TextButton resetButton { utf8 ("초기화") };
    juce::Slider offsetSlider;
    juce::TextButton offsetAutoButton { utf8 ("자동") }, offsetZeroButton { "0" };
    juce::TextButton showAllButton { utf8 ("모두 표시") },
                     hideAllButton { utf8 ("모두 숨김") };
    float smoothingFraction = 1.0f / 6.0f;
    std::atomic<int> outputIndex { -1 };

private:
    /** The colours of a rating, in the gauges and the table: good, doubtful, bad. */
    static constexpr juce::uint32 good = VYRLookAndFeel::switchOn, warning = VYRLookAndFeel::caution, bad = VYRLookAndFeel::alert;
    /** A restored sample rate that cannot be divided by becomes 48000 Hz. */
    static double usableRate (double fs);
    /** A measurement from outside (a session file) made safe to compute with: a
        rate that cannot be divided by becomes 48 kHz, a delay or SNR that is no
        finite number becomes 0 (no arrival, no value), a latency that is none
        becomes unknown. */
    static ChannelMeasurement cleaned (ChannelMeasurement m);
    /** Index of the sample of largest magnitude (the first of equals). */
    static int largestMagnitudeIndex (const std::vector<float>& x);
    /** Whether a result's response is placed on the impulse chart's time
        axis: it has an arrival to show (showsArrival of its delay to add). */
    static bool arrivalPlaced (const juce::String& id, const SweepResult& r,
                               const std::map<juce::String, DelayToAdd>& toAdd);
    /** Places on the impulse chart the results that have an arrival to show
        and takes off the others, naming them in the chart's note. */
    void placeImpulseTraces (const std::map<juce::String, DelayToAdd>& toAdd);

    void setStatus (const juce::String& text);
    bool busy() const;
    juce::String displayName (const juce::String& id) const;
    bool progressStep();
    void advanceSequence();
    /** The sequence passes a channel whose output cannot play (`problem`
        says why) and goes on with the next. */
    void skipInSequence (const juce::String& channelId, const juce::String& problem);
    void recorrectResults (const juce::String& deviceName);
    // The steps of processResult, in its order.
    /** The samples recorded so far (up to the write position). */
    std::vector<float> takeRecording() const;
    /** The recording ended short: says so (and stops a running sequence). */
    void recordingIncomplete();
    /** False, with the reason shown, where the recording is short, the device
        restarted during it or dropped blocks. */
    bool recordingUsable (const juce::String& channelId, const std::vector<float>& local);
    ExpSweep sweepAsPlayed() const;
    /** The next repeat of channelId's average, shortly. */
    void measureAgainLater (const juce::String& channelId);
    /** Adds one repeat to the average; true (local then the average, clipped
        whether any repeat was) once the last repeat is in, false while more
        are to come or the capture was refused. */
    bool averageRepeat (const juce::String& channelId, std::vector<float>& local, const ExpSweep& sweep, int repeats,
                        bool& clipped);
    /** False, with the reason shown, where the analysis found an event on the
        sound, no arrival or nothing analysable. */
    bool analysisUsable (const juce::String& channelId, const SweepAnalysis& a);
    void calibrateLoopback (const SweepAnalysis& a, bool clipped, const juce::String& deviceName);
    /** The result of an analysis, its arrival corrected by the loopback
        calibration where it applies, else by the driver's latency (the
        loopback label says which). */
    SweepResult latencyCorrectedResult (const SweepAnalysis& a, bool clipped, const juce::String& deviceName);
    /** Stores r as channelId's result (and as its baseline where it has none)
        over withdrawn loans (resultsChanging()). */
    const SweepResult& storeResult (const juce::String& channelId, SweepResult r, const juce::String& deviceName);
    void showNewResult (const juce::String& channelId);
    void reportResult (const juce::String& channelId, const SweepResult& stored, const SweepAnalysis& a, bool clipped);
    /** The loopback label while the page has made no calibration of its
        own: the loopback calibration the delays of the results were
        corrected with (restored from a session), else that the driver's
        latency is used. */
    void showLoopbackOfResults();
    static juce::String uncalibratedLoopbackText();
    /** The delay to add of every result (core delaysToAdd: the results of
        switched-on channels take part, the newest deciding the latency group). */
    std::map<juce::String, DelayToAdd> currentDelays() const;
    void noSignalFrom (const juce::String& channelId);
    /** A capture during which the device dropped blocks: no result. */
    void droppedOut (const juce::String& channelId);
    /** A capture in which an event lay on the loudspeaker's own sound: no result. */
    void eventOnSound (const juce::String& channelId);
    /** A capture refused with `text`: no result, the earlier one stays; in a
        sequence the channel is measured once more, and a second refusal
        marks it in `marked` and the sequence goes on. */
    void refuseCapture (const juce::String& channelId, const juce::String& text, std::set<juce::String>& marked);

    /** The impulse chart's time range over the shown results. */
    void showShownTimeRange();
    /** Display curves and traces of pendingCurves: all of them here and
        now, or else the next one made on the curve thread. */
    void drawPendingCurves (bool all);
    /** The curve thread made the display curve in flight and its trace (of
        the curves asked for as `generation`): they are drawn, and the next
        one asked for. */
    void curveMade (int generation, std::vector<float> made, SweepChart::Trace trace);
    /** The chart trace of a display curve (from bin 1), its colour and label
        left to the caller; without points for a curve of fewer than 2. */
    static SweepChart::Trace curveTrace (const std::vector<float>& values, double sampleRate);
    /** A result's impulse response in the impulse chart, at the time offset. */
    void setImpulseTrace (const juce::String& id, const SweepResult& r, float offsetMs);
    /** Every impulse trace anew at the time offset (the offset or the
        delays changed) and the impulse chart's time range; the curves'
        traces stay as they are. */
    void setImpulseTraces();
    /** One result's traces anew (a new result of its channel, its colour):
        the other channels' stay as they are drawn (a large session's are
        hundreds of megabytes). */
    void setTracesOf (const juce::String& id);
    /** Every result's display curves made anew for a new smoothing or
        phase mode (the magnitudes only when `magnitudes`: the phase mode
        changes the phases alone) and drawn as a restore's are: at once for
        few points, else made on the curve thread one after the other, the
        charts keeping the curves they show until each new one comes in. */
    void remakeDisplayCurves (bool magnitudes);

    // Display curves (and traces) of restored results, or of a new
    // smoothing or phase mode, still to draw, in key order; the one being
    // made on the curve thread, one at a time (a curve of a session near the
    // size limit takes tens of milliseconds), whose result is drawn only
    // while its generation is the page's; and that thread.
    std::deque<std::pair<juce::String, Curve>> pendingCurves;
    struct CurveJob;
    struct CurveInFlight
    {
        juce::String id;
        Curve curve = Curve::magnitude;
        bool busy = false;
        std::shared_ptr<CurveJob> job;
    } curveInFlight;
    int curveGeneration = 0;
    std::unique_ptr<juce::ThreadPool> curveThread;
    /** Before the results or the baseline change or go: every loan of their
        lists is withdrawn (a copy in progress is waited for, later ones are
        refused) and the state mark moves. */
    void resultsChanging();
    /** Leaves the curve in flight (its values no longer read there: they
        may change or go) and what it would bring. */
    void leaveCurveInFlight();
    /** Leaves the curves still to draw and the one in flight: before the
        results they are made from change or go. */
    void dropPendingCurves();
    /** Points (impulse samples and curve bins) up to which a restore, or a
        new smoothing or phase mode, draws its curves at once. */
    static constexpr size_t curvePointsPerSlice = 1u << 19;

    std::vector<ChannelEntry> channelList;
    std::map<juce::String, juce::uint32> cardColours;
    juce::String colourTargetId;
    juce::Component::SafePointer<juce::Component> colourSelector;   // the open colour call-out's selector
    std::set<juce::String> enabledIds;
    std::set<juce::String> switchedOnOutsideCatalogue;
    // The names and colours the file gave restored results whose channel
    // the catalogue lacks (by id); the catalogue's own take their place
    // once it holds the channel.
    std::map<juce::String, ChannelEntry> restoredOutsideCatalogue;
    bool inCatalogue (const juce::String& id) const;

    // Measurement state; the audio thread reads what the message thread
    // wrote before registering the callback.
    juce::String currentChannelId;
    std::vector<float> sweepSamples, inverseFilter;
    int playPos = 0;
    int prerollSamples = 0;
    std::vector<float> recording;
    std::atomic<int> writePos { 0 };
    std::atomic<float> peak { 0.0f };
    std::atomic<bool> running { false }, playing { false };
    std::atomic<bool> analysisPending { false };
    InputWatchdog inputWatchdog;
    int recordLength = 0;
    double sampleRate = 48000.0;
    bool loopbackCalibrated = false;
    float loopbackLatencyMs = 0.0f;
    double loopbackSampleRate = 0.0;
    int loopbackBufferSize = 0;
    juce::String loopbackDeviceName;
    juce::String loopbackCalibratedText;   // the label's text for the calibration, shown while it applies
    // What audioDeviceAboutToStart last read of the device: its latencies
    // and block size follow one another (a JACK server's buffer size), so a
    // loopback calibration holds only at the block size it was made at.
    int outputLatency = 0, inputLatency = 0, bufferSize = 0;
    // Device starts seen (audioDeviceAboutToStart), and their count when the
    // current sweep started: a sweep across a restart is not analysed.
    int deviceStarts = 0, sweepDeviceStarts = 0;
    // The device's dropouts since the current sweep started: a sweep that
    // lost blocks is not analysed either.
    DropoutCheck dropoutCheck;

    std::map<juce::String, SweepResult> results;
    juce::int64 measuredCount = 0;
    juce::int64 stateMark = 0;
    /** A measurement before correction and where it came from: measured by
        this page since start-up (on `deviceName` at `bufferSize`), or handed in (a session). */
    struct BaselineEntry
    {
        ChannelMeasurement measurement;
        bool measuredHere = false;
        juce::String deviceName;
        int bufferSize = 0;
    };
    std::map<juce::String, BaselineEntry> baseline;
    // The lists of the results and the baseline lent to other threads (the
    // analyses, a session's writer); every loan is withdrawn before one of
    // them changes or goes (resultsChanging(); and when the page goes,
    // before them).
    ListLoan::Lender lender;
    std::set<juce::String> noSignalIds;   // channels whose last sweep brought nothing back
    juce::String newestId;                // the channel measured last (kept through export and restore); its correction is the one delays compare in

    juce::Label loopbackLabel;
    AudioEngine& engine;
    int view = 1;
    juce::TextButton viewTabs[4];
    std::unique_ptr<IRLanes> irLanes;
    std::unique_ptr<CarPlanView> carPlan;
    std::unique_ptr<ChannelCards> channelCards;
    juce::Viewport cardsViewport;
    QualityGauge snrGauge, sharpnessGauge;
    juce::String selectedChannelId;
    std::unique_ptr<DspValuesCard> dspCard;
    juce::Rectangle<int> mainArea, planArea, gaugeArea;
    Motion::Ticker progressTicker;
    std::map<juce::String, int> outputAssignments;
    std::vector<juce::String> sequenceQueue;
    int sequenceIndex = 0;
    bool sequenceRunning = false, sequenceWaiting = false;
    bool sequenceQueued = false;   // started while an analysis was pending: starts after it
    bool sequenceRetrying = false; // the current channel is measured again after a dropout or an event
    std::set<juce::String> droppedIds;   // channels of the sequence that lost blocks twice
    std::set<juce::String> measuredIds;  // channels of the sequence that gave a result
    std::set<juce::String> eventIds;     // channels of the sequence whose sound an event spoiled twice
    // Channels of the sequence not measured because their output cannot
    // play (missing on the device or switched off there), with the reason.
    std::vector<std::pair<juce::String, juce::String>> skippedIds;
    juce::TextButton sequenceButton { utf8 ("전 채널 연속 측정") };
    juce::TextButton stopButton { utf8 ("중지") };
    juce::TableListBox resultsTable;
    std::unique_ptr<TableModel> tableModel;
    std::vector<juce::String> referenceIds;
    juce::String referenceId;
    juce::Label adviceLabel;
    std::unique_ptr<SweepChart> impulseChart, magnitudeChart, phaseChart;
    std::vector<float> accumulator;
    int repeatsDone = 0;
    int eventRepeats = 0;   // the repeat now due was measured again this often for an event on its sound
    bool clippedAny = false;
    juce::String averagingId;
    juce::Label statusLabel, progressLabel, offsetLabel;
    // On statusLabel: what the page says of a missing device, one that went
    // or restarted, an input that stopped and a capture that lost blocks.
    // It goes when a device runs again, at the next start, or when the page
    // writes another sentence there.
    DeviceNotice notice { engine, &statusLabel };

    // The page scrolls up and down where it gets less height than it needs:
    // every component above lives in the scroller's content.
    VerticalScroller scroller;
    /** The height the page's layout needs at a width, and whether it then
        holds the gauges in the bottom row (beside the channel cards) rather
        than under the car plan, which gives up height. */
    struct Fit
    {
        int height = 0;
        bool gaugesInBottomRow = false;
    };
    Fit fitFor (int width, int availableHeight) const;
    /** Whether the DSP values card fits beside the lanes at this width of
        the view's inner box (else it goes under them). */
    static bool dspCardBesideLanes (int innerWidth);
    void paintCards (juce::Graphics& g);
    // The steps of resized, in its order: each lays out one part and takes
    // what it uses of the area.
    /** The controls left to right; returns what of the row they leave. */
    juce::Rectangle<int> layOutControlsRow (juce::Rectangle<int> row);
    /** The view tabs and "초기화" at the right of the row (or on a row of
        their own), and the status lines. */
    void layOutTabsAndStatus (juce::Rectangle<int>& area, juce::Rectangle<int> row, int W);
    void layOutCardsRow (juce::Rectangle<int>& area, int D, bool gaugesInBottomRow);
    void layOutPlanAndGauges (juce::Rectangle<int>& middle, int D, bool gaugesInBottomRow);
    /** d: the height of the middle band. */
    void layOutLanesAndDspCard (juce::Rectangle<int> inner, int d);
    void layOutFrequencyView (juce::Rectangle<int> inner);
    void layOutTableView (juce::Rectangle<int> inner);

    // The steps of the constructor, in its order (the order in which the
    // components are added is their order in front of each other).
    void setUpMeasureChoices();
    void setUpLoopback();
    void setUpReset();
    void setUpStatusLines();
    void setUpTableControls();
    void setUpChannelViews();
    void setUpSequenceButtons();
    void setUpViewTabs();
    void setUpResultsTable();
    void setUpCharts();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SweepPanel)
};
