#pragma once

#include "core/AcousticsResult.h"
#include "widgets/PanelActivity.h"

#include <juce_gui_basics/juce_gui_basics.h>

class AudioEngine;

/** The page "acoustics": room-acoustic parameters of the cabin. */
class AcousticsPanel : public juce::Component,
                       public PanelActivity
{
public:
    explicit AcousticsPanel (AudioEngine& engine);

    /** The last measurement's result; valid after a measurement. */
    AcousticsResult lastResult;

    void paint (juce::Graphics& g) override;
    void stopActivity() override;

private:
    AudioEngine& engine;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AcousticsPanel)
};
