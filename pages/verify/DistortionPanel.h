#pragma once

#include "core/DistortionResult.h"
#include "widgets/PanelActivity.h"

#include <juce_gui_basics/juce_gui_basics.h>

class AudioEngine;

/** The page "distortion": THD and rub-and-buzz over a sweep. */
class DistortionPanel : public juce::Component,
                        public PanelActivity
{
public:
    explicit DistortionPanel (AudioEngine& engine);

    /** The last measurement's analysis; valid after a measurement. */
    DistortionResult lastResult;

    /** The output the sweep plays on: 0 all outputs, 1 … 8 one output. */
    int outputChoice = 0;

    /** "출력: 전체", or "출력: " and the output number. */
    juce::String getOutputChoiceText() const;

    void paint (juce::Graphics& g) override;
    void stopActivity() override;

private:
    AudioEngine& engine;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DistortionPanel)
};
