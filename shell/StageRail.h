#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

// The narrow column at the left edge of the main window: the logo, one item
// per numbered stage (0 … 5) from the top, and from the bottom up the help
// stage (7), the tools stage (6) and an AUTO item that resumes the guided
// mode. The rail only reports clicks; the shell tells it the current stage
// and which stages are done.
class StageRail : public juce::Component
{
public:
    struct Item
    {
        int stage;                  // 0 … 7, or −1 for the AUTO item
        juce::Rectangle<int> bounds;
    };

    StageRail();

    std::function<void (int)> onStage; // a stage item was clicked (0 … 7)
    std::function<void()> onAuto;      // the AUTO item was clicked

    void setStage (int stage);                    // repaints only on a change
    void setDone (const std::vector<bool>& done); // entry s marks stage s; always repaints

    int getStage() const noexcept { return currentStage; }
    const std::vector<bool>& getDone() const noexcept { return doneStages; }
    int getHoverItem() const noexcept { return hoverItem; }

    // Items for the current size, in list order 0, 1, 2, 3, 4, 5, 7, 6, AUTO.
    std::vector<Item> layoutItems() const;
    static std::vector<Item> layoutItems (int width, int height);

    // Height of every item for a rail of the given height.
    static int itemHeight (int height);

    // Position in the item list of the first item containing the point, or −1.
    int itemAt (juce::Point<int> p) const;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

private:
    int currentStage = 0;
    int hoverItem = -1;
    std::vector<bool> doneStages;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StageRail)
};

// The stroked line icon of a stage (kind = the stage's index, 8 = AUTO),
// drawn on a 24-unit grid scaled into the square r.
void drawStageIcon (juce::Graphics& g, int kind, juce::Rectangle<float> r, juce::Colour colour);
