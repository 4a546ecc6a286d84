#pragma once

#include "widgets/ChartZoom.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/** |Z| (ohms, linear axis) and phase over log frequency for the impedance
    page, with wheel zoom about the pointer, drag to pan and zoom buttons. */
class ImpedanceDisplay : public juce::Component
{
public:
    ImpedanceDisplay();

    /** The curve of a measurement; it is shown as the latest one. */
    void setData (const std::vector<float>& freqs, const std::vector<float>& magnitudes,
                  const std::vector<float>& phases);

    /** Marks the curve shown as one from before the latest run (which gave
        none): it is drawn dimmed under earlierCaption(). New data takes the
        mark off. */
    void setEarlier (bool isEarlier);
    bool showsEarlier() const noexcept { return earlier; }
    static juce::String earlierCaption();

    /** The ohm sign as every chart and text writes it. */
    static juce::String ohmSign();

    /** An impedance axis label: the value (one decimal for a step under
        1 Ω) and the ohm sign. */
    static juce::String axisLabel (float ohms, float step);
    void resetView();
    void zoomX (float factor);
    void zoomY (float factor);

    juce::Rectangle<int> getPlotArea() const;

    /** The impedance grid step for the current view (at least 0.5 Ω). */
    float gridStep() const;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    const std::vector<float>& getFrequencies() const noexcept { return freqs; }
    const std::vector<float>& getMagnitudes() const noexcept { return mags; }
    const std::vector<float>& getPhases() const noexcept { return phases; }

    float fMin = 20.0f, fMax = 20000.0f, zMin = 0.0f, zMax = 32.0f;
    float autoZMax = 32.0f;

private:
    float xOf (float f) const;
    float yOf (float z) const;

    std::vector<float> freqs, mags, phases;
    bool earlier = false;
    ChartZoom zoom;
    juce::Point<float> downPos;
    float fMin0 = 20.0f, fMax0 = 20000.0f, zMin0 = 0.0f, zMax0 = 32.0f;
};
