#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

// Turns the value label beside a slider into a field where a number can be
// typed. A click opens an editor holding the slider's value with the given
// number of decimals (at most 9 characters of "-+0123456789.,"); committing
// reads the number (a comma counts as the decimal point), clamps it to the
// slider's range and sets the slider, then calls the slider's onValueChange
// once more so the page reformats the label. Return moves on to `next` when
// given; a click elsewhere commits without moving on.
namespace NumberEntry
{
    void attach (juce::Label& valueLabel, juce::Slider& slider, int decimals, juce::Label* next);

    // What committing `text` does to a slider of the given range: the clamped
    // number, or nothing when the text holds no digit.
    std::optional<double> parse (const juce::String& text, double minimum, double maximum);
}
