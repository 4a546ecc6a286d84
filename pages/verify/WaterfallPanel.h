#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

class AudioEngine;

/** The page "waterfall": waterfall and phase of the last measured impulse
    response. */
class WaterfallPanel : public juce::Component
{
public:
    explicit WaterfallPanel (AudioEngine& engine);

    /** Keeps an impulse response with its sample rate, magnitude (dB) and
        phase (degrees), replacing the previous one. */
    void setImpulse (const std::vector<float>& ir, double sampleRate,
                     const std::vector<float>& magDb, const std::vector<float>& phaseDeg);

    const std::vector<float>& getImpulse() const noexcept     { return impulse; }
    double getSampleRate() const noexcept                     { return impulseRate; }
    const std::vector<float>& getMagnitude() const noexcept   { return magnitudeDb; }
    const std::vector<float>& getPhase() const noexcept       { return phaseDegrees; }

    void paint (juce::Graphics& g) override;

private:
    AudioEngine& engine;
    std::vector<float> impulse;
    double impulseRate = 48000.0;
    std::vector<float> magnitudeDb;
    std::vector<float> phaseDegrees;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaterfallPanel)
};
