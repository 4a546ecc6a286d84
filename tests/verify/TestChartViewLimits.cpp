// The wheel and drag of the distortion, impedance, waterfall and decay
// charts, taken far out and back: every view stays finite and inside its
// chart's limits, every paint ends, and a double-click brings the home view
// back. Their label loops also end on views far from zero.
#include <gtest/gtest.h>

#include "pages/verify/DecayChart.h"
#include "pages/verify/DistortionChart.h"
#include "pages/verify/ImpedanceDisplay.h"
#include "pages/verify/WaterfallDisplay.h"
#include "tests/support/ChartTestHelpers.h"

#include <cmath>
#include <functional>
#include <vector>

namespace
{
// Holds references to one chart and to closures over it, so the charts must outlive the entry. The
// closures read the chart's fields when called, which lets the same entry report the view before
// and after mouse events.
struct Chart
{
    const char* name;
    juce::Component& component;
    /** Empty when the view is inside the chart's limits, else what is wrong. */
    std::function<juce::String()> outsideLimits;
    // The four edges of the view in a fixed order, so that two readings can be compared with ==.
    std::function<std::vector<float>()> view;
};

// A passed check gives an empty string, so several joined with + stay empty only if all of them
// pass; a failed one adds its name and "; ".
juce::String check (bool ok, const juce::String& what) { return ok ? juce::String() : what + "; "; }

// A NaN would fail the range comparisons too; testing for it separately makes the message name the
// cause.
bool finite (std::initializer_list<float> values)
{
    for (auto v : values)
        if (! std::isfinite (v))
            return false;
    return true;
}

// The steps go to the same point one after another, so each starts from the view the previous one
// left.
void wheelSteps (juce::Component& c, juce::Point<float> at, int steps, bool out, bool ctrl)
{
    const auto mods = ctrl ? juce::ModifierKeys (juce::ModifierKeys::ctrlModifier) : juce::ModifierKeys();
    for (int i = 0; i < steps; ++i)
        c.mouseWheelMove (ChartTest::mouseAt (c, at.x, at.y, mods), ChartTest::wheel (out ? -1.0f : 1.0f));
}

// The whole distance comes as a single mouseDrag, and the offset may lie far outside the
// component.
void drag (juce::Component& c, juce::Point<float> from, juce::Point<float> by)
{
    c.mouseDown (ChartTest::mouseAt (c, from.x, from.y));
    c.mouseDrag (ChartTest::mouseAt (c, from.x + by.x, from.y + by.y, {}, from));
    c.mouseUp (ChartTest::mouseAt (c, from.x + by.x, from.y + by.y, {}, from));
}
} // namespace

