/*
 * Translates JUCE drawing calls into the text of a PDF page's content. Context keeps a stack of
 * states (transform, clip bounds, fill, font, opacity) that grows and shrinks together with the q
 * and Q operators it writes. Points are transformed before they are written, so paths stand in
 * page coordinates and a change of transform writes nothing. Pictures, glyph outlines and
 * opacities are collected in Resources and named in the content by index or percentage, so the
 * order of images and glyphs must not change once a name is written.
 */
#include "session/PdfVector.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <utility>

namespace PdfVector
{
std::string formatNumber (double value)
{
    // NaN and infinity have no form in PDF. Anything under half of the last decimal would round to
    // zero, so it becomes a plain 0 here, without a minus sign.
    if (! std::isfinite (value) || std::abs (value) < 0.0005)
        return "0";

    // Room for the largest double: 309 digits, a sign, the point and three decimals make 314
    // characters, so the conversion's error code need not be read.
    char buffer[400];
    const auto result = std::to_chars (buffer, buffer + sizeof (buffer), value, std::chars_format::fixed, 3);
    std::string text (buffer, result.ptr);

    if (text.find ('.') != std::string::npos)
    {
        while (! text.empty() && text.back() == '0')
            text.pop_back();
        if (! text.empty() && text.back() == '.')
            text.pop_back();
    }
    if (text == "-0")   // a negative value that rounds to nothing
        text = "0";
    return text;
}

namespace
{
void appendPoint (std::string& out, float x, float y, const juce::AffineTransform& t)
{
    t.transformPoint (x, y);
    out += formatNumber (x);
    out += ' ';
    out += formatNumber (y);
}
} // namespace

// Writes the outline only; the caller adds the operator that fills or clips. lastX and lastY
// follow the current point before t is applied, because the curve conversion needs it in the same
// space as the iterator's points.
void appendPath (std::string& out, const juce::Path& path, const juce::AffineTransform& t)
{
    juce::Path::Iterator it (path);
    float lastX = 0.0f, lastY = 0.0f, startX = 0.0f, startY = 0.0f;

    while (it.next())
    {
        switch (it.elementType)
        {
            case juce::Path::Iterator::startNewSubPath:
                appendPoint (out, it.x1, it.y1, t);
                out += " m\n";
                lastX = startX = it.x1;
                lastY = startY = it.y1;
                break;

            case juce::Path::Iterator::lineTo:
                appendPoint (out, it.x1, it.y1, t);
                out += " l\n";
                lastX = it.x1;
                lastY = it.y1;
                break;

            case juce::Path::Iterator::quadraticTo:
            {
                // PDF has only cubic curves. Each control point lies two thirds of the way from an
                // end to the quadratic's control point: from 0 over 3 to 9 gives 2 and 5, and the
                // curve is the same.
                constexpr float twoThirds = 2.0f / 3.0f;
                appendPoint (out, lastX + (it.x1 - lastX) * twoThirds, lastY + (it.y1 - lastY) * twoThirds, t);
                out += ' ';
                appendPoint (out, it.x2 + (it.x1 - it.x2) * twoThirds, it.y2 + (it.y1 - it.y2) * twoThirds, t);
                out += ' ';
                appendPoint (out, it.x2, it.y2, t);
                out += " c\n";
                lastX = it.x2;
                lastY = it.y2;
                break;
            }

            case juce::Path::Iterator::cubicTo:
                appendPoint (out, it.x1, it.y1, t);
                out += ' ';
                appendPoint (out, it.x2, it.y2, t);
                out += ' ';
                appendPoint (out, it.x3, it.y3, t);
                out += " c\n";
                lastX = it.x3;
                lastY = it.y3;
                break;

            case juce::Path::Iterator::closePath:
                out += "h\n";
                // Closing takes PDF's current point back to the start of the subpath; a curve that
                // follows must be worked out from there.
                lastX = startX;
                lastY = startY;
                break;

            default:
                break;
        }
    }
}

//==============================================================================
Context::Context (Resources& r, std::string& c, juce::Rectangle<float> page)
    : resources (r), content (c)
{
    // The bottom state covers the whole page and is never popped, so current() has a state to
    // return from here on.
    State base;
    base.fill = juce::FillType (juce::Colour (0xff000000));
    base.clip = page;
    stack.push_back (base);
}

Context::~Context() = default;

void Context::setOrigin (juce::Point<int> origin)
{
    // The translation comes before the transform in force: at a scale of 2, an origin of (10, 5)
    // moves the page position by (20, 10).
    current().transform = juce::AffineTransform::translation ((float) origin.x, (float) origin.y)
                              .followedBy (current().transform);
}

void Context::addTransform (const juce::AffineTransform& t)
{
    current().transform = t.followedBy (current().transform);
}

float Context::getPhysicalPixelScaleFactor()
{
    // The square root of the determinant is the geometric mean of both axes' scales: 2 by 8 gives
    // 4. abs covers mirrored transforms, whose determinant is negative.
    const auto& t = current().transform;
    return std::sqrt (std::abs (t.mat00 * t.mat11 - t.mat01 * t.mat10));
}

bool Context::clipToRectangle (const juce::Rectangle<int>& r)
{
    juce::Path p;
    p.addRectangle (r.toFloat());
    writeClip (p, {}, false);
    return ! isClipEmpty();
}

bool Context::clipToRectangleList (const juce::RectangleList<int>& list)
{
    juce::Path p;
    for (const auto& r : list)
        p.addRectangle (r.toFloat());
    writeClip (p, {}, false);
    return ! isClipEmpty();
}

void Context::excludeClipRectangle (const juce::Rectangle<int>& r)
{
    // The visible area (taken back into user space) with the rectangle cut
    // out of it by the even-odd rule. The bounds stay as they were: they
    // only ever need to contain what is visible.
    const auto& s = current();
    const auto inverse = s.transform.inverted();
    auto corner = [&] (juce::Point<float> p) { return p.transformedBy (inverse); };

    juce::Path p;
    p.startNewSubPath (corner (s.clip.getTopLeft()));
    p.lineTo (corner (s.clip.getTopRight()));
    p.lineTo (corner (s.clip.getBottomRight()));
    p.lineTo (corner (s.clip.getBottomLeft()));
    p.closeSubPath();
    // Inside both outlines the count is even, so r falls out. A part of r beyond the bounds counts
    // as odd, but stays hidden because a PDF clip can only shrink the one in force.
    p.addRectangle (r.toFloat());

    appendPathTransformed (p, {});
    content += "W* n\n";
}

void Context::clipToPath (const juce::Path& path, const juce::AffineTransform& t)
{
    writeClip (path, t, true);
}

bool Context::clipRegionIntersects (const juce::Rectangle<int>& r)
{
    // Compares bounding boxes in page space, so true may be returned for an area that a path or an
    // excluded rectangle has hidden. Edges that merely touch do not count.
    const auto area = r.toFloat().transformedBy (current().transform);
    const auto& clip = current().clip;
    return area.getWidth() > 0.0f && area.getHeight() > 0.0f
        && clip.getWidth() > 0.0f && clip.getHeight() > 0.0f
        && area.getX() < clip.getRight() && clip.getX() < area.getRight()
        && area.getY() < clip.getBottom() && clip.getY() < area.getBottom();
}

juce::Rectangle<int> Context::getClipBounds() const
{
    return current().clip.transformedBy (current().transform.inverted()).getSmallestIntegerContainer();
}

bool Context::isClipEmpty() const
{
    return current().clip.getWidth() <= 0.0f || current().clip.getHeight() <= 0.0f;
}

void Context::saveState()
{
    stack.push_back (current());
    content += "q\n";
}

void Context::restoreState()
{
    if (stack.size() > 1)
    {
        // State and operator go together; a restore without a save writes no Q, which would leave
        // the page's q and Q unbalanced.
        stack.pop_back();
        content += "Q\n";
    }
}

void Context::beginTransparencyLayer (float opacity)
{
    saveState();
    current().opacity *= opacity;
}

void Context::endTransparencyLayer()
{
    restoreState();
}

void Context::setFill (const juce::FillType& fill)  { current().fill = fill; }
void Context::setOpacity (float opacity)           { current().opacity = opacity; }

void Context::fillRect (const juce::Rectangle<int>& r, bool)
{
    fillRect (r.toFloat());
}

void Context::fillRect (const juce::Rectangle<float>& r)
{
    juce::Path p;
    p.addRectangle (r);
    fillPath (p, {});
}

void Context::fillRectList (const juce::RectangleList<float>& list)
{
    juce::Path p;
    for (const auto& r : list)
        p.addRectangle (r);
    fillPath (p, {});
}

void Context::fillPath (const juce::Path& path, const juce::AffineTransform& t)
{
    if (path.isEmpty() || ! writeFillColour())
        return;

    appendPathTransformed (path, t);
    content += path.isUsingNonZeroWinding() ? "f\n" : "f*\n";
}

void Context::drawImage (const juce::Image& image, const juce::AffineTransform& t)
{
    if (image.isNull())
        return;

    JpegImage stored;
    stored.source = image;
    stored.width = image.getWidth();
    stored.height = image.getHeight();
    resources.images.push_back (std::move (stored));
    if (! resources.encodeLater)
    {
        // Encodes only the new picture, as the earlier ones have given up their source. On failure
        // the entry is removed again, so no name points to a picture without data.
        encodePictures (resources);
        if (resources.images.back().size == 0)
        {
            resources.images.pop_back();
            return;
        }
    }

    const auto w = (float) image.getWidth(), h = (float) image.getHeight();
    // PDF draws a picture in the unit square with its top at y = 1. The matrix flips it to pixel
    // size: for 200 by 100, (0, 1) goes to (0, 0) and (1, 0) to (200, 100).
    const auto placement = juce::AffineTransform (w, 0.0f, 0.0f, 0.0f, -h, h)
                               .followedBy (t).followedBy (current().transform);

    content += "q\n";
    writeAlpha (current().opacity);
    content += "\n";
    writeTransform (placement);
    content += "/I" + std::to_string (resources.images.size() - 1) + " Do\nQ\n";
}

void encodePictures (Resources& resources)
{
    for (auto& picture : resources.images)
    {
        if (! picture.source.isValid())
            continue;
        // Taken out before encoding, so each picture is tried once, whether it succeeds or not,
        // and a second call passes over it.
        const auto image = std::exchange (picture.source, juce::Image());
        juce::MemoryOutputStream jpeg;
        juce::JPEGImageFormat format;
        format.setQuality (0.9f);
        if (! format.writeImageToStream (image.convertedToFormat (juce::Image::RGB), jpeg))
            continue;
        picture.size = jpeg.getDataSize();
        picture.data.malloc (picture.size);
        std::memcpy (picture.data.get(), jpeg.getData(), picture.size);
    }
}

void Context::drawLine (const juce::Line<float>& line)
{
    juce::Path p;
    p.addLineSegment (line, 1.0f);
    fillPath (p, {});
}

void Context::setFont (const juce::Font& font)  { current().font = font; }
const juce::Font& Context::getFont()            { return current().font; }

void Context::drawGlyph (int glyphNumber, const juce::AffineTransform& t)
{
    if (! writeFillColour())
        return;

    const auto& font = current().font;
    auto typeface = font.getTypefacePtr();
    if (typeface == nullptr)
        return;

    // The size is left out of the key: outlines are stored at height 1 and scaled at each use, so
    // one form serves different sizes of a typeface.
    const juce::String key = typeface->getName() + "|" + typeface->getStyle() + "|" + juce::String (glyphNumber);
    auto found = resources.glyphIndex.find (key);
    if (found == resources.glyphIndex.end())
    {
        juce::Path outline;
        typeface->getOutlineForGlyph (glyphNumber, outline);

        GlyphForm form;
        appendPath (form.content, outline, {});
        if (! form.content.empty())
            form.content += outline.isUsingNonZeroWinding() ? "f\n" : "f*\n";
        form.bounds = outline.getBounds();
        resources.glyphs.push_back (std::move (form));
        found = resources.glyphIndex.emplace (key, (int) resources.glyphs.size() - 1).first;
    }

    if (resources.glyphs[(size_t) found->second].content.empty())
        return;

    const float h = font.getHeight();
    const auto placement = juce::AffineTransform::scale (h * font.getHorizontalScale(), h)
                               .followedBy (t).followedBy (current().transform);
    content += "q ";
    writeTransform (placement);
    content += "/G" + std::to_string (found->second) + " Do Q\n";
}

//==============================================================================
void Context::appendPathTransformed (const juce::Path& path, const juce::AffineTransform& t)
{
    appendPath (content, path, t.followedBy (current().transform));
}

bool Context::writeFillColour()
{
    const auto& s = current();
    juce::Colour colour;
    float alpha;

    if (s.fill.isGradient())
    {
        colour = s.fill.gradient->getColourAtPosition (0.5);
        alpha = s.fill.getOpacity() * colour.getFloatAlpha();
    }
    else if (s.fill.isTiledImage())
    {
        colour = juce::Colour (0xff808080);
        alpha = s.fill.getOpacity() * colour.getFloatAlpha();
    }
    else
    {
        colour = s.fill.colour;
        alpha = colour.getFloatAlpha();
    }
    alpha *= s.opacity;

    // Nothing is written below this limit, such as for 1/255 = 0.0039. The caller must then skip
    // its shape, or it would be painted in the colour set before. Written as a negation, the test
    // catches NaN as well.
    if (! (alpha > 0.004f))
        return false;

    content += formatNumber (colour.getRed() / 255.0) + ' ' + formatNumber (colour.getGreen() / 255.0) + ' '
             + formatNumber (colour.getBlue() / 255.0) + " rg ";
    writeAlpha (alpha);
    content += '\n';
    return true;
}

void Context::writeAlpha (float alpha)
{
    // Rounded to whole percents, so at most 101 opacities are collected: 0.456 gives 46 and the
    // name A46.
    const int percent = juce::jlimit (0, 100, (int) std::nearbyint (alpha * 100.0f));
    resources.alphas.insert (percent);
    content += "/A" + std::to_string (percent) + " gs";
}

void Context::writeTransform (const juce::AffineTransform& t)
{
    content += formatNumber (t.mat00) + ' ' + formatNumber (t.mat10) + ' ' + formatNumber (t.mat01) + ' '
             + formatNumber (t.mat11) + ' ' + formatNumber (t.mat02) + ' ' + formatNumber (t.mat12) + " cm ";
}

void Context::writeClip (const juce::Path& path, const juce::AffineTransform& t, bool evenOddAllowed)
{
    appendPathTransformed (path, t);
    content += (evenOddAllowed && ! path.isUsingNonZeroWinding()) ? "W* n\n" : "W n\n";

    // A rotated or curved clip keeps only its bounding box here, which may be larger than the
    // visible area but not smaller.
    const auto box = path.getBounds().transformedBy (t.followedBy (current().transform));
    current().clip = current().clip.getIntersection (box);
}
} // namespace PdfVector
