#pragma once

// Small helpers shared by the chart and editor tests: synthetic mouse events,
// off-screen rendering, pixel searches and the checks that a rendering shows
// what it must (a curve across its plot, text inside its box).

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <climits>
#include <cmath>
#include <functional>
#include <vector>

namespace ChartTest
{
/** Renders into an image, counting the elements of the paths it fills (a
    stroke is filled as its outline): the work of a paint, whatever the
    machine's speed. */
struct CountingRenderer : juce::LowLevelGraphicsSoftwareRenderer
{
    using juce::LowLevelGraphicsSoftwareRenderer::LowLevelGraphicsSoftwareRenderer;

    void fillPath (const juce::Path& path, const juce::AffineTransform& t) override
    {
        for (juce::Path::Iterator i (path); i.next();)
            ++elements;
        juce::LowLevelGraphicsSoftwareRenderer::fillPath (path, t);
    }

    size_t elements = 0;
};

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

/** `area` of `child` (its whole bounds when empty) in the coordinates of `root`. */
inline juce::Rectangle<int> areaIn (const juce::Component& root, const juce::Component& child,
                                    juce::Rectangle<int> area = {})
{
    return root.getLocalArea (&child, area.isEmpty() ? child.getLocalBounds() : area);
}

/** Calls visit (x, y, colour) for every pixel of `area` (clipped to the image). */
template <typename Visit>
inline void forEachPixel (const juce::Image& image, juce::Rectangle<int> area, Visit&& visit)
{
    area = area.isEmpty() ? image.getBounds() : area.getIntersection (image.getBounds());
    if (area.isEmpty())
        return;
    juce::Image shared (image);   // the same pixels, for the read-only view
    const juce::Image::BitmapData data (shared, area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                                        juce::Image::BitmapData::readOnly);
    for (int y = 0; y < area.getHeight(); ++y)
        for (int x = 0; x < area.getWidth(); ++x)
            visit (area.getX() + x, area.getY() + y, data.getPixelColour (x, y));
}

/** The smallest rectangle holding every pixel of `area` for which match (colour)
    holds; empty when there is none. */
template <typename Match>
inline juce::Rectangle<int> boundsWhere (const juce::Image& image, juce::Rectangle<int> area, Match&& match)
{
    int x0 = INT_MAX, y0 = INT_MAX, x1 = -1, y1 = -1;
    forEachPixel (image, area, [&] (int x, int y, juce::Colour c) {
        if (match (c))
        {
            x0 = std::min (x0, x); y0 = std::min (y0, y);
            x1 = std::max (x1, x); y1 = std::max (y1, y);
        }
    });
    return x1 < 0 ? juce::Rectangle<int>() : juce::Rectangle<int> (x0, y0, x1 - x0 + 1, y1 - y0 + 1);
}

/** Where pixels near `colour` lie within `area` (the whole image when empty). */
inline juce::Rectangle<int> boundsOf (const juce::Image& image, juce::Colour colour, juce::Rectangle<int> area = {},
                                      int tolerance = 12)
{
    return boundsWhere (image, area, [&] (juce::Colour c) { return near (c, colour, tolerance); });
}

/** What was drawn on a plain background within `area`: the bounds of the
    pixels that differ from `background` by more than `tolerance`. */
inline juce::Rectangle<int> inkBounds (const juce::Image& image, juce::Rectangle<int> area, juce::Colour background,
                                       int tolerance = 40)
{
    return boundsWhere (image, area, [&] (juce::Colour c) { return ! near (c, background, tolerance); });
}

/** A curve of `colour` drawn inside `plot`: its pixels there reach across at
    least `coverage` of the plot's columns, and no pixel of it lies in the
    band of `margin` px around the plot (a curve that escapes its clip). */
inline ::testing::AssertionResult curveAcross (const juce::Image& image, juce::Colour colour, juce::Rectangle<int> plot,
                                               float coverage = 0.8f, int tolerance = 12, int margin = 0)
{
    std::vector<char> columns ((size_t) std::max (0, plot.getWidth()), 0);
    forEachPixel (image, plot, [&] (int x, int, juce::Colour c) {
        if (near (c, colour, tolerance))
            columns[(size_t) (x - plot.getX())] = 1;
    });
    int covered = 0;
    for (char c : columns)
        covered += c;
    if ((float) covered < coverage * (float) plot.getWidth())
        return ::testing::AssertionFailure() << colour.toDisplayString (true) << " covers " << covered << " of "
                                             << plot.getWidth() << " columns of the plot " << plot.toString()
                                             << "; found at " << boundsOf (image, colour, {}, tolerance).toString();
    if (margin > 0)
    {
        int escaped = 0;
        forEachPixel (image, plot.expanded (margin), [&] (int x, int y, juce::Colour c) {
            if (! plot.contains (x, y) && near (c, colour, tolerance))
                ++escaped;
        });
        if (escaped > 0)
            return ::testing::AssertionFailure() << escaped << " pixels of " << colour.toDisplayString (true)
                                                 << " just outside the plot " << plot.toString();
    }
    return ::testing::AssertionSuccess();
}

/** Something is drawn inside `box` and nothing of the same drawing spills
    into the `margin` px around it: the ink of `box.expanded (margin)` lies
    inside `box`. For text drawn on a plain background. */
inline ::testing::AssertionResult drawnInside (const juce::Image& image, juce::Rectangle<int> box, juce::Colour background,
                                               int margin = 0, int minPixels = 20, int tolerance = 40)
{
    int inside = 0;
    forEachPixel (image, box, [&] (int, int, juce::Colour c) { inside += near (c, background, tolerance) ? 0 : 1; });
    if (inside < minPixels)
        return ::testing::AssertionFailure() << "only " << inside << " drawn pixels inside " << box.toString();
    if (margin > 0)
    {
        const auto ink = inkBounds (image, box.expanded (margin), background, tolerance);
        if (! box.contains (ink))
            return ::testing::AssertionFailure() << "drawing at " << ink.toString() << " leaves " << box.toString();
    }
    return ::testing::AssertionSuccess();
}
} // namespace ChartTest
