#pragma once

#include "core/ChannelTarget.h"
#include "core/PinkNoiseSource.h"
#include "widgets/CallbackRegistration.h"
#include "widgets/ChannelBtn.h"
#include "widgets/ChannelGroupBox.h"
#include "widgets/DeviceNotice.h"
#include "widgets/HarmanGaugeComponent.h"
#include "widgets/InputWatchdog.h"
#include "widgets/PanelActivity.h"
#include "widgets/SpectrumDisplay.h"
#include "widgets/VYRLookAndFeel.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

class AudioEngine;

/** The page "channel_target": how close one loudspeaker unit, or several
    played together, come to the target curve within their pass band.
    Chips pick the units; "핑크노이즈 재생" first listens to the cabin in
    silence, then plays pink noise on the units' outputs and scores the
    averaged microphone spectrum. Without a live result the page scores the
    time-alignment sweeps. Everything but the audio callback runs on the
    message thread; the two share only the atomics running, noisePhase and
    outputMask. A measurement starts only while a device runs and stops once
    no microphone block has arrived for a second; the status line says why
    until the page starts again or the device returns. */
class ChannelTargetPanel : public juce::Component,
                           public juce::AudioIODeviceCallback,
                           private juce::Timer,
                           public PanelActivity
{
public:
    /** One measured channel as the page scores it. */
    struct Measured
    {
        juce::String id;
        juce::String name;
        juce::uint32 colour = 0xffffffff;
        std::vector<float> magDb;
        double sampleRate = 48000.0;
        float snrDb = 0.0f;   // 0 or less: the sweep gave none
    };

    struct ChipEntry
    {
        juce::String id;
        juce::String name;
        juce::uint32 colour = VYRLookAndFeel::highlight;
        int outputChannel = -1;   // 0-based output, -1 = all outputs
        bool switchedOff = false; // measured, but switched off on the channels page: marked, not in the average
    };

    struct LiveState
    {
        std::vector<float> spectrum;   // averaged microphone spectrum, dB
        std::vector<float> noise;      // averaged cabin noise, dB
        double sampleRate = 48000.0;
        int frames = 0;
        int noiseFrames = 0;
        bool bandLocked = false;
        ChannelTarget::Band band;
    };

    struct TargetAdjust
    {
        float tilt = 0.0f;    // dB per octave about 1 kHz
        float level = 0.0f;   // dB
    };

    /** Which rule gave the scoring band: 0 crossover, 1 measured, 2 default. */
    using BandSource = int;

    /** Mask of every output. */
    static constexpr juce::uint32 allOutputs = 0xffffffffu;
    static constexpr int liveFrames = 30;
    static constexpr int noiseFramesNeeded = 20;

    explicit ChannelTargetPanel (AudioEngine& engine);
    ~ChannelTargetPanel() override;

    std::function<std::vector<Measured>()> measuredProvider;
    /** Moves with every change of what measuredProvider gives (a result, a
        name, a colour). When set, showing the page again while it stands
        fetches no curve: a car's curves are tens of megabytes. */
    std::function<juce::int64()> measuredMark;
    std::function<bool (const juce::String& channelId, ChannelTarget::Band& band)> bandProvider;
    /** The output fixed for a channel elsewhere (a time-alignment card's
        "출력"): 0 … 7, or −1 when none is. A unit plays on it unless its
        chip has an output of its own on this page. */
    std::function<int (const juce::String& channelId)> assignedOutput;
    /** (frequency Hz, gain dB) pairs of the fixes for the live EQ, and the
        channels they are for (fixChannels): the hand-over the page makes
        when it is set. */
    std::function<void (const juce::StringArray& channelIds, const std::vector<std::pair<float, float>>&)>
        onApplyChannelFixes;
    /** The same pairs alone: the page's hand-over when onApplyChannelFixes
        is not set; whoever takes them asks fixChannels() whose they are. */
    std::function<void (const std::vector<std::pair<float, float>>&)> onApplyFixes;

    /** The channels the fixes on the card are for: the units scored, in the
        order of their chips. Several units scored together get the fixes
        each, as the card says: one correction in common, which played on
        each of them corrects what they sound like together. */
    juce::StringArray fixChannels() const;

    void refreshMeasurements();
    void rebuildChannels();
    void setTarget (const std::vector<float>& freqs, const std::vector<float>& dB);
    void setEnabledChannels (const std::set<juce::String>& ids);
    void refreshScore();

    void toggleChannel (const juce::String& id);
    void clearSelection();
    void selectionChanged();
    void startMeasurement();
    void stopMeasurement();
    /** What the status line says of a combination whose run was stopped
        part way (the page left, the device lost or restarted, the input
        gone, another selection). */
    static juce::String stoppedText();
    void playClicked();
    void applyFixes();
    void outputChoiceChanged();

    juce::String selectionKey() const;
    /** The key of a combination of units: their ids in set order joined by "+". */
    static juce::String keyOf (const std::set<juce::String>& ids);
    juce::String selectionLabel() const;
    /** Outputs the selected chips play on; allOutputs when none is set. */
    juce::uint32 computeOutputMask() const;
    /** The output unit id plays on: its chip's own choice, else the output
        fixed for the channel (assignedOutput), else −1 (all outputs). */
    int unitOutput (const juce::String& id) const;
    /** The output box shows the selected unit's output, or what the
        selected units play on. */
    void updateOutputChoice();

    ChannelTarget::Band resolveBand (const juce::String& id, const std::vector<float>* curve, double rate,
                                     BandSource& source) const;
    /** The band of several units: the widest high and low ends. */
    static ChannelTarget::Band combineBands (const std::vector<ChannelTarget::Band>& bands);
    static juce::String frequencyLabel (float hz);
    static juce::uint32 scoreColour (float score);
    static juce::String bandSourceText (BandSource source);

    const std::vector<Measured>& getMeasurements() const noexcept { return measured; }

    /** What the page works out once per sweep result: the block sums of its
        magnitude (fast band averages) and the band read from it. */
    struct MeasuredBands
    {
        SpectrumPowers powers;
        bool detected = false;          // detectUnitBand found a band of the unit's own
        ChannelTarget::Band band;
    };
    /** How many sweep results have been analysed (MeasuredBands built):
        once per result, however often the page rebuilds or rescores. */
    int measuredAnalyses = 0;
    /** How many times the measurements were fetched from measuredProvider. */
    int measuredFetches = 0;

    /** The analysis of a measured record, when it is the one the page holds
        (null otherwise). */
    const MeasuredBands* bandsOf (const Measured& m) const;

    // AudioIODeviceCallback
    void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs,
                                           int numOutputs, int numSamples,
                                           const juce::AudioIODeviceCallbackContext&) override;
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override {}

    void timerCallback() override;
    void stopActivity() override;
    bool deviceInterrupted (const juce::String& reason) override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // Widgets (public for the tests).
    juce::Label hint;
    std::unique_ptr<SpectrumDisplay> chart;
    std::unique_ptr<HarmanGaugeComponent> gauge;
    juce::TextButton playButton, clearButton;
    juce::ComboBox outputBox;
    juce::Label tiltCaption;
    juce::ComboBox tiltBox;
    juce::Label levelCaption;
    juce::Slider levelSlider;
    juce::Label infoLabel, statusLabel, averageLabel;
    juce::TextButton applyButton;

    // State.
    juce::OwnedArray<ChannelGroupBox> groupBoxes;
    juce::OwnedArray<ChannelBtn> chips;
    int groupsHeight = 0;
    std::vector<ChipEntry> entries;
    std::set<juce::String> selected;
    /** The channels page's enabled set (the shell may write it, then rebuild). */
    std::set<juce::String> enabledChannels;
    std::vector<Measured> measured;
    std::optional<juce::int64> fetchedMark;   // measuredMark when measured was fetched
    std::vector<float> targetFreqs, targetDb;
    std::map<juce::String, LiveState> live;
    std::map<juce::String, TargetAdjust> adjust;
    ChannelTarget::Score score;
    BandSource bandSource = 2;
    bool usingLive = false;
    std::vector<float> summedSweeps;
    bool usingSum = false;
    bool tooQuiet = false;
    float signalDbfs = -120.0f;
    float snrDb = 0.0f;
    float unitSum = 0.0f;
    int unitCount = 0;
    /** The live results, by channel id, of the units measured alone that the
        last average looked at: what the page counts, for the guided mode's
        per-unit verdict to read. */
    std::map<juce::String, ChannelTarget::LiveResult> liveResults;

    std::atomic<bool> running { false };
    std::atomic<bool> noisePhase { true };
    std::atomic<juce::uint32> outputMask { allOutputs };
    CallbackRegistration callback;
    std::atomic<double> sampleRate { 48000.0 };

    /** Bounds of the chart card and the fix card (x < 0: no fix card), in
        the coordinates of the page's content. */
    juce::Rectangle<int> chartCard, fixCard;

    /** The least height the page's content needs: below it the content
        keeps that height and scrolls. */
    int minimumContentHeight() const noexcept;

    /** Holds every child of the page and paints the cards. */
    struct Content : juce::Component
    {
        explicit Content (ChannelTargetPanel& p) : page (p) {}
        void paint (juce::Graphics& g) override { page.paintCards (g); }
        ChannelTargetPanel& page;
    };
    Content content { *this };
    juce::Viewport viewport;

    /** A live microphone spectrum (the unit's pink noise, or the cabin
        heard in silence) as a response: levelled as the unit's pink noise
        is and corrected for the microphone, as a sweep is. The unit's and
        the cabin's are scored and judged against each other on this scale;
        the signal-to-noise ratio reads the spectra themselves. */
    static std::vector<float> liveResponse (const std::vector<float>& spectrumDb, double rate);

    /** What the page shows for a set of units: the data scored, its band,
        the expected response, the score and the signal-to-noise verdict. */
    struct Evaluation
    {
        bool hasCurve = false;
        std::vector<float> drawn;               // the curve moved onto the target
        double rate = 48000.0;
        ChannelTarget::Band band;
        BandSource bandSource = 2;
        std::vector<float> targetHz, targetDb;  // the expected response
        ChannelTarget::Score score;
        bool usingLive = false, usingSum = false;
        std::vector<float> summedSweeps;
        bool tooQuiet = false;
        float signalDbfs = -120.0f, snrDb = 0.0f;
    };

    /** Scores the units `ids` played together as the gauge shows them: their
        live result of at least liveFrames frames, else their sweeps; against
        the target with the tilt and level set for that combination. A live
        result's band read from it is kept from the first call on. */
    Evaluation evaluate (const std::set<juce::String>& ids, bool draw = true);

