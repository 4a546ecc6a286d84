#pragma once

#include "core/RecordSemantics.h"

#include <juce_core/juce_core.h>

#include <vector>

/** One channel's sweep result, as the time-alignment page produces it and as
    sessions, reports and the channel-using pages receive it. */
struct ChannelMeasurement final
{
    VYR_RECORD_VALUE_SEMANTICS (ChannelMeasurement)

    juce::String id;
    juce::String name;
    juce::uint32 colour = 0xffffffff;
    std::vector<float> ir;        // impulse response at sampleRate
    std::vector<float> magDb;     // dB over FFT bins 0 … N/2, bin k at k × sampleRate / N
    std::vector<float> phaseDeg;  // degrees over the same bins
    double sampleRate = 48000.0;
    float delayMs = 0.0f;
    float snrDb = 0.0f;
    bool polarityPositive = true;
    bool polarityCertain = true;
    bool clipped = false;
};
