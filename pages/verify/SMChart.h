#pragma once

#include "widgets/ChartZoom.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <deque>
#include <map>
#include <vector>

/** What an SMChart shows; the type box lists them as ids value + 1. */
enum class SMChartType : int
{
    Impulse = 0,
    Magnitude = 1,
    Phase = 2,
    Coherence = 3,
    GroupDelay = 4,
    Spectrum = 5,
    Spectrogram = 6
};

/** The spectrogram's colour scale: x (clamped to 0 … 1) interpolated channel
    by channel between eight stops from dark blue over green and red to white. */
juce::Colour spectrogramColour (float x) noexcept;

/** One chart of the sound meter page: the impulse on a time axis, magnitude,
    phase, coherence, group delay or the microphone spectrum on a logarithmic
    frequency axis, or a scrolling spectrogram; the quantity is chosen in the
    box at the top right. It holds one live curve, any number of saved curves
    keyed by name and, for the spectrogram, up to 512 columns of history.

    The wheel zooms about the pointer (with Ctrl the value axis), dragging
    pans, a double-click restores the type's home view and the ChartZoom
    buttons zoom about the middle. Message thread only. */
class SMChart : public juce::Component
{
public:
    /** One curve. Frequency curves hold one value per bin from 0 Hz to half
        the rate; time curves (timeTrace) one value per sample. */
    struct Trace
    {
        std::vector<float> values;
        double sampleRate = 48000.0;
        float delayMs = 0.0f;       // arrival time of an impulse
        float peakIndex = 0.0f;     // index of the impulse peak within values
        juce::uint32 colour = 0;
        juce::String name;          // key of a saved curve
        bool visible = true;
        bool timeTrace = false;
    };

    struct View
    {
        float x0, x1, y0, y1;
    };

    static constexpr int plotLeft = 44;
    static constexpr int plotTop = 26;
    static constexpr int maxSpectrogramColumns = 512;
    static constexpr int spectrogramPointsPerOctave = 24;

    explicit SMChart (SMChartType type);
    ~SMChart() override;

    /** The home view of a type. */
    static View defaultView (SMChartType type) noexcept;

    void setLiveTrace (const Trace& trace);
    void setTrace (const juce::String& name, const Trace& trace);
    void removeTrace (const juce::String& name);
    void setTraceColour (const juce::String& name, juce::uint32 colour);
    void setTraceVisible (const juce::String& name, bool visible);
    /** Moves a curve to a new name, only when the old name is held and the
        new one is not. */
    void renameTrace (const juce::String& oldName, const juce::String& newName);
    void setShowLive (bool show);
    /** Arrival time (ms) the impulse curves are drawn against; −1 = none. */
    void setReferenceTime (float ms);

    /** Appends one spectrogram column built from a dB spectrum of m bins from
        0 Hz to half the sample rate: one point per 1/24 octave from 20 Hz to
        20 kHz, each the largest bin it covers (at least −120 dB). */
    void pushSpectrogramColumn (const std::vector<float>& spectrumDb, double sampleRate = 48000.0);

    /** Changes the type as the type box does: the view returns home, the
        curves stay. */
    void setType (SMChartType newType);

    void zoomX (float k);
    void zoomY (float k);
    /** Keeps the view inside the type's limits. */
    void clampView();

    SMChartType getType() const noexcept { return type; }
    View getView() const noexcept { return { x0, x1, y0, y1 }; }
    void setView (View v);
    float getReferenceTime() const noexcept { return referenceTime; }
    bool hasLiveTrace() const noexcept { return hasLive; }
    bool isShowingLive() const noexcept { return showLive; }
    const Trace& getLiveTrace() const noexcept { return live; }
    const std::map<juce::String, Trace>& getTraces() const noexcept { return traces; }
    const std::deque<std::vector<float>>& getSpectrogramHistory() const noexcept { return history; }
    juce::Rectangle<int> getPlotArea() const noexcept;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;

    juce::ComboBox typeBox;

private:
    bool isFrequencyType() const noexcept { return type != SMChartType::Impulse; }
    /** Time curves belong on the impulse chart, frequency curves on the
        frequency charts; the spectrogram draws none. */
    bool fitsType (const Trace& t) const noexcept { return t.timeTrace == (type == SMChartType::Impulse); }
    float xToPixel (float x, juce::Rectangle<int> plot) const noexcept;
    float valueToPixel (float v, juce::Rectangle<int> plot) const noexcept;
    void paintCurves (juce::Graphics& g, juce::Rectangle<int> plot);
    void paintSpectrogram (juce::Graphics& g, juce::Rectangle<int> plot);
    void drawTrace (juce::Graphics& g, const Trace& trace, juce::Colour colour, float thickness,
                    juce::Rectangle<int> plot);

    SMChartType type;
    float referenceTime = -1.0f;
    Trace live;
    bool hasLive = false, showLive = true;
    std::map<juce::String, Trace> traces;
    float x0 = 20.0f, x1 = 20000.0f, y0 = -80.0f, y1 = 15.0f;
    bool dragging = false;
    juce::Point<float> pressPosition;
    View pressView { 20.0f, 20000.0f, -80.0f, 15.0f };
    ChartZoom zoom;
    std::deque<std::vector<float>> history;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SMChart)
};
