#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/** The small scrolling spectrogram under the RTA chart: the last 240
    columns as a 240 × 96 picture, newest at the right, 20 Hz at the bottom
    and 20 kHz at the top. Colours span the 40 dB below a reference that
    follows a louder column at once and otherwise falls 0.2 dB per column.
    Takes no mouse input. */
class SpectrogramStrip : public juce::Component
{
public:
    static constexpr int columns = 240, rows = 96;

    SpectrogramStrip();
    ~SpectrogramStrip() override;

    /** Adds one column of levels (dB, lowest frequency first, any length of
        2 or more, evenly spaced in log frequency); shorter columns are ignored. */
    void pushColumn (const std::vector<float>& column);

    /** The colour of a position t (clamped to 0 … 1) on the scale. */
    static juce::Colour colourFor (float t);

    /** The value index drawn in row r for a column of n values. */
    static int rowIndex (int row, int n);

    void paint (juce::Graphics&) override;

    juce::Image image;
    float referenceDb = -200.0f;
    int columnCount = 0;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpectrogramStrip)
};
