#pragma once

#include <memory>

class SpectrumDisplay;

/** The microphone spectrum chart of the level and response pages. */
namespace MicSpectrumChart
{
/** A chart set for the microphone analyser: 48000 Hz, 16384-point bins,
    −90 … +15 dB. The page shows it and updates sampleRate from its device. */
std::unique_ptr<SpectrumDisplay> make();
} // namespace MicSpectrumChart
