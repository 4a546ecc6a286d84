#pragma once

// The biquad filters with which tests build a loudspeaker's or a cabin's
// response: the loop client's paths run them on a JACK server, the synthetic
// units of SyntheticUnit.h run them in a test, and both know the response
// they give from the coefficients alone.

#include <cmath>
#include <complex>

namespace LoopTest
{
/** Direct form I biquad, a0 normalised to 1. */
struct Biquad
{
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;

    /** RBJ cookbook peaking filter. */
    static Biquad peaking (double fs, double f, double q, double gainDb)
    {
        const double A = std::pow (10.0, gainDb / 40.0), w = 2.0 * M_PI * f / fs;
        const double alpha = std::sin (w) / (2.0 * q), c = std::cos (w);
        const double a0 = 1.0 + alpha / A;
        return { (1.0 + alpha * A) / a0, -2.0 * c / a0, (1.0 - alpha * A) / a0, -2.0 * c / a0, (1.0 - alpha / A) / a0 };
    }

    /** RBJ cookbook second-order low-pass and high-pass (Q 0.7071 is Butterworth). */
    static Biquad lowPass (double fs, double f, double q = 0.70710678)
    {
        const double w = 2.0 * M_PI * f / fs, alpha = std::sin (w) / (2.0 * q), c = std::cos (w), a0 = 1.0 + alpha;
        return { (1.0 - c) / 2.0 / a0, (1.0 - c) / a0, (1.0 - c) / 2.0 / a0, -2.0 * c / a0, (1.0 - alpha) / a0 };
    }

    static Biquad highPass (double fs, double f, double q = 0.70710678)
    {
        const double w = 2.0 * M_PI * f / fs, alpha = std::sin (w) / (2.0 * q), c = std::cos (w), a0 = 1.0 + alpha;
        return { (1.0 + c) / 2.0 / a0, -(1.0 + c) / a0, (1.0 + c) / 2.0 / a0, -2.0 * c / a0, (1.0 - alpha) / a0 };
    }

    /** One sample through the filter; s holds its four memories (x1, x2,
        y1, y2), zero at the start. */
    double process (double x, double* s) const noexcept
    {
        const double y = b0 * x + b1 * s[0] + b2 * s[1] - a1 * s[2] - a2 * s[3];
        s[1] = s[0]; s[0] = x; s[3] = s[2]; s[2] = y;
        return y;
    }

    /** |H| at f Hz, in dB: the transfer function on the unit circle. */
    double magnitudeDb (double f, double fs) const
    {
        const auto z = std::polar (1.0, -2.0 * M_PI * f / fs);   // z^-1
        const auto h = (b0 + b1 * z + b2 * z * z) / (1.0 + a1 * z + a2 * z * z);
        return 20.0 * std::log10 (std::abs (h) + 1e-300);
    }
};
} // namespace LoopTest
