#pragma once

#include "widgets/PanelActivity.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class AudioEngine;

/** The page "reflevel": output reference level and microphone calibration. */
class ReferenceLevelPanel : public juce::Component,
                            public PanelActivity
{
public:
    explicit ReferenceLevelPanel (AudioEngine& engine);
    ~ReferenceLevelPanel() override;

    /** Called with the reference levels' calibration offset and flag after
        the page changed them. */
    std::function<void (float offsetDb, bool calibrated)> onCalibrationChanged;

    /** Plays pink noise at the output reference level, with the engine's EQ
        and crossover preview off until it stops. */
    void startReference();

    bool isRunning() const noexcept { return running; }

    void paint (juce::Graphics& g) override;
    void stopActivity() override;

private:
    AudioEngine& engine;
    bool running = false;
    bool savedEqEnabled = false;
    bool savedCrossoverEnabled = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReferenceLevelPanel)
};
