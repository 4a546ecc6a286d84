#include <gtest/gtest.h>

#include "widgets/QualityGauge.h"
#include "tests/support/ChartTestHelpers.h"

TEST (QualityGauge, DialGeometryFollowsTheSize)
{
    QualityGauge gauge;
    gauge.setSize (120, 120);
    const auto geo = gauge.getGeometry();

    // Worked by hand: dial room 102, d = min(102, 120) - 6 = 96, s = 0.11 d,
    // r = (d - s) / 2, font min(max(0.22 d, 12), 24); text box inset s + 2.
    ASSERT_TRUE (geo.visible);
    EXPECT_FLOAT_EQ (geo.diameter, 96.0f);
    EXPECT_FLOAT_EQ (geo.stroke, 10.56f);
    EXPECT_FLOAT_EQ (geo.radius, 42.72f);
    EXPECT_FLOAT_EQ (geo.fontHeight, 21.12f);
    EXPECT_EQ (geo.centre, juce::Point<float> (60.0f, 51.0f));
    EXPECT_EQ (geo.textBox, juce::Rectangle<int> (25, 16, 70, 70));
    EXPECT_EQ (geo.captionBox, juce::Rectangle<int> (0, 102, 120, 18));

    gauge.setSize (40, 30); // d = 6: nothing at all, not even the caption
    gauge.setCaption ("SNR");
    gauge.setValue (0.5f, "30 dB", 0xff3ddc97);
    EXPECT_FALSE (gauge.getGeometry().visible);
    const auto image = ChartTest::render (gauge);
    EXPECT_EQ (ChartTest::countPixels (image, [] (juce::Colour c) { return c.getAlpha() != 0; }), 0);

    gauge.setSize (300, 60); // a wide gauge is limited by its height; the stroke never below 6
    EXPECT_FLOAT_EQ (gauge.getGeometry().diameter, 36.0f);
    EXPECT_FLOAT_EQ (gauge.getGeometry().stroke, 6.0f);
    EXPECT_FLOAT_EQ (gauge.getGeometry().fontHeight, 12.0f);
}

TEST (QualityGauge, ValuesClampAndJumpWhileNotOnScreen)
{
    QualityGauge gauge;
    gauge.setSize (120, 120);
    EXPECT_EQ (gauge.text, "-");
    EXPECT_FALSE (gauge.hasValue);
    bool self = true, children = true;
    gauge.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self || children);

    // Not showing: the new value is set at once.
    gauge.setValue (1.5f, juce::String::fromUTF8 ("과부하"), 0xffff5d6c);
    EXPECT_TRUE (gauge.hasValue);
    EXPECT_FLOAT_EQ (gauge.value.target, 1.0f);
    EXPECT_FLOAT_EQ (gauge.value.current, 1.0f);
    EXPECT_EQ (gauge.colour, 0xffff5d6cu);
    EXPECT_EQ (gauge.text, juce::String::fromUTF8 ("과부하"));

    gauge.setValue (-0.2f, "-3 dB", 0xffff9f43);
    EXPECT_FLOAT_EQ (gauge.value.current, 0.0f);
    EXPECT_TRUE (gauge.hasValue);

    gauge.setValue (0.7f, "70%", 0xff3ddc97);
    gauge.clear();
    EXPECT_FALSE (gauge.hasValue);
    EXPECT_EQ (gauge.text, "-");
    EXPECT_FLOAT_EQ (gauge.value.current, 0.0f);
}

TEST (QualityGauge, TickerGlidesWithTheTimeConstantAndStopsOnArrival)
{
    QualityGauge gauge;
    gauge.setSize (120, 120);
    EXPECT_FLOAT_EQ (gauge.value.timeConstant, 0.18f);

    // What a new value on a visible gauge does: the target moves, the ticker
    // steps the shown value once per display refresh.
    gauge.value.current = 0.0f;
    gauge.value.target = 1.0f;
    gauge.ticker.restart();

    // Reference (numpy, float32): 1 - exp(-(1/60) / 0.18) after the first
    // refresh; after a further 0.5 s gap (clamped to 0.1 s) 0.47698656.
    gauge.ticker.tickAt (100.0);
    EXPECT_NEAR (gauge.value.current, 0.08843523f, 1.0e-6f);
    gauge.ticker.tickAt (100.5);
    EXPECT_NEAR (gauge.value.current, 0.47698656f, 1.0e-6f);

    // At 60 refreshes a second from 0 it arrives after 92 refreshes (numpy
    // reference), then the ticker stops.
    gauge.value.current = 0.0f;
    gauge.ticker.restart();
    int ticks = 0;
    for (double t = 200.0; gauge.ticker.isRunning() && ticks < 1000; t += 1.0 / 60.0, ++ticks)
        gauge.ticker.tickAt (t);
    EXPECT_EQ (ticks, 92);
    EXPECT_FLOAT_EQ (gauge.value.current, 1.0f);
}

TEST (QualityGauge, TinyValuesDrawNoArc)
{
    QualityGauge gauge;
    gauge.setSize (120, 120);
    const juce::Colour green (0xff00ff40);
    auto greenPixels = [&] { return ChartTest::countPixels (ChartTest::render (gauge),
                                                             [&] (juce::Colour c) { return ChartTest::near (c, green, 20); }); };

    gauge.setValue (0.001f, "0", green.getARGB());
    EXPECT_EQ (greenPixels(), 0);
    gauge.setValue (0.5f, "50", green.getARGB());
    EXPECT_GT (greenPixels(), 200);
}
