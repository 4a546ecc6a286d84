#pragma once

#include "pages/verify/WaterfallDisplay.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

class AudioEngine;
class SpectrumDisplay;
class PhaseCoherenceStrip;

/** The page "waterfall": the latest time-alignment measurement as frequency
    response, phase (measured, minimum or excess, with the delay the excess
    phase implies) and a waterfall of Hann-windowed stretches of the impulse
    response. It measures nothing itself. */
class WaterfallPanel : public juce::Component
{
public:
    explicit WaterfallPanel (AudioEngine& engine);
    ~WaterfallPanel() override;

    /** Keeps an impulse response with its sample rate, magnitude (dB) and
        phase (degrees), replacing the previous one, and recomputes. */
    void setImpulse (const std::vector<float>& ir, double sampleRate,
                     const std::vector<float>& magDb, const std::vector<float>& phaseDeg);

    void updatePhaseView();
    void computeWaterfall();

    /** One waterfall computation: the slices normalised to the loudest cell,
        the 61 analysis frequencies, the window length and lowest frequency. */
    struct Waterfall
    {
        std::vector<std::vector<float>> slices;
        std::vector<float> frequencies;
        int windowLength = 0;
        float lowestHz = 0.0f;
        float largestDb = -1e30f;   // before normalising
    };
    static Waterfall computeWaterfallData (const std::vector<float>& ir, double sampleRate, float stepMs, float spanMs);

    const std::vector<float>& getImpulse() const noexcept     { return impulse; }
    double getSampleRate() const noexcept                     { return impulseRate; }
    const std::vector<float>& getMagnitude() const noexcept   { return magnitudeDb; }
    const std::vector<float>& getPhase() const noexcept       { return phaseDegrees; }

    WaterfallDisplay& getWaterfall() noexcept { return *waterfall; }
    SpectrumDisplay& getResponse() noexcept { return *response; }
    PhaseCoherenceStrip& getPhaseStrip() noexcept { return *phaseStrip; }

    void paint (juce::Graphics& g) override;
    void resized() override;

    juce::ComboBox phaseBox;
    juce::Label delayLabel;
    juce::ComboBox stepBox, spanBox;
    juce::Label infoLabel;
    juce::TextButton refreshButton;

private:
    AudioEngine& engine;
    std::unique_ptr<WaterfallDisplay> waterfall;
    std::unique_ptr<SpectrumDisplay> response;
    std::unique_ptr<PhaseCoherenceStrip> phaseStrip;
    std::vector<float> impulse;
    std::vector<float> magnitudeDb;
    std::vector<float> phaseDegrees;
    double impulseRate = 48000.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaterfallPanel)
};
