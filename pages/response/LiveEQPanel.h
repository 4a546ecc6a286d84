#pragma once

#include "core/GraphicEqGains.h"
#include "core/TransferFunctionSnapshot.h"
#include "widgets/DeviceNotice.h"
#include "widgets/EQ31Display.h"
#include "widgets/HarmanGaugeComponent.h"
#include "widgets/PanelActivity.h"
#include "widgets/PhaseCoherenceStrip.h"
#include "widgets/SpectrumDisplay.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <deque>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

class AudioEngine;

/** The page "liveeq": the engine's 31-band graphic equaliser corrected live
    while pink noise or a looped music file plays. It is also the page shown
    for an id that no page carries.

    Gains: one set of 31 gains per speaker channel (the empty id holds the
    gains made without a channel), handed over by the EQ recommendation and
    the per-unit target pages, saved with a session. Playback runs through the
    engine's own output path (no callback of the page's own). Every 33 ms the
    page shows the generated and measured spectra or, in transfer-function
    view, the H1 magnitude with phase and coherence, scores the response on the
    Harman gauge and, with "자동 EQ", steps the gains towards the target.

    The EQ stays on when the page is left; leaving stops only the page's
    playback and its claim on the transfer function. While the page is hidden
    its tick takes no transfer-function result, learns no noise floor and makes
    no correction (other pages play with the EQ cleared).

    The members are defined in LiveEQPanel.cpp (construction, view options,
    layout), LiveEQPanelGains.cpp (gains and hand-overs),
    LiveEQPanelPlayback.cpp, LiveEQPanelAnalysis.cpp (the tick, target and
    score) and LiveEQPanelCorrection.cpp ("자동 EQ"). */
