#pragma once

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <vector>

/** The steps of the guided AUTO mode and the states of their verdicts.
    AUTO mode keeps one Verdict::State per step, indexed like steps(); a state
    read back from a file is clamped to 0 … 3, and a step counts as done for
    the stage progress when its state is ok or warning. */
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

/** One guided step. Texts are static UTF-8 literals that live for the whole
    run. A body is plain text: paragraphs separated by an empty line, bullet
    lines "· ", numbered lines "1) ", notes "★ " or "※ "; a heading is a
    plain line of its own. */
struct Step
{
    const char* id;
    const char* title;
    const char* pageId;     // "" for a step without a page
    const char* body;
    bool required;          // the guide says "나중에 (필수 단계)"; a needs-action verdict re-opens it
    int check;              // CheckKind
    int figure;             // ManualFigure drawn with the guide
    bool showFigure;
    const char* backStep;   // nullptr when the step has no back button
};

/** The judgement of one step; a default verdict (not judged, empty summary)
    is no verdict to show. */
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

/** The 19 steps in order, built on the first call and never changed. */
const std::vector<Step>& steps();

/** Index of the first step whose id equals id exactly (case-sensitive), −1
    when there is none (also for the empty string). */
int indexOf (const juce::String& id);

/** The required steps left open by a run, as indices in table order: those
    whose last verdict needs action, and those with a check that was never
    judged (skipped, postponed or not reached). A required step without a
    check has nothing to judge and is not counted. states is indexed like
    steps(); a missing entry counts as not judged. */
std::vector<int> openRequiredSteps (const std::vector<int>& states);

/** What AUTO mode says when it ends past its last step: that every step is
    done and the session and report are worth saving when no required step
    is open; otherwise the open required steps by number and title, each
    with why it is open. */
juce::String finishMessage (const std::vector<int>& states);

/** The title of that message: "AUTO 모드 완료" only when no required step
    is open; otherwise it says the mode ended with required steps left. */
juce::String finishTitle (const std::vector<int>& states);
} // namespace AutoFlow

/** The colour of a verdict state: green ok, amber warning, red needs action,
    grey for not judged and any value outside 0 … 2. */
juce::Colour verdictColour (AutoFlow::Verdict::State state);
