// Z, A and C weighting of the sound level meter, measured by filtering one
// second of sine. The expected gains are the bilinear-transformed weighting
// curves evaluated by scipy.signal.freqz (normalised at 1 kHz).
#include <gtest/gtest.h>

#include "core/WeightingFilter.h"

#include <cmath>
#include <vector>

namespace
{
/** Gain in dB of a sine at f through the filter: RMS of the second half
    second against the input's. */
double sineGainDb (WeightingFilter& filter, double f, double fs)
{
    const int n = (int) fs;
    double in2 = 0.0, out2 = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const float x = (float) std::sin (2.0 * 3.14159265358979323846 * f * i / fs);
        const float y = filter.process (x);
        if (i >= n / 2)
        {
            in2 += (double) x * x;
            out2 += (double) y * y;
        }
    }
    return 10.0 * std::log10 (out2 / in2);
}
} // namespace

TEST (WeightingFilter, GainsMatchTheReferenceCurves)
{
    struct Case { int kind; double fs, f, db; };
    const Case cases[] = {
        { 1, 48000, 31.5, -39.56 }, { 1, 48000, 100, -19.17 }, { 1, 48000, 1000, 0.0 },
        { 1, 48000, 4000, 1.26 },   { 1, 48000, 10000, -1.90 }, { 1, 48000, 16000, -9.74 },
        { 2, 48000, 31.5, -3.05 },  { 2, 48000, 100, -0.32 },   { 2, 48000, 1000, 0.0 },
        { 2, 48000, 4000, -0.53 },  { 2, 48000, 10000, -3.82 },
        { 1, 44100, 100, -19.18 },  { 1, 44100, 1000, 0.0 },    { 1, 44100, 16000, -10.87 },
        { 2, 44100, 100, -0.33 },   { 2, 44100, 10000, -3.68 },
    };

    for (const auto& c : cases)
    {
        WeightingFilter filter;
        filter.design (c.kind, c.fs);
        EXPECT_EQ (filter.sectionCount, c.kind == 1 ? 3 : 2);
        EXPECT_NEAR (sineGainDb (filter, c.f, c.fs), c.db, 0.1)
            << "kind " << c.kind << " at " << c.fs << " Hz, " << c.f << " Hz";
    }
}

TEST (WeightingFilter, FlatKindsPassTheSignalUnchanged)
{
    // A new filter, kind 0, an unknown kind and a rate of 0 keep no section.
    WeightingFilter fresh;
    WeightingFilter z, unknown, noRate;
    z.design (WeightingFilter::none, 48000.0);
    unknown.design (5, 48000.0);
    noRate.design (WeightingFilter::aWeighting, 0.0);

    for (auto* f : { &fresh, &z, &unknown, &noRate })
    {
        EXPECT_EQ (f->sectionCount, 0);
        for (float x : { 0.5f, -1.0f, 0.123f, 3.0f })
            EXPECT_EQ (f->process (x), x);
    }
    EXPECT_EQ (noRate.kind, WeightingFilter::aWeighting);
}

TEST (WeightingFilter, RedesignClearsTheStateAndSectionsStopAtFour)
{
    WeightingFilter filter;
    filter.design (WeightingFilter::aWeighting, 48000.0);
    for (int i = 0; i < 100; ++i)
        filter.process (1.0f);
    filter.design (WeightingFilter::aWeighting, 48000.0);
    for (int i = 0; i < filter.sectionCount; ++i)
        EXPECT_EQ (filter.sections[i].y1, 0.0f);

    filter.addSection (1, 0, 0, 1, 0, 0);
    EXPECT_EQ (filter.sectionCount, 4);
    filter.addSection (1, 0, 0, 1, 0, 0);
    EXPECT_EQ (filter.sectionCount, 4);

    WeightingFilter degenerate;
    degenerate.addSection (1, 0, 0, 0.0, 0, 0);
    EXPECT_EQ (degenerate.sectionCount, 0);
}
