#pragma once

#include "core/CrossoverFilter.h"
#include "core/DeviceManager.h"
#include "core/EngineFilters.h"
#include "core/GraphicEqGains.h"
#include "core/InputRoute.h"
#include "core/OutputRoute.h"
#include "core/PeqBand.h"
#include "core/SpectrumAnalyser.h"
#include "core/TransferFunctionEngine.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

/** The one owner of the audio interface and of the live signal path.

    It opens the system's default device (2 inputs, 2 outputs) and stays the
    device manager's first audio callback for the whole run; measuring pages
    add their own callbacks to deviceManager. While its output is on it plays
    pink noise or a looped music file through gain, the 31-band graphic
    equaliser, the crossover preview and the output delay stage, the same mono
    signal on every output. It always analyses the microphone input
    (micAnalyser, inputPeak); while the output is on it also analyses the
    generated signal (referenceAnalyser) and feeds generated signal and
    microphone to transferFunction.

    Threads: every operation except the device callbacks runs on the message
    thread. Scalar state shared with the audio thread is atomic. The equaliser
    and crossover sections are guarded by eqLock and crossoverLock, which the
    audio thread takes once per block and the message thread only while it
    redesigns; the two are never held together. */
class AudioEngine : public juce::AudioIODeviceCallback
{
public:
    AudioEngine();
    ~AudioEngine() override;

    AudioEngine (const AudioEngine&) = delete;
    AudioEngine& operator= (const AudioEngine&) = delete;

    /** Opens the default device with 2 inputs and 2 outputs (an error leaves
        the engine without device: silent, 48000 Hz), copies micInputChannel
        from ReferenceLevels and, when the device has that input but it is
        not among the ones it opened with, switches it on
        (switchOnMicInput), registers the engine as audio callback and as
        listener of every device type. Called once. */
    void initialiseDevice();

    /** The device that is open and running, nullptr when there is none. A
        device that closed under the program (an audio server that went
        away), stopped by itself or reported an error counts as none: the
        output goes off at once, and the device manager closes it soon after
        on the message thread, so getCurrentAudioDevice() is nullptr too. */
    juce::AudioIODevice* activeDevice();

    /** True when a device runs. After initialiseDevice(), when none does, the
        device that vanished (or else the default device) is opened again
        first. */
    bool ensureDevice();

    /** Name of the device that vanished under the program, until it or
        another device runs again; empty otherwise. */
    const juce::String& getLostDeviceName() const noexcept { return lostDeviceName; }

    /** Told on the message thread, once per event, when the device stopped
        under the program for a reason nobody here chose: it vanished or
        failed, or it was restarted or closed from outside the engine. The
        text says which, in one sentence the pages show as their status.
        Whatever played or recorded through the device has stopped. */
    std::function<void (const juce::String& reason)> onInterrupted;

    /** The reasons onInterrupted gives. */
    static juce::String vanishedText (const juce::String& deviceName);
    static juce::String restartedText();

    /** What a page says when it cannot start because the device vanished
        (named) or none is open at all (empty name). */
    static juce::String missingText (const juce::String& deviceName);

    /** missingText for the device that vanished, or for no device when none
        vanished: what a page shows when ensureDevice() or startOutput() says
        no. */
    juce::String missingDeviceText() const { return missingText (lostDeviceName); }

    /** mode 1 pink noise, 2 the loaded file (false, nothing changed, when no
        file is loaded), anything else silence. After initialiseDevice(),
        when no device is active, the default device is opened again first;
        when that fails too the output stays off and the result is false.
        Resets both analysers, for mode 2 drops a pending seek and starts
        the transport, then raises outputEnabled. The pink-noise state and
        the transfer function stay. */
    bool startOutput (int newMode);

    /** Clears outputEnabled and stops the file transport. */
    void stopOutput();

