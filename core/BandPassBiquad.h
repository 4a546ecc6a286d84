#pragma once

/** A second-order band-pass with 0 dB peak gain, direct form I in double
    precision. A new one passes its input unchanged. */
struct BandPassBiquad
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;

    /** Sets the coefficients for centreHz and quality q, and clears the state. */
    void setBandPass (double centreHz, double sampleRate, double q);

    double process (double x);
};
