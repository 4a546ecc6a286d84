#pragma once

#include <array>

/** An octave-band filter meeting IEC 61260-1 class 1: a 3rd-order
    Butterworth band-pass (6 poles, 18 dB per octave on each skirt beyond the
    band) designed with the bilinear transform, its band edges pre-warped so
    they sit exactly at fm · 10^(±0.15), and run as three second-order
    sections in double precision. fm is the exact base-10 midband of the
    nominal centre (63 Hz → 63.096 Hz, 1 kHz → 1000 Hz). 0 dB at fm.

    A single second-order band-pass (Q 1.41) falls only 6 dB per octave: the
    neighbouring bands and sub-audio drift leak through it and dominate the
    late decay of the low bands, so their decay times come out several times
    too long. */
class OctaveBandFilter
{
public:
    /** A filter for the octave around the nominal centre; a band whose upper
        edge reaches 0.49 · sampleRate is cut there. Unusable arguments (a
        non-finite or non-positive rate or centre, a centre at or above
        0.45 · sampleRate) give a filter that outputs silence. */
    OctaveBandFilter (double nominalCentreHz, double sampleRate);

    /** Exact base-10 midband frequency of a nominal octave centre. */
    static double exactMidband (double nominalCentreHz);

    /** Width of the octave around a nominal centre, fm · (10^0.15 − 10^−0.15)
        (about 0.705 · fm), before any cut at 0.49 · sampleRate; 0 for an
        unusable centre. */
    static double bandwidth (double nominalCentreHz);

    bool isUsable() const noexcept { return usable; }

    /** Clears the filter state. */
    void reset() noexcept;

    double process (double x) noexcept;

    /** |H| at hz (for checks against the design). */
    double magnitudeAt (double hz) const;

private:
    struct Section
    {
        double b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    };

    std::array<Section, 3> sections;
    double sampleRate = 48000.0;
    bool usable = false;
};
