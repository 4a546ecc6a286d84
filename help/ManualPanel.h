#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>

/** The page "manual": the built-in user manual. */
class ManualPanel : public juce::Component
{
public:
    /** A picture of a page with the bounds of the buttons asked for, keyed by
        their text; the image is null when nothing was rendered. */
    struct PanelShot
    {
        juce::Image image;
        std::map<juce::String, juce::Rectangle<int>> buttonBounds;
    };

    ManualPanel();

    /** Asked for pictures of the pages the manual explains. */
    std::function<PanelShot (const juce::String& pageId, int width, int height,
                             const juce::StringArray& buttonTexts)> panelShotProvider;

    void paint (juce::Graphics& g) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ManualPanel)
};
