#pragma once

#include "widgets/ChartZoom.h"
#include "widgets/CurveColumns.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

/** One curve slot of the spectrum chart. */
struct SpectrumTrace
{
    std::string label;            // kept with the slot, never drawn
    std::uint32_t colour = 0;     // ARGB
    std::vector<float> values;    // levels in dB
    std::vector<float> freqs;     // Hz per value; empty = spectrum bins
    bool visible = true;
    float thickness = 2.0f;
    bool fill = false;            // line drawing also fills under the curve
    bool lineInBars = false;      // stays a line while the chart is in bar mode
};

/** The level-over-frequency chart shared by the measurement pages.

    Six curve slots (slot 0 drawn on top), a target curve with an optional
    tolerance band, a peak-hold curve that follows slot 0, a logarithmic
    frequency axis and a dB axis. Dragging pans, the wheel zooms frequency
    (level with Ctrl), the zoom buttons zoom either axis and a double-click
    returns to the home view. The chart repaints itself every 16 ms, so a page
    only changes the data. Pages write sampleRate, peakHold, barMode and
    targetTolerance directly. */
class SpectrumDisplay : public juce::Component,
                        public juce::Timer
{
public:
    static constexpr int numTraces = 6;
    static constexpr float plotLeft = 52.0f;
    static constexpr float plotTop = 10.0f;

    // View limits reachable by panning and zooming.
    static constexpr float lowestHz = 15.0f;
    static constexpr float highestHz = 25000.0f;
    static constexpr float lowestDb = -200.0f;

    SpectrumDisplay();
    ~SpectrumDisplay() override;

    // Data -----------------------------------------------------------------
    /** A spectrum of bins in slot 0…5 (other slots are ignored); entry k lies
        at k * sampleRate / (2 n) Hz. Slot 0 feeds the peak hold. */
    void setTrace (int slot, const std::vector<float>& dB, std::uint32_t colour,
                   const std::string& label, bool fill = false, bool lineInBars = false);
    /** A curve with its own frequencies in slot 0…5; drawn up to the shorter
        of the two lists. */
    void setTraceXY (int slot, const std::vector<float>& freqs, const std::vector<float>& dB,
                     std::uint32_t colour, const std::string& label, bool fill = false,
                     bool lineInBars = false);
    void clearTrace (int slot);
    void clearAllTraces();

    void setTarget (const std::vector<float>& freqs, const std::vector<float>& dB);
    void clearTarget();
    void resetPeakHold();

    /** Sets the current and the home dB range; the ceiling for panning and
        zooming becomes max(top, 30). */
    void setDbRange (float bottom, float top);
    void setFftSize (int size);

    /** Zoom steps of the zoom buttons: factor 0.8 zooms in, 1.25 out. */
    void zoomX (float factor);
    void zoomY (float factor);

    // Geometry -------------------------------------------------------------
    juce::Rectangle<int> getPlotArea() const;

    /** The level numbers' step in dB: 10, or on a chart too low for numbers
        every 10 dB the smallest of 20, 30, 50 and 100 that keeps them a label
        height (16 px) apart. Grid lines stay every 10 dB. */
    static float levelLabelStep (float dbSpan, float plotHeight) noexcept;
    float frequencyToX (float hz) const;
    float xToFrequency (float x) const;
    float dbToY (float db) const;
    float yToDb (float y) const;

    // Component ------------------------------------------------------------
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    // State ----------------------------------------------------------------
    std::array<SpectrumTrace, numTraces> traces;
    double sampleRate = 48000.0;
    int fftSize = 16384;

    float homeMinDb = -90.0f, homeMaxDb = 15.0f, homeMinHz = 20.0f, homeMaxHz = 20000.0f;
    float minHz = 20.0f, maxHz = 20000.0f, minDb = -90.0f, maxDb = 15.0f;
    float dbCeiling = 30.0f;

    bool peakHold = false;
    std::vector<float> peakCurve;
    bool barMode = false;

    std::vector<float> targetHz, targetDb;
    bool hasTarget = false;
    float targetTolerance = 0.0f;

    float hoverX = 0.0f, hoverY = 0.0f;
    bool hoverVisible = false;

    ChartZoom zoom;

private:
    float pressX = 0.0f, pressY = 0.0f;
    float pressMinHz = 20.0f, pressMinDb = -90.0f, pressMaxHz = 20000.0f, pressMaxDb = 15.0f;

    // What the kept target outlines were made for: the size, the view and
    // the target.
    struct TargetState
    {
        int width = 0, height = 0;
        float minHz = 0.0f, maxHz = 0.0f, minDb = 0.0f, maxDb = 0.0f;
        bool hasTarget = false;
        float targetTolerance = 0.0f;
        std::vector<float> targetHz, targetDb;
    };

    TargetState targetState;
    juce::Path targetBand, targetDashes;              // the tolerance band and the dashed target line

    // Scratch storage, rebuilt on every paint; kept to reuse its memory.
    juce::Path linePath, fillPath, strokePath;
    std::vector<juce::Point<float>> curvePoints;   // a dense curve, drawn column by column
    std::vector<double> lineHz, peakHz;            // where curves are sampled in this view
    std::vector<float> lineX, peakX;
    std::vector<CurveColumns::Column> columns;

    double binRate() const;
    void sampleView (int count, std::vector<double>& hz, std::vector<float>& x) const;
    void drawGrid (juce::Graphics&);
    void makeTargetOutlines (juce::Rectangle<int> plot);
    void fillUnderColumns (juce::Graphics&, juce::Colour colour, float bottom);
    void drawTarget (juce::Graphics&);
    void drawPeakHold (juce::Graphics&, juce::Rectangle<int> plot);
    void drawTraceAsLine (juce::Graphics&, const SpectrumTrace&, juce::Rectangle<int> plot);
    void drawTraceAsBars (juce::Graphics&, const SpectrumTrace&, juce::Rectangle<int> plot);
    void drawHover (juce::Graphics&, juce::Rectangle<int> plot);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpectrumDisplay)
};
