#pragma once

#include "widgets/ChartZoom.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/** A small chart of a phase curve (degrees) over a coherence curve (0…1) on a
    logarithmic frequency axis. Dragging pans the frequency axis, the wheel
    and the "X+" / "X-" buttons zoom it, a double-click returns to 20 Hz …
    20 kHz; the level axes are fixed. The coherence pane can be hidden, which
    gives the phase pane the whole height. No timer: it repaints only when the
    data or the view changes. */
class PhaseCoherenceStrip : public juce::Component
{
public:
    static constexpr int paneLeft = 42;

    PhaseCoherenceStrip();
    ~PhaseCoherenceStrip() override;

    /** Both arrays hold one value per bin from 0 Hz to half the sample rate
        (bin k at k * sampleRate / 2 / max(n - 1, 1)); a rate of 0 or below is
        taken as 48000. */
    void setData (const std::vector<float>& phaseDeg, const std::vector<float>& coherence, double sampleRate);
    void clear();
    void setShowCoherence (bool show);

    /** Zoom step of the frequency buttons: 0.8 zooms in, 1.25 out. */
    void zoomX (float k);

    juce::Rectangle<int> getPhaseArea() const;
    juce::Rectangle<int> getCoherenceArea() const;
    float frequencyToX (float hz, juce::Rectangle<int> area) const;
    void drawFrequencyGrid (juce::Graphics&, juce::Rectangle<int> area, bool labels);

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    std::vector<float> phaseDeg;
    std::vector<float> coherence;
    double sampleRate = 48000.0;
    float minHz = 20.0f, maxHz = 20000.0f;
    bool showCoherence = true;
    ChartZoom zoom;

private:
    float pressX = 0.0f, pressY = 0.0f;
    float pressMinHz = 20.0f, pressMaxHz = 20000.0f;

    int plotWidth() const;
    void setView (float low, float high);
    float binFrequency (size_t k, size_t n) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PhaseCoherenceStrip)
};
