#pragma once

#include <vector>

/** The deconvolved response of a sweep measurement with its peak. */
struct ImpulseResponse
{
    std::vector<float> samples;   // length M (a power of two); empty when invalid
    int peakIndex = 0;            // first sample of largest magnitude
    float peakPosition = 0.0f;    // sub-sample peak position in samples
    bool valid = false;
    double sampleRate = 48000.0;  // Hz
};
