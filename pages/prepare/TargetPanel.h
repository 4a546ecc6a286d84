#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

class AudioEngine;
class EQ31Display;
class SpectrumDisplay;

/** The page "target": eleven target curves, a tilt and a 31-band user
    curve, previewed on a chart and handed to the response pages by
    "곡선 적용". The page is the program's one source of the current target:
    the shell reads it through getTarget. Nothing of it is saved. */
class TargetPanel : public juce::Component
{
public:
    explicit TargetPanel (AudioEngine& engine);
    ~TargetPanel() override;

    /** The 301 grid frequencies (20 · 1000^(i/300) Hz) and the current curve. */
    void getTarget (std::vector<float>& freqs, std::vector<float>& dB) const;

    /** Called by "곡선 적용" with the grid and the current curve. */
    std::function<void (const std::vector<float>& freqs, const std::vector<float>& dB)> onApply;

    /** Recomputes the curve from the choice, the tilt and the user points
        and shows it on the preview. */
    void updateCurve();

    /** The 301-point grid, single precision. */
    static std::vector<float> makeFrequencyGrid();

    /** The shape of curve id (1 … 11; 11 reads userFreqs/userGains) at f, in dB.
        Id 4 includes its extra bass, which comes after the tilt. */
    static float curveShape (int id, float f);
    /** The user curve through (F_k, G_k), linear in log frequency. */
    static float userShape (const std::vector<float>& freqs, const std::vector<float>& gains, float f);

    void paint (juce::Graphics& g) override;
    void resized() override;

    AudioEngine& engine;
    std::unique_ptr<SpectrumDisplay> preview;
    juce::ComboBox curveChoice;
    juce::Slider tiltSlider;
    juce::Label tiltLabel;
    juce::Label statusLabel;
    juce::TextButton applyButton;
    std::unique_ptr<EQ31Display> userEditor;
    juce::TextButton resetButton;
    std::vector<float> frequencies;
    std::vector<float> curve;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TargetPanel)
};
