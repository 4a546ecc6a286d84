#pragma once

#include "widgets/Motion.h"
#include "widgets/VYRLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** A round dial showing one quality figure of a measurement: a 270° arc
    filled to a fraction in a judgement colour, a short value text in its
    middle and a caption below. A new value glides to its place (unless
    animations are off or the gauge is not on screen). Takes no clicks. */
class QualityGauge : public juce::Component
{
public:
    QualityGauge();
    ~QualityGauge() override;

    /** Shows a value: fraction 0…1 (clamped), its text and an ARGB colour. */
    void setValue (float fraction, const juce::String& valueText, juce::uint32 argb);
    /** Back to "-" with an empty arc. */
    void clear();
    void setCaption (const juce::String& newCaption);

    /** Where the dial is drawn for the current size. */
    struct Geometry
    {
        bool visible = false;          // false when the dial would be 10 px or less
        float diameter = 0.0f;         // d
        juce::Point<float> centre;
        float stroke = 0.0f;           // s
        float radius = 0.0f;           // arc radius (d - s) / 2
        float fontHeight = 0.0f;       // value text
        juce::Rectangle<int> textBox;  // value text
        juce::Rectangle<int> captionBox;
    };
    Geometry getGeometry() const;

    void paint (juce::Graphics&) override;

    juce::String caption;
    juce::String text { "-" };
    juce::uint32 colour = VYRLookAndFeel::good;
    bool hasValue = false;
    Motion::Smoothed value { 0.0f, 0.0f, 0.18f };
    Motion::Ticker ticker;

private:
    void jumpUnlessAnimated();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QualityGauge)
};