TEST (ChartViewLimits, WheelAndDragFarOutAndBack)
{

    DistortionChart distortion;
    DistortionResult result;
    result.valid = true;
    // Geometric steps of 6 % from 30 Hz give 86 points, and every series gets one value per point
    // so that the lengths match.
    for (float f = 30.0f; f <= 4400.0f; f *= 1.06f)
    {
        result.freqs.push_back (f);
        result.thdPct.push_back (0.5f + 200.0f / f);
        result.h2Pct.push_back (0.3f);
        result.h3Pct.push_back (0.2f);
        result.h4Pct.push_back (0.05f);
        result.h5Pct.push_back (0.02f);
        result.rubBuzzPct.push_back (0.01f);
    }
    distortion.setResult (result);

    ImpedanceDisplay impedance;
    std::vector<float> zf, zm, zp;
    for (float f = 20.0f; f <= 20000.0f; f *= 1.05f)
    {
        zf.push_back (f);
        // A peak on a floor of 6: at 60 Hz the logarithm is 0 and the value is 6 + 30 = 36; an
        // octave away it is 6 + 30 / (1 + 9) = 9.
        zm.push_back (6.0f + 30.0f / (1.0f + std::pow (std::log2 (f / 60.0f) * 3.0f, 2.0f)));
        zp.push_back (20.0f * std::sin (std::log (f)));
    }
    impedance.setData (zf, zm, zp);

    WaterfallDisplay waterfall;
    std::vector<float> wf;
    // 61 logarithmically spaced frequencies, both ends included, to match the 61 values of every
    // slice below.
    for (int j = 0; j <= 60; ++j)
        wf.push_back (46.875f * std::pow (20000.0f / 46.875f, j / 60.0f));
    std::vector<std::vector<float>> slices (50, std::vector<float> (61, -20.0f));
    waterfall.setData (slices, wf, 10.0f);

    DecayChart decay;
    std::vector<float> curve (48000);
    // Falls 60 dB in 24000 samples, which is half a second at 48 kHz, and so nears -120 dB at the
    // end.
    for (size_t i = 0; i < curve.size(); ++i)
        curve[i] = -60.0f * (float) i / 24000.0f;
    decay.setDecay (curve, 48000.0);

    Chart charts[] = {
        { "distortion", distortion,
          [&] {
              const auto& d = distortion;
              // The factor 0.999 leaves room for float rounding: a view at the narrowest ratio of
              // 1.05 still passes at 1.04895.
              return check (finite ({ d.fmin, d.fmax, d.pmin, d.pmax }), "not finite")
                     + check (d.fmin >= 5.0f && d.fmax <= 24000.0f && d.fmax >= d.fmin * 1.05f * 0.999f, "frequency view")
                     + check (d.pmin >= 0.0001f && d.pmax <= 200.0f && d.pmax >= d.pmin * 1.2f * 0.999f, "percent view");
          },
          [&] { return std::vector<float> { distortion.fmin, distortion.fmax, distortion.pmin, distortion.pmax }; } },
        { "impedance", impedance,
          [&] {
              const auto& d = impedance;
              return check (finite ({ d.fMin, d.fMax, d.zMin, d.zMax }), "not finite")
                     + check (d.fMin >= 10.0f && d.fMax <= 24000.0f && d.fMax >= d.fMin * 1.05f * 0.999f, "frequency view")
                     + check (d.zMin >= 0.0f && d.zMax <= 4000.0f && d.zMax >= d.zMin + 1.0f, "impedance view");
          },
          [&] { return std::vector<float> { impedance.fMin, impedance.fMax, impedance.zMin, impedance.zMax }; } },
        { "waterfall", waterfall,
          [&] {
              const auto& d = waterfall;
              // The time limits scale with the data: from a quarter of its span before zero to one
              // and a half spans.
              return check (finite ({ d.fmin, d.fmax, d.tmin, d.tmax }), "not finite")
                     + check (d.fmin >= 10.0f && d.fmax <= 24000.0f && d.fmax >= d.fmin * 1.05f * 0.999f, "frequency view")
                     + check (d.tmin >= -0.25f * d.dataSpanMs && d.tmax <= 1.5f * d.dataSpanMs
                                  && d.tmax >= d.tmin + 1.0f - 1e-3f,
                              "time view " + juce::String (d.tmin) + " … " + juce::String (d.tmax));
          },
          [&] { return std::vector<float> { waterfall.fmin, waterfall.fmax, waterfall.tmin, waterfall.tmax }; } },
        { "decay", decay,
          [&] {
              const auto& d = decay;
              // With a totalMs of 1000 the view may run from -250 to 1260 ms; the fixed 10 ms come
              // on top of the quarter.
              return check (finite ({ d.viewStartMs, d.viewEndMs, d.viewMinDb, d.viewMaxDb }), "not finite")
                     + check (d.viewStartMs >= -0.25f * d.totalMs && d.viewEndMs <= 1.25f * d.totalMs + 10.0f
                                  && d.viewEndMs >= d.viewStartMs + 2.0f - 1e-3f,
                              "time view")
                     + check (d.viewMinDb >= -160.0f && d.viewMaxDb <= 40.0f && d.viewMaxDb >= d.viewMinDb + 5.0f - 1e-3f,
                              "level view");
          },
          [&] { return std::vector<float> { decay.viewStartMs, decay.viewEndMs, decay.viewMinDb, decay.viewMaxDb }; } },
    };

    for (auto& chart : charts)
    {
        auto& c = chart.component;
        c.setSize (900, 320);
        // Read once size and data are set and before the first mouse event, as the reference for
        // the double-click.
        const auto home = chart.view();
        const juce::Point<float> middle (450.0f, 150.0f), nearTop (120.0f, 20.0f);

        // Each phase ends in a view inside the limits, which then paints.
        auto phase = [&] (const char* what)
        {
            const auto wrong = chart.outsideLimits();
            EXPECT_TRUE (wrong.isEmpty()) << chart.name << " after " << what << ": " << wrong;
            // Painted only if the limits hold, since a view outside them might keep a label loop
            // from ending. On false the caller skips to the next chart.
            if (wrong.isEmpty())
                ChartTest::render (c);
            return wrong.isEmpty();
        };

        // Both wheel modes get 120 steps, with and without ctrl, to push the view against its
        // limits rather than just towards them.
        wheelSteps (c, nearTop, 120, true, true);
        wheelSteps (c, nearTop, 120, true, false);
        if (! phase ("zooming out"))
            continue;
        drag (c, middle, { 3000.0f, -4000.0f });
        // Twice as far back as the first drag went sideways, so the view is pushed past its start
        // to the opposite side.
        drag (c, middle, { -6000.0f, 9000.0f });
        if (! phase ("dragging far"))
            continue;
        wheelSteps (c, middle, 120, false, true);
        wheelSteps (c, middle, 120, false, false);
        // A tiny drag on the zoomed-in view, then zooming at another point, moves the view while
        // its span is already small.
        drag (c, middle, { 1.0f, 1.0f });
        wheelSteps (c, nearTop, 40, false, true);
        if (! phase ("zooming back in"))
            continue;

        c.mouseDoubleClick (ChartTest::mouseAt (c, middle.x, middle.y));
        // The comparison is exact, so the double-click must restore the very same floats, not
        // values close to them.
        EXPECT_EQ (chart.view(), home) << chart.name << ": a double-click brings the home view back";
    }
}

