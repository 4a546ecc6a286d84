#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

/** The page "compare": the response before and after correction. */
class ComparePanel : public juce::Component
{
public:
    /** One measured channel as the page compares it. */
    struct Take
    {
        juce::String id;
        juce::String name;
        juce::uint32 colour = 0xffffffff;
        std::vector<float> magDb;
        double sampleRate = 48000.0;
        float delayMs = 0.0f;
        bool polarityPositive = true;
    };

    ComparePanel();

    std::function<std::vector<Take>()> beforeProvider;
    std::function<std::vector<Take>()> afterProvider;
    std::function<bool (std::vector<float>& freqs, std::vector<float>& dB)> targetProvider;

    /** "지금 측정을 '보정 전'으로": the current results become the state before
        correction. */
    std::function<void()> onSetBefore;

    void paint (juce::Graphics& g) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ComparePanel)
};
