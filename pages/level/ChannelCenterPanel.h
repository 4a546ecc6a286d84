#pragma once

#include "core/DropoutCheck.h"
#include "widgets/CallbackRegistration.h"
#include "widgets/DeviceNotice.h"
#include "widgets/InputWatchdog.h"
#include "widgets/OutputToggles.h"
#include "widgets/PanelActivity.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class AudioEngine;

/** The page "channelcenter": whether the channel on the chosen left and right
    outputs is centred by itself. Per driver row a noise burst plays three
    times on the left outputs, then on the right ones; a matched filter gives
    each run's arrival and level, and their differences a position from −100 %
    to +100 %. The subwoofer blend measures how much the level rises when the
    subwoofer outputs join (front/back). */
class ChannelCenterPanel : public juce::Component,
                           public juce::Timer,
                           public juce::AudioIODeviceCallback,
                           public PanelActivity
{
public:
    struct Arrival
    {
        bool valid = false;
        float arrivalMs = 0.0f;
        float levelDb = 0.0f;
    };

    struct PairResult
    {
        float levelDiffDb = 0.0f;
        float arrivalDiffMs = 0.0f;
        bool valid = false;
    };

    /** The scrolling content; the page draws it through onPaint. */
    class Holder : public juce::Component
    {
    public:
        std::function<void (juce::Graphics&)> onPaint;
        void paint (juce::Graphics& g) override
        {
            if (onPaint)
                onPaint (g);
        }
    };

    explicit ChannelCenterPanel (AudioEngine& engine);
    ~ChannelCenterPanel() override;

    static Arrival matchedFilter (const std::vector<float>& recording, const std::vector<float>& stimulus, double sampleRate);
    static juce::String rowName (int row);
    static float positionOf (const PairResult& result);
    static juce::Colour positionColour (float p);
    static juce::String positionText (float p);
    static std::vector<int> mergeOutputLists (std::initializer_list<std::vector<int>> lists);

    void startRow (int row);
    void startSubBlend();
    void startSide (bool first);
    void finishSide (bool first);
    std::vector<int> outputsOf (bool leftSide) const;
    std::vector<int> subOutputs() const;
    void stopMeasurement();
    int blendRow() const;

    void paintContent (juce::Graphics& g);
    void drawRowTrack (juce::Graphics& g, juce::Rectangle<int> track, const PairResult& result, const juce::String& status);

    void stopActivity() override;
    bool deviceInterrupted (const juce::String& reason) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;
    void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs,
                                           float* const* outputs, int numOutputs, int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override {}

    // Visible to tests.
    std::array<PairResult, 4> rowResults;
    std::array<juce::String, 4> rowStatus;
    PairResult blendResult;
    juce::String blendStatus;
    std::array<juce::TextButton, 4> rowButtons;
    juce::TextButton blendButton;
    OutputToggles leftOutputs, rightOutputs;
    OutputToggleList subToggles;   // the subwoofer's outputs, one toggle per switched-on output
    Holder& getHolder() noexcept { return holder; }
    int getState() const noexcept { return state; }
    const std::vector<float>& getStimulus() const noexcept { return stimulus; }
    bool isCallbackRegistered() const noexcept { return callback.isAdded(); }
    int getCaptureTarget() const noexcept { return captureTarget; }
    size_t getCaptureCapacity() { std::lock_guard<std::mutex> g (captureLock); return capture.capacity(); }

private:
    void rebuildOutputToggles();
    /** The output toggles (both sides and the subwoofer's) follow the
        device's active outputs, keeping the choices that still exist; a run
        in progress keeps them until it ends. */
    void followDeviceOutputs();
    /** The status of the row or blend that runs or is about to start
        (measureKind, currentRow): where the device notice goes. */
    juce::String& statusOfRun();

    juce::Viewport viewport;
    Holder holder;
    juce::Label explanation;

    std::vector<float> stimulus;
    int measureKind = 0;
    int currentRow = -1;
    AudioEngine& engine;
    DeviceNotice notice;              // on the status of the row or blend it concerns
    // A run starts when `running` is set: the message thread writes the
    // output list and the positions first, so playback and capture begin in
    // the same block and the audio thread never meets a busy list.
    std::atomic<bool> running { false };
    std::atomic<bool> playing { false }, capturing { false };
    std::atomic<int> playPosition { 0 };
    std::vector<int> activeOutputs;
    std::mutex captureLock;
    std::vector<float> capture;
    int captureTarget = 0;
    int state = 0;
    int switchCountdown = 0;
    InputWatchdog inputWatchdog;
    DropoutCheck dropoutCheck;        // the device's dropouts since the run started
    CallbackRegistration callback;
    double sampleRate = 48000.0;
    int largestBlock = 4096;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChannelCenterPanel)
};
