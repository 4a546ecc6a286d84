#pragma once

#include "core/RoomAcoustics.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/** One bar per octave band with its T20 in seconds: green below 0.35 s,
    amber below 0.6 s, red from there on. */
class BandRTStrip : public juce::Component
{
public:
    void setBands (const std::vector<BandDecay>& bands);
    const std::vector<BandDecay>& getBands() const noexcept { return bands; }

    static juce::Colour barColour (float seconds);

    void paint (juce::Graphics& g) override;

private:
    std::vector<BandDecay> bands;
};
