#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

// Turns the value label beside a slider into a field where a number can be
// typed. A click opens an editor holding the slider's value with the given
// number of decimals (at most 9 characters, any of them: text that is not one
// plain number is refused whole on commit, never cut down to digits); committing
// reads the number (commas may group thousands), clamps it to the
// slider's range and sets the slider, then calls the slider's onValueChange
// once more so the page reformats the label. Return moves on to `next` when
// given; a click elsewhere commits without moving on.
namespace NumberEntry
{
    void attach (juce::Label& valueLabel, juce::Slider& slider, int decimals, juce::Label* next);

    // What committing typed text does to a value of the given range: the
    // number clamped to the range, or nothing when the text is not one plain
    // number (an optional sign, digits, one decimal point; blanks around it
    // allowed, no exponent, no other character). A comma only groups the
    // whole part's digits by three ("2,500" is 2500); "2,5" is no number.
    // Every field where a number is typed reads it through here.
    std::optional<double> parse (const juce::String& text, double minimum, double maximum);

    // Makes a slider's own editable text box read typed text with parse:
    // text that is not a number leaves the value (the box shows it again), a
    // number beyond the range is clamped. The slider's unit suffix may stay
    // at the end of the text.
    void guardTextBox (juce::Slider& slider);
}