TEST (ChartViewLimits, LabelLoopsEndOnViewsFarFromZero)
{
    // Views that no handler leaves any more, set directly: where adding the
    // tick to a float changes nothing, the labels are still counted.

    // Every frequency the same: the home view still has the span every zoom
    // keeps, so the log axis has a width and every coordinate is finite.
    WaterfallDisplay waterfall;
    waterfall.setSize (600, 300);
    waterfall.setData ({ std::vector<float> (61, -10.0f) }, std::vector<float> (61, 100.0f), 10.0f);
    EXPECT_EQ (waterfall.fmin, 100.0f);
    // The single frequency of 100 Hz is widened by the smallest zoom ratio: 100 * 1.05 = 105.
    EXPECT_FLOAT_EQ (waterfall.fmax, 105.0f);
    EXPECT_TRUE (std::isfinite (waterfall.frequencyToX (100.0f)));
    waterfall.tmin = 1.0e9f;
    // Floats near 1e9 are 64 apart, so this is stored as 1e9 + 320, and adding a tick of 10 would
    // leave the value unchanged.
    waterfall.tmax = 1.0e9f + 300.0f;
    ChartTest::render (waterfall);

    DecayChart decay;
    decay.setSize (600, 300);
    decay.setDecay (std::vector<float> (4800, -20.0f), 48000.0);
    decay.viewStartMs = 2.0e9f;
    // Here floats are 128 apart: the end becomes 2e9 + 512, only four representable steps after
    // the start.
    decay.viewEndMs = 2.0e9f + 500.0f;
    decay.viewMinDb = -3.0e9f;
    decay.viewMaxDb = 3.0e9f;
    ChartTest::render (decay);

    ImpedanceDisplay impedance;
    impedance.setSize (600, 300);
    impedance.setData ({ 100.0f, 1000.0f }, { 8.0f, 9.0f }, {});
    impedance.zMin = 1.0e9f;
    // The added 1 is lost in rounding, so zMax equals zMin and the paint has to cope with a span
    // of zero.
    impedance.zMax = 1.0e9f + 1.0f;
    ChartTest::render (impedance);
    // Getting here is the result: a label loop that did not end would hang in one of the renders
    // above.
    SUCCEED();
}