    /** The first user resets and enables transferFunction; the last release
        disables it. Releases beyond the acquisitions are ignored. */
    void acquireTransferFunction();
    void releaseTransferFunction();

    /** Loads a music file for mode 2 (looped, read ahead on readerThread).
        False when no format reads it; the previous file then stays. Does not
        start playback and leaves outputEnabled and mode alone. */
    bool loadFile (const juce::File& file);

    /** Redesigns the 31 equaliser sections under eqLock; the filter memory is
        kept so a gain change does not click. */
    void setGraphicEqGains (const GraphicEqGains& gains);

    /** Redesigns the equaliser sections from eqGains at sampleRate. The
        caller holds eqLock. */
    void updateGraphicEq();

    /** Stores the crossover preview settings and redesigns its high-pass and
        low-pass cascades (designCrossoverCascade) and one peaking section per
        PEQ band under crossoverLock; all section states start from 0. */
    void setCrossover (float hpfHz, int hpfSlope, int hpfType,
                       float lpfHz, int lpfSlope, int lpfType,
                       const std::vector<PeqBand>& peqs);

    /** Stops listening to the device types, removes the audio callback and
        closes the device. Safe to call more than once. */
    void shutdown();

    //==============================================================================
    void audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                           float* const* outputChannelData, int numOutputChannels,
                                           int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override;
    void audioDeviceError (const juce::String& message) override;

    //==============================================================================
    DeviceManager deviceManager;
    juce::AudioFormatManager formatManager;
    juce::TimeSliceThread readerThread { "VYR Audio File Reader" };

private:
    std::unique_ptr<juce::AudioFormatReaderSource> readerSource;
    juce::AudioTransportSource transport;

public:
    juce::String loadedFileName;                            // file name of the loaded music file
    std::unique_ptr<SpectrumAnalyser> referenceAnalyser;    // generated signal after gain, before EQ
    std::unique_ptr<SpectrumAnalyser> micAnalyser;          // microphone input
    std::unique_ptr<TransferFunctionEngine> transferFunction;
    int tfUsers = 0;                                        // message thread only

    std::atomic<bool> outputEnabled { false };
    std::atomic<bool> eqEnabled { false };
    std::atomic<float> gain { 1.0f };                       // linear
    std::atomic<int> delaySamples { 0 };                    // output delay; nothing sets it, so it passes through
    std::atomic<int> mode { 0 };                            // 0 silence, 1 pink noise, 2 music file
    std::atomic<int> fileChannels { 2 };                    // channels of the file mixed to mono, 1 or 2
    std::atomic<double> fileLengthSec { 0.0 };
    std::atomic<double> positionSec { 0.0 };                // written by the audio thread in mode 2
    std::atomic<double> seekSec { -1.0 };                   // seek request in seconds, −1 none
    std::atomic<double> sampleRate { 48000.0 };             // rate of the running device
    std::atomic<int> micInputChannel { 0 };                 // device input of the microphone (from 0), never moved to another
    std::atomic<float> inputPeak { 0.0f };                  // largest |x| since a reader exchanged it for 0
    std::atomic<std::uint64_t> activeOutputs { OutputRoute::allOutputs };   // switched-on outputs of the running device

    /** The buffer of device output `output` (the device's own number, from
        0) in a block the device manager hands its callbacks, which carries
        only the switched-on outputs: nullptr when that output is switched
        off or not in the block. Every page that plays on a chosen output
        finds it here. Audio thread. */
    float* outputBuffer (float* const* outputs, int numOutputs, int output) const noexcept
    {
        return OutputRoute::bufferOf (outputs, numOutputs, output, activeOutputs.load (std::memory_order_relaxed));
    }

    /** Why a signal chosen for device output `output` (−1 all) cannot play on
        the open device (OutputRoute::problemWith); empty when it can or when
        no device is open. */
    juce::String outputProblem (int output) { return OutputRoute::problemWith (output, deviceManager.getCurrentAudioDevice()); }

