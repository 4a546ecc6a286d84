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

    /** Power average of magDb between 200 Hz and 4 kHz (the level that level
        matching and the left/right comparison use), in dB. False, leaving out
        untouched, for fewer than 8 values, a sample rate that is not finite or
        outside 1 kHz … 1 MHz, a range without two bins, or a level that is
        not finite. */
    bool bandLevel (float& out) const;
};
