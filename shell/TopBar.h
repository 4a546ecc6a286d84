#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "shell/StageTable.h"

#include <functional>
#include <vector>

// The strip along the top of the main window, right of the stage rail: the
// current stage's title and group title, one tab per group of the stage and,
// when the group holds several pages, one tab per page; on the right the "?"
// help button, the tuning-assistant button and the status chips (guided-mode
// badge, microphone calibration). It only reports clicks; the shell decides
// what they do. It paints no background of its own.
class TopBar : public juce::Component,
               public juce::TooltipClient
{
public:
    enum ItemKind { groupTab = 0, pageTab = 1, assistantButton = 2, helpButton = 3 };

    struct Item
    {
        int kind;   // ItemKind
        int index;  // group or page position for tabs, 0 otherwise
        juce::Rectangle<int> bounds;
    };

    TopBar();

    std::function<void (int)> onGroup;  // group tab clicked: its position in the stage
    std::function<void (int)> onPage;   // page tab clicked: its position in the group
    std::function<void()> onAssistant;  // assistant button clicked
    std::function<void()> onHelp;       // "?" clicked

    // Whether the help pane is shown; written directly by the shell, which repaints.
    bool helpShown = false;

    void setLocation (PageLocation location);                          // always repaints
    void setModeBadge (const juce::String& text);                      // repaints on change
    void setMicCalibration (bool calibrated, const juce::String& name); // repaints on change

    PageLocation getLocation() const noexcept { return { stage, group, page }; }
    const juce::String& getModeBadge() const noexcept { return modeBadge; }
    bool isMicCalibrated() const noexcept { return micCalibrated; }
    const juce::String& getMicName() const noexcept { return micName; }
    int getHoverItem() const noexcept { return hoverItem; }

    // Items for the current width and location: group tabs, page tabs, help,
    // assistant. The tab row ends before the chips' dots; when it does not
    // fit at full size it gives up the title's minimum width, then the tabs'
    // padding, then shrinks the tab texts (drawn with an ellipsis).
    std::vector<Item> layoutItems() const;
    static std::vector<Item> layoutItems (int width, PageLocation location);              // no chips
    static std::vector<Item> layoutItems (int width, PageLocation location, int reservedChips);

    // Position in the item list of the first item containing the point, or −1.
    int itemAt (juce::Point<int> p) const;

    // Chips from right to left (badge first when set, then calibration);
    // the right edge starts 10 px left of the assistant button. Where their
    // texts would reach the tabs they all shrink to their dots
    // (chipDotWidth wide), whose text the tooltip shows.
    struct Chip
    {
        juce::String text;
        juce::Colour dot;
        juce::Rectangle<float> bounds;
    };
    std::vector<Chip> layoutChips() const;

    static constexpr float chipDotWidth = 36.0f;

    static const char* assistantLabel(); // "✦ 튜닝 어시스턴트" (UTF-8)

    juce::String getTooltip() override;   // a dot chip's text

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

private:
    int stage = -1, group = -1, page = -1;
    bool micCalibrated = false;
    juce::String micName, modeBadge;
    int hoverItem = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TopBar)
};
