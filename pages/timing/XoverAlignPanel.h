#pragma once

#include "widgets/PanelActivity.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

/** The page "xoveralign": alignment of two channels at their crossover. */
class XoverAlignPanel : public juce::Component,
                        public PanelActivity
{
public:
    /** One measured channel as the page aligns it. */
    struct Measured
    {
        juce::String id;
        juce::String name;
        juce::uint32 colour = 0xffffffff;
        std::vector<float> magDb;
        std::vector<float> phaseDeg;
        double sampleRate = 48000.0;
        float delayMs = 0.0f;
    };

    XoverAlignPanel();

    /** Asked whenever the page refreshes its chart data. */
    std::function<std::vector<Measured>()> measuredProvider;

    void paint (juce::Graphics& g) override;
    void stopActivity() override {}

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (XoverAlignPanel)
};