class LiveEQPanel : public juce::Component,
                    public juce::Timer,
                    public PanelActivity
{
public:
    explicit LiveEQPanel (AudioEngine& engine);
    ~LiveEQPanel() override;

    // Gains and hand-overs ------------------------------------------------------
    /** channelGains[currentChannelId] = gains. */
    void storeChannelGains();
    /** Stores first; then the per-channel gains without the entries whose
        bands all lie strictly inside ±0.05 dB. */
    std::map<juce::String, GraphicEqGains> exportChannelGains();
    /** A session's gains and EQ state: the empty id's entry when there is one,
        else the first listed channel that has an entry. Non-finite gains
        become 0 and all are clamped to ±12 dB. */
    void restoreChannelGains (const std::map<juce::String, GraphicEqGains>& map, bool on);
    /** Every id gets newGains (sanitised as a restore), the first listed id is
        selected (else none), the EQ switches on. */
    void applyGains (const juce::StringArray& channelIds, const GraphicEqGains& newGains);
    /** (Hz, dB) pairs added to their nearest bands of a flat set, each band
        clamped to ±12 dB after every addition; stored under the current
        channel; the EQ switches on. */
    void applyFrequencyGains (const std::vector<std::pair<float, float>>& pairs);
    /** The same flat set built from the pairs, handed to the channels it was
        measured for as applyGains() hands a set: every id gets it, the first
        listed id is selected (else none), the EQ switches on. */
    void applyFrequencyGains (const juce::StringArray& channelIds, const std::vector<std::pair<float, float>>& pairs);
    /** A flat set with each (Hz, dB) pair added to the band nearest it in
        octaves (a tie goes to the lower band, 0 Hz or below to the lowest),
        clamped to ±12 dB after every addition; pairs that are not numbers
        add nothing. */
    static GraphicEqGains frequencyGains (const std::vector<std::pair<float, float>>& pairs);
    void setEnabledChannels (const std::set<juce::String>& ids);
    /** Rebuilds the channel selector (item 1 "(채널 없음)", then item
        2 + position per listed channel; a channel without a name keeps its
        position but gets no item). Gains, editor and engine stay. */
    void refreshChannels();

    // Playback -----------------------------------------------------------------
    /** Stops the page's playback and gives back its transfer-function claim. */
    void stopActivity() override;
    bool deviceInterrupted (const juce::String& reason) override;
    /** The play button: stops any running output, else starts the source
        (with no device running, nothing starts and the file label says so). */
    void playClicked();
    /** Opens the asynchronous file chooser. */
    void browseForFile();
    /** The chooser's result; a default File means cancelled. */
    void handleChosenFile (const juce::File& file);
    void applyVolume();
    void refreshTransport();
    void sourceChanged();
    void visibilityChanged() override;

    // Analysis and display --------------------------------------------------------
    void timerCallback() override;
    /** The applied target: shown on the chart and used by score and correction. */
    void setTarget (const std::vector<float>& freqs, const std::vector<float>& dB);
    void setCrossoverCurve (const std::vector<float>& freqs, const std::vector<float>& dB);
    /** The applied target at f, or 0 dB to 2 kHz and −3 dB/octave above. */
    float targetAt (float f) const;
    void toggleTransferMode();
    void toggleCrossover();
    void toggleBars();
    void smoothingChanged();
    void displayDelayChanged();

    // Automatic correction ----------------------------------------------------------
    void toggleAutoEq();
    /** Band levels of a response minus the target, relative to their mean over
        100 Hz … 10 kHz (over the flagged bands when flags are given and any
        qualifies). */
    void bandDeviations (float out[31], const std::vector<float>& responseDb, double binHz,
                         const bool* bandFlags) const;
    /** One correction step of a tick (both paths). */
    void correct (const std::vector<float>* ref, const std::vector<float>* mic,
                  const TransferFunctionSnapshot& snapshot, bool noSignal);

    void paint (juce::Graphics&) override;
    void resized() override;

    bool isEqOn() const noexcept                                 { return eqOn; }
    juce::String getEqButtonText() const                         { return eqButton.getButtonText(); }
    const juce::String& getCurrentChannel() const noexcept       { return currentChannelId; }
    const GraphicEqGains& getWorkingGains() const noexcept       { return gains; }
    juce::StringArray getListedChannels() const;
    int getSelectedItemId() const                                { return channelBox.getSelectedId(); }
    const std::vector<float>& getCrossoverFreqs() const noexcept { return crossoverFreqs; }
    const std::vector<float>& getCrossoverDb() const noexcept    { return crossoverDb; }

    // State (read by the shell and the tests) ---------------------------------------
    GraphicEqGains gains {};
    std::map<juce::String, GraphicEqGains> channelGains;
    juce::String currentChannelId;
    std::vector<juce::String> listedChannelIds;
    std::set<juce::String> enabledChannels;
    bool eqOn = false;

    std::unique_ptr<juce::FileChooser> chooser;
    bool draggingPosition = false;
    bool showingLoadFailure = false;    // the file label shows "불러오기 실패: …"
    bool playing = false;                 // the page's own playback runs
    bool holdsTransferFunction = false;   // the page holds one claim on the engine's transfer function

    bool transferMode = false;
    float smoothingOctaves = 1.0f / 6.0f;
    int displayDelayMs = 0;
    struct DelayedSpectrum { juce::int64 timeMs; std::vector<float> spectrum; };
    std::deque<DelayedSpectrum> delayQueue;
    std::vector<float> noiseFloorDb;
    int noiseFrames = 0;
    std::vector<float> targetFreqs, targetDb;
    bool showCrossover = false;
    std::vector<float> crossoverFreqs, crossoverDb;
    float scoreSmoothed = 0.0f;
    bool scoreValid = false;
    float lastLevelDb = -120.0f;          // microphone level of the last tick (100 Hz … 10 kHz)

    bool autoEq = false;
    /** Transfer-function results a step waits for: with the engine's
        averaging weight of 0.85 the gains before a step weigh under 10 %
        after 15 new frames (one more for the frame the change fell into). */
    static constexpr int settleResults = 16;
    int resultsToSettle = 0;
    std::deque<std::vector<float>> micFrames, referenceFrames;

    // Children, in construction order (the gauge lies over the chart) -------------------
    std::unique_ptr<SpectrumDisplay> chart;
    std::unique_ptr<HarmanGaugeComponent> gauge;
    std::unique_ptr<PhaseCoherenceStrip> strip;
    juce::TextButton transferButton;
    juce::ComboBox sourceBox;
    juce::TextButton browseButton { "..." };
    juce::Label fileLabel;
    juce::Slider volumeSlider;
    juce::Label volumeText;
    juce::Slider positionSlider;
    juce::Label positionLabel;
    juce::Label timeLabel;
    juce::Label delayLabel;
    juce::ComboBox delayBox;
    juce::ComboBox smoothingBox;
    juce::TextButton barsButton;
    juce::TextButton crossoverButton;
    juce::ComboBox channelBox;
    juce::TextButton playButton;
    std::unique_ptr<EQ31Display> editor;
    juce::TextButton eqButton;
    juce::TextButton autoButton;
    juce::TextButton resetButton;

private:
    void pushGains();
    void switchEqOn();
    void showEqState();
    void channelSelected();
    void bandEdited (int band, float gainDb);
    void resetGains();
    void startPlayback (int mode);
    void claimTransferFunction();
    void releaseTransferFunction();
    void showCrossoverTrace();
    void microphoneStep (const std::vector<float>& ref, const std::vector<float>& mic);
    bool transferStep (const TransferFunctionSnapshot& snapshot);

    AudioEngine& engine;

public:
    /** Why playback could not start or stopped, on the file label (the
        page has no status line). */
    DeviceNotice deviceNotice { engine, &fileLabel };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LiveEQPanel)
};
