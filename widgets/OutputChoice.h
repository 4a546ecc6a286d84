#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Where a page's test signal goes, chosen in a combo box: all outputs
    ("출력: 전체", id 1) or one of the first eight ("출력: 1" … "출력: 8",
    ids 2 … 9). An output is an index from 0, −1 for all outputs. */
namespace OutputChoice
{
    /** Adds the nine choices to box and selects "출력: 전체" (no
        notification). */
    void fill (juce::ComboBox& box);

    /** The tooltip of every output box: what the choice does. */
    juce::String tooltip();

    /** The output of a box id (−1 for id 1 and for no selection), and the id
        that shows an output. */
    constexpr int outputForId (int id) noexcept { return id > 1 ? id - 2 : -1; }
    constexpr int idForOutput (int output) noexcept { return output < 0 ? 1 : output + 2; }

    /** How a sentence names an output: "모든 출력" for −1, else "출력 "
        and its number from 1. */
    juce::String outputName (int output);
}
