#include <gtest/gtest.h>

#include "widgets/PhaseCoherenceStrip.h"
#include "tests/support/ChartTestHelpers.h"

#include <cmath>

using ChartTest::mouseAt;
using ChartTest::wheel;

namespace
{
// Reference numbers computed with /usr/bin/python3 for an 800 x 200 strip:
// plot width 754 from x 42; x = 42 + 754 * (log10 f - log10 lo) / (log10 hi - log10 lo).
struct Strip : ::testing::Test
{
    Strip() { strip.setSize (800, 200); }
    PhaseCoherenceStrip strip;
};

bool sameImages (const juce::Image& a, const juce::Image& b)
{
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}

std::vector<float> rampPhase (size_t n)
{
    std::vector<float> p (n);
    for (size_t k = 0; k < n; ++k)
        p[k] = std::fmod ((float) k * 7.0f, 360.0f) - 180.0f;
    return p;
}
} // namespace

TEST_F (Strip, PanesFollowTheCoherenceSwitch)
{
    EXPECT_EQ (strip.getPhaseArea(), juce::Rectangle<int> (42, 2, 754, 96));
    EXPECT_EQ (strip.getCoherenceArea(), juce::Rectangle<int> (42, 112, 754, 86));
    EXPECT_NEAR (strip.frequencyToX (1000.0f, strip.getPhaseArea()), 469.00779f, 2.0e-3f);
    EXPECT_FLOAT_EQ (strip.frequencyToX (5.0f, strip.getPhaseArea()), 42.0f);   // pinned to the edge
    EXPECT_FLOAT_EQ (strip.frequencyToX (0.0f, strip.getPhaseArea()), 42.0f);
    EXPECT_FLOAT_EQ (strip.frequencyToX (40000.0f, strip.getPhaseArea()), 796.0f);

    strip.setShowCoherence (false);
    EXPECT_EQ (strip.getPhaseArea(), juce::Rectangle<int> (42, 2, 754, 182));
    EXPECT_TRUE (strip.getCoherenceArea().isEmpty());
    // The frequency zoom buttons follow the phase pane.
    EXPECT_EQ (strip.zoom.xPlus.getBounds(), juce::Rectangle<int> (796 - 44, 184 - 18, 20, 16));
    EXPECT_EQ (strip.zoom.yPlus.getParentComponent(), nullptr);

    // A tiny strip gives empty panes, never negative ones.
    strip.setShowCoherence (true);
    strip.setSize (30, 6);
    EXPECT_EQ (strip.getPhaseArea().getHeight(), 0);
    EXPECT_EQ (strip.getCoherenceArea().getHeight(), 0);
    ChartTest::render (strip);
}

TEST_F (Strip, ZoomPanAndWheelStayInsideTheLimits)
{
    for (int i = 0; i < 40; ++i)
        strip.zoom.xMinus.onClick();
    EXPECT_FLOAT_EQ (strip.minHz, 10.0f);
    EXPECT_FLOAT_EQ (strip.maxHz, 24000.0f);

    for (int i = 0; i < 60; ++i)
        strip.zoomX (0.8f);
    EXPECT_GE (strip.maxHz, 1.05f * strip.minHz * 0.99999f);

    strip.mouseDoubleClick (mouseAt (strip, 100, 50));
    EXPECT_FLOAT_EQ (strip.minHz, 20.0f);
    EXPECT_FLOAT_EQ (strip.maxHz, 20000.0f);

    strip.mouseDown (mouseAt (strip, 300, 50));
    strip.mouseDrag (mouseAt (strip, 350, 50, {}, { 300, 50 }));
    EXPECT_NEAR (strip.minHz, 12.650014f, 1.0e-3f);
    EXPECT_NEAR (strip.maxHz, 12650.014f, 0.5f);

    // Over the degree numbers the pointer is pinned to the left edge of the pane.
    strip.mouseDoubleClick (mouseAt (strip, 100, 50));
    strip.mouseWheelMove (mouseAt (strip, 10, 50), wheel (1.0f));
    EXPECT_NEAR (strip.minHz, 20.0f, 1.0e-3f);
    EXPECT_NEAR (strip.maxHz, 5023.7729f, 0.05f);

    // Zooming out about 531 Hz asks for 8.8 Hz … 49.5 kHz: both ends clamp.
    strip.mouseDoubleClick (mouseAt (strip, 100, 50));
    strip.mouseWheelMove (mouseAt (strip, 400, 50), wheel (-1.0f));
    EXPECT_FLOAT_EQ (strip.minHz, 10.0f);
    EXPECT_FLOAT_EQ (strip.maxHz, 24000.0f);

    // New data does not reset the view.
    strip.setData (rampPhase (100), std::vector<float> (100, 0.9f), 48000.0);
    EXPECT_FLOAT_EQ (strip.minHz, 10.0f);
}

TEST_F (Strip, ZeroSampleRateIsTakenAs48000)
{
    const auto phase = rampPhase (8193);
    const std::vector<float> coh (8193, 0.8f);

    strip.setData (phase, coh, 0.0);
    EXPECT_DOUBLE_EQ (strip.sampleRate, 48000.0);
    const auto zero = ChartTest::render (strip);

    strip.setData (phase, coh, -1.0);
    EXPECT_DOUBLE_EQ (strip.sampleRate, 48000.0);

    strip.setData (phase, coh, 48000.0);
    const auto normal = ChartTest::render (strip);
    strip.setData (phase, coh, 96000.0);
    const auto doubled = ChartTest::render (strip);

    EXPECT_TRUE (sameImages (zero, normal));
    EXPECT_FALSE (sameImages (zero, doubled));

    strip.clear();
    EXPECT_TRUE (strip.phaseDeg.empty());
    EXPECT_TRUE (strip.coherence.empty());
    EXPECT_DOUBLE_EQ (strip.sampleRate, 96000.0);
}

TEST_F (Strip, CurvesAreClampedOrDrawnAsGiven)
{
    const juce::Colour yellow (0xffffd60a);
    const juce::Colour green (0xff34d399);

    // A phase of 270 degrees lies above the phase pane: nothing of it shows
    // inside the pane. Coherence 1.3 fills the whole coherence pane.
    strip.setData (std::vector<float> (2049, 270.0f), std::vector<float> (2049, 1.3f), 48000.0);
    const auto image = ChartTest::render (strip);
    const auto phase = strip.getPhaseArea().reduced (2);
    EXPECT_EQ (ChartTest::countPixels (image, [&] (juce::Colour c) { return ChartTest::near (c, yellow, 30); }, phase), 0);

    const auto coh = strip.getCoherenceArea();
    const auto nearTop = juce::Rectangle<int> (coh.getX() + 100, coh.getY() + 1, 400, 1);
    auto isGreenish = [] (juce::Colour c) { return c.getGreen() > c.getRed() + 20; };
    EXPECT_EQ (ChartTest::countPixels (image, isGreenish, nearTop), 400);
}
