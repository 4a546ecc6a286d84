#pragma once

#include "widgets/PanelActivity.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

class AudioEngine;

/** The page "spl": sound pressure level and the score against the target. */
class SPLPanel : public juce::Component,
                 public PanelActivity
{
public:
    explicit SPLPanel (AudioEngine& engine);

    /** The microphone offset that turns dBFS into dB SPL, and whether it is
        calibrated. */
    void setCalibration (float offsetDb, bool calibrated);

    bool isCalibrated() const noexcept          { return calibrated; }
    float getCalibrationOffset() const noexcept { return calibrationOffset; }

    /** The applied target curve, overwritten by the shell on every apply. */
    std::vector<float> targetFreqs, targetDb;

    void paint (juce::Graphics& g) override;
    void stopActivity() override;

private:
    AudioEngine& engine;
    float calibrationOffset = 0.0f;
    bool calibrated = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SPLPanel)
};
