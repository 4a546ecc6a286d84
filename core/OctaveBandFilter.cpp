#include "core/OctaveBandFilter.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace
{
constexpr double pi = 3.14159265358979323846;
using Complex = std::complex<double>;
} // namespace

double OctaveBandFilter::exactMidband (double nominalCentreHz)
{
    if (! (std::isfinite (nominalCentreHz) && nominalCentreHz > 0.0))
        return 0.0;
    // Base-10 octave ratio G = 10^0.3; midbands 1000 · G^x.
    const double x = std::round (std::log10 (nominalCentreHz / 1000.0) / 0.3);
    return 1000.0 * std::pow (10.0, 0.3 * x);
}

double OctaveBandFilter::bandwidth (double nominalCentreHz)
{
    return exactMidband (nominalCentreHz) * (std::pow (10.0, 0.15) - std::pow (10.0, -0.15));
}

OctaveBandFilter::OctaveBandFilter (double nominalCentreHz, double rate)
    : sampleRate (rate)
{
    const double fm = exactMidband (nominalCentreHz);
    if (! (std::isfinite (rate) && rate > 0.0) || ! (fm > 0.0) || nominalCentreHz >= 0.45 * rate)
        return;

    const double f1 = fm * std::pow (10.0, -0.15);
    const double f2 = std::min (fm * std::pow (10.0, 0.15), 0.49 * rate);

    // Pre-warped analogue band edges, centre and width.
    const double c = 2.0 * rate;
    const double w1 = c * std::tan (pi * f1 / rate);
    const double w2 = c * std::tan (pi * f2 / rate);
    const double w0 = std::sqrt (w1 * w2);
    const double bandwidth = w2 - w1;

    // Butterworth low-pass prototype poles of order 3 in the upper half plane
    // and on the real axis; each turns into two band-pass poles. Of every
    // conjugate pair only the one with positive imaginary part is kept: the
    // three kept poles give the three sections.
    const Complex prototype[] = { std::polar (1.0, 2.0 * pi / 3.0), Complex (-1.0, 0.0), std::polar (1.0, 4.0 * pi / 3.0) };
    std::array<Complex, 6> analogue;
    for (int k = 0; k < 3; ++k)
    {
        const Complex pb = prototype[k] * (bandwidth / 2.0);
        const Complex root = std::sqrt (pb * pb - w0 * w0);
        analogue[(size_t) (2 * k)] = pb + root;
        analogue[(size_t) (2 * k + 1)] = pb - root;
    }

    int used = 0;
    for (const auto& s : analogue)
    {
        if (s.imag() <= 0.0 || used == 3)
            continue;
        const Complex z = (c + s) / (c - s);   // bilinear transform
        auto& section = sections[(size_t) used++];
        // Zeros at z = 1 and z = −1 (the band-pass's zeros at s = 0 and at infinity).
        section.b0 = 1.0;
        section.b1 = 0.0;
        section.b2 = -1.0;
        section.a1 = -2.0 * z.real();
        section.a2 = std::norm (z);
    }
    if (used != 3)
        return;

    // Unity gain at the midband.
    usable = true;
    const double gain = magnitudeAt (fm);
    if (! (std::isfinite (gain) && gain > 0.0))
    {
        usable = false;
        return;
    }
    sections[0].b0 /= gain;
    sections[0].b2 /= gain;
}

void OctaveBandFilter::reset() noexcept
{
    for (auto& s : sections)
        s.x1 = s.x2 = s.y1 = s.y2 = 0.0;
}

double OctaveBandFilter::process (double x) noexcept
{
    if (! usable)
        return 0.0;
    for (auto& s : sections)
    {
        const double y = s.b0 * x + s.b1 * s.x1 + s.b2 * s.x2 - s.a1 * s.y1 - s.a2 * s.y2;
        s.x2 = s.x1;
        s.x1 = x;
        s.y2 = s.y1;
        s.y1 = y;
        x = y;
    }
    return x;
}

double OctaveBandFilter::magnitudeAt (double hz) const
{
    if (! usable)
        return 0.0;
    const Complex zInv = std::polar (1.0, -2.0 * pi * hz / sampleRate);
    Complex h (1.0, 0.0);
    for (const auto& s : sections)
        h *= (s.b0 + s.b1 * zInv + s.b2 * zInv * zInv) / (1.0 + s.a1 * zInv + s.a2 * zInv * zInv);
    return std::abs (h);
}
