#pragma once

#include "pages/verify/THDResult.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** Bars of the THD and IMD page: one bar per product, its level relative to
    the reference on an 80 dB scale, with the order below and the percentage
    above (a product under the car's noise: a bare stub marked "잡음 이하"),
    and the total in the header. Without products it says what the page is
    doing: waiting for a start, measuring, or hearing no tone. */
class THDBarDisplay : public juce::Component
{
public:
    enum class State { idle, measuring, noSignal };

    void setData (const std::vector<THDProduct>& products, float totalPercent,
                  const juce::String& label, const juce::String& prefix);

    /** The header in place of "THD = total%" (empty: that) and the text in
        place of the default one when no tone is heard (empty: the default). */
    void setSummary (const juce::String& headline, const juce::String& reason);

    /** What the page is doing, for the text shown in place of bars. */
    void setState (State s);
    State getState() const noexcept { return state; }

    /** The text drawn when there are no products. */
    juce::String promptText() const;

    void paint (juce::Graphics& g) override;

    const std::vector<THDProduct>& getProducts() const noexcept { return products; }
    float getTotalPercent() const noexcept { return totalPercent; }
    const juce::String& getLabel() const noexcept { return label; }
    const juce::String& getPrefix() const noexcept { return prefix; }

private:
    std::vector<THDProduct> products;
    float totalPercent = 0.0f;
    juce::String label { "THD" }, prefix { "H" };
    State state = State::idle;
    juce::String headline, reason;
};
