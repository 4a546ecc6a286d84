#pragma once

#include "widgets/Motion.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <vector>

/** The main chart of the real-time analyser: on a logarithmic 20 Hz–20 kHz
    axis and a dB axis it draws the live spectrum (eased toward each new
    trace), its average, the target curve, snapshots A and B, a peak hold, a
    noise-criterion overlay at the octave centres and one labelled marker.
    Every trace is 480 values on the grid of gridFrequency; a trace of another
    length is kept but not drawn. The wheel zooms (frequency, or dB with
    shift), a drag pans, a double-click returns to the home view. */
class RtaChart : public juce::Component
{
public:
    static constexpr int gridSize = 480;
    static constexpr float plotLeft = 58.0f, plotTop = 40.0f;

    struct Marker
    {
        bool visible = false;
        float freqHz = 0.0f;
        float levelDb = 0.0f;
        juce::String text;
        std::uint32_t colour = 0;
    };

    RtaChart();
    ~RtaChart() override;

    /** Frequency of grid point i: 10^(L0 + (L1 − L0) · i / 479), single precision. */
    static float gridFrequency (int i);
    /** log10 20 and log10 20000 in single precision, shared with the RTA page. */
    static float gridLogLow();
    static float gridLogHigh();
    /** 63, 125, … 8000 Hz: where the overlay's eight values belong. */
    static const std::array<float, 8>& octaveCentres();

    void setCurrent (const std::vector<float>& values);
    void setAverage (const std::vector<float>& values);
    void setSnapshot (int slot, const std::vector<float>& values);
    void setTarget (const std::vector<float>& values);
    void setShowTarget (bool show);
    void setPeakHold (bool on);
    void clearPeak();
    void setNcOverlay (const std::vector<float>& curve, const std::vector<float>& bandLevels);
    void setDbRange (float minDb, float maxDb);
    void resetView();
    void setUnitLabel (const juce::String& text);
    void setEmptyText (const juce::String& text);
    void setMarker (const Marker& m);
    /** A run that stopped: the live spectrum and its average are drawn grey
        and the legend names them with text ("중지됨 · 14:32:05 측정값")
        rather than "현재"; an empty text makes them current again. */
    void setStale (const juce::String& text);
    bool isStale() const noexcept { return staleText.isNotEmpty(); }

    /** One animation frame of dt seconds; true while something still moves. */
    bool advanceAnimation (double dt);

    // Plot geometry for the current size.
    float plotWidth() const;
    float plotHeight() const;
    float xForFrequency (float hz) const;
    float yForDb (float dB) const;
    float frequencyAtX (float x) const;
    float dbAtY (float y) const;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;

    /** The wheel step at a position (whole pixels), as the mouse handler
        does it; zoomIn is the sign of the wheel's vertical delta (> 0). */
    void wheelAt (juce::Point<int> position, bool zoomIn, bool shift);
    /** A drag by (dx, dy) whole pixels from the last press. */
    void dragBy (int dx, int dy);
    void pressAt();

    std::vector<float> current, displayed, average, target, peak, ncCurve, ncBands;
    std::array<std::vector<float>, 2> snapshots;
    bool showTarget = true;
    bool peakHold = false;
    float homeDbMin = -90.0f, homeDbMax = 15.0f;
    float viewFMin = 20.0f, viewFMax = 20000.0f;
    float viewDbMin = -90.0f, viewDbMax = 15.0f;
    std::array<float, 4> dragStartView {};
    juce::String unitLabel { "dBFS" };
    juce::String emptyText;
    juce::String staleText;
    Marker marker;
    Motion::Ticker ticker;

private:
    bool plotUsable() const;
    void tracePath (juce::Path& path, const std::vector<float>& values) const;

    // The steps of paint, back to front.
    void paintFrequencyGrid (juce::Graphics&) const;
    void paintLevelGrid (juce::Graphics&) const;
    void paintTraces (juce::Graphics&);
    void paintNcOverlay (juce::Graphics&) const;
    void strokeTrace (juce::Graphics&, const std::vector<float>& values, float width, std::uint32_t colour);
    void paintTarget (juce::Graphics&);
    void paintCurrent (juce::Graphics&);
    void paintPeakHold (juce::Graphics&) const;
    void paintMarker (juce::Graphics&) const;
    void paintLegend (juce::Graphics&) const;

    juce::Path scratch;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RtaChart)
};
