/*
 * Keeps the curves, the overlap band and the visible range of one chart, and turns mouse and
 * button input into changes of that range. The owner replaces the data through setTraces and
 * setOverlap; neither touches the range, so a zoom survives new data.
 */
#pragma once

#include "widgets/ChartZoom.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/** The crossover alignment chart: labelled level curves over a logarithmic
    frequency axis with the overlap band shaded; zoom and pan by the buttons,
    dragging and the wheel, home view on a double click. */
class XoverAlignChart : public juce::Component
{
public:
    struct Trace
    {
        /* Runs parallel to valueDb, point by point in drawing order; a trace with unequal lengths
           or fewer than two points is not drawn. */
        std::vector<float> freqHz;
        std::vector<float> valueDb;
        juce::uint32 colour = 0xffffffff;
        juce::String label;
        float thickness = 1.5f;
    };

    struct View
    {
        /* These defaults are the home view that a double click restores. */
        float fLo = 20.0f, fHi = 20000.0f, top = 10.0f, bottom = -50.0f;
    };

    XoverAlignChart();

    void setTraces (std::vector<Trace> traces);
    void setOverlap (float lowHz, float highHz);

    void zoomX (float factor);
    void zoomY (float factor);

    juce::Rectangle<float> plotArea() const;
    const View& getView() const noexcept { return view; }
    const std::vector<Trace>& getTraces() const noexcept { return traces; }
    float getOverlapLow() const noexcept { return overlapLo; }
    float getOverlapHigh() const noexcept { return overlapHi; }

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    float xOf (float f, juce::Rectangle<float> plot) const;
    float yOf (float v, juce::Rectangle<float> plot) const;
    void setFrequencyView (float c, float k);
    void setLevelView (float newTop, float newBottom);

    ChartZoom zoom;
    View view;
    juce::Point<float> dragStart;
    /* The range at the moment of mouseDown, from which the whole drag is calculated. */
    View dragView;
    std::vector<Trace> traces;
    float overlapLo = 0.0f, overlapHi = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (XoverAlignChart)
};
