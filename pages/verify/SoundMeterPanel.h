#pragma once

#include "widgets/PanelActivity.h"

#include <juce_gui_basics/juce_gui_basics.h>

class AudioEngine;

/** The page "soundmeter": response analysis with an SPL meter. */
class SoundMeterPanel : public juce::Component,
                        public PanelActivity
{
public:
    explicit SoundMeterPanel (AudioEngine& engine);

    /** The stored offset becomes offsetDb when calibrated, else 0. */
    void setCalibration (float offsetDb, bool calibrated);

    float getCalibrationOffset() const noexcept { return calibrationOffset; }

    /** The level the meter last showed (0 until the first reading). */
    float currentLevelDb = 0.0f;

    void paint (juce::Graphics& g) override;
    void stopActivity() override;

private:
    AudioEngine& engine;
    float calibrationOffset = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SoundMeterPanel)
};
