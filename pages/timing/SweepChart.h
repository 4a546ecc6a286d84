#pragma once

#include "widgets/ChartZoom.h"
#include "widgets/CurveColumns.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <set>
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
    /** Removes the trace of one id (none: nothing changes). */
    void removeTrace (const juce::String& id);
    void clearTraces();
    const std::map<juce::String, Trace>& getTraces() const noexcept { return traces; }

    /** A line over the plot's top left saying what the chart leaves out
        (empty: none). */
    void setNote (const juce::String& text);
    const juce::String& getNote() const noexcept { return note; }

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
    /** The x value at a screen position: the inverse of xToScreen. */
    float screenToX (float px, juce::Rectangle<float> plot) const;
    /** One trace over the points first … last - 1, each drawn. */
    void drawPoints (juce::Graphics&, const Trace&, size_t first, size_t last, juce::Rectangle<float> plot) const;
    /** One trace whose points lie closer than the pixels over first … last - 1:
        each pixel column it crosses drawn as the span of its values there. */
    void drawColumns (juce::Image&, juce::Point<float> origin, float scale, const juce::String& id, const Trace&,
                      size_t first, size_t last, juce::Rectangle<float> plot) const;
    /** Every visible trace, in id order, onto a clear image of the plot
        (`scale` pixels to a point). */
    void drawTraces (juce::Image&, juce::Rectangle<float> plot, float scale) const;
    /** Log-frequency zoom by k about the frequency c, within 10 … 25000 Hz. */
    void zoomLogAbout (float c, float k);
    void drawGrid (juce::Graphics&, juce::Rectangle<float> plot);
    bool plotUsable() const;

    int mode = timeMode;
    juce::String note;
    std::map<juce::String, Trace> traces;
    std::set<juce::String> ascending;   // traces whose x values never fall

public:
    /** How much of each pixel a trace drawn by columns covers (0 … 256), by
        pixel column: levels[start[x] …] for the rows from top[x] down. */
    struct Cover
    {
        std::vector<int> top, start;
        std::vector<juce::uint16> levels;
    };

private:
    /** The columns of a trace drawn by columns, kept for the next paint at
        the same view and size (a trace of hundreds of thousands of points
        takes milliseconds to go through; a chart of tens of them, while
        one more trace comes in or a button repaints, need not do it again). */
    struct Columns
    {
        juce::Rectangle<float> plot, view;
        int mode = -1;
        size_t first = 0, last = 0;
        std::vector<std::vector<CurveColumns::Column>> pieces;   // of the line between its breaks
        Cover cover;                    // of the picture's pixels, at coverScale
        float coverScale = 0.0f;
        juce::Point<int> coverSize;     // of the picture it was made for
    };
    mutable std::map<juce::String, Columns> columns;

    /** The traces as last drawn over the plot: a window repainting the chart,
        or one more trace coming in, does not fill every span of tens of
        wrapped phase curves again. Drawn anew when a trace, the view, the
        mode or the size changes. */
    struct Picture
    {
        juce::Image image;
        juce::Rectangle<float> plot, view;
        int mode = -1;
        float scale = 0.0f;
        bool valid = false;
    };
    mutable Picture picture;
    float xMin = -5.0f, xMax = 80.0f, yMin = -1.2f, yMax = 1.2f;
    bool dragging = false;
    juce::Point<float> dragStart;
    float dragX0 = 0, dragX1 = 0, dragY0 = 0, dragY1 = 0;

public:
    ChartZoom zoom;   // last, so its buttons go first

private:

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SweepChart)
};
