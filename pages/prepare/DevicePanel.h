#pragma once

#include "widgets/PanelActivity.h"

#include <juce_gui_basics/juce_gui_basics.h>

class AudioEngine;

/** The page "device": audio device, microphone input channel and loopback
    monitor. The first page shown after start. */
class DevicePanel : public juce::Component,
                    public PanelActivity
{
public:
    explicit DevicePanel (AudioEngine& engine);

    /** Saves the chosen microphone channel as "micInputChannel" and gives it
        to the engine. */
    void storeMicChannel();

    /** The microphone-channel choice: input number + 1, 0 when none is chosen. */
    int micChannelChoice = 0;

    void paint (juce::Graphics& g) override;
    void stopActivity() override;

private:
    AudioEngine& engine;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DevicePanel)
};
