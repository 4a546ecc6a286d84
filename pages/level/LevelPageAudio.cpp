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
    // A new start of the device starts the meter afresh as well.
    meteredRun = meterRun.load() - 1u;
    readyRun.store (meteredRun);
    const int block = device != nullptr ? device->getCurrentBufferSizeSamples() : 0;
    scratch.assign ((size_t) std::max (1024, block), 0.0f);
}

void LevelPageAudio::process (const float* const* inputs, int numInputs,
                              float* const* outputs, int numOutputs, int numSamples, int micChannel) noexcept
{
    BlockPieces::clearOutputs (outputs, numOutputs, numSamples);

    if (playing.load() && playingRow.load() >= 0)
    {
        const int out = outputIndex.load();
        BlockPieces::fill (scratch, numSamples, [&] (float* piece, int offset, int n) {
            generatePink (piece, n);
            if (out < 0)
                BlockPieces::copyToOutputs (outputs, numOutputs, piece, offset, n);
            else if (out < numOutputs && outputs[out] != nullptr)
                juce::FloatVectorOperations::copy (outputs[out] + offset, piece, n);
        });
    }

    const unsigned run = meterRun.load();
    if (run != meteredRun)
    {
        meteredRun = run;
        readyRun.store (run - 1u);
        meter.clear();
        samplesToIgnore = playing.load() ? meter.getWindowSize() : 0;
    }

    if (numInputs >= 1 && inputs != nullptr)
    {
        const int ch = juce::jlimit (0, numInputs - 1, micChannel);
        if (inputs[ch] != nullptr)
        {
            inputWatchdog.blockArrived();
            const int ignored = std::min (samplesToIgnore, numSamples);
            samplesToIgnore -= ignored;
            if (ignored < numSamples)
            {
                meter.push (inputs[ch] + ignored, numSamples - ignored);
                readyRun.store (run);
            }
        }
    }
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
