#pragma once

#include "core/DistortionResult.h"
#include "widgets/ChartZoom.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** THD, H2–H5 and Rub&Buzz of one sweep over log frequency on a log
    percentage axis, with the noise floor dashed and a legend; a prompt while
    no valid result is shown. */
class DistortionChart : public juce::Component
{
public:
    DistortionChart();

    void clear();
    void setResult (const DistortionResult& result);
    const DistortionResult& getResult() const noexcept { return shown; }

    void zoomX (float k);
    void zoomY (float k);

    juce::Rectangle<float> getPlotArea() const;
    float frequencyToX (float f) const;
    float percentToY (float p) const;

    /** The label of a percentage grid line ("0.05%", "1%", "20%"). */
    static juce::String percentLabel (float p);

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;

    float fmin = 20.0f, fmax = 5000.0f, pmin = 0.01f, pmax = 100.0f;

private:
    void setFrequencyView (float low, float high);
    void setPercentView (float low, float high);

    DistortionResult shown;
    ChartZoom zoom;
    float downX = 0.0f, downY = 0.0f, fmin0 = 0.0f, fmax0 = 0.0f, pmin0 = 0.0f, pmax0 = 0.0f;
};
