#pragma once

#include "widgets/ChartZoom.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/** Time–frequency map of an impulse response: one row per time slice (time
    runs downwards), one column per analysis frequency on a log axis, coloured
    from the loudest cell (0 dB) down to −60 dB. Wheel and buttons zoom, a drag
    pans, a double-click shows the whole data again. */
class WaterfallDisplay : public juce::Component
{
public:
    WaterfallDisplay();

    void setData (const std::vector<std::vector<float>>& slices, const std::vector<float>& frequencies, float stepMs);

    void zoomX (float k);
    void zoomY (float k);

    juce::Rectangle<int> getPlotArea() const;
    float frequencyToX (float f) const;
    float timeToY (float t) const;

    /** The map colour of a level in dB (0 dB: 69, 243, 127; −60 dB and
        below: 68, 1, 83). */
    static juce::Colour levelColour (float db);

    /** The tick of the time labels for a view of the given length in ms. */
    static float timeTick (float viewMs);

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;

    const std::vector<std::vector<float>>& getSlices() const noexcept { return slices; }
    const std::vector<float>& getFrequencies() const noexcept { return frequencies; }

    float step = 10.0f;
    float dataLowHz = 20.0f, dataHighHz = 20000.0f;
    float dataSpanMs = 200.0f;
    float fmin = 20.0f, fmax = 20000.0f;
    float tmin = 0.0f, tmax = 200.0f;

private:
    void setFrequencyView (float low, float high);
    /** Sets the time view within its limits; wheel and drag go through it. */
    void setTimeView (float low, float high);

    std::vector<std::vector<float>> slices;
    std::vector<float> frequencies;
    ChartZoom zoom;
    float downX = 0.0f, downY = 0.0f;
    float fmin0 = 0.0f, fmax0 = 0.0f, tmin0 = 0.0f, tmax0 = 0.0f;
};
