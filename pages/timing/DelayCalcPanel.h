#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class AudioEngine;

/** The page "delay_calc": channel delays from measured distances. */
class DelayCalcPanel : public juce::Component
{
public:
    explicit DelayCalcPanel (AudioEngine& engine);

    /** Rebuilds the distance rows and the reference choice from the catalogue. */
    void refreshChannels();

    const juce::StringArray& getRowIds() const noexcept { return rowIds; }

    void paint (juce::Graphics& g) override;

private:
    AudioEngine& engine;
    juce::StringArray rowIds;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DelayCalcPanel)
};
