#pragma once

#include "widgets/ChartZoom.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <deque>
#include <functional>
#include <vector>

/** A frozen channel-1 trace of the oscilloscope. */
struct ScopeSnapshot
{
    std::vector<float> samples;
    juce::uint32 colour = 0xffffffff;
};

/** The oscilloscope's trace view: a 10 × 8 division graticule, the last four
    frames of channel 1, channel 2 and the math trace (faded with
    persistence), snapshots, the trigger marker, 0 V markers, two time cursors
    and channel 1's volt labels. The page writes the public settings and
    repaints. */
class ScopeDisplay : public juce::Component
{
public:
    ScopeDisplay();

    void pushFrames (const std::vector<float>& frame1, const std::vector<float>& frame2);
    void clearHistory();
    void setPersistence (bool on);
    void setSnapshots (const std::vector<ScopeSnapshot>& list);

    juce::Rectangle<int> getPlotArea() const;
    float valueToY (float value, float voltsPerDiv, float offset) const;

    /** The stroked path of a frame (every step-th sample, at most about
        1200 points), limited to 2 px beyond the plot. */
    juce::Path buildTracePath (const std::vector<float>& frame, float voltsPerDiv, float offset) const;

    /** The points of buildTracePath, left to right. */
    std::vector<juce::Point<float>> tracePoints (const std::vector<float>& frame, float voltsPerDiv, float offset) const;

    /** Strokes the path through points (ascending x) as strokePath would,
        in vertical strips traceStripWidth wide, so that no strip needs more
        than a small table of row crossings however dense the trace. */
    void strokeTrace (juce::Graphics& g, const std::vector<juce::Point<float>>& points,
                      const juce::PathStrokeType& stroke) const;

    static constexpr int traceStripWidth = 32;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;

    std::function<void (float)> onTimeStep;
    std::function<void (float)> onScaleStep;
    /** Called by the wheel with the new trigger level (−1 … 1); the page sets
        its slider, whose handler moves the marker. Without it the wheel moves
        only the marker. */
    std::function<void (float)> onTriggerLevel;

    std::deque<std::vector<float>> history1, history2, mathHistory;
    bool channel1Visible = true, channel2Visible = true;
    bool mathOn = false;
    int mathOperation = 0;
    float channel1VoltsPerDiv = 0.5f, channel2VoltsPerDiv = 0.5f, mathVoltsPerDiv = 0.5f;
    float channel1Offset = 0.0f, channel2Offset = 0.0f;
    float triggerLevel = 0.0f;
    bool persistence = false;
    bool cursorsOn = false;
    float cursorA = 0.25f, cursorB = 0.75f;
    int activeCursor = -1;
    std::vector<ScopeSnapshot> snapshots;
    ChartZoom zoom;

private:
    std::vector<float> mathFrame;   // kept, as the frames' storage is
    static juce::Path pathThrough (const std::vector<juce::Point<float>>& points, size_t from, size_t to);
    void drawZeroMarker (juce::Graphics& g, float offset, float voltsPerDiv, juce::Colour colour) const;
};
