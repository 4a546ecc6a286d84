/*
 * Checks the zoom buttons that ChartZoom puts on a host component: where they sit, which axes get
 * them, what factor a click reports and that they leave with their owner. Each test attaches to a
 * bare host first, then lays out or clicks. The zoom is declared after the host, so it is
 * destroyed first.
 */
#include <gtest/gtest.h>

#include "widgets/ChartZoom.h"

#include <vector>

TEST (ChartZoom, ButtonsSitInThePlotCorners)
{
    juce::Component host;
    ChartZoom zoom;
    zoom.attachTo (host, ChartZoom::XY);
    zoom.layoutButtons ({ 52, 10, 400, 200 });

    // The plot's right edge is 452 and its bottom 210. Buttons of 20 by 16 with 2 px margins and
    // gaps give x = 452 - 2 - 20 = 430 for minus, 408 for plus, and y = 192.
    EXPECT_EQ (zoom.xPlus.getBounds(), juce::Rectangle<int> (408, 192, 20, 16));
    EXPECT_EQ (zoom.xMinus.getBounds(), juce::Rectangle<int> (430, 192, 20, 16));
    EXPECT_EQ (zoom.yPlus.getBounds(), juce::Rectangle<int> (54, 12, 20, 16));
    EXPECT_EQ (zoom.yMinus.getBounds(), juce::Rectangle<int> (76, 12, 20, 16));

    for (auto* b : { &zoom.xPlus, &zoom.xMinus, &zoom.yPlus, &zoom.yMinus })
    {
        EXPECT_EQ (b->getParentComponent(), &host);
        EXPECT_TRUE (b->isVisible());
        EXPECT_DOUBLE_EQ ((double) b->getProperties()["cornerRadius"], 4.0);
        EXPECT_EQ (b->findColour (juce::TextButton::buttonColourId).getARGB(), 0x30ffffffu);
        EXPECT_EQ (b->findColour (juce::TextButton::textColourOffId).getARGB(), 0xffb8cce0u);
    }
}

TEST (ChartZoom, HorizontalOnlyNeverAddsOrPlacesTheLevelButtons)
{
    juce::Component host;
    ChartZoom zoom;
    zoom.attachTo (host, ChartZoom::X);
    zoom.layoutButtons ({ 52, 10, 400, 200 });

    EXPECT_EQ (host.getNumChildComponents(), 2);
    // The level buttons still exist as members, but without a parent or bounds they can neither
    // show nor take clicks.
    EXPECT_EQ (zoom.yPlus.getParentComponent(), nullptr);
    EXPECT_EQ (zoom.yMinus.getParentComponent(), nullptr);
    EXPECT_TRUE (zoom.yPlus.getBounds().isEmpty());
    EXPECT_EQ (zoom.xPlus.getBounds(), juce::Rectangle<int> (408, 192, 20, 16));
}

TEST (ChartZoom, EachClickCallsItsAxisOnceWithItsFactor)
{
    juce::Component host;
    ChartZoom zoom;
    zoom.attachTo (host, ChartZoom::XY);

    // Clicks with no callback set do nothing (and do not crash).
    zoom.xPlus.onClick();
    zoom.yMinus.onClick();

    std::vector<float> xs, ys;
    zoom.onZoomX = [&] (float k) { xs.push_back (k); };
    zoom.onZoomY = [&] (float k) { ys.push_back (k); };

    zoom.xPlus.onClick();
    zoom.xPlus.onClick();
    zoom.xMinus.onClick();
    zoom.yPlus.onClick();
    zoom.yMinus.onClick();

    // The factors are reciprocal, 0.8 * 1.25 = 1, so a plus and a minus click cancel out.
    EXPECT_EQ (xs, (std::vector<float> { 0.8f, 0.8f, 1.25f }));
    EXPECT_EQ (ys, (std::vector<float> { 0.8f, 1.25f }));
}

TEST (ChartZoom, DestroyingTheZoomTakesTheButtonsOffTheHost)
{
    juce::Component host;
    {
        ChartZoom zoom;
        zoom.attachTo (host, ChartZoom::XY);
        EXPECT_EQ (host.getNumChildComponents(), 4);
    }
    EXPECT_EQ (host.getNumChildComponents(), 0);
}
