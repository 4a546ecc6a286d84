#pragma once

#include "widgets/ChartZoom.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <vector>

/** The time-alignment page's result chart: impulse responses over time
    (mode 0), magnitudes (mode 1) or phases (mode 2) over log frequency, one
    trace per channel id, drawn in id order. Wheel zooms the x axis at the
    cursor, dragging pans both axes, a double click resets the view; the
    embedded "X+" "X-" "Y+" "Y-" buttons zoom about the middle. */
class SweepChart : public juce::Component
{
public:
    enum Mode { timeMode = 0, frequencyMode = 1, phaseMode = 2 };

    struct Trace
    {
        std::vector<float> x;   // ms or Hz
        std::vector<float> y;
        juce::uint32 colour = 0xffffffff;
        juce::String label;
        bool visible = true;
    };

    SweepChart();
    ~SweepChart() override;

    void setMode (int newMode);
    int getMode() const noexcept { return mode; }

    void setTrace (const juce::String& id, Trace trace);
    void setTraceVisible (const juce::String& id, bool visible);
    void clearTraces();
    const std::map<juce::String, Trace>& getTraces() const noexcept { return traces; }

    /** Brings the arrivals lo … hi (ms) into view; time mode only. */
    void showTimeRange (float lo, float hi);

    void zoomX (float factor);
    void zoomY (float factor);
    void resetView();

    /** Sets the view as it stands (no limits applied). */
    void setView (float x0, float x1, float y0, float y1);
    juce::Rectangle<float> getView() const { return { xMin, yMin, xMax - xMin, yMax - yMin }; }

    juce::Rectangle<int> plotArea() const;
    float xToScreen (float x, juce::Rectangle<float> plot) const;
    float yToScreen (float y, juce::Rectangle<float> plot) const;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void clampView();
    /** Log-frequency zoom by k about the frequency c, within 10 … 25000 Hz. */
    void zoomLogAbout (float c, float k);
    void drawGrid (juce::Graphics&, juce::Rectangle<float> plot);
    bool plotUsable() const;

    int mode = timeMode;
    std::map<juce::String, Trace> traces;
    float xMin = -5.0f, xMax = 80.0f, yMin = -1.2f, yMax = 1.2f;
    bool dragging = false;
    juce::Point<float> dragStart;
    float dragX0 = 0, dragX1 = 0, dragY0 = 0, dragY1 = 0;

public:
    ChartZoom zoom;   // last, so its buttons go first

private:

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SweepChart)
};
