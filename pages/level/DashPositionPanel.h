#pragma once

#include "widgets/CallbackRegistration.h"
#include "widgets/DeviceNotice.h"
#include "widgets/OutputToggles.h"
#include "widgets/PanelActivity.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <thread>
#include <vector>

class AudioEngine;

/** The look of a two-way option button: toggleable, dark blue off, accent on. */
void styleOptionToggle (juce::TextButton& button);

/** The page "dashpos": five listening points across the dashboard. A click on
    a point plays the three band tones panned to it, or the real clip recorded
    there, on the outputs chosen for the left and the right side.

    The five clips (about 67 s of MP3) are decoded the first time the page
    needs them (real sound chosen, or a clip asked for), on a thread of the
    page's own, and again there when the device's rate changes: decoding
    them takes seconds, many times that on a busy machine, and must not hold
    the window. A clip asked for before they are ready is not played; the
    page says that it is preparing them. */
class DashPositionPanel : public juce::Component,
                          public juce::AudioIODeviceCallback,
                          public PanelActivity
{
public:
    struct Layout
    {
        juce::Rectangle<int> diagram, explanation, modeRow, toneRow, outputs;
    };

    struct PointPosition
    {
        float x, y, radius;
    };

    explicit DashPositionPanel (AudioEngine& engine);
    ~DashPositionPanel() override;

    void playSequence();
    void playTone (int kind);
    void playClip (int point, bool sequential);
    void setMode (int mode);
    std::vector<int> outputsOf (bool leftSide) const;
    static void panGains (float pan, float& left, float& right);
    static juce::String pointName (int index);
    static float pointPan (int index);
    /** Decodes the clips at sampleRate here and now, and installs them. */
    void decodeClips (double sampleRate);
    /** Starts decoding the clips at the page's rate in the background,
        unless they are ready or on their way at that rate. */
    void prepareClips();
    /** Whether the clips are decoded at the page's rate. */
    bool clipsReady() const noexcept { return clipsAreReady; }

    using Clips = std::array<juce::AudioBuffer<float>, 5>;
    /** One clip from encoded bytes at the given rate: two channels, or none
        (0 samples) when nothing can read it or stop was set on the way. */
    static juce::AudioBuffer<float> decodeClip (const void* data, size_t size, double sampleRate,
                                                const std::atomic<bool>* stop = nullptr);
    /** The five embedded clips at the given rate (empty ones once stop is set). */
    static Clips decodeEmbeddedClips (double sampleRate, const std::atomic<bool>* stop = nullptr);
    void rebuildOutputToggles();
    Layout computeLayout() const;
    static std::array<PointPosition, 5> pointPositions (juce::Rectangle<int> diagram);
    void drawDiagram (juce::Graphics& g, juce::Rectangle<int> diagram);
    void releaseCallbackIfIdle();

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& e) override;

    void audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                           float* const* outputChannelData, int numOutputChannels, int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override {}

    void stopActivity() override;
    bool deviceInterrupted (const juce::String& reason) override;

    // Read access for tests and the benchmark.
    int getSelectedPoint() const noexcept { return selectedPoint; }
    int getSoundMode() const noexcept { return soundMode; }
    double getSampleRate() const noexcept { return sampleRate; }
    const std::vector<float>& getTone (int kind) const { return tones[(size_t) juce::jlimit (0, 2, kind)]; }
    const juce::AudioBuffer<float>& getClip (int point) const { return clips[(size_t) juce::jlimit (0, 4, point)]; }
    /** Replaces one clip (the others stay as they are) and counts the clips
        as ready, ending a decoding on its way. */
    void setClipForTest (int point, juce::AudioBuffer<float> clip);
    bool isPlaying() const noexcept { return synthPlaying.load() || clipPlaying.load(); }
    bool isCallbackRegistered() const noexcept { return callback.isAdded(); }
    OutputToggles& getOutputToggles (bool leftSide) noexcept { return leftSide ? leftToggles : rightToggles; }
    juce::TextButton& getButton (int index) noexcept;   // 0…2 tones, 3 sequence, 4 synthetic, 5 real sound
    juce::String getStatusText() const { return statusLabel.getText(); }

private:
    void buildTones();
    /** Stops the engine's output and takes the outputs of both sides for
        the sound about to start; false, with the status line naming what is
        missing, when no device runs. */
    bool startCommon();
    /** The output toggles follow the device's active outputs, keeping the
        choices that still exist. */
    void followDeviceOutputs();
    /** Plays tone first, then the next `following` tones. */
    void startTones (int first, int following);
    /** Puts decoded clips in place of the ones played (under the outputs'
        lock, which the audio thread holds while it reads them). */
    void setClips (Clips decoded, double rate);
    /** Ends a decoding on its way and waits for its thread. */
    void stopDecoding();
    /** A decoding's result, on the message thread: taken when it belongs to
        the decoding started last. */
    void decodingDone (Clips decoded, double rate, int generation);

    AudioEngine& engine;
    int selectedPoint = 2;
    std::array<std::vector<float>, 3> tones;
    int soundMode = 0;
    std::array<juce::AudioBuffer<float>, 5> clips;

    juce::TextButton midwooferButton, midrangeButton, tweeterButton, sequenceButton, synthButton, realButton;
    juce::Label explanation, statusLabel;
    OutputToggles leftToggles, rightToggles;
    DeviceNotice notice;              // on statusLabel, blank when it goes

    std::atomic<bool> synthPlaying { false };
    std::atomic<int> toneIndex { 0 }, tonePos { 0 }, tonesLeft { 0 };
    std::vector<int> leftOutputs, rightOutputs;
    std::atomic<float> gainLeft { 1.0f }, gainRight { 1.0f };
    juce::CriticalSection outputsLock;
    std::atomic<bool> clipPlaying { false };
    std::atomic<int> clipPos { 0 }, clipIndex { 2 }, clipsLeft { 0 };
    CallbackRegistration callback;
    double sampleRate = 48000.0;

    // Decoding the clips, on the message thread but for the decoder itself.
    bool clipsWanted = false;         // asked for once: decoded again at a new rate
    bool clipsAreReady = false;       // the clips are those of sampleRate
    std::thread decoder;
    std::atomic<bool> stopDecoder { false };
    double decoderRate = 0.0;         // the rate the running decoder works at, 0 for none
    int decoderGeneration = 0;        // counts the decodings started

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DashPositionPanel)
};