    std::atomic<std::uint64_t> activeInputs { InputRoute::allInputs };     // switched-on inputs of the running device

    /** The buffer of device input `input` (the device's own number, from 0)
        in a block the device manager hands its callbacks, which carries only
        the switched-on inputs: nullptr when that input is switched off or
        not in the block. Every page that records an input by its number
        finds it here. Audio thread. */
    const float* inputBuffer (const float* const* inputs, int numInputs, int input) const noexcept
    {
        return InputRoute::bufferOf (inputs, numInputs, input, activeInputs.load (std::memory_order_relaxed));
    }

    /** The sentence naming those of `inputs` (device numbers from 0) that
        the open device has switched off (InputRoute::problemWith); empty
        when none is or when no device is open. */
    juce::String inputProblem (const std::vector<int>& inputs)
    {
        return InputRoute::problemWith (inputs, deviceManager.getCurrentAudioDevice());
    }

    /** The microphone's buffer in a block the device manager hands its
        callbacks: device input micInputChannel (inputBuffer), nullptr when
        that input is switched off or the device lacks it. No other input
        ever stands in for it. Every page that records the microphone takes
        it from here. Audio thread. */
    const float* micInput (const float* const* inputs, int numInputs) const noexcept
    {
        return inputBuffer (inputs, numInputs, micInputChannel.load (std::memory_order_relaxed));
    }

    /** Why the microphone cannot be recorded on the open device: its input
        is switched off or the device has none of that number
        (InputRoute::recordingProblem); empty when it can or when no device
        is open. */
    juce::String micProblem()
    {
        return InputRoute::recordingProblem (micInputChannel.load(), deviceManager.getCurrentAudioDevice());
    }

private:
    Biquad eqFilters[31];

public:
    std::mutex eqLock;                                      // guards eqFilters and eqGains
    GraphicEqGains eqGains {};                              // what the equaliser was designed from

    std::atomic<bool> crossoverEnabled { false };

private:
    Biquad hpFilters[4], lpFilters[4];
    int hpCount = 0, lpCount = 0;
    std::vector<Biquad> peqFilters;

public:
    std::mutex crossoverLock;                               // guards the crossover sections

private:
    CrossoverFilter crossover;
    PinkNoiseFilter pinkState;
    std::vector<float> delayRing;
    int delayIndex = 0;
    std::vector<float> generated;
    std::vector<float> outputBlock;
    juce::AudioBuffer<float> fileBlock;

    std::atomic<bool> fileLoaded { false };                 // readerSource is set (read by the audio thread)
    std::atomic<double> transportRate { 0.0 };              // rate the transport was prepared for
    bool deviceInitialised = false;                         // initialiseDevice() ran
    std::atomic<bool> deviceFailed { false };               // the device reported an error
    std::atomic<bool> closingDevice { false };              // the engine closes or reopens the device itself
    juce::String lostDeviceName, lostDeviceType;            // the device that vanished (message thread)
    juce::AudioDeviceManager::AudioDeviceSetup lostSetup;   // and how it was set up

    // A device that stops or fails is looked at again on the message thread.
    struct DeviceWatch : juce::AsyncUpdater
    {
        explicit DeviceWatch (AudioEngine& e) : engine (e) {}
        void handleAsyncUpdate() override { engine.deviceStopped(); }
        AudioEngine& engine;
    };
    DeviceWatch deviceWatch { *this };

    // While a device is lost, its type is scanned every second for it.
    struct ReturnWatch : juce::Timer
    {
        explicit ReturnWatch (AudioEngine& e) : engine (e) {}
        void timerCallback() override { engine.lookForLostDevice(); }
        AudioEngine& engine;
    };
    ReturnWatch returnWatch { *this };

    void deviceStopped();
    void switchOnMicInput();
    void lookForLostDevice();
    void deviceBack();
    bool reopenDevice();
    void closeDevice();
};
