#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

class AudioEngine;

/** The page "target": the target curve that the response pages measure
    against. */
class TargetPanel : public juce::Component
{
public:
    explicit TargetPanel (AudioEngine& engine);

    /** Replaces both vectors with the current curve (Hz, dB); both are left
        empty when the page has no curve. */
    void getTarget (std::vector<float>& freqs, std::vector<float>& dB) const;

    /** Called by "곡선 적용" with the current curve. */
    std::function<void (const std::vector<float>& freqs, const std::vector<float>& dB)> onApply;

    /** The page's current curve. */
    std::vector<float> curveFreqs, curveDb;

    void paint (juce::Graphics& g) override;

private:
    AudioEngine& engine;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TargetPanel)
};
