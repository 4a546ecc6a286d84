#pragma once

#include "widgets/PanelActivity.h"

#include <juce_gui_basics/juce_gui_basics.h>

class AudioEngine;

/** The page "scope": the oscilloscope with its signal generator. */
class OscilloscopePanel : public juce::Component,
              public PanelActivity
{
public:
    explicit OscilloscopePanel (AudioEngine& engine);

    void paint (juce::Graphics& g) override;
    void stopActivity() override;

private:
    AudioEngine& engine;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OscilloscopePanel)
};
