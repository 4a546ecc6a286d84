#pragma once

#include "core/InputRoute.h"
#include "core/OutputRoute.h"
#include "core/PinkNoiseSource.h"
#include "core/RmsWindow.h"
#include "widgets/InputWatchdog.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

/** The audio side of the two level pages (level matching, left/right level):
    the page's own pink noise on all outputs or one, a half-second RMS meter
    on the microphone channel, and the level of the noise the microphone
    hears while nothing plays.

    The message thread writes outputIndex, playingRow and playing (playingRow
    before playing on start, playing first on stop); the audio thread reads
    them and publishes the meter's level. prepare() runs from the page's
    audioDeviceAboutToStart; process() runs on the audio thread, allocates
    nothing and never waits: a block longer than the scratch buffer is
    generated in pieces. */
class AudioEngine;
class SpectrumDisplay;

class LevelPageAudio
{
public:
    LevelPageAudio();

    /** Rate, meter window (int (rate · 0.5)) and a scratch block of
        max(1024, the device's buffer size) samples. */
    void prepare (juce::AudioIODevice* device);

    /** Clears every output, adds the noise when a row plays (on every
        output, or on device output outputIndex, found among the device's
        switched-on outputs activeOutputs: OutputRoute), meters device
        input micChannel, found among the switched-on inputs activeInputs
        (InputRoute; nothing when it is switched off or missing), and tells
        inputWatchdog about it; while neither a row nor the engine's own
        output (engineOutputOn) plays, the input also goes to the noise
        meter. */
    void process (const float* const* inputs, int numInputs,
                  float* const* outputs, int numOutputs, int numSamples, int micChannel,
                  bool engineOutputOn, std::uint64_t activeOutputs = OutputRoute::allOutputs,
                  std::uint64_t activeInputs = InputRoute::allInputs) noexcept;

    /** Fills count samples of the page's pink noise (at the pages' level). */
    void generatePink (float* out, int count) noexcept { pink.fill (out, count); }

    float levelDb() const noexcept { return meter.getLevelDb(); }

    /** Starts the meter afresh because what it listens to changed (another
        row, another output): what the window holds is dropped and, while a
        row plays, so is the first window after the change, which still
        carries the previous sound on its way through the device and the car.
        The meter is ready again once its window is full of the new sound
        (RmsWindow::isFull): a second after a row starts to play. Message
        thread, after the playing row, playing and the output are stored. */
    void restartMeter() noexcept { meterRun.fetch_add (1); }

    /** The meter's level is a reading of what it has heard since the last
        restartMeter(): a whole window of it. */
    bool meterReady() const noexcept { return readyRun.load() == meterRun.load(); }

    /** The level (dBFS) of what the microphone hears while nothing plays,
        once it has heard that long enough since the device started (each
        start of the microphone starts the device for the page); none before.
        The noise meter takes the input only from half a second after
        anything played (what played is still on its way through the device
        and the car), and it keeps the last noiseWindowSeconds it took:
        noise heard between two rows counts with that heard before them.
        Another microphone channel starts it afresh. */
    std::optional<float> noiseDb() const noexcept;

    static constexpr double noiseWindowSeconds = 2.0;
    static constexpr double noiseLearntSeconds = 0.5;
    static constexpr double settleSeconds = 0.5;

    /** Fills a page's output box with the output choices (OutputChoice),
        all outputs selected, and gives it the pages' tooltip. */
    static void fillOutputBox (juce::ComboBox& box);

    /** The colours of a row's play button when it does not play, and when
        it plays (red "중지"). */
    static void stylePlayButton (juce::TextButton& button);
    static void styleStopButton (juce::TextButton& button);

    /** Shows the engine's latest microphone spectrum (calibrated) on chart;
        without one the chart keeps its trace. */
    static void showMicSpectrum (AudioEngine& engine, SpectrumDisplay& chart, double sampleRate);

    std::atomic<int> outputIndex { -1 };    // −1 all outputs, else one output
    std::atomic<bool> playing { false };
    std::atomic<int> playingRow { -1 };
    double sampleRate = 48000.0;
    RmsWindow meter;
    RmsWindow noiseMeter;                    // the microphone while nothing plays
    InputWatchdog inputWatchdog;             // armed while the microphone runs
    std::vector<float> scratch;

private:
    PinkNoiseSource pink;
    std::atomic<unsigned> meterRun { 0 }, readyRun { 0 };
    unsigned meteredRun = 0;     // audio thread: the run the meter's contents belong to
    int samplesToIgnore = 0;     // audio thread: what is left of the ignored window

    void takeNoise (const float* input, int numSamples) noexcept;
    std::atomic<bool> noiseLearnt { false };
    int settleSamples = 0, learntSamples = 0;   // set by prepare()
    int quietToSkip = 0;         // audio thread: input still carrying what played
    int noiseChannel = -1;       // audio thread: the input the noise meter holds
};
