#pragma once

#include "core/ChannelTarget.h"
#include "core/SessionData.h"

#include <juce_core/juce_core.h>

#include <map>
#include <vector>

namespace AutoFlow
{
/** The snapshot of the measuring state that the step verdicts and the
    assistant read; built afresh for every use. */
struct Context
{
    bool deviceOpen = false;
    int inputChannels = 0;
    juce::String deviceName;
    double sampleRate = 0.0;
    float noiseDb = 0.0f;
    bool micCalibrated = false;
    float micCalOffset = 0.0f;
    bool micCurveLoaded = false;
    float outputRefDBFS = 0.0f;
    int enabledChannels = 0;
    int crossoverChannels = 0;
    std::map<juce::String, ChannelTarget::Band> crossovers;
    std::vector<float> targetFreqs;
    std::vector<float> targetDb;
    Session::Data session;
};
} // namespace AutoFlow
