#include "pages/level/LevelPageAudio.h"

#include "core/AudioEngine.h"
#include "core/BlockPieces.h"
#include "core/MicCalibration.h"
#include "core/SpectrumAnalyser.h"
#include "core/Utf8.h"
#include "widgets/OutputChoice.h"
#include "widgets/SpectrumDisplay.h"
#include "widgets/VYRLookAndFeel.h"

#include <algorithm>

LevelPageAudio::LevelPageAudio()
{
    scratch.assign (1024, 0.0f);
}

void LevelPageAudio::prepare (juce::AudioIODevice* device)
{
    sampleRate = device != nullptr ? device->getCurrentSampleRate() : 48000.0;
    if (! (sampleRate > 0.0))
        sampleRate = 48000.0;
    meter.prepare ((int) (sampleRate * 0.5));
    noiseLearnt.store (false);
    noiseMeter.prepare ((int) (sampleRate * noiseWindowSeconds));
    settleSamples = (int) (sampleRate * settleSeconds);
    learntSamples = (int) (sampleRate * noiseLearntSeconds);
    // What the outputs carried before the start is not known: the noise
    // meter waits as after a row.
    quietToSkip = settleSamples;
    noiseChannel = -1;
    // A new start of the device starts the meter afresh as well.
    meteredRun = meterRun.load() - 1u;
    readyRun.store (meteredRun);
    const int block = device != nullptr ? device->getCurrentBufferSizeSamples() : 0;
    scratch.assign ((size_t) std::max (1024, block), 0.0f);
}

void LevelPageAudio::process (const float* const* inputs, int numInputs,
                              float* const* outputs, int numOutputs, int numSamples, int micChannel,
                              bool engineOutputOn, std::uint64_t activeOutputs, std::uint64_t activeInputs) noexcept
{
    BlockPieces::clearOutputs (outputs, numOutputs, numSamples);

    // The run first: a restart is stored after playing, so a block that
    // sees the new run also sees the row that plays in it.
    const unsigned run = meterRun.load();
    const bool rowPlays = playing.load();
    if (rowPlays && playingRow.load() >= 0)
    {
        const int out = outputIndex.load();
        float* const only = out >= 0 ? OutputRoute::bufferOf (outputs, numOutputs, out, activeOutputs) : nullptr;
        BlockPieces::fill (scratch, numSamples, [&] (float* piece, int offset, int n) {
            generatePink (piece, n);
            if (out < 0)
                BlockPieces::copyToOutputs (outputs, numOutputs, piece, offset, n);
            else if (only != nullptr)
                juce::FloatVectorOperations::copy (only + offset, piece, n);
        });
    }

    if (run != meteredRun)
    {
        meteredRun = run;
        readyRun.store (run - 1u);
        meter.clear();
        samplesToIgnore = rowPlays ? meter.getWindowSize() : 0;
    }

    // What plays now reaches the microphone later, and for a while after it
    // stops: the noise meter waits from the last block anything played.
    const bool quiet = ! rowPlays && ! engineOutputOn;
    if (! quiet)
        quietToSkip = settleSamples;

    {
        const int ch = micChannel;
        if (const float* mic = InputRoute::bufferOf (inputs, numInputs, ch, activeInputs))
        {
            inputWatchdog.blockArrived();
            const int ignored = std::min (samplesToIgnore, numSamples);
            samplesToIgnore -= ignored;
            if (ignored < numSamples)
            {
                meter.push (mic + ignored, numSamples - ignored);
                if (meter.isFull())
                    readyRun.store (run);
            }

            if (ch != noiseChannel)
            {
                // Another microphone input: its noise is learnt afresh (the
                // first block after prepare() finds the meter clear).
                if (noiseChannel >= 0)
                {
                    noiseLearnt.store (false);
                    noiseMeter.clear();
                    quietToSkip = settleSamples;
                }
                noiseChannel = ch;
            }
            if (quiet)
                takeNoise (mic, numSamples);
        }
    }
}

void LevelPageAudio::takeNoise (const float* input, int numSamples) noexcept
{
    const int skipped = std::min (quietToSkip, numSamples);
    quietToSkip -= skipped;
    if (skipped < numSamples)
    {
        noiseMeter.push (input + skipped, numSamples - skipped);
        if (noiseMeter.filled >= learntSamples)
            noiseLearnt.store (true);
    }
}

std::optional<float> LevelPageAudio::noiseDb() const noexcept
{
    // The level first: a level read while the noise is learnt afresh is -120
    // only once the learnt flag is already down.
    const float level = noiseMeter.getLevelDb();
    if (! noiseLearnt.load())
        return std::nullopt;
    return level;
}

void LevelPageAudio::fillOutputBox (juce::ComboBox& box)
{
    box.setTooltip (OutputChoice::tooltip());
    OutputChoice::fill (box);
}

void LevelPageAudio::stylePlayButton (juce::TextButton& b)
{
    b.setClickingTogglesState (true);
    b.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff0d5e81));
    b.setColour (juce::TextButton::textColourOffId, juce::Colour (0xff5db3d9));
    b.setColour (juce::TextButton::buttonOnColourId, juce::Colour (VYRLookAndFeel::accent));
    b.setColour (juce::TextButton::textColourOnId, juce::Colours::white);
}

void LevelPageAudio::styleStopButton (juce::TextButton& b)
{
    b.setColour (juce::TextButton::buttonColourId, juce::Colour (VYRLookAndFeel::alert));
    b.setColour (juce::TextButton::buttonOnColourId, juce::Colour (VYRLookAndFeel::alert));
    b.setColour (juce::TextButton::textColourOffId, juce::Colours::white);
    b.setColour (juce::TextButton::textColourOnId, juce::Colours::white);
}

void LevelPageAudio::showMicSpectrum (AudioEngine& engine, SpectrumDisplay& chart, double rate)
{
    std::vector<float> data;
    if (engine.micAnalyser == nullptr || ! engine.micAnalyser->getLatest (data) || data.empty())
        return;
    MicCalibration::instance().applyToSpectrum (data, rate);
    chart.sampleRate = rate;
    chart.setTrace (0, data, VYRLookAndFeel::highlight, utf8 ("마이크").toStdString(), true, false);
}
