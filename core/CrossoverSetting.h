#pragma once

#include "core/PeqBand.h"
#include "core/RecordSemantics.h"

#include <juce_core/juce_core.h>

#include <vector>

/** A crossover setting with its channel id, as the crossover page and
    session files exchange it. */
struct CrossoverSetting final
{
    VYR_RECORD_VALUE_SEMANTICS (CrossoverSetting)

    juce::String channel;
    float hpfHz = 0.0f;
    int hpfSlope = 24;
    int hpfType = 0;
    float lpfHz = 0.0f;
    int lpfSlope = 24;
    int lpfType = 0;
    std::vector<PeqBand> peqs;
};
