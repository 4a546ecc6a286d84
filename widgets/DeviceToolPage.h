#pragma once

#include "widgets/PanelActivity.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

/** What a page that plays and records through the audio device on its own is
    made of: a component with a timer for its display, the device's callback
    and the activity the main component stops. It paints the window's colour
    behind its controls, and has nothing to do when the device stops (a stop
    the user did not choose reaches it through deviceInterrupted). */
class DeviceToolPage : public juce::Component,
                       public juce::Timer,
                       public juce::AudioIODeviceCallback,
                       public PanelActivity
{
public:
    void paint (juce::Graphics& g) override;
    void audioDeviceStopped() override {}
};
