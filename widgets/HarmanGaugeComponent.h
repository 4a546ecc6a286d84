#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The round 0 … 100 score dial of the response pages (the Harman score of
    the live-EQ and SPL pages, the per-unit score of the per-unit target page).

    A 270° scale from half past four clockwise to half past one with red
    (0–40), orange (40–70) and green (70–100) bands, ticks every 20, a needle
    and the score as a whole number with the caption "HARMAN SCORE". Without a
    value it shows "--" and "신호 없음" over faded bands. Draws itself to fit
    any size inside a circle of 0.34 · min(w, h) + 8 px; not opaque, takes no
    clicks, does not animate. The owner writes score and hasValue (and
    repaints) or calls setScore / clear. */
class HarmanGaugeComponent : public juce::Component
{
public:
    HarmanGaugeComponent();
    ~HarmanGaugeComponent() override;

    /** score = value, hasValue = true, repaint. */
    void setScore (float value);
    /** hasValue = false (the score stays stored), repaint. */
    void clear();

    /** Colour of a score: green above 70, orange above 40, red otherwise. */
    static juce::uint32 scoreColour (float value) noexcept;

    /** Where the parts of the dial go for the current size. */
    struct Geometry
    {
        float cx = 0.0f, cy = 0.0f, radius = 0.0f;
        juce::Rectangle<int> numberBox, captionBox;
    };
    Geometry getGeometry() const;

    /** The number shown: the score truncated toward zero, or "--". */
    juce::String numberText() const;
    /** The caption: "HARMAN SCORE" with a value, else "신호 없음". */
    juce::String captionText() const;

    void paint (juce::Graphics&) override;

    float score = 0.0f;
    bool hasValue = false;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HarmanGaugeComponent)
};
