#pragma once

#include "widgets/PanelActivity.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

class AudioEngine;

/** The page "rta": real-time analyser. */
class RTAPanel : public juce::Component,
                 public PanelActivity,
                 public juce::Timer
{
public:
    explicit RTAPanel (AudioEngine& engine);

    /** Calibration used for dB SPL; the offset counts only when calibrated. */
    void setCalibration (bool calibrated, float offsetDb);

    /** The target curve (Hz, dB) drawn as "목표 곡선". */
    void setTarget (const std::vector<float>& freqs, const std::vector<float>& dB);

    /** Asked for the target curve; false means there is none. */
    std::function<bool (std::vector<float>& freqs, std::vector<float>& dB)> targetProvider;

    /** The next-step link asks the shell to open a page. */
    std::function<void (const juce::String& pageId)> onOpenPage;

    bool isCalibrated() const noexcept          { return calibrated; }
    float getCalibrationOffset() const noexcept { return calibrationOffset; }
    const std::vector<float>& getTargetFreqs() const noexcept { return targetFreqs; }
    const std::vector<float>& getTargetDb() const noexcept    { return targetDb; }

    /** The display update from the engine's analysers. */
    void timerCallback() override;

    void paint (juce::Graphics& g) override;
    void stopActivity() override;

private:
    AudioEngine& engine;
    bool calibrated = false;
    float calibrationOffset = 0.0f;
    std::vector<float> targetFreqs, targetDb;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RTAPanel)
};
