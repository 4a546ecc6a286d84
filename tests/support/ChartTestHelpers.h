#pragma once

// Small helpers shared by the chart and editor tests: synthetic mouse events,
// off-screen rendering and pixel searches.

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <functional>

namespace ChartTest
{
inline juce::MouseEvent mouseAt (juce::Component& c, float x, float y,
                                 juce::ModifierKeys mods = {},
                                 juce::Point<float> downAt = { -1.0f, -1.0f },
                                 int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    const auto down = downAt.x < 0.0f ? juce::Point<float> (x, y) : downAt;
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(),
                             { x, y }, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                             &c, &c, now, down, now, clicks, downAt.x >= 0.0f);
}

inline juce::MouseWheelDetails wheel (float deltaY, float deltaX = 0.0f)
{
    juce::MouseWheelDetails d;
    d.deltaX = deltaX;
    d.deltaY = deltaY;
    d.isReversed = false;
    d.isSmooth = false;
    d.isInertial = false;
    return d;
}

// Writes a picture to VYR_TEST_OUTPUT_DIR/<folder>/<name>, replacing an
// older one; false when it cannot be written.
inline bool writePng (const juce::Image& image, const juce::File& folder, const juce::String& name)
{
    folder.createDirectory();
    auto file = folder.getChildFile (name);
    file.deleteFile();
    juce::FileOutputStream out (file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
}

inline juce::Image render (juce::Component& c)
{
    juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true, juce::SoftwareImageType());
    juce::Graphics g (image);
    c.paintEntireComponent (g, false);
    return image;
}

#ifdef VYR_TEST_OUTPUT_DIR
/** Writes the image to VYR_TEST_OUTPUT_DIR/<folder>/<name> as PNG, replacing
    an older file; false when it could not be written. */
inline bool writePng (const juce::Image& image, const juce::String& folder, const juce::String& name)
{
    auto dir = juce::File (VYR_TEST_OUTPUT_DIR).getChildFile (folder);
    dir.createDirectory();
    auto file = dir.getChildFile (name);
    file.deleteFile();
    juce::FileOutputStream out (file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
}
#endif

inline bool near (juce::Colour a, juce::Colour b, int tolerance)
{
    return std::abs ((int) a.getRed() - (int) b.getRed()) <= tolerance
        && std::abs ((int) a.getGreen() - (int) b.getGreen()) <= tolerance
        && std::abs ((int) a.getBlue() - (int) b.getBlue()) <= tolerance;
}

/** The smallest and largest x of pixels matching the colour, or {-1, -1}. */
inline juce::Range<int> columnsWith (const juce::Image& image, juce::Colour colour, int tolerance = 12,
                                     juce::Rectangle<int> area = {})
{
    if (area.isEmpty())
        area = image.getBounds();

    int lo = -1, hi = -1;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (near (image.getPixelAt (x, y), colour, tolerance))
            {
                if (lo < 0 || x < lo) lo = x;
                if (x > hi) hi = x;
            }
    return { lo, hi };
}

inline int countPixels (const juce::Image& image, std::function<bool (juce::Colour)> match,
                        juce::Rectangle<int> area = {})
{
    if (area.isEmpty())
        area = image.getBounds();

    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (match (image.getPixelAt (x, y)))
                ++n;
    return n;
}
} // namespace ChartTest
