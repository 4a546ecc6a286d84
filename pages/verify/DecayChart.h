/*
 * Holds the curve, its lines and the visible window of a chart that can be zoomed and dragged.
 * Data stays in ms and dB, and the two mapping methods convert it to pixels at painting time, so a
 * zoom changes the window and leaves the data alone.
 */
#pragma once

#include "widgets/ChartZoom.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <vector>

/** The energy decay curve of a room response in dB over milliseconds, with
    up to three dashed regression lines (EDT, T20, T30). */
class DecayChart : public juce::Component
{
public:
    struct Line
    {
        bool visible = false;
        /* The two end points in chart units, so the line moves with the curve when the view
           changes. */
        float x0Ms = 0.0f, y0Db = 0.0f, x1Ms = 0.0f, y1Db = 0.0f;
        juce::uint32 colour = 0;
        juce::String label;
    };

    DecayChart();

    void setDecay (const std::vector<float>& decayDb, double sampleRate);
    void setLine (int index, const Line& line);
    void zoomX (float factor);
    void zoomY (float factor);
    void clampView();

    static float niceStep (float range, int wanted);

    juce::Rectangle<float> getPlotArea() const;
    float timeToX (float t) const;
    float levelToY (float v) const;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;

    const std::vector<float>& getDecay() const noexcept { return decayDb; }
    /* Limits the index to 0 to 2, so 7 returns the last line, whereas setLine ignores such an
       index. */
    const Line& getLine (int i) const { return lines[(size_t) juce::jlimit (0, 2, i)]; }

    double sampleRate = 48000.0;
    float totalMs = 1000.0f;
    float viewStartMs = 0.0f, viewEndMs = 1000.0f, viewMinDb = -80.0f, viewMaxDb = 5.0f;

private:
    std::vector<float> decayDb;
    ChartZoom zoom;
    /* Pointer and window as mouseDown found them, the base for mouseDrag. */
    float downX = 0.0f, downY = 0.0f, start0 = 0.0f, end0 = 0.0f, min0 = 0.0f, max0 = 0.0f;
    std::array<Line, 3> lines;
};
