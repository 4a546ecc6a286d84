#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** The steps of the guided AUTO mode and the states of their verdicts. */
namespace AutoFlow
{
/** How a step is judged. */
enum CheckKind : int
{
    none = 0,
    device,
    noise,
    referenceLevel,
    channels,
    crossover,
    polarity,
    timeAlignment,
    levelMatch,
    leftRight,
    channelTarget,
    distortion,
    preStart
};

/** One guided step. Texts are static UTF-8 literals. */
struct Step
{
    const char* id;
    const char* title;
    const char* pageId;     // "" for a step without a page
    const char* body;
    bool required;
    int check;              // CheckKind
    int figure;             // figure drawn with the guide
    bool showFigure;
    const char* backStep;   // nullptr when the step has no back button
};

/** The judgement of one step. */
struct Verdict
{
    enum State : int
    {
        ok = 0,
        warning = 1,
        needsAction = 2,
        notJudged = 3
    };

    State state = notJudged;
    juce::String summary;
    juce::StringArray details;
};

/** The 19 steps in order. */
const std::vector<Step>& steps();

/** Index of the step with exactly this id, −1 when there is none. */
int indexOf (const juce::String& id);
} // namespace AutoFlow
