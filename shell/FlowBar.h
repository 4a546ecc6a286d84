#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "widgets/Motion.h"

#include <functional>
#include <vector>

// The strip under the top bar: the six numbered work stages as a row of
// equal cells. The current stage's cell is highlighted; in the guided mode
// each cell fills from the left with the stage's share of completed steps
// (animated) and a complete stage turns green with a check mark. A click on
// a cell reports the stage. It paints no background of its own.
class FlowBar : public juce::Component
{
public:
    FlowBar();

    std::function<void (int)> onStage; // a cell was clicked (0 … 5)

    // Six fill fractions (missing entries count as 0) and the stage of the page
    // shown (−1, 6 or 7 highlight no cell). Restarts the fill animation.
    void setProgress (const std::vector<float>& fractions, int currentStage);

    int getStage() const noexcept { return currentStage; }
    const Motion::Smoothed& getProgress (int stage) const { return progress[(size_t) stage]; }

    // One animation step of dt seconds; true while a fill still moves.
    bool step (double dt);

    // The drawn cell i (0 … 5) of a bar of the given size.
    static juce::Rectangle<float> cellBounds (int width, int height, int i);
    // The stage a click at x selects, or −1. The click cells divide the span
    // from 24 to width − 24 evenly and include the gaps between drawn cells.
    static int stageAt (int width, int x);
    // The text of cell i: "1. 준비", with " ✓" appended when done.
    static juce::String cellText (int i, bool done);

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

private:
    std::vector<Motion::Smoothed> progress;
    int currentStage = 0;
    Motion::Ticker ticker;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FlowBar)
};
