#pragma once

#include "core/DropoutCheck.h"
#include "core/ExpSweep.h"
#include "widgets/BackgroundJob.h"
#include "widgets/CallbackRegistration.h"
#include "widgets/ChartZoom.h"
#include "widgets/DeviceNotice.h"
#include "widgets/InputWatchdog.h"
#include "widgets/OutputToggles.h"
#include "widgets/PanelActivity.h"
#include "widgets/VYRLookAndFeel.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class AudioEngine;

/** The page "imaging": where a listener in the driver's seat hears the
    stereo image. One sweep through the left outputs, then one through the
    right outputs, each recorded at the driver's head; the level and arrival
    differences place the image between −1 (left) and +1 (right), the
    left-minus-right curve shows where it leans, and the deviating bands can
    be heard as sine tones on either side.

    The members are defined in ImagingPanel.cpp (construction, measurement
    road, audio callback, band preview), ImagingPanelAnalysis.cpp (side
    analysis, verdict, bands) and ImagingPanelView.cpp (layout, painting,
    chart, band list). */
class ImagingPanel : public juce::Component,
                     public juce::Timer,
                     public juce::AudioIODeviceCallback,
                     public PanelActivity
{
public:
    struct SideResult
    {
        std::vector<float> power;
        double binHz = 0.0;
        std::vector<float> smoothedDb;
        float arrivalMs = 0.0f;
        bool valid = false;
        bool noArrival = false;   // recorded, but nothing in it stands out of the noise
        bool eventOnSound = false; // recorded, but an event on the side's own sound may have moved its arrival
        bool levelDisturbed = false; // recorded, but sound that came and went (a voice) moved its level
    };

    struct Verdict
    {
        juce::String title, detail;
        juce::uint32 colour = VYRLookAndFeel::secondaryText;
        float position = 0.0f;
    };

    struct Region
    {
        float loHz = 0.0f, hiHz = 0.0f, meanDiffDb = 0.0f;
        int points = 0;
    };

    struct Layout
    {
        juce::Rectangle<int> controls, outputs, hint, chart, bands, preview, verdictBar, verdictText;
    };

    /** The band list beside the chart. */
    class RegionList : public juce::Component
    {
    public:
        explicit RegionList (ImagingPanel& owner);
        void paint (juce::Graphics& g) override;
        void mouseDown (const juce::MouseEvent& e) override;

    private:
        ImagingPanel& owner;
    };

    explicit ImagingPanel (AudioEngine& engine);
    ~ImagingPanel() override;

    // Measurement --------------------------------------------------------
    void startMeasurement();
    std::vector<int> selectedOutputs (bool left) const;
    void startSide (bool left);
    void finishSide (bool left);
    void endMeasurement();
    SideResult analyseSide (const std::vector<float>& recording) const;
    void smoothSide (SideResult& result) const;
    /** What analyseSide does, on any thread: a side's recording of the
        sweep at sampleRate, smoothed to the 1/n-octave grid. */
    static SideResult analyseRecording (const std::vector<float>& recording, const ExpSweep& sweep, double sampleRate,
                                        const std::vector<float>& grid, int n);
    static void smoothOn (SideResult& result, const std::vector<float>& grid, int n);
    void setSmoothing (int n);
    Verdict judgeCentre() const;

    /** The level difference is the mean over the grid from here to here. */
    static constexpr float levelLowHz = 100.0f, levelHighHz = 10000.0f;

    /** The display grid of 1/n-octave smoothing: 20·2^(k/n) Hz up to 20020 Hz. */
    static std::vector<float> displayGrid (int n);
    static Verdict verdictFor (const SideResult& left, const SideResult& right, const std::vector<float>& grid);

    // Bands and preview -------------------------------------------------
    void findRegions();
    static std::vector<Region> findRegionsIn (const SideResult& left, const SideResult& right, const std::vector<float>& grid);
    static juce::String fixAdvice (const Region& region);
    static juce::String formatBandHz (float hz);
    void updatePreviewControls();
    void startPreview (int mode);
    void stopPreview();

    // Chart --------------------------------------------------------------
    void paintDeviationChart (juce::Graphics& g, juce::Rectangle<int> area);
    void zoomFrequency (float factor);
    void zoomDeviation (float factor);
    juce::Colour deviationColour (float meanDb) const;
    /** The level grid lines of the chart for a span of ±s dB. */
    static std::vector<int> levelGrid (float s);

    static Layout computeLayout (int width, int height);

    // Component, timer, audio --------------------------------------------
    void stopActivity() override;
    bool deviceInterrupted (const juce::String& reason) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void timerCallback() override;
    void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs,
                                           float* const* outputs, int numOutputs, int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override {}

    // State, visible to tests ---------------------------------------------
    const SideResult& getLeft() const noexcept { return leftResult; }
    const SideResult& getRight() const noexcept { return rightResult; }
    const std::vector<float>& getGrid() const noexcept { return grid; }
    const std::vector<Region>& getRegions() const noexcept { return regions; }
    int getSelectedRegion() const noexcept { return selectedRegion; }
    void selectRegion (int index);
    int getState() const noexcept { return state; }
    bool isCallbackRegistered() const noexcept { return callback.isAdded(); }
    int getPreviewMode() const noexcept { return previewMode.load(); }
    float getPreviewHz() const noexcept { return previewHz.load(); }
    void setSampleRateForTest (double rate) { sampleRate = rate; }
    void setResultsForTest (const SideResult& l, const SideResult& r) { leftResult = l; rightResult = r; }
    const ExpSweep& getSweep() const noexcept { return *sweep; }
    /** A side's recording is being analysed (on the page's analysis thread). */
    bool isAnalysing() const noexcept { return analysis.isRunning(); }
    int getCaptureTarget() const noexcept { return captureTarget; }

    float viewLowHz = 20.0f, viewHighHz = 20000.0f, deviationSpan = 12.0f;
    int colourMode = 1;

    juce::ComboBox lengthBox, smoothingBox, colourBox;
    juce::TextButton listenLeft, listenRight, listenBoth, stopPreviewButton;
    juce::Label previewCaption;
    juce::TextButton startButton, stopButton;
    juce::Label statusLabel, hintLabel;
    OutputToggles leftOutputs, rightOutputs;

private:
    void setIdle();
    /** Ends a run that gives no result, saying `why`; the results measured
        before it come back. */
    void refuseRun (const juce::String& why);
    /** The results measured before the run that now ends without one. */
    void putBackEarlierResults();
    /** The output toggles follow the device's active outputs; a run in
        progress keeps them until it ends. */
    void followDeviceOutputs();
    /** The side's analysis came in: judged and the run goes on. */
    void sideAnalysed (bool left, SideResult result);

    AudioEngine& engine;
    DeviceNotice notice;              // on statusLabel, blank when it goes
    std::unique_ptr<RegionList> regionList;
    ChartZoom zoom;

    // Shared with the analysis of a side, which may outlive a new sweep (a
    // run stopped and started again while a long side was analysed).
    std::shared_ptr<const ExpSweep> sweep { std::make_shared<const ExpSweep>() };
    SideResult leftResult, rightResult;
    SideResult earlierLeft, earlierRight;   // the results before the run, for a run that ends without one
    std::vector<float> grid;
    int smoothingN = 3;

    // The audio thread starts a side only when `running` is set, and the
    // message thread writes the output list and the positions before it
    // sets it: one store publishes the whole start, so playback and capture
    // begin in the same block.
    std::atomic<bool> running { false };
    std::atomic<bool> playing { false }, capturing { false };
    std::atomic<int> playPosition { 0 };
    std::vector<int> activeOutputs;
    std::mutex outputsLock;           // the preview lists; the audio thread only try-locks it
    std::mutex captureLock;
    std::vector<float> capture;
    int captureTarget = 0;
    int state = 0;
    int switchCountdown = 0;
    bool sideRepeated = false;   // the side now measured is measured again after an event on its sound
    // The recording of the side just measured is analysed here (a 60 s side
    // takes seconds); the timer, or the job's own poll, takes the result. A
    // run stopped or left meanwhile leaves it behind.
    BackgroundJob<SideResult> analysis;
    int ticksAnalysing = 0;   // timer ticks since the side's analysis started
    InputWatchdog inputWatchdog;
    DropoutCheck dropoutCheck;        // the device's dropouts since the side started
    CallbackRegistration callback;
    double sampleRate = 48000.0;

    std::vector<Region> regions;
    int selectedRegion = -1;
    std::atomic<int> previewMode { 0 };
    std::atomic<float> previewHz { 1000.0f };
    std::atomic<float> previewTargetGain { 0.0f };
    float previewGain = 0.0f;
    double previewPhase = 0.0;
    std::vector<int> previewLeftOutputs, previewRightOutputs;

    bool hovering = false;
    juce::Point<float> hoverPosition;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ImagingPanel)
};
