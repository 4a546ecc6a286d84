#pragma once

#include <juce_core/juce_core.h>

namespace NumberText
{
    /** The number in general notation, as printf's "%g" writes it: six
        significant digits, no trailing zeros, an exponent only for very small
        or large values ("0.25", "1.5", "1000", "1e+06", "1.23457e-05").
        The decimal point is the C locale's, which the program leaves at ".";
        a non-finite value reads "inf", "-inf", "nan" or "-nan". */
    juce::String general (double value);
}
