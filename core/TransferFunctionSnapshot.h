#pragma once

#include <vector>

/** A value copy of a TransferFunctionEngine's published results. The
    per-bin vectors have N/2 + 1 entries, bin k at k · sampleRate / N Hz. */
struct TransferFunctionSnapshot
{
    std::vector<float> impulse;        // gated, faded impulse response, peak magnitude 1
    std::vector<float> magnitudeDb;    // 20·log10(|H| + 1e-10)
    std::vector<float> phaseDeg;       // phase of H, −180 … 180
    std::vector<float> coherence;      // magnitude-squared coherence 0 … 1
    std::vector<float> groupDelayMs;   // group delay in ms
    float delayMs = 0.0f;              // arrival delay of the measured signal (peak + reference shift)
    float peakMs = 0.0f;               // parabola-refined impulse peak, without the reference shift
    float impulsePeak = 0.0f;          // index of the peak inside impulse
    double sampleRate = 48000.0;       // rate of the analysed data
    bool valid = false;                // false until the engine's first publication
};
