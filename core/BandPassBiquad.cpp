/*
 * Designs a band-pass section, then filters one sample per call, using the last two inputs and
 * outputs.
 */
#include "core/BandPassBiquad.h"

#include <cmath>

void BandPassBiquad::setBandPass (double centreHz, double sampleRate, double q)
{
    const double w0 = 2.0 * 3.14159265358979323846 * centreHz / sampleRate;
    const double alpha = std::sin (w0) / (2.0 * q);
    const double norm = 1.0 + alpha;
    b0 = alpha / norm;
    b1 = 0.0;
    b2 = -alpha / norm;
    a1 = -2.0 * std::cos (w0) / norm;
    a2 = (1.0 - alpha) / norm;
    x1 = x2 = y1 = y2 = 0.0;
}

double BandPassBiquad::process (double x)
{
    const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    // x2 must take x1 before x1 is overwritten, or both would hold the newest input.
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return y;
}
