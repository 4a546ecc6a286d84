#pragma once

#include "core/ChannelMeasurement.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

/** What the time-alignment page keeps of one channel's measurement. */
struct SweepResult
{
    std::vector<float> ir;               // 5 ms before to 250 ms after the peak, peak ±1
    std::vector<float> displayMagDb;     // magDb as drawn (smoothed)
    std::vector<float> displayPhaseDeg;  // phaseDeg as drawn (phase mode, smoothing)
    std::vector<float> magDb;            // dB per bin 0 … fs/2, microphone-corrected, 0 dB at 1 kHz
    std::optional<float> levelDb;        // what that normalisation took away (SweepAnalysis); unknown from older files
    std::vector<float> phaseDeg;         // degrees per bin, the peak's delay inside ir removed
    float peakMs = 0.0f;                 // the peak's position inside ir
    float delayMs = 0.0f;                // arrival after the interface latency
    float snrDb = 0.0f;                  // -20 … 120 dB
    bool polarityPositive = true;
    float sharpness = 0.0f;              // 0 … 1; the polarity is certain above 0.25
    bool clipped = false;
    double sampleRate = 48000.0;
    bool shown = true;                   // drawn in the charts and lanes
    bool loopbackApplied = false;        // delayMs was corrected with the loopback latency (not exported)
    DelayCorrection correction;          // the latency delayMs was corrected with
    bool measuredHere = false;           // measured by this page since start-up, not restored (not exported)
    juce::String deviceName;             // the device it was measured on, when measured here (not exported)
    int bufferSize = 0;                  // the device's block size then, when measured here (not exported)
};
