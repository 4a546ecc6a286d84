#pragma once

#include "core/AcousticsResult.h"
#include "core/ChannelMeasurement.h"
#include "core/CrossoverSetting.h"
#include "core/RecordSemantics.h"

#include <juce_core/juce_core.h>

#include <vector>

/** The session record and its parts: what a session file holds and what the
    shell assembles from the pages and applies back to them. Plain values:
    copies are deep, moves leave the source's strings and vectors empty. */
namespace Session
{
struct ChannelGains final
{
    VYR_RECORD_VALUE_SEMANTICS (ChannelGains)

    juce::String channel;
    std::vector<float> gains;   // the channel's 31 live-EQ band gains in dB
};

struct RecommendEntry final
{
    VYR_RECORD_VALUE_SEMANTICS (RecommendEntry)

    juce::String key;
    std::vector<float> gains;
    int round = 0;
};

struct Corrections
{
    std::vector<ChannelGains> liveEq;
    bool liveEqOn = false;
    std::vector<RecommendEntry> recommend;
    std::vector<CrossoverSetting> crossover;
};

struct StepState final
{
    VYR_RECORD_VALUE_SEMANTICS (StepState)

    juce::String id;
    int state = 3;   // 0 ok, 1 warning, 2 needs action, 3 not judged
};

struct AutoProgress
{
    int step = -1;   // −1: no guided run
    std::vector<StepState> states;
};

struct DistortionSummary final
{
    VYR_RECORD_VALUE_SEMANTICS (DistortionSummary)

    bool valid = false;
    juce::String channelName;
    std::vector<float> freqs;
    std::vector<float> thdPct;
    std::vector<float> rubBuzzPct;
    float worstThdPct = 0.0f;
    float worstThdHz = 0.0f;
    float worstRubPct = 0.0f;
    float worstRubHz = 0.0f;
    float noiseFloorPct = 0.0f;
};

/** An output fixed on a time-alignment card: the channel is measured on
    that interface output whatever the page's output choice says. */
struct OutputAssignment final
{
    VYR_RECORD_VALUE_SEMANTICS (OutputAssignment)

    juce::String channel;
    int output = 0;   // 0 … 7: interface output 1 … 8
};

/** Where the time-alignment page plays its sweeps: its output choice and
    the outputs fixed on its channel cards. */
struct SweepOutputs final
{
    VYR_RECORD_VALUE_SEMANTICS (SweepOutputs)

    /** False for a session that does not say (a file of a version that did
        not keep them): loading it leaves the page's outputs as they are. */
    bool kept = false;
    int choice = -1;   // −1: all outputs ("출력: 전체"), 0 … 7: one output
    std::vector<OutputAssignment> assignments;
};

/** The highest output a session names (0-based): the page offers eight. */
constexpr int maxSweepOutput = 7;

struct Data final
{
    VYR_RECORD_VALUE_SEMANTICS (Data)

    juce::String title;
    juce::String vehicle;
    juce::String engineer;
    juce::String notes;
    juce::String createdAt;
    float outputRefDBFS = 0.0f;
    float targetSPL = 0.0f;
    float inputTargetDBFS = 0.0f;
    float micCalOffset = 0.0f;
    bool micCalibrated = false;
    juce::String micCalFile;
    std::vector<ChannelMeasurement> channels;
    std::vector<ChannelMeasurement> baseline;
    Corrections corrections;
    AutoProgress autoProgress;
    int format = 0;
    DistortionSummary distortion;
    AcousticsResult acoustics;
    juce::String app;
    SweepOutputs sweepOutputs;
};
} // namespace Session
