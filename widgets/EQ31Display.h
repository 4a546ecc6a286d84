#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

/** The graphic-equaliser editor: one handle per band on a smooth curve over a
    gain grid. Gains change by vertical drag, the mouse wheel, the arrow keys
    or a small text field opened over a band (double-click, Return or typing a
    digit); Return in the field commits and moves on to the next band. Every
    user edit is rounded to 0.1 dB, clamped to ±rangeDb and reported through
    onBandChanged; setGains and resetGains change gains without a report. */
class EQ31Display : public juce::Component
{
public:
    EQ31Display (int bandCount, float rangeDb);
    ~EQ31Display() override;

    /** A user edit: rounded to 0.1 dB (halves away from zero), clamped, stored,
        reported, repainted. Bands outside 0 … bandCount-1 are ignored. */
    void setBandGain (int band, float dB);
    /** All gains at once, as given (no rounding, no clamping, no report);
        ignored unless it holds exactly bandCount values. */
    void setGains (const std::vector<float>& newGains);
    /** Every gain to 0 dB, without a report. */
    void resetGains();

    /** Opens the text field over a band with the given text. */
    void beginEdit (int band, const juce::String& text);
    /** Commits the text field; advance 1 moves on to the next band, 0 closes. */
    void endEdit (int advance);

    // Geometry for the current size: the plot spans x 52 … W-52, y 12 … H-12.
    int bandAtX (float x) const;
    float bandCentreX (int band) const;
    float gainToY (float gainDb) const;

    /** A band's label: whole Hz below 1 kHz ("31"), then kHz with one
        decimal ("1.6k"), from 10 kHz without ("16k"). */
    static juce::String frequencyLabel (float hz);

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;

    std::function<void (int band, float gainDb)> onBandChanged;
    const int bandCount;
    const float rangeDb;
    std::vector<float> freqs;
    std::vector<float> gains;
    int selectedBand = -1;
    int dragBand = -1;
    float dragStartY = 0.0f;
    float dragStartGain = 0.0f;
    juce::TextEditor editor;
    int editingBand = -1;

private:
    juce::String formattedGain (int band) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EQ31Display)
};
