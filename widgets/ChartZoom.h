#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** Four small zoom buttons for a chart: "X+" / "X-" at the bottom-right corner
    of the plot zoom the horizontal axis, "Y+" / "Y-" at the top-left corner the
    vertical axis. Not a component: the chart owns one as a member, adds the
    buttons to itself with attachTo() (once, in its constructor), places them
    with layoutButtons() from its resized() and does the zooming itself in the
    two callbacks, which receive 0.8 (zoom in) or 1.25 (zoom out). */
class ChartZoom
{
public:
    enum Axes
    {
        XY = 0, // both axes
        X = 1   // horizontal axis only
    };

    static constexpr float zoomInFactor = 0.8f;
    static constexpr float zoomOutFactor = 1.25f;

    ChartZoom();
    ~ChartZoom();

    /** Adds the buttons (only "X+" and "X-" with Axes X) to the host and wires
        their clicks to onZoomX / onZoomY. */
    void attachTo (juce::Component& host, Axes axesToUse);

    /** Places the buttons in the corners of the plot rectangle, 20 x 16 each. */
    void layoutButtons (juce::Rectangle<int> plot);

    std::function<void (float)> onZoomX;
    std::function<void (float)> onZoomY;
    Axes axes = XY;

    juce::TextButton xPlus { "X+" };
    juce::TextButton xMinus { "X-" };
    juce::TextButton yPlus { "Y+" };
    juce::TextButton yMinus { "Y-" };

private:
    JUCE_DECLARE_NON_COPYABLE (ChartZoom)
};
