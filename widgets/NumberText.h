#pragma once

#include <juce_core/juce_core.h>

/*  The number texts that pages, reports and verdicts share, so that one value
    reads the same wherever it is shown. The decimal point is the C locale's,
    which the program leaves at "."; negative numbers begin with ASCII "-". */
namespace NumberText
{
    /** The number in general notation, as printf's "%g" writes it: six
        significant digits, no trailing zeros, an exponent only for very small
        or large values ("0.25", "1.5", "1000", "1e+06", "1.23457e-05").
        A non-finite value reads "inf", "-inf", "nan" or "-nan". */
    juce::String general (double value);

    /** The number with exactly `decimals` digits after the point ("7.8",
        "-2.10"; 0 decimals: no point), rounded as printf rounds (the exact
        binary value to the nearest, a tie to even), which is how the
        framework's String (value, decimals) writes it for 1 decimal and more.
        A non-finite value reads as general() writes it. */
    juce::String fixed (double value, int decimals);

    /** A frequency in whole hertz (halves away from zero) with " Hz":
        49.5524 reads "50 Hz", 1234.5 "1235 Hz". A non-finite value reads as
        general() writes it. */
    juce::String wholeHertz (double hz);

    /** The distance sound travels at 343 m/s during a delay of `ms`
        milliseconds, in centimetres with one decimal and " cm": ms × 343 mm
        to the nearest millimetre, halves away from zero (1.5 ms is 514.5 mm
        and reads "51.5 cm"). A delay that is not finite reads "-". */
    juce::String delayDistance (double ms);

    /** A distortion sweep's worst figure and where it is: "5.73% @ 50 Hz"
        (two decimals, whole hertz). A percentage that is not above zero means
        no point stood above the recording's noise (distortionAboveNoise):
        belowNoise(). */
    juce::String worstPercentAt (double percent, double hz);

    /** What stands in place of a distortion figure that lay under the
        recording's noise: "노이즈 이하". */
    juce::String belowNoise();
}