private:
    /** Mean of the one-third-octave levels of a spectrum (dB, on the bin
        grid of rate) at count points spread logarithmically from fromHz to
        toHz. */
    static float meanBandLevel (const std::vector<float>& dB, double rate, float fromHz, float toHz, int count);

    /** Has the engine's microphone analysis start again, so that the next
        spectrum the timer reads holds only what is heard from now on. */
    void forgetMicrophone();
    void paintCards (juce::Graphics&);
    void paintFixList (juce::Graphics&, juce::Rectangle<int> card);
    int chipOutput (const juce::String& id) const;
    /** Stops a run that did not end by the play button: a run without a
        live result of its own (fewer than liveFrames frames) puts back the
        live result its combination had before it, and the status line says
        it stopped. */
    void stopPartWay();

    /** measured's analyses, one per record in the same order. */
    std::vector<std::shared_ptr<const MeasuredBands>> measuredBands;
    void analyseMeasurements (std::vector<Measured> previous, std::vector<std::shared_ptr<const MeasuredBands>> previousBands);

    juce::String runKey;                     // the combination the run measures
    std::optional<LiveState> earlierLive;    // its live result before the run
    juce::String stoppedKey;                 // the combination whose run stopped part way

    AudioEngine& engine;
    std::vector<float> noiseBlock;   // sized before audio starts, never grown on the audio thread
    PinkNoiseSource pink;
    std::vector<float> spectrum;     // scratch copy of the microphone spectrum
    InputWatchdog inputWatchdog;

public:
    /** Why the measurement could not start or stopped; the status line shows
        it while nothing runs (refreshScore). */
    DeviceNotice deviceNotice { engine, nullptr };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChannelTargetPanel)
};
